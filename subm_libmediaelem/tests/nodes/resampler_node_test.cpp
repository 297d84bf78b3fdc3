// The resampler node on real soxr: buffer lengths and continuous time
// stamps, the whole input coming out when the source ends, stream and type
// rules, failures giving the empty buffer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "../codecs/CodecTestSignals.h"
#include "NodeTestSource.h"
#include "media/nodes/AudioStreamResamplerBySoXr.h"

namespace {

using media::AudioCodecType;
using node_test::BufferSource;
using node_test::Stream;

// One second at 48 kHz is 48000 input frames, so 16000 output frames, or 15 full buffers of 1024
// and 640 frames over. The source is never marked ended, so the rest stays in the node: the loop
// stops at an empty buffer when the input runs dry, and no shorter buffer may appear.
TEST(ResamplerNode, FortyEightToSixteenKilohertzInBuffersOf1024) {
  const auto stream = Stream(L"a");
  auto source = std::make_shared<BufferSource>();
  // 1 s of a 1 kHz sine in 480-frame buffers, starting at 0.5 s.
  const std::vector<float> sine = codec_test::Sine(1000, 0.5, 48000, 2, 48000);
  // Two channels interleaved make 480 frames 960 floats, hence the slice bounds. The stamps count
  // frames at 48 kHz: 24000 is 0.5 s, and each buffer starts 480 later, so the input has no gaps.
  for (int i = 0; i < 100; ++i)
    source->Add(std::vector<float>(sine.begin() + i * 960, sine.begin() + (i + 1) * 960), 2, 48000, 24000 + i * 480,
                stream);
  auto node = media::CreateAudioStreamResamplerBySoXr();
  node->SetStream(stream, media::MediaType::Audio);
  ASSERT_EQ(node->SetAudioType(AudioCodecType::PCM64Float, stream), AudioCodecType::PCM64Float);
  ASSERT_TRUE(node->SetRates(2, 48000, 16000));
  // A length of 0 changes nothing and returns the current one, here the default.
  EXPECT_EQ(node->SetBufferLength(0, stream), 1024);
  node->SetSource(source);

  std::vector<float> all;
  int64_t expected = 8000;  // 0.5 s at 16 kHz
  for (;;) {
    media::MediaBuffer out = node->GetMediaData();
    if (out.IsEmpty()) break;
    // This must hold before the stamps are worth checking, because the expected stamp below moves
    // on by a fixed 1024 for each buffer.
    ASSERT_EQ(out.audio->GetSampleCount(), 1024u);
    EXPECT_EQ(out.audio->GetSampleType(), AudioCodecType::PCM64Float);
    EXPECT_EQ(out.audio->GetSampleRate(), 16000u);
    EXPECT_EQ(out.audio->GetTimestamp().GetCount(), expected);
    EXPECT_EQ(out.audio->GetTimestamp().GetRate(), 16000u);
    EXPECT_TRUE(media::StreamDescEquals(out.stream, stream));
    expected += 1024;
    const std::vector<float> s = node_test::Samples(*out.audio);
    all.insert(all.end(), s.begin(), s.end());
  }
  // At most 15 buffers, 15360 frames, could come out. The limit of 14 leaves room for one more
  // buffer that the filter's delay may keep from filling.
  EXPECT_GE(all.size() / 2, 14u * 1024) << "16000 frames in, less what the filter holds back";
  EXPECT_NEAR(codec_test::ZeroCrossingHz(all, 2, 0, 1000, 16000), 1000.0, 1.0);
  // A sine with peak 0.5 has an RMS of 0.5 / sqrt(2), about 0.354, so a change of gain in the node
  // would show here.
  EXPECT_NEAR(codec_test::Rms(all, 2, 1, 1000), 0.5 / std::sqrt(2.0), 0.01);

  // A new run restarts the time stamps from the next input.
  node->ResetPosition();
  // Stamp 96000 at 48 kHz is 2 s, which is 32000 at 16 kHz. The first run ended at 23360 at the
  // latest (8000 + 15 * 1024), so a node that merely went on counting would fail the check.
  source->Add(std::vector<float>(48000 * 2, 0.0f), 2, 48000, 96000, stream);
  media::MediaBuffer again = node->GetMediaData();
  ASSERT_FALSE(again.IsEmpty());
  EXPECT_EQ(again.audio->GetTimestamp().GetCount(), 32000);
}

// A resampler node over `source` (at its end when it runs dry) with every
// sample it gives, interleaved, and the length of each buffer.
struct Resampled {
  std::vector<float> samples;
  std::vector<uint64_t> lengths;
  // Counts frames, not samples: with two channels, samples grows twice as fast.
  int64_t frames = 0;
  // Cleared when a buffer's stamp differs from the frames taken so far. The count starts at 0, so
  // this holds only for input whose first stamp is 0.
  bool timestampsFollow = true;
};

// Gives null when the node refuses the type or the rates, so callers assert the result before
// using it. The source stays shared with the caller, who can still add buffers to it after the
// node has been drained.
std::shared_ptr<media::AudioStreamResamplerBySoXr> ResamplerOver(const std::shared_ptr<BufferSource>& source,
                                                            const media::MediaStreamDescPtr& stream, uint32_t channels,
                                                            uint32_t inputRate, uint32_t outputRate) {
  auto node = media::CreateAudioStreamResamplerBySoXr();
  node->SetStream(stream, media::MediaType::Audio);
  if (node->SetAudioType(AudioCodecType::PCM32Float, stream) != AudioCodecType::PCM32Float) return nullptr;
  if (!node->SetRates(channels, inputRate, outputRate)) return nullptr;
  node->SetSource(source);
  return node;
}

// Stops at the first empty buffer. A source that is merely dry gives one too, so the caller has to
// ask IsEndOfStream to know that the end was reached.
Resampled TakeAll(media::AudioStreamResamplerBySoXr& node) {
  Resampled all;
  for (;;) {
    media::MediaBuffer out = node.GetMediaData();
    if (out.IsEmpty()) break;
    // Compared before the count grows: the stamp names a buffer's first frame, which is the number
    // of frames delivered before it.
    if (out.audio->GetTimestamp().GetCount() != all.frames) all.timestampsFollow = false;
    all.frames += int64_t(out.audio->GetSampleCount());
    all.lengths.push_back(out.audio->GetSampleCount());
    const std::vector<float> s = node_test::Samples(*out.audio);
    all.samples.insert(all.samples.end(), s.begin(), s.end());
  }
  return all;
}

// A source that ends: every input frame comes out at the new rate, the
// frames the resampler held back as a shorter last buffer, and that last
// buffer holds what the same input resampled in one piece ends with.
TEST(ResamplerNode, TheEndOfTheSourceDeliversTheWholeInput) {
  // The expected outputs are about 16333, 44814, 48015 and 16448 frames, which leave last buffers
  // of roughly 973, 781, 911 and 63 frames. Even 63 frames at 16 kHz cover more than one period of
  // 440 Hz (about 36 frames), so the peak check on the tail works for every row.
  const struct Row {
    uint32_t inputRate, outputRate, channels;
    uint64_t frames;  // in 441-frame input buffers and a shorter last one
  } rows[] = {
      {48000, 16000, 1, 48000 + 1000}, {48000, 44100, 2, 48000 + 777},
      {16000, 48000, 1, 16000 + 5},   {44100, 16000, 2, 44100 + 1234},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.inputRate) + " to " + std::to_string(r.outputRate));
    const auto stream = Stream(L"a");
    auto source = std::make_shared<BufferSource>();
    const std::vector<float> sine = codec_test::Sine(440, 0.5, r.inputRate, r.channels, r.frames);
    for (uint64_t at = 0; at < r.frames; at += 441) {
      // The last piece takes what is left: 49000 frames give 111 buffers of 441 and one of 49.
      const uint64_t n = std::min<uint64_t>(441, r.frames - at);
      source->Add(std::vector<float>(sine.begin() + int64_t(at * r.channels), sine.begin() + int64_t((at + n) * r.channels)),
                  r.channels, r.inputRate, int64_t(at), stream);
    }
    source->ended = true;
    std::shared_ptr<media::AudioStreamResamplerBySoXr> node =
        ResamplerOver(source, stream, r.channels, r.inputRate, r.outputRate);
    ASSERT_TRUE(node);

