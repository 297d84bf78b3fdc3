/*
 * Decides whether a repeated failure may write its log line now, from a process-wide map of each
 * key's last line time. LogRefusalNow asks and records in one step under the mutex, so of several
 * threads reporting the same new key one gets true. The caller must write the line when told true,
 * since the period has already restarted.
 */
#include "diag/RefusalPace.h"

#include <atomic>
#include <map>
#include <mutex>

#include "diag/StatisticsClock.h"

namespace diag {
namespace {

// Keys are few (one per server and reason); should a process meet many,
// forgetting them all costs one more line each.
constexpr size_t kKeysKept = 256;

std::atomic<int64_t> g_periodMs{kRefusalPacePeriodMs};

struct Keys {
  std::mutex mutex;
  std::map<std::wstring, uint64_t> lastLogged;
};

Keys& TheKeys() {
  static Keys keys;
  return keys;
}

}  // namespace

bool LogRefusalNow(const std::wstring& key) {
  const uint64_t now = StatSteadyMs();
  const uint64_t period = static_cast<uint64_t>(g_periodMs.load(std::memory_order_relaxed));
  Keys& keys = TheKeys();
  std::lock_guard<std::mutex> lock(keys.mutex);
  // A known key does not grow the map, so only a new one arriving at the limit clears it.
  if (keys.lastLogged.size() >= kKeysKept && !keys.lastLogged.count(key)) keys.lastLogged.clear();
  // emplace leaves an existing entry unchanged. With a last line at 1000 ms and a period of 60000
  // ms, a call at 60999 is refused and one at 61000 is accepted; a refusal does not extend the
  // wait.
  const auto [it, first] = keys.lastLogged.emplace(key, now);
  if (first) return true;
  if (now < it->second + period) return false;
  it->second = now;
  return true;
}

void NoteRefusalLogged(const std::wstring& key) {
  const uint64_t now = StatSteadyMs();
  Keys& keys = TheKeys();
  std::lock_guard<std::mutex> lock(keys.mutex);
  if (keys.lastLogged.size() >= kKeysKept && !keys.lastLogged.count(key)) keys.lastLogged.clear();
  keys.lastLogged[key] = now;
}

bool LogRefusalNow(const std::wstring& key, bool news) {
  if (!news) return LogRefusalNow(key);
  NoteRefusalLogged(key);
  return true;
}

int64_t RefusalPacePeriodMs() { return g_periodMs.load(std::memory_order_relaxed); }

void SetRefusalPacePeriodMs(int64_t periodMs) {
  g_periodMs.store(periodMs > 0 ? periodMs : kRefusalPacePeriodMs, std::memory_order_relaxed);
}

// Forgets the keys but leaves a changed period as it is.
void ResetRefusalPace() {
  Keys& keys = TheKeys();
  std::lock_guard<std::mutex> lock(keys.mutex);
  keys.lastLogged.clear();
}

}  // namespace diag
