#include "core/CrashHandler.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/ProcessLogRegistry.h"
#include "core/IDebugLog.h"

namespace {

struct ExceptionNameEntry {
  uint32_t code;
  const char* name;
};

// Ordered by code; a plain array, so the signal handler needs no allocation.
constexpr ExceptionNameEntry kExceptionNames[] = {
    {0x40000005, "SEGMENT_NOTIFICATION"},
    {0x80000001, "GUARD_PAGE_VIOLATION"},
    {0x80000002, "DATATYPE_MISALIGNMENT"},
    {0xC0000005, "ACCESS_VIOLATION"},
    {0xC0000006, "IN_PAGE_ERROR"},
    {0xC0000017, "NO_MEMORY"},
    {0xC000001D, "ILLEGAL_INSTRUCTION"},
    {0xC0000026, "INVALID_DISPOSITION"},
    {0xC000008C, "ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008D, "FLOAT_DENORMAL_OPERAND"},
    {0xC000008E, "FLOAT_DIVIDE_BY_ZERO"},
    {0xC000008F, "FLOAT_INEXACT_RESULT"},
    {0xC0000090, "FLOAT_INVALID_OPERATION"},
    {0xC0000091, "FLOAT_OVERFLOW"},
    {0xC0000092, "FLOAT_STACK_CHECK"},
    {0xC0000093, "FLOAT_UNDERFLOW  "},
    {0xC0000094, "INTEGER_DIVIDE_BY_ZERO"},
    {0xC0000095, "INTEGER_OVERFLOW"},
    {0xC0000096, "PRIVILEGED_INSTRUCTION"},
    {0xC00000FD, "STACK_OVERFLOW"},
    {0xC000013A, "CONTROL_C_EXIT"},
};

constexpr uint32_t kAccessViolation = 0xC0000005;
constexpr uint32_t kInPageError = 0xC0000006;
constexpr uint32_t kMisalignment = 0x80000002;
constexpr uint32_t kIllegalInstruction = 0xC000001D;
constexpr uint32_t kPrivilegedInstruction = 0xC0000096;
constexpr uint32_t kArrayBounds = 0xC000008C;
constexpr uint32_t kFloatDivide = 0xC000008E;
constexpr uint32_t kFloatInexact = 0xC000008F;
constexpr uint32_t kFloatInvalid = 0xC0000090;
constexpr uint32_t kFloatOverflow = 0xC0000091;
constexpr uint32_t kFloatUnderflow = 0xC0000093;
constexpr uint32_t kIntDivide = 0xC0000094;
constexpr uint32_t kIntOverflow = 0xC0000095;
constexpr uint32_t kStackOverflow = 0xC00000FD;
// What abort() raises on the original platform; it has no name in the table.
constexpr uint32_t kFatalAppExit = 0x40000015;

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

constexpr size_t kMaxFrames = 128;
constexpr size_t kOwnFrames = 4;  // the handler's own frames are not printed

// A fault this close to the stack pointer is taken for a stack overflow.
constexpr uintptr_t kStackOverflowReach = 64 * 1024;

// Set while this thread is writing its crash report: a second fault while
// writing it ends the process without another report.
thread_local bool t_reporting = false;

// Writing the report may block for good when the fault struck inside a lock
// the report needs (the allocator's, after heap corruption); the alarm then
// ends the process rather than leaving it hanging.
constexpr unsigned kReportTimeLimitSeconds = 10;

void FatalSignalHandler(int signal, siginfo_t* info, void* context) {
  if (t_reporting) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigaction(SIGABRT, &action, nullptr);
    std::abort();
  }
  t_reporting = true;
  alarm(kReportTimeLimitSeconds);
  void* address = info ? info->si_addr : nullptr;
  bool nearStack = false;
#if defined(__x86_64__)
  if (context && signal == SIGSEGV && address) {
    const auto* uc = static_cast<const ucontext_t*>(context);
    const uintptr_t sp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
    const uintptr_t fault = reinterpret_cast<uintptr_t>(address);
    nearStack = (fault <= sp ? sp - fault : fault - sp) < kStackOverflowReach;
  }
  if (context && signal != SIGSEGV && signal != SIGBUS) {
    // Faults without a data address: report where the instruction was.
    const auto* uc = static_cast<const ucontext_t*>(context);
    if (signal != SIGABRT) address = reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
  }
#else
  (void)context;
#endif
  if (signal == SIGABRT) address = nullptr;
  const uint32_t code = StackTraceLogger::ExceptionCodeForSignal(signal, info ? info->si_code : 0, nearStack);
  StackTraceLogger::LogExceptionAndAbort(code, StackTraceLogger::ExceptionName(code), address, signal);
}

// The signal's own name, shown beside the exception code it stands for.
const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return nullptr;
  }
}

}  // namespace

const char* StackTraceLogger::ExceptionName(uint32_t code) {
  for (const ExceptionNameEntry& entry : kExceptionNames)
    if (entry.code == code) return entry.name;
  return "UNKNOWN";
}