    const double expected = double(r.frames) * r.outputRate / r.inputRate;
    // If the output were a multiple of 1024, the last buffer would be full and the check for a
    // shorter one below would fail for no fault of the node.
    ASSERT_NE(uint64_t(expected) % 1024, 0u) << "the output ends within a buffer";
    const Resampled out = TakeAll(*node);
    EXPECT_TRUE(out.timestampsFollow);
    EXPECT_TRUE(node->IsEndOfStream());
    // The exact length can be a fraction, such as 16333.33 frames, so one frame either way is
    // allowed.
    EXPECT_NEAR(double(out.frames), expected, 1.0);
    const std::vector<uint64_t>& lengths = out.lengths;
    ASSERT_FALSE(lengths.empty());
    for (size_t i = 0; i + 1 < lengths.size(); ++i) ASSERT_EQ(lengths[i], 1024u) << i;
    EXPECT_LT(lengths.back(), 1024u);
    // The end is lasting: one more call gives nothing again and leaves the node at its end.
    EXPECT_TRUE(node->GetMediaData().IsEmpty());
    EXPECT_TRUE(node->IsEndOfStream());

    // The same input in one buffer: the last buffer's samples are its end.
    auto whole = std::make_shared<BufferSource>();
    // Only the division into buffers differs from the first run, so a difference in the tail would
    // come from how the node carries its state across buffers or flushes it.
    whole->Add(sine, r.channels, r.inputRate, 0, stream);
    whole->ended = true;
    std::shared_ptr<media::AudioStreamResamplerBySoXr> reference =
        ResamplerOver(whole, stream, r.channels, r.inputRate, r.outputRate);
    ASSERT_TRUE(reference);
    const Resampled onePiece = TakeAll(*reference);
    ASSERT_EQ(onePiece.samples.size(), out.samples.size());
    // Lengths are in frames and the vector holds interleaved samples, hence the factor of
    // channels.
    const size_t tailStart = out.samples.size() - size_t(lengths.back()) * r.channels;
    float tailPeak = 0.0f, difference = 0.0f;
    for (size_t i = tailStart; i < out.samples.size(); ++i) {
      tailPeak = std::max(tailPeak, std::fabs(out.samples[i]));
      difference = std::max(difference, std::fabs(out.samples[i] - onePiece.samples[i]));
    }
    EXPECT_GT(tailPeak, 0.4f) << "the tail holds the tone";
    EXPECT_LT(difference, 1e-5f) << "the tail against the input resampled in one piece";

