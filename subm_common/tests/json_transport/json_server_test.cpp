// Plain and TLS JSON connections between our own client and our own
// listener on 127.0.0.1, with certificates the test makes: the handshake
// time-out, a missing or broken server certificate, a refused server
// certificate, several workers sharing the accepted connections,
// `openssl s_client` against the listener, and the message exchange
// endpoint with its keep-alive, inactivity disconnect and parking.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../support/JsonFramePeer.h"
#include "../support/LogCapture.h"
#include "../support/TestCertificates.h"
#include "core/IDebugLog.h"
#include "core/TextConv.h"
#include "json/transport/JsonMessageXchange.h"
#include "json/transport/JsonTcpManager.h"
#include "sockets/INetManager.h"
#include "sockets/NetManagerMulti.h"
#include "sockets/TcpSecureSock.h"
#include "ssl/OpenSSLSessionImpl.h"

namespace {

using namespace std::chrono_literals;
using Network::IJsonTcpConnect;
using Network::JsonMsg;

// Keeps what the manager reports in lists guarded by one mutex and signals `changed` after each
// entry, so the test thread can sleep in WaitFor until the state it wants is there. The lists hold
// shared pointers, so a recorded connection stays alive as long as its receiver.
class Receiver : public Network::IJsonTcpReceiver {
 public:
  void OnIncomingConnection(std::shared_ptr<IJsonTcpConnect> c) override { Note(incoming, c); }
  void OnOutgoingConnected(std::shared_ptr<IJsonTcpConnect> c) override { Note(connected, c); }
  void OnDisconnected(std::shared_ptr<IJsonTcpConnect> c) override { Note(disconnected, c); }
  void OnMessage(std::shared_ptr<IJsonTcpConnect> c, std::shared_ptr<JsonMsg> msg) override {
    // The answer is posted before the mutex is taken, so the receiver does not hold its lock while
    // it calls into the connection. The ok is built with the ping's msgId, which is how the Send
    // waiting on the other side gets its reply.
    if (echo && msg->type == L"ping") {
      Network::JsonMsgOk ok(msg->msgId);
      ErrInfo posted = c->Post(ok);
      posted.SetChecked();
    }
    std::lock_guard<std::mutex> lock(mutex);
    messages.push_back(msg);
    changed.notify_all();
  }
  void OnError(std::shared_ptr<IJsonTcpConnect> c, ErrInfo error) override {
    error.SetChecked();
    {
      // This inner scope has to end before Note, which locks the same non-recursive mutex. The
      // text goes in ahead of the connection, so a waiter that sees `errors` grow finds the
      // matching text already in `errorTexts`.
      std::lock_guard<std::mutex> lock(mutex);
      errorTexts.push_back(error.GetText());
    }
    Note(errors, c);
  }
  template <typename F>
  bool WaitFor(F f, std::chrono::milliseconds timeout = 10s) {
    // The predicate runs with the mutex held. It must therefore read the lists directly and not
    // call Size, which would lock the same mutex again. The result is the predicate's last value,
    // so false means the time ran out.
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, timeout, f);
  }
  // A locked read for checks made outside WaitFor. The list passed in has to belong to this same
  // receiver, since it is this receiver's mutex that is taken.
  size_t Size(const std::vector<std::shared_ptr<IJsonTcpConnect>>& list) {
    std::lock_guard<std::mutex> lock(mutex);
    return list.size();
  }
  // Read in OnMessage without the lock, so a test sets it before it starts to listen or connect.
  bool echo = false;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::shared_ptr<IJsonTcpConnect>> incoming, connected, disconnected, errors;
  std::vector<std::wstring> errorTexts;
  std::vector<std::shared_ptr<JsonMsg>> messages;

 private:
  void Note(std::vector<std::shared_ptr<IJsonTcpConnect>>& list, std::shared_ptr<IJsonTcpConnect> c) {
    std::lock_guard<std::mutex> lock(mutex);
    list.push_back(std::move(c));
    changed.notify_all();
  }
};

