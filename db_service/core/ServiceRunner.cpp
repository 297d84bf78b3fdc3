#include "db_service/core/ServiceRunner.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "core/IDebugLog.h"
#include "db_service/core/Brain.h"
#include "diag/Environment.h"

namespace DbService {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr auto kStopPollInterval = std::chrono::milliseconds(1000);

std::atomic<bool> g_stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler stores to the flag");

extern "C" void OnStopSignal(int) { g_stopRequested.store(true, std::memory_order_relaxed); }

void SetStopHandlers(bool install) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = install ? OnStopSignal : SIG_DFL;
  for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
}

void ChangeStopSignalMask(int how) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kStopSignals) sigaddset(&set, signal);
  pthread_sigmask(how, &set, nullptr);
}

// The platform's timer resolution is already fine; the call site stays for
// the runner's order of steps.
void RaiseTimerResolution() {}

void WriteLine(const std::shared_ptr<IDebugLog>& log, const std::wstring& text) {
  if (log) log->Write(text);
}

}  // namespace

bool IsConsoleStopRequested() { return g_stopRequested.load(std::memory_order_relaxed); }

void BlockStopSignals() { ChangeStopSignalMask(SIG_BLOCK); }

void WaitForConsoleStop() {
  g_stopRequested.store(false, std::memory_order_relaxed);
  SetStopHandlers(true);
  // A signal held back while the service started arrives here.
  ChangeStopSignalMask(SIG_UNBLOCK);
  while (true) {
    std::this_thread::sleep_for(kStopPollInterval);
    if (IsConsoleStopRequested()) {
      SetStopHandlers(false);
      return;
    }
  }
}

bool RunService() {
  RaiseTimerResolution();
  // A client that closes its connection early must not end the service.
  ::signal(SIGPIPE, SIG_IGN);
  cmn::SharedInstance<EnvironmentCommon> environment;
  const std::shared_ptr<IDebugLog> log = environment.Get()->GetDebugLog();
  WriteLine(log, L"Starting event log query service...");

  auto brain = std::make_unique<Brain>();
  ErrInfo init = brain->Init();
  if (!init.IsOk()) {
    init.SetChecked();
    WriteLine(log, L"Brain init error: " + init.GetText());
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
