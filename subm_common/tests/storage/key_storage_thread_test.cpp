/*
 * Checks that work on the brain's storage ends up on the brain thread, whichever thread asks for
 * it. The proxy carries calls from other threads over and waits for the result; a direct call to
 * the storage from a wrong thread is carried over too, but is also reported in the log. The tests
 * use synchronous brain calls both to run code on that thread and to wait for work queued earlier,
 * and they read shared results after such a call or a join. The last tests cover the times before
 * Start and after Stop, when there is no brain thread to keep to.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "../support/LogCapture.h"
#include "../brain/test_brain.h"
#include "core/MyThread.h"
#include "storage/KeyStorageProxy.h"
#include "storage/KeyStorageSelfCheck.h"
#include "test_records.h"

namespace {

using namespace std::chrono_literals;
using namespace TestRecords;
using Storage::NotifyStruct;
using TestSupport::Gate;

// Has to match the logged text. If the wording changed in the storage alone, the test that expects
// no report would go on passing without checking anything.
const std::wstring kReport = L"ASSERT(_storageQueueThreadId == cur_thread_id)";

// Brains of these tests start with an empty storage (Init stores the brain's
// configuration); TestBrain gives each its own program folder.
Core::BaseBrainParams EmptyStorageParams() {
  Core::BaseBrainParams params;
  params.ClearStorage = true;
  params.NoTickEvents = true;
  return params;
}

class StorageThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Core::BaseBrainParams params = EmptyStorageParams();
    brain_ = std::make_unique<TestSupport::TestBrain>(params);
    ASSERT_TRUE(brain_->Init().IsOk());
    ASSERT_TRUE(brain_->Start().IsOk());
    storage_ = brain_->GetStorage();
    proxy_ = brain_->GetStorageProxy();
    // The queue's thread-start handler has told the storage its thread.
    brain_->DoVoidFuncSync([] {});
  }
  void TearDown() override {
    brain_->Stop();
    brain_->Deinit();
  }

  // The cast holds because the brain's storage object is a KeyStorageSelfCheck; it gives access to
  // the remembered thread id, which the plain interface does not offer here.
  Storage::KeyStorageSelfCheck& SelfCheck() { return static_cast<Storage::KeyStorageSelfCheck&>(*storage_); }

  std::unique_ptr<TestSupport::TestBrain> brain_;
  std::shared_ptr<Storage::IKeyStorage> storage_;
  std::shared_ptr<Storage::IKeyStorage> proxy_;
};

TEST_F(StorageThreadTest, StorageKnowsTheBrainThread) {
  EXPECT_NE(SelfCheck().GetStorageQueueThreadId(), 0u);
  uint32_t onBrain = 0;
  brain_->DoVoidFuncSync([&] { onBrain = os::GetCurrentThreadId(); });
  EXPECT_EQ(SelfCheck().GetStorageQueueThreadId(), onBrain);
}

TEST_F(StorageThreadTest, ProxyFromAnotherThreadRunsOnTheBrainThread) {
  std::thread::id notifiedOn;
  std::vector<std::wstring> keys;
  // Subscribing directly on the storage is done on the brain thread, since the same call from the
  // test thread would count as a wrong-thread call.
  brain_->DoVoidFuncSync([&] {
    storage_->SubscribeKey(L"p", [&](const std::vector<NotifyStruct>& list) {
      notifiedOn = std::this_thread::get_id();
      keys.push_back(list[0].Key);
    });
  });
  std::thread other([&] {
    auto info = Storage::MakeSystemOperationInfo(L"Test::FromOtherThread");
    // Returns after the brain thread has stored the value and run the subscribers, so the reads
    // below find it without further waiting.
    proxy_->SetValue(L"p", MakePoint(1, 2), info);
    auto point = Storage::GetValue<Point>(proxy_, L"p");
    // A failed ASSERT leaves just this lambda, so the thread still ends and can be joined.
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->y, 2);
    EXPECT_EQ(proxy_->GetCount(), 1u);
    EXPECT_FALSE(proxy_->IsEmpty());
    Storage::KeyValuePairs pairs;
    EXPECT_TRUE(proxy_->GetKeyValuesByType(pairs, L"TestPoint"));
    std::vector<std::shared_ptr<Storage::ValueBase>> values;
    EXPECT_TRUE(proxy_->GetValuesByType(values, L"TestPoint"));
    int walked = 0;
    proxy_->ForEachValue([&](const std::wstring&, std::shared_ptr<const Storage::ValueBase>) { return ++walked > 0; });
    EXPECT_EQ(walked, 1);
  });
  other.join();
  EXPECT_EQ(notifiedOn, brain_->GetBrainThreadId());
  EXPECT_EQ(keys, (std::vector<std::wstring>{L"p"}));
}

TEST_F(StorageThreadTest, ProxyHasNoContext) {
  auto context = Storage::MakeSystemOperationInfo(L"Test::Context");
  brain_->DoVoidFuncSync([&] { EXPECT_TRUE(storage_->SetContext(context)); });
  std::thread other([&] {
    // The context in force belongs to work on the brain thread. Through the proxy it can be
    // neither seen, replaced nor reset, so another thread cannot disturb an operation that is
    // under way.
    EXPECT_FALSE(proxy_->SetContext(Storage::MakeOperationInfo()));
    EXPECT_EQ(proxy_->GetContext(), nullptr);
    Storage::ContextScope scope = proxy_->MakeContextScope(Storage::MakeOperationInfo());
    EXPECT_FALSE(scope.Owns());
    proxy_->ResetContext();
  });
  other.join();
  brain_->DoVoidFuncSync([&] {
    EXPECT_EQ(storage_->GetContext(), context);
    storage_->ResetContext();
  });
}

TEST_F(StorageThreadTest, ProxyCallOnTheBrainThreadRunsAtOnce) {
  bool stored = false;
  brain_->DoVoidFuncSync([&] {
    // Queueing this and waiting for it would make the brain thread wait for itself until the reply
    // timeout; the proxy runs the call directly instead.
    proxy_->SetValue(L"k", MakeLabel(L"x"), nullptr);
    stored = proxy_->GetValue(L"k") != nullptr;
  });
  EXPECT_TRUE(stored);
}

TEST_F(StorageThreadTest, ProxyDeleteAllValuesAnnouncesAndKeepsSubscriptions) {
  // Atomic because the callback adds to it on the brain thread while the test thread reads it. It
  // counts changes, not calls: 2 stored, 2 removed and 1 stored again give 5.
  std::atomic<int> announced{0};
  proxy_->SubscribeAll([&](const std::vector<NotifyStruct>& list) { announced += static_cast<int>(list.size()); });
  proxy_->SetValues({{L"a", MakePoint(1, 1)}, {L"b", MakeLabel(L"b")}}, nullptr);
  EXPECT_EQ(announced.load(), 2);
  proxy_->DeleteAllValues();
  EXPECT_EQ(announced.load(), 4);
  EXPECT_TRUE(proxy_->IsEmpty());
  proxy_->SetValue(L"c", MakePoint(3, 3), nullptr);
  EXPECT_EQ(announced.load(), 5);
}

TEST_F(StorageThreadTest, ProxyTimeOutIsAFailureAndNothingIsStored) {
  TestSupport::LogCapture capture;
  brain_->SetReplyTimeout(200ms);
  Gate blocked;
  Gate release;
  // The queued function holds the brain thread: blocked tells the test that it has begun, and
  // release lets it end.
  brain_->DoVoidFuncAsync([&] {
    blocked.Open();
    release.Wait();
  });
  // From here the brain thread is known to be stuck, so the next three calls cannot be answered
  // and each runs into the 200 ms limit.
  ASSERT_TRUE(blocked.Wait());
  EXPECT_THROW(proxy_->IsEmpty(), Storage::ReplyTimeoutError);
  EXPECT_THROW(proxy_->SetValue(L"late", MakePoint(1, 1), nullptr), Storage::ReplyTimeoutError);
  EXPECT_THROW(proxy_->GetValue(L"late"), Storage::ReplyTimeoutError);
  release.Open();
  // The normal limit is restored first, so that the check below waits for the thread to catch up
  // and does not time out itself.
  brain_->SetReplyTimeout(Core::BaseBrain::kDefaultReplyTimeout);
  EXPECT_EQ(proxy_->GetValue(L"late"), nullptr);  // the timed-out store never ran
  ASSERT_TRUE(capture.HasLog());
  EXPECT_TRUE(capture.WaitFor(L"Reply timeout", 3));
}

TEST_F(StorageThreadTest, WrongThreadCallIsReportedOnceAndRunsOnTheStorageThread) {
  TestSupport::LogCapture capture;
  ASSERT_TRUE(capture.HasLog());
  // Counts are compared with this starting value, so reports already in the log do not matter.
  const size_t before = capture.Count(kReport);
  std::thread::id notifiedOn;
  brain_->DoVoidFuncSync([&] {
    storage_->SubscribeKey(L"w", [&](const std::vector<NotifyStruct>&) { notifiedOn = std::this_thread::get_id(); });
  });

  std::thread wrong([&] {
    storage_->SetValue(L"w", MakePoint(7, 7), nullptr);  // report 1
    auto value = storage_->GetValue(L"w");               // report 2
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(storage_->GetCount(), 1u);  // report 3
  });
  wrong.join();
  EXPECT_EQ(notifiedOn, brain_->GetBrainThreadId());
  EXPECT_TRUE(capture.WaitFor(kReport, before + 3));
  // Waiting for three reports cannot show a fourth, so the count is taken again after a pause that
  // lets late lines arrive.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(capture.Count(kReport), before + 3);

  // The brain thread's own calls are not reported.
  brain_->DoVoidFuncSync([&] { storage_->GetValue(L"w"); });
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(capture.Count(kReport), before + 3);
}

TEST_F(StorageThreadTest, WrongThreadCallsDoNotRaceTheBrainThread) {
  // The brain thread and another thread both store many values; every call
  // of the other thread is brought onto the brain thread, so the store's
  // indexes stay whole.
  constexpr int kCount = 300;
  std::thread wrong([&] {
    for (int i = 0; i < kCount; ++i) storage_->SetValue(L"w" + std::to_wstring(i), MakePoint(i, i), nullptr);
  });
  for (int i = 0; i < kCount; ++i) {
    brain_->DoVoidFuncAsync([this, i] { storage_->SetValue(L"b" + std::to_wstring(i), MakeLabel(L"b"), nullptr); });
  }
  wrong.join();
  // Waits for the stores queued by the loop above before anything is counted.
  brain_->DoVoidFuncSync([] {});
  size_t count = 0;
  brain_->DoVoidFuncSync([&] { count = storage_->GetCount(); });
  // The keys w0 to w299 and b0 to b299 do not overlap, so exactly 600 values must be there; fewer
  // would mean that a store was lost.
  EXPECT_EQ(count, static_cast<size_t>(2 * kCount));
}

TEST_F(StorageThreadTest, SubscriberExceptionReachesTheProxyCaller) {
  proxy_->SubscribeKey(L"bad", [](const std::vector<NotifyStruct>&) { throw std::runtime_error("subscriber"); });
  std::thread other([&] {
    // The exception is thrown on the brain thread and handed to the thread that waits in the
    // proxy. The brain thread goes on working, as the answered GetValue below shows.
    EXPECT_THROW(proxy_->SetValue(L"bad", MakePoint(1, 1), nullptr), std::runtime_error);
    EXPECT_NE(proxy_->GetValue(L"bad"), nullptr);  // the change stays applied
  });
  other.join();
}

TEST(StorageThreadLifeCycle, StorageOutlivesTheBrain) {
  std::shared_ptr<Storage::IKeyStorage> storage;
  {
    Core::BaseBrainParams params = EmptyStorageParams();
    TestSupport::TestBrain brain(params);
    ASSERT_TRUE(brain.Init().IsOk());
    ASSERT_TRUE(brain.Start().IsOk());
    storage = brain.GetStorage();
    brain.Stop();
    brain.Deinit();
  }
  // The caller's shared pointer keeps the storage alive after the brain is gone. With no brain
  // thread left to carry the call to, it runs on the calling thread.
  std::thread other([&] { storage->SetValue(L"k", MakeLabel(L"after the brain"), nullptr); });
  other.join();
  EXPECT_NE(storage->GetValue(L"k"), nullptr);
}

TEST(StorageThreadLifeCycle, NoReportBeforeStartAndAfterStop) {
  TestSupport::LogCapture capture;
  ASSERT_TRUE(capture.HasLog());
  const size_t before = capture.Count(kReport);
  Core::BaseBrainParams params = EmptyStorageParams();
  TestSupport::TestBrain brain(params);
  ASSERT_TRUE(brain.Init().IsOk());
  auto storage = brain.GetStorage();
  storage->SetValue(L"k", MakePoint(1, 1), nullptr);  // before Start: the initialising thread
  ASSERT_TRUE(brain.Start().IsOk());
  brain.Stop();
  // Stop sets the remembered thread id back to 0. With no thread to compare against, the calls
  // below are neither reported nor carried over.
  EXPECT_EQ(static_cast<Storage::KeyStorageSelfCheck&>(*storage).GetStorageQueueThreadId(), 0u);
  EXPECT_NE(storage->GetValue(L"k"), nullptr);            // after Stop: the caller's thread
  EXPECT_NE(brain.GetStorageProxy()->GetValue(L"k"), nullptr);  // the proxy runs it directly
  brain.Deinit();
  // Gives a late report time to reach the log before the count is compared.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(capture.Count(kReport), before);
}

}  // namespace
