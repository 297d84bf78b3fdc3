// The RTP fixed header, the payload-type table with its version-0 codes, the
// bytes of PCM packets (16-bit little-endian, 24-bit big-endian) and the
// transport records.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "sockets/PacketPipe.h"
#include "sockets/RtpHeader.h"
#include "sockets/RtpTransportInfo.h"

namespace {

using Network::Packet;
using Network::RtpHeader;
using Network::RtpPacket;
namespace Rtp = Network::Rtp;

// Checks the table in both directions. The rows prove that each listed type has its layout, and
// the sweep proves that the table knows no type beyond them.
TEST(RtpPayloadTypes, EveryKnownTypeHasItsLayout) {
  struct Row {
    uint8_t pt;
    uint32_t channels, sampleBytes, rate;
  };
  // The whole table: 24-bit stereo, then 16-bit by channel count, then the
  // two known types without a PCM layout.
  const Row rows[] = {
      {74, 2, 3, 32000},   {101, 2, 3, 44100},  {100, 2, 3, 48000},  {72, 2, 3, 48000},   {107, 1, 2, 16000},
      {86, 1, 2, 16000},   {113, 1, 2, 32000},  {110, 1, 2, 48000},  {94, 2, 2, 16000},   {95, 2, 2, 48000},
      {96, 4, 2, 16000},   {97, 4, 2, 48000},   {102, 5, 2, 16000},  {98, 6, 2, 16000},   {99, 6, 2, 48000},
      {117, 8, 2, 16000},  {118, 8, 2, 32000},  {119, 8, 2, 48000},  {103, 9, 2, 16000},  {104, 13, 2, 16000},
      {105, 16, 2, 16000}, {112, 16, 2, 32000}, {109, 16, 2, 48000}, {106, 17, 2, 16000}, {84, 17, 2, 16000},
      {111, 17, 2, 32000}, {108, 17, 2, 48000}, {88, 17, 2, 48000},  {120, 24, 2, 16000}, {121, 24, 2, 32000},
      {122, 24, 2, 48000}, {123, 32, 2, 16000}, {124, 32, 2, 32000}, {125, 32, 2, 48000}, {90, 64, 2, 16000},
      {91, 64, 2, 48000},  {114, 96, 2, 16000}, {115, 96, 2, 32000}, {116, 96, 2, 48000}, {92, 128, 2, 16000},
      {93, 128, 2, 48000}, {80, 0, 0, 0},       {81, 0, 0, 0},
  };
  int known = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "payload type " << int(row.pt));
    EXPECT_TRUE(Rtp::IsKnownPayloadType(row.pt));
    EXPECT_EQ(Rtp::PayloadTypeChannels(row.pt), row.channels);
    EXPECT_EQ(Rtp::PayloadTypeSampleBytes(row.pt), row.sampleBytes);
    EXPECT_EQ(Rtp::PayloadTypeSampleRate(row.pt), row.rate);
    ++known;
  }
  // Every other number is unknown and has no layout.
  int counted = 0;
  // Runs over the whole range of a byte. A type added to the table without a row here makes
  // counted one larger than known, so the test fails until the row is added too.
  for (int pt = 0; pt < 256; ++pt) {
    if (Rtp::IsKnownPayloadType(static_cast<uint8_t>(pt))) {
      ++counted;
      continue;
    }
    EXPECT_EQ(Rtp::PayloadTypeChannels(static_cast<uint8_t>(pt)), 0u) << pt;
  }
  EXPECT_EQ(counted, known);
  EXPECT_FALSE(Rtp::IsKnownPayloadType(82)) << "compressed PCM is the media path's";
}

// The lookup is not a plain inverse of the table above; 0 means that no type is offered. For
// example 104 has 13 channels at 16000 Hz, yet asking for that pair gives 0, and so does 44100 Hz
// stereo although 101 has it. Where several types share a layout one is preferred: 16000 Hz mono
// gives 107, not 86, and 48000 Hz stereo gives the 16-bit 95, not the 24-bit 100.
TEST(RtpPayloadTypes, TypeForRateAndChannels) {
  struct Row {
    uint32_t rate, channels;
    uint8_t pt;
  };
  const Row rows[] = {
      {16000, 1, 107}, {32000, 1, 113}, {48000, 1, 110}, {16000, 2, 94},  {32000, 2, 0},   {48000, 2, 95},
      {16000, 4, 96},  {48000, 4, 97},  {16000, 5, 0},   {16000, 6, 98},  {48000, 6, 99},  {16000, 8, 117},
      {32000, 8, 118}, {48000, 8, 119}, {16000, 9, 0},   {16000, 13, 0},  {16000, 16, 105}, {32000, 16, 112},
      {48000, 16, 109}, {16000, 17, 106}, {32000, 17, 111}, {48000, 17, 108}, {16000, 24, 120}, {48000, 32, 125},
      {16000, 64, 90}, {32000, 64, 0},  {48000, 96, 116}, {16000, 128, 92}, {48000, 128, 93}, {44100, 2, 0},
      {8000, 1, 0},    {48000, 3, 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Rtp::PayloadTypeFor(row.rate, row.channels), row.pt) << row.rate << " Hz, " << row.channels << " ch";
  }
}

