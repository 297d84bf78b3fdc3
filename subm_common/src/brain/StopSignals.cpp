/*
 * Offers two ways to notice a stop signal: a handler setting an atomic flag that a sleeping main
 * thread polls, or a signalfd descriptor for an event loop. Blocking the signals early keeps them
 * pending for either way.
 */
#include "brain/StopSignals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace Core {
namespace {

constexpr auto kStopPollInterval = std::chrono::milliseconds(1000);

std::atomic<bool> g_stopRequested{false};
// A lock inside a signal handler could deadlock with the very thread it interrupted.
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler stores to the flag");

extern "C" void OnStopSignal(int) { g_stopRequested.store(true, std::memory_order_relaxed); }

void SetStopHandlers(std::span<const int> stopSignals, bool install) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = install ? OnStopSignal : SIG_DFL;
  for (int signal : stopSignals) sigaction(signal, &action, nullptr);
}

void ChangeStopSignalMask(std::span<const int> stopSignals, int how) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : stopSignals) sigaddset(&set, signal);
  pthread_sigmask(how, &set, nullptr);
}

}  // namespace

bool IsStopSignalled() { return g_stopRequested.load(std::memory_order_relaxed); }

void BlockStopSignals(std::span<const int> stopSignals) { ChangeStopSignalMask(stopSignals, SIG_BLOCK); }

void WaitForStopSignal(std::span<const int> stopSignals) {
  // Cleared before the signals are unblocked: a pending one is delivered at that point, and a
  // later clear would lose it.
  g_stopRequested.store(false, std::memory_order_relaxed);
  SetStopHandlers(stopSignals, true);
  // A signal held back while the program started arrives here.
  ChangeStopSignalMask(stopSignals, SIG_UNBLOCK);
  while (true) {
    // An arriving signal does not cut the sleep short, so the flag is seen at the end of the
    // interval.
    std::this_thread::sleep_for(kStopPollInterval);
    if (IsStopSignalled()) {
      SetStopHandlers(stopSignals, false);
      return;
    }
  }
}

int OpenStopSignalDescriptor(std::span<const int> stopSignals) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : stopSignals) sigaddset(&set, signal);
  return signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

// Reads until nothing is left, which relies on the descriptor being non-blocking; otherwise the
// last read would hang.
bool ReadStopSignalDescriptor(int descriptor) {
  bool any = false;
  signalfd_siginfo info{};
  while (::read(descriptor, &info, sizeof(info)) == static_cast<ssize_t>(sizeof(info))) any = true;
  return any;
}

}  // namespace Core
