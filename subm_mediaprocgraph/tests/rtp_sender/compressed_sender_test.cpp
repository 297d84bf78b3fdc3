/*
 * Sends encoded audio through the compressed sender and compares what arrives at a UDP peer or a
 * pipe with bytes and header fields worked out here. Tone makes the input, the sender encodes it,
 * and ReferenceFrames encodes the same input again, so the payload checks hold only while two
 * encoders with equal settings give equal output. Where exact sizes matter, ProbeSender bypasses
 * the encoder and hands over ready-made frames. A test calls Init first, then sends, then takes
 * the datagrams in the order they were sent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "../../../subm_common/tests/support/UdpPeer.h"
#include "media/AudioCodecParameters.h"
#include "media/MpegCodecParameters.h"
#include "media/codecs/AudioCodecSync.h"
#include "metrics/Registry.h"
#include "rtp/send/RtpAudioSenderCompressed.h"
#include "sockets/NetManager.h"
#include "sockets/PacketPipe.h"

namespace {

using Bytes = std::string;

// Each byte goes through uint8_t first because char may be signed; a byte of 0x80 or more would
// otherwise widen to a negative number and fill the upper bits. Bytes 0x0B 0x40 give 0x0B40 =
// 2880. The caller must have checked that at + 1 lies within the datagram.
uint16_t Be16(const Bytes& d, size_t at) { return uint16_t(uint8_t(d[at]) << 8 | uint8_t(d[at + 1])); }
// The upper half is widened to 32 bits before the shift, as a uint16_t would be promoted to a
// signed int and could run into its sign bit.
uint32_t Timestamp(const Bytes& d) { return uint32_t(Be16(d, 4)) << 16 | Be16(d, 6); }
// The mask drops the marker bit, which shares this byte, so these tests don't check it.
uint8_t PayloadType(const Bytes& d) { return uint8_t(d[1]) & 0x7F; }
// When the bit is set, the packets here carry eight more bytes after the fixed 12, so the payload
// starts at 20.
bool Extension(const Bytes& d) { return (uint8_t(d[0]) & 0x10) != 0; }

// `frames` frames of a 1 kHz tone at half scale, 32-bit float interleaved.
media::AudioBufferPtr Tone(uint32_t rate, uint32_t channels, uint64_t frames, uint64_t first = 0) {
  auto buffer = media::AudioBuffer::CreateForFormatSized(
      media::AudioFormat(media::AudioCodecType::PCM32Float, rate, channels), frames);
  auto* s = reinterpret_cast<float*>(buffer->GetData());
  for (uint64_t i = 0; i < frames; ++i) {
    // The phase is computed from first + i in double, so a later block can continue an earlier one
    // without a jump. One period is 48 frames at 48 kHz and 8 at 8 kHz.
    const float v = 0.5f * float(std::sin(2 * std::numbers::pi * 1000.0 * double(first + i) / rate));
    for (uint32_t c = 0; c < channels; ++c) s[i * channels + c] = v;
  }
  return buffer;
}

media::AudioFormat OpusFormat(media::OpusFrameSize frameSize, int32_t bitrate, uint32_t maxEncoded,
                              uint32_t channels = 2) {
  auto pars = std::make_shared<media::OpusAudioCodecParameters>();
  pars->frameSize = frameSize;
  pars->bitrate = bitrate;
  // A constant bitrate makes the frame size predictable: 510000 bit/s over 60 ms is 510000 * 0.06
  // / 8 = 3825 bytes, which the fragment test relies on.
  pars->vbr = false;
  pars->application = media::OpusApplication::Audio;
  pars->maxEncodedLength = maxEncoded;
  return media::AudioFormat(media::AudioCodecType::OPUS, 48000, channels, pars);
}

// At 8 kHz, 24 kbit/s is 3 bits a sample, so a frame of 160 samples lasts 20 ms and encodes to 60
// bytes, far below the fragment limit.
media::AudioFormat G726Format(media::G726Bitrate bitrate, uint32_t frameSamples) {
  auto pars = std::make_shared<media::G726AudioCodecParameters>();
  pars->bitrate = bitrate;
  pars->frameSizeSamples = frameSamples;
  return media::AudioFormat(media::AudioCodecType::G726, 8000, 1, pars);
}

// What a second encoder of the same format makes of the same frames: the
// bytes the sender must carry.
std::vector<Bytes> ReferenceFrames(const media::AudioFormat& format, const media::AudioBuffer& input) {
  auto encoder = media::CreateAudioEncoderSync(format.GetCodecType());
  // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this function has
  // to return a vector.
  EXPECT_TRUE(encoder && encoder->Init(format));
  std::vector<Bytes> frames;
  // Has to be set before the first Encode. It copies the bytes out, since the output buffer is
  // shared by all frames, and skips empty output so that the vector counts only real packets.
  encoder->outputCallback = [&](unsigned char* data, unsigned long long bytes, const media::SampleCounter&) {
    if (bytes > 0) frames.emplace_back(reinterpret_cast<const char*>(data), size_t(bytes));
  };
  // Asked after Init, when the encoder knows its settings; for Opus at 60 ms and 48 kHz this is
  // 2880 frames.
  const uint64_t length = uint64_t(encoder->GetFrameLength()->GetCount());
  auto out = std::make_shared<media::AlignedMemoryBuffer>();
  out->Reserve(16384, false);
  // Takes whole frames only and leaves an incomplete tail out. With 5760 input frames and a length
  // of 2880 it runs for 0 and 2880.
  for (uint64_t at = 0; at + length <= input.GetSampleCount(); at += length) {
    auto frame = media::AudioBuffer::CreateForFormatSized(*input.GetFormat(), length);
    frame->CopySamplesFrom(input, 0, at, length);
    // The same zero time is passed for each frame; the callback ignores its counter, so it doesn't
    // affect the result.
    encoder->Encode(out, *frame, media::SampleCounter(0, format.GetSampleFreq()));
  }
  return frames;
}

// Exposes the encoder's output path, so that frames of any size can be sent.
class ProbeSender : public Network::RtpAudioSenderCompressed {
 public:
  using RtpAudioSenderCompressed::RtpAudioSenderCompressed;
  // The duration is counted at 8 kHz: passing 160 moves the timestamp of the following frame on by
  // 160, whatever the number of bytes.
  void Emit(const Bytes& frame, int64_t frames) {
    _sendEncoded(reinterpret_cast<const uint8_t*>(frame.data()), frame.size(), media::SampleCounter(frames, 8000));
  }
};

class PipeCollector : public Network::IPacketPipeReceiver {
 public:
  void OnPacket(std::unique_ptr<Network::Packet>& packet) override {
    // The size is read before the reset, which destroys the packet and leaves the caller's pointer
    // null.
    sizes.push_back(packet->Size());
    packet.reset();
  }
  std::vector<size_t> sizes;
};

// Senders receive plain pointers to the registry and the net manager, so they must be destroyed
// before the fixture. The tests ensure this by holding them in local variables.
class CompressedSenderTest : public ::testing::Test {
 protected:
  void SetUp() override { net_ = std::make_shared<Network::NetManager>(L"CompressedSenderTest", true, false); }

  // The sender class is a parameter so that a test can ask for ProbeSender and get Emit with
  // otherwise equal construction.
  template <class Sender = Network::RtpAudioSenderCompressed>
  std::unique_ptr<Sender> MakeSender() {
    return std::make_unique<Sender>(&registry_, metrics::LabelSet{{"device_id", "test"}}, L"Test", net_.get());
  }
  Network::RtpSenderInfo Settings(const media::AudioFormat& format) {
    Network::RtpSenderInfo info;
    info.Format = format;
    info.Addr1 = peer_.Address();
    return info;
  }
  // The next `count` datagrams.
  std::vector<Bytes> Take(size_t count) {
    // Stops at the first receive that brings nothing and returns what it has, so callers must
    // check the count before they index the result.
    std::vector<Bytes> out;
    for (size_t i = 0; i < count; ++i) {
      auto d = peer_.Receive();
      if (!d) break;
      out.push_back(*d);
    }
    return out;
  }

  metrics::Registry registry_;
  std::shared_ptr<Network::NetManager> net_;
  TestSupport::UdpPeer peer_;
};

TEST_F(CompressedSenderTest, LongOpusFramesLeaveInFragmentsByteForByte) {
  // libopus keeps one stream's packet within 1275 bytes: four channels in
  // four streams, 60 ms at 510 kbit/s constant, make about 3800 bytes a
  // frame, three fragments.
  const auto format = OpusFormat(media::OpusFrameSize::Ms60, 510000, 8000, 4);
  auto sender = MakeSender();
  ErrInfo ei = sender->Init(Settings(format));
  ASSERT_TRUE(ei.IsOk()) << ei.ToString();
  // Two frames of 2880, so the test also sees the sequence number run on and the timestamp step
  // from one frame to the next.
  auto input = Tone(48000, 4, 2 * 2880);
  sender->Send(*input);

  const std::vector<Bytes> frames = ReferenceFrames(format, *input);
  ASSERT_EQ(frames.size(), 2u);
  uint16_t sequence = 0;
  for (size_t f = 0; f < frames.size(); ++f) {
    const Bytes& frame = frames[f];
    // Guards the offsets below: a frame that fits into 1472 bytes with its 12-byte header leaves
    // whole, without the fragment fields.
    ASSERT_GT(frame.size() + 12, 1472u);
    // A fragment carries 1472 - 20 = 1452 bytes, so 3825 / 1452 + 1 = 3. This isn't plain rounding
    // up: an exact multiple gets one further, empty fragment, as FragmentBoundaries shows with
    // 2904.
    const size_t count = frame.size() / 1452 + 1;
    const auto fragments = Take(count);
    ASSERT_EQ(fragments.size(), count);
    for (size_t i = 0; i < count; ++i) {
      const Bytes& d = fragments[i];
      // The last fragment takes the rest, 3825 - 2904 = 921 bytes. The subtraction can't wrap,
      // since i stays at or below frame.size() / 1452.
      const size_t n = std::min<size_t>(1452, frame.size() - 1452 * i);
      SCOPED_TRACE("frame " + std::to_string(f) + " fragment " + std::to_string(i));
      ASSERT_EQ(d.size(), 20 + n);
      EXPECT_EQ(uint8_t(d[0]), 0x90);  // version 2, extension
      EXPECT_EQ(PayloadType(d), 81);
      // Counts across both frames; each fragment uses up a number of its own.
      EXPECT_EQ(Be16(d, 2), sequence++);
      // The fragments of one frame share its timestamp, 0 for the first and 2880 for the second.
      EXPECT_EQ(Timestamp(d), 2880u * f);
      // The length is given because the literal begins with a zero byte; without it the string
      // would come out empty.
      EXPECT_EQ(d.substr(12, 4), Bytes("\x00\x01\x00\x00", 4));
      // The fragment's index, from zero; the next two bytes hold the total.
      EXPECT_EQ(Be16(d, 16), i);
      EXPECT_EQ(Be16(d, 18), count);
      EXPECT_EQ(d.substr(20), frame.substr(1452 * i, n));
    }
  }
}

TEST_F(CompressedSenderTest, ShortFramesLeaveWholeWithTheirPayloadType) {
  struct Case {
    const char* name;
    std::optional<uint16_t> override;
    uint8_t expected;
  } cases[] = {{"G.726 without override", std::nullopt, 0}, {"G.726 with override 101", 101, 101}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto format = G726Format(media::G726Bitrate::Kbit24, 160);
    auto settings = Settings(format);
    settings.PayloadTypeOverride = c.override;
    // A new sender for each case, so timestamps begin at 0 again.
    auto sender = MakeSender();
    ASSERT_TRUE(sender->Init(settings).IsOk());
    auto input = Tone(8000, 1, 320);
    sender->Send(*input);
    const auto frames = ReferenceFrames(format, *input);
    ASSERT_EQ(frames.size(), 2u);
    const auto packets = Take(2);
    ASSERT_EQ(packets.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      // Version 2 without the extension bit, hence the payload at offset 12 and not 20.
      EXPECT_EQ(uint8_t(packets[i][0]), 0x80);
      EXPECT_EQ(PayloadType(packets[i]), c.expected);
      EXPECT_EQ(Timestamp(packets[i]), 160u * i);
      EXPECT_EQ(packets[i].substr(12), frames[i]);
    }
    sender->Deinit();
  }
}

// The limit is 1472 bytes a datagram. 1460 + 12 just fits; 1461 splits into 1452 + 20 and 9 + 20 =
// 29; 2904 fills two fragments exactly and a third goes out with its 20 header bytes alone.
TEST_F(CompressedSenderTest, FragmentBoundaries) {
  struct Case {
    size_t frameBytes;
    std::vector<size_t> datagrams;
  } cases[] = {
      {1460, {1472}},
      {1461, {1472, 29}},
      {2904, {1472, 1472, 20}},
  };
  auto sender = MakeSender<ProbeSender>();
  ASSERT_TRUE(sender->Init(Settings(G726Format(media::G726Bitrate::Kbit24, 160))).IsOk());
  uint32_t timestamp = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frameBytes);
    Bytes frame(c.frameBytes, '\0');
    // The pattern repeats every 256 bytes, and 1452 isn't a multiple of that, so swapped fragments
    // would change the joined result.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = char(i * 7);
    sender->Emit(frame, 160);
    // A surplus datagram would be picked up by the next case and fail its checks there.
    const auto packets = Take(c.datagrams.size());
    ASSERT_EQ(packets.size(), c.datagrams.size());
    Bytes joined;
    for (size_t i = 0; i < packets.size(); ++i) {
      EXPECT_EQ(packets[i].size(), c.datagrams[i]);
      EXPECT_EQ(Timestamp(packets[i]), timestamp);
      EXPECT_EQ(Extension(packets[i]), c.datagrams.size() > 1);
      joined += packets[i].substr(c.datagrams.size() > 1 ? 20 : 12);
    }
    EXPECT_EQ(joined, frame);
    timestamp += 160;
  }
}

TEST_F(CompressedSenderTest, APipeTakesAnEncodedFrameWhole) {
  Network::PacketPipeManager pipes;
  PipeCollector collector;
  // Only its address matters: it identifies this side of the pipe in Connect, AddReceiver and
  // Disconnect, so the same one must be passed each time.
  int participant = 0;
  auto pipe = pipes.Connect(L"audio", &participant);
  pipe->AddReceiver(&participant, &collector);

  Network::RtpSenderInfo settings;
  settings.Format = G726Format(media::G726Bitrate::Kbit24, 160);
  settings.SetPipe(&pipes, L"audio");
  auto sender = MakeSender<ProbeSender>();
  ASSERT_TRUE(sender->Init(settings).IsOk());
  sender->Emit(Bytes(3000, 'x'), 160);
  // 3000 bytes plus the 12-byte header in one packet, though UDP would need three. There is no
  // wait after Emit, so the check relies on delivery within the call.
  EXPECT_EQ(collector.sizes, std::vector<size_t>{3012});
  sender.reset();
  pipe->Disconnect(&participant);
}

TEST_F(CompressedSenderTest, InitFailuresNameWhatIsMissing) {
  const media::AudioFormat pcm(media::AudioCodecType::PCM16Fixed, 48000, 2);
  // Carries a parameters object, though of another codec, so that the expected failure is the
  // encoder and not absent parameters.
  const media::AudioFormat aac(media::AudioCodecType::AAC, 48000, 2,
                               std::make_shared<media::OpusAudioCodecParameters>());
  const media::AudioFormat noParameters(media::AudioCodecType::OPUS, 48000, 2);
  const media::AudioFormat mp2(media::AudioCodecType::MP2, 48000, 2,
                               std::make_shared<media::Mp2AudioCodecParameters>());
  auto badOpus = OpusFormat(media::OpusFrameSize::Ms20, 400000, 1472);
  badOpus.SetSampleFreq(44100);  // libopus refuses the rate
  struct Case {
    media::AudioFormat format;
    std::wstring text;
  } cases[] = {
      {media::AudioFormat(), L"Can't initialize RtpAudioSender: audio format is invalid"},
      {pcm, L"Can't init RtpAudioSenderCompressed with the following codec: " + pcm.ToString()},
      {aac, L"Encoder of requested type was not created: " + media::AudioCodecTypeName(media::AudioCodecType::AAC)},
      {noParameters, L"Can't get codec parameters from compressed audio format."},
      {badOpus, L"Init: Encoder " + media::AudioCodecTypeName(media::AudioCodecType::OPUS) + L" setup failed"},
      {mp2, L"Init: Encoder " + media::AudioCodecTypeName(media::AudioCodecType::MP2) + L" reports no frame length"},
  };
  for (const Case& c : cases) {
    // A fresh sender for each case, so no failure can be left over from the one before.
    auto sender = MakeSender();
    ErrInfo ei = sender->Init(Settings(c.format));
    ASSERT_FALSE(ei.IsOk()) << c.format.ToString();
    EXPECT_EQ(ei.GetText(), c.text);
  }
}

TEST_F(CompressedSenderTest, InputAfterDeinitIsIgnored) {
  auto sender = MakeSender();
  ASSERT_TRUE(sender->Init(Settings(G726Format(media::G726Bitrate::Kbit24, 160))).IsOk());
  sender->Deinit();
  // 320 samples make two whole frames, enough for a sender still in operation to put out packets.
  sender->Send(*Tone(8000, 1, 320));
  std::vector<float> plane(320, 0.1f);
  sender->SendRaw({plane.data()}, media::SampleCounter(320, 8000));
  // A passing run waits out the full time here, so it is kept short.
  EXPECT_FALSE(peer_.Receive(std::chrono::milliseconds(100)));
}

}  // namespace
