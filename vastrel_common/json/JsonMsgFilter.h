#pragma once
// JsonMsgFilter: the server client's filter of messages that arrive twice.
// When two connections carry one server's messages (its two network paths),
// every message comes once over each; the filter lets the first copy
// through and reports the second as a duplicate. It remembers the key of
// every message it let through until the second copy comes; keys whose
// second copy never comes are forgotten after the keep period (10 s), with
// a warning, on the first check at least one period after the last purge.
//
// Life cycle: constructed off with nothing pending; the server client
// switches it on while it holds two or more connections. Off, it lets every
// message through and remembers nothing; switching it off keeps what is
// pending.
//
// Thread affinity: IsDuplicate runs on the threads that deliver messages,
// SetEnabled and UnregisterClient on the server client's thread. One plain
// mutex guards the pending keys, the purge time and the client table; the
// enabled flag is atomic and read before the lock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

class IDebugLog;

class JsonMsgFilter {
 public:
  // Seconds of the wall clock.
  using Clock = std::function<int64_t()>;

  JsonMsgFilter();
  // For tests: a clock of their own.
  explicit JsonMsgFilter(Clock clock);
  JsonMsgFilter(const JsonMsgFilter&) = delete;
  JsonMsgFilter& operator=(const JsonMsgFilter&) = delete;

  void SetEnabled(bool enabled) { enabled_.store(enabled); }
  bool IsEnabled() const { return enabled_.load(); }
  // True when `key` was pending (this is its second copy; it is forgotten);
  // false otherwise (remembered, when the filter is on).
  bool IsDuplicate(const std::wstring& key);
  // Lowers the registration count of `name`; nothing registers names, so
  // an enabled filter only logs that the name was not registered.
  void UnregisterClient(const std::wstring& name);

  // For tests.
  size_t PendingCount();

 private:
  struct ClientEntry {
    uint32_t count = 0;
    std::unordered_set<std::wstring> keys;
  };

  void Log(int level, const std::wstring& text);

  std::mutex mutex_;
  std::map<std::wstring, int64_t> pending_;
  const int64_t period_ = 10;
  int64_t lastPurge_ = 0;
  bool purgeRecorded_ = false;  // no check has run yet
  std::atomic<bool> enabled_{false};
  bool logEnabled_ = false;
  std::shared_ptr<IDebugLog> log_;
  std::unordered_map<std::wstring, ClientEntry> clients_;
  Clock clock_;
};
