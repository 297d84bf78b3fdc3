#pragma once
// VtlClient::ConnectAttemptPacing: when one position of the server client's
// list may dial its server again. The history belongs to the position, not
// to the entry standing there, and outlives configuration changes and the
// client's stops and starts: an owner that hands the client one server at a
// time and moves to the next on every failure (the panel's server link)
// changes the entry after each refusal, and a server that makes the owner
// stop and start the client (the panel's "reset") restarts it after each
// login; neither may restart the retry period with it.
//
// Rules, for the entry now at the position (P: the retry period):
// - it may dial when the position's previous attempt lies at least P back;
// - an entry other than the one last dialled may dial at once, but only
//   when the attempt before the previous one lies at least P back;
// - after a restart (NoteRestart) the next attempt may go at once, as long
//   as the position's attempts at the server it last dialled have come no
//   more often than once per P, with one to spare (moves to another server
//   are paced by the rule above and not counted here): a single restart
//   dials at once, restarts that follow each other get one attempt per P.
// So one move to another server may be immediate, a round of servers that
// all refuse costs at least P, no server is dialled twice within P but
// for a single restart, and dialling the same server again otherwise
// always waits out the period.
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

  explicit ConnectAttemptPacing(int64_t periodMs = kRetryPeriodMs) : periodMs_(periodMs) {}

  // Whether `entry` may be dialled at `nowMs` (milliseconds of one clock).
  bool MayAttempt(const JsonClientParams& entry, int64_t nowMs) const;
  void NoteAttempt(const JsonClientParams& entry, int64_t nowMs);
  // The client stopped and started again (or was asked to reconnect): the
  // next attempt follows the restart rule.
  void NoteRestart() { restarted_ = true; }
  // The time of the last attempt; none before the first.
  std::optional<int64_t> LastAttemptMs() const { return lastMs_; }

 private:
  bool PeriodPassed(const std::optional<int64_t>& since, int64_t nowMs) const {
    return !since || nowMs >= *since + periodMs_;
  }

  int64_t periodMs_;
  std::optional<int64_t> lastMs_;
  std::optional<int64_t> beforeLastMs_;
  JsonClientParams lastEntry_;
  // When the attempts at one server so far would have been used up at one
  // per period (none before the first; never more than two periods ahead).
  std::optional<int64_t> paidUntilMs_;
  bool restarted_ = false;
};

}  // namespace VtlClient
