/*
 * Checks two packet renderers that sit between packet reception and a decoder, by feeding them
 * handmade RTP packets and comparing the bytes they hand on. The first joins the fragments of a
 * compressed frame and yields a bare header when part of the frame is lost. The second compares
 * each timestamp with the end of the previously decoded audio and puts silence frames into the
 * gap. Both need a successful Init with an output callback before they accept a packet, take a
 * null packet as a reported loss, and forget their stream position on Reset. Output records what
 * arrives and plays the decoder by answering with a frame count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/AudioCodecParameters.h"
#include "rtp/renderers/RtpFragmentedPacketRenderer.h"
#include "rtp/renderers/RtpMissedPacketsRenderer.h"
#include "sockets/RtpHeader.h"

namespace {

using Bytes = std::vector<uint8_t>;
using media::AudioCodecType;

// What a renderer handed to its output, in order.
struct Output {
  // Copies of the bytes, since each packet is destroyed when the callback returns.
  std::vector<Bytes> packets;
  // Frames the "decoder" answers for a packet that is not a silence frame.
  int64_t decodedFrames = 160;

  // The returned function captures this, so the Output must stay in place for as long as a
  // renderer may call it.
  Network::RtpPacketOutput Function() {
    return [this](std::unique_ptr<Network::Packet> packet) {
      packets.emplace_back(packet->Data(), packet->Data() + packet->Size());
      // The answer is the same for whatever packet came in. The missed packets renderer takes it
      // as the length of the decoded audio, so it decides which timestamp is expected next.
      return media::SampleCounter(decodedFrames, 16000);
    };
  }
};

// A 12-byte header with fixed payload type and SSRC. Tests use it both as the start of an input
// packet and, with nothing after it, as the expected mark of a lost frame.
Bytes Header(uint16_t sequence, uint32_t timestamp, bool extension) {
  Bytes h(12, 0);
  Network::RtpHeader::Init(h.data(), 2);
  Network::RtpHeader::SetPayloadType(h.data(), 81);
  Network::RtpHeader::SetSequenceNumber(h.data(), sequence);
  Network::RtpHeader::SetTimestamp(h.data(), timestamp);
  Network::RtpHeader::SetSsrc(h.data(), 0x01020304);
  Network::RtpHeader::SetExtension(h.data(), extension ? 1 : 0);
  return h;
}

// Create only reserves the room; Append copies the bytes in and gives the packet its size.
std::unique_ptr<Network::Packet> ToPacket(const Bytes& bytes) {
  auto packet = Network::Packet::Create(bytes.size());
  packet->Append(bytes.data(), bytes.size());
  return packet;
}

// A fragment as the compressed sender cuts it: header with the extension
// bit, the extension header, index and count big-endian, then `share`.
Bytes Fragment(uint16_t sequence, uint32_t timestamp, uint16_t index, uint16_t count, const Bytes& share) {
  Bytes f = Header(sequence, timestamp, true);
  // The extension's length field is 0 words, so index and count follow the extension instead of
  // lying inside it. Together with the RTP header, 20 bytes come before the share.
  const Bytes fragmentHeader = {0x00, 0x01, 0x00, 0x00, uint8_t(index >> 8), uint8_t(index),
                                uint8_t(count >> 8), uint8_t(count)};
  f.insert(f.end(), fragmentHeader.begin(), fragmentHeader.end());
  f.insert(f.end(), share.begin(), share.end());
  return f;
}

// Takes its argument by value, so the caller's bytes stay whole. Cutting a fragment to 19 bytes
// leaves it one short of its complete header.
Bytes Cut(Bytes bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Network::RtpTransportContext OpusContext() {
  Network::RtpTransportContext context;
  context.Format.Set(AudioCodecType::OPUS, 48000, 2, nullptr);  // largest payload 1420
  return context;
}

const Bytes kA = {1, 2, 3, 4, 5};
const Bytes kB = {6, 7, 8, 9, 10, 11, 12};
const Bytes kC = {13, 14, 15};
// An empty entry stands for a packet the reorder queue reports missing.
const Bytes kMissing;

TEST(RtpFragmentedPacketRenderer, JoinsFragmentsAndMarksLostOnes) {
  const Bytes big(1000, 0x55);
  // A complete frame carries the header of its first fragment with the extension bit cleared. A
  // lost one yields a bare header with the sequence number of the fragment that revealed the loss,
  // and only once: with fragment 7 lost, fragment 8 yields the mark and fragment 9 nothing. When a
  // newer timestamp cuts a frame off, no mark is yielded.
  struct Case {
    const char* name;
    std::vector<Bytes> input;
    std::vector<Bytes> yielded;
    // Malformed or oversized fragments only. In the outgrowing case two shares of 1000 bytes
    // exceed 1420, so the second is dropped and the third finds the frame incomplete. Lost and
    // late fragments do not count.
    uint64_t dropped;
  } cases[] = {
      {"three fragments in order",
       {Fragment(7, 960, 0, 3, kA), Fragment(8, 960, 1, 3, kB), Fragment(9, 960, 2, 3, kC)},
       {Join(Join(Join(Header(7, 960, false), kA), kB), kC)},
       0},
      {"a whole frame passes unchanged", {Join(Header(3, 100, false), kA)}, {Join(Header(3, 100, false), kA)}, 0},
      {"the middle fragment lost",
       {Fragment(7, 960, 0, 3, kA), kMissing, Fragment(9, 960, 2, 3, kC)},
       {Header(9, 960, false)},
       0},
      {"a fragment reported missing after the first one",
       {Fragment(7, 960, 0, 2, kA), kMissing, Fragment(9, 960, 1, 2, kC)},
       {Header(9, 960, false)},
       0},
      {"the first fragment lost",
       {kMissing, Fragment(8, 960, 1, 3, kB), Fragment(9, 960, 2, 3, kC)},
       {Header(8, 960, false)},
       0},
      {"a newer timestamp drops the unfinished frame",
       {Fragment(1, 100, 0, 2, kA), Fragment(3, 200, 0, 2, kB), Fragment(4, 200, 1, 2, kC)},
       {Join(Join(Header(3, 200, false), kB), kC)},
       0},
      {"a single fragment is a frame",
       {Fragment(1, 100, 0, 1, kA)},
       {Join(Header(1, 100, false), kA)},
       0},
      {"a last fragment without frame bytes",
       {Fragment(1, 100, 0, 2, kA), Fragment(2, 100, 1, 2, {})},
       {Join(Header(1, 100, false), kA)},
       0},
      {"a fragment shorter than its header", {Fragment(1, 100, 0, 2, kA), Cut(Fragment(2, 100, 1, 2, {}), 19)}, {}, 1},
      {"a count of 0", {Fragment(1, 100, 0, 0, kA)}, {}, 1},
      {"an index at its count", {Fragment(1, 100, 2, 2, kA)}, {}, 1},
      {"a packet shorter than an RTP header", {Bytes(11, 0x90)}, {}, 1},
      {"a frame outgrowing the largest payload",
       {Fragment(1, 100, 0, 3, big), Fragment(2, 100, 1, 3, big), Fragment(3, 100, 2, 3, kA)},
       {Header(3, 100, false)},
       1},
      {"after a malformed fragment the frame is incomplete",
       {Fragment(1, 100, 0, 2, kA), Fragment(2, 100, 5, 2, kB), Fragment(3, 100, 1, 2, kC)},
       {Header(3, 100, false)},
       1},
      // Timestamps are compared modulo 2^32: 0x100 follows 0xFFFFFE00.
      {"whole frames on both sides of the timestamp wrap",
       {Fragment(1, 0xFFFFFE00, 0, 2, kA), Fragment(2, 0xFFFFFE00, 1, 2, kB), Fragment(3, 0x100, 0, 2, kC),
        Fragment(4, 0x100, 1, 2, kA)},
       {Join(Join(Header(1, 0xFFFFFE00, false), kA), kB), Join(Join(Header(3, 0x100, false), kC), kA)},
       0},
      {"a frame after the wrap drops the unfinished one before it",
       {Fragment(1, 0xFFFFFE00, 0, 2, kA), Fragment(3, 0x100, 0, 2, kB), Fragment(4, 0x100, 1, 2, kC)},
       {Join(Join(Header(3, 0x100, false), kB), kC)},
       0},
      {"a late fragment from before the wrap does not join the frame after it",
       {Fragment(5, 0x100, 0, 2, kB), Fragment(2, 0xFFFFFE00, 1, 2, kA), Fragment(6, 0x100, 1, 2, kC)},
       {Join(Join(Header(5, 0x100, false), kB), kC)},
       0},
      {"a late fragment of an older frame does not join the newer one",
       {Fragment(5, 2000, 0, 2, kB), Fragment(2, 1000, 1, 2, kA), Fragment(6, 2000, 1, 2, kC)},
       {Join(Join(Header(5, 2000, false), kB), kC)},
       0},
  };
  // A new renderer for each case keeps the drop counter and any half-built frame from leaking into
  // the next one.
  for (const auto& c : cases) {
    Network::RtpFragmentedPacketRenderer renderer(OpusContext());
    Output output;
    ErrInfo init = renderer.Init(output.Function());
    ASSERT_TRUE(init.IsOk()) << init.ToString();
    size_t failures = 0;
    for (const Bytes& in : c.input) {
      // An empty entry becomes a null packet, the form in which a loss is reported to Process.
      ErrInfo ei = renderer.Process(in.empty() ? nullptr : ToPacket(in));
      ei.SetChecked();
      if (!ei.IsOk()) ++failures;
    }
    EXPECT_EQ(output.packets, c.yielded) << c.name;
    EXPECT_EQ(renderer.GetDroppedFragments(), c.dropped) << c.name;
    // Process fails exactly as often as the counter rises, so a reported loss or a late fragment
    // has to return success.
    EXPECT_EQ(failures, c.dropped) << c.name;
  }
}

TEST(RtpFragmentedPacketRenderer, ResetDropsTheFrameInAssembly) {
  Network::RtpFragmentedPacketRenderer renderer(OpusContext());
  Output output;
  ASSERT_TRUE(renderer.Init(output.Function()).IsOk());
  EXPECT_TRUE(renderer.Process(ToPacket(Fragment(1, 100, 0, 2, kA))).IsOk());
  renderer.Reset();
  // This would complete the frame if the first fragment were still held. After Reset it looks like
  // a frame whose start was lost, so only its bare header comes out.
  EXPECT_TRUE(renderer.Process(ToPacket(Fragment(2, 100, 1, 2, kB))).IsOk());
  EXPECT_EQ(output.packets, std::vector<Bytes>{Header(2, 100, false)});
}

TEST(RtpFragmentedPacketRenderer, InitAndProcessFailures) {
  Network::RtpTransportContext pcm;
  pcm.Format.Set(AudioCodecType::PCM16Fixed, 48000, 2, nullptr);
  Network::RtpFragmentedPacketRenderer wrongFormat(pcm);
  Output output;
  ErrInfo ei = wrongFormat.Init(output.Function());
  EXPECT_EQ(ei.GetText(), L"RtpFragmentedPacketRenderer: Can't initialize - invalid audio format (" +
                              pcm.Format.ToString() + L")");
  EXPECT_STREQ(ei.GetMethod(), "Network::RtpFragmentedPacketRenderer::Init");

  Network::RtpFragmentedPacketRenderer renderer(OpusContext());
  EXPECT_EQ(renderer.Init(nullptr).GetText(), L"RtpFragmentedPacketRenderer: Can't initialize - callback is not set");
  // The Init without a callback failed, so the renderer must still refuse packets. The text is the
  // one shared by both renderers, while the method names the class that was called.
  ei = renderer.Process(ToPacket(Join(Header(1, 1, false), kA)));
  EXPECT_EQ(ei.GetText(), L"RtpPacketRenderer: Can't process packet - not initialized yet");
  EXPECT_STREQ(ei.GetMethod(), "Network::RtpFragmentedPacketRenderer::Process");
  // A null packet is accepted even before a successful Init, as there is nothing to pass on.
  EXPECT_TRUE(renderer.Process(nullptr).IsOk());
}

// Compressed PCM at 16 kHz in 10 ms frames: 160 frames a packet.
Network::RtpReceiverInfo CompressedPcmSettings() {
  Network::RtpReceiverInfo settings;
  auto params = std::make_shared<media::CompressedPcmAudioCodecParameters>();
  params->pcmCodecType = AudioCodecType::PCM24Fixed;
  // 10 ms at 16 kHz gives 160 frames. With the gap factor of 4, at most 640 missing frames are
  // filled.
  params->frameLengthMs = 10;
  settings.Format.Set(AudioCodecType::CompressedPCM, 16000, 3, params);
  settings.ProtocolVersion = 5;
  settings.ReorderWindow = 2;  // gap factor 4
  return settings;
}

// The silence frame of `frames` frames for CompressedPcmSettings.
Bytes Silence(uint16_t frames) {
  // Sequence number, timestamp and SSRC stay zero: a silence frame does not take them from the
  // packets around it.
  Bytes s(12, 0);
  s[0] = 0x80;
  s[1] = 82;
  // The last two bytes hold the frame count, high byte first, so 160 becomes 0x00 0xA0. No sample
  // bytes follow; the count alone tells how long the silence is.
  const Bytes header = {uint8_t(2 << 2 | 3), 3, uint8_t(frames >> 8), uint8_t(frames)};
  s.insert(s.end(), header.begin(), header.end());
  return s;
}

TEST(RtpMissedPacketsRenderer, FillsGapsWithSilenceFrames) {
  // The first packet ends at 1000 + 160 = 1160, and the gap is the unsigned difference from there.
  // It is filled in pieces of at most 160 frames, so 100 gives one short piece and 480 three full
  // ones. An older packet at 1000 gives -160, which wraps to 4294967136 and fails the same limit
  // as 641 does.
  struct Case {
    const char* name;
    uint32_t secondTimestamp;  // the first packet is at 1000 and decodes 160 frames
    std::vector<Bytes> silence;
    std::wstring failure;
  } cases[] = {
      {"in time", 1160, {}, L""},
      {"part of a packet missing", 1160 + 100, {Silence(100)}, L""},
      {"three packets missing", 1160 + 480, {Silence(160), Silence(160), Silence(160)}, L""},
      {"four packets missing, the widest gap", 1160 + 640, {Silence(160), Silence(160), Silence(160), Silence(160)},
       L""},
      {"one frame too many", 1160 + 641, {}, L"Too many missed samples: 641"},
      {"an older packet", 1000, {}, L"Too many missed samples: 4294967136"},
  };
  for (const auto& c : cases) {
    Network::RtpMissedPacketsRenderer renderer(CompressedPcmSettings());
    Output output;
    ASSERT_TRUE(renderer.Init(output.Function()).IsOk());
    const Bytes first = Join(Header(1, 1000, false), kA);
    const Bytes second = Join(Header(2, c.secondTimestamp, false), kB);
    EXPECT_TRUE(renderer.Process(ToPacket(first)).IsOk()) << c.name;
    ErrInfo ei = renderer.Process(ToPacket(second));
    ei.SetChecked();
    EXPECT_EQ(ei.IsOk() ? L"" : ei.GetText(), c.failure) << c.name;
    // The method name is expected on success too, so this check applies to every case.
    EXPECT_STREQ(ei.GetMethod(), "Network::RtpMissedPacketsRenderer::Process");

    std::vector<Bytes> expected = {first};
    expected.insert(expected.end(), c.silence.begin(), c.silence.end());
    // The second packet is handed on even when the gap was refused; the failure only means that no
    // silence precedes it.
    expected.push_back(second);
    EXPECT_EQ(output.packets, expected) << c.name;
  }
}

TEST(RtpMissedPacketsRenderer, ExpectsWhereTheDecodedFramesEnd) {
  Network::RtpMissedPacketsRenderer renderer(CompressedPcmSettings());
  Output output;
  ASSERT_TRUE(renderer.Init(output.Function()).IsOk());
  // The decoder answers 40 frames although a packet nominally holds 160. Counting the nominal
  // length would expect 144 after the first packet and make the one at 64 look old.
  output.decodedFrames = 40;
  EXPECT_TRUE(renderer.Process(ToPacket(Header(1, 0xFFFFFFF0, false))).IsOk());
  // A reported loss yields nothing by itself; the silence comes once the next packet shows how
  // wide the gap is.
  EXPECT_TRUE(renderer.Process(nullptr).IsOk());
  // 0xFFFFFFF0 + 40 wraps to 24; a packet at 64 leaves 40 frames missing.
  EXPECT_TRUE(renderer.Process(ToPacket(Header(2, 64, false))).IsOk());
  ASSERT_EQ(output.packets.size(), 3u);
  EXPECT_EQ(output.packets[1], Silence(40));

  // After Reset the next packet starts the time line afresh.
  renderer.Reset();
  // Without Reset the expected timestamp would be 64 + 40 = 104 and the gap far above 640. The
  // packet would be handed on even then, so it is the successful result that proves the fresh
  // start.
  EXPECT_TRUE(renderer.Process(ToPacket(Header(3, 50000, false))).IsOk());
  EXPECT_EQ(output.packets.size(), 4u);
}

TEST(RtpMissedPacketsRenderer, InitAndProcessFailures) {
  Network::RtpReceiverInfo opus;
  // Plain 16-bit PCM is not a format this renderer accepts, so Init fails although the callback is
  // set.
  opus.Format.Set(AudioCodecType::PCM16Fixed, 16000, 1, nullptr);
  Network::RtpMissedPacketsRenderer wrongFormat(opus);
  Output output;
  ErrInfo ei = wrongFormat.Init(output.Function());
  EXPECT_FALSE(ei.IsOk());
  EXPECT_STREQ(ei.GetMethod(), "Network::RtpMissedPacketsRenderer::Init");

  Network::RtpMissedPacketsRenderer renderer(CompressedPcmSettings());
  EXPECT_FALSE(renderer.Init(nullptr).IsOk());
  EXPECT_EQ(renderer.Process(ToPacket(Header(1, 1, false))).GetText(),
            L"RtpPacketRenderer: Can't process packet - not initialized yet");
  ASSERT_TRUE(renderer.Init(output.Function()).IsOk());
  // One byte short of an RTP header: there is no timestamp to rely on, so the packet is refused
  // and, unlike one after too wide a gap, not handed on.
  EXPECT_FALSE(renderer.Process(ToPacket(Bytes(11, 0x80))).IsOk());
  EXPECT_TRUE(output.packets.empty());

  // Without codec parameters or a packet length the gap cannot be measured;
  // the packet goes on all the same.
  Network::RtpReceiverInfo bare = CompressedPcmSettings();
  // Init still succeeds without the parameters. The first packet has no predecessor to measure
  // from; the second, at 500 where 160 is expected, is the first to need the frame length.
  bare.Format.SetCodecParameters(nullptr);
  Network::RtpMissedPacketsRenderer unsized(bare);
  ASSERT_TRUE(unsized.Init(output.Function()).IsOk());
  EXPECT_TRUE(unsized.Process(ToPacket(Header(1, 0, false))).IsOk());
  EXPECT_EQ(unsized.Process(ToPacket(Header(2, 500, false))).GetText(),
            L"Couldn't calculate frame size, RtpContext is corrupted");
  EXPECT_EQ(output.packets.size(), 2u);
}

}  // namespace