// A folder of the test's own, removed at the end.
struct TempFolder {
  TempFolder() {
    // mkdtemp writes the chosen name over the X characters, so the pattern has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/vt-tls-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  // Takes everything below the folder with it: certificates, the input frame and the s_client log.
  ~TempFolder() { std::filesystem::remove_all(path); }
  std::string path;
};

// One side of a connection: a socket service and a manager.
struct Side {
  // The receiver is handed over in Init before Start runs, so the manager has it from its first
  // connection on. With `workers` left at 0 the side uses the plain form of the socket service;
  // SeveralWorkersShareTheAcceptedConnections asks for 3.
  explicit Side(const wchar_t* name, uint32_t workers = 0)
      : net(Network::INetManager::CreateShared(name, true, workers)),
        manager(Network::JsonTcpManager::Create(ComponentInfo{name}, 0, *net, nullptr)) {
    Network::JsonTcpManagerParams p;
    p.receiver = &receiver;
    manager->Init(p);
    manager->Start();
  }
  // Stop comes before any member goes, so the manager is done with the receiver while the receiver
  // still exists.
  ~Side() { manager->Stop(); }
  Network::SockAddr Listen(bool secure) {
    // Port 0 lets the system pick a free port, so tests do not collide on a fixed one. The port
    // really bound is known only afterwards, which is why the address is read back from the
    // manager.
    ErrInfo ei = manager->StartListen(Network::SockAddr(L"127.0.0.1", 0), secure);
    // A function that returns a value cannot use the ASSERT macros, as they leave by a plain
    // return. A failure is recorded here and the address is returned all the same.
    EXPECT_TRUE(ei.IsOk()) << cmn::WideToUtf8(ei.ToString());
    return manager->GetListenAddr();
  }
  // Returns without waiting for the connection to be up. Callers that need it up wait for
  // `connected` in this side's receiver.
  std::shared_ptr<IJsonTcpConnect> Connect(const Network::SockAddr& to, bool secure) {
    std::shared_ptr<IJsonTcpConnect> c;
    ErrInfo ei = manager->CreateClientConnect(c, Network::SockAddr(), to, L"client", secure);
    EXPECT_TRUE(ei.IsOk()) << cmn::WideToUtf8(ei.ToString());
    return c;
  }
  // Declared first and so destroyed last, after the manager that holds a plain pointer to it.
  Receiver receiver;
  std::shared_ptr<Network::INetManager> net;
  std::shared_ptr<Network::JsonTcpManager> manager;
};

// The certificate folder, the client's CA file and the TLS contexts are set through static calls
// and so are shared by the whole process. Each test picks its own before it makes a Side, and
// TearDown clears them for the next one.
class JsonServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (capture_.Log()) capture_.Log()->SetLogStreamState(L"NetManager", true);
  }
  void TearDown() override {
    // By now the Sides, being locals of the test body, are gone. The folder itself goes with the
    // fixture, so a setting left in place would point the next test at files that no longer exist.
    Network::OpenSSLSessionImpl::SetCertificateFolder(L"");
    Network::OpenSSLSessionImpl::SetClientCaFile(L"");
    Network::OpenSSLSessionImpl::ResetForTesting();
  }
  // Certificates in the test's folder; the client trusts them when asked.
  TestSupport::TestCertificate UseCertificates(bool trusted, bool mismatched = false) {
    // With `mismatched` the private key does not belong to the certificate;
    // MismatchedKeyIsReportedOnce needs that pair.
    TestSupport::TestCertificate cert = TestSupport::MakeServerCertificate(folder_.path, mismatched);
    Network::OpenSSLSessionImpl::SetCertificateFolder(cmn::Utf8ToWide(folder_.path));
    Network::OpenSSLSessionImpl::SetClientCaFile(trusted ? cmn::Utf8ToWide(cert.certPath) : L"");
    // Comes after both settings, so contexts made from here on are built from the new folder and
    // CA file. Call this before the first TLS listen or connect of a test.
    Network::OpenSSLSessionImpl::ResetForTesting();
    return cert;
  }

  TestSupport::LogCapture capture_{TestSupport::LogCapture::Filters::kLift};
  TempFolder folder_;
};

