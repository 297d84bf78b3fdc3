#pragma once
// VtlClient::ConnectAttemptPacing: when one position of the server client's
// list may dial its server again. The history belongs to the position, not
// to the entry standing there, and outlives configuration changes: an owner
// that hands the client one server at a time and moves to the next on
// every failure (the panel's server link) changes the entry after each
// refusal, and must not restart the retry period with it.
//
// Rules, for the entry now at the position:
// - it may dial when the position's previous attempt lies at least 5000 ms
//   back;
// - an entry other than the one last dialled may dial at once, but only
//   when the attempt before the previous one lies at least 5000 ms back.
// So one move to another server may be immediate, a round of servers that
// all refuse costs at least 5000 ms, no server is dialled twice within
// 5000 ms, and dialling the same server again always waits out the period.
//
// Thread affinity: none; a plain value, kept by the client's processing
// thread.

#include <cstdint>
#include <optional>

#include "vastrel_common/json/JsonClientParams.h"

namespace VtlClient {

class ConnectAttemptPacing {
 public:
  static constexpr int64_t kRetryPeriodMs = 5000;

  // Whether `entry` may be dialled at `nowMs` (milliseconds of one clock).
  bool MayAttempt(const JsonClientParams& entry, int64_t nowMs) const;
  void NoteAttempt(const JsonClientParams& entry, int64_t nowMs);
  // The time of the last attempt; none before the first.
  std::optional<int64_t> LastAttemptMs() const { return lastMs_; }

 private:
  static bool PeriodPassed(const std::optional<int64_t>& since, int64_t nowMs) {
    return !since || nowMs >= *since + kRetryPeriodMs;
  }

  std::optional<int64_t> lastMs_;
  std::optional<int64_t> beforeLastMs_;
  JsonClientParams lastEntry_;
};

}  // namespace VtlClient