// Five types have a letter as their version-0 code, and the mapping has to survive the round trip:
// 100 becomes 'H', which is 72, and 72 becomes 100 again.
TEST(RtpPayloadTypes, VersionZeroCodes) {
  const std::pair<uint8_t, char> pairs[] = {{100, 'H'}, {101, 'J'}, {106, 'T'}, {107, 'V'}, {108, 'X'}};
  for (const auto& [pt, code] : pairs) {
    EXPECT_EQ(Rtp::PayloadTypeToCode(pt), static_cast<uint8_t>(code));
    EXPECT_EQ(Rtp::PayloadTypeFromCode(static_cast<uint8_t>(code)), pt);
  }
  // A type without a letter code passes through both functions unchanged.
  EXPECT_EQ(Rtp::PayloadTypeToCode(110), 110);
  EXPECT_EQ(Rtp::PayloadTypeFromCode(110), 110);
  // Each code keeps its own row: "J" is 32 kHz while 101 is 44.1 kHz.
  EXPECT_EQ(Rtp::PayloadTypeSampleRate('J'), 32000u);
  EXPECT_EQ(Rtp::PayloadTypeSampleRate(101), 44100u);
}

TEST(RtpHeaderBytes, FieldsAreBigEndianAndKeepTheirNeighbours) {
  uint8_t h[12];
  // The fill is neither zero nor a valid header, so a byte that Init forgets to write shows up in
  // the comparison.
  for (uint8_t& b : h) b = 0xEE;
  // The version sits in the top two bits of the first byte: 2 shifted left by 6 is 0x80.
  RtpHeader::Init(h, 2);
  EXPECT_EQ(std::vector<uint8_t>(h, h + 12), std::vector<uint8_t>({0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  RtpHeader::SetSequenceNumber(h, 0x1234);
  RtpHeader::SetTimestamp(h, 0xA1B2C3D4);
  RtpHeader::SetSsrc(h, 0x01020304);
  h[1] = 0x80;  // marker
  // Only the low seven bits belong to the type. 0xFF is cut to 0x7F and joined with the marker set
  // above, which gives 0xFF again in the byte.
  RtpHeader::SetPayloadType(h, 0xFF);
  // The extension flag is bit 0x10 of the first byte, so 0x80 becomes 0x90 and the version stays.
  RtpHeader::SetExtension(h, 1);
  EXPECT_EQ(std::vector<uint8_t>(h, h + 12),
            std::vector<uint8_t>({0x90, 0xFF, 0x12, 0x34, 0xA1, 0xB2, 0xC3, 0xD4, 1, 2, 3, 4}));
  EXPECT_EQ(RtpHeader::GetPayloadType(h), 0x7F) << "the marker is not part of the type";
  EXPECT_EQ(RtpHeader::GetExtension(h), 1);
  RtpHeader::SetExtension(h, 0);
  // A smaller type after 0x7F shows that the old type bits are cleared first and not just OR-ed
  // over.
  RtpHeader::SetPayloadType(h, 110);
  EXPECT_EQ(h[0], 0x80);
  EXPECT_EQ(h[1], 0x80 | 110) << "the setter keeps the marker";
  EXPECT_EQ(RtpHeader::GetSequenceNumber(h), 0x1234);
  EXPECT_EQ(RtpHeader::GetTimestamp(h), 0xA1B2C3D4u);
  // The marker is still set, so the byte is 0xEE; the lookups have to strip it to find type 110
  // with its one channel.
  EXPECT_TRUE(RtpHeader::HasKnownPayloadType(h));
  EXPECT_EQ(RtpHeader::GetChannelCount(h), 1u);
}

// The size is 12 header bytes plus samples per channel times channels times sample bytes: 480 * 1
// * 2 = 960 for type 110, and 240 * 2 * 3 = 1440 for code 72.
TEST(RtpPacketBytes, CreateSizesAndMarksThePacket) {
  auto mono = RtpPacket::Create(110, 480);
  ASSERT_EQ(mono->Size(), 12u + 960u);
  EXPECT_EQ(mono->Data()[0], 0x80);
  EXPECT_EQ(mono->Data()[1], 0x6E);
  for (size_t i = 2; i < mono->Size(); ++i) ASSERT_EQ(mono->Data()[i], 0) << i;

  auto coded = RtpPacket::Create(72, 240);
  EXPECT_EQ(coded->Size(), 12u + 1440u);
  // 72 is 0x48, and with the marker bit 0x80 it becomes 0xC8. Type 110 above stays 0x6E, without
  // the marker.
  EXPECT_EQ(coded->Data()[1], 0xC8) << "a version-0 code carries the marker";

  // A type without a PCM layout is the bare header; nothing is written past it.
  auto opus = RtpPacket::Create(81, 480);
  EXPECT_EQ(opus->Size(), 12u);
  RtpPacket view(std::shared_ptr<Packet>(std::move(opus)));
  // Without a sample size there is nothing to divide the payload by, so the count has to come out
  // as 0. The write and the clear below then have no frame to touch.
  EXPECT_EQ(view.GetSamplesPerChannel(), 0u);
  const float one = 1.0f;
  view.WriteChannel(&one, 0, 1);
  view.ClearChannel(0, 0, 1);
  EXPECT_EQ(view.GetPacket()->Size(), 12u);
}

// Channels are interleaved: a stereo frame takes 4 bytes, the left sample at offset 0 and the
// right one at offset 2. Samples are scaled by 32767, clipped and cut toward zero.
TEST(RtpPacketBytes, SixteenBitSamplesAreLittleEndian) {
  RtpPacket packet(std::shared_ptr<Packet>(RtpPacket::Create(95, 4)));  // 16-bit stereo
  ASSERT_EQ(packet.GetSamplesPerChannel(), 4u);
  const float left[4] = {1.0f, -1.0f, 0.5f, 2.0f};
  // The nines stand at the positions a step of 2 skips. If the step were ignored they would appear
  // in the payload as clipped 32767.
  const float right[8] = {-0.25f, 9, -3.0f, 9, 0.0f, 9, 1e-6f, 9};  // every 2nd value
  packet.WriteChannel(left, 0, 1);
  packet.WriteChannel(right, 1, 2);
  const std::vector<uint8_t> payload(packet.GetData() + 12, packet.GetData() + 28);
  EXPECT_EQ(payload, std::vector<uint8_t>({
                         0xFF, 0x7F, 0x01, 0xE0,  // 32767, -8191 (-0.25 truncated)
                         0x01, 0x80, 0x01, 0x80,  // -32767 (not -32768), clipped -32767
                         0xFF, 0x3F, 0x00, 0x00,  // 16383 (0.5 truncated), 0
                         0xFF, 0x7F, 0x00, 0x00,  // clipped 32767, 0 (1e-6 truncated)
                     }));
  float back[4] = {};
  // The last two arguments are the first frame and the frame count. A count of 0 does not mean an
  // empty read: the frames from the first one on come back.
  packet.ReadChannel(back, 0, 1, 0, 0);
  EXPECT_FLOAT_EQ(back[0], 1.0f);
  EXPECT_FLOAT_EQ(back[1], -1.0f);
  // The read factor is about 1 / 32767, so full scale returns as exactly 1.0 while 0.5 returns
  // slightly smaller because of the cut.
  EXPECT_FLOAT_EQ(back[2], 16383.0f * 3.0518509e-05f);
  // A range read: frames 1..2 of the right channel into every 2nd value.
  float range[4] = {7, 7, 7, 7};
  packet.ReadChannel(range, 1, 2, 1, 2);
  EXPECT_FLOAT_EQ(range[0], -32767.0f * 3.0518509e-05f);
  EXPECT_FLOAT_EQ(range[1], 7);
  EXPECT_FLOAT_EQ(range[2], 0.0f);
  EXPECT_FLOAT_EQ(range[3], 7);
  // The count of 100 goes far beyond the 3 frames left after frame 0 and has to be limited to
  // them.
  packet.ClearChannel(0, 1, 100);
  EXPECT_EQ(packet.GetData()[12], 0xFF) << "frame 0 stays";
  EXPECT_EQ(packet.GetData()[16], 0) << "frames from 1 on are cleared";
  EXPECT_EQ(packet.GetData()[18], 0x01) << "the other channel stays";
}

TEST(RtpPacketBytes, TwentyFourBitSamplesAreBigEndian) {
  RtpPacket packet(std::shared_ptr<Packet>(RtpPacket::Create(100, 3)));  // 24-bit stereo
  const float left[3] = {1.0f, -1.0f, 0.5f};
  const float right[3] = {-5.0f, 0.0f, -0.5f};
  packet.WriteChannel(left, 0, 1);
  packet.WriteChannel(right, 1, 1);
  const std::vector<uint8_t> payload(packet.GetData() + 12, packet.GetData() + 30);
  EXPECT_EQ(payload, std::vector<uint8_t>({
                         0x7F, 0xFF, 0xFF, 0x80, 0x00, 0x00,  // 8388607, clipped -8388608
                         0x80, 0x00, 0x00, 0x00, 0x00, 0x00,  // -8388608, 0
                         0x3F, 0xFF, 0xFF, 0xC0, 0x00, 0x01,  // 4194303, -4194303
                     }));
  float back[3] = {};
  packet.ReadChannel(back, 1, 1, 0, 0);
  EXPECT_FLOAT_EQ(back[0], -8388608.0f * 1.1920930e-07f) << "sign-extended from 24 bits";
  EXPECT_FLOAT_EQ(back[2], -4194303.0f * 1.1920930e-07f);
}

// A NaN fails every ordered comparison, so clipping by comparison alone can let it through, and
// converting it to an integer is undefined in C++. It therefore needs its own rule in both sample
// formats.
TEST(RtpPacketBytes, NotANumberIsWrittenAsSilence) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Type 110 goes through the 16-bit writer and code 72 through the 24-bit one.
  for (uint8_t pt : {uint8_t{110}, uint8_t{72}}) {
    RtpPacket packet(std::shared_ptr<Packet>(RtpPacket::Create(pt, 2)));
    const float samples[2] = {nan, 0.5f};
    packet.WriteChannel(samples, 0, 1);
    // The start value 7 makes sure that the 0 checked below was really read from the packet.
    float back[2] = {7, 7};
    packet.ReadChannel(back, 0, 1, 0, 0);
    EXPECT_EQ(back[0], 0.0f) << int(pt);
    // 0.5 loses a little to the cut, for example 16383 / 32767 = 0.49998, hence a bound and not an
    // exact value.
    EXPECT_GT(back[1], 0.49f) << int(pt);
  }
}

// One record is switched from UDP to a pipe, so the test also shows that SetPipe leaves no address
// of the earlier mode behind.
TEST(RtpTransportRecords, UdpPipeValidityAndEquality) {
  Network::RtpTransportInfo info;
  EXPECT_EQ(info.Synchronous, 1);
  EXPECT_EQ(info.AsyncQueueSize, 100u);
  EXPECT_EQ(info.RecvDelay, 5u);
  EXPECT_EQ(info.RecvDelayMax, 9u);
  info.SetUdp(L"", L"", 5004);
  EXPECT_FALSE(info.IsValid());
  // The first address decides validity; an empty second one is allowed and just stays invalid.
  info.SetUdp(L"127.0.0.1", L"", 5004);
  EXPECT_TRUE(info.IsValid());
  EXPECT_EQ(info.Addr1, Network::SockAddr(L"127.0.0.1", 5004));
  EXPECT_FALSE(info.Addr2.IsValid());

  Network::PacketPipeManager pipes;
  info.SetPipe(&pipes, L"");
  EXPECT_FALSE(info.IsValid());
  info.SetPipe(&pipes, L"rtp.1");
  EXPECT_TRUE(info.IsValid());
  EXPECT_TRUE(info.UseTcp);
  EXPECT_FALSE(info.Addr1.IsValid());

  Network::RtpTransportInfo other = info;
  other.Synchronous = 0;
  other.AsyncQueueSize = 7;
  EXPECT_TRUE(other == info) << "the send mode is not compared";
  // The pipe name and the receive delays do take part in the comparison, so each of these changes
  // makes the records differ.
  other.PipeId = L"rtp.2";
  EXPECT_FALSE(other == info);
  other = info;
  other.RecvDelayMax = 10;
  EXPECT_FALSE(other == info);
}

// The checks run in a fixed order, sample rate before packet size. With both at 0 only the rate is
// reported, and the size error appears once the rate is set.
TEST(RtpTransportRecords, ManagerInfoValidation) {
  Network::RtpManagerInfo info;
  EXPECT_EQ(info.RecvDelayMax, 9u);
  EXPECT_EQ(info.RecvDelay, 5u);
  EXPECT_EQ(info.IsValid().GetText(), L"SampleFreq con not be 0") << "only the first failure";
  info.SampleFreq = 48000;
  EXPECT_EQ(info.IsValid().GetText(), L"PacketSmplSize rate con not be 0");
  info.PacketSmplSize = 480;
  EXPECT_TRUE(info.IsValid().IsOk());
}

}  // namespace
