#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../../subm_common/tests/support/LogCapture.h"
#include "SoxrTestSupport.h"
#include "core/TextConv.h"
#include "media/AudioBuffer.h"
#include "metrics/Registry.h"
#include "rtp/RtpStretchBufferMetrics.h"
#include "stretch_buf/SoxrStretchBuffer.h"

namespace {

using Media::SoxrStretchBuffer;
using State = Media::SoxrStretchBuffer::State;
using TestSupport::LogCapture;
using namespace SoxrTest;

class SoxrBufferTest : public ::testing::Test {
 protected:
  std::shared_ptr<SoxrStretchBuffer> Make(const Network::RtpReceiverInfo& s) {
    return SoxrStretchBuffer::Create(registry_, {{"device_id", "dev"}, {"comp_id", "soxr_stretch_buffer"}}, s.Name,
                                     s);
  }
  // Pull once so that pushes count, then push until the buffer runs.
  void Start(SoxrStretchBuffer& b, size_t block) {
    bool ok = false;
    Pull(b, block, &ok);
    float next = 1;
    for (int i = 0; i < 100 && b.GetState() != State::Running; ++i) {
      PushRamp(b, next, block);
      next += float(block);
      if (b.Params().SoxrOnPull) Pull(b, block, &ok);
    }
    ASSERT_EQ(b.GetState(), State::Running);
  }

  LogCapture log_{LogCapture::Filters::kLift};
  metrics::Registry registry_;
};

TEST_F(SoxrBufferTest, NothingIsBufferedBeforeBothSidesWereSeen) {
  for (bool onPull : {true, false}) {
    for (int32_t resampler : {-1, 5}) {
      const std::string name = std::string(onPull ? "pull " : "push ") + std::to_string(resampler);
      auto pushFirst = Make(Settings(16000, 1, resampler, onPull));
      EXPECT_TRUE(PushRamp(*pushFirst, 1, 160)) << name;
      EXPECT_TRUE(PushRamp(*pushFirst, 1, 160)) << name;
      EXPECT_EQ(Size(*pushFirst), 0u) << name;

      auto pullFirst = Make(Settings(16000, 1, resampler, onPull));
      bool ok = false;
      EXPECT_TRUE(IsSilent(Pull(*pullFirst, 160, &ok))) << name;
      EXPECT_TRUE(ok) << name;
      EXPECT_TRUE(IsSilent(Pull(*pullFirst, 160, &ok))) << name;
      EXPECT_TRUE(ok) << name;
      EXPECT_EQ(pullFirst->GetState(), State::Filling) << name;
    }
  }
}

TEST_F(SoxrBufferTest, OnPullRunsAtTargetAndDeliversThePushedSamplesInOrder) {
  // No resampler: the collected audio goes into the ring unchanged.
  auto b = Make(Settings(16000, 1, -1, true, 20, 60));  // T = 320 frames
  ASSERT_TRUE(b->IsInitialised());
  EXPECT_FALSE(b->HasResampler());
  bool ok = false;
  Pull(*b, 160, &ok);
  std::vector<float> heard;
  float next = 1;
  int silentPulls = 0;
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(PushRamp(*b, next, 160));
    next += 160;
    const auto out = Pull(*b, 160, &ok);
    EXPECT_TRUE(ok) << i;
    if (IsSilent(out) && heard.empty()) {
      ++silentPulls;
      EXPECT_EQ(b->GetState(), State::Filling) << i;
    } else {
      heard.insert(heard.end(), out.begin(), out.end());
    }
  }
  EXPECT_EQ(silentPulls, 2);
  EXPECT_EQ(b->GetState(), State::Running);
  EXPECT_EQ(heard, Ramp(1, heard.size()));
}