    // A new run after the end: the node takes input again.
    node->ResetPosition();
    // The source is still marked ended here, so the answer comes from the node's own state, which
    // ResetPosition clears.
    EXPECT_FALSE(node->IsEndOfStream());
    source->Add(std::vector<float>(r.inputRate * r.channels, 0.0f), r.channels, r.inputRate, 0, stream);
    media::MediaBuffer again = node->GetMediaData();
    ASSERT_FALSE(again.IsEmpty());
    EXPECT_EQ(again.audio->GetSampleCount(), 1024u);
  }
}

// A source that ends before it gave anything: nothing comes out.
TEST(ResamplerNode, ASourceEndedFromTheStartGivesNothing) {
  const auto stream = Stream(L"a");
  auto source = std::make_shared<BufferSource>();
  source->ended = true;
  auto node = media::CreateAudioStreamResamplerBySoXr();
  node->SetStream(stream, media::MediaType::Audio);
  node->SetAudioType(AudioCodecType::PCM64Float, stream);
  // The setup has to succeed: a node without rates gives the empty buffer as well, and the test
  // would then pass for the wrong reason.
  ASSERT_TRUE(node->SetRates(1, 44100, 48000));
  node->SetSource(source);
  EXPECT_TRUE(node->GetMediaData().IsEmpty());
  EXPECT_TRUE(node->IsEndOfStream());
}