// Checks one connection in both directions: a request with its reply from the client, then a long
// message from the server. It expects fresh receivers, as it uses the first incoming connection
// and waits for exactly one client message, and a server with `echo` on, or the Send gets no
// reply.
void ExchangeMessages(Side& server, Side& client, const std::shared_ptr<IJsonTcpConnect>& c) {
  ASSERT_TRUE(client.receiver.WaitFor([&] { return !client.receiver.connected.empty(); }));
  ASSERT_TRUE(server.receiver.WaitFor([&] { return !server.receiver.incoming.empty(); }));
  Network::JsonMsgPing ping;
  std::shared_ptr<JsonMsg> reply;
  // Send blocks until the reply is in. The ok comes back through `reply` and not through
  // OnMessage, so the client's message list is still empty when the wait below expects its size to
  // become 1.
  ErrInfo sent = c->Send(ping, reply);
  ASSERT_TRUE(sent.IsOk()) << cmn::WideToUtf8(sent.ToString());
  EXPECT_EQ(reply->type, L"ok");
  Network::JsonMsgError error;
  // A TLS record carries at most 16384 bytes of plain text, so 20000 characters need at least two,
  // and the receiving side has to join them before it can parse the frame.
  error.text = std::wstring(20000, L'e');  // several records
  ASSERT_TRUE(server.receiver.incoming[0]->Post(error).IsOk());
  ASSERT_TRUE(client.receiver.WaitFor([&] { return client.receiver.messages.size() == 1; }));
  // The cast relies on the receiving side having built the message class that belongs to the
  // "error" type.
  EXPECT_EQ(static_cast<Network::JsonMsgError*>(client.receiver.messages[0].get())->text, error.text);
}

TEST_F(JsonServerTest, PlainClientAndListener) {
  Side server(L"PlainServer");
  server.receiver.echo = true;
  Side client(L"PlainClient");
  auto c = client.Connect(server.Listen(false), false);
  ExchangeMessages(server, client, c);
  // The two ends of one connection differ in their role: the accepted end is no client, the
  // dialled end is.
  EXPECT_FALSE(server.receiver.incoming[0]->IsClient());
  EXPECT_TRUE(c->IsClient());
}

TEST_F(JsonServerTest, TlsClientAndListener) {
  // Has to come before the listener starts, because listening with TLS is what loads the
  // certificate files.
  UseCertificates(true);
  Side server(L"TlsServer");
  server.receiver.echo = true;
  Side client(L"TlsClient");
  auto c = client.Connect(server.Listen(true), true);
  ExchangeMessages(server, client, c);
  EXPECT_EQ(c->GetState(), Network::Connected);
  EXPECT_TRUE(capture_.WaitFor(L"OpenSSL successfully initialized"));
}

// A bare TCP client connects and sends no TLS bytes. The server has to end it by its own 3 second
// limit and must not report it as an incoming connection, since that report waits for the
// handshake.
TEST_F(JsonServerTest, SilentClientIsClosedByTheHandshakeTimeout) {
  UseCertificates(true);
  Side server(L"TimeoutServer");
  const Network::SockAddr at = server.Listen(true);
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(::connect(fd, at.Raw(), Network::SockAddr::RawSize()), 0);
  // Keeps the test from hanging if the server does not close. A recv that runs into this limit
  // returns -1 and would pass the check on its result; the 9000 ms bound below is what catches
  // that case, since 10 s is above it.
  timeval limit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  const auto start = std::chrono::steady_clock::now();
  char byte;
  // The server closes: the read ends.
  EXPECT_LE(::recv(fd, &byte, 1, 0), 0);
  const auto waited = std::chrono::steady_clock::now() - start;
  // The 100 ms below the 3 s limit allow for the server arming its time-out a little before
  // `start` is taken.
  EXPECT_GE(waited, 2900ms);
  EXPECT_LT(waited, 9000ms);
  ::close(fd);
  EXPECT_TRUE(capture_.WaitFor(L"Close() invoked after handshake timeout (3 sec) has expired; state = Disconnected"));
  EXPECT_TRUE(capture_.WaitFor(L"Set TLS timeout in 3 sec"));
  EXPECT_EQ(server.receiver.Size(server.receiver.incoming), 0u);
}

TEST_F(JsonServerTest, MissingServerCertificateClosesAcceptedConnections) {
  // No certificate has been made in this test, so there is nothing to load.
  Network::OpenSSLSessionImpl::SetCertificateFolder(cmn::Utf8ToWide(folder_.path));  // empty folder
  Network::OpenSSLSessionImpl::ResetForTesting();
  Side server(L"NoCertServer");
  Side client(L"NoCertClient");
  auto c = client.Connect(server.Listen(true), true);
  // Either report will do: the test fixes that the client hears of the end, not whether it comes
  // as an orderly close or as an error.
  ASSERT_TRUE(client.receiver.WaitFor([&] { return !client.receiver.disconnected.empty() || !client.receiver.errors.empty(); }));
  EXPECT_TRUE(capture_.WaitFor(
      L"Predefined SSL context is empty for server TCP socket. Most likely valid certificates are not installed"));
  EXPECT_TRUE(capture_.WaitFor(L"SSL_CTX_use_certificate_file failed to load "));
  // Both sides must agree that no connection came about: the accept and the TCP connect happened,
  // but neither owner may be told of a usable connection.
  EXPECT_EQ(server.receiver.Size(server.receiver.incoming), 0u);
  EXPECT_EQ(client.receiver.Size(client.receiver.connected), 0u);
}

