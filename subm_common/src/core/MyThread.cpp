#include "core/MyThread.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <system_error>

#include "core/CrashHandler.h"
#include "core/ProcessLogHooks.h"
#include "core/SystemError.h"
#include "core/TextConv.h"

namespace os {
namespace {

// Windows thread priorities the levels and codes stand for.
constexpr int kWinIdle = -15;
constexpr int kWinLowest = -2;
constexpr int kWinBelowNormal = -1;
constexpr int kWinNormal = 0;
constexpr int kWinAboveNormal = 1;
constexpr int kWinHighest = 2;
constexpr int kWinTimeCritical = 15;

// SCHED_FIFO priority of time-critical threads: above every normal thread,
// well below the kernel's own real-time helpers.
constexpr int kFifoPriority = 10;

int WinPriorityOfLevel(int level) {
  switch (level) {
    case MyThread::kLevelIdle: return kWinIdle;
    case MyThread::kLevelLowest: return kWinLowest;
    case MyThread::kLevelBelowNormal: return kWinBelowNormal;
    case MyThread::kLevelAboveNormal: return kWinAboveNormal;
    case MyThread::kLevelHighest: return kWinHighest;
    case MyThread::kLevelTimeCritical: return kWinTimeCritical;
    default: return kWinNormal;
  }
}

int NiceOfWinPriority(int winPriority) {
  if (winPriority <= kWinIdle) return 19;
  if (winPriority >= kWinTimeCritical) return -20;
  return std::clamp(-5 * winPriority, -19, 19);
}

bool IsPrivilegeError(int err) { return err == EPERM || err == EACCES; }

// A raise that the system refuses for want of privilege is logged once per
// process and otherwise ignored: unprivileged processes run at nice 0.
void LogPriorityFallbackOnce(const wchar_t* text) {
  static std::atomic<bool> logged{false};
  if (!logged.exchange(true)) cmn::detail::WriteToProcessLog(text);
}

int SetNice(int nice) {
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(GetCurrentThreadId()), nice) == 0) return 0;
  return errno;
}

// Sets the calling thread to the Windows priority `winPriority`; 0 or the
// Windows error number.
int SetCurrentThreadWinPriority(int winPriority) {
  pthread_t self = pthread_self();
  if (winPriority >= kWinTimeCritical) {
    sched_param param{};
    param.sched_priority = kFifoPriority;
    const int err = pthread_setschedparam(self, SCHED_FIFO, &param);
    if (err == 0) return 0;
    if (!IsPrivilegeError(err)) return WinErrorFromErrno(err);
    LogPriorityFallbackOnce(
        L"Real-time thread priority (SCHED_FIFO) is not permitted for this process; time-critical threads run "
        L"at the highest nice priority allowed instead");
    const int niceErr = SetNice(NiceOfWinPriority(winPriority));
    if (niceErr == 0 || IsPrivilegeError(niceErr)) return 0;
    return WinErrorFromErrno(niceErr);
  }

  // Leaving time-critical: back to the normal scheduler first.
  int policy = SCHED_OTHER;
  sched_param current{};
  if (pthread_getschedparam(self, &policy, &current) == 0 && policy != SCHED_OTHER) {
    sched_param param{};
    const int err = pthread_setschedparam(self, SCHED_OTHER, &param);
    if (err != 0) return WinErrorFromErrno(err);
  }
  const int nice = NiceOfWinPriority(winPriority);
  const int err = SetNice(nice);
  if (err == 0) return 0;
  if (IsPrivilegeError(err) && nice < 0) {
    LogPriorityFallbackOnce(
        L"Raising a thread's priority (negative nice value) is not permitted for this process; such threads run "
        L"at normal priority");
    return 0;
  }
  return WinErrorFromErrno(err);
}

}  // namespace

int SetCurrentThreadPriority(int priority, int /*reserved*/) {
  switch (priority) {
    case kThreadPriorityNormal: return SetCurrentThreadWinPriority(kWinNormal);
    case kThreadPriorityHighest: return SetCurrentThreadWinPriority(kWinHighest);
    case kThreadPriorityTimeCritical: return SetCurrentThreadWinPriority(kWinTimeCritical);
    default: return kErrInvalidParameter;
  }
}

void SetCurrentThreadName(std::string_view utf8Name) {
  // The kernel keeps 15 bytes; cut at a character boundary.
  size_t length = std::min<size_t>(utf8Name.size(), 15);
  while (length > 0 && length < utf8Name.size() && (static_cast<unsigned char>(utf8Name[length]) & 0xC0) == 0x80)
    --length;
  const std::string name(utf8Name.substr(0, length));
  pthread_setname_np(pthread_self(), name.c_str());
}

void SetCurrentThreadName(std::wstring_view name) { SetCurrentThreadName(cmn::WideToUtf8(name)); }

bool SleepMs(unsigned ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return true;
}

unsigned GetCurrentThreadId() { return static_cast<unsigned>(syscall(SYS_gettid)); }

namespace {
void SleepPoll(int pollMs) {
  if (pollMs > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
  else
    std::this_thread::yield();
}
}  // namespace

MyThread::~MyThread() {
  closing_.store(true);
  stopRequested_.store(true);
  while (starting_.load() || running_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  CloseHandle();
  stopRequested_.store(false);
}

bool MyThread::Start(int pollMs) {
  if (closing_.load()) return false;
  auto busy = [this] { return starting_.load() || running_.load() || stopRequested_.load(); };
  if (busy()) {
    if (pollMs == 0) return true;
    while (busy()) SleepPoll(pollMs);
  }
  CloseHandle();
  starting_.store(true);
  try {
    thread_ = std::thread(&MyThread::ThreadProc, this);
  } catch (const std::system_error&) {
    starting_.store(false);
    return false;
  }
  threadId_.store(thread_.get_id());
  return true;
}

void MyThread::Stop(int pollMs) {
  stopRequested_.store(true);
  while (starting_.load() || running_.load()) SleepPoll(pollMs);
  CloseHandle();
  stopRequested_.store(false);
}

void MyThread::CloseHandle() {
  if (!thread_.joinable()) return;
  // The body has ended (running is clear); join only waits for the thread's
  // last instructions. From the thread itself, let it go instead.
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();
  else
    thread_.join();
}

void MyThread::ThreadProc() {
  ScopedAltSignalStack altStack;
  // Stands in for creating the thread suspended: the name and priority are
  // in place before the body runs. A priority that cannot be set is ignored.
  if (!name_.empty()) SetCurrentThreadName(std::string_view(name_));
  const int winPriority = WinPriorityOfLevel(priorityLevel_);
  if (winPriority != kWinNormal) (void)SetCurrentThreadWinPriority(winPriority);

  exceptionCaught_.store(false);
  errorText_.clear();
  running_.store(true);
  starting_.store(false);
  try {
    result_ = Run();
  } catch (const std::exception& e) {
    errorText_ = e.what();
    exceptionCaught_.store(true);
  } catch (...) {
    errorText_ = "Unrecognized exception";
    exceptionCaught_.store(true);
  }
  running_.store(false);
}

}  // namespace os
