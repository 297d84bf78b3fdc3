#include "vastrel_common/json/ConnectAttemptPacing.h"

namespace VtlClient {

bool ConnectAttemptPacing::MayAttempt(const JsonClientParams& entry, int64_t nowMs) const {
  if (PeriodPassed(lastMs_, nowMs)) return true;
  return entry != lastEntry_ && PeriodPassed(beforeLastMs_, nowMs);
}

void ConnectAttemptPacing::NoteAttempt(const JsonClientParams& entry, int64_t nowMs) {
  beforeLastMs_ = lastMs_;
  lastMs_ = nowMs;
  lastEntry_ = entry;
}

}  // namespace VtlClient
