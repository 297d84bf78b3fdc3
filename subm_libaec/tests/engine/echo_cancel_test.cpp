// Echo cancelling on the real library: the render audio comes back into the
// capture through a fixed delay and gain, as from a loudspeaker into a
// microphone, and must leave the processor attenuated.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../../../subm_common/tests/support/LogCapture.h"
#include "../support/TestEngines.h"
#include "aec/AudioProcessorAsync.h"
#include "aec/AudioProcessorEngineWebRTC.h"
#include "aec/AudioProcessorSync.h"
#include "brain/BackgroundWorker.h"
#include "core/MyThread.h"

namespace {

using namespace Media::AudioProcessing;
using AecTest::ChannelArrays;
using media::AudioCodecType;
using media::AudioFormat;

// The attenuation every run must reach once the canceller has converged
// (about 23 dB were measured on this signal with library 0.3).
constexpr double kMinimumAttenuationDb = 15.0;
// An exact digital echo must be removed at least as well (about 25 dB with
// library 0.3).
constexpr double kExactEchoAttenuationDb = 20.0;
// What the client's delay hint must let the canceller remove after
// convergence wherever the library can.
constexpr double kTableAttenuationDb = 20.0;

constexpr int kEchoDelayMs = 40;
constexpr float kEchoGain = 0.5f;
constexpr int kFrames = 800;         // 8 s
constexpr int kMeasuredFrames = 300;  // the last 3 s

struct Result {
  double attenuationDb = 0.0;
  double nearEndLossDb = 0.0;
};

AudioProcessorSettings EchoSettings(uint32_t rate, ProcessorMode mode) {
  AudioProcessorSettings settings;
  settings.name = L"echo";
  settings.mode = mode;
  settings.engineType = EngineType::WebRTC3;
  settings.captureFormat = settings.renderFormat = settings.outputFormat =
      AudioFormat(AudioCodecType::PCM32Float, rate, 1);
  settings.echoDelayMs = kEchoDelayMs;
  settings.skipFrameWhenBusy = false;
  return settings;
}

// The room between loudspeaker and microphone: the render audio comes back
// `delayMs` later at half its level, with the microphone's own faint noise
// (60 dB below the render audio) unless the echo is an exact digital copy;
// `nearEnd` adds a tone the far end must hear, and a render sample of frame
// `nonFiniteRenderFrame` (when not negative) is NaN.
struct EchoPath {
  int delayMs = kEchoDelayMs;
  bool farEnd = true;
  bool nearEnd = false;
  bool exactEcho = false;
  int nonFiniteRenderFrame = -1;
};

// Pushes `kFrames` frames through the echo path and answers input over
// output energy of the last measured frames in dB. Every output sample must
// be finite.
double RunEcho(IAudioProcessor& processor, uint32_t rate, const EchoPath& path) {
  const size_t n = rate / 100;
  const size_t delay = size_t(path.delayMs) * rate / 1000;
  std::mt19937 generator(7);
  std::normal_distribution<float> noise(0.0f, 0.1f);
  std::deque<float> line(delay, 0.0f);
  ChannelArrays capture(1, n), render(1, n), output(1, n);
  double in = 0.0;
  double out = 0.0;
  for (int frame = 0; frame < kFrames; ++frame) {
    for (size_t i = 0; i < n; ++i) {
      const float far = path.farEnd ? noise(generator) : 0.0f;
      render.data[0][i] = far;
      line.push_back(far);
      const double t = double(size_t(frame) * n + i) / rate;
      const float near = path.nearEnd ? float(0.1 * std::sin(2.0 * M_PI * 330.0 * t)) : 0.0f;
      const float mic = path.exactEcho ? 0.0f : 0.001f * noise(generator);
      capture.data[0][i] = kEchoGain * line.front() + near + mic;
      line.pop_front();
    }
    if (frame == path.nonFiniteRenderFrame) render.data[0][n / 2] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(processor.PushSamples(capture.pointers.data(), 1, render.pointers.data(), 1, output.pointers.data(), 1,
                                    10),
              10u);
    for (size_t i = 0; i < n; ++i) {
      if (!std::isfinite(output.data[0][i])) {
        ADD_FAILURE() << "frame " << frame << " sample " << i << " is " << output.data[0][i];
        return 0.0;
      }
    }
    if (frame >= kFrames - kMeasuredFrames) {
      for (size_t i = 0; i < n; ++i) {
        in += double(capture.data[0][i]) * capture.data[0][i];
        out += double(output.data[0][i]) * output.data[0][i];
      }
    }
  }
  return 10.0 * std::log10(in / std::max(out, 1e-30));
}

class EchoCancel : public ::testing::TestWithParam<uint32_t> {};

TEST_P(EchoCancel, RenderAudioFedBackIntoCaptureIsAttenuated) {
  const uint32_t rate = GetParam();
  AudioProcessorSync processor(EchoSettings(rate, ProcessorMode::Sync));
  const double attenuation = RunEcho(processor, rate, EchoPath{});
  RecordProperty("attenuation_db", std::to_string(attenuation));
  EXPECT_GE(attenuation, kMinimumAttenuationDb) << rate << " Hz";
  auto* engine = dynamic_cast<AudioProcessorEngineWebRTC*>(processor.GetEngine());
  ASSERT_NE(engine, nullptr);
  EXPECT_TRUE(engine->IsEchoDetected());
}

TEST_P(EchoCancel, AsynchronousProcessorCancelsAsWell) {
  const uint32_t rate = GetParam();
  AudioProcessorSettings settings = EchoSettings(rate, ProcessorMode::Async);
  settings.worker = std::make_shared<os::BackgroundWorker>(L"EchoTest");
  settings.worker->Start(1, os::kThreadPriorityNormal, 0);
  AudioProcessorAsync processor(settings);
  const double attenuation = RunEcho(processor, rate, EchoPath{});
  EXPECT_GE(attenuation, kMinimumAttenuationDb) << rate << " Hz";
}

TEST_P(EchoCancel, NearEndSpeechWithoutEchoPasses) {
  const uint32_t rate = GetParam();
  AudioProcessorSync processor(EchoSettings(rate, ProcessorMode::Sync));
  const double loss = RunEcho(processor, rate, EchoPath{.farEnd = false, .nearEnd = true});
  EXPECT_LT(std::fabs(loss), 3.0) << rate << " Hz";
  auto* engine = dynamic_cast<AudioProcessorEngineWebRTC*>(processor.GetEngine());
  EXPECT_FALSE(engine->IsEchoDetected());
}

TEST_P(EchoCancel, WithoutTheCancellerTheEchoStays) {
  const uint32_t rate = GetParam();
  AudioProcessorSettings settings = EchoSettings(rate, ProcessorMode::Sync);
  settings.echoCanceller = false;  // the detector alone keeps the library in the path
  AudioProcessorSync processor(settings);
  EXPECT_LT(std::fabs(RunEcho(processor, rate, EchoPath{})), 1.0) << rate << " Hz";
}

// An echo that is an exact copy of the render audio (a digital loopback)
// makes library 0.3 raise a suppression gain a hair below zero to a
// fractional power at 8 and 16 kHz: blocks of its output come out NaN, a
// few at a time, while the instance itself stays sound. The engine keeps the
// instance (a new one would have to converge again) and silences only the
// invalid samples, so the echo is removed as well as from a real room.
TEST_P(EchoCancel, ExactDigitalEchoNeverYieldsInvalidSamples) {
  const uint32_t rate = GetParam();
  AudioProcessorSync processor(EchoSettings(rate, ProcessorMode::Sync));
  const double attenuation = RunEcho(processor, rate, EchoPath{.exactEcho = true});
  auto* engine = dynamic_cast<AudioProcessorEngineWebRTC*>(processor.GetEngine());
  ASSERT_NE(engine, nullptr);
  RecordProperty("attenuation_db", std::to_string(attenuation));
  RecordProperty("invalid_frames", std::to_string(engine->GetInvalidFrameCount()));
  EXPECT_EQ(engine->GetResetCount(), 0u) << rate << " Hz";
  EXPECT_GE(attenuation, kExactEchoAttenuationDb) << rate << " Hz";
}

// A render sample that is not finite poisons library 0.3 for good: every
// later output is NaN. The engine silences the output meanwhile, replaces
// the instance once the output has stayed invalid for a second, and cancels
// again.
TEST_P(EchoCancel, InstancePoisonedByInvalidRenderAudioIsReplaced) {
  const uint32_t rate = GetParam();
  AudioProcessorSync processor(EchoSettings(rate, ProcessorMode::Sync));
  const double attenuation = RunEcho(processor, rate, EchoPath{.nonFiniteRenderFrame = 200});
  auto* engine = dynamic_cast<AudioProcessorEngineWebRTC*>(processor.GetEngine());
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->GetResetCount(), 1u) << rate << " Hz";
  EXPECT_GE(attenuation, kMinimumAttenuationDb) << rate << " Hz";
}

