/*
 * Keeps one named live count up to date: the first Increment registers it, and each caller keeps
 * the manager it was given for its later Decrement.
 */
#include "media/InstanceCounter.h"

#include "diag/UsageCounters.h"
#include "media/MediaEnvironment.h"

namespace media::impl {

std::shared_ptr<cmn::IUsageCounterManager> InstanceCounter::Increment() {
  std::call_once(once_, [this] {
    std::shared_ptr<cmn::IUsageCounterManager> manager = GetUsageCounterManager();
    // A normal return still spends the once flag, so manager_ stays empty and later calls count
    // nothing.
    if (!manager) return;
    manager->RegisterCounter(name_, &live_, &index_);
    manager_ = manager;
  });
  std::shared_ptr<cmn::IUsageCounterManager> manager = manager_.lock();
  if (manager) manager->IncrementCounter(index_);
  return manager;
}

void InstanceCounter::Decrement(const std::shared_ptr<cmn::IUsageCounterManager>& manager) {
  if (manager) manager->DecrementCounter(index_);
}

}  // namespace media::impl
