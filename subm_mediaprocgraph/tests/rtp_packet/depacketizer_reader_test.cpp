/*
 * Checks the reader callback that MakeDepacketizerReader builds over a PCM depacketizer: which
 * samples it puts in which destination slot for a given frame count, offset and channel placement.
 * StereoPacket encodes frame and channel in every sample value, and Expected computes the same
 * value as a float, so a misplaced sample shows up as a wrong number. Destinations are prefilled
 * with kUntouched to tell a slot that was skipped from one that was filled with silence.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rtp/packet/RtpAudioDepacketizerPcm.h"
#include "rtp/packet/RtpDepacketizerReader.h"
#include "sockets/RtpHeader.h"

namespace {

using dsp::AudioChannelPlacement;
using media::AudioCodecType;

// Lies outside the -1 to 1 range of converted 16-bit samples, so no decoded sample or silence can
// be mistaken for it.
constexpr float kUntouched = 9.0f;
constexpr uint32_t kRate = 48000;

// 16-bit stereo, 4 frames: channel 0 holds 1000 x (frame + 1), channel 1
// the negatives, least significant byte first after the 12-byte header.
std::unique_ptr<Network::Packet> StereoPacket() {
  // The payload is 4 frames x 2 channels x 2 bytes = 16 bytes.
  auto packet = Network::Packet::Create(12 + 16);
  packet->Resize(12 + 16);
  Network::RtpHeader::Init(packet->Data(), 2);
  Network::RtpHeader::SetPayloadType(packet->Data(), 80);
  auto* samples = packet->Data() + 12;
  for (int frame = 0; frame < 4; ++frame) {
    for (int channel = 0; channel < 2; ++channel) {
      const auto value = int16_t((channel == 0 ? 1000 : -1000) * (frame + 1));
      // A frame takes 4 bytes, so frame 2 of channel 1 goes to byte 4 x 2 + 2 x 1 = 10 with the
      // value -3000. The copy uses the host's byte order, which must be little-endian for the
      // layout described above.
      std::memcpy(samples + 4 * frame + 2 * channel, &value, 2);
    }
  }
  return packet;
}

// Frame 3 of channel 1, for example, is -4000 / 32768, about -0.122.
float Expected(int frame, int channel) { return float((channel == 0 ? 1000 : -1000) * (frame + 1)) / 32768.0f; }

struct Region {
  int64_t frames;
  int64_t offset;
  AudioChannelPlacement placement;
  std::optional<size_t> channel;
};

TEST(DepacketizerReader, FillsTheRegionFromTheOffset) {
  Network::RtpTransportContext settings;
  settings.Format.Set(AudioCodecType::PCM16Fixed, kRate, 2, nullptr);
  auto packet = StereoPacket();
  Network::RtpAudioDepacketizerPcm depacketizer(packet, &settings);
  // One reader serves all the cases, so a read must not use up the packet: each offset counts from
  // the packet's first frame.
  const auto reader = Network::MakeDepacketizerReader(depacketizer, settings.Format);

  struct Case {
    const char* name;
    Region region;
    // Per destination slot: {frame, channel} of the expected sample, {-1, 0}
    // for silence, {-2, 0} for untouched.
    std::vector<std::pair<int, int>> slots;
  } cases[] = {
      {"all frames interleaved", {4, 0, AudioChannelPlacement::Interleaved, {}},
       {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1}}},
      {"from an offset", {2, 2, AudioChannelPlacement::Interleaved, {}}, {{2, 0}, {2, 1}, {3, 0}, {3, 1}}},
      {"past the packet's end", {2, 3, AudioChannelPlacement::Interleaved, {}}, {{3, 0}, {3, 1}, {-1, 0}, {-1, 0}}},
      {"one channel", {3, 1, AudioChannelPlacement::SingleChannel, 1}, {{1, 1}, {2, 1}, {3, 1}}},
      {"one channel past the end", {3, 2, AudioChannelPlacement::SingleChannel, 0}, {{2, 0}, {3, 0}, {-1, 0}}},
      {"one channel without an index", {2, 0, AudioChannelPlacement::SingleChannel, {}}, {{-2, 0}, {-2, 0}}},
      {"a channel beyond the stream's", {2, 0, AudioChannelPlacement::SingleChannel, 2}, {{-2, 0}, {-2, 0}}},
      {"no frames", {0, 0, AudioChannelPlacement::Interleaved, {}}, {{-2, 0}, {-2, 0}}},
  };
  for (const auto& c : cases) {
    // Sized to the expected slots; single-channel reads pack their samples side by side, without
    // gaps for the other channel.
    std::vector<float> destination(c.slots.size(), kUntouched);
    reader(destination.data(), media::SampleCounter(c.region.frames, kRate),
           media::SampleCounter(c.region.offset, kRate), c.region.placement, c.region.channel);
    for (size_t i = 0; i < c.slots.size(); ++i) {
      const auto [frame, channel] = c.slots[i];
      const float expected = frame == -2 ? kUntouched : frame == -1 ? 0.0f : Expected(frame, channel);
      // The tolerance is about three 16-bit steps, far below the 1000 / 32768, about 0.03, between
      // successive frames of a channel.
      EXPECT_NEAR(destination[i], expected, 1e-4) << c.name << ", slot " << i;
    }
  }
}

// The reader is made for mono while the depacketizer's stream is stereo; the mismatch must leave
// the destination alone rather than write silence.
TEST(DepacketizerReader, ReadsNothingForAnotherChannelCount) {
  Network::RtpTransportContext settings;
  settings.Format.Set(AudioCodecType::PCM16Fixed, kRate, 2, nullptr);
  auto packet = StereoPacket();
  Network::RtpAudioDepacketizerPcm depacketizer(packet, &settings);
  media::AudioFormat mono(AudioCodecType::PCM16Fixed, kRate, 1);
  const auto reader = Network::MakeDepacketizerReader(depacketizer, mono);
  std::vector<float> destination(4, kUntouched);
  reader(destination.data(), media::SampleCounter(4, kRate), media::SampleCounter(0, kRate),
         AudioChannelPlacement::Interleaved, std::nullopt);
  EXPECT_EQ(destination, std::vector<float>(4, kUntouched));
}

TEST(DepacketizerReader, ReadsAMonoStreamAsItsOnlyPlane) {
  Network::RtpTransportContext settings;
  settings.Format.Set(AudioCodecType::PCM16Fixed, kRate, 1, nullptr);
  auto packet = StereoPacket();  // as mono: 8 frames
  Network::RtpAudioDepacketizerPcm depacketizer(packet, &settings);
  const auto reader = Network::MakeDepacketizerReader(depacketizer, settings.Format);
  std::vector<float> destination(3, kUntouched);
  // Read as mono, the payload runs 1000, -1000, 2000, -2000 and so on; offset 1 skips the first
  // value, so the three slots hold -1000, 2000 and -2000, scaled to float.
  reader(destination.data(), media::SampleCounter(3, kRate), media::SampleCounter(1, kRate),
         AudioChannelPlacement::SingleChannel, 0);
  EXPECT_NEAR(destination[0], Expected(0, 1), 1e-4);
  EXPECT_NEAR(destination[1], Expected(1, 0), 1e-4);
  EXPECT_NEAR(destination[2], Expected(1, 1), 1e-4);
}

}  // namespace
