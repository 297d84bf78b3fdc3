#pragma once
// Small records that components embed: PeriodTrigger (a new wall-clock
// period of whole minutes has begun), ErrorState (one log line per change of
// an operation's state, at most one reminder a minute, or, for a record
// given a pace key, the shared pace of repeated failure lines,
// diag::LogRefusalNow) and StateDebouncer (a boolean state that switches
// only after it was wanted for a while).
//
// Threading: ErrorState::SetState may be called from any thread. The other
// two are unsynchronised: the owner calls them from one thread or under its
// own lock.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/ErrInfo.h"

class PeriodTrigger {
 public:
  // Periods below 2 minutes are 1 minute.
  explicit PeriodTrigger(unsigned periodMinutes = 1);
  void SetPeriod(unsigned periodMinutes);
  unsigned GetPeriod() const { return period_; }

  // True when the current period differs from the stored one, except on the
  // very first call, which only starts the period.
  bool IsNewPeriod();
  // Starts the current period now (the next IsNewPeriod in it is false).
  void StartPeriod();

  // Minutes since 1970 rounded down to a multiple of `periodMinutes`.
  static uint64_t CurrentPeriodStart(unsigned periodMinutes);

 private:
  uint64_t lastStart_ = 0;  // 0 = none yet
  unsigned period_ = 1;
};

class ErrorState {
 public:
  // `info` names the operation in the log lines (quoted). Each record keeps
  // its own count and its own minute. A record given a `paceKey` (what fails
  // where: an operation on one server, say) paces its lines instead by the
  // shared pace of repeated failure lines (diag::LogRefusalNow), keyed by
  // the pace key and the failure's reason (its system error code, or its
  // text), which every record with the same key shares: a client that makes
  // a new record for every attempt on one server still writes once a minute.
  explicit ErrorState(const std::wstring& info, const std::wstring& paceKey = std::wstring());
  virtual ~ErrorState();
  ErrorState(const ErrorState&) = delete;
  ErrorState& operator=(const ErrorState&) = delete;

  // Passes every result of a repeated operation through here: the first
  // failure gets "ErrState: Ok->Error ..." appended, later ones within the
  // same minute are marked checked (so dropping them logs nothing), one a
  // minute gets "ErrState: Error->Error ..." appended, and the first success
  // after failures logs "ErrState: Error->OK ...". With a pace key a failure
  // is written when the shared pace lets it through (the first failure after
  // a recovery always: it is news). Returns `result`.
  ErrInfo& SetState(ErrInfo& result);
  bool IsOk() const { return errorCount_.load(std::memory_order_relaxed) == 0; }
  uint32_t GetErrorCount() const { return errorCount_.load(std::memory_order_relaxed); }

 private:
  // Under the mutex: whether the failure numbered `count` is written.
  bool WriteOwnPace(uint32_t count);
  bool WriteSharedPace(uint32_t count, const ErrInfo& result);

  const std::wstring info_;
  const std::wstring paceKey_;  // empty: the record's own pace
  std::atomic<uint32_t> errorCount_{0};
  PeriodTrigger trigger_{1};  // under the mutex
  bool recovered_ = false;    // under the mutex: a recovery was logged
  std::mutex mutex_;
};

class StateDebouncer {
 public:
  explicit StateDebouncer(bool initial) : state_(initial) {}

  // Both delays are 0 (switch at once) until the owner sets them.
  void SetDelays(uint32_t switchOnMs, uint32_t switchOffMs) {
    switchOnDelayMs_ = switchOnMs;
    switchOffDelayMs_ = switchOffMs;
  }
  uint32_t GetSwitchOnDelay() const { return switchOnDelayMs_; }
  uint32_t GetSwitchOffDelay() const { return switchOffDelayMs_; }
  bool GetState() const { return state_; }

  // Reports the wanted state; true when the state switched. A wanted state
  // must be reported for at least its delay before it takes effect; a report
  // of the current state in between restarts the wait.
  bool Update(bool wanted);

 private:
  uint64_t pendingSince_ = 0;  // steady-clock ms; 0 = nothing pending
  uint32_t switchOnDelayMs_ = 0;
  uint32_t switchOffDelayMs_ = 0;
  bool state_;
};
