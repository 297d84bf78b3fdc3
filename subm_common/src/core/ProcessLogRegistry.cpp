#include "core/ProcessLogRegistry.h"

#include <atomic>
#include <mutex>

namespace cmn::detail {

namespace {

struct Registry {
  // Re-entrant: a failure raised on a thread that is already writing
  // through the registry must not deadlock on it.
  std::recursive_mutex mutex;
  std::weak_ptr<IDebugLog> log;
  std::atomic<IDebugLog*> raw{nullptr};
};

Registry& TheRegistry() {
  static Registry* registry = new Registry();  // never freed: used by static destructors
  return *registry;
}

}  // namespace

void PublishProcessLog(const std::shared_ptr<IDebugLog>& log) {
  Registry& r = TheRegistry();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  r.log = log;
  r.raw.store(log.get());
}

bool WithPublishedProcessLog(const std::function<void(IDebugLog&)>& fn) {
  Registry& r = TheRegistry();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  IDebugLog* log = r.raw.load();
  if (!log) return false;
  fn(*log);
  return true;
}

std::shared_ptr<IDebugLog> GetPublishedProcessLog() {
  Registry& r = TheRegistry();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  return r.log.lock();
}

IDebugLog* PeekPublishedProcessLog() { return TheRegistry().raw.load(); }

}  // namespace cmn::detail