// The server context (and its certificate files) is made where something
// listens with TLS: a process that only dials TLS servers never looks for
// them.
TEST_F(JsonServerTest, OnlyATlsListenerMakesTheServerContext) {
  Network::OpenSSLSessionImpl::SetCertificateFolder(cmn::Utf8ToWide(folder_.path));  // empty folder
  Network::OpenSSLSessionImpl::ResetForTesting();
  TestSupport::JsonFramePeer plain;  // not TLS: the handshake fails, the session was made
  Side client(L"ClientOnly");
  auto c = client.Connect(Network::SockAddr(L"127.0.0.1", plain.Port()), true);
  // The client's context must exist before the absence of a server context means anything;
  // otherwise the checks below could pass just because nothing had happened yet.
  ASSERT_TRUE(capture_.WaitFor(L"Global client SSL context created successfully"));
  // Absence can only be checked once the earlier log lines have reached the capture, hence the
  // flush before the three empty matches.
  ASSERT_TRUE(capture_.Flush(L"client-only-marker"));
  EXPECT_TRUE(capture_.Matching(L"SSL_CTX_use_certificate_file failed").empty());
  EXPECT_TRUE(capture_.Matching(L"Can't create global server SSL context").empty());
  EXPECT_TRUE(capture_.Matching(L"Global server SSL context created successfully").empty());

  Side server(L"ListenerWithoutFiles");
  // The counterpart in the same empty folder: listening does look for the files, so the lines that
  // were absent above now appear. Listen itself expects success, so missing files do not make
  // StartListen fail.
  server.Listen(true);
  EXPECT_TRUE(capture_.WaitFor(L"SSL_CTX_use_certificate_file failed to load " + cmn::Utf8ToWide(folder_.path)));
  EXPECT_TRUE(capture_.WaitFor(L"Can't create global server SSL context"));
}

TEST_F(JsonServerTest, MismatchedKeyIsReportedOnce) {
  // The client would trust this certificate, so trust is not the reason for the failure; the key
  // that does not fit is.
  UseCertificates(true, true);
  Side server(L"BadKeyServer");
  Side client(L"BadKeyClient");
  auto c = client.Connect(server.Listen(true), true);
  EXPECT_TRUE(capture_.WaitFor(L"SSL_CTX_check_private_key failed. The public key doesn't match to certificate"));
  EXPECT_TRUE(client.receiver.WaitFor([&] { return !client.receiver.disconnected.empty() || !client.receiver.errors.empty(); }));
}

