/*
 * Checks the event queue, which takes events from posting threads and hands them to its listeners
 * one at a time on its own dispatch thread. A typical test adds a RecordingListener, starts the
 * queue, posts numbered events, waits until enough have arrived, stops the queue and compares what
 * was recorded. The listener's lock covers the data shared between the test thread and the
 * dispatch thread. Waiting by count, not by time, keeps the tests quick and independent of machine
 * speed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/EventQueue.h"
#include "core/TextConv.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kGenerous = 20s;  // waits that only time out when something is broken

// Test payload: which thread posted it and its number in that thread's (or
// the global) posting order.
struct Seq {
  int thread = 0;
  int n = 0;
};
using SeqEvent = Sync::EventData<1000, Seq>;

std::shared_ptr<Sync::Event> MakeSeq(int thread, int n) { return std::make_shared<SeqEvent>(Seq{thread, n}); }

// Keeps each event and the id of the thread that delivered it, at the same index in two vectors.
// It holds a strong reference to what it received, so it can't serve to test when the queue
// releases events.
class RecordingListener : public Sync::IEventListener {
 public:
  void OnEvent(const std::shared_ptr<Sync::Event>& event) override {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
    threads_.push_back(std::this_thread::get_id());
    // Called with mutex_ held, so the handler must not call Count, Events or another locking
    // method of this listener, which would deadlock. It runs before the notification, so what it
    // wrote can be read once WaitForCount has seen the event.
    if (onEvent_) onEvent_(event);
    changed_.notify_all();
  }

  bool WaitForCount(size_t count, std::chrono::milliseconds timeout = kGenerous) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before the first wait, so events that arrived earlier count, and
    // more than `count` events are enough too. Tests that need an exact number compare the size
    // afterwards.
    return changed_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_.size();
  }
  // Returns a copy, which the caller can walk through while the dispatch thread goes on appending.
  std::vector<std::shared_ptr<Sync::Event>> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  std::vector<std::thread::id> Threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }
  // Runs inside OnEvent on the dispatch thread (under the listener's lock).
  void SetOnEvent(std::function<void(const std::shared_ptr<Sync::Event>&)> fn) { onEvent_ = std::move(fn); }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::shared_ptr<Sync::Event>> events_;
  std::vector<std::thread::id> threads_;
  // Set without taking the lock, so it has to be in place before the queue starts delivering.
  std::function<void(const std::shared_ptr<Sync::Event>&)> onEvent_;
};

// The cast is unchecked: pass only events made by MakeSeq.
const Seq& SeqOf(const std::shared_ptr<Sync::Event>& e) { return static_cast<const SeqEvent&>(*e).data; }

// Checks a result and marks it checked in one step, so calls that are expected to succeed can be
// wrapped directly.
void ExpectOk(ErrInfo ei) {
  EXPECT_TRUE(ei.IsOk()) << cmn::WideToUtf8(ei.GetText());
  ei.SetChecked();
}

TEST(EventQueue, EventsFromSeveralThreadsArriveOnTheDispatchThreadInPostingOrder) {
  Sync::EventQueue queue;
  RecordingListener listener;
  ExpectOk(queue.AddListener(&listener));
  ExpectOk(queue.Start());

  // The posting order across threads is made definite by a lock around
  // numbering and posting; the queue must keep exactly that order.
  constexpr int kThreads = 4;
  constexpr int kPerThread = 3000;
  std::mutex postMutex;
  int next = 0;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // The lock must span both taking the number and posting. Otherwise one thread could take
        // 5, another take 6 and post first, and the test would fail with a correct queue.
        std::lock_guard<std::mutex> lock(postMutex);
        queue.PostEvent(MakeSeq(t, next++));
      }
    });
  }
  for (auto& p : posters) p.join();

  ASSERT_TRUE(listener.WaitForCount(kThreads * kPerThread));
  const auto events = listener.Events();
  // With exactly 12000 events and the event at index i numbered i, nothing can be lost, doubled or
  // swapped. ASSERT stops at the first mismatch instead of reporting thousands.
  ASSERT_EQ(events.size(), size_t(kThreads * kPerThread));
  for (size_t i = 0; i < events.size(); ++i) ASSERT_EQ(SeqOf(events[i]).n, int(i)) << "at " << i;
  // Read before Stop, after which the queue reports the empty id.
  const auto dispatch = queue.GetThreadId();
  for (const auto& id : listener.Threads()) ASSERT_EQ(id, dispatch);
  ExpectOk(queue.Stop(true));
}

TEST(EventQueue, FreePostingThreadsKeepTheirOwnOrderAndEachEventArrivesOnce) {
  Sync::EventQueue queue;
  RecordingListener listener;
  ExpectOk(queue.AddListener(&listener));
  ExpectOk(queue.Start());

  constexpr int kThreads = 6;
  constexpr int kPerThread = 2000;
  // Holds the threads back until all have been created, so that they post at the same time and not
  // one after another.
  std::atomic<bool> go{false};
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kPerThread; ++i) queue.PostEvent(MakeSeq(t, i));
    });
  }
  go.store(true);
  for (auto& p : posters) p.join();

  ASSERT_TRUE(listener.WaitForCount(kThreads * kPerThread));
  // Holds, for each thread, the number its next event must have. With no common lock the threads'
  // events may mix freely, but a lost, repeated or overtaken event breaks the match within its own
  // thread.
  std::vector<int> nextOf(kThreads, 0);
  for (const auto& e : listener.Events()) {
    const Seq& s = SeqOf(e);
    ASSERT_EQ(s.n, nextOf[s.thread]) << "thread " << s.thread;
    ++nextOf[s.thread];
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(nextOf[t], kPerThread);
  ExpectOk(queue.Stop(true));
}

TEST(EventQueue, StartTwiceFailsAndStopWithoutStartSucceeds) {
  Sync::EventQueue queue;
  // Stopping a queue that isn't running succeeds, both before the first Start and after an earlier
  // Stop, so clean-up code needn't know the state.
  ExpectOk(queue.Stop(true));
  ExpectOk(queue.Start());
  // The refused second Start leaves the first run as it was, and the Stop that follows ends it
  // normally.
  ErrInfo second = queue.Start();
  EXPECT_FALSE(second.IsOk());
  EXPECT_EQ(second.GetText(), L"EventQueue already started");
  EXPECT_EQ(second.GetType(), ErrInfo::kTypeApp);
  second.SetChecked();
  ExpectOk(queue.Stop(false));
  ExpectOk(queue.Stop(false));
}

TEST(EventQueue, ThreadIdIsZeroOutsideTheRunAndTheDispatchThreadInside) {
  Sync::EventQueue queue;
  RecordingListener listener;
  ExpectOk(queue.AddListener(&listener));
  std::thread::id seenInside;
  listener.SetOnEvent([&](const auto&) { seenInside = queue.GetThreadId(); });

  EXPECT_EQ(queue.GetThreadId(), std::thread::id());
  ExpectOk(queue.Start());
  // The id is known as soon as Start has returned; no event has to arrive first.
  const auto running = queue.GetThreadId();
  EXPECT_NE(running, std::thread::id());
  EXPECT_NE(running, std::this_thread::get_id());
  queue.PostEvent(MakeSeq(0, 0));
  ASSERT_TRUE(listener.WaitForCount(1));
  // Safe to read without a lock of its own: it was written inside OnEvent, before WaitForCount
  // could see the event.
  EXPECT_EQ(seenInside, running);
  EXPECT_EQ(listener.Threads().at(0), running);
  ExpectOk(queue.Stop(false));
  EXPECT_EQ(queue.GetThreadId(), std::thread::id());
}

// markStopped is passed to Stop: true makes the queue drop later posts, false lets it keep them
// for the next run. deliveredAfterRestart is the visible result.
struct StopCase {
  const char* name;
  bool markStopped;
  bool deliveredAfterRestart;
};

class EventQueueStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(EventQueueStop, PostAfterStop) {
  Sync::EventQueue queue;
  RecordingListener listener;
  ExpectOk(queue.AddListener(&listener));
  ExpectOk(queue.Start());
  ExpectOk(queue.Stop(GetParam().markStopped));

  auto event = MakeSeq(0, 1);
  std::weak_ptr<Sync::Event> weak = event;
  queue.PostEvent(event);
  // Gives up the test's own reference, so that `weak` tells whether the queue still holds the
  // event.
  event.reset();
  EXPECT_EQ(weak.expired(), GetParam().markStopped);  // dropped at once, or kept in the store
  EXPECT_EQ(queue.GetPendingCount(), GetParam().markStopped ? 0u : 1u);

  ExpectOk(queue.Start());
  queue.PostEvent(MakeSeq(0, 2));  // accepted again after Start
  // Event 2 arrives in either case. Event 1 comes before it only if the queue kept it, which makes
  // two deliveries instead of one.
  const size_t expected = GetParam().deliveredAfterRestart ? 2 : 1;
  ASSERT_TRUE(listener.WaitForCount(expected));
  ExpectOk(queue.Stop(true));
  const auto events = listener.Events();
  // After Stop no more events can arrive, so an exact comparison also catches one too many, which
  // the wait alone would let through.
  ASSERT_EQ(events.size(), expected);
  EXPECT_EQ(SeqOf(events.back()).n, 2);
  if (expected == 2) {
    EXPECT_EQ(SeqOf(events.front()).n, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EventQueueStop,
                         ::testing::Values(StopCase{"marked_drops", true, false},
                                           StopCase{"unmarked_keeps_until_start", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EventQueue, ThreadStartHandlerRunsOnTheDispatchThreadBeforeTheFirstDelivery) {
  Sync::EventQueue queue;
  RecordingListener listener;
  ExpectOk(queue.AddListener(&listener));
  std::thread::id handlerThread;
  // A number the handler can't produce here, so the check for 0 also fails if the handler never
  // ran.
  size_t deliveredBeforeHandler = 99;
  queue.SetThreadStartHandler([&] {
    handlerThread = std::this_thread::get_id();
    deliveredBeforeHandler = listener.Count();
  });
  ExpectOk(queue.Start());  // a store cleared by Start still accepts posts
  queue.PostEvent(MakeSeq(0, 0));
  ASSERT_TRUE(listener.WaitForCount(1));
  EXPECT_EQ(handlerThread, listener.Threads().at(0));
  EXPECT_EQ(deliveredBeforeHandler, 0u);
  ExpectOk(queue.Stop(true));
}

TEST(EventQueue, BurstPostedDuringADeliveryFollowsInOrder) {
  Sync::EventQueue queue;
  RecordingListener listener;
  ExpectOk(queue.AddListener(&listener));
  // Posting from within a delivery works because PostEvent doesn't wait for the event to be
  // delivered; waiting would block the dispatch thread on itself. The test for n == 0 keeps the
  // burst from setting off further bursts.
  listener.SetOnEvent([&](const std::shared_ptr<Sync::Event>& e) {
    if (SeqOf(e).n == 0) {
      for (int i = 1; i <= 50; ++i) queue.PostEvent(MakeSeq(0, i));
    }
  });
  ExpectOk(queue.Start());
  queue.PostEvent(MakeSeq(0, 0));
  ASSERT_TRUE(listener.WaitForCount(51));
  const auto events = listener.Events();
  for (int i = 0; i <= 50; ++i) EXPECT_EQ(SeqOf(events[i]).n, i);
  ExpectOk(queue.Stop(true));
}

TEST(EventQueue, ListenersGetEachEventInOrderOfAddition) {
  Sync::EventQueue queue;
  std::vector<int> calls;  // touched only on the dispatch thread until Stop
  struct Tagged : Sync::IEventListener {
    Tagged(int t, std::vector<int>* c) : tag(t), calls(c) {}
    void OnEvent(const std::shared_ptr<Sync::Event>&) override { calls->push_back(tag); }
    int tag;
    std::vector<int>* calls;
  };
  Tagged a(1, &calls), b(2, &calls);
  RecordingListener last;
  ExpectOk(queue.AddListener(&a));
  ExpectOk(queue.AddListener(&b));
  ExpectOk(queue.AddListener(&a));  // no duplicate check: called twice
  ExpectOk(queue.AddListener(&last));
  ExpectOk(queue.Start());
  queue.PostEvent(MakeSeq(0, 0));
  queue.PostEvent(MakeSeq(0, 1));
  // `last` was added last, so once it has counted the second event, all calls to the listeners
  // before it have been made.
  ASSERT_TRUE(last.WaitForCount(2));
  ExpectOk(queue.Stop(true));
  // Each event calls a, b and a again, giving 1, 2, 1; two events give six entries, and the second
  // event starts only after the first has gone round.
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 1, 1, 2, 1}));
}

TEST(EventQueue, DelListenerRemovesTheFirstEntryAndReportsAMissingOne) {
  Sync::EventQueue queue;
  RecordingListener a, b;
  ExpectOk(queue.AddListener(&a));
  ExpectOk(queue.DelListener(&a));
  ErrInfo missing = queue.DelListener(&a);
  EXPECT_FALSE(missing.IsOk());
  EXPECT_EQ(missing.GetText(), L"Can`t find listener for delete");
  missing.SetChecked();
  ErrInfo never = queue.DelListener(&b);
  EXPECT_FALSE(never.IsOk());
  never.SetChecked();

  ExpectOk(queue.AddListener(&b));
  ExpectOk(queue.Start());
  queue.PostEvent(MakeSeq(0, 0));
  // The arrival at b proves that a delivery took place, so the zero count of `a` means it was
  // removed and not merely that it was too early to look.
  ASSERT_TRUE(b.WaitForCount(1));
  ExpectOk(queue.Stop(true));
  EXPECT_EQ(a.Count(), 0u);
}

TEST(EventQueue, IdleEventIsHandedOutWhenNothingArrives) {
  Sync::EventQueue queue;
  RecordingListener listener;
  auto idle = std::make_shared<Sync::Event>(4242);
  queue.SetIdleEvent(5, idle);
  ExpectOk(queue.AddListener(&listener));
  ExpectOk(queue.Start());
  // Nothing is posted, so whatever arrives is the idle event. Waiting for two shows that it is
  // repeated and not sent just once.
  ASSERT_TRUE(listener.WaitForCount(2));
  ExpectOk(queue.Stop(true));
  // Pointers are compared: the same object is handed out each time, not a copy.
  for (const auto& e : listener.Events()) EXPECT_EQ(e, idle);
}

TEST(EventQueue, NegativeIdleTimeoutMeansNoIdleEvent) {
  Sync::EventQueue queue;
  RecordingListener listener;
  queue.SetIdleEvent(-5, std::make_shared<Sync::Event>(4242));
  ExpectOk(queue.AddListener(&listener));
  ExpectOk(queue.Start());
  queue.PostEvent(MakeSeq(0, 0));
  ASSERT_TRUE(listener.WaitForCount(1));
  // Gives a queue that took -5 as 5 ms time for several idle events, which the final count would
  // then show.
  std::this_thread::sleep_for(30ms);
  ExpectOk(queue.Stop(true));
  EXPECT_EQ(listener.Count(), 1u);
}

TEST(EventQueue, AQueueListensToAnotherQueue) {
  Sync::EventQueue first, second;
  RecordingListener listener;
  ExpectOk(first.AddListener(&second));
  ExpectOk(second.AddListener(&listener));
  // The receiving queue starts first and stops last, so `first` never passes events to a queue
  // that isn't running.
  ExpectOk(second.Start());
  ExpectOk(first.Start());
  for (int i = 0; i < 100; ++i) first.PostEvent(MakeSeq(0, i));
  ASSERT_TRUE(listener.WaitForCount(100));
  const auto events = listener.Events();
  for (int i = 0; i < 100; ++i) EXPECT_EQ(SeqOf(events[i]).n, i);
  // `second` puts what it receives into its own store, so the listener is called on the thread of
  // `second` and not on that of `first`.
  for (const auto& id : listener.Threads()) EXPECT_EQ(id, second.GetThreadId());
  ExpectOk(first.Stop(true));
  ExpectOk(second.Stop(true));
}

TEST(EventQueue, ANullEventIsSkippedAndTheRestStillArrive) {
  Sync::EventQueue queue;
  RecordingListener listener;
  ExpectOk(queue.AddListener(&listener));
  ExpectOk(queue.Start());
  queue.PostEvent(MakeSeq(0, 0));
  // Reaches no listener, and the dispatch thread goes on with the next event; the final size of 2
  // confirms both.
  queue.PostEvent(nullptr);
  queue.PostEvent(MakeSeq(0, 1));
  ASSERT_TRUE(listener.WaitForCount(2));
  ExpectOk(queue.Stop(true));
  const auto events = listener.Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(SeqOf(events[1]).n, 1);
}

TEST(EventQueue, DestructorStopsAndReleasesPendingEvents) {
  std::weak_ptr<Sync::Event> weak;
  {
    Sync::EventQueue queue;
    ExpectOk(queue.Start());
    // Stopped without the mark, the queue keeps the event posted below, so it is left to the
    // destructor to release it.
    ExpectOk(queue.Stop(false));
    auto event = MakeSeq(0, 0);
    weak = event;
    queue.PostEvent(event);
  }
  EXPECT_TRUE(weak.expired());
  {
    Sync::EventQueue running;
    RecordingListener listener;
    ExpectOk(running.AddListener(&listener));
    ExpectOk(running.Start());
    running.PostEvent(MakeSeq(0, 0));
    ASSERT_TRUE(listener.WaitForCount(1));
  }  // destroyed while running
}

// Once every listener has had an event and none keeps it, the queue lets go
// of it too, while it goes on running (a stop would release it anyway).
TEST(EventQueue, ReleasesEachEventAfterDelivery) {
  Sync::EventQueue queue;
  // Counts events without keeping them, unlike RecordingListener, whose references would keep them
  // alive. The counter is atomic because the test thread polls it while the dispatch thread adds
  // to it.
  struct Forgetful : Sync::IEventListener {
    void OnEvent(const std::shared_ptr<Sync::Event>&) override { ++seen; }
    std::atomic<int> seen{0};
  } first, second;
  ExpectOk(queue.AddListener(&first));
  ExpectOk(queue.AddListener(&second));
  ExpectOk(queue.Start());
  std::vector<std::weak_ptr<Sync::Event>> posted;
  for (int i = 0; i < 3; ++i) {
    auto event = MakeSeq(0, i);
    posted.push_back(event);
    // Moved into the call, so that the test is left with nothing but the weak reference.
    queue.PostEvent(std::move(event));
  }
  const auto deadline = std::chrono::steady_clock::now() + kGenerous;
  auto allReleased = [&] {
    for (const auto& weak : posted) {
      if (!weak.expired()) return false;
    }
    return true;
  };
  // The queue may let go of the last event shortly after the last OnEvent returns, and nothing
  // signals that moment, so the state is polled until the deadline.
  while (!(first.seen == 3 && second.seen == 3 && allReleased()) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  // Repeats the loop's conditions one by one, so that after a time-out the failure shows which of
  // them didn't hold.
  EXPECT_EQ(first.seen.load(), 3);
  EXPECT_EQ(second.seen.load(), 3);
  EXPECT_TRUE(allReleased());
  ExpectOk(queue.Stop(true));
}

}  // namespace
