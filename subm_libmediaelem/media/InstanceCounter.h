#pragma once
// The live-instance count of one media class in the process's usage
// counters ("AudioBuffer", "VideoBuffer", "MediaFile"). The first instance
// registers the counter with the manager of the environment that exists
// then; every instance takes a handle to that manager when it is made and
// gives it back when it dies:
//
//   static impl::InstanceCounter& Counter() {          // never destroyed
//     static auto* counter = new impl::InstanceCounter("VideoBuffer");
//     return *counter;
//   }
//   manager_ = Counter().Increment();   // constructor
//   Counter().Decrement(manager_);      // destructor
//
// Instances may die during static destruction, so a counter object is made
// once and never destroyed.
//
// Thread affinity: any thread; registration runs once.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace cmn {
class IUsageCounterManager;
}

namespace media::impl {

class InstanceCounter {
 public:
  explicit InstanceCounter(const char* name) : name_(name) {}
  InstanceCounter(const InstanceCounter&) = delete;
  InstanceCounter& operator=(const InstanceCounter&) = delete;

  // Counts one instance more; the handle is empty when no manager exists.
  std::shared_ptr<cmn::IUsageCounterManager> Increment();
  // Counts one instance less on the manager its Increment answered.
  void Decrement(const std::shared_ptr<cmn::IUsageCounterManager>& manager);

 private:
  const char* name_;
  std::once_flag once_;
  std::weak_ptr<cmn::IUsageCounterManager> manager_;
  std::atomic<int32_t> live_{0};
  size_t index_ = 0;
};

}  // namespace media::impl
