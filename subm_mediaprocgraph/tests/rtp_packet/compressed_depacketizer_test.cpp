/*
 * Checks how many frames the compressed depacketizer yields for hand-built Opus packets on a 48
 * kHz stereo stream with 20 ms frames. The fixture prepares a real decoder from the same format
 * that the depacketizer is given, and the tests compare returned frame counts, not sample values.
 * One full frame is 48000 x 0.020 = 960 frames.
 */
#include <gtest/gtest.h>

#include <vector>

#include "media/AudioCodecParameters.h"
#include "rtp/packet/RtpAudioDepacketizerCompressed.h"
#include "sockets/RtpHeader.h"

namespace {

Network::RtpTransportContext OpusStream() {
  Network::RtpTransportContext s;
  auto pars = std::make_shared<media::OpusAudioCodecParameters>();
  pars->frameSize = media::OpusFrameSize::Ms20;
  s.Format = media::AudioFormat(media::AudioCodecType::OPUS, 48000, 2, pars);
  return s;
}

std::unique_ptr<Network::Packet> OpusPacket(const std::vector<uint8_t>& payload) {
  auto packet = Network::Packet::Create(Network::kRtpHeaderSize + payload.size());
  // Sets the length to the header alone, so that Append places the payload directly behind it.
  packet->Resize(Network::kRtpHeaderSize);
  Network::RtpHeader::Init(packet->Data(), 2);
  Network::RtpHeader::SetPayloadType(packet->Data(), 81);
  packet->Append(payload.data(), payload.size());
  return packet;
}

class CompressedDepacketizerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal assertion in SetUp keeps the test body from running without a usable decoder.
    decoder_ = media::CreateAudioDecoderSync(media::AudioCodecType::OPUS);
    ASSERT_TRUE(decoder_);
    ASSERT_TRUE(decoder_->Init(settings_.Format));
  }
  media::AudioBufferPtr FloatTarget() {
    return media::AudioBuffer::CreateForFormat(media::AudioFormat(media::AudioCodecType::PCM32Float, 48000, 2));
  }

  Network::RtpTransportContext settings_ = OpusStream();
  std::shared_ptr<media::IAudioStreamDecoderSync> decoder_;
};

TEST_F(CompressedDepacketizerTest, HeaderOnlyOpusPacketConcealsOneFrame) {
  auto packet = OpusPacket({});
  Network::RtpAudioDepacketizerCompressed depacketizer(packet, &settings_, decoder_);
  auto target = FloatTarget();
  EXPECT_EQ(depacketizer.ReadInto(*target, 0, 0, 0), 960u);
  EXPECT_EQ(target->GetSampleCount(), 960u);
}

TEST_F(CompressedDepacketizerTest, DecodesOnlyPacketsThatMatchTheStream) {
  struct Case {
    const char* name;
    // The first byte describes the packet: 0x08 selects 20 ms frames, 0x04 marks stereo, and the
    // low two bits give the frame packing, where 1 means two equal-sized frames and 3 requires a
    // count byte next.
    std::vector<uint8_t> payload;
    uint64_t frames;
  } cases[] = {
      {"stereo 20 ms", {0x08 | 0x04}, 960},
      {"mono packet on a stereo stream", {0x08}, 0},
      {"two frames of 20 ms", {0x08 | 0x04 | 0x01}, 0},
      {"code 3 without its count byte", {0x08 | 0x04 | 0x03}, 0},
  };
  for (const auto& c : cases) {
    auto packet = OpusPacket(c.payload);
    Network::RtpAudioDepacketizerCompressed depacketizer(packet, &settings_, decoder_);
    auto target = FloatTarget();
    EXPECT_EQ(depacketizer.ReadInto(*target, 960, 0, 0), c.frames) << c.name;
    std::vector<float> left(960), right(960);
    float* planes[2] = {left.data(), right.data()};
    // Reads the same packet again through the planar face, which must accept and refuse the same
    // packets as ReadInto.
    EXPECT_EQ(depacketizer.ReadPlanes(planes, 960, 0, 0), c.frames) << c.name;
  }
}

}  // namespace
