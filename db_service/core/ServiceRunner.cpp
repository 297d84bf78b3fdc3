#include "db_service/core/ServiceRunner.h"

#include <signal.h>

#include <memory>

#include "brain/StartFailureReport.h"
#include "brain/StopSignals.h"
#include "core/FormatW.h"
#include "core/IDebugLog.h"
#include "db_service/core/Brain.h"
#include "db_service/core/DescriptorLimit.h"
#include "db_service/core/ProcessMemory.h"
#include "db_service/core/WebRouter.h"
#include "diag/Environment.h"

namespace DbService {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The platform's timer resolution is already fine; the call site stays for
// the runner's order of steps.
void RaiseTimerResolution() {}

void WriteLine(const std::shared_ptr<IDebugLog>& log, const std::wstring& text) {
  if (log) log->Write(text);
}

}  // namespace

bool IsConsoleStopRequested() { return Core::IsStopSignalled(); }

void BlockStopSignals() { Core::BlockStopSignals(kStopSignals); }

void WaitForConsoleStop() { Core::WaitForStopSignal(kStopSignals); }

bool RunService() {
  RaiseTimerResolution();
  // A client that closes its connection early must not end the service.
  ::signal(SIGPIPE, SIG_IGN);
  cmn::SharedInstance<EnvironmentCommon> environment;
  const std::shared_ptr<IDebugLog> log = environment.Get()->GetDebugLog();
  WriteLine(log, L"Starting event log query service...");
  KeepLargeBlocksOutOfTheHeap();
  // Every connection holds a descriptor: the soft limit (often 1024) would
  // cap the service far below what the system allows it.
  const Web::Restinio::OpenFilesLimitChange limit = Web::Restinio::RaiseOpenFilesLimit();
  if (limit.After != limit.Before) {
    WriteLine(log, cmn::FormatW(L"Open files limit raised from %llu to %llu",
                                static_cast<unsigned long long>(limit.Before),
                                static_cast<unsigned long long>(limit.After)));
  }
  // The HTTP parser's bound on a request's header is process-wide.
  Web::Restinio::SetParserHeaderLimit();

  auto brain = std::make_unique<Brain>();
  ErrInfo init = brain->Init();
  if (!init.IsOk()) {
    init.SetChecked();
    WriteLine(log, L"Brain init error: " + init.GetText());
    Core::ReportStartFailure(L"Brain init error", init, log.get());
    return true;
  }
  ErrInfo start = brain->Start();
  if (!start.IsOk()) {
    start.SetChecked();
    WriteLine(log, L"Brain start error: " + start.GetText());
    return true;
  }

  WaitForConsoleStop();

  brain->Stop();
  brain->Deinit();
  WriteLine(log, L"Event log query service stopped");
  brain.reset();
  return false;
}

}  // namespace DbService