TEST(ResamplerNode, TypesRatesAndLengthRules) {
  const auto stream = Stream(L"a");
  auto node = media::CreateAudioStreamResamplerBySoXr();
  EXPECT_FALSE(node->SetRates(2, 48000, 0));
  EXPECT_FALSE(node->SetRates(0, 48000, 16000));
  // Undefined as the type is a question: it sets nothing and returns the type in force.
  EXPECT_EQ(node->SetAudioType(AudioCodecType::Undefined, stream), AudioCodecType::Undefined) << "no stream yet";
  const struct Row {
    AudioCodecType type, answer;
  } rows[] = {
      {AudioCodecType::PCM16Fixed, AudioCodecType::PCM16Fixed},
      {AudioCodecType::PCM32Fixed, AudioCodecType::PCM32Fixed},
      {AudioCodecType::PCM32Float, AudioCodecType::PCM32Float},
      {AudioCodecType::PCM8FixedU, AudioCodecType::Undefined},
      {AudioCodecType::PCM24Fixed, AudioCodecType::Undefined},
      {AudioCodecType::MP3, AudioCodecType::Undefined},
  };
  // The order of the rows matters. PCM32Float is the last accepted type and three refused ones
  // follow it, so the question after the loop shows that a refusal keeps the earlier choice.
  for (const Row& r : rows) EXPECT_EQ(node->SetAudioType(r.type, stream), r.answer) << int(r.type);
  EXPECT_EQ(node->SetAudioType(AudioCodecType::Undefined, stream), AudioCodecType::PCM32Float)
      << "refused types leave the last one";
  // Planar types are the exception: the refusal also drops the type set before.
  EXPECT_EQ(node->SetAudioType(AudioCodecType::PCM16FixedP, stream), AudioCodecType::Undefined);
  EXPECT_EQ(node->SetAudioType(AudioCodecType::Undefined, stream), AudioCodecType::Undefined) << "planar clears it";
  EXPECT_EQ(node->SetAudioType(AudioCodecType::PCM16Fixed, Stream(L"b")), AudioCodecType::Undefined);
  // For a stream that is not the node's, the length stays as it is and the current value comes
  // back.
  EXPECT_EQ(node->SetBufferLength(512, Stream(L"b")), 1024);
  EXPECT_EQ(node->SetBufferLength(512, stream), 512);
  // A negative length is ignored like 0, so the 512 set just before stands.
  EXPECT_EQ(node->SetBufferLength(-3, stream), 512);
  EXPECT_EQ(node->SetVideoType(media::VideoCodecType::RGB24, stream), media::VideoCodecType::Undefined);
  node->Reset();
  EXPECT_EQ(node->SetBufferLength(0, stream), 1024);
}

TEST(ResamplerNode, WhatPassesAndWhatFails) {
  const auto stream = Stream(L"a");
  auto source = std::make_shared<BufferSource>();
  auto node = media::CreateAudioStreamResamplerBySoXr();
  EXPECT_TRUE(node->GetMediaData().IsEmpty()) << "no source";
  node->SetStream(stream, media::MediaType::Audio);
  node->SetAudioType(AudioCodecType::PCM32Float, stream);
  node->SetSource(source);
  // This failure does not stick: once the rates are set on the next line, the same node works.
  EXPECT_TRUE(node->GetMediaData().IsEmpty()) << "no rates: setup fails";
  ASSERT_TRUE(node->SetRates(1, 44100, 48000));

  const auto other = Stream(L"b");
  source->Add(std::vector<float>(441, 0.25f), 1, 44100, 0, other);
  media::MediaBuffer passed = node->GetMediaData();
  ASSERT_FALSE(passed.IsEmpty());
  // The node is set to give 48000, so a rate of 44100 shows that the buffer did not go through the
  // resampler.
  EXPECT_EQ(passed.audio->GetSampleRate(), 44100u) << "another stream passes untouched";
  EXPECT_TRUE(media::StreamDescEquals(passed.stream, other));

  // Input with another channel count is dropped, not read past its end.
  source->Add(std::vector<float>(441 * 2, 0.25f), 2, 44100, 0, stream);
  // The node was set up for one channel and this buffer has two. Dropping it leaves the source
  // dry, so the call returns the empty buffer.
  EXPECT_TRUE(node->GetMediaData().IsEmpty());
  // An integer input type is converted to the node's.
  source->Add(std::vector<float>(44100, 0.25f), 1, 44100, 0, stream, AudioCodecType::PCM16Fixed);
  media::MediaBuffer out = node->GetMediaData();
  ASSERT_FALSE(out.IsEmpty());
  EXPECT_EQ(out.audio->GetSampleType(), AudioCodecType::PCM32Float);
  // One second in gives up to 48000 frames, so the first buffer is full and index 900 exists. It
  // lies well behind the jump from silence to 0.25, where the filter still settles.
  EXPECT_NEAR(node_test::Samples(*out.audio)[900], 0.25f, 0.01f);
  // The source's end passes through: the empty buffer.
  while (!node->GetMediaData().IsEmpty()) {
  }
  EXPECT_TRUE(node->GetMediaData().IsEmpty());
}

}  // namespace
