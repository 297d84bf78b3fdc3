#include "db_service/core/ServiceEntry.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/IDebugLog.h"
#include "core/TextConv.h"
#include "db_service/core/ServiceRunner.h"
#include "diag/BuildInfo.h"
#include "diag/Environment.h"
#include "diag/LogToConsoleSniffer.h"

namespace DbService {
namespace {

// Runs the service in the foreground: a result of 1 or more lets the
// command line go on.
int Daemonize() { return 1; }

void WriteOut(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// The position of the n-th blank (1-based), or npos.
size_t NthBlank(const std::wstring& text, int n) {
  size_t position = std::wstring::npos;
  for (int i = 0; i < n; ++i) {
    position = text.find(L' ', position == std::wstring::npos ? 0 : position + 1);
    if (position == std::wstring::npos) return position;
  }
  return position;
}

std::wstring Between(const std::wstring& text, size_t after, size_t upTo) {
  if (after == std::wstring::npos) return {};
  return text.substr(after + 1, upTo == std::wstring::npos ? std::wstring::npos : upTo - after - 1);
}

}  // namespace

BuildInfo ParseBuildString(const std::wstring& buildString, const std::wstring& revision) {
  BuildInfo info;
  info.Version = Between(buildString, NthBlank(buildString, 1), NthBlank(buildString, 2));
  info.Date = Between(buildString, NthBlank(buildString, 2), NthBlank(buildString, 6));
  info.Revision = revision;
  return info;
}

const std::string& UsageText() {
  static const std::string text =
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
  return text;
}

std::string VersionText(const BuildInfo& info) {
  return "BuildVersion: " + cmn::WideToUtf8(info.Version) + "\nBuildDate:" + cmn::WideToUtf8(info.Date) + "\n";
}

int RunServiceEntry(int argc, char** argv) {
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
      WriteOut(UsageText());
      return 0;
    }
    if (std::strcmp(arg, "--verbose") == 0) {
      verbose = true;
    } else if (std::strcmp(arg, "-d") == 0) {
      const int result = Daemonize();
      if (result <= 0) return result;
    } else if (std::strcmp(arg, "--version") == 0) {
      WriteOut(VersionText(ParseBuildString(diag::BuildString(), diag::CommitHash())));
      return 0;
    }
  }

  // Before any thread exists: a stop signal waits until the service can
  // stop in order.
  BlockStopSignals();

  // The storage holds the database password: every file and folder the
  // service makes is its owner's alone.
  ::umask(077);

  int exitCode = 1;
  {
    cmn::SharedInstance<EnvironmentCommon> environment;
    const std::shared_ptr<IDebugLog> log = environment.Get()->GetDebugLog();
    if (!log) {
      WriteOut("Fatal error -- cannot create debug log\n");
    } else {
      // The console sniffer lives to the end of the process: the log's writer
      // thread prints the last lines ("Event log query service stopped")
      // while the environment is released below, after the runner returned.
      // Each log line shows as one console line.
      static LogToConsoleSniffer* const consoleSniffer =
          new LogToConsoleSniffer(LogToConsoleSniffer::LineEnd::kOwnEndOfLine);
      if (verbose) log->SetSniffer(consoleSniffer);
      exitCode = RunService() ? 1 : 0;
    }
  }
  cmn::SharedInstance<EnvironmentCommon>::Release();
  return exitCode;
}

}  // namespace DbService
