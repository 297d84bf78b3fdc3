// The dbsvc program as a whole, run as a child process in a folder of its
// own: the command line and its texts and exit codes, the first start in an
// empty folder (the stored "Config" with every default, owner-only file
// modes, the log lines), the orderly stop on each stop signal, the legacy
// address key, the TLS files' errors, connection floods, a stop while
// clients hold connections, a corrupt storage.

#include <gtest/gtest.h>
#include <signal.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../support/HttpAsk.h"
#include "../support/ServiceProcess.h"
#include "core/TextConv.h"
#include "json/JsonParser.h"
#include "json/JsonValue.h"

namespace {

using namespace std::chrono_literals;
using DbServiceTest::ServiceFolder;
using DbServiceTest::ServiceProcess;
using DbServiceTest::WaitFor;

// Generous: the machine may be loaded and the program runs under sanitizers.
constexpr auto kExitDeadline = 60s;
constexpr auto kStartDeadline = 60s;

const char kUsage[] =
    "Usage: srvcore [OPTIONS]...\n"
    "Allowed options:\n"
    "    -h, --help\n"
    "        print this message and exit\n"
    "    --verbose\n"
    "        print diagnostic messages to console\n"
    "    -d\n"
    "        run in the background (daemonize)\n"
    "    --version\n"
    "        print version info and exit\n";

bool IsVersionText(const std::string& text) {
  // BuildVersion: v1.12.0.79\nBuildDate:<Mmm dd yyyy>[ hh:mm:ss]\n
  const std::string head = "BuildVersion: v1.12.0.79\nBuildDate:";
  if (text.rfind(head, 0) != 0 || text.back() != '\n') return false;
  const std::string date = text.substr(head.size(), text.size() - head.size() - 1);
  return date.size() == 11 || date.size() == 20;
}

TEST(DbsvcProgram, CommandLinesThatPrintAndEnd) {
  struct Row {
    std::vector<std::string> args;
    bool usage;  // else the version
  };
  const Row rows[] = {
      {{"-h"}, true},
      {{"--help"}, true},
      {{"--verbose", "-h"}, true},
      {{"stray", "-d", "--help", "--version"}, true},
      {{"--version"}, false},
      {{"--verbose", "--version"}, false},
      {{"--version", "--help"}, false},
  };
  for (const Row& row : rows) {
    ServiceFolder folder;
    ServiceProcess process(folder, row.args);
    std::string joined;
    for (const auto& a : row.args) joined += a + " ";
    ASSERT_EQ(process.WaitExit(kExitDeadline), 0) << joined << process.Stderr();
    const std::string out = process.Stdout();
    if (row.usage) {
      EXPECT_EQ(out, kUsage) << joined;
    } else {
      EXPECT_TRUE(IsVersionText(out)) << joined << "\n" << out;
    }
    // Nothing was started: no storage, no log folder.
    EXPECT_FALSE(std::filesystem::exists(folder.File("storage"))) << joined;
  }
}

JSON::Value ReadRecordValue(const std::string& path) {
  JSON::Value record;
  EXPECT_TRUE(JSON::ParseUtf8(DbServiceTest::ReadWholeFile(path), record)) << path;
  return record.IsObject() && record.FindItem(L"value") ? record.At(L"value") : JSON::Value();
}

// Starts the program, waits until it logged its start and stored "Config",
// stops it with `signal` and checks the orderly end.
void RunAndStop(const ServiceFolder& folder, int signal, const std::vector<std::string>& args = {},
                const std::vector<std::string>& env = {}) {
  ServiceProcess process(folder, args, env);
  const std::string configPath = folder.StoredRecordPath("Config", "Config");
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(configPath) || !process.Running(); }, kStartDeadline));
  ASSERT_TRUE(process.Running()) << process.Stdout() << process.Stderr();
  // The brain has started once its start line is in the log; give the
  // brain thread its start before stopping.
  ASSERT_TRUE(WaitFor([&] { return folder.ReadLogs().find("Starting event log query service...") != std::string::npos; },
                      kStartDeadline));
  const auto stopAt = std::chrono::steady_clock::now();
  process.Signal(signal);
  ASSERT_EQ(process.WaitExit(kExitDeadline), 0) << process.Stderr();
  // The stop poll runs every second; allow for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - stopAt, 20s);
  EXPECT_TRUE(WaitFor([&] { return folder.ReadLogs().find("Event log query service stopped") != std::string::npos; },
                      10s))
      << folder.ReadLogs();
}

