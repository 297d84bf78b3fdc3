/*
 * Runs Core::BaseBrain, by way of TestBrain, through subscribing, sending and posting events,
 * running functions on the brain thread, time-outs, clock ticks and controllers. The usual order
 * is Init, Start, the work, Stop, Deinit, and some tests leave out steps on purpose. Before Start
 * and after Stop, sent events and synchronous calls run on the calling thread; in between they are
 * carried to the brain thread, and the caller waits. Data shared with handlers is therefore
 * guarded by atomics, locks or a Gate, or is read only once the handlers are known to be done.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "../support/LogCapture.h"
#include "test_brain.h"

namespace {

using namespace std::chrono_literals;
using TestSupport::Gate;
using TestSupport::TestBrain;

// The number also appears in expected texts such as "second:32" below, so the two have to change
// together.
constexpr int32_t kTestEventId = 32;
using TextEvent = Sync::EventData<kTestEventId, std::wstring>;
using CountEvent = Sync::EventData<33, std::pair<int, int>>;  // (thread, sequence)

std::shared_ptr<Sync::Event> MakeEvent(int32_t id) { return std::make_shared<Sync::Event>(id); }

// Keeps the clock ticks out of the queue, so that a test sees no events but its own and those of
// start and stop.
Core::BaseBrainParams NoTickParams() {
  Core::BaseBrainParams params;
  params.NoTickEvents = true;
  return params;
}

// A started brain, stopped and de-initialised at the end of the test.
class RunningBrainTest : public ::testing::Test {
 protected:
  // If one of these fails, gtest skips the test body but still calls TearDown, so Stop and Deinit
  // must cope with a brain that did not start.
  void SetUp() override {
    ASSERT_TRUE(brain_.Init().IsOk());
    ASSERT_TRUE(brain_.Start().IsOk());
  }
  // Runs after the test body has returned and its local variables are gone. A test that hands the
  // brain lambdas with references must therefore wait for them to finish before it ends.
  void TearDown() override {
    brain_.Stop();
    brain_.Deinit();
  }
  TestBrain brain_{NoTickParams()};
};

TEST(BaseBrain, SubscribeBeforeStartRunsAtOnceWithSequenceNumbers) {
  TestBrain brain;
  // A handle is the event id and a sequence number. The number counts over all ids, so the second
  // subscription to id 1 below gets 3, not 2.
  EXPECT_EQ(brain.Subscribe(1, [](const Sync::Event&) {}), (Sync::SubscriptionHandle{1, 1}));
  EXPECT_EQ(brain.Subscribe(2, [](const Sync::Event&) {}), (Sync::SubscriptionHandle{2, 2}));
  const Sync::SubscriptionHandle third = brain.Subscribe(1, [](const Sync::Event&) {});
  EXPECT_EQ(third, (Sync::SubscriptionHandle{1, 3}));
  EXPECT_TRUE(brain.Unsubscribe(third));
  // A handle works once. Removing it again, or using an unknown number or an unknown id, returns
  // false and changes nothing.
  EXPECT_FALSE(brain.Unsubscribe(third));
  EXPECT_FALSE(brain.Unsubscribe({1, 99}));
  EXPECT_FALSE(brain.Unsubscribe({77, 1}));
}

// The brain is never started, so SendEvent calls the handlers on this thread and the list of calls
// needs no lock.
TEST(BaseBrain, DeliveryInSubscriptionOrderWithChangesDuringDelivery) {
  TestBrain brain;
  std::vector<std::string> calls;
  // Declared ahead of the subscription because the handler refers to it; it is filled by the time
  // the first event is sent.
  Sync::SubscriptionHandle self;
  self = brain.Subscribe(kTestEventId, [&](const Sync::Event&) {
    calls.push_back("self");
    EXPECT_TRUE(brain.Unsubscribe(self));  // not called again
    brain.Subscribe(kTestEventId, [&](const Sync::Event&) { calls.push_back("added"); });
  });
  brain.Subscribe(kTestEventId, [&](const Sync::Event& event) {
    calls.push_back("second:" + std::to_string(event.id));
  });
  brain.SendEvent(MakeEvent(kTestEventId));
  // The handler added during the delivery is called in the same delivery.
  EXPECT_EQ(calls, (std::vector<std::string>{"self", "second:32", "added"}));
  // The second delivery shows the lasting result: the handler that removed itself stays away, and
  // the added one keeps its place at the end.
  calls.clear();
  brain.SendEvent(MakeEvent(kTestEventId));
  EXPECT_EQ(calls, (std::vector<std::string>{"second:32", "added"}));
}

TEST(BaseBrain, StartedEventComesAfterEarlierPosts) {
  TestBrain brain{NoTickParams()};
  ASSERT_TRUE(brain.Init().IsOk());
  std::mutex mutex;
  std::vector<int32_t> ids;
  Gate started;
  for (int32_t id : {kTestEventId, static_cast<int32_t>(Sync::kEventBrainStarted)}) {
    // One handler serves both ids, so a single list records the order in which they arrive.
    brain.Subscribe(id, [&](const Sync::Event& event) {
      std::lock_guard<std::mutex> lock(mutex);
      ids.push_back(event.id);
      if (event.id == Sync::kEventBrainStarted) started.Open();
    });
  }
  // Posted before there is a brain thread: the event waits in the queue and is delivered ahead of
  // the started event.
  brain.PostEvent(MakeEvent(kTestEventId));
  ASSERT_TRUE(brain.Start().IsOk());
  ASSERT_TRUE(started.Wait());
  // Stopping first means that no handler can still be adding to the list, which is then read
  // without the lock.
  brain.Stop();
  EXPECT_EQ(ids, (std::vector<int32_t>{kTestEventId, Sync::kEventBrainStarted}));
}

TEST_F(RunningBrainTest, PostsFromOtherThreadsReachHandlersOnTheBrainThread) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 200;
  std::map<int, std::vector<int>> received;  // brain thread only
  std::atomic<bool> wrongThread{false};
  std::atomic<int> count{0};
  Gate all;
  brain_.Subscribe(33, [&](const Sync::Event& event) {
    if (std::this_thread::get_id() != brain_.GetBrainThreadId()) wrongThread = true;
    // The cast is unchecked, so only CountEvent objects may be posted under id 33.
    const auto& data = static_cast<const CountEvent&>(event).data;
    received[data.first].push_back(data.second);
    // Opens on the last of 4 * 200 = 800 events.
    if (++count == kThreads * kPerThread) all.Open();
  });
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value, since the loop goes on changing t while the threads
    // run.
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) brain_.PostEvent(std::make_shared<CountEvent>(std::make_pair(t, i)));
    });
  }
  for (auto& poster : posters) poster.join();
  ASSERT_TRUE(all.Wait());
  EXPECT_FALSE(wrongThread.load());
  // Reads the map on the thread that fills it, so it needs no lock. An ASSERT in here leaves only
  // the lambda, not the test.
  brain_.DoVoidFuncSync([&] {
    for (int t = 0; t < kThreads; ++t) {
      ASSERT_EQ(received[t].size(), static_cast<size_t>(kPerThread));
      // Only the order within one posting thread is fixed; the four threads may mix in any way.
      for (int i = 0; i < kPerThread; ++i) EXPECT_EQ(received[t][i], i);  // posting order per thread
    }
  });
}

TEST_F(RunningBrainTest, SendEventFromAnotherThreadWaitsForHandlers) {
  std::thread::id handlerThread;
  std::atomic<int> calls{0};
  brain_.Subscribe(kTestEventId, [&](const Sync::Event& event) {
    handlerThread = std::this_thread::get_id();
    EXPECT_EQ(static_cast<const TextEvent&>(event).data, L"payload");
    // Holds the handler up, so that a SendEvent returning too early would find fewer than two
    // calls below.
    std::this_thread::sleep_for(20ms);
    ++calls;
  });
  brain_.Subscribe(kTestEventId, [&](const Sync::Event&) { ++calls; });
  std::thread sender([&] {
    brain_.SendEvent(std::make_shared<TextEvent>(std::wstring(L"payload")));
    EXPECT_EQ(calls.load(), 2);
  });
  sender.join();
  EXPECT_EQ(handlerThread, brain_.GetBrainThreadId());
  // Rules out that the line above merely compared two empty ids.
  EXPECT_NE(handlerThread, std::thread::id());
}

TEST_F(RunningBrainTest, DoVoidFuncSyncRunsOnBrainThreadAndRethrows) {
  std::thread::id ranOn;
  EXPECT_TRUE(brain_.DoVoidFuncSync([&] { ranOn = std::this_thread::get_id(); }));
  EXPECT_EQ(ranOn, brain_.GetBrainThreadId());
  // The exception surfaces in the caller, and the brain thread survives it, as the next calls
  // show.
  EXPECT_THROW(brain_.DoVoidFuncSync([] { throw std::runtime_error("from the brain thread"); }),
               std::runtime_error);
  // On the brain thread itself the call runs at once (no self-deadlock).
  bool inner = false;
  // The inner call is made on the brain thread, which would wait for itself for ever if the call
  // were queued.
  brain_.DoVoidFuncSync([&] { EXPECT_TRUE(brain_.DoVoidFuncSync([&] { inner = true; })); });
  EXPECT_TRUE(inner);
}

TEST_F(RunningBrainTest, DoVoidFuncAsyncRunsOnBrainThread) {
  brain_.DoVoidFuncAsync(std::function<void()>());  // refused, the brain thread goes on
  Gate ran;
  std::thread::id ranOn;
  brain_.DoVoidFuncAsync([&] {
    ranOn = std::this_thread::get_id();
    // Opened after the id is stored, so the test reads it only once it is complete.
    ran.Open();
  });
  ASSERT_TRUE(ran.Wait());
  EXPECT_EQ(ranOn, brain_.GetBrainThreadId());
}

TEST_F(RunningBrainTest, ReplyTimeoutIsLoggedReportedAndTheCallNeverRuns) {
  TestSupport::LogCapture capture;
  brain_.SetReplyTimeout(200ms);
  Gate release;
  Gate blocked;
  // Occupies the brain thread until the test releases it, so the synchronous call below cannot be
  // served.
  brain_.DoVoidFuncAsync([&] {
    blocked.Open();
    release.Wait();
  });
  // Makes sure that the brain thread is held up before the 200 ms begin to count.
  ASSERT_TRUE(blocked.Wait());
  std::atomic<bool> ran{false};
  EXPECT_FALSE(brain_.DoVoidFuncSync([&] { ran = true; }));
  release.Open();
  // Back to the long time-out, so that the next call is not given up on a slow machine.
  brain_.SetReplyTimeout(Core::BaseBrain::kDefaultReplyTimeout);
  // Calls run in the order they were queued, so when this one returns the abandoned one has had
  // its turn and was skipped.
  brain_.DoVoidFuncSync([] {});  // the brain thread has passed the abandoned call
  EXPECT_FALSE(ran.load());
  ASSERT_TRUE(capture.HasLog());
  EXPECT_TRUE(capture.WaitFor(L"Reply timeout", 1));
}

TEST_F(RunningBrainTest, ATimeOutOfTheCallersOwnOverridesTheReplyTimeout) {
  Gate release;
  Gate blocked;
  brain_.DoVoidFuncAsync([&] {
    blocked.Open();
    release.Wait();
  });
  ASSERT_TRUE(blocked.Wait());
  std::atomic<bool> ran{false};
  // The brain's reply time-out stays at its 1000 s; the call gives up after
  // its own 100 ms.
  EXPECT_FALSE(brain_.DoVoidFuncSync([&] { ran = true; }, 100ms));
  release.Open();
  // Waits until the brain thread has gone past the abandoned call, so that the check below is
  // final.
  brain_.DoVoidFuncSync([] {});
  EXPECT_FALSE(ran.load());
  bool inTime = false;
  // The limit is only an upper bound: the call returns as soon as the function has run.
  EXPECT_TRUE(brain_.DoVoidFuncSync([&] { inTime = true; }, 100s));
  EXPECT_TRUE(inTime);
}

TEST(BaseBrain, CallThatNobodyRunsFailsWithoutWaitingForTheTimeout) {
  // Without Init no handler runs posted functions: the posted call is
  // released undelivered, and the caller learns it at once.
  TestBrain brain{NoTickParams()};
  // The 60 s are far above the 30 s allowed below, so the test can only pass if the caller is
  // released early.
  brain.SetReplyTimeout(60s);
  ASSERT_TRUE(brain.Start().IsOk());
  // Starts as true, so that the false expected below must come from the call.
  bool result = true;
  std::atomic<bool> ran{false};
  const auto start = std::chrono::steady_clock::now();
  std::thread caller([&] { result = brain.DoVoidFuncSync([&] { ran = true; }); });
  caller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  EXPECT_FALSE(result);
  EXPECT_FALSE(ran.load());
  brain.Stop();
}

TEST(BaseBrain, StopSendsStoppingEventOnCallerAndDropsLaterPosts) {
  TestBrain brain{NoTickParams()};
  ASSERT_TRUE(brain.Init().IsOk());
  std::thread::id stoppingOn;
  std::atomic<int> posted{0};
  // The stopping event is delivered on the thread that calls Stop, not on the brain thread.
  brain.Subscribe(Sync::kEventBrainStopping, [&](const Sync::Event&) { stoppingOn = std::this_thread::get_id(); });
  brain.Subscribe(kTestEventId, [&](const Sync::Event&) { ++posted; });
  ASSERT_TRUE(brain.Start().IsOk());
  brain.Stop();
  EXPECT_EQ(stoppingOn, std::this_thread::get_id());
  EXPECT_EQ(brain.GetBrainThreadId(), std::thread::id());
  brain.PostEvent(MakeEvent(kTestEventId));
  // Gives a post that was wrongly kept time to arrive before the count is checked.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(posted.load(), 0);
  // After Stop, DoVoidFuncSync and SendEvent run on the calling thread.
  std::thread::id ranOn;
  EXPECT_TRUE(brain.DoVoidFuncSync([&] { ranOn = std::this_thread::get_id(); }));
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  // Stop leaves the subscriptions in place, so an event sent directly still reaches the handler
  // and the count goes from 0 to 1.
  brain.SendEvent(MakeEvent(kTestEventId));
  EXPECT_EQ(posted.load(), 1);
  brain.Deinit();
}

struct TickRow {
  uint64_t nowMs;
  unsigned delayMs;
};

// The delay is what is left of the current second, but at least 10 ms: 1989 gives 11, while 1995
// has 5 left and gives 10. That goes past the full second, to 2005, from where 995 remain.
TEST(BaseBrain, TickDelayToNextWholeSecond) {
  const TickRow rows[] = {
      {1000, 1000}, {1500, 500}, {1989, 11}, {1990, 10}, {1995, 10}, {1999, 10}, {2005, 995},
  };
  for (const TickRow& row : rows) EXPECT_EQ(Core::BaseBrain::TickDelayMs(row.nowMs), row.delayMs) << row.nowMs;
}

// System time in 100-ns units of 2026-12-16 at the given UTC time of day.
int64_t At(int hour, int minute, int second, int ms) {
  constexpr int64_t kDay = 20803;  // days from 1970-01-01 to 2026-12-16
  const int64_t secondsOfDay = hour * 3600 + minute * 60 + second;
  // One millisecond is 10000 units of 100 ns. The 64-bit day count keeps the product from
  // overflowing an int.
  return ((kDay * 86400 + secondsOfDay) * 1000 + ms) * 10000;
}

// Turns ticks into short texts in order of arrival. The handlers add them on the brain thread
// while the test waits and reads on its own, hence the mutex. They hold a pointer to the recorder,
// so the brain must be stopped before it is destroyed.
class TickRecorder {
 public:
  void Attach(Core::BaseBrain& brain) {
    brain.Subscribe(Sync::kEventNewSecond, [this](const Sync::Event& e) {
      const auto& tick = static_cast<const Sync::NewSecondEvent&>(e);
      // Gives minute and second, so 12:01:00 is recorded as "s1:0"; the minute tick gives "m1" and
      // an hour tick "h13".
      Add("s" + std::to_string(tick.minute) + ":" + std::to_string(tick.second));
    });
    brain.Subscribe(Sync::kEventNewMinute, [this](const Sync::Event& e) {
      Add("m" + std::to_string(static_cast<const Sync::NewMinuteEvent&>(e).minute));
    });
    brain.Subscribe(Sync::kEventNewHour, [this](const Sync::Event& e) {
      Add("h" + std::to_string(static_cast<const Sync::NewHourEvent&>(e).hour));
    });
  }
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits for at least this many ticks and returns false after 20 s, so a missing tick fails the
    // test and does not hang it.
    return changed_.wait_for(lock, 20s, [&] { return ticks_.size() >= count; });
  }
  std::vector<std::string> Ticks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ticks_;
  }

 private:
  void Add(std::string tick) {
    std::lock_guard<std::mutex> lock(mutex_);
    ticks_.push_back(std::move(tick));
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> ticks_;
};

TEST(BaseBrain, SecondMinuteAndHourTicksFromTestClock) {
  TestBrain brain;
  // Atomic, because the test moves the clock while the brain's timer reads it.
  std::atomic<int64_t> now{At(12, 0, 59, 995)};
  brain.SetTickClock([&] { return now.load(); });
  ASSERT_TRUE(brain.Init().IsOk());
  TickRecorder recorder;
  recorder.Attach(brain);
  ASSERT_TRUE(brain.Start().IsOk());  // first tick: state only, no events

  // Every time of day ends in .995, so the timer re-arms after 10 ms.
  now = At(12, 1, 0, 995);
  // Each step waits for its ticks before the clock moves on, or the brain might never see the time
  // in between. Here second and minute change, which makes two.
  ASSERT_TRUE(recorder.WaitFor(2));
  now = At(12, 59, 59, 995);
  ASSERT_TRUE(recorder.WaitFor(4));
  now = At(13, 0, 0, 995);
  // The hour changes as well, so this step adds three ticks to the four before it.
  ASSERT_TRUE(recorder.WaitFor(7));
  brain.Stop();
  brain.Deinit();
  EXPECT_EQ(recorder.Ticks(), (std::vector<std::string>{"s1:0", "m1", "s59:59", "m59", "s0:0", "m0", "h13"}));
}

TEST(BaseBrain, NoTickEventsSuppressesTicks) {
  TestBrain brain{NoTickParams()};
  std::atomic<int64_t> now{At(12, 0, 59, 995)};
  brain.SetTickClock([&] { return now.load(); });
  ASSERT_TRUE(brain.Init().IsOk());
  TickRecorder recorder;
  recorder.Attach(brain);
  ASSERT_TRUE(brain.Start().IsOk());
  now = At(13, 1, 0, 995);
  // Long enough for several ticks, as the timer would be due again after 10 ms at this time of
  // day.
  std::this_thread::sleep_for(100ms);
  brain.SendEvent(MakeEvent(kTestEventId));  // lets any queued tick through first
  brain.Stop();
  brain.Deinit();
  EXPECT_TRUE(recorder.Ticks().empty());
}

class RecordingController : public Core::BaseController {
 public:
  RecordingController(int32_t id, std::vector<int32_t>* deleted) : BaseController(id), deleted_(deleted) {}
  // Records the id on deletion, so the list shows the order in which the brain destroys its
  // controllers.
  ~RecordingController() override { deleted_->push_back(GetId()); }

 private:
  std::vector<int32_t>* deleted_;
};

TEST(BaseBrain, ControllersByIdDeletedInAscendingOrder) {
  // Declared before the brain, so it outlives the controllers that write to it on deletion.
  std::vector<int32_t> deleted;
  TestBrain brain;
  ASSERT_TRUE(brain.Init().IsOk());
  // Added out of order, so that ascending deletion cannot be mistaken for the order of adding.
  for (int32_t id : {4, 1, 3, 2}) brain.AddController(std::make_unique<RecordingController>(id, &deleted));
  ASSERT_NE(brain.GetController(3), nullptr);
  EXPECT_EQ(brain.GetController(3)->GetId(), 3);
  EXPECT_NE(brain.GetController<RecordingController>(2), nullptr);
  EXPECT_EQ(brain.GetController(9), nullptr);
  brain.Deinit();
  EXPECT_EQ(deleted, (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(brain.GetController(1), nullptr);
}

TEST(BaseBrain, DeinitClearsSubscriptions) {
  TestBrain brain;
  ASSERT_TRUE(brain.Init().IsOk());
  int calls = 0;
  brain.Subscribe(kTestEventId, [&](const Sync::Event&) { ++calls; });
  brain.Deinit();
  // Without Start the event would be delivered before SendEvent returns, so the count can be
  // checked at once.
  brain.SendEvent(MakeEvent(kTestEventId));
  EXPECT_EQ(calls, 0);
}

}  // namespace