uint32_t StackTraceLogger::ExceptionCodeForSignal(int signal, int signalCode, bool faultNearStack) {
  switch (signal) {
    case SIGSEGV:
      return faultNearStack ? kStackOverflow : kAccessViolation;
    case SIGBUS:
      return signalCode == BUS_ADRALN ? kMisalignment : kInPageError;
    case SIGFPE:
      switch (signalCode) {
        case FPE_INTDIV: return kIntDivide;
        case FPE_INTOVF: return kIntOverflow;
        case FPE_FLTDIV: return kFloatDivide;
        case FPE_FLTOVF: return kFloatOverflow;
        case FPE_FLTUND: return kFloatUnderflow;
        case FPE_FLTRES: return kFloatInexact;
        case FPE_FLTSUB: return kArrayBounds;
        default: return kFloatInvalid;
      }
    case SIGILL:
      return (signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG) ? kPrivilegedInstruction : kIllegalInstruction;
    default:
      return kFatalAppExit;
  }
}

namespace {

// Installs an alternate signal stack on the calling thread unless it has one;
// returns the memory it installed (null when none was needed or possible).
void* InstallAltSignalStack() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_sp) return nullptr;
  const size_t size = 64 * 1024 + static_cast<size_t>(SIGSTKSZ);
  void* memory = std::malloc(size);
  if (!memory) return nullptr;
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = size;
  stack.ss_flags = 0;
  if (sigaltstack(&stack, nullptr) != 0) {
    std::free(memory);
    return nullptr;
  }
  return memory;
}

}  // namespace

// Per thread and never freed: the thread may fault up to its last moment.
void StackTraceLogger::PrepareThread() { (void)InstallAltSignalStack(); }

namespace os {

ScopedAltSignalStack::ScopedAltSignalStack() : memory_(InstallAltSignalStack()) {}

ScopedAltSignalStack::~ScopedAltSignalStack() {
  if (!memory_) return;
  // Switched off before it is freed: a signal now runs on the thread's own
  // stack rather than on freed memory.
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  if (sigaltstack(&off, nullptr) == 0) std::free(memory_);
}

}  // namespace os

void StackTraceLogger::Install() {
  PrepareThread();
  // The first backtrace loads the unwinder; do it now, not in the handler.
  void* warmUp[2];
  backtrace(warmUp, 2);
  struct sigaction action {};
  action.sa_sigaction = FatalSignalHandler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal : kFatalSignals) sigaction(signal, &action, nullptr);
}

__attribute__((noinline)) void StackTraceLogger::LogExceptionAndAbort(uint32_t code, const char* name,
                                                                      void* address, int signal) {
  // The thread as the line's prefix shows it (eight upper-case hexadecimal
  // digits); the log ends the line, so it has no line feed of its own.
  char line[300] = {};
  const char* signalName = SignalName(signal);
  std::snprintf(line, sizeof(line), "\tEXCEPTION code: 0x%X %s%s%s%s on thread %08lX address: 0x%llX", code, name,
                signalName ? " (" : "", signalName ? signalName : "", signalName ? ")" : "",
                static_cast<unsigned long>(syscall(SYS_gettid)),
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
  if (IDebugLog* log = cmn::detail::PeekPublishedProcessLog()) {
    log->WriteRaw(line, std::strlen(line));
    StackTraceLogger().LogStack();
  }
  // Our own abort must end the process, not come back here.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGABRT, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGABRT);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  std::abort();
}

__attribute__((noinline)) void StackTraceLogger::LogStack() {
  IDebugLog* log = cmn::detail::PeekPublishedProcessLog();
  if (!log) return;
  // One raw line: the frames after the first are continuation lines, under
  // the text as in any entry of several lines.
  const std::string frames = DumpStack();
  std::string text;
  text.reserve(frames.size() + frames.size() / 8 * 40);
  for (size_t at = 0; at < frames.size();) {
    size_t end = frames.find('\n', at);
    if (end == std::string::npos) end = frames.size();
    if (!text.empty())
      for (wchar_t c : log->GetLineBreak()) text += static_cast<char>(c);
    text.append(frames, at, end - at);
    at = end + 1;
  }
  log->WriteRaw(text.data(), text.size());
}

__attribute__((noinline)) std::string ProcessDumper_WIN32::DumpStack() {
  void* frames[kMaxFrames];
  const int captured = backtrace(frames, static_cast<int>(kMaxFrames));
  const size_t n = captured > 0 ? static_cast<size_t>(captured) : 0;
  std::string text;
  for (size_t i = kOwnFrames; i < n; ++i) {
    Dl_info info{};
    const char* name = "unresolved";
    char* demangled = nullptr;
    uintptr_t symbolAddress = reinterpret_cast<uintptr_t>(frames[i]);
    if (dladdr(frames[i], &info) != 0 && info.dli_sname) {
      int status = 0;
      demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
      name = (status == 0 && demangled) ? demangled : info.dli_sname;
      if (info.dli_saddr) symbolAddress = reinterpret_cast<uintptr_t>(info.dli_saddr);
    }
    if (std::strlen(name) + 270 > 1024) {
      std::free(demangled);
      break;
    }
    char line[260] = {};
    std::snprintf(line, sizeof(line), "\t%02u 0x%llX %s", static_cast<unsigned>(n - i - 1),
                  static_cast<unsigned long long>(symbolAddress), name);
    text += line;
    text += '\n';
    std::free(demangled);
  }
  return text;
}
