#pragma once
// A scope object that writes to the debug log how long its scope took, when
// that was 5 ms or longer:
//
//   void Store() {
//     cmn::ScopedDuration duration(L"Store");   // "DURATION: 12 ms : Store"
//     ...
//   }
//
// The name is not copied; it must outlive the object (a literal).
// Thread affinity: the object lives on one thread; any thread may make one.

#include <cstdint>
#include <string>

namespace cmn {

class ScopedDuration {
 public:
  static constexpr int kThresholdMs = 5;

  explicit ScopedDuration(const wchar_t* name);
  ~ScopedDuration();
  ScopedDuration(const ScopedDuration&) = delete;
  ScopedDuration& operator=(const ScopedDuration&) = delete;

  // For tests: the counter the durations are measured with (the
  // high-resolution clock when null) and where the line goes (the process
  // debug log when null). Not for use while other threads time scopes.
  using CounterFunc = uint64_t (*)();
  using WriterFunc = void (*)(const std::wstring& text, int level);
  static void SetClockForTesting(CounterFunc counter, CounterFunc frequency);
  static void SetWriterForTesting(WriterFunc writer);

 private:
  int64_t start_;
  int threshold_ = kThresholdMs;
  const wchar_t* name_;
};

}  // namespace cmn
