/*
 * Exercises a thread pool that runs queued callbacks grouped by client, where a client is named by
 * an address. The tests cover order and exclusion within a client, parallelism between clients,
 * what Wait covers, refusal and resumption around Start and Stop, the fallback from time-critical
 * priority, and a statistics line driven by a manual clock. Workflows capture the test's locals by
 * reference, so a test waits for its client before it reads results. Blocking is shown with flags,
 * short sleeps and futures, and log text through a capture object.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "brain/BackgroundWorker.h"
#include "core/MyThread.h"
#include "diag/StatisticsClock.h"
#include "../support/LogCapture.h"

namespace {

using namespace std::chrono_literals;

// A one-shot flag that threads wait for with a generous time-out.
class Flag {
 public:
  void Set() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
    changed_.notify_all();
  }
  // The predicate is tested before sleeping, so a Set that came first is not lost. Returns false
  // only if the flag is still unset when the time runs out.
  bool WaitFor(std::chrono::milliseconds timeout = 10s) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return set_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

TEST(BackgroundWorker, WorkflowsOfOneClientRunInOrderWithoutOverlapAcrossWorkers) {
  constexpr int kClients = 8;
  constexpr int kJobs = 300;
  struct Client {
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    std::vector<int> order;
  };
  // Sized once and never grown: the atomics make Client immovable, and the element addresses serve
  // as the client keys.
  std::vector<Client> clients(kClients);
  os::BackgroundWorker pool(L"OrderTest");
  pool.Start(4, os::kThreadPriorityNormal, 0);

  for (int job = 0; job < kJobs; ++job) {
    for (Client& client : clients) {
      // The job number is captured by value because the loop changes it while earlier workflows
      // are still queued.
      ASSERT_TRUE(pool.AddWorkflow(&client, [&client, job] {
        // fetch_add returns the previous value, so anything but 0 means another workflow of this
        // client is inside at the same moment.
        if (client.running.fetch_add(1) != 0) client.overlaps.fetch_add(1);
        // This vector has no lock of its own; it relies on the very exclusion under test.
        client.order.push_back(job);
        // Jobs 0, 50, 100 and so on give up the processor while running is still 1, which makes an
        // overlap more likely to show.
        if (job % 50 == 0) std::this_thread::yield();
        client.running.fetch_sub(1);
      }));
    }
  }
  for (Client& client : clients) pool.Wait(&client);

  for (Client& client : clients) {
    EXPECT_EQ(client.overlaps.load(), 0);
    ASSERT_EQ(client.order.size(), static_cast<size_t>(kJobs));
    for (int i = 0; i < kJobs; ++i) ASSERT_EQ(client.order[i], i);
  }
  pool.Stop();
}

TEST(BackgroundWorker, TwoClientsRunAtTheSameTimeOnTwoWorkers) {
  os::BackgroundWorker pool(L"ParallelTest");
  pool.Start(2, os::kThreadPriorityNormal, 0);
  Flag aStarted, bStarted;
  std::atomic<bool> aSawB{false}, bSawA{false};
  int a = 0, b = 0;
  // Each workflow raises its own flag and then waits for the other's. Run one after the other, the
  // first would time out and store false, so both values are true only if the two were in progress
  // together.
  ASSERT_TRUE(pool.AddWorkflow(&a, [&] {
    aStarted.Set();
    aSawB = bStarted.WaitFor();
  }));
  ASSERT_TRUE(pool.AddWorkflow(&b, [&] {
    bStarted.Set();
    bSawA = aStarted.WaitFor();
  }));
  pool.Wait(&a);
  pool.Wait(&b);
  EXPECT_TRUE(aSawB.load());
  EXPECT_TRUE(bSawA.load());
}

TEST(BackgroundWorker, WorkflowQueuedFromItsOwnClientRunsAfterItAndWaitCoversBoth) {
  // With one worker the nested workflow has no free thread to run on; with three, idle workers
  // could take it early, so there the order depends on the pool's rule for a client.
  for (uint64_t workers : {1u, 3u}) {
    os::BackgroundWorker pool(L"NestedTest");
    pool.Start(workers, os::kThreadPriorityNormal, 0);
    int client = 0;
    std::mutex mutex;
    std::vector<std::string> calls;
    auto record = [&](const char* what) {
      std::lock_guard<std::mutex> lock(mutex);
      calls.push_back(what);
    };
    ASSERT_TRUE(pool.AddWorkflow(&client, [&] {
      record("first begins");
      EXPECT_TRUE(pool.AddWorkflow(&client, [&] {
        // Delays the nested record, so a Wait that covered only the outer workflow would return
        // with "second" still absent.
        std::this_thread::sleep_for(20ms);
        record("second");
      }));
      // Leaves an idle worker time to start the nested workflow too early, which would put
      // "second" before "first ends".
      std::this_thread::sleep_for(20ms);
      record("first ends");
    }));
    pool.Wait(&client);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(calls, (std::vector<std::string>{"first begins", "first ends", "second"})) << workers;
  }
}

TEST(BackgroundWorker, WaitForAClientWithNothingQueuedReturnsAtOnce) {
  os::BackgroundWorker pool(L"IdleWaitTest");
  pool.Start(1, os::kThreadPriorityNormal, 0);
  int client = 0;
  pool.Wait(&client);
  pool.Stop();
  pool.Wait(&client);  // not running: returns as well
}

TEST(BackgroundWorker, WaitReturnsOnlyWhenTheClientsWorkIsDone) {
  os::BackgroundWorker pool(L"WaitTest");
  pool.Start(2, os::kThreadPriorityNormal, 0);
  int client = 0, other = 0;
  Flag release;
  std::atomic<bool> done{false};
  // Occupies one of the two workers until release is set, leaving the other free to serve the
  // second client.
  ASSERT_TRUE(pool.AddWorkflow(&client, [&] {
    release.WaitFor();
    done = true;
  }));
  ASSERT_TRUE(pool.AddWorkflow(&other, [] {}));
  pool.Wait(&other);  // another client's wait is not held up
  EXPECT_FALSE(done.load());
  auto waiter = std::async(std::launch::async, [&] { pool.Wait(&client); });
  // A timeout is the wanted result here: Wait must still be blocked. The check does not end the
  // test on failure, so release is set either way and the future's destructor can finish.
  EXPECT_EQ(waiter.wait_for(30ms), std::future_status::timeout);
  release.Set();
  ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(done.load());
}

TEST(BackgroundWorker, StartOnAStartedPoolKeepsItsThreads) {
  os::BackgroundWorker pool(L"StartTwiceTest");
  pool.Start(2, os::kThreadPriorityNormal, 0);
  pool.Start(5, os::kThreadPriorityNormal, 0);
  EXPECT_TRUE(pool.IsStarted());
  // The second call asked for 5 threads, yet the count stays at the 2 of the first.
  EXPECT_EQ(pool.GetThreadCount(), 2u);
  pool.Stop();
  EXPECT_FALSE(pool.IsStarted());
  EXPECT_EQ(pool.GetThreadCount(), 0u);
}

TEST(BackgroundWorker, WorkflowsAreRefusedVisiblyWhileThePoolIsNotRunning) {
  TestSupport::LogCapture capture{TestSupport::LogCapture::Filters::kLift};
  os::BackgroundWorker pool(L"RefuseTest");
  int client = 0;
  std::atomic<int> runs{0};

  EXPECT_FALSE(pool.AddWorkflow(&client, [&] { ++runs; }));
  EXPECT_TRUE(capture.WaitFor(L"BgWorker: RefuseTest: Workflow refused: the pool is not running", 1));
  EXPECT_FALSE(pool.AddWorkflow(&client, [&] { ++runs; }));
  EXPECT_EQ(pool.GetRefusedCount(), 2u);

  pool.Start(1, os::kThreadPriorityNormal, 0);
  EXPECT_TRUE(capture.WaitFor(L"BgWorker: RefuseTest: 2 workflows were refused while the pool was not running", 1));
  EXPECT_TRUE(pool.AddWorkflow(&client, [&] { ++runs; }));
  pool.Wait(&client);
  // Only the accepted workflow ran; the two refused ones were dropped, not kept for the start.
  EXPECT_EQ(runs.load(), 1);

  pool.Stop();
  EXPECT_FALSE(pool.AddWorkflow(&client, [&] { ++runs; }));
  // The count is a running total that Start does not clear: two refusals before the first start
  // plus this one make 3.
  EXPECT_EQ(pool.GetRefusedCount(), 3u);
  pool.Start(1, os::kThreadPriorityNormal, 0);
  EXPECT_TRUE(pool.AddWorkflow(&client, [&] { ++runs; }));
  pool.Wait(&client);
  EXPECT_EQ(runs.load(), 2);
  EXPECT_FALSE(pool.AddWorkflow(&client, std::function<void()>()));  // nothing to run
}

TEST(BackgroundWorker, StopReleasesAClientWaitingForWorkNoWorkerTook) {
  os::BackgroundWorker pool(L"StopWaitTest");
  pool.Start(0, os::kThreadPriorityNormal, 0);  // started, but nobody takes the work
  int client = 0;
  std::atomic<int> runs{0};
  ASSERT_TRUE(pool.AddWorkflow(&client, [&] { ++runs; }));
  auto waiter = std::async(std::launch::async, [&] { pool.Wait(&client); });
  EXPECT_EQ(waiter.wait_for(30ms), std::future_status::timeout);
  pool.Stop();
  ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
  // Stop released the waiter without running the queued workflow.
  EXPECT_EQ(runs.load(), 0);

  // The work stayed queued and runs once the pool has workers again.
  pool.Start(1, os::kThreadPriorityNormal, 0);
  pool.Wait(&client);
  EXPECT_EQ(runs.load(), 1);
}

// In a process that may not use real-time scheduling, time-critical workers
// run at normal priority and the process says so once, however many
// threads asked: two pools of two workers, one line. Run in a child process
// that gives up the privilege first (the tests may run as root).
int TimeCriticalWorkersWithoutThePrivilege() {
  TestSupport::LogCapture capture{TestSupport::LogCapture::Filters::kLift};
  // All three user ids change, so the process cannot switch back to root. The codes from 100 up
  // tell which step failed and stay apart from the expected result of 1.
  if (geteuid() == 0 && setresuid(65534, 65534, 65534) != 0) return 100;
  rlimit none{0, 0};
  if (setrlimit(RLIMIT_RTPRIO, &none) != 0) return 101;
  // The pool is destroyed at the end of each round, so the second one starts new threads in the
  // same process. The two "Ended" lines awaited below come one from each round.
  for (int round = 0; round < 2; ++round) {
    os::BackgroundWorker pool(L"RealtimeTest");
    pool.Start(2, os::kThreadPriorityTimeCritical, 0);
    int client = 0;
    std::atomic<bool> ran{false};
    if (!pool.AddWorkflow(&client, [&] { ran = true; })) return 102;
    pool.Wait(&client);
    if (!ran.load()) return 103;
  }
  if (!capture.WaitFor(L"BgWorker: RealtimeTest: Thread 01: Ended", 2)) return 104;
  return static_cast<int>(capture.Count(L"Can not set realtime priority"));
}

TEST(BackgroundWorkerDeathTest, TimeCriticalWorkersWithoutThePrivilegeRunAndSaySoOnce) {
  // This style runs the test program afresh for the child, so a once-per-process message already
  // written by an earlier test cannot hide the one counted here.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(TimeCriticalWorkersWithoutThePrivilege()), ::testing::ExitedWithCode(1), "");
}

TEST(BackgroundWorker, MinuteStatisticsLineCarriesTheRegisteredErrorsOnce) {
  // Five seconds into a minute of 2026; each step below is a whole minute.
  diag::ManualStatisticsClock clock(17672652050000000LL);
  // Installed before the pool is built and, by reverse destruction, removed after it is gone.
  diag::ScopedStatisticsClock useClock(&clock);
  TestSupport::LogCapture capture{TestSupport::LogCapture::Filters::kLift};
  os::BackgroundWorker pool(L"StatsTest");
  pool.Start(1, os::kThreadPriorityNormal, 0);
  int client = 0;
  const std::wstring lineStart = L"STATISTICS: BgWorker: StatsTest (mks): steps=";

  // The first batch only starts the minute.
  ASSERT_TRUE(pool.AddWorkflow(&client, [] {}));
  pool.Wait(&client);

  clock.AdvanceMs(60'000);
  // Three registrations between two batches must appear as one total, 3, in the line that the next
  // batch brings out.
  pool.RegisterClient(L"BufferProcessingTimeout");
  pool.RegisterClient(L"BufferProcessingTimeout");
  pool.RegisterClient(L"BufferProcessingTimeout");
  ASSERT_TRUE(pool.AddWorkflow(&client, [] {}));
  pool.Wait(&client);
  ASSERT_TRUE(capture.WaitFor(lineStart, 1));

  clock.AdvanceMs(60'000);
  ASSERT_TRUE(pool.AddWorkflow(&client, [] {}));
  pool.Wait(&client);
  ASSERT_TRUE(capture.WaitFor(lineStart, 2));
  pool.Stop();

  const std::vector<std::wstring> lines = capture.Matching(lineStart);
  ASSERT_EQ(lines.size(), 2u);
  const std::wstring errorPart = L"\r\nError: BufferProcessingTimeout=3";
  // Guards the subtraction below, which is unsigned and would wrap for a line shorter than the
  // error part.
  ASSERT_GE(lines[0].size(), errorPart.size());
  EXPECT_EQ(lines[0].substr(lines[0].size() - errorPart.size()), errorPart) << lines[0];
  // The first line counts the opening batch and the one after the first advance, hence 2; the
  // third batch stands alone in the second line, hence 1. The trailing space keeps 2 from matching
  // 20.
  EXPECT_NE(lines[0].find(L"steps=2 "), std::wstring::npos) << lines[0];
  EXPECT_EQ(lines[1].find(L"Error: "), std::wstring::npos) << lines[1];
  EXPECT_NE(lines[1].find(L"steps=1 "), std::wstring::npos) << lines[1];
  // The running total survives the statistics line.
  EXPECT_EQ(pool.GetErrorCount(L"BufferProcessingTimeout"), 3u);
  EXPECT_EQ(pool.GetErrorCount(L"Other"), 0u);
}

}  // namespace
