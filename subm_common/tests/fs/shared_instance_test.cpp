#include "core/SharedInstance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "fs/IFS.h"

namespace {

// Counts its instances; a fresh tag type per test keeps the static state apart.
template <int kTag>
struct Counted {
  Counted() { ++made; }
  virtual ~Counted() { ++destroyed; }
  static inline std::atomic<int> made{0};
  static inline std::atomic<int> destroyed{0};
};

struct KeptAlive {
  virtual ~KeptAlive() = default;
};

}  // namespace

template <>
struct cmn::SharedInstanceTraits<KeptAlive> {
  static constexpr bool kKeepAlive = true;
  static KeptAlive* Create() { return new KeptAlive(); }
};

namespace {

TEST(SharedInstance, ConcurrentFirstHoldersShareOneInstance) {
  using T = Counted<1>;
  constexpr int kThreads = 8;
  std::vector<std::unique_ptr<cmn::SharedInstance<T>>> holders(kThreads);
  std::vector<T*> seen(kThreads);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      holders[i] = std::make_unique<cmn::SharedInstance<T>>();
      seen[i] = holders[i]->Get();
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(T::made.load(), 1);
  for (T* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_EQ(cmn::SharedInstance<T>::GetRefCount(), uint32_t{kThreads});
  holders.clear();
  EXPECT_EQ(T::destroyed.load(), 1);
  EXPECT_EQ(cmn::SharedInstance<T>::GetRefCount(), 0u);
}

TEST(SharedInstance, LastHolderDestroysAndNextMakesAnew) {
  using T = Counted<2>;
  {
    cmn::SharedInstance<T> a;
    cmn::SharedInstance<T> b;
    EXPECT_EQ(a.Get(), b.Get());
  }
  EXPECT_EQ(T::made.load(), 1);
  EXPECT_EQ(T::destroyed.load(), 1);
  EXPECT_EQ(cmn::SharedInstance<T>::Peek(), nullptr);
  {
    cmn::SharedInstance<T> c;
    EXPECT_NE(c.Get(), nullptr);
    EXPECT_EQ(T::made.load(), 2);
  }
  EXPECT_EQ(T::destroyed.load(), 2);
}

TEST(SharedInstance, KeepAliveSurvivesItsOnlyHolder) {
  KeptAlive* first = nullptr;
  {
    cmn::SharedInstance<KeptAlive> holder;
    first = holder.Get();
  }
  EXPECT_EQ(cmn::SharedInstance<KeptAlive>::GetRefCount(), 1u);
  cmn::SharedInstance<KeptAlive> again;
  EXPECT_EQ(again.Get(), first);
}

// An instance that knows whether it is alive, so that a holder that was
// handed a destroyed one notices. The memory of a destroyed instance is kept
// until the test ends: reused memory would make a dead instance look alive.
struct Checked {
  static constexpr uint32_t kAlive = 0x600DF00D;
  Checked() { ++made; }
  virtual ~Checked() {
    magic.store(0);
    ++destroyed;
  }
  static void* operator new(size_t size) { return ::operator new(size); }
  static void operator delete(void* p) {
    std::lock_guard<std::mutex> lock(graveMutex);
    graves.push_back(p);
  }
  static void FreeGraves() {
    std::lock_guard<std::mutex> lock(graveMutex);
    for (void* p : graves) ::operator delete(p);
    graves.clear();
  }
  std::atomic<uint32_t> magic{kAlive};
  static inline std::atomic<int> made{0};
  static inline std::atomic<int> destroyed{0};
  static inline std::mutex graveMutex;
  static inline std::vector<void*> graves;
};

// Several threads make and drop holders as fast as they can, so the count
// keeps falling to 0 while other threads take it up again: a last release
// meets new holders all the time. Each holder must get a living instance
// and keep it while held, and nobody may wait for a mutex that a last release
// deleted under it (the stress would then never end). It runs in a child
// process, which ends itself when the stress hangs.
int RunReleaseStress() {
  constexpr int kThreads = 6;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  std::atomic<bool> finished{false};
  std::thread watchdog([&] {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!finished) {
      if (std::chrono::steady_clock::now() > limit) {
        std::fprintf(stderr, "holders hung\n");
        std::_Exit(3);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  std::atomic<int> deadSeen{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      while (std::chrono::steady_clock::now() < end) {
        cmn::SharedInstance<Checked> holder;
        Checked* instance = holder.Get();
        if (instance->magic.load() != Checked::kAlive) ++deadSeen;
        // Holds the instance a moment.
        for (int k = 0; k < 50; ++k) std::atomic_signal_fence(std::memory_order_seq_cst);
        if (instance->magic.load() != Checked::kAlive) ++deadSeen;
      }
    });
  }
  go = true;
  for (auto& thread : threads) thread.join();
  finished = true;
  watchdog.join();
  int status = 0;
  if (deadSeen.load() != 0) status = 4;
  else if (cmn::SharedInstance<Checked>::GetRefCount() != 0 || cmn::SharedInstance<Checked>::Peek() != nullptr) status = 5;
  else if (Checked::made.load() != Checked::destroyed.load()) status = 6;
  else if (Checked::made.load() < 2) status = 7;  // the count never reached 0 in between
  Checked::FreeGraves();
  return status;
}

TEST(SharedInstanceDeathTest, LastReleaseRacingNewHoldersNeitherHangsNorHandsOutADeadInstance) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(RunReleaseStress()), ::testing::ExitedWithCode(0), "");
}

TEST(SharedInstance, BaseCounts) {
  cmn::SharedInstanceBase base;
  std::mutex* m = base.AddRef(false);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(base.AddRef(false), m);
  EXPECT_FALSE(base.Release());
  EXPECT_TRUE(base.Release());
  EXPECT_EQ(base.GetMutex(), nullptr);
  // Keep-alive: only the reference that makes the mutex adds one.
  base.AddRef(true);
  base.AddRef(true);
  EXPECT_EQ(base.GetRefCount(), 3u);
  EXPECT_FALSE(base.Release());
  EXPECT_FALSE(base.Release());
  EXPECT_EQ(base.GetRefCount(), 1u);
  EXPECT_TRUE(base.Release());
  // A release that no reference stands behind leaves the count at 0.
  EXPECT_FALSE(base.Release());
  EXPECT_EQ(base.GetRefCount(), 0u);
}

TEST(SharedInstance, FileSystemObjectIsOneAndStays) {
  fs::IFS* first = nullptr;
  {
    cmn::SharedInstance<fs::implFS> holder;
    first = holder.Get();
    ASSERT_NE(first, nullptr);
  }
  cmn::SharedInstance<fs::implFS> holder;
  EXPECT_EQ(holder.Get(), first);
}

TEST(SharedInit, InitOnceDeinitOnLastRelease) {
  static cmn::SharedInit init;
  std::atomic<int> inits{0};
  std::atomic<int> deinits{0};
  std::vector<std::thread> threads;
  std::atomic<bool> go{false};
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      init.Acquire([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ++inits;
      });
      // Every acquirer returns only after init has finished.
      EXPECT_TRUE(init.IsInitialized());
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(inits.load(), 1);
  EXPECT_FALSE(init.Release([&] { ++deinits; }));
  EXPECT_FALSE(init.Release([&] { ++deinits; }));
  EXPECT_EQ(deinits.load(), 0);
  EXPECT_TRUE(init.Release([&] { ++deinits; }));
  EXPECT_EQ(deinits.load(), 1);
  EXPECT_TRUE(init.IsDeinitialized());
  EXPECT_FALSE(init.IsInitialized());
}

TEST(SharedInit, ReleaseWithoutAcquireDoesNotBlockTheNextAcquire) {
  static cmn::SharedInit init;
  int deinits = 0;
  EXPECT_FALSE(init.Release([&] { ++deinits; }));
  EXPECT_EQ(init.GetRefCount(), 0u);
  int inits = 0;
  init.Acquire([&] { ++inits; });
  EXPECT_EQ(inits, 1);
  EXPECT_TRUE(init.Release([&] { ++deinits; }));
  EXPECT_EQ(deinits, 1);
  // A new first user initialises again.
  init.Acquire([&] { ++inits; });
  EXPECT_EQ(inits, 2);
  EXPECT_TRUE(init.Release([&] { ++deinits; }));
}

TEST(SharedInit, FailedInitLetsTheNextAcquirerTry) {
  static cmn::SharedInit init;
  std::atomic<bool> firstInside{false};
  std::atomic<int> secondInits{0};
  std::thread first([&] {
    EXPECT_THROW(init.Acquire([&] {
                   firstInside = true;
                   std::this_thread::sleep_for(std::chrono::milliseconds(20));
                   throw std::runtime_error("library failed");
                 }),
                 std::runtime_error);
  });
  while (!firstInside) std::this_thread::yield();
  // This acquirer waits for the first one and, after its failure, runs its own.
  init.Acquire([&] { ++secondInits; });
  first.join();
  EXPECT_EQ(secondInits.load(), 1);
  EXPECT_TRUE(init.IsInitialized());
  EXPECT_EQ(init.GetRefCount(), 1u);
  EXPECT_TRUE(init.Release([] {}));
}

TEST(SharedInit, EmptyInitThrows) {
  static cmn::SharedInit init;
  EXPECT_THROW(init.Acquire(std::function<void()>()), std::bad_function_call);
  EXPECT_EQ(init.GetRefCount(), 0u);
}

}  // namespace