TEST_F(SoxrBufferTest, OnPushBuffersUnresampledInputAndRunsOnAPush) {
  auto b = Make(Settings(16000, 1, -1, false, 20, 60));
  bool ok = true;
  Pull(*b, 160, &ok);
  EXPECT_TRUE(PushRamp(*b, 1, 160));
  EXPECT_EQ(b->GetState(), State::Filling);
  Pull(*b, 160, &ok);
  EXPECT_FALSE(ok);  // filling
  EXPECT_TRUE(PushRamp(*b, 161, 160));
  EXPECT_EQ(b->GetState(), State::Filling);  // 160 frames at the update, 320 after
  EXPECT_TRUE(PushRamp(*b, 321, 160));
  EXPECT_EQ(b->GetState(), State::Running);
  EXPECT_EQ(Size(*b), 480u);
  const auto out = Pull(*b, 480, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(out, Ramp(1, 480));
}

TEST_F(SoxrBufferTest, UnderflowOverflowAndSyncErrorReinitialise) {
  struct Row {
    const char* name;
    bool onPull;
    void (*provoke)(SoxrStretchBuffer&);
    const wchar_t* line;
    bool result;  // of the provoking call
  };
  const Row rows[] = {
      {"on-pull underflow", true,
       [](SoxrStretchBuffer& b) {
         bool ok = true;
         Pull(b, 160, &ok);
         Pull(b, 160, &ok);
         Pull(b, 160, &ok);
         EXPECT_FALSE(ok);
       },
       L"sb.Soxr: Total underflow", false},
      {"on-push underflow", false,
       [](SoxrStretchBuffer& b) {
         bool ok = true;
         for (int i = 0; i < 4; ++i) Pull(b, 160, &ok);
         EXPECT_FALSE(ok);
         EXPECT_EQ(b.GetState(), State::ReinitPending);
         PushRamp(b, 1, 160);  // the push runs the pending re-initialisation
       },
       L"sb.Soxr: Total underflow", false},
      {"on-pull overflow", true,
       [](SoxrStretchBuffer& b) {
         for (int i = 0; i < 8; ++i) PushRamp(b, 1, 160);  // a half holds 60 ms
         EXPECT_FALSE(PushRamp(b, 1, 160));
         bool ok = true;
         Pull(b, 160, &ok);
         EXPECT_FALSE(ok);
       },
       L"sb.Soxr: Total overflow (push)", false},
      {"on-push overflow", false,
       [](SoxrStretchBuffer& b) {
         PushRamp(b, 1, 480);
         EXPECT_FALSE(PushRamp(b, 1, 480));
       },
       L"sb.Soxr: Total overflow", false},
      {"sync error on pull", true,
       [](SoxrStretchBuffer& b) {
         b.OnSyncError();
         bool ok = true;
         Pull(b, 160, &ok);
         EXPECT_FALSE(ok);
       },
       L"sb.Soxr: OnSyncError", false},
      {"sync error on push", false,
       [](SoxrStretchBuffer& b) {
         b.OnSyncError();
         bool ok = false;
         Pull(b, 160, &ok);
         EXPECT_TRUE(ok);  // pending: silence, not a failure
         PushRamp(b, 1, 160);
       },
       L"sb.Soxr: OnSyncError", false},
  };
  for (const Row& row : rows) {
    metrics::Registry registry;
    auto settings = Settings(16000, 1, -1, row.onPull, 20, 60);
    settings.Name = cmn::Utf8ToWide(row.name);
    settings.InitialRatio = 1.001;
    auto b = SoxrStretchBuffer::Create(registry, {}, settings.Name, settings);
    Start(*b, 160);
    b->SetIoRatio(1.5);
    const std::wstring prefix = settings.Name + L".Soxr";
    const size_t reinits = log_.Count(prefix + L": Reinited");
    row.provoke(*b);
    ASSERT_TRUE(log_.WaitFor(settings.Name + std::wstring(row.line).substr(2))) << row.name;
    ASSERT_TRUE(log_.WaitFor(prefix + L": Reinited", reinits + 1)) << row.name;
    EXPECT_EQ(b->GetIoRatio(), 1.001) << row.name;  // back to the initial ratio
  }
}

TEST_F(SoxrBufferTest, ParameterCheckCorrectsAndListsItemsInOrder) {
  const struct {
    uint32_t rate, channels, delay, max;
    double ratio;
    uint64_t targetFrames;
    std::vector<std::wstring> lines;
    const wchar_t* summary;
  } rows[] = {
      {16000, 1, 3, 20, 1.0, 80, {L": Bad init parameter: Stretch buffer target size changed."}, L"buffer target."},
      {16000, 1, 18, 20, 1.0, 240, {L": Bad init parameter: Stretch buffer target size changed."}, L"buffer target."},
      {16000, 1, 5, 8, 1.0, 80, {L": Bad init parameter: Stretch buffer size changed to 20 ms."}, L"buffer size."},
      {44100, 1, 20, 60, 1.0, 882, {L": Frequency is not a multiplier of 1000."}, L"frequency."},
      {0, 0, 20, 60, 3.0, 320,
       {L": Bad init parameter: Stretch buffer frequency is changed from 0 to 16000",
        L": Bad init parameter: Stretch buffer channels amount is changed from 0 to 1.",
        L": Bad init parameter: Initial io ratio is changed to 1."},
       L"frequency, channels amount, initial io ratio."},
      {16000, 1, 20, 60, std::nan(""), 320, {L": Bad init parameter: Initial io ratio is changed to 1."},
       L"initial io ratio."},
  };
  int n = 0;
  for (const auto& row : rows) {
    auto s = Settings(row.rate, row.channels, 5, true, row.delay, row.max);
    s.Name = L"check" + std::to_wstring(n++);
    s.InitialRatio = row.ratio;
    auto b = SoxrStretchBuffer::Create(registry_, {}, s.Name, s);
    EXPECT_TRUE(b->IsInitialised()) << n;
    EXPECT_EQ(b->TargetFrames(), row.targetFrames) << n;
    EXPECT_EQ(b->GetIoRatio(), std::isnan(row.ratio) || row.ratio > 2 ? 1.0 : row.ratio) << n;
    ASSERT_TRUE(log_.Flush(L"--" + s.Name + L"--"));
    const std::wstring prefix = s.Name + L".Soxr";
    for (const std::wstring& line : row.lines) EXPECT_EQ(log_.Count(prefix + line), 1u) << n << " " << line;
    EXPECT_EQ(log_.Count(prefix + L": Bad init parameter: "), row.rate == 44100 ? 0 : row.lines.size()) << n;
    const auto summary = log_.Matching(prefix + L": Your attention is needed to the following parameters: ");
    ASSERT_EQ(summary.size(), 1u) << n;
    EXPECT_EQ(summary[0], prefix + L": Your attention is needed to the following parameters: " + row.summary);
  }
  // A clean set of parameters writes nothing of the kind.
  auto clean = Make(Settings(48000, 2, 5, false, 20, 60));
  ASSERT_TRUE(log_.Flush(L"--clean--"));
  EXPECT_EQ(log_.Count(L"sb.Soxr: Your attention"), 0u);
  EXPECT_EQ(log_.Count(L"sb.Soxr: Soxr StretchBuffer init OK."), 1u);
}

TEST_F(SoxrBufferTest, InitFailuresLeaveTheBufferUninitialised) {
  auto b = Make(Settings(16000, 1, 5, true));
  ErrInfo again = b->Init(Settings(16000, 1, 5, true));
  EXPECT_EQ(again.GetText(), L"SoxrStretchBuffer is already Initialized");
  EXPECT_STREQ(again.GetMethod(), "Media::SoxrStretchBuffer::Init");
  again.SetChecked();

  // A size far beyond any receive delay is refused before it is allocated.
  auto huge = Make(Settings(192000, 200, 20, true, 20, 60000));
  EXPECT_FALSE(huge->IsInitialised());
  EXPECT_FALSE(PushRamp(*huge, 1, 16));
  bool ok = true;
  Pull(*huge, 16, &ok);
  EXPECT_FALSE(ok);
  ASSERT_TRUE(log_.WaitFor(L"Wrong setup parameters for Soxr buffer"));
}

// With the level after each pull held at target + d frames (no resampler,
// equal pushes and pulls), the ratio after some seconds of audio.
double RatioAtDeviation(metrics::Registry& registry, size_t deviation, int seconds, bool estimator,
                        double initialRatio) {
  auto s = Settings(16000, 1, -1, true, 20, 100);  // T = 320
  s.Name = L"ratio";
  s.LogSwitch = false;
  s.RealRatioEstimation = estimator;
  s.InitialRatio = initialRatio;
  auto b = SoxrStretchBuffer::Create(registry, {}, s.Name, s);
  bool ok = false;
  Pull(*b, 160, &ok);
  PushRamp(*b, 1, 320 + deviation);
  Pull(*b, 160, &ok);  // filling: the block goes into the ring
  for (int i = 0; i < seconds * 100; ++i) {
    PushRamp(*b, 1, 160);
    Pull(*b, 160, &ok);
    EXPECT_TRUE(ok) << i;
  }
  EXPECT_EQ(b->GetState(), State::Running);
  EXPECT_EQ(Size(*b), 320 + deviation);
  EXPECT_EQ(b->FixedRatio(), estimator ? initialRatio : 1.0);
  return b->GetIoRatio();
}

TEST_F(SoxrBufferTest, RatioWorksOffTheMedianDeviationBeyondOneMillisecond) {
  EXPECT_EQ(RatioAtDeviation(registry_, 160, 9, false, 1.0), 1.0 + 160.0 / 960000.0);  // +10 ms at 16 kHz
  EXPECT_EQ(RatioAtDeviation(registry_, 14, 9, false, 1.0), 1.0);  // +0.875 ms: r_fix alone
  // The estimator's filter holds the initial ratio until it has measured
  // enough slices (it starts after 2 s; 50 slices take 5 s more).
  EXPECT_EQ(RatioAtDeviation(registry_, 14, 5, true, 1.0002), 1.0002);
}

TEST_F(SoxrBufferTest, InitialRatioIsWhatTheResamplerRunsAt) {
  auto s = Settings(16000, 1, 0, false, 20, 200);  // linear interpolation
  s.InitialRatio = 1.25;
  auto b = Make(s);
  bool ok = false;
  Pull(*b, 160, &ok);
  PushRamp(*b, 1, 1000);
  const size_t produced = Size(*b);
  EXPECT_NEAR(double(produced), 800.0, 3.0);
}

TEST_F(SoxrBufferTest, BufferFacesConvertOtherSampleTypes) {
  for (bool onPull : {true, false}) {
    auto b = Make(Settings(16000, 2, -1, onPull, 20, 60));
    media::AudioFormat pcm16(media::AudioCodecType::PCM16Fixed, 16000, 2);
    media::AudioFormat floats(media::AudioCodecType::PCM32Float, 16000, 2);
    auto in = media::AudioBuffer::CreateForFormatSized(pcm16, 160);
    auto* samples = reinterpret_cast<int16_t*>(in->GetData());
    for (int i = 0; i < 320; ++i) samples[i] = int16_t(i % 2 ? -8192 : 8192);
    auto out = media::AudioBuffer::CreateForFormatSized(floats, 160);
    EXPECT_TRUE(b->PullBuffer(out));
    for (int i = 0; i < 6; ++i) {
      EXPECT_TRUE(b->PushBuffer(in));
      if (onPull) b->PullBuffer(out);
    }
    EXPECT_EQ(b->GetState(), State::Running);
    auto out16 = media::AudioBuffer::CreateForFormatSized(pcm16, 160);
    EXPECT_TRUE(b->PullBuffer(out16));
    EXPECT_EQ(std::vector<int16_t>(reinterpret_cast<int16_t*>(out16->GetData()),
                                   reinterpret_cast<int16_t*>(out16->GetData()) + 320),
              std::vector<int16_t>(samples, samples + 320));
    EXPECT_TRUE(b->PullBuffer(out));
    EXPECT_FLOAT_EQ(reinterpret_cast<float*>(out->GetData())[0], 0.25f);
    EXPECT_FLOAT_EQ(reinterpret_cast<float*>(out->GetData())[1], -0.25f);
    EXPECT_FALSE(b->PushBuffer(media::AudioBuffer::CreateForFormatSized(floats, 0)));
  }
}

TEST_F(SoxrBufferTest, DumpStatisticsWritesTheReportToTheLog) {
  auto s = Settings(16000, 1, 5, true);
  s.Name = L"dump";
  auto b = Make(s);
  Start(*b, 160);
  std::wostringstream out;
  EXPECT_FALSE(b->DumpStatistics(out));
  EXPECT_NE(out.str().find(L"STATISTICS: RtpStretchBuffer: BufferSize: "), std::wstring::npos) << out.str();
  EXPECT_NE(out.str().find(L"STATISTICS: SoxrStretchBuffer: Type: Bez6"), std::wstring::npos) << out.str();
  ASSERT_TRUE(log_.WaitFor(L"STATISTICS: SoxrStretchBuffer: Type: Bez6"));
}

// Keeps a pushing thread between two and three blocks ahead of a pulling
// one, so that the buffer neither overflows nor runs dry while both work on
// it at once.
class BlockPacer {
 public:
  // Pusher: waits until the block after `pushed` may go in.
  bool WaitToPush() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return stop_ || pushed_ - pulls_ < 3; }) && !stop_;
  }
  void Pushed() { Count(pushed_); }
  // Puller: waits until two blocks are ahead, or the pusher has ended.
  bool WaitToPull(int blocks) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20),
                             [&] { return pushed_ - pulls_ >= 2 || pushed_ == blocks; });
  }
  void Pulled() { Count(pulls_); }
  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    changed_.notify_all();
  }

 private:
  void Count(int& counter) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++counter;
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  int pushed_ = 0;
  int pulls_ = 0;
  bool stop_ = false;
};