TEST_F(JsonServerTest, RefusedServerCertificateEndsTheHandshakeAtOnce) {
  UseCertificates(false);
  Side server(L"UntrustedServer");
  Side client(L"UntrustedClient");
  // Kept because the retries further down dial the same listener again.
  const Network::SockAddr untrusted = server.Listen(true);
  auto c = client.Connect(untrusted, true);
  // The owner hears the refusal as an error with its reason, not as an
  // orderly end.
  ASSERT_TRUE(client.receiver.WaitFor([&] { return !client.receiver.errors.empty(); }));
  {
    // `errorTexts` is read directly here, outside WaitFor and Size, so the test takes the
    // receiver's mutex itself.
    std::lock_guard<std::mutex> lock(client.receiver.mutex);
    ASSERT_EQ(client.receiver.errorTexts.size(), 1u);
    EXPECT_EQ(client.receiver.errorTexts[0], L"Server certificate refused: self-signed certificate");
  }
  EXPECT_EQ(client.receiver.Size(client.receiver.disconnected), 0u);
  EXPECT_TRUE(capture_.WaitFor(L": server certificate refused: self-signed certificate"));
  // Ended by the refusal, not by the handshake time-out.
  EXPECT_TRUE(capture_.Flush(L"refused-marker"));
  // Lines that name the client are the ones that matter here; a time-out line about another socket
  // is not held against it.
  for (const std::wstring& line : capture_.Matching(L"handshake timeout (3 sec)")) {
    EXPECT_EQ(line.find(L"UntrustedClient"), std::wstring::npos) << cmn::WideToUtf8(line);
  }
  EXPECT_EQ(client.receiver.Size(client.receiver.connected), 0u);
  EXPECT_EQ(server.receiver.Size(server.receiver.incoming), 0u);

  // Retries a moment later: the owner hears of each, the log lines that say
  // the same (the socket's and the TLS session's) are not written again
  // within the minute.
  std::vector<std::shared_ptr<IJsonTcpConnect>> retries;
  // Starts at 2 because the first refusal is already in the list, so `retry` is the total expected
  // after each round: five more attempts make six errors. Waiting in each round keeps the attempts
  // one after another.
  for (size_t retry = 2; retry <= 6; ++retry) {
    retries.push_back(client.Connect(untrusted, true));
    ASSERT_TRUE(client.receiver.WaitFor([&] { return client.receiver.errors.size() >= retry; }));
  }
  EXPECT_TRUE(capture_.Flush(L"retried-marker"));
  // Six refusals, one line: the owner gets each report while the log is held back, for the
  // socket's line here and for the TLS session's line below.
  EXPECT_EQ(capture_.Count(L": server certificate refused: self-signed certificate"), 1u);
  EXPECT_EQ(capture_.Count(L"OpenSSL error 5 [Server certificate refused: self-signed certificate]"), 1u);
}

