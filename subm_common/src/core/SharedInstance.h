#pragma once
// Reference-counted process-wide singletons.
//
// A component that needs a singleton holds a cmn::SharedInstance<T> for as
// long as it uses the service and asks it for the instance:
//
//   cmn::SharedInstance<Service> holder;   // takes a reference
//   holder.Get()->Work();                  // made on first use
//
// The instance is destroyed with the last reference and made anew by the
// next holder's Get. Holders may be made and dropped on any thread, also
// from static initialisers: the shared state is constant-initialised.
//
// cmn::SharedInit guards a library that must be started once and stopped
// after its last user.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace cmn {

// The reference counter of one singleton type. The mutex that serialises the
// creation of the instance exists while the count is above 0; its creation
// and deletion are serialised by the guard word (no other synchronisation
// object may exist yet at that point).
class SharedInstanceBase {
 public:
  constexpr SharedInstanceBase() = default;
  SharedInstanceBase(const SharedInstanceBase&) = delete;
  SharedInstanceBase& operator=(const SharedInstanceBase&) = delete;

  // Takes a reference and returns the mutex. The reference that creates the
  // mutex adds a second, keep-alive reference when `keepAlive` is true.
  std::mutex* AddRef(bool keepAlive);
  // Drops a reference; true when it was the last and the caller must destroy
  // the instance.
  bool Release();

  std::mutex* GetMutex() const { return mutex_.load(std::memory_order_acquire); }
  uint32_t GetRefCount() const { return count_.load(); }

 private:
  std::atomic<std::mutex*> mutex_{nullptr};
  std::atomic<uint32_t> count_{0};
  std::atomic<uint32_t> guard_{0};  // 0 idle, 1 creating the mutex, 2 deleting it
};

// How a singleton type is made and whether its first reference keeps it alive.
// Specialise for a type that needs another factory or keep-alive mode.
template <class T>
struct SharedInstanceTraits {
  static constexpr bool kKeepAlive = false;
  static T* Create() { return new T(); }
};

// The holder. Get reads the instance pointer without a lock, so the pointer
// is atomic: a thread that finds it set also sees the finished instance.
template <class T>
class SharedInstance {
 public:
  SharedInstance() { base_.AddRef(SharedInstanceTraits<T>::kKeepAlive); }
  ~SharedInstance() {
    if (base_.Release()) delete instance_.exchange(nullptr, std::memory_order_acq_rel);
  }
  SharedInstance(const SharedInstance&) = delete;
  SharedInstance& operator=(const SharedInstance&) = delete;

  // The instance, made on first use. The caller holds this holder while it
  // uses the result; no reference is taken here.
  T* Get() {
    T* instance = instance_.load(std::memory_order_acquire);
    if (instance) return instance;
    std::lock_guard<std::mutex> lock(*base_.GetMutex());
    instance = instance_.load(std::memory_order_acquire);
    if (!instance) {
      instance = SharedInstanceTraits<T>::Create();
      instance_.store(instance, std::memory_order_release);
    }
    return instance;
  }

  // For tests and diagnostics: the current instance without making one.
  static T* Peek() { return instance_.load(std::memory_order_acquire); }
  static uint32_t GetRefCount() { return base_.GetRefCount(); }

 private:
  static constinit inline SharedInstanceBase base_{};
  static constinit inline std::atomic<T*> instance_{nullptr};
};

// Reference-counted one-time initialisation of a library:
//
//   static cmn::SharedInit g_libInit;
//   g_libInit.Acquire([] { lib_init(); });    // first caller runs it
//   ...
//   g_libInit.Release([] { lib_cleanup(); }); // last caller runs it
//
// Concurrent acquirers wait (1 ms sleeps) until the first has finished init.
class SharedInit {
 public:
  constexpr SharedInit() = default;
  SharedInit(const SharedInit&) = delete;
  SharedInit& operator=(const SharedInit&) = delete;

  // An empty `init` raises std::bad_function_call in the first acquirer.
  void Acquire(std::function<void()> init);
  // True when this call ran `deinit`.
  bool Release(std::function<void()> deinit);

  bool IsInitialized() const { return initialized_.load() != 0; }
  bool IsDeinitialized() const { return deinitialized_.load() != 0; }
  uint32_t GetRefCount() const { return count_.load(); }

 private:
  std::atomic<uint32_t> count_{0};
  std::atomic<uint32_t> spin_{0};
  std::atomic<uint32_t> waiting_{0};
  std::atomic<uint32_t> initialized_{0};
  std::atomic<uint32_t> deinitialized_{0};
};

}  // namespace cmn
