/*
 * Checks the buffers that hold one frame each of capture, render and output as planar float. A
 * test builds a set from a frame length and three formats, then fills it through PushSamples or
 * directly through the channel pointers. After PassThrough or Process it reads the result back
 * from those same pointers. PushSamples both stores input and takes output out at one offset, so
 * what the caller receives is whatever the output frame held before that call.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../support/TestEngines.h"
#include "aec/AudioProcessorBufferSet.h"

namespace {

using Media::AudioProcessing::AudioProcessorBufferSet;
using media::AudioCodecType;
using media::AudioFormat;

AudioFormat Float(uint32_t rate, uint32_t channels) { return AudioFormat(AudioCodecType::PCM32Float, rate, channels); }

TEST(AudioProcessorBufferSet, BuildsSilentPlanarFramesWithChannelTables) {
  // The order is capture, output, render. The channel counts 2, 1 and 3 all differ, so a swapped
  // pair would fail the size checks.
  const AudioProcessorBufferSet set(10, AudioFormat(AudioCodecType::PCM16Fixed, 16000, 2), Float(16000, 1),
                                    Float(16000, 3));
  ASSERT_EQ(set.GetCaptureChannels().size(), 2u);
  ASSERT_EQ(set.GetOutputChannels().size(), 1u);
  ASSERT_EQ(set.GetRenderChannels().size(), 3u);
  // A 16-bit request still gives planar float storage, at the rate asked for.
  EXPECT_EQ(set.GetCaptureFormat()->GetCodecType(), AudioCodecType::PCM32FloatP);
  EXPECT_EQ(set.GetCaptureFormat()->GetSampleFreq(), 16000u);
  // Channel i starts at sample i x 160 of one block.
  EXPECT_EQ(set.GetRenderChannels()[2] - set.GetRenderChannels()[0], 320);
  for (const float* channel : set.GetRenderChannels()) {
    for (int i = 0; i < 160; ++i) ASSERT_EQ(channel[i], 0.0f);
  }
  EXPECT_TRUE(set.IsBuiltFor(AudioFormat(AudioCodecType::PCM16Fixed, 16000, 2), Float(16000, 1), Float(16000, 3)));
  // The comparison is with the formats asked for, not with the stored ones: this capture format
  // has the same rate and channel count, and only the sample type differs.
  EXPECT_FALSE(set.IsBuiltFor(Float(16000, 2), Float(16000, 1), Float(16000, 3)));
}

TEST(AudioProcessorBufferSet, InvalidFormatLeavesAStreamWithoutChannels) {
  AudioProcessorBufferSet set(10, AudioFormat(), Float(16000, 1), Float(16000, 1));
  EXPECT_TRUE(set.GetCaptureChannels().empty());
  EXPECT_EQ(set.GetCaptureFormat(), nullptr);
  AecTest::ChannelArrays render(1, 160), output(1, 160);
  render.Fill(0.5f);
  // The capture stream has no channels, so its table may be null. Render still fills its whole
  // frame: 10 ms x 16 = 160 samples, the last at index 159.
  set.PushSamples(nullptr, render.pointers.data(), output.pointers.data(), 0, 10);
  set.PassThrough();  // nothing to pass
  EXPECT_EQ(set.GetOutputChannels()[0][0], 0.0f);
  EXPECT_EQ(set.GetRenderChannels()[0][159], 0.5f);
}

TEST(AudioProcessorBufferSet, PushSamplesWritesAndReadsAtTheFillOffset) {
  AudioProcessorBufferSet set(10, Float(16000, 2), Float(16000, 2), Float(16000, 1));
  // The output holds a ramp, as a processed frame would.
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < 160; ++i) set.GetOutputChannels()[c][i] = float(c * 1000 + i);
  }
  AecTest::ChannelArrays capture(2, 64), render(1, 64), output(2, 64);
  capture.Fill(0.25f);
  render.Fill(-0.5f);
  // At 16 samples per millisecond, offset 3 and length 4 cover samples 48 to 111 of the set. The
  // caller's arrays are used from their own index 0, so output sample 0 is ramp value 48 in
  // channel 0 and 1048 in channel 1.
  set.PushSamples(capture.pointers.data(), render.pointers.data(), output.pointers.data(), 3, 4);
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < 160; ++i) {
      const bool inside = i >= 48 && i < 112;
      ASSERT_EQ(set.GetCaptureChannels()[c][i], inside ? 0.25f : 0.0f) << "capture " << c << " " << i;
    }
    for (int i = 0; i < 64; ++i) ASSERT_EQ(output.data[c][i], float(c * 1000 + 48 + i));
  }
  EXPECT_EQ(set.GetRenderChannels()[0][111], -0.5f);
  EXPECT_EQ(set.GetRenderChannels()[0][112], 0.0f);
}

TEST(AudioProcessorBufferSet, OffsetsRoundTheRatePerMillisecondDown) {
  // 44.1 kHz: 44 samples per millisecond, the frame holds 441.
  AudioProcessorBufferSet set(10, Float(44100, 1), Float(44100, 1), Float(44100, 1));
  AecTest::ChannelArrays capture(1, 441), output(1, 441);
  capture.Fill(1.0f);
  // 44100 / 1000 rounds down to 44, so 10 ms move 440 samples, and index 440, the last of the 441,
  // stays silent. The render table may be null although the set has a render channel.
  set.PushSamples(capture.pointers.data(), nullptr, output.pointers.data(), 0, 10);
  EXPECT_EQ(set.GetCaptureChannels()[0][439], 1.0f);
  EXPECT_EQ(set.GetCaptureChannels()[0][440], 0.0f);
}

TEST(AudioProcessorBufferSet, PassThroughRules) {
  struct Case {
    const char* name;
    uint32_t in;
    uint32_t out;
    std::vector<float> expected;  // first sample of each output channel
  };
  // Capture channel c holds 0.1 x (c + 1).
  const Case cases[] = {
      {"equal counts copy", 2, 2, {0.1f, 0.2f}},
      {"mono output averages every channel", 3, 1, {0.2f}},
      {"stereo to mono", 2, 1, {0.15f}},
      {"mono capture fills every output", 1, 3, {0.1f, 0.1f, 0.1f}},
      {"other counts leave the output", 3, 2, {0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    AudioProcessorBufferSet set(10, Float(8000, c.in), Float(8000, c.out), Float(8000, 1));
    for (uint32_t ch = 0; ch < c.in; ++ch) {
      for (int i = 0; i < 80; ++i) set.GetCaptureChannels()[ch][i] = 0.1f * float(ch + 1);
    }
    // Three channels to one give (0.1 + 0.2 + 0.3) / 3 = 0.2. Three to two has no mixing rule, so
    // the output keeps the zeros it was built with.
    set.PassThrough();
    for (uint32_t ch = 0; ch < c.out; ++ch) {
      EXPECT_FLOAT_EQ(set.GetOutputChannels()[ch][0], c.expected[ch]) << c.name << " channel " << ch;
      EXPECT_FLOAT_EQ(set.GetOutputChannels()[ch][79], c.expected[ch]) << c.name << " channel " << ch;
    }
  }
}

TEST(AudioProcessorBufferSet, ProcessSilencesTheOutputFirstAndSkipsAnEngineOfOtherFormats) {
  Media::AudioProcessing::AudioProcessorSettings settings;
  settings.captureFormat = settings.renderFormat = settings.outputFormat = Float(8000, 1);
  AecTest::CopyingEngine engine(settings, 2.0f);

  AudioProcessorBufferSet set(10, Float(8000, 1), Float(8000, 1), Float(8000, 1));
  set.GetCaptureChannels()[0][5] = 0.25f;
  // A leftover at a position where capture is silent; it must be gone after Process. Sample 5
  // shows the engine's gain: 0.25 x 2 = 0.5.
  set.GetOutputChannels()[0][6] = 9.0f;
  set.Process(engine);
  EXPECT_EQ(engine.Processed(), 1);
  EXPECT_EQ(set.GetOutputChannels()[0][5], 0.5f);
  EXPECT_EQ(set.GetOutputChannels()[0][6], 0.0f);

  // A set of another rate than the engine's: passed through, never handed over.
  AudioProcessorBufferSet other(10, Float(48000, 1), Float(48000, 1), Float(48000, 1));
  // Sample 400 exists in the 480-sample frame at 48 kHz but lies beyond the 80 samples of an 8 kHz
  // frame. It comes back as 0.25, without the gain, and the engine's count stays at 1.
  other.GetCaptureChannels()[0][400] = 0.25f;
  other.Process(engine);
  EXPECT_EQ(engine.Processed(), 1);
  EXPECT_EQ(other.GetOutputChannels()[0][400], 0.25f);
}

}  // namespace
