/*
 * Pairs up equal message keys: IsDuplicate stores a key on first sight and removes it on the
 * second, so a third copy counts as new again. The same call purges old keys, so nothing expires
 * while no messages arrive.
 */
#include "vastrel_common/json/JsonMsgFilter.h"

#include <ctime>

#include "core/FormatW.h"
#include "core/IDebugLog.h"
#include "diag/Environment.h"

JsonMsgFilter::JsonMsgFilter() : JsonMsgFilter([] { return static_cast<int64_t>(std::time(nullptr)); }) {}

JsonMsgFilter::JsonMsgFilter(Clock clock) : clock_(std::move(clock)) {
  cmn::SharedInstance<EnvironmentCommon> environment;
  log_ = environment.Get()->GetDebugLog();
  // Asked once, so a later change of the log settings does not reach this filter.
  logEnabled_ = log_ && log_->IsLogEnabled(L"JsonMsgFilter");
}

void JsonMsgFilter::Log(int level, const std::wstring& text) {
  if (logEnabled_ && log_) log_->WriteLevel(std::wstring_view(text), level);
}

bool JsonMsgFilter::IsDuplicate(const std::wstring& key) {
  if (!enabled_.load()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t now = clock_();
  if (!purgeRecorded_) {
    purgeRecorded_ = true;
    lastPurge_ = now;
  } else if (now - lastPurge_ >= period_) {
    if (!pending_.empty()) {
      Log(1, cmn::FormatW(L"JsonMsgFilter: expected %d messages to be duplicated but they weren't, queue cleared",
                          static_cast<int>(pending_.size())));
      for (auto it = pending_.begin(); it != pending_.end();) {
        // Keys younger than the period stay. With the last purge at 0 and a check at 12, a key
        // from second 3 is kept (9) and one from second 1 is dropped (11), so its late copy passes
        // as new.
        it = now - it->second >= period_ ? pending_.erase(it) : std::next(it);
      }
    }
    lastPurge_ = now;
  }
  auto found = pending_.find(key);
  if (found != pending_.end()) {
    pending_.erase(found);
    return true;
  }
  pending_.emplace(key, now);
  return false;
}

void JsonMsgFilter::UnregisterClient(const std::wstring& name) {
  if (!enabled_.load()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = clients_.find(name);
  if (found == clients_.end()) {
    Log(4, L"JsonMsgFilter: Trying to unregister not registered client: " + name);
    return;
  }
  // Stops at zero, because an unsigned count would wrap around.
  const uint32_t count = found->second.count == 0 ? 0 : found->second.count - 1;
  found->second.count = count;
  if (count == 0) clients_.erase(found);
  Log(5, L"JsonMsgFilter::UnregisterClient: Client '" + name + L"' amount: " + std::to_wstring(count));
}

size_t JsonMsgFilter::PendingCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.size();
}
