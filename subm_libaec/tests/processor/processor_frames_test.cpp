/*
 * Checks how the sync and async processors cut pushed audio into frames of 10 ms and hand it back
 * late, by one frame for sync and two for async. Tagged frames make the delay visible: the list of
 * delivered tags holds 0 for silence and k for frame k, negated when an engine with gain -1 has
 * worked on it. The helpers build the settings, a started worker and the processor, so that one
 * test body can run both variants. Other tests cover processing a buffer in place, changing
 * formats between frames and an engine that fails to configure.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/TaggedFrames.h"
#include "../support/TestEngines.h"
#include "aec/AudioProcessorAsync.h"
#include "aec/AudioProcessorSync.h"
#include "brain/BackgroundWorker.h"
#include "core/MyThread.h"
#include "media/AudioBuffer.h"

namespace {

using namespace Media::AudioProcessing;
using AecTest::ChannelArrays;
using AecTest::CopyingEngine;
using AecTest::PushTaggedFrames;
using media::AudioCodecType;
using media::AudioFormat;

AudioFormat Float(uint32_t rate, uint32_t channels) { return AudioFormat(AudioCodecType::PCM32Float, rate, channels); }

// All three streams share one format; a test that needs another output format changes it
// afterwards. No worker is set here, so the callers that build an async processor add one.
AudioProcessorSettings Settings(ProcessorMode mode, EngineType engine, uint32_t rate, uint32_t channels) {
  AudioProcessorSettings settings;
  settings.mode = mode;
  settings.engineType = engine;
  settings.captureFormat = settings.renderFormat = settings.outputFormat = Float(rate, channels);
  return settings;
}

// The pool is started before it is handed out, because a pool that was not started refuses frames
// and they come out unprocessed.
std::shared_ptr<os::BackgroundWorker> StartedWorker(const wchar_t* name) {
  auto worker = std::make_shared<os::BackgroundWorker>(name);
  worker->Start(1, os::kThreadPriorityNormal, 0);
  return worker;
}

// Sync or async, with the given engine (null: none); an async processor
// gets a started worker and waits for it rather than skip.
std::unique_ptr<AudioProcessorImpl> MakeProcessorWith(ProcessorMode mode, const AudioProcessorSettings& base,
                                                      std::unique_ptr<IAudioProcessorEngine> engine) {
  AudioProcessorSettings settings = base;
  settings.mode = mode;
  if (mode == ProcessorMode::Sync) return std::make_unique<AudioProcessorSync>(settings, std::move(engine));
  settings.worker = StartedWorker(L"FramesTest");
  // A frame skipped because the worker is busy comes out without the engine's gain, so skipping
  // would make the results depend on timing.
  settings.skipFrameWhenBusy = false;
  return std::make_unique<AudioProcessorAsync>(settings, std::move(engine));
}

std::unique_ptr<AudioProcessorImpl> MakeProcessor(ProcessorMode mode, const AudioProcessorSettings& settings,
                                                  bool withCopyingEngine, float gain = 1.0f) {
  std::unique_ptr<IAudioProcessorEngine> engine;
  // The engine gets the same settings as the processor: AudioProcessorBufferSet passes a frame
  // through instead of giving it to an engine of other formats. Without an engine the null pointer
  // is handed on and the gain has no effect.
  if (withCopyingEngine) engine = std::make_unique<CopyingEngine>(settings, gain);
  return MakeProcessorWith(mode, settings, std::move(engine));
}

TEST(AudioProcessorFrames, TwentyFiveMillisecondsAreTakenAsTenTenAndFive) {
  for (ProcessorMode mode : {ProcessorMode::Sync, ProcessorMode::Async}) {
    const AudioProcessorSettings settings = Settings(mode, EngineType::None, 16000, 1);
    auto engine = std::make_unique<CopyingEngine>(settings);
    // Ownership moves to the processor below, so this pointer may be used only while the processor
    // lives.
    CopyingEngine* const copying = engine.get();
    const std::unique_ptr<AudioProcessorImpl> processor = MakeProcessorWith(mode, settings, std::move(engine));

    ChannelArrays capture(1, 400), render(1, 400), output(1, 400);
    const float* in = capture.data[0].data();
    const float* ren = render.data[0].data();
    float* out = output.data[0].data();
    uint32_t left = 25;
    std::vector<uint32_t> taken;
    std::vector<int> frames;
    while (left > 0) {
      // A call takes no more than what completes the current frame and returns how much that was,
      // so the caller has to loop: 25 ms go in as 10, 10 and 5.
      const uint32_t n = processor->PushSamples(&in, 1, &ren, 1, &out, 1, left);
      ASSERT_GT(n, 0u);
      taken.push_back(n);
      processor->Stop();  // the async frame is done before it is counted
      frames.push_back(copying->Processed());
      in += n * 16;
      // 16 samples make a millisecond at 16 kHz. The pointers move by what was taken, not by what
      // was offered.
      ren += n * 16;
      out += n * 16;
      left -= n;
    }
    const std::string name = mode == ProcessorMode::Sync ? "sync" : "async";
    EXPECT_EQ(taken, (std::vector<uint32_t>{10, 10, 5})) << name;
    // The last 5 ms complete no frame, so the engine's count stays at 2 and the 5 ms remain as
    // fill.
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 2})) << name;
    EXPECT_EQ(processor->GetFillMs(), 5) << name;
    // A push of 0 ms takes nothing, which matters here because the pointers now stand at the end
    // of their 400 samples.
    EXPECT_EQ(processor->PushSamples(&in, 1, &ren, 1, &out, 1, 0), 0u) << name;
  }
}

TEST(AudioProcessorFrames, OutputComesOneFrameLateSyncAndTwoAsync) {
  struct Case {
    ProcessorMode mode;
    bool engine;
    int delay;
  };
  for (const Case c : {Case{ProcessorMode::Sync, false, 1}, Case{ProcessorMode::Sync, true, 1},
                       Case{ProcessorMode::Async, false, 2}, Case{ProcessorMode::Async, true, 2}}) {
    // 3 + 3 + 4 ms make up the same 10 ms frame, so the delay must not depend on how a frame is
    // cut up.
    for (const std::vector<uint32_t>& pieces : {std::vector<uint32_t>{10}, std::vector<uint32_t>{3, 3, 4}}) {
      const std::string name = std::string(c.mode == ProcessorMode::Sync ? "sync" : "async") +
                               (c.engine ? " copying engine" : " no engine") + " in " +
                               std::to_string(pieces.size()) + " pieces";
      // The gain is left at 1, so tags stay positive and one formula fits the runs with and
      // without an engine.
      std::unique_ptr<AudioProcessorImpl> processor =
          MakeProcessor(c.mode, Settings(c.mode, EngineType::None, 16000, 2), c.engine);
      const std::vector<int> delivered = PushTaggedFrames(*processor, 1, 8, 16000, 2, pieces);
      ASSERT_EQ(delivered.size(), 8u);
      for (int k = 0; k < 8; ++k) {
        // With a delay of 2, pushes 1 and 2 bring silence and push 3 (k = 2) brings frame 2 + 1 -
        // 2 = 1.
        EXPECT_EQ(delivered[size_t(k)], k < c.delay ? 0 : k + 1 - c.delay) << name << ", push " << k + 1;
      }
    }
  }
}

TEST(AudioProcessorFrames, BypassEngineTypeMakesNoEngineAndPassesThrough) {
  for (ProcessorMode mode : {ProcessorMode::Sync, ProcessorMode::Async}) {
    AudioProcessorSettings settings = Settings(mode, EngineType::Bypass, 8000, 1);
    settings.worker = StartedWorker(L"BypassTest");
    // CreateProcessor is used rather than a constructor because the choice of engine by type is
    // what is tested; null statistics show that none was made.
    const std::unique_ptr<IAudioProcessor> processor = settings.CreateProcessor();
    EXPECT_EQ(processor->GetDurationStatistics(), nullptr);
    const std::vector<int> delivered = PushTaggedFrames(*processor, 1, 5, 8000, 1);
    const int delay = mode == ProcessorMode::Sync ? 1 : 2;
    // The fifth push brings frame 4 in sync mode and frame 3 in async mode. Skipping is left at
    // its default, which does not matter here: a skipped frame is passed through as well, with the
    // same tag.
    EXPECT_EQ(delivered.back(), 5 - delay);
  }
}

TEST(AudioProcessorFrames, StereoCaptureToMonoOutputWithoutEngineAverages) {
  AudioProcessorSettings settings = Settings(ProcessorMode::Sync, EngineType::None, 8000, 2);
  settings.outputFormat = Float(8000, 1);
  AudioProcessorSync processor(settings);
  ChannelArrays capture(2, 80), render(2, 80), output(1, 80);
  capture.data[0].assign(80, 0.2f);
  capture.data[1].assign(80, 0.6f);
  // Two pushes are needed because the output is one frame late: the first brings silence, the
  // second the average (0.2 + 0.6) / 2 = 0.4.
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_EQ(processor.PushSamples(capture.pointers.data(), 2, render.pointers.data(), 2, output.pointers.data(), 1,
                                    10),
              10u);
  }
  EXPECT_FLOAT_EQ(output.data[0][0], 0.4f);
  EXPECT_FLOAT_EQ(output.data[0][79], 0.4f);
}

TEST(AudioProcessorFrames, DurationStatisticsOnlyWithAnEngine) {
  const AudioProcessorSettings settings = Settings(ProcessorMode::Sync, EngineType::None, 8000, 1);
  AudioProcessorSync none(settings);
  EXPECT_EQ(none.GetDurationStatistics(), nullptr);
  AudioProcessorSync copying(settings, std::make_unique<CopyingEngine>(settings));
  // The processor hands out the engine's own statistics object, not a copy, and null when it has
  // no engine.
  EXPECT_EQ(copying.GetDurationStatistics(), copying.GetEngine()->GetDurationStatistics());
  EXPECT_NE(copying.GetDurationStatistics(), nullptr);
}

TEST(AudioProcessorFrames, PushBuffersWritesInPlaceAndAdvancesTheSharedPositionOnce) {
  for (ProcessorMode mode : {ProcessorMode::Sync, ProcessorMode::Async}) {
    const std::string name = mode == ProcessorMode::Sync ? "sync" : "async";
    // Gain -1 flips the sign, which tells a processed frame from one that was passed through.
    std::unique_ptr<AudioProcessorImpl> processor =
        MakeProcessor(mode, Settings(mode, EngineType::None, 16000, 2), true, -1.0f);
    // 40 ms of 16-bit interleaved stereo: frame k holds 1000 x (k + 1) and
    // the right channel its negative.
    const media::AudioBufferPtr capture =
        media::AudioBuffer::CreateForFormatSized(AudioFormat(AudioCodecType::PCM16Fixed, 16000, 2), 640);
    const media::AudioBufferPtr render =
        media::AudioBuffer::CreateForFormatSized(AudioFormat(AudioCodecType::PCM16Fixed, 16000, 2), 640);
    ASSERT_TRUE(capture && render);
    auto* samples = reinterpret_cast<int16_t*>(capture->GetData());
    for (int i = 0; i < 640; ++i) {
      samples[2 * i] = int16_t(1000 * (i / 160 + 1));
      samples[2 * i + 1] = int16_t(-samples[2 * i]);
    }
    capture->SetTimestamp(0);
    render->SetTimestamp(0);
    uint32_t left = 40;
    while (left > 0) {
      // The capture buffer is also the output, so each stretch must be read before it is
      // overwritten. Steps of up to 7 ms do not divide a 10 ms frame, so pushes also begin and end
      // inside frames.
      const uint32_t n = processor->PushBuffers(capture, render, capture, std::min<uint32_t>(left, 7));
      ASSERT_GT(n, 0u) << name;
      left -= n;
    }
    // 40 ms x 16 = 640. The buffer is passed twice, as capture and as output, and its position
    // must still advance once, not to 1280.
    EXPECT_EQ(capture->GetTimestamp().GetCount(), 640) << name;
    EXPECT_EQ(render->GetTimestamp().GetCount(), 640) << name;
    EXPECT_EQ(capture->GetSampleCount(), 640u) << name;
    const int delay = mode == ProcessorMode::Sync ? 1 : 2;
    for (int i = 0; i < 640; ++i) {
      // For example, sample 320 in async mode gives 320 / 160 + 1 - 2 = 1: frame 1 is delivered
      // there, with left -1000 and right 1000.
      const int frame = i / 160 + 1 - delay;  // the frame delivered here
      const int16_t left16 = frame < 1 ? 0 : int16_t(-1000 * frame);  // negated by the engine
      ASSERT_EQ(samples[2 * i], left16) << name << " sample " << i;
      ASSERT_EQ(samples[2 * i + 1], int16_t(-left16)) << name << " sample " << i;
    }
  }
}

TEST(AudioProcessorFrames, SyncConfigureRebuildsTheSetOnlyOnAFormatChange) {
  const AudioProcessorSettings settings = Settings(ProcessorMode::Sync, EngineType::None, 8000, 1);
  AudioProcessorSync processor(settings);
  EXPECT_EQ(PushTaggedFrames(processor, 1, 2, 8000, 1), (std::vector<int>{0, 1}));
  // Same formats: the frame waiting in the set survives.
  EXPECT_TRUE(processor.Configure(settings).IsOk());
  EXPECT_EQ(PushTaggedFrames(processor, 3, 3, 8000, 1), (std::vector<int>{2}));
  // A new rate: a new, silent set of the new size.
  const AudioProcessorSettings wider = Settings(ProcessorMode::Sync, EngineType::None, 48000, 2);
  // Frame 3 was still waiting in the old set and is lost with it, so the next output is silence
  // and then frame 4.
  EXPECT_TRUE(processor.Configure(wider).IsOk());
  EXPECT_EQ(PushTaggedFrames(processor, 4, 6, 48000, 2), (std::vector<int>{0, 4, 5}));
}

TEST(AudioProcessorFrames, ConfigureReturnsTheEnginesFailure) {
  const AudioProcessorSettings base = Settings(ProcessorMode::Sync, EngineType::None, 8000, 1);
  for (ProcessorMode mode : {ProcessorMode::Sync, ProcessorMode::Async}) {
    AudioProcessorSettings settings = base;
    settings.worker = StartedWorker(L"ConfigureTest");
    // This is the plain engine class itself, whose Configure reports an error; both processors
    // must hand that error on with its text intact.
    auto engine = std::make_unique<AudioProcessorEngineImpl>(L"Plain", EngineType::None, settings);
    std::unique_ptr<IAudioProcessor> processor =
        mode == ProcessorMode::Sync
            ? std::unique_ptr<IAudioProcessor>(new AudioProcessorSync(settings, std::move(engine)))
            : std::unique_ptr<IAudioProcessor>(new AudioProcessorAsync(settings, std::move(engine)));
    ErrInfo result = processor->Configure(settings);
    EXPECT_FALSE(result.IsOk());
    EXPECT_EQ(result.GetText(), L"Audio processor engine is not implemented");
    result.SetChecked();
  }
}

}  // namespace
