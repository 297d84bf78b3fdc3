// Web::Restinio::RequestQueue with real worker threads: one worker is held
// in a job until the test lets it go, so what waits behind it is known.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "db_service/core/RequestQueue.h"

namespace {

using namespace std::chrono_literals;
using Web::Restinio::RequestQueue;

// What the jobs were told, in the order they were told it.
class Journal {
 public:
  RequestQueue::Job Job(std::string name) {
    return [this, name](RequestQueue::Turn turn) {
      std::lock_guard<std::mutex> lock(mutex_);
      entries_.push_back((turn == RequestQueue::Turn::kRun ? "run " : "refused ") + name);
    };
  }
  std::vector<std::string> Entries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> entries_;
};

// A job that holds its worker until Release.
class Holder {
 public:
  RequestQueue::Job Job() {
    return [this](RequestQueue::Turn) {
      started_.set_value();
      released_.wait();
    };
  }
  bool WaitStarted() { return startedFuture_.wait_for(10s) == std::future_status::ready; }
  void Release() { release_.set_value(); }

 private:
  std::promise<void> started_;
  std::future<void> startedFuture_ = started_.get_future();
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
};

TEST(RequestQueue, BoundedInOrderAndRefusedWhenClosed) {
  Journal journal;
  Holder holder;
  RequestQueue queue(L"QueueTest", 1, 3);
  queue.Start();
  ASSERT_EQ(queue.Add(holder.Job()), RequestQueue::Added::kQueued);
  ASSERT_TRUE(holder.WaitStarted());
  struct Row {
    std::string name;
    RequestQueue::Added added;
  };
  const Row rows[] = {
      {"a", RequestQueue::Added::kQueued},
      {"b", RequestQueue::Added::kQueued},
      {"c", RequestQueue::Added::kQueued},
      {"over the bound", RequestQueue::Added::kFull},
  };
  for (const Row& row : rows) EXPECT_EQ(queue.Add(journal.Job(row.name)), row.added) << row.name;
  EXPECT_EQ(queue.Waiting(), 3u);

  holder.Release();
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (journal.Entries().size() < 3 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"run a", "run b", "run c"}));

  // Held again, with two waiting: the close refuses those two at once, on
  // this thread, and every later job.
  Holder again;
  ASSERT_EQ(queue.Add(again.Job()), RequestQueue::Added::kQueued);
  ASSERT_TRUE(again.WaitStarted());
  EXPECT_EQ(queue.Add(journal.Job("d")), RequestQueue::Added::kQueued);
  EXPECT_EQ(queue.Add(journal.Job("e")), RequestQueue::Added::kQueued);
  queue.Close();
  EXPECT_EQ(queue.Add(journal.Job("late")), RequestQueue::Added::kClosed);
  EXPECT_EQ(queue.Waiting(), 0u);
  EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"run a", "run b", "run c", "refused d", "refused e"}));
  again.Release();
  queue.Join();
  EXPECT_EQ(journal.Entries().size(), 5u);
}

}  // namespace
