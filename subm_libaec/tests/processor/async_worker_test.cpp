#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../support/TaggedFrames.h"
#include "../support/TestEngines.h"
#include "aec/AudioProcessorAsync.h"
#include "brain/BackgroundWorker.h"
#include "core/MyThread.h"

namespace {

using namespace Media::AudioProcessing;
using namespace std::chrono_literals;
using AecTest::CopyingEngine;
using AecTest::GatedEngine;
using AecTest::PushTaggedFrames;
using media::AudioCodecType;
using media::AudioFormat;

constexpr uint32_t kRate = 16000;
constexpr uint32_t kChannels = 2;

AudioProcessorSettings AsyncSettings(std::shared_ptr<os::BackgroundWorker> worker, bool skip) {
  AudioProcessorSettings settings;
  settings.mode = ProcessorMode::Async;
  settings.engineType = EngineType::None;
  settings.captureFormat = settings.renderFormat = settings.outputFormat =
      AudioFormat(AudioCodecType::PCM32Float, kRate, kChannels);
  settings.worker = std::move(worker);
  settings.skipFrameWhenBusy = skip;
  return settings;
}

std::shared_ptr<os::BackgroundWorker> MakeWorker(const wchar_t* name, uint64_t threads) {
  auto worker = std::make_shared<os::BackgroundWorker>(name);
  worker->Start(threads, os::kThreadPriorityNormal, 0);
  return worker;
}

// Every frame 1..frames was delivered exactly once, processed (negative) or
// passed through (positive), apart from the frames still inside; silence
// comes only before the first frame. Returns how many came processed.
int ExpectEveryFrameOnce(const std::vector<int>& delivered, int frames, const std::string& name) {
  std::map<int, int> seen;
  int processed = 0;
  bool started = false;
  for (size_t push = 0; push < delivered.size(); ++push) {
    const int tag = delivered[push];
    if (tag == 0) {
      EXPECT_FALSE(started) << name << ": silence after the first frame, push " << push + 1;
      continue;
    }
    started = true;
    if (tag < 0 && -tag <= frames) ++processed;
    EXPECT_EQ(++seen[std::abs(tag)], 1) << name << ": frame " << std::abs(tag) << " delivered twice";
  }
  for (int frame = 1; frame <= frames; ++frame) {
    EXPECT_EQ(seen.count(frame), 1u) << name << ": frame " << frame << " never delivered";
    if (seen.count(frame) == 0) break;
  }
  return processed;
}

// Pushes `frames` tagged frames and then, after Stop, flush frames until
// every tagged frame has had its chance to come out.
std::vector<int> RunAndFlush(AudioProcessorAsync& processor, int frames) {
  std::vector<int> delivered = PushTaggedFrames(processor, 1, frames, kRate, kChannels);
  for (int flush = 1; flush <= 3; ++flush) {
    processor.Stop();
    const std::vector<int> more = PushTaggedFrames(processor, frames + flush, frames + flush, kRate, kChannels);
    delivered.insert(delivered.end(), more.begin(), more.end());
  }
  return delivered;
}

TEST(AudioProcessorAsync, BusyWorkerPassesTheFrameThroughAndCountsATimeout) {
  auto worker = MakeWorker(L"TimeoutTest", 1);
  const AudioProcessorSettings settings = AsyncSettings(worker, true);
  auto engine = std::make_unique<GatedEngine>(settings);
  GatedEngine* const gated = engine.get();
  AudioProcessorAsync processor(settings, std::move(engine));

  // Frame 1 goes to the worker and is held there.
  EXPECT_EQ(PushTaggedFrames(processor, 1, 1, kRate, kChannels), (std::vector<int>{0}));
  ASSERT_TRUE(gated->WaitUntilHolding());
  EXPECT_FALSE(processor.IsIdle());
  // Frames 2 and 3 find it busy: each passed through, each counted.
  EXPECT_EQ(PushTaggedFrames(processor, 2, 3, kRate, kChannels), (std::vector<int>{0, 2}));
  EXPECT_EQ(worker->GetErrorCount(L"BufferProcessingTimeout"), 2u);
  EXPECT_EQ(processor.GetSkippedFrameCount(), 2u);

  gated->Open();
  processor.Stop();
  EXPECT_TRUE(processor.IsIdle());
  // Frame 4 goes to the worker; the processed frame 1 comes out after the
  // skipped frame 3, then frame 4.
  std::vector<int> delivered;
  for (int frame = 4; frame <= 6; ++frame) {
    delivered.push_back(PushTaggedFrames(processor, frame, frame, kRate, kChannels).front());
    processor.Stop();
  }
  EXPECT_EQ(delivered, (std::vector<int>{3, -1, -4}));
  EXPECT_EQ(worker->GetErrorCount(L"BufferProcessingTimeout"), 2u);
  EXPECT_EQ(gated->Processed(), 4);  // frames 1, 4, 5 and 6
}

TEST(AudioProcessorAsync, WithoutSkippingTheCallerWaitsForTheWorker) {
  auto worker = MakeWorker(L"WaitTest", 1);
  const AudioProcessorSettings settings = AsyncSettings(worker, false);
  auto engine = std::make_unique<GatedEngine>(settings);
  GatedEngine* const gated = engine.get();
  AudioProcessorAsync processor(settings, std::move(engine));

  EXPECT_EQ(PushTaggedFrames(processor, 1, 1, kRate, kChannels), (std::vector<int>{0}));
  ASSERT_TRUE(gated->WaitUntilHolding());
  // The push that completes frame 2 waits until frame 1 is done.
  auto push = std::async(std::launch::async, [&] { return PushTaggedFrames(processor, 2, 2, kRate, kChannels); });
  EXPECT_EQ(push.wait_for(100ms), std::future_status::timeout);
  gated->Release();
  ASSERT_EQ(push.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(push.get(), (std::vector<int>{0}));
  gated->Open();
  EXPECT_EQ(PushTaggedFrames(processor, 3, 4, kRate, kChannels), (std::vector<int>{-1, -2}));
  EXPECT_EQ(worker->GetErrorCount(L"BufferProcessingTimeout"), 0u);
}

TEST(AudioProcessorAsync, TenThousandFramesWithAFastWorker) {
  constexpr int kFrames = 10'000;
  for (bool skip : {true, false}) {
    auto worker = MakeWorker(L"FastTest", 2);
    const AudioProcessorSettings settings = AsyncSettings(worker, skip);
    AudioProcessorAsync processor(settings, std::make_unique<CopyingEngine>(settings, -1.0f));
    const std::vector<int> delivered = RunAndFlush(processor, kFrames);
    const std::string name = skip ? "fast, skipping" : "fast, waiting";
    const int processed = ExpectEveryFrameOnce(delivered, kFrames, name);
    EXPECT_EQ(uint64_t(processed) + processor.GetSkippedFrameCount(), uint64_t(kFrames)) << name;
    EXPECT_EQ(worker->GetErrorCount(L"BufferProcessingTimeout"), processor.GetSkippedFrameCount()) << name;
    if (!skip) {
      EXPECT_EQ(processed, kFrames) << name;
    }
  }
}

TEST(AudioProcessorAsync, TenThousandFramesWithASlowWorker) {
  constexpr int kFrames = 10'000;
  for (bool skip : {true, false}) {
    auto worker = MakeWorker(L"SlowTest", 1);
    const AudioProcessorSettings settings = AsyncSettings(worker, skip);
    // Waiting, every frame costs the pause: keep that run short.
    const auto pause = skip ? 2ms : 200us;
    AudioProcessorAsync processor(settings, std::make_unique<CopyingEngine>(settings, -1.0f, pause));
    const std::vector<int> delivered = RunAndFlush(processor, kFrames);
    const std::string name = skip ? "slow, skipping" : "slow, waiting";
    const int processed = ExpectEveryFrameOnce(delivered, kFrames, name);
    if (skip) {
      // Pushing takes far less than 2 ms a frame: most frames find it busy.
      EXPECT_GT(processor.GetSkippedFrameCount(), uint64_t(kFrames / 2)) << name;
      EXPECT_EQ(worker->GetErrorCount(L"BufferProcessingTimeout"), processor.GetSkippedFrameCount()) << name;
    } else {
      EXPECT_EQ(processed, kFrames) << name;
      EXPECT_EQ(processor.GetSkippedFrameCount(), 0u) << name;
    }
  }
}

TEST(AudioProcessorAsync, TenThousandFramesWithAStoppedWorker) {
  constexpr int kFrames = 10'000;
  for (bool skip : {true, false}) {
    // Never started: every frame is refused and passed through, at once.
    auto worker = std::make_shared<os::BackgroundWorker>(L"StoppedTest");
    const AudioProcessorSettings settings = AsyncSettings(worker, skip);
    AudioProcessorAsync processor(settings, std::make_unique<CopyingEngine>(settings, -1.0f));
    const std::vector<int> delivered = RunAndFlush(processor, kFrames);
    const std::string name = skip ? "stopped, skipping" : "stopped, waiting";
    EXPECT_EQ(ExpectEveryFrameOnce(delivered, kFrames, name), 0) << name;
    EXPECT_TRUE(processor.IsIdle()) << name;
    EXPECT_EQ(processor.GetRefusedFrameCount(), uint64_t(kFrames + 3)) << name;
    // The refusals log one line and count the rest; none is a timeout.
    EXPECT_EQ(worker->GetErrorCount(L"BufferProcessingTimeout"), 0u) << name;
  }
}

TEST(AudioProcessorAsync, WorkerStoppedAndRestartedWhileFramesFlow) {
  constexpr int kFrames = 10'000;
  for (bool skip : {true, false}) {
    auto worker = MakeWorker(L"StopStartTest", 2);
    const AudioProcessorSettings settings = AsyncSettings(worker, skip);
    AudioProcessorAsync processor(settings, std::make_unique<CopyingEngine>(settings, -1.0f, 50us));
    std::atomic<int> pushed{0};
    std::atomic<int> roundsBegun{0};
    // Another thread stops the pool at frame 2500, starts it at 5000 and
    // stops it at 7500, while the frames keep coming.
    std::thread switcher([&] {
      for (int round = 1; round <= 3; ++round) {
        while (pushed.load() < round * 2500) std::this_thread::sleep_for(100us);
        roundsBegun.store(round);
        if (round % 2 == 1) {
          worker->Stop();
        } else {
          worker->Start(2, os::kThreadPriorityNormal, 0);
        }
      }
    });
    std::vector<int> delivered;
    for (int frame = 1; frame <= kFrames; ++frame) {
      const std::vector<int> one = PushTaggedFrames(processor, frame, frame, kRate, kChannels);
      delivered.push_back(one.front());
      pushed.store(frame);
      // The switcher begins each round before the frames run far ahead.
      if (frame % 2500 == 0) {
        while (roundsBegun.load() < frame / 2500 && frame / 2500 <= 3) std::this_thread::sleep_for(100us);
      }
    }
    switcher.join();
    for (int flush = 1; flush <= 3; ++flush) {
      processor.Stop();
      delivered.push_back(PushTaggedFrames(processor, kFrames + flush, kFrames + flush, kRate, kChannels).front());
    }
    const std::string name = skip ? "stop and start, skipping" : "stop and start, waiting";
    ExpectEveryFrameOnce(delivered, kFrames, name);
    EXPECT_GT(processor.GetRefusedFrameCount(), 0u) << name;
  }
}

TEST(AudioProcessorAsync, JobLeftInAStoppedPoolDoesNothingAfterTheProcessorIsGone) {
  // A pool started without threads queues jobs and never runs them.
  auto worker = MakeWorker(L"StaleJobTest", 0);
  for (bool skip : {true, false}) {
    const AudioProcessorSettings settings = AsyncSettings(worker, skip);
    auto engine = std::make_unique<CopyingEngine>(settings, -1.0f);
    {
      AudioProcessorAsync processor(settings, std::move(engine));
      // Frame 1 is queued for ever; frame 2 must neither wait for ever nor
      // lose frame 1.
      const std::vector<int> delivered = PushTaggedFrames(processor, 1, 4, kRate, kChannels);
      EXPECT_EQ(delivered, (std::vector<int>{0, 0, 1, 2})) << (skip ? "skipping" : "waiting");
    }
  }
  worker->Stop();
  // The stale jobs run now, into processors that are gone: they must do
  // nothing (AddressSanitizer watches).
  worker->Start(1, os::kThreadPriorityNormal, 0);
  int client = 0;
  ASSERT_TRUE(worker->AddWorkflow(&client, [] {}));
  worker->Wait(&client);
  worker->Stop();
}

}  // namespace
