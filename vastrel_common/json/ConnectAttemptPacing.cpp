#include "vastrel_common/json/ConnectAttemptPacing.h"

#include <algorithm>

namespace VtlClient {

bool ConnectAttemptPacing::MayAttempt(const JsonClientParams& entry, int64_t nowMs) const {
  if (PeriodPassed(lastMs_, nowMs)) return true;
  if (restarted_ && (!paidUntilMs_ || nowMs >= *paidUntilMs_ - periodMs_)) return true;
  return entry != lastEntry_ && PeriodPassed(beforeLastMs_, nowMs);
}

void ConnectAttemptPacing::NoteAttempt(const JsonClientParams& entry, int64_t nowMs) {
  // A move to another server has its own pacing: only attempts at the
  // server last dialled use up what a restart may take.
  if (!lastMs_ || entry == lastEntry_) {
    // Capped at two periods ahead, so that no history uses up a restart for
    // longer than the retry rule would wait anyway.
    paidUntilMs_ = std::min(std::max(paidUntilMs_.value_or(nowMs), nowMs) + periodMs_, nowMs + 2 * periodMs_);
  }
  beforeLastMs_ = lastMs_;
  lastMs_ = nowMs;
  lastEntry_ = entry;
  restarted_ = false;
}

}  // namespace VtlClient
