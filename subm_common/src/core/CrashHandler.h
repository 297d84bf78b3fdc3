#pragma once
// The crash handler: on a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT) it writes one line naming the exception, the thread and the
// faulting address into the main debug log, then the symbolic stack, and
// ends the process with abort(). Any component can also write the current
// stack into the debug log with LogStack.
//
// The handler runs on an alternate signal stack (so a stack overflow is
// still reported) on the faulting thread, and takes no lock: it writes
// through the debug log's WriteRaw, straight to the open file.

#include <cstdint>
#include <string>

// Gives the current stack as text.
class IProcessDumper {
 public:
  // One line per stack frame: "\t<number> 0x<symbol address> <name>\n".
  virtual std::string DumpStack() = 0;
  virtual ~IProcessDumper() = default;
};

// The stack dumper of the process (named as on the original platform):
// backtrace, dladdr and demangled names.
class ProcessDumper_WIN32 : public IProcessDumper {
 public:
  std::string DumpStack() override;
};

namespace os {

// Gives the calling thread an alternate signal stack while in scope, so that
// a stack overflow on that thread still reaches the crash handler (which runs
// on the alternate stack). Put one at the top of a thread's body. A thread
// that already has an alternate stack keeps it, and nothing is freed then.
// Thread affinity: constructed and destroyed on the same thread.
class ScopedAltSignalStack {
 public:
  ScopedAltSignalStack();
  ~ScopedAltSignalStack();
  ScopedAltSignalStack(const ScopedAltSignalStack&) = delete;
  ScopedAltSignalStack& operator=(const ScopedAltSignalStack&) = delete;

 private:
  void* memory_ = nullptr;  // set only when this object installed the stack
};

}  // namespace os

class IStackTraceLogger {
 public:
  virtual ~IStackTraceLogger() = default;
  virtual void LogStack() = 0;
  virtual void Install() = 0;
};

class StackTraceLogger : public IStackTraceLogger, public ProcessDumper_WIN32 {
 public:
  // Writes the current stack into the main debug log (nothing without one).
  void LogStack() override;
  // Installs the fatal-signal handler for the whole process and gives the
  // calling thread an alternate signal stack.
  void Install() override;

  // Gives the calling thread an alternate signal stack for the rest of its
  // life, so that a stack overflow on it is reported too. Install does this
  // for its own thread; threads the program starts use
  // os::ScopedAltSignalStack instead, which frees the stack again.
  static void PrepareThread();

  // Writes the exception line and the stack, then calls abort(). `signal`,
  // when not 0, is the fatal signal the code stands for, named in the line.
  [[noreturn]] static void LogExceptionAndAbort(uint32_t code, const char* name, void* address, int signal = 0);

  // The name of an exception code ("UNKNOWN" for codes not in the table).
  static const char* ExceptionName(uint32_t code);
  // The exception code standing for a fatal signal with its si_code;
  // `faultNearStack` marks a fault next to the stack pointer.
  static uint32_t ExceptionCodeForSignal(int signal, int signalCode, bool faultNearStack);
};
