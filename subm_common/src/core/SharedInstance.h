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
//
// Thread affinity: holders are made, used and dropped on any thread. A last
// release and a new holder meeting on two threads either keep the old
// instance alive for the new holder or destroy it and let the new holder
// make a fresh one; never both.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <type_traits>

namespace cmn {

// The reference counter of one singleton type, with the instance pointer.
// The count, the mutex that serialises the making of the instance and the
// instance pointer change together under one lock, so that a last release
// and a new holder cannot meet half-way (1 -> 0 -> 1 while the old mutex is
// deleted or the old instance is still handed out). That lock is a plain
// std::mutex, constant-initialised and never destroyed, so it lives for the
// whole process and serves holders made and dropped by static initialisers
// and destructors.
class SharedInstanceBase {
 public:
  constexpr SharedInstanceBase() = default;
  SharedInstanceBase(const SharedInstanceBase&) = delete;
  SharedInstanceBase& operator=(const SharedInstanceBase&) = delete;

  // Takes a reference and returns the mutex that serialises the making of
  // the instance. The reference that makes the mutex (the first one, or the
  // first after the count fell to 0) adds a second, keep-alive reference
  // when `keepAlive` is true.
  std::mutex* AddRef(bool keepAlive);
  // Drops a reference; true when it was the last. The instance, when one was
  // made, is then taken out under the lock and handed to the caller in
  // `*taken` to destroy; the next holder makes a fresh one. A release with
  // no reference left changes nothing and returns false.
  bool Release(void** taken = nullptr);

  // The instance, made by `make` on first use while the mutex is held. The
  // caller holds a reference while it calls this and uses the result.
  template <class Make>
  void* GetOrMake(Make&& make) {
    if (void* instance = instance_.load(std::memory_order_acquire)) return instance;
    std::lock_guard<std::mutex> lock(*GetMutex());
    void* instance = instance_.load(std::memory_order_acquire);
    if (!instance) {
      instance = make();
      instance_.store(instance, std::memory_order_release);
    }
    return instance;
  }
  // The instance without making one (null when none exists).
  void* GetInstance() const { return instance_.load(std::memory_order_acquire); }

  std::mutex* GetMutex() const;
  uint32_t GetRefCount() const;

 private:
  // Guards count_, mutex_ and the changes of instance_. Never destroyed
  // (std::mutex has no work to do in its destructor here).
  mutable std::mutex lock_;
  uint32_t count_ = 0;
  std::mutex* mutex_ = nullptr;  // exists while count_ is above 0
  // Read without the lock by GetOrMake's fast path.
  std::atomic<void*> instance_{nullptr};
};

static_assert(std::is_trivially_destructible_v<std::mutex>,
              "SharedInstanceBase relies on a lock that outlives every static destructor");

// How a singleton type is made and whether its first reference keeps it alive.
// Specialise for a type that needs another factory or keep-alive mode.
template <class T>
struct SharedInstanceTraits {
  static constexpr bool kKeepAlive = false;
  static T* Create() { return new T(); }
};

// The holder. Get reads the instance pointer without a lock; the instance is
// made under the mutex of the reference counter and destroyed by the holder
// whose release was the last.
template <class T>
class SharedInstance {
 public:
  SharedInstance() { base_.AddRef(SharedInstanceTraits<T>::kKeepAlive); }
  ~SharedInstance() {
    void* taken = nullptr;
    if (base_.Release(&taken)) delete static_cast<T*>(taken);
  }
  SharedInstance(const SharedInstance&) = delete;
  SharedInstance& operator=(const SharedInstance&) = delete;

  // The instance, made on first use. The caller holds this holder while it
  // uses the result; no reference is taken here.
  T* Get() {
    return static_cast<T*>(base_.GetOrMake([] { return static_cast<void*>(SharedInstanceTraits<T>::Create()); }));
  }

  // For tests and diagnostics: the current instance without making one.
  static T* Peek() { return static_cast<T*>(base_.GetInstance()); }
  static uint32_t GetRefCount() { return base_.GetRefCount(); }

 private:
  static constinit inline SharedInstanceBase base_{};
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
