#pragma once
// os::MyThread: a thread object that an owner derives from, with a priority
// level and start/stop flags; plus the small thread helpers of the platform
// layer (priorities, names, sleeping, thread ids).
//
// Thread affinity: Start, Stop and the destructor are called by the owning
// thread; the flags are written by the owner and by the thread itself.
// Waiting for the thread is by polling with sleeps, as callers expect.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

namespace os {

// Priority code of SetCurrentThreadPriority and of the thread starters of the
// worker pool and the sync manager. Any other value is refused with 87.
enum ThreadPriority : int {
  kThreadPriorityNormal = 0,
  kThreadPriorityHighest = 1,
  kThreadPriorityTimeCritical = 2,
};

// Sets the calling thread's priority. Normal and highest map to nice values;
// time-critical tries SCHED_FIFO and, when the system refuses it, falls back
// to the highest nice value allowed (one log line). Returns 0 on success, 87
// for an unknown code, otherwise the Windows error number of the failure.
// `reserved` has no effect.
int SetCurrentThreadPriority(int priority, int reserved = 0);

// Names the calling thread (shown by ps, top and debuggers); Linux keeps the
// first 15 bytes of the UTF-8 form.
void SetCurrentThreadName(std::string_view utf8Name);
void SetCurrentThreadName(std::wstring_view name);

bool SleepMs(unsigned ms);

// The kernel's id of the calling thread (the number ps and gdb show).
unsigned GetCurrentThreadId();

class MyThread {
 public:
  // Priority levels of MyThread (any other value gives normal).
  enum PriorityLevel : int {
    kLevelIdle = 0,
    kLevelLowest = 1,
    kLevelBelowNormal = 2,
    kLevelNormal = 3,
    kLevelAboveNormal = 4,
    kLevelHighest = 5,
    kLevelTimeCritical = 6,
  };

  MyThread() = default;
  MyThread(const MyThread&) = delete;
  MyThread& operator=(const MyThread&) = delete;
  // Waits (1 ms steps) until the thread's body has ended; a derived class
  // must make its Run return before this runs, normally in its own destructor.
  virtual ~MyThread();

  // Starts a new run of Run(). False when the object is being destroyed or
  // the thread cannot be created. While a run is starting or going on, or a
  // Stop is waiting: with pollMs 0 returns true at once without starting a
  // second thread, otherwise waits pollMs at a time until it has ended.
  bool Start(int pollMs);
  // Waits (pollMs at a time) until the current run has ended. It does not
  // make Run return: the derived class signals its body first.
  void Stop(int pollMs);

  // Level given to the thread when Start creates it (default normal, 3).
  void SetPriorityLevel(int level) { priorityLevel_ = level; }
  int GetPriorityLevel() const { return priorityLevel_; }
  // Name given to the thread when Start creates it (none by default).
  void SetThreadName(std::string name) { name_ = std::move(name); }

  bool IsStarting() const { return starting_.load(); }
  bool IsRunning() const { return running_.load(); }
  bool IsStopRequested() const { return stopRequested_.load(); }
  bool IsClosing() const { return closing_.load(); }
  bool IsExceptionCaught() const { return exceptionCaught_.load(); }
  // Value returned by the last Run; read after the run ended.
  int GetResult() const { return result_; }
  // what() of the exception that ended the last run, or
  // "Unrecognized exception"; empty otherwise. Read after the run ended.
  const std::string& GetErrorText() const { return errorText_; }
  // Id of the last started thread (default id when none).
  std::thread::id GetThreadId() const { return threadId_.load(); }

 protected:
  // The thread body.
  virtual int Run() = 0;

 private:
  void ThreadProc();
  void CloseHandle();

  std::thread thread_;
  int priorityLevel_ = kLevelNormal;
  std::atomic<bool> starting_{false};
  std::atomic<bool> running_{false};
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> closing_{false};
  std::atomic<bool> exceptionCaught_{false};
  int result_ = 0;
  std::string errorText_;
  std::string name_;
  std::atomic<std::thread::id> threadId_{};
};

}  // namespace os
