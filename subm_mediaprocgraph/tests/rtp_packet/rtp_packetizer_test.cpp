/*
 * Checks how PCM audio is laid into an RTP packet and read back, both byte for byte and as floats.
 * A packetizer fills the bytes after the header of a packet whose size is fixed beforehand, and a
 * depacketizer built on the same packet and settings reads them again. Both sides count in whole
 * frames and answer a request they cannot serve with 0, so the tests compare frame counts as well
 * as payload bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rtp/packet/RtpAudioDepacketizerPcm.h"
#include "rtp/packet/RtpAudioPacketizerPcm.h"
#include "sockets/RtpHeader.h"

namespace {

using media::AudioCodecType;
using Network::RtpAudioDepacketizerPcm;
using Network::RtpAudioPacketizerPcm;

Network::RtpTransportContext Settings(AudioCodecType type, uint32_t channels, uint32_t protocol) {
  Network::RtpTransportContext s;
  s.Format.Set(type, 48000, channels, nullptr);
  s.ProtocolVersion = protocol;
  return s;
}

// A packet of header + `payload` bytes with a known payload type (80).
std::unique_ptr<Network::Packet> MakePacket(size_t payload) {
  // The packet gets its full size before anything is written, because that size is the
  // packetizer's room: with `payload` = 4, a 16-bit mono stream has space for two frames.
  auto packet = Network::Packet::Create(Network::kRtpHeaderSize + payload);
  packet->Resize(Network::kRtpHeaderSize + payload);
  Network::RtpHeader::Init(packet->Data(), 2);
  Network::RtpHeader::SetPayloadType(packet->Data(), 80);
  return packet;
}

media::AudioBufferPtr Buffer(AudioCodecType type, uint32_t channels, const std::vector<uint8_t>& bytes) {
  media::AudioFormat format;
  format.Set(type, 48000, channels, nullptr);
  auto buffer = media::AudioBuffer::CreateForFormatWithBytes(format, bytes.size());
  std::memcpy(buffer->GetData(), bytes.data(), bytes.size());
  return buffer;
}

std::vector<uint8_t> Payload(const Network::Packet& packet) {
  return {packet.Data() + Network::kRtpHeaderSize, packet.Data() + packet.Size()};
}

// Samples 0x123456 and 0xABCDEF, each held least significant byte first.
const std::vector<uint8_t> k24BitSource = {0x56, 0x34, 0x12, 0xEF, 0xCD, 0xAB};

// Protocol 1 puts the high byte first, so 0x123456 travels as 12 34 56, while protocol 2 leaves
// the source bytes as they are. Each order is tried in one write and in two, since a split write
// must continue exactly where the first part ended.
TEST(RtpAudioPacketizerPcm, Orders24BitSamplesByProtocolVersion) {
  struct Case {
    uint32_t protocol;
    bool halves;
    std::vector<uint8_t> wire;
  } cases[] = {
      {1, false, {0x12, 0x34, 0x56, 0xAB, 0xCD, 0xEF}},
      {1, true, {0x12, 0x34, 0x56, 0xAB, 0xCD, 0xEF}},
      {2, false, k24BitSource},
      {2, true, k24BitSource},
  };
  for (const auto& c : cases) {
    const auto settings = Settings(AudioCodecType::PCM24Fixed, 1, c.protocol);
    auto packet = MakePacket(6);
    RtpAudioPacketizerPcm packetizer(packet, &settings);
    const auto source = Buffer(AudioCodecType::PCM24Fixed, 1, k24BitSource);
    if (c.halves) {
      EXPECT_EQ(packetizer.WriteRange(*source, 1, 0), 1u);
      // The arguments are a frame count and the first source frame; the place in the packet is not
      // passed, as the packetizer remembers it.
      EXPECT_EQ(packetizer.WriteRange(*source, 1, 1), 1u);
    } else {
      EXPECT_EQ(packetizer.Write(*source), 2u);
    }
    EXPECT_EQ(packetizer.GetFillPosition(), 2u);
    EXPECT_EQ(Payload(*packet), c.wire) << "protocol " << c.protocol << " halves " << c.halves;

    // The depacketizer restores the samples whatever the wire order.
    RtpAudioDepacketizerPcm depacketizer(packet, &settings);
    auto target = media::AudioBuffer::CreateForFormat(settings.Format);
    EXPECT_EQ(depacketizer.ReadInto(*target, 2, 0, 0), 2u);
    EXPECT_EQ(std::vector<uint8_t>(target->GetData(), target->GetData() + 6), k24BitSource);
  }
}

// The second pass feeds a PCM16Fixed source to a PCM16FixedM stream, and the payload still equals
// the source bytes. Four bytes are one stereo frame, hence the count of 1.
TEST(RtpAudioPacketizerPcm, MostSignificantFirstTypesTravelLeastSignificantFirst) {
  const std::vector<uint8_t> samples = {0x01, 0x02, 0x03, 0x04};
  for (auto type : {AudioCodecType::PCM16Fixed, AudioCodecType::PCM16FixedM}) {
    const auto settings = Settings(type, 2, 5);
    auto packet = MakePacket(4);
    RtpAudioPacketizerPcm packetizer(packet, &settings);
    EXPECT_EQ(packetizer.Write(*Buffer(AudioCodecType::PCM16Fixed, 2, samples)), 1u);
    EXPECT_EQ(Payload(*packet), samples) << int(type);
  }
}

// Four payload bytes are two mono frames. The first call takes source frame 0; Write starts at the
// source's beginning again and takes frame 0 once more, which is why the payload ends as 1, 0, 1,
// 0 and not 1, 0, 2, 0.
TEST(RtpAudioPacketizerPcm, NeverWritesPastThePacket) {
  const auto settings = Settings(AudioCodecType::PCM16Fixed, 1, 5);
  auto packet = MakePacket(4);
  RtpAudioPacketizerPcm packetizer(packet, &settings);
  const auto source = Buffer(AudioCodecType::PCM16Fixed, 1, {1, 0, 2, 0, 3, 0});
  EXPECT_EQ(packetizer.WriteRange(*source, 1, 0), 1u);
  EXPECT_EQ(packetizer.Write(*source), 1u);  // the room left, not the source's 3
  EXPECT_EQ(packetizer.Write(*source), 0u);
  const float plane[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  const float* planes[1] = {plane};
  EXPECT_EQ(packetizer.WritePlanes(planes, 1, 4, 0), 0u);
  EXPECT_EQ(packet->Size(), Network::kRtpHeaderSize + 4);
  EXPECT_EQ(Payload(*packet), (std::vector<uint8_t>{1, 0, 1, 0}));
}

TEST(RtpAudioPacketizerPcm, RefusesWrongChannelsAndNarrowSamples) {
  const auto stereo = Settings(AudioCodecType::PCM16Fixed, 2, 5);
  auto packet = MakePacket(8);
  RtpAudioPacketizerPcm packetizer(packet, &stereo);
  EXPECT_EQ(packetizer.Write(*Buffer(AudioCodecType::PCM16Fixed, 1, {1, 0})), 0u);
  const float plane[2] = {0.1f, 0.2f};
  const float* planes[2] = {plane, plane};
  EXPECT_EQ(packetizer.WritePlanes(planes, 1, 2, 0), 0u);
  // Two frames fill all eight bytes, so the count of 2 also proves that the refused calls before
  // it used up no room.
  EXPECT_EQ(packetizer.WritePlanes(planes, 2, 2, 0), 2u);

  // Eight-bit samples are refused from a buffer, from floats and on reading to floats. The packet
  // has room for four frames, so the refused writes do not come from a lack of space.
  const auto narrow = Settings(AudioCodecType::PCM8FixedU, 1, 5);
  auto packet8 = MakePacket(4);
  RtpAudioPacketizerPcm packetizer8(packet8, &narrow);
  EXPECT_EQ(packetizer8.WriteRange(*Buffer(AudioCodecType::PCM8FixedU, 1, {1, 2}), 2, 0), 0u);
  EXPECT_EQ(packetizer8.WritePlanes(planes, 1, 2, 0), 0u);
  float out[4];
  float* outPlanes[1] = {out};
  RtpAudioDepacketizerPcm depacketizer8(packet8, &narrow);
  EXPECT_EQ(depacketizer8.ReadPlanes(outPlanes, 4, 0, 0), 0u);
}

TEST(RtpAudioPacketizerPcm, FloatPlanesRoundTrip) {
  for (auto type : {AudioCodecType::PCM16Fixed, AudioCodecType::PCM24Fixed, AudioCodecType::PCM32Fixed,
                    AudioCodecType::PCM32Float}) {
    for (uint32_t protocol : {1u, 5u}) {
      const auto settings = Settings(type, 2, protocol);
      const uint32_t frames = 8;
      auto packet = MakePacket(size_t(frames) * settings.Format.GetFrameBytes());
      std::vector<float> left(frames), right(frames);
      for (uint32_t i = 0; i < frames; ++i) {
        // Left runs from -0.9 to 0.5 and right from 0 to 0.35, so nothing reaches the clipping
        // limits, and the different curves would expose swapped channels.
        left[i] = -0.9f + 0.2f * float(i);
        right[i] = 0.05f * float(i);
      }
      const float* planes[2] = {left.data(), right.data()};
      RtpAudioPacketizerPcm packetizer(packet, &settings);
      EXPECT_EQ(packetizer.WritePlanes(planes, 2, 3, 0), 3u);
      EXPECT_EQ(packetizer.WritePlanes(planes, 2, 5, 3), 5u);

      RtpAudioDepacketizerPcm depacketizer(packet, &settings);
      ASSERT_EQ(depacketizer.GetChannelCount(), 2u);
      ASSERT_EQ(depacketizer.GetFrameCount(), frames);
      std::vector<float> outLeft(frames), outRight(frames), single(frames);
      float* outPlanes[2] = {outLeft.data(), outRight.data()};
      EXPECT_EQ(depacketizer.ReadPlanes(outPlanes, 100, 0, 0), frames);
      // Channel 1 is the right one; the closing 0 sets no limit and asks for all frames.
      EXPECT_EQ(depacketizer.ReadChannel(single.data(), 1, 0, 0), frames);
      for (uint32_t i = 0; i < frames; ++i) {
        // One 16-bit step is about 0.00003, so the tolerance covers the rounding of the narrowest
        // type tried.
        EXPECT_NEAR(outLeft[i], left[i], 1e-4) << int(type) << " p" << protocol << " frame " << i;
        EXPECT_NEAR(outRight[i], right[i], 1e-4) << int(type) << " p" << protocol << " frame " << i;
        EXPECT_NEAR(single[i], right[i], 1e-4) << int(type) << " p" << protocol << " frame " << i;
      }
    }
  }
}

TEST(RtpAudioDepacketizerPcm, ReadChannelScalesSixteenBit) {
  const auto settings = Settings(AudioCodecType::PCM16Fixed, 2, 5);
  auto packet = MakePacket(8);
  // Low byte first, these are two stereo frames: left 32767 and right -32768, then left 0 and
  // right 1.
  const uint8_t samples[8] = {0xFF, 0x7F, 0x00, 0x80, 0x00, 0x00, 0x01, 0x00};
  std::memcpy(packet->Data() + Network::kRtpHeaderSize, samples, 8);
  RtpAudioDepacketizerPcm depacketizer(packet, &settings);
  float out[2] = {};
  EXPECT_EQ(depacketizer.ReadChannel(out, 0, 0, 1), 1u);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(depacketizer.ReadChannel(out, 1, 0, 0), 2u);
  // Samples are divided by 32767, so the largest one gives exactly 1.0 and -32768 lands slightly
  // below -1.
  EXPECT_FLOAT_EQ(out[0], -1.000030517578125f);
  // A stereo packet has no channel 2, and frame 2 in the next call lies past its last frame.
  EXPECT_EQ(depacketizer.ReadChannel(out, 2, 0, 0), 0u);
  EXPECT_EQ(depacketizer.ReadChannel(out, 0, 2, 0), 0u);

  Network::RtpHeader::SetPayloadType(packet->Data(), 5);  // not a type of this system
  // Built anew after the header changed but with the same settings, so the refusal comes from the
  // payload type in the packet.
  RtpAudioDepacketizerPcm unknown(packet, &settings);
  EXPECT_EQ(unknown.ReadChannel(out, 0, 0, 0), 0u);
}

TEST(RtpAudioDepacketizerPcm, ReadsWholeFramesOnly) {
  const auto settings = Settings(AudioCodecType::PCM16Fixed, 2, 5);
  auto headerOnly = MakePacket(0);
  RtpAudioDepacketizerPcm empty(headerOnly, &settings);
  EXPECT_FALSE(empty.HasAudio());
  // The settings say two channels, but without audio the count is 0, so it cannot stand in for the
  // stream's channel count.
  EXPECT_EQ(empty.GetChannelCount(), 0u);
  EXPECT_EQ(empty.GetFrameCount(), 0u);

  auto ragged = MakePacket(7);  // one whole frame and three stray bytes
  RtpAudioDepacketizerPcm depacketizer(ragged, &settings);
  EXPECT_EQ(depacketizer.GetFrameCount(), 1u);
  float a[4], b[4];
  float* planes[2] = {a, b};
  EXPECT_EQ(depacketizer.ReadPlanes(planes, 4, 0, 0), 1u);
  EXPECT_EQ(depacketizer.ReadPlanes(planes, 4, 1, 0), 0u);
  // The stray bytes make the packet longer than its frames: no channel read.
  EXPECT_EQ(depacketizer.ReadChannel(a, 0, 0, 0), 0u);
}

}  // namespace