TEST(DbsvcProgram, FirstStartWritesTheDefaultConfigAndStopsOnSignals) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal);
    ServiceFolder folder;
    folder.WriteLogSettings(2);
    RunAndStop(folder, signal, {}, {"DBSVC_DEFAULT_DB_PASSWORD=s3cret&x"});
    const std::string configPath = folder.StoredRecordPath("Config", "Config");
    const JSON::Value config = ReadRecordValue(configPath);
    EXPECT_EQ(cmn::WideToUtf8(config.ToText()),
              "{\"DatabaseParameters\":{\"Address\":\"127.0.0.1\",\"ConnectTimeoutSec\":5,\"DatabaseName\":\"\",\"Password\":\"s3cret&x\","
              "\"Port\":5432,\"Username\":\"postgres\"},\"RestServerAddresses\":[\"127.0.0.1\"],"
              "\"RestServerPort\":9990,\"SecuredRestServer\":false,\"SystemLogConfig\":{\"RowsLimit\":100000}}");
    struct stat st {};
    ASSERT_EQ(::stat(configPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The password never reaches the log.
    const std::string logs = folder.ReadLogs();
    EXPECT_EQ(logs.find("s3cret"), std::string::npos);
  }
}

TEST(DbsvcProgram, ShippedPasswordWhenTheDeploymentGivesNone) {
  ServiceFolder folder;
  folder.WriteLogSettings(2);
  RunAndStop(folder, SIGINT, {"-d", "stray-word"});
  const JSON::Value config = ReadRecordValue(folder.StoredRecordPath("Config", "Config"));
  EXPECT_EQ(config.At(L"DatabaseParameters").At(L"Password").AsWString(), L"postgres");
}

TEST(DbsvcProgram, VerboseShowsTheLogOnTheConsole) {
  ServiceFolder folder;
  folder.WriteLogSettings(2);
  RunAndStop(folder, SIGTERM, {"--verbose"});
  // The console lines arrive through the log's writer thread; the program
  // has ended, so they are all there.
  const std::string out = DbServiceTest::ReadWholeFile(folder.File("stdout.txt"));
  EXPECT_NE(out.find("Starting event log query service..."), std::string::npos) << out;
  EXPECT_NE(out.find("Event log query service stopped"), std::string::npos) << out;
  // One line on the console for each line of the log: no empty line after
  // it, and no carriage return.
  EXPECT_EQ(out.find("\n\n"), std::string::npos) << out;
  EXPECT_EQ(out.find('\r'), std::string::npos) << out;
}

TEST(DbsvcProgram, WithoutVerboseTheConsoleStaysQuiet) {
  ServiceFolder folder;
  folder.WriteLogSettings(2);
  RunAndStop(folder, SIGINT);
  EXPECT_EQ(DbServiceTest::ReadWholeFile(folder.File("stdout.txt")), "");
}

TEST(DbsvcProgram, LegacyAddressKeyIsMigrated) {
  ServiceFolder folder;
  folder.WriteLogSettings(2);
  DbServiceTest::WriteWholeFile(
      folder.StoredRecordPath("Config", "Config"),
      "{\"type\":\"Config\",\"key\":\"Config\",\"value\":{\"RestServerIp\":\"127.0.0.2\",\"RestServerPort\":9991,"
      "\"DatabaseParameters\":{\"Address\":\"db.local\",\"Port\":6543,\"DatabaseName\":\"events\","
      "\"Username\":\"reader\",\"Password\":\"pw\"}}}");
  RunAndStop(folder, SIGINT);
  const JSON::Value config = ReadRecordValue(folder.StoredRecordPath("Config", "Config"));
  EXPECT_EQ(cmn::WideToUtf8(config.ToText()),
            "{\"DatabaseParameters\":{\"Address\":\"db.local\",\"ConnectTimeoutSec\":5,\"DatabaseName\":\"events\",\"Password\":\"pw\","
            "\"Port\":6543,\"Username\":\"reader\"},\"RestServerAddresses\":[\"127.0.0.2\"],"
            "\"RestServerPort\":9991,\"SecuredRestServer\":false,\"SystemLogConfig\":{\"RowsLimit\":100000}}");
}

