// The MPEG encoder node: output that lame decodes back to the sine, the
// time stamps of the frames, the channel-mode rules, refused formats and the
// type choice table.

#include <gtest/gtest.h>

#include <fstream>

#include "../codecs/CodecTestSignals.h"
#include "../support/MediaTestFiles.h"
#include "NodeTestSource.h"
#include "media/MpegCodecParameters.h"
#include "media/mpeg/MpegFrameHeader.h"
#include "media/nodes/AudioEncoderMpeg1.h"
#include "media/riff/WaveFileReader.h"

namespace {

using media::AudioCodecType;
using node_test::BufferSource;
using node_test::Stream;

// Fields not given here, such as version and flags, keep the defaults of the parameter class. The
// bit rate is in kbit/s.
std::shared_ptr<media::AudioFormat> Mp3Format(uint32_t rate, uint32_t channels, uint8_t mode, uint32_t bitrate = 128) {
  auto pars = std::make_shared<media::Mp3AudioCodecParameters>();
  pars->mode = mode;
  pars->bitrate = bitrate;
  return std::make_shared<media::AudioFormat>(AudioCodecType::MP3, rate, channels, pars);
}

// Pulls every output buffer; their bytes in order, their time stamps.
std::string EncodeAll(media::AudioEncoderMpeg1& node, std::vector<int64_t>* timestamps) {
  // The loop stops at the first empty buffer, which need not be the end of the input: a dropped
  // input buffer gives one as well. The stamps are appended, so the caller passes an empty vector.
  std::string bytes;
  for (;;) {
    media::MediaBuffer out = node.GetMediaData();
    if (out.IsEmpty()) break;
    EXPECT_EQ(out.audio->GetFormat()->GetCodecType(), node.GetOutputFormat()->GetCodecType());
    timestamps->push_back(out.audio->GetTimestamp().GetCount());
    bytes.append(reinterpret_cast<const char*>(out.audio->GetData()), out.audio->GetDataSize());
  }
  return bytes;
}

// Undefined, for an input type not yet known, takes the head of the list. An 8-bit input fits the
// 16-bit entry, but 24 and 32 bits would lose precision there and go to PCM64Float.
TEST(EncoderNode, EncodeTypeChoice) {
  const AudioCodecType list[] = {AudioCodecType::PCM64Float, AudioCodecType::PCM16Fixed, AudioCodecType::Undefined};
  using T = AudioCodecType;
  const std::pair<T, T> rows[] = {{T::Undefined, T::PCM64Float}, {T::PCM16Fixed, T::PCM16Fixed},
                                  {T::PCM8FixedU, T::PCM16Fixed}, {T::PCM32Float, T::PCM64Float},
                                  {T::PCM24Fixed, T::PCM64Float}, {T::PCM32Fixed, T::PCM64Float}};
  for (const auto& [input, chosen] : rows)
    EXPECT_EQ(media::AudioEncoderBase::ChooseEncodeType(input, list), chosen) << int(input);
}

TEST(EncoderNode, Mp3OutputDecodesWithLame) {
  MEDIA_TEST_REQUIRE_TOOL("lame");
  media_test::TempFolder folder;
  const auto stream = Stream(L"a");
  auto source = std::make_shared<BufferSource>();
  const std::vector<float> sine = codec_test::Sine(1000, 0.5, 48000, 2, 48000);
  // Each buffer has 960 interleaved floats, so 480 stereo frames, and 100 of them use up the 96000
  // floats exactly. An MPEG frame needs 1152, or 2.4 buffers, so the node has to gather input
  // across buffers.
  for (int i = 0; i < 100; ++i)
    source->Add(std::vector<float>(sine.begin() + i * 960, sine.begin() + (i + 1) * 960), 2, 48000, i * 480, stream,
                AudioCodecType::PCM16FixedP);
  auto node = media::CreateAudioEncoderMpeg1();
  EXPECT_EQ(node->SetAudioType(AudioCodecType::PCM16FixedP, stream), AudioCodecType::PCM16FixedP);
  ASSERT_TRUE(node->SetOutputFormat(Mp3Format(48000, 2, 1)));
  // A pull before a source is set gives an empty buffer and leaves the node usable: encoding
  // starts normally below.
  EXPECT_TRUE(node->GetMediaData().IsEmpty()) << "no source";
  node->SetSource(source);
  std::vector<int64_t> timestamps;
  const std::string mp3 = EncodeAll(*node, &timestamps);
  // 48000 / 1152 is about 41.7 frames. The bound is loose because the source never tells an end,
  // so the encoder may still hold some of the input.
  ASSERT_GT(timestamps.size(), 30u);
  // The stamps advance by the samples of one MPEG frame, 0, 1152, 2304, and not by the 480 of the
  // input buffers.
  for (size_t i = 0; i < timestamps.size(); ++i) ASSERT_EQ(timestamps[i], int64_t(i) * 1152) << i;

  MPEG::FrameHeader header;
  // The header is parsed at the very first byte: the output starts with an MPEG frame, with no tag
  // or container before it.
  ASSERT_TRUE(MPEG::ParseFrameHeader(reinterpret_cast<const uint8_t*>(mp3.data()), &header));
  EXPECT_EQ(header.layer, 3);
  EXPECT_EQ(header.bitrate, 128u);
  EXPECT_EQ(header.mode, 1);
  std::ofstream(folder.Path("out.mp3"), std::ios::binary) << mp3;
  // An independent decoder is the check here, so an error shared by this library's own encoder and
  // decoder could not hide.
  ASSERT_TRUE(media_test::Run("lame --quiet --decode " + media_test::Quote(folder.Path("out.mp3")) + " " +
                              media_test::Quote(folder.Path("out.wav"))));
  std::unique_ptr<RIFF::IWaveFileReader> reader = RIFF::CreateWaveFileReader(folder.WPath("out.wav"));
  ASSERT_TRUE(reader);
  // The data size is in bytes and the samples take 16 bits, hence the division by 2 here and the
  // factor 2 in the read.
  std::vector<int16_t> pcm(reader->GetDataSize() / 2);
  ASSERT_EQ(reader->ReadData(0, pcm.data(), pcm.size() * 2), pcm.size() * 2);
  std::vector<float> decoded(pcm.begin(), pcm.end());
  // Scaling to the range -1 to 1 makes the level comparable with the sine's amplitude of 0.5,
  // whose RMS is 0.5 / sqrt(2), about 0.354.
  for (float& v : decoded) v /= 32768.0f;
  EXPECT_GE(decoded.size() / 2, 40000u);
  EXPECT_NEAR(codec_test::ZeroCrossingHz(decoded, 2, 0, 4800, 48000), 1000.0, 2.0);
  EXPECT_NEAR(codec_test::Rms(decoded, 2, 1, 4800), 0.5 / std::sqrt(2.0), 0.05);
}

// The number of channels overrides the mode asked for. One channel always gives header mode 3
// (single channel), even when joint stereo was asked; two channels with mode 3 become joint stereo
// (1); plain stereo (0) is kept.
TEST(EncoderNode, ChannelModesAndRefusedFormats) {
  const auto stream = Stream(L"a");
  const struct Row {
    uint32_t channels;
    uint8_t mode;
    uint16_t headerMode;
  } rows[] = {{1, 1, 3}, {2, 3, 1}, {2, 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.mode));
    auto source = std::make_shared<BufferSource>();
    // 4608 samples per channel make four MPEG frames, enough for at least one to come out.
    source->Add(std::vector<float>(4608 * r.channels, 0.1f), r.channels, 44100, 0, stream);
    auto node = media::CreateAudioEncoderMpeg1();
    ASSERT_TRUE(node->SetOutputFormat(Mp3Format(44100, r.channels, r.mode)));
    node->SetSource(source);
    std::vector<int64_t> timestamps;
    const std::string bytes = EncodeAll(*node, &timestamps);
    MPEG::FrameHeader header;
    // A frame header takes four bytes, so the size is asserted before the pointer is handed to the
    // parser.
    ASSERT_GE(bytes.size(), 4u);
    ASSERT_TRUE(MPEG::ParseFrameHeader(reinterpret_cast<const uint8_t*>(bytes.data()), &header));
    EXPECT_EQ(header.mode, r.headerMode);
  }
  auto node = media::CreateAudioEncoderMpeg1();
  // The Layer III rules take no dual channel.
  EXPECT_FALSE(node->SetOutputFormat(Mp3Format(44100, 2, 2)));
  // 11025 Hz is not a Layer II sampling rate.
  EXPECT_FALSE(node->SetOutputFormat(std::make_shared<media::AudioFormat>(AudioCodecType::MP2, 11025, 2)));
  // A refused format is not kept: after these failures the node still has no output format.
  EXPECT_FALSE(node->GetOutputFormat());
  EXPECT_FALSE(node->SetOutputFormat(std::make_shared<media::AudioFormat>(AudioCodecType::OPUS, 48000, 2)));
  EXPECT_FALSE(node->SetOutputFormat(nullptr));
  // The codec parameters are optional: an MP2 format without them is accepted. Earlier refusals do
  // not stop a later valid format.
  ASSERT_TRUE(node->SetOutputFormat(std::make_shared<media::AudioFormat>(AudioCodecType::MP2, 48000, 2)));
  // Layer II frames of 1152 samples; a mono input for a stereo format is dropped.
  auto source = std::make_shared<BufferSource>();
  source->Add(std::vector<float>(4608, 0.1f), 1, 48000, 0, stream);
  source->Add(std::vector<float>(4608 * 2, 0.1f), 2, 48000, 0, stream);
  node->SetSource(source);
  // This pull takes the mono buffer and returns empty although the stereo one is still queued. It
  // has to be made apart, since EncodeAll would stop at this empty buffer and collect nothing.
  EXPECT_TRUE(node->GetMediaData().IsEmpty());
  std::vector<int64_t> timestamps;
  EncodeAll(*node, &timestamps);
  // The stereo buffer holds 4608 frames, so 4608 / 1152 = 4 output frames. The last is stamped
  // 3456, which shows that the dropped mono samples did not advance the count.
  ASSERT_EQ(timestamps.size(), 4u);
  EXPECT_EQ(timestamps[3], 3 * 1152);
  EXPECT_EQ(node->SetBufferLength(100, stream), 0);
  EXPECT_EQ(node->SetAudioType(AudioCodecType::Undefined, Stream(L"b")), AudioCodecType::Undefined);
}

}  // namespace