// True echo delays a desk panel meets, each with the delay hint the RTP
// audio client now gives for it: the playback device's reported delay plus
// the capture period less the queued echo reference, which lies between the
// true delay and one playback period (20 ms with the default 20 ms packets)
// below it. The canceller finds an echo from the hint up to about its filter
// length (128 ms) later; a hint above the true delay loses the echo. (The
// client's old hint, playback queue + capture queue = 200 ms with the
// default queues, removed 3-5 dB of every echo below 200 ms here, and of
// the 300 ms echo too before the engine stopped library 0.3 from halving
// the first frame's delay.)
//
// Library 0.3 covers echoes from about 9 ms to about 363 ms. Below, it
// removes a few dB at most however exact the hint (its far-end buffer cannot
// start earlier); from about 364 ms on it removes 4-11 dB. Those rows bound
// nothing: how little the library removes there is its own. What they hold
// is the line: the hint runs a few ms below the true delay, so every hint
// within the engine's margin of 360 ms is said once, and an echo just past
// the range (364 ms with a hint of 359) is never dropped unsaid.
TEST_P(EchoCancel, EchoDelaysWithTheClientsHint) {
  enum Removed { kUnbounded, kAtLeastTableDb };
  struct Row {
    int trueDelayMs;
    int hintMs;
    Removed removed;
    bool said;  // the out-of-range line
  };
  const Row rows[] = {{0, 0, kUnbounded, false},         {5, 0, kUnbounded, false},
                      {5, 5, kUnbounded, false},         {10, 0, kAtLeastTableDb, false},
                      {10, 10, kAtLeastTableDb, false},  {40, 20, kAtLeastTableDb, false},
                      {40, 40, kAtLeastTableDb, false},  {80, 60, kAtLeastTableDb, false},
                      {80, 80, kAtLeastTableDb, false},  {120, 100, kAtLeastTableDb, false},
                      {120, 120, kAtLeastTableDb, false}, {200, 180, kAtLeastTableDb, false},
                      {200, 200, kAtLeastTableDb, false}, {300, 280, kAtLeastTableDb, false},
                      {300, 300, kAtLeastTableDb, false}, {345, 340, kAtLeastTableDb, false},
                      {364, 359, kUnbounded, true},      {365, 360, kUnbounded, true},
                      {400, 400, kUnbounded, true}};
  const uint32_t rate = GetParam();
  for (const Row& row : rows) {
    TestSupport::LogCapture capture;
    AudioProcessorSettings settings = EchoSettings(rate, ProcessorMode::Sync);
    settings.echoDelayMs = row.hintMs;
    AudioProcessorSync processor(settings);
    const double attenuation = RunEcho(processor, rate, EchoPath{.delayMs = row.trueDelayMs});
    const std::string name = std::to_string(row.trueDelayMs) + "/" + std::to_string(row.hintMs) + " ms";
    RecordProperty("attenuation_db_" + std::to_string(row.trueDelayMs) + "_" + std::to_string(row.hintMs),
                   std::to_string(attenuation));
    if (row.removed == kAtLeastTableDb) {
      EXPECT_GE(attenuation, kTableAttenuationDb) << name << " at " << rate << " Hz";
    }
    const std::wstring line = L"The echo delay is about " + std::to_wstring(row.hintMs) +
                              L" ms, near or past the 360 ms the echo canceller covers: an echo longer than that is "
                              L"not removed.";
    if (row.said) {
      ASSERT_TRUE(capture.WaitFor(line)) << name;
      EXPECT_TRUE(capture.Flush(L"echo table row done")) << name;
      EXPECT_EQ(capture.Count(line), 1u) << name << ": once for the stream";
    } else {
      EXPECT_TRUE(capture.Flush(L"echo table row done")) << name;
      EXPECT_EQ(capture.Count(L"the echo canceller covers"), 0u) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, EchoCancel, ::testing::Values(16000u, 48000u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return std::to_string(info.param / 1000) + "kHz";
                         });

}  // namespace