// The TLS files of the service in `folder`, its key encrypted with the
// shipped pass phrase.
bool MakeCertificates(const ServiceFolder& folder) {
  const std::string certs = folder.Path() + "/certs/rest";
  std::filesystem::create_directories(certs);
  const std::string make = "cd " + certs +
                           " && openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -subj /CN=127.0.0.1"
                           " -keyout key.pem -out cert.pem -passout pass:vastrel >/dev/null 2>&1"
                           " && cat key.pem cert.pem > server.pem"
                           " && openssl genpkey -genparam -algorithm DH -pkeyopt dh_param:ffdhe2048"
                           " -out dh4096.pem >/dev/null 2>&1";
  return std::system(make.c_str()) == 0;
}

// A TLS file that cannot be loaded: the service runs on without listeners
// and its log names the step and OpenSSL's reason.
TEST(DbsvcProgram, TlsFileFailureLogsOpenSslReason) {
  struct Row {
    const char* what;
    bool makeCertificates;
    std::string passPhrase;
    std::string reason;
  };
  const Row rows[] = {
      {"files missing", false, "vastrel", "use_certificate_chain_file: "},
      {"wrong pass phrase", true, "wrong", "use_private_key_file: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ServiceFolder folder;
    folder.WriteLogSettings(2);
    DbServiceTest::WriteWholeFile(
        folder.StoredRecordPath("Config", "Config"),
        "{\"type\":\"Config\",\"key\":\"Config\",\"value\":{\"SecuredRestServer\":true,"
        "\"RestServerAddresses\":[\"127.0.0.1\"],\"RestServerPort\":0}}");
    if (row.makeCertificates) ASSERT_TRUE(MakeCertificates(folder));
    RunAndStop(folder, SIGTERM, {}, {"DBSVC_TLS_KEY_PASSPHRASE=" + row.passPhrase});
    const std::string logs = folder.ReadLogs();
    const size_t at = logs.find(row.reason);
    ASSERT_NE(at, std::string::npos) << logs;
    const std::string line = logs.substr(at, logs.find('\n', at) - at);
    // OpenSSL's own error text ("error:<code>:<library>:<function>:<reason>").
    EXPECT_NE(line.find("error:"), std::string::npos) << line;
    EXPECT_EQ(line.find("asio.ssl error"), std::string::npos) << line;
    EXPECT_EQ(logs.find("RestListener opened"), std::string::npos) << logs;
  }
}

// Idle client connections to a port of 127.0.0.1, closed at the end.
class IdleConnections {
 public:
  IdleConnections(uint16_t port, int count) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < count; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) break;
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        break;
      }
      fds_.push_back(fd);
    }
  }
  ~IdleConnections() {
    for (int fd : fds_) ::close(fd);
  }
  IdleConnections(const IdleConnections&) = delete;
  IdleConnections& operator=(const IdleConnections&) = delete;

  size_t Count() const { return fds_.size(); }
  int Fd(size_t index) const { return fds_.at(index); }

 private:
  std::vector<int> fds_;
};

// A record that listens on `port` of 127.0.0.1 (the database is not asked).
void WriteListenerConfig(const ServiceFolder& folder, uint16_t port, bool secure = false) {
  DbServiceTest::WriteWholeFile(folder.StoredRecordPath("Config", "Config"),
                                "{\"type\":\"Config\",\"key\":\"Config\",\"value\":{\"RestServerAddresses\":"
                                "[\"127.0.0.1\"],\"RestServerPort\":" +
                                    std::to_string(port) + ",\"SecuredRestServer\":" + (secure ? "true" : "false") +
                                    "}}");
}

bool WaitForLog(const ServiceFolder& folder, const std::string& text) {
  return WaitFor([&] { return folder.ReadLogs().find(text) != std::string::npos; }, kStartDeadline);
}

bool AnswersVersion(uint16_t port) {
  return WaitFor([&] { return DbServiceTest::Ask("http://127.0.0.1:" + std::to_string(port) + "/api/version").body ==
                              "1.0.0.0"; },
                 kStartDeadline);
}

// The program listening on a free port of 127.0.0.1 (the database is not
// asked), started through `launcher` when given; Open() waits until its
// listener has opened.
struct ListeningService {
  explicit ListeningService(const std::vector<std::string>& launcher = {}, bool secure = false)
      : port(DbServiceTest::FreePort()), scheme(secure ? "https" : "http") {
    folder.WriteLogSettings(2);
    WriteListenerConfig(folder, port, secure);
    if (secure) EXPECT_TRUE(MakeCertificates(folder));
    process.emplace(folder, std::vector<std::string>{}, std::vector<std::string>{}, launcher);
  }
  bool Open() const { return WaitForLog(folder, "RestListener opened at " + scheme + "://127.0.0.1:" + std::to_string(port)); }
  // Stops it with SIGTERM; true when it ended in order, its standard error
  // empty.
  bool StopInOrder() {
    process->Signal(SIGTERM);
    return process->WaitExit(kExitDeadline) == 0 && process->Stderr().empty();
  }

