// The channel mixer node: each mixing case of the table with known samples,
// the 5.1 fold-down formula, type rules and pass-through.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "NodeTestSource.h"
#include "media/nodes/AudioStreamChannelMixer.h"

namespace {

using media::AudioCodecType;
using node_test::BufferSource;
using node_test::Stream;

// Frames of `channels` channels where sample (f, c) = (c + 1) / 10 + f / 1000.
std::vector<float> Ramp(uint32_t channels, uint32_t frames) {
  // Samples are interleaved. With 2 channels, frame 3 of channel 1 sits at index 3 * 2 + 1 = 7 and
  // holds 0.2 + 0.003 = 0.203, so a swapped channel or a shifted frame shows up as a wrong value.
  // The cast makes the size product a size_t calculation.
  std::vector<float> s(size_t(channels) * frames);
  for (uint32_t f = 0; f < frames; ++f)
    for (uint32_t c = 0; c < channels; ++c) s[f * channels + c] = float(c + 1) / 10 + float(f) / 1000;
  return s;
}

TEST(MixerNode, EveryCaseOfTheTable) {
  constexpr uint32_t kFrames = 50;
  // Going from 6 to 2, frame 0 holds 0.1 to 0.6. Channels 2 to 4 average 0.4, which at 0.707 adds
  // 0.2828 to each side and gives 0.3828 and 0.4828; channel 5 is left out. The rows 8 to 2 and 6
  // to 4 take the leading channels without any folding, and 2 to 4 leaves the added channels
  // silent.
  const struct Row {
    uint32_t in, out;
    // The expected sample of output channel c from the input frame.
    float (*expected)(const float* frame, uint32_t c);
  } rows[] = {
      {2, 1, [](const float* x, uint32_t) { return (x[0] + x[1]) / 2; }},
      {6, 1, [](const float* x, uint32_t) { return (x[0] + x[1] + x[2] + x[3] + x[4] + x[5]) / 6; }},
      {1, 6, [](const float* x, uint32_t) { return x[0]; }},
      {2, 4, [](const float* x, uint32_t c) { return c < 2 ? x[c] : 0.0f; }},
      {3, 3, [](const float* x, uint32_t c) { return x[c]; }},
      {6, 2, [](const float* x, uint32_t c) { return x[c] + 0.707f * (x[2] + x[3] + x[4]) / 3; }},
      {8, 2, [](const float* x, uint32_t c) { return x[c]; }},
      {6, 4, [](const float* x, uint32_t c) { return x[c]; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.in) + " to " + std::to_string(r.out));
    const auto stream = Stream(L"a");
    auto source = std::make_shared<BufferSource>();
    const std::vector<float> in = Ramp(r.in, kFrames);
    // The stamp of 960 is not zero, so a mixer that failed to carry the time over to its output
    // would be noticed.
    source->Add(in, r.in, 48000, 960, stream);
    auto mixer = media::CreateAudioStreamChannelMixer(1);
    mixer->SetStream(stream, media::MediaType::Audio);
    ASSERT_EQ(mixer->SetAudioType(AudioCodecType::PCM32Float, stream), AudioCodecType::PCM32Float);
    // Zero for the input channels and the rate is accepted and leaves them open: the mixer works
    // with what the arriving buffer has. A set input count, by contrast, makes it drop buffers
    // that differ, as RulesAndPassThrough shows.
    ASSERT_TRUE(mixer->SetChannels(0, r.out, 0));
    mixer->SetSource(source);
    media::MediaBuffer out = mixer->GetMediaData();
    ASSERT_FALSE(out.IsEmpty());
    ASSERT_EQ(out.audio->GetChannelCount(), r.out);
    ASSERT_EQ(out.audio->GetSampleCount(), kFrames);
    EXPECT_EQ(out.audio->GetTimestamp().GetCount(), 960);
    EXPECT_TRUE(media::StreamDescEquals(out.stream, stream));
    const std::vector<float> got = node_test::Samples(*out.audio);
    // The expected value is computed from the same input frame, and the small tolerance allows for
    // float sums being rounded in another order.
    for (uint32_t f = 0; f < kFrames; ++f)
      for (uint32_t c = 0; c < r.out; ++c)
        ASSERT_NEAR(got[f * r.out + c], r.expected(&in[f * r.in], c), 1e-6) << f << "/" << c;
  }
}

// The 6-to-2 fold-down of float input gives, to the bit, what its three
// steps give on their own: the front pair picked, channels 2 to 4 averaged
// into a centre, the centre mixed into both sides at 0.707.
TEST(MixerNode, SixToTwoOfFloatsIsTheFoldDownStepsToTheBit) {
  constexpr uint32_t kFrames = 480;
  std::vector<float> in(6 * kFrames);
  // A sine gives samples with no short binary form, so a different order of rounding is likely to
  // change some bits. The front pair plus the centre can also pass 1.0, which takes the 16-bit
  // comparison beyond full scale.
  for (size_t i = 0; i < in.size(); ++i) in[i] = float(std::sin(double(i) * 0.37) * 0.9);
  const auto floats = [](uint32_t channels) {
    return std::make_shared<media::AudioFormat>(AudioCodecType::PCM32Float, 48000, channels);
  };
  const media::AudioBufferPtr input = media::AudioBuffer::CreateSized(floats(6), kFrames);
  input->WritePcm(in.data(), 32, true, kFrames, 6, false);
  const media::AudioBufferPtr front = media::AudioBuffer::CreateSized(floats(2), kFrames);
  const media::AudioBufferPtr rest = media::AudioBuffer::CreateSized(floats(3), kFrames);
  const media::AudioBufferPtr centre = media::AudioBuffer::CreateSized(floats(1), kFrames);
  // Bit n of the mask stands for channel n: 0b11 takes channels 0 and 1, and 0b11100 takes 2, 3
  // and 4. Channel 5 is in neither mask and does not reach the result. Each step returns the
  // number of frames it handled.
  ASSERT_EQ(front->PickChannelsFrom(*input, 0b11), kFrames);
  ASSERT_EQ(rest->PickChannelsFrom(*input, 0b11100), kFrames);
  ASSERT_EQ(centre->DownmixToMonoFrom(*rest, 0, 0, kFrames), kFrames);
  // Each turn addresses one side, mask 1 and then mask 2. What is already in front keeps weight
  // 1.0 and the centre is added at 0.707.
  for (uint32_t c = 0; c < 2; ++c) ASSERT_EQ(front->MixMaskedChannelsFrom(*centre, 1u << c, 0, 0, kFrames, 1.0, 0.707), kFrames);

  for (AudioCodecType type : {AudioCodecType::PCM32Float, AudioCodecType::PCM16Fixed}) {
    SCOPED_TRACE(type == AudioCodecType::PCM16Fixed ? "16-bit output" : "float output");
    const media::AudioBufferPtr expected =
        media::AudioBuffer::CreateSized(std::make_shared<media::AudioFormat>(type, 48000, 2), kFrames);
    // Both output types are derived from the one float result, so the node's 16-bit output must
    // equal a float mix converted at the end.
    ASSERT_EQ(expected->ConvertFrom(*front), kFrames);
    const auto stream = Stream(L"a");
    auto source = std::make_shared<BufferSource>();
    source->Add(in, 6, 48000, 0, stream);
    auto mixer = media::CreateAudioStreamChannelMixer(1);
    mixer->SetStream(stream, media::MediaType::Audio);
    ASSERT_EQ(mixer->SetAudioType(type, stream), type);
    ASSERT_TRUE(mixer->SetChannels(6, 2, 48000));
    mixer->SetSource(source);
    media::MediaBuffer out = mixer->GetMediaData();
    ASSERT_FALSE(out.IsEmpty());
    // The sizes have to match before memcmp reads that many bytes from both buffers; the ASSERT
    // ends the test if they do not.
    ASSERT_EQ(out.audio->GetDataSize(), expected->GetDataSize());
    EXPECT_EQ(std::memcmp(out.audio->GetData(), expected->GetData(), expected->GetDataSize()), 0);
  }
}

// The node fills its output buffer again only once the caller has let go of
// it: an output the caller still holds keeps its samples.
TEST(MixerNode, AnOutputTheCallerKeepsIsNotOverwritten) {
  // Six channels go through the fold-down and two channels keep their count, so the rule is
  // checked with mixing and without.
  for (uint32_t in : {6u, 2u}) {
    SCOPED_TRACE(std::to_string(in) + " channels in");
    const auto stream = Stream(L"a");
    auto source = std::make_shared<BufferSource>();
    source->Add(std::vector<float>(in * 10, 0.25f), in, 48000, 0, stream);
    source->Add(std::vector<float>(in * 10, -0.5f), in, 48000, 10, stream);
    source->Add(std::vector<float>(in * 10, 0.125f), in, 48000, 20, stream);
    auto mixer = media::CreateAudioStreamChannelMixer(1);
    mixer->SetStream(stream, media::MediaType::Audio);
    ASSERT_EQ(mixer->SetAudioType(AudioCodecType::PCM32Float, stream), AudioCodecType::PCM32Float);
    ASSERT_TRUE(mixer->SetChannels(in, 2, 48000));
    mixer->SetSource(source);
    media::MediaBuffer first = mixer->GetMediaData();
    // The samples are copied out before the next pull, because comparing the held buffer with
    // itself later would prove nothing.
    const std::vector<float> firstSamples = node_test::Samples(*first.audio);
    media::MediaBuffer second = mixer->GetMediaData();
    ASSERT_FALSE(second.IsEmpty());
    EXPECT_NE(first.audio.get(), second.audio.get());
    EXPECT_EQ(node_test::Samples(*first.audio), firstSamples);
    EXPECT_EQ(first.audio->GetTimestamp().GetCount(), 0);
    EXPECT_EQ(second.audio->GetTimestamp().GetCount(), 10);
    // Let go of, the first is filled again.
    first = media::MediaBuffer();
    // At this pull first has been released but second is still held, so second must keep its
    // samples while the third output is produced.
    media::MediaBuffer third = mixer->GetMediaData();
    // With six channels at -0.5 the centre is also -0.5, giving -0.5 - 0.3535 = -0.8535. With two
    // channels the sample stays -0.5. The third input's 0.125 must not appear here.
    EXPECT_EQ(node_test::Samples(*second.audio)[0], in == 6 ? -0.5f + float(0.707 * -0.5f) : -0.5f);
    EXPECT_EQ(third.audio->GetTimestamp().GetCount(), 20);
  }
}

TEST(MixerNode, SixteenBitOutputIsMixedInFloat) {
  const auto stream = Stream(L"a");
  auto source = std::make_shared<BufferSource>();
  source->Add({0.5f, 0.25f, -0.5f, -0.25f}, 2, 16000, 0, stream);
  auto mixer = media::CreateAudioStreamChannelMixer(1);
  mixer->SetStream(stream, media::MediaType::Audio);
  EXPECT_EQ(mixer->SetAudioType(AudioCodecType::PCM16Fixed, stream), AudioCodecType::PCM16Fixed);
  // Undefined works as a question: it returns the type set before without changing it. For a
  // stream the mixer does not serve, the answer is Undefined itself.
  EXPECT_EQ(mixer->SetAudioType(AudioCodecType::Undefined, stream), AudioCodecType::PCM16Fixed);
  EXPECT_EQ(mixer->SetAudioType(AudioCodecType::Undefined, Stream(L"b")), AudioCodecType::Undefined);
  mixer->SetChannels(2, 1, 16000);
  mixer->SetSource(source);
  media::MediaBuffer out = mixer->GetMediaData();
  ASSERT_FALSE(out.IsEmpty());
  EXPECT_EQ(out.audio->GetSampleType(), AudioCodecType::PCM16Fixed);
  const auto* s = reinterpret_cast<const int16_t*>(out.audio->GetData());
  // The two frames average to 0.375 and -0.375, which scale to 12288 and -12288.
  EXPECT_EQ(s[0], int16_t(0.375 * 32768));
  EXPECT_EQ(s[1], int16_t(-0.375 * 32768));
}

TEST(MixerNode, RulesAndPassThrough) {
  // The factory reports an argument it does not support with a null pointer, so its result has to
  // be checked before use.
  EXPECT_EQ(media::CreateAudioStreamChannelMixer(2), nullptr);
  const auto stream = Stream(L"a");
  auto source = std::make_shared<BufferSource>();
  auto mixer = media::CreateAudioStreamChannelMixer(1);
  EXPECT_TRUE(mixer->GetMediaData().IsEmpty()) << "no source";
  EXPECT_EQ(mixer->SetBufferLength(100, stream), 0) << "no source";
  mixer->SetSource(source);
  EXPECT_EQ(mixer->SetBufferLength(100, stream), 777) << "forwarded";
  EXPECT_EQ(source->lengthAsked, 100);
  // SetStream was not called in this test: the mixer has taken on stream a from the earlier
  // questions, which is why b is now refused.
  EXPECT_EQ(mixer->SetBufferLength(100, Stream(L"b")), 0) << "another stream";
  EXPECT_EQ(mixer->SetAudioType(AudioCodecType::PCM16FixedM, stream), AudioCodecType::Undefined);
  EXPECT_EQ(mixer->SetAudioType(AudioCodecType::OPUS, stream), AudioCodecType::Undefined);

  // Without an output channel count the input is dropped.
  mixer->Reset();
  // Reset also drops the source, so it has to be connected again before the next pull.
  mixer->SetSource(source);
  source->Add({0.1f, 0.2f}, 2, 48000, 0, stream);
  // An output count of 0 makes SetChannels fail. The following pull still takes the buffer from
  // the source, so that input is lost and not kept for later.
  EXPECT_FALSE(mixer->SetChannels(2, 0, 48000));
  EXPECT_TRUE(mixer->GetMediaData().IsEmpty());
  EXPECT_TRUE(source->buffers.empty());

  // Another stream passes; input of another channel count than set is dropped.
  ASSERT_TRUE(mixer->SetChannels(2, 1, 48000));
  // The buffer belongs to stream b and keeps its two channels, although the mixer is set to
  // produce one.
  source->Add({0.1f, 0.2f}, 2, 48000, 0, Stream(L"b"));
  EXPECT_EQ(mixer->GetMediaData().audio->GetChannelCount(), 2u);
  source->Add({0.1f, 0.2f, 0.3f}, 3, 48000, 0, stream);
  EXPECT_TRUE(mixer->GetMediaData().IsEmpty());
  // A refused buffer leaves the mixer's settings intact: the next one with the right channel count
  // is mixed down to mono.
  source->Add({0.1f, 0.2f}, 2, 48000, 0, stream);
  EXPECT_EQ(mixer->GetMediaData().audio->GetChannelCount(), 1u);
}

}  // namespace