// Works on the socket itself, without a JSON manager, to catch the stretch where TCP is connected
// but TLS is not.
TEST_F(JsonServerTest, SendBeforeTheHandshakeIsRefused) {
  UseCertificates(true);
  TestSupport::JsonFramePeer silent;  // accepts TCP, never speaks TLS
  auto net = Network::INetManager::CreateShared(L"EarlySend");
  auto sock = net->CreateTcpSecureSock();
  Network::TcpSockInfo info;
  info.RemoteAddr = Network::SockAddr(L"127.0.0.1", silent.Port());
  ASSERT_TRUE(sock->Open(info).IsOk());
  ASSERT_TRUE(silent.WaitConnected());
  ASSERT_TRUE(TestSupport::LogCapture().HasLog());
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  auto* secure = dynamic_cast<Network::TcpSecureSock*>(sock.get());
  ASSERT_NE(secure, nullptr);
  // The state moves on another thread and is polled. The loop gives up after 5 s, and the log
  // waits and state checks that follow then decide the outcome.
  while (secure->GetTlsState() != Network::TlsStateHandshaking && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  // The session exists once the handshake time-out is armed.
  ASSERT_TRUE(capture_.WaitFor(L"EarlySend: Socket "));
  ASSERT_TRUE(capture_.WaitFor(L"Set TLS timeout in 3 sec"));
  // The socket still counts as connecting although the peer has accepted, because for a secure
  // socket the handshake belongs to connecting.
  EXPECT_EQ(sock->GetState(), Network::Connecting);
  // An empty packet is enough, as the refusal depends on the state and not on the content. The two
  // Send overloads refuse with different texts, so both are checked.
  ErrInfo early = sock->Send(std::make_shared<Network::Packet>());
  EXPECT_EQ(early.GetText(),
            L"TCP send failure : Socket is not connected or SSL/TLS handshake is not completed yet");
  EXPECT_EQ(sock->Send("x", 1).GetText(), L"Secure socket can't send data - SSL/TLS handshake is not completed.");
  // The silent server never answers: the client gives up after 3 s too.
  EXPECT_TRUE(silent.WaitClosed(10s));
}

TEST_F(JsonServerTest, OpensslClientTalksToOurListener) {
  const TestSupport::TestCertificate cert = UseCertificates(true);
  Side server(L"SClientServer");
  const Network::SockAddr at = server.Listen(true);
  const std::string input = folder_.path + "/frame.bin";
  {
    std::ofstream out(input, std::ios::binary);
    // A frame is the JSON text closed by a zero byte. Here that is 26 characters plus 1, so 27
    // bytes; the zero has to be appended as a char, since one inside the literal would end the
    // text early.
    const std::string frame = std::string("{\"msg\":\"ping\",\"msg_id\":41}") + '\0';
    out.write(frame.data(), static_cast<std::streamsize>(frame.size()));
  }
  // `timeout 20` ends a client that hangs. `-verify_return_error` turns a certificate problem into
  // a failed run, and `-no_ign_eof` lets s_client leave when its input file ends. All output goes
  // to a log in the test's folder.
  const std::string command = "timeout 20 openssl s_client -connect 127.0.0.1:" + std::to_string(at.Port()) +
                              " -CAfile " + cert.certPath + " -verify_return_error -no_ign_eof < " + input +
                              " > " + folder_.path + "/sclient.log 2>&1";
  // Zero means that the handshake and the certificate check against the CA file both succeeded for
  // a client that is not our own code.
  EXPECT_EQ(std::system(command.c_str()), 0);
  ASSERT_TRUE(server.receiver.WaitFor([&] { return !server.receiver.messages.empty(); }));
  EXPECT_EQ(server.receiver.messages[0]->type, L"ping");
  EXPECT_EQ(server.receiver.messages[0]->msgId, 41u);
}

TEST_F(JsonServerTest, SeveralWorkersShareTheAcceptedConnections) {
  Side server(L"Multi", 3);
  server.receiver.echo = true;
  Side client(L"MultiClient");
  const Network::SockAddr at = server.Listen(false);
  std::vector<std::shared_ptr<IJsonTcpConnect>> clients;
  for (int i = 0; i < 6; ++i) clients.push_back(client.Connect(at, false));
  ASSERT_TRUE(server.receiver.WaitFor([&] { return server.receiver.incoming.size() == 6; }));
  ASSERT_TRUE(client.receiver.WaitFor([&] { return client.receiver.connected.size() == 6; }));
  auto* multi = dynamic_cast<Network::NetManagerMulti*>(server.net.get());
  // Asking for 3 workers must have produced the multi-worker service; the per-worker counts are
  // not available through the common interface.
  ASSERT_NE(multi, nullptr);
  for (const auto& worker : multi->GetWorkers()) {
    // Six accepted connections over three workers make 2 each when spread evenly, so a worker with
    // fewer shows that another was preferred.
    EXPECT_GE(worker->GetNumSockets(), 2u) << cmn::WideToUtf8(worker->GetName()) << " " << worker->GetNumSockets() << " total " << multi->GetNumSockets();
  }
  // A connection must also work on the worker it was given to, so each of the six sends a ping and
  // needs its reply.
  for (auto& c : clients) {
    Network::JsonMsgPing ping;
    std::shared_ptr<JsonMsg> reply;
    EXPECT_TRUE(c->Send(ping, reply).IsOk());
  }
}

// Puts recording callbacks into `params_`; a test changes the timings it cares about and then
// passes `params_` to Init. The callbacks capture the fixture, so the exchange objects are locals
// of the test body and are gone before these members.
class XchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (capture_.Log()) {
      capture_.Log()->SetLogStreamState(L"JsonMessageXchange", true);
      capture_.Log()->SetLogStreamState(L"JsonTcpManager", true);
    }
    params_.onConnected = [this](std::shared_ptr<IJsonTcpConnect> c, uint64_t context) {
      // Both lists grow under one lock, so an index in `contexts_` belongs to the same connection
      // in `connected_`.
      std::lock_guard<std::mutex> lock(mutex_);
      connected_.push_back(c);
      contexts_.push_back(context);
      changed_.notify_all();
    };
    params_.onMessage = [this](std::shared_ptr<IJsonTcpConnect>, std::shared_ptr<JsonMsg> msg) {
      std::lock_guard<std::mutex> lock(mutex_);
      messages_.push_back(msg);
      changed_.notify_all();
    };
    params_.onDisconnected = [this](std::shared_ptr<IJsonTcpConnect>, const std::wstring* text) {
      std::lock_guard<std::mutex> lock(mutex_);
      // A null text means an orderly end; otherwise the text holds the reason. The marker keeps
      // the two apart in one list of strings.
      disconnects_.push_back(text ? *text : L"<orderly>");
      changed_.notify_all();
    };
  }
  template <typename F>
  bool WaitFor(F f, std::chrono::milliseconds timeout = 10s) {
    // The predicate runs with `mutex_` held and so must not lock it again.
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, f);
  }

  TestSupport::LogCapture capture_{TestSupport::LogCapture::Filters::kLift};
  std::shared_ptr<Network::INetManager> net_ = Network::INetManager::CreateShared(L"Xchange");
  Network::JsonMessageXchangeParams params_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::shared_ptr<IJsonTcpConnect>> connected_;
  std::vector<uint64_t> contexts_;
  std::vector<std::shared_ptr<JsonMsg>> messages_;
  std::vector<std::wstring> disconnects_;
};

