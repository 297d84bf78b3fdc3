#include "core/RealtimePriority.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>

#include "core/ErrInfo.h"
#include "core/MyThread.h"
#include "core/SystemError.h"

namespace os {
namespace {

constexpr wchar_t kFailureText[] = L"Can not set realtime priority";

bool CurrentThreadIsRealtime() {
  int policy = SCHED_OTHER;
  sched_param param{};
  return pthread_getschedparam(pthread_self(), &policy, &param) == 0 && (policy == SCHED_FIFO || policy == SCHED_RR);
}

}  // namespace

bool RaiseCurrentThreadPriority(int priority, int reserved, const char* method, const char* file, int line) {
  const int code = SetCurrentThreadPriority(priority, reserved);
  if (code != 0) {
    // Dropped unchecked on purpose: its destructor writes the line.
    ErrInfo failure(method, file, line);
    failure.SetSysError(code, kFailureText);
    return false;
  }
  if (priority != kThreadPriorityTimeCritical || CurrentThreadIsRealtime()) return true;

  // The platform layer fell back to normal scheduling for want of privilege:
  // said once per process, not once per thread.
  static std::atomic<bool> reported{false};
  if (!reported.exchange(true)) {
    ErrInfo failure(method, file, line);
    failure.SetSysError(kErrAccessDenied, kFailureText);
  }
  return false;
}

}  // namespace os