// The receiver pushes on its thread while the playback device pulls on
// another: every frame pushed comes out once, both channels of it together,
// in the order it went in.
TEST_F(SoxrBufferTest, PushAndPullThreadsDeliverEveryFrameOnceInOrder) {
  constexpr size_t kBlock = 480;  // 10 ms
  constexpr int kBlocks = 300;
  for (bool onPull : {true, false}) {
    SCOPED_TRACE(onPull ? "resampling side: pull" : "resampling side: push");
    auto s = Settings(48000, 2, -1, onPull, 20, 60);
    s.LogSwitch = false;
    auto b = Make(s);
    ASSERT_FALSE(b->HasResampler());
    std::vector<float> room(2 * kBlock);
    size_t frames = kBlock;
    b->PullSamples(room.data(), &frames);  // the first pull opens the buffer to pushes

    BlockPacer pacer;
    std::atomic<int> refusedPushes{0};
    std::thread pusher([&] {
      std::vector<float> block(2 * kBlock);
      for (int i = 0; i < kBlocks && pacer.WaitToPush(); ++i) {
        for (size_t f = 0; f < kBlock; ++f) {
          const float n = float(size_t(i) * kBlock + f + 1);  // frames are numbered from 1
          block[f] = n;
          block[kBlock + f] = -n;
        }
        size_t pushed = kBlock;
        if (!b->PushSamples(block.data(), &pushed)) ++refusedPushes;
        pacer.Pushed();
      }
    });

    float expected = 1;
    size_t wrongFrames = 0;
    int silentPulls = 0;
    const float last = float(kBlocks * kBlock);
    while (expected <= last && wrongFrames == 0) {
      if (!pacer.WaitToPull(kBlocks)) break;
      frames = kBlock;
      const bool ok = b->PullSamples(room.data(), &frames);
      pacer.Pulled();
      if (IsSilent(room)) {
        if (++silentPulls > 10) break;  // frames were lost: the rest never comes
        continue;
      }
      EXPECT_TRUE(ok);
      for (size_t f = 0; f < kBlock && wrongFrames == 0; ++f) {
        if (room[f] != expected || room[kBlock + f] != -expected) {
          ADD_FAILURE() << "frame " << expected << " came out as " << room[f] << " / " << room[kBlock + f];
          ++wrongFrames;
        }
        ++expected;
      }
    }
    pacer.Stop();
    pusher.join();
    EXPECT_EQ(expected - 1, last) << "frames out of " << kBlocks * kBlock << " in";
    EXPECT_EQ(refusedPushes.load(), 0);
    EXPECT_LE(silentPulls, 2) << "only while the buffer first fills";
    EXPECT_EQ(Size(*b), 0u);
  }
}