TEST_F(XchangeTest, CallsBeforeInitFail) {
  // Created but not initialised: both calls must come back with an error text that names the wrong
  // call, before there is a socket service to work with.
  std::unique_ptr<Network::JsonMessageXchange> x(Network::JsonMessageXchange::Create(L"Early", 5));
  std::shared_ptr<IJsonTcpConnect> c;
  ErrInfo connect = x->ConnectToJsonServer(c, L"127.0.0.1", 1, L"srv", false);
  EXPECT_NE(connect.GetText().find(L"Wrong call to ConnectToJsonServer() before Init()"), std::wstring::npos);
  ErrInfo listen = x->StartJsonServer(L"127.0.0.1", 0, false);
  EXPECT_EQ(listen.GetText(), L"JsonMessageXchange: Early: Wrong call to StartJsonServer() before Init()");
}

TEST_F(XchangeTest, KeepAliveInactivityDisconnectAndParking) {
  // The inactivity time-out leaves the ticks seconds of room to send "idle"
  // first: on a busy machine a tick can come late, and one that finds both
  // due drops the connection without the "idle".
  params_.inactivityTimeoutMs = 3000;
  // Well below half of the inactivity time-out (1500 ms), to which the manager limits this period,
  // so 150 is used as given. At a tick each 50 ms about three ticks fall into one idle period.
  params_.idlePeriodMs = 150;
  params_.tickPeriodMs = 50;
  params_.releaseDelayMs = 300;
  std::unique_ptr<Network::JsonMessageXchange> x(Network::JsonMessageXchange::Create(L"Client", 9));
  ASSERT_TRUE(x->Init(*net_, params_).IsOk());
  TestSupport::JsonFramePeer quiet;
  std::shared_ptr<IJsonTcpConnect> c;
  ASSERT_TRUE(x->ConnectToJsonServerFrom(c, L"", 0, L"127.0.0.1", quiet.Port(), L"srvA", false).IsOk());
  ASSERT_TRUE(WaitFor([&] { return connected_.size() == 1; }));
  // The 9 given to Create comes back with each connection as its context.
  EXPECT_EQ(contexts_[0], 9u);
  // The peer says nothing: "idle" goes out, then the connection is dropped.
  ASSERT_TRUE(quiet.WaitFrames(1));
  EXPECT_EQ(quiet.Frames()[0].json.At(L"msg").AsWString(), L"idle");
  ASSERT_TRUE(WaitFor([&] { return disconnects_.size() == 1; }));
  // The reason quotes the configured limit, so this also shows that the time-out from `params_`
  // reached the manager.
  EXPECT_NE(disconnects_[0].find(L"nothing received for 3000 ms: the peer went silent"), std::wstring::npos)
      << cmn::WideToUtf8(disconnects_[0]);
  EXPECT_TRUE(quiet.WaitClosed());
  EXPECT_TRUE(capture_.WaitFor(L"127.0.0.1:" + std::to_wstring(quiet.Port()) + L" : Disconnect peer. Peer idle timeout"));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // A dropped connection stays parked until a tick finds `releaseDelayMs` (300 ms) gone by. No
  // callback tells of the release, so the count is polled.
  while (x->GetManager()->GetParkedCount() != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(x->GetManager()->GetParkedCount(), 0u);
}

TEST_F(XchangeTest, ServerNamesConnectionsThroughTheLoginHandler) {
  std::vector<std::wstring> offered;
  // Asked about messages on a connection that has no name yet. An empty answer leaves it unnamed
  // and the message is not passed on; a name is set on the connection, and later messages go to
  // `onMessage`.
  params_.loginHandler = [&](std::shared_ptr<IJsonTcpConnect>, std::shared_ptr<JsonMsg> msg, uint64_t) {
    offered.push_back(msg->type);
    return msg->type == L"get_metrics" ? std::wstring(L"peer-7") : std::wstring();
  };
  std::unique_ptr<Network::JsonMessageXchange> server(Network::JsonMessageXchange::Create(L"Server", 1));
  ASSERT_TRUE(server->Init(*net_, params_).IsOk());
  ASSERT_TRUE(server->StartJsonServer(L"127.0.0.1", 0, false).IsOk());
  // A second start with the same arguments must succeed too; the port is read after it.
  ASSERT_TRUE(server->StartJsonServer(L"127.0.0.1", 0, false).IsOk());
  const uint16_t port = server->GetManager()->GetListenAddr().Port();

  // The client gets parameters without callbacks, so what lands in `connected_`, `messages_` and
  // `disconnects_` comes from the server alone.
  Network::JsonMessageXchangeParams clientParams;
  std::unique_ptr<Network::JsonMessageXchange> client(Network::JsonMessageXchange::Create(L"Client", 2));
  ASSERT_TRUE(client->Init(*net_, clientParams).IsOk());
  std::shared_ptr<IJsonTcpConnect> c;
  ASSERT_TRUE(client->ConnectToJsonServer(c, L"127.0.0.1", port, L"to-server", false).IsOk());
  ASSERT_TRUE(WaitFor([&] { return connected_.size() == 1; }));
  // `connected_` tells that the server has accepted; the client's end may come up a little later
  // and has its own wait before the first Post.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (c->GetState() != Network::Connected && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(c->Post(Network::JsonMsgPing()).IsOk());         // unnamed, handler returns ""
  ASSERT_TRUE(c->Post(Network::JsonMsgGetMetrics()).IsOk());   // names the connection
  ASSERT_TRUE(c->Post(Network::JsonMsgPing()).IsOk());         // goes on to onMessage
  ASSERT_TRUE(WaitFor([&] { return messages_.size() == 1; }));
  // Of the three posts the handler took two. `offered` has no lock of its own: the third message
  // reaches `messages_` after the handler's last call, and the wait on that list makes this read
  // come later.
  EXPECT_EQ(offered, (std::vector<std::wstring>{L"ping", L"get_metrics"}));
  EXPECT_EQ(connected_[0]->GetName(), L"peer-7");
  client->Stop();
  ASSERT_TRUE(WaitFor([&] { return disconnects_.size() == 1; }));
}

TEST(NetManagerMultiTest, WorkersLoadsAndGroups) {
  TestSupport::LogCapture capture(TestSupport::LogCapture::Filters::kLift);
  Network::NetManagerMulti multi(L"Net", true, 3, false);
  ASSERT_EQ(multi.GetWorkers().size(), 3u);
  EXPECT_EQ(multi.GetWorkers()[2]->GetName(), L"Net:2");
  Network::NetManagerMulti two(L"Two", false, 1, false);
  // One worker was asked for and two were made: two is the least this service runs with.
  EXPECT_EQ(two.GetWorkers().size(), 2u);
  EXPECT_EQ(two.Stop(), 0);
  EXPECT_FALSE(two.IsRunning());

  // With all loads equal the first worker is picked.
  EXPECT_EQ(multi.PickWorker(), multi.GetWorkers()[0].get());
  auto group = multi.CreateTcpSocks(3);
  ASSERT_EQ(group.size(), 3u);
  // Sockets created as a group share one worker, even though the other two are empty.
  EXPECT_EQ(group[0]->GetNetManager(), multi.GetWorkers()[0].get());
  EXPECT_EQ(group[1]->GetNetManager(), group[0]->GetNetManager());
  EXPECT_EQ(group[2]->GetNetManager(), group[0]->GetNetManager());
  EXPECT_TRUE(multi.CreateTcpSocks(0).empty());
  // Loads 3000, 0, 0: the next goes to worker 1, then worker 2.
  auto next = multi.CreateTcpSock();
  EXPECT_EQ(next->GetNetManager(), multi.GetWorkers()[1].get());
  auto third = multi.CreateTcpSock();
  EXPECT_EQ(third->GetNetManager(), multi.GetWorkers()[2].get());
  EXPECT_EQ(multi.GetNumSockets(), 5u);
  // Each socket weighs 1000, so the five held by `group`, `next` and `third` add up to 5000.
  EXPECT_EQ(multi.GetLoad(), 5000u);
  EXPECT_TRUE(capture.WaitFor(L"NetManagerMulti \"Net\" created; logging is"));
}

}  // namespace