  ServiceFolder folder;
  const uint16_t port;
  const std::string scheme;
  std::optional<ServiceProcess> process;
};

// Far more idle connections than a low open files limit allows: the service
// holds at most its connection cap, set below the limit, logs reaching it,
// and answers again once the clients go.
TEST(DbsvcProgram, FloodBeyondTheConnectionCap) {
  ListeningService service({"prlimit", "--nofile=160:160", "--"});
  ASSERT_TRUE(service.Open()) << service.folder.ReadLogs();
  {
    IdleConnections flood(service.port, 400);
    ASSERT_EQ(flood.Count(), 400u);
    EXPECT_TRUE(WaitForLog(service.folder, "connection limit of")) << service.folder.ReadLogs();
  }
  EXPECT_TRUE(AnswersVersion(service.port)) << service.folder.ReadLogs();
  EXPECT_TRUE(service.process->Running()) << service.process->Stderr();
  EXPECT_TRUE(service.StopInOrder()) << service.process->Stderr();
}

// The open files limit lowered under the running service (prlimit --pid),
// so that accepting fails with the descriptor table full: the service logs
// it, and accepts again once the clients go.
TEST(DbsvcProgram, FloodBeyondTheDescriptorLimit) {
#if defined(VT_SANITIZER_ADDRESS)
  // UBSan checks the object of a virtual call it has not seen before by
  // writing it to a pipe; with the descriptor table full that fails, and it
  // ends the program with a false "invalid vptr" (no suppression helps).
  // The plain and ThreadSanitizer builds run this test.
  GTEST_SKIP() << "UBSan's vptr check needs free descriptors";
#endif
  ListeningService service;
  ASSERT_TRUE(service.Open()) << service.folder.ReadLogs();
  ASSERT_TRUE(AnswersVersion(service.port));
  const pid_t pid = service.process->Pid();
  size_t open = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    ++open;
  }
  const rlimit low{open + 16, open + 16};
  ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &low, nullptr), 0) << std::strerror(errno);
  {
    IdleConnections flood(service.port, 100);
    ASSERT_EQ(flood.Count(), 100u);
    EXPECT_TRUE(WaitForLog(service.folder, "accepting a connection failed")) << service.folder.ReadLogs();
  }
  EXPECT_TRUE(AnswersVersion(service.port)) << service.folder.ReadLogs();
  EXPECT_TRUE(WaitForLog(service.folder, "accepting connections again")) << service.folder.ReadLogs();
  EXPECT_TRUE(service.process->Running()) << service.process->Stderr();
  EXPECT_TRUE(service.StopInOrder()) << service.process->Stderr();
}