// A pushing thread beside a pulling thread, with resampling on either side.
// The pusher keeps up to two pushes of 10 ms ahead of the puller, and once
// every 100 pulls 70 ms: more than the buffer of 60 ms with its target of
// 20 ms holds, so it overflows (in pull mode, on the collecting side) while
// both run. Frames are dropped there by design; what comes out still holds
// whole frames: the second channel, pushed as the first one negated,
// mirrors the first in every frame pulled. The puller stays at most one
// pull ahead, so both keep the same pace on average. (A pusher that ran
// freely overflowed the buffer before every pull on a loaded machine; and
// takes that all overflow the ring, as every take larger than the ring less
// the target does once it first overflowed, are all dropped. Either way no
// audio came through in 20 s.) The pulls go on until some audio came
// through (the overflows and sync errors keep the buffer refilling, so how
// soon depends on how the threads interleave).
TEST_F(SoxrBufferTest, OverflowingPushesBesideAPullingThreadKeepFramesWhole) {
  for (bool onPull : {true, false}) {
    SCOPED_TRACE(onPull ? "pull" : "push");
    auto s = Settings(48000, 2, 5, onPull, 20, 60);
    s.LogSwitch = false;
    s.RealRatioEstimation = true;
    auto b = Make(s);
    ASSERT_TRUE(b->HasResampler());
    constexpr size_t kPush = 480;
    constexpr size_t kPull = 480;
    constexpr size_t kLead = 2 * kPush;
    constexpr size_t kBurstLead = 7 * kPush;
    std::atomic<bool> stop{false};
    std::atomic<size_t> pushed{0};
    std::atomic<size_t> pulled{0};
    std::atomic<size_t> lead{kLead};
    std::thread pusher([&] {
      // Planar; the first channel changes from frame to frame, so a frame
      // read across a frame boundary does not mirror.
      std::vector<float> block(2 * kPush);
      for (size_t f = 0; f < kPush; ++f) {
        block[f] = 0.25f + 0.05f * float(f % 8);
        block[kPush + f] = -block[f];
      }
      while (!stop.load()) {
        if (pushed.load() >= pulled.load() + lead.load()) {
          std::this_thread::yield();
          continue;
        }
        size_t frames = kPush;
        b->PushSamples(block.data(), &frames);
        pushed.fetch_add(kPush);
      }
    });
    constexpr size_t kEnough = 10 * kPull;
    std::vector<float> out(2 * kPull);
    size_t torn = 0;
    size_t heard = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0; (i < 300 || heard < kEnough) && std::chrono::steady_clock::now() < deadline; ++i) {
      const bool burst = i % 100 == 75;
      if (burst) lead = kBurstLead;
      while ((pulled.load() >= pushed.load() + kPull || (burst && pushed.load() < pulled.load() + kBurstLead)) &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
      }
      size_t frames = kPull;
      b->PullSamples(out.data(), &frames);
      for (size_t f = 0; f < kPull; ++f) {
        if (out[kPull + f] != -out[f]) ++torn;
        if (out[f] != 0) ++heard;
      }
      size_t n = 0;
      b->GetSize(&n);
      if (i % 50 == 0) b->OnSyncError();
      lead = kLead;
      pulled.fetch_add(kPull);
    }
    stop = true;
    pusher.join();
    EXPECT_EQ(torn, 0u);
    EXPECT_GE(heard, kEnough);
    std::wostringstream text;
    b->DumpStatistics(text);
  }
}

}  // namespace
