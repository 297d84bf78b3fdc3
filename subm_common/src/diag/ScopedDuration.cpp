#include "diag/ScopedDuration.h"

#include <atomic>
#include <memory>

#include "diag/Environment.h"
#include "core/FormatW.h"
#include "core/HighResClock.h"
#include "core/IDebugLog.h"

namespace cmn {

namespace {

std::atomic<ScopedDuration::CounterFunc> g_counter{nullptr};
std::atomic<ScopedDuration::CounterFunc> g_frequency{nullptr};
std::atomic<ScopedDuration::WriterFunc> g_writer{nullptr};

uint64_t Counter() {
  const ScopedDuration::CounterFunc f = g_counter.load(std::memory_order_relaxed);
  return f ? f() : os::GetPerfCounter();
}

uint64_t Frequency() {
  const ScopedDuration::CounterFunc f = g_frequency.load(std::memory_order_relaxed);
  return f ? f() : os::GetPerfFrequency();
}

}  // namespace

void ScopedDuration::SetClockForTesting(CounterFunc counter, CounterFunc frequency) {
  g_counter.store(counter);
  g_frequency.store(frequency);
}

void ScopedDuration::SetWriterForTesting(WriterFunc writer) { g_writer.store(writer); }

ScopedDuration::ScopedDuration(const wchar_t* name)
    : start_(static_cast<int64_t>(Counter())), name_(name ? name : L"") {}

ScopedDuration::~ScopedDuration() {
  const uint64_t frequency = Frequency();
  if (frequency == 0) return;
  const int64_t elapsed = static_cast<int64_t>(Counter()) - start_;
  if (elapsed < static_cast<int64_t>(static_cast<uint64_t>(threshold_) * frequency / 1000)) return;
  // The whole difference in 64 bits: at 10 MHz a 32-bit product would wrap
  // for scopes longer than about 0.4 s.
  const int64_t ms = static_cast<int64_t>(static_cast<uint64_t>(elapsed) * 1000 / frequency);
  const std::wstring text = FormatW(L"DURATION: %d ms : %ls", static_cast<int>(ms), name_);
  if (const WriterFunc writer = g_writer.load()) {
    writer(text, 0);
    return;
  }
  // The log of the environment when there is one; a helper does not bring
  // the environment up by itself.
  if (std::shared_ptr<IDebugLog> log = GetExistingProcessDebugLog()) log->WriteLevel(text, 0);
}

}  // namespace cmn