// HTTPS clients that connect and never start their TLS handshake, as many
// as the listener holds: each is closed once the handshake limit has passed
// since its accept, so a real client gets through soon after, and the log
// counts them.
TEST(DbsvcProgram, SilentTlsClientsAreClosedAfterTheHandshakeLimit) {
  ListeningService service({"prlimit", "--nofile=160:160", "--"}, true);
  ASSERT_TRUE(service.Open()) << service.folder.ReadLogs();
  const std::string url = "https://127.0.0.1:" + std::to_string(service.port) + "/api/version";
  ASSERT_EQ(DbServiceTest::Ask(url, {}, "GET", "-k").body, "1.0.0.0");
  const std::string logs = service.folder.ReadLogs();
  const size_t capAt = logs.find("at most ");
  ASSERT_NE(capAt, std::string::npos) << logs;
  const int cap = std::atoi(logs.c_str() + capAt + std::strlen("at most "));
  ASSERT_GT(cap, 0);
  IdleConnections silent(service.port, cap);
  ASSERT_EQ(silent.Count(), static_cast<size_t>(cap));
  EXPECT_TRUE(WaitForLog(service.folder, "connection limit of")) << service.folder.ReadLogs();
  const auto askedAt = std::chrono::steady_clock::now();
  const DbServiceTest::Answer answer = DbServiceTest::Ask(url, {}, "GET", "-k --max-time 20");
  const auto took = std::chrono::steady_clock::now() - askedAt;
  EXPECT_EQ(answer.body, "1.0.0.0");
  // The handshake limit is 5 s; without it the client would not get
  // through at all. The margin leaves room for a loaded machine's RSA
  // handshakes.
  EXPECT_LT(took, 15s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  EXPECT_TRUE(WaitForLog(service.folder, "TLS handshake not finished within 5 s: ")) << service.folder.ReadLogs();
  EXPECT_TRUE(service.StopInOrder()) << service.process->Stderr();
}

// Stopped while clients still hold connections (idle ones, and one that
// sent half a request): the service ends in order, and under the sanitizers
// without a report (each connection tells its listener when it goes).
TEST(DbsvcProgram, StopsWhileClientsHoldConnections) {
  ListeningService service;
  ASSERT_TRUE(service.Open()) << service.folder.ReadLogs();
  ASSERT_TRUE(AnswersVersion(service.port));
  IdleConnections idle(service.port, 5);
  ASSERT_EQ(idle.Count(), 5u);
  IdleConnections halfRequest(service.port, 1);
  ASSERT_EQ(halfRequest.Count(), 1u);
  const char partial[] = "GET /api/version HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  ASSERT_EQ(::send(halfRequest.Fd(0), partial, sizeof(partial) - 1, MSG_NOSIGNAL),
            static_cast<ssize_t>(sizeof(partial) - 1));
  // The service has taken them in once a later client is answered.
  ASSERT_TRUE(AnswersVersion(service.port));
  EXPECT_TRUE(service.StopInOrder()) << service.process->Stderr();
  EXPECT_TRUE(WaitForLog(service.folder, "Event log query service stopped")) << service.folder.ReadLogs();
}

TEST(DbsvcProgram, CorruptStorageEndsWithTheInitError) {
  ServiceFolder folder;
  folder.WriteLogSettings(2);
  DbServiceTest::WriteWholeFile(folder.StoredRecordPath("Config", "Config"), "{ not json");
  ServiceProcess process(folder, {"--verbose"});
  ASSERT_EQ(process.WaitExit(kExitDeadline), 1) << process.Stderr();
  EXPECT_NE(process.Stdout().find("Brain init error: "), std::string::npos) << process.Stdout();
}

// Without --verbose the console shows only what the program writes itself:
// a start that cannot read its storage says on standard error which file
// and why, and where the debug log is.
TEST(DbsvcProgram, UnreadableStorageSaysWhyOnStandardError) {
  struct Row {
    const char* name;
    std::string record;  // type id and key of the stored file
    std::string text;
    std::string found;  // by the parser
  };
  const Row rows[] = {
      {"a limit of 2^64 in the base configuration", "BaseBrainConfig",
       "{\"type\":\"BaseBrainConfig\",\"key\":\"BaseBrainConfig\",\"value\":"
       "{\"OperationLogTotalBytesLimit\":18446744073709551616}}",
       "integer digits overflow"},
      {"broken JSON in the service configuration", "Config", "{ not json", "key string expected"},
  };
  for (const Row& row : rows) {
    ServiceFolder folder;
    folder.WriteLogSettings(2);
    const std::string file = folder.StoredRecordPath(row.record, row.record);
    DbServiceTest::WriteWholeFile(file, row.text);
    ServiceProcess process(folder, {});
    ASSERT_EQ(process.WaitExit(kExitDeadline), 1) << row.name << "\n" << process.Stderr();
    const std::string err = process.Stderr();
    EXPECT_EQ(err.rfind("Brain init error: CANNOT READ STORAGE - JSON FILE(S) CORRUPTED\n", 0), 0u) << row.name << "\n" << err;
    EXPECT_NE(err.find("Cannot parse JSON file '" + file + "' because it contains syntax errors' (" + row.found + ")\n"),
              std::string::npos)
        << row.name << "\n" << err;
    const std::string logLine = "\nDebug log: ";
    const size_t log = err.find(logLine);
    ASSERT_NE(log, std::string::npos) << row.name << "\n" << err;
    const std::string logPath = err.substr(log + logLine.size(), err.find('\n', log + 1) - log - logLine.size());
    EXPECT_EQ(logPath.rfind(folder.Path() + "/", 0), 0u) << row.name << ": " << logPath;
    EXPECT_NE(DbServiceTest::ReadWholeFile(logPath).find("CANNOT READ STORAGE"), std::string::npos)
        << row.name << ": " << logPath;
    EXPECT_EQ(process.Stdout(), "") << row.name;
  }
}

}  // namespace
