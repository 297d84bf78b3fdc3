/*
 * Decides when something periodic, repeated or wavering should take effect. PeriodTrigger compares
 * rounded wall-clock minutes, ErrorState uses it or the shared pace to choose which failures are
 * written, and StateDebouncer measures its delays on the steady clock. Nothing here runs on a
 * timer: changes are noticed only when the owner calls.
 */
#include "diag/StatisticsPeriod.h"

#include "core/FormatW.h"
#include "diag/RefusalPace.h"
#include "diag/StatisticsClock.h"

namespace {

// A period of 0 must not get through, since CurrentPeriodStart divides by it.
unsigned ClampPeriod(unsigned minutes) { return minutes < 2 ? 1 : minutes; }

// Why an operation failed, for the pace of its lines: a system error by its
// code (its text may name handles that differ from one attempt to the next),
// another by its text.
std::wstring ReasonOf(const ErrInfo& result) {
  if (result.GetType() == ErrInfo::kTypeSystem) return L"system error " + std::to_wstring(result.GetCode());
  return result.GetText();
}

}  // namespace

PeriodTrigger::PeriodTrigger(unsigned periodMinutes) : period_(ClampPeriod(periodMinutes)) {}

void PeriodTrigger::SetPeriod(unsigned periodMinutes) { period_ = ClampPeriod(periodMinutes); }

uint64_t PeriodTrigger::CurrentPeriodStart(unsigned periodMinutes) {
  const unsigned period = ClampPeriod(periodMinutes);
  const int64_t t = diag::StatSystemTime100ns();
  const uint64_t minutes = t > 0 ? static_cast<uint64_t>(t) / 600000000ULL : 0;
  // Minute 1007 with a period of 5 gives 1005, so periods are aligned to the clock and not to the
  // first call.
  return minutes / period * period;
}

bool PeriodTrigger::IsNewPeriod() {
  const uint64_t m = CurrentPeriodStart(period_);
  if (m == lastStart_) return false;
  const bool hadPeriod = lastStart_ != 0;
  lastStart_ = m;
  return hadPeriod;
}

void PeriodTrigger::StartPeriod() { lastStart_ = CurrentPeriodStart(period_); }

// ---------------------------------------------------------------------------

ErrorState::ErrorState(const std::wstring& info, const std::wstring& paceKey) : info_(info), paceKey_(paceKey) {}

ErrorState::~ErrorState() = default;

ErrInfo& ErrorState::SetState(ErrInfo& result) {
  if (result.IsOk()) {
    // Repeated successes take this path without the mutex. The count is read again under the lock,
    // so that only one of several threads logs the recovery.
    if (errorCount_.load(std::memory_order_relaxed) == 0) return result;
    std::lock_guard<std::mutex> lock(mutex_);
    const uint32_t count = errorCount_.load(std::memory_order_relaxed);
    if (count != 0) {
      // Made here and dropped unchecked: its destructor writes the line.
      ERRINFO(back);
      back.SetAppError(cmn::FormatW(L"ErrState: Error->OK, Info='%ls', ErrCount = %u", info_, count));
      errorCount_.store(0, std::memory_order_relaxed);
      recovered_ = true;
    }
    return result;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  const uint32_t count = errorCount_.load(std::memory_order_relaxed) + 1;
  errorCount_.store(count, std::memory_order_relaxed);
  // Must run before recovered_ is cleared, because WriteSharedPace reads it.
  const bool write = paceKey_.empty() ? WriteOwnPace(count) : WriteSharedPace(count, result);
  recovered_ = false;
  if (!write) {
    result.SetChecked();
  } else if (count == 1) {
    result.AppendError(cmn::FormatW(L"ErrState: Ok->Error, Info='%ls', ErrCount = %u", info_, count));
  } else {
    result.AppendError(cmn::FormatW(L"ErrState: Error->Error, Info='%ls', ErrCount = %u", info_, count));
  }
  return result;
}

bool ErrorState::WriteOwnPace(uint32_t count) {
  if (count == 1) {
    // The minute is the clock's: after a first failure at 12:00:58, one at 12:01:00 may already be
    // written.
    trigger_.StartPeriod();
    return true;
  }
  return trigger_.IsNewPeriod();
}

bool ErrorState::WriteSharedPace(uint32_t count, const ErrInfo& result) {
  // The first failure of a new record is not forced through, so records made for each attempt
  // still share one pace.
  return diag::LogRefusalNow(paceKey_ + L": " + ReasonOf(result), count == 1 && recovered_);
}

// ---------------------------------------------------------------------------

bool StateDebouncer::Update(bool wanted) {
  // With a switch-on delay of 500, true reported at 1000 starts the wait, at 1400 changes nothing
  // and at 1500 switches. A report of false in between would clear the start.
  if (wanted == state_) {
    pendingSince_ = 0;
    return false;
  }
  const uint32_t delay = wanted ? switchOnDelayMs_ : switchOffDelayMs_;
  if (delay == 0) {
    state_ = wanted;
    pendingSince_ = 0;
    return true;
  }
  uint64_t now = diag::StatSteadyMs();
  if (now == 0) now = 1;  // 0 marks "nothing pending"
  if (pendingSince_ != 0) {
    if (now >= pendingSince_ + delay) {
      state_ = wanted;
      pendingSince_ = 0;
      return true;
    }
    return false;
  }
  pendingSince_ = now;
  return false;
}
