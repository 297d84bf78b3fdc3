/*
 * Runs RTP senders in sync mode 3, where a renderer owned by the sender sends packets from its own
 * clock, and checks the datagrams a UDP peer receives. Float channels pushed through SendChannel
 * are expected to come back as interleaved 16-bit samples in later packets. Init creates the
 * renderer and Deinit removes it, so a pointer from GetChannelsRenderer is good only between the
 * two. The remaining tests cover the tick arithmetic, refused settings, repeated Init, destruction
 * without Deinit, Opus output and a renderer that has no sender.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../../../subm_common/tests/support/UdpPeer.h"
#include "media/AudioCodecParameters.h"
#include "metrics/Registry.h"
#include "rtp/RtpStretchTransceiver.h"
#include "rtp/renderers/RtpAudioChannelsRenderer.h"
#include "rtp/send/RtpAudioSenderCompressed.h"
#include "rtp/send/RtpAudioSenderPcm.h"
#include "sockets/NetManager.h"
#include "sockets/RtpHeader.h"

namespace {

using Network::RtpAudioChannelsRenderer;

// Sequence number from bytes 2 and 3, high byte first. The uint8_t casts matter because a plain
// char may be signed, and a byte such as 0x80 would then smear ones over the high half.
uint16_t Sequence(const std::string& d) { return uint16_t(uint8_t(d[2]) << 8 | uint8_t(d[3])); }
uint32_t Timestamp(const std::string& d) {
  return uint32_t(uint8_t(d[4])) << 24 | uint32_t(uint8_t(d[5])) << 16 | uint32_t(uint8_t(d[6])) << 8 |
         uint8_t(d[7]);
}
// Samples start after the 12-byte RTP header and are read low byte first, unlike the header
// fields. Stereo samples alternate, so index 100 is frame 50 of channel 0 (bytes 212 and 213) and
// index 101 is the same frame of channel 1.
int16_t Sample(const std::string& d, size_t index) {
  return int16_t(uint16_t(uint8_t(d[12 + 2 * index]) | uint8_t(d[13 + 2 * index]) << 8));
}

TEST(RtpAudioChannelsRenderer, TicksOncePerPacketInHalfMilliseconds) {
  // The period counts half milliseconds: 960 frames at 48 frames per millisecond last 20 ms,
  // giving 40. With 23 frames the result falls below one unit and becomes 0, which Init must
  // refuse as a period.
  struct Case {
    uint64_t frames;
    uint32_t rate;
    uint32_t period;
  } cases[] = {
      {960, 48000, 40},  // 20 ms: 50 ticks a second
      {120, 48000, 5},   // 2.5 ms: 400 ticks a second
      {320, 16000, 40},
      {23, 48000, 0},    // shorter than half a millisecond
      {960, 999, 0},     // no whole frames per millisecond
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RtpAudioChannelsRenderer::TickPeriod(c.frames, c.rate), c.period) << c.frames << " at " << c.rate;
  }
}

// Senders get raw pointers to the registry and the net manager, so each test keeps its sender
// local: it is gone before the fixture releases these members.
class ChannelsRendererTest : public ::testing::Test {
 protected:
  void SetUp() override { net_ = std::make_shared<Network::NetManager>(L"ChannelsRendererTest", true, false); }

  std::unique_ptr<Network::RtpAudioSenderPcm> MakeSender() {
    return std::make_unique<Network::RtpAudioSenderPcm>(&registry_, metrics::LabelSet{{"device_id", "test"}},
                                                        L"Chan", net_.get());
  }

  // 16-bit stereo at 16 kHz in 20 ms packets (320 frames, 1280 bytes: one
  // datagram a tick) in the Channels sync mode, to `peer`.
  Network::RtpSenderInfo Settings(const TestSupport::UdpPeer& peer) {
    Network::RtpSenderInfo info;
    info.Format.Set(media::AudioCodecType::PCM16Fixed, 16000, 2, nullptr);
    info.AudioDataLength = 20;
    info.SyncMode = 3;
    info.RecvDelay = 40;
    info.RecvDelayMax = 200;
    info.Addr1 = peer.Address();
    return info;
  }

  metrics::Registry registry_;
  std::shared_ptr<Network::NetManager> net_;
};

TEST_F(ChannelsRendererTest, SendsOnePacketPerTickOfThePushedChannels) {
  TestSupport::UdpPeer peer;
  auto sender = MakeSender();
  ErrInfo ei = sender->Init(Settings(peer));
  ASSERT_TRUE(ei.IsOk()) << ei.ToString();
  RtpAudioChannelsRenderer* renderer = sender->GetChannelsRenderer();
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->GetTickPeriod(), 40u);
  ASSERT_NE(renderer->GetStretchBuffer(), nullptr);

  // Every packet that arrives brings 20 ms more of each channel: a steady
  // 0.5 on channel 0 and -0.25 on channel 1.
  const std::vector<float> left(320, 0.5f), right(320, -0.25f);
  const media::SampleCounter frames(320, 16000);
  std::optional<uint16_t> lastSequence;
  bool carried = false;
  // Arriving packets pace the loop: each one is answered with 20 ms per channel, so the input
  // keeps step with the renderer's clock. The limit of 500 packets corresponds to about 10 s of
  // audio.
  for (int k = 0; k < 500 && !carried; ++k) {
    auto d = peer.Receive(std::chrono::seconds(10));
    ASSERT_TRUE(d.has_value()) << "packet " << k;
    ASSERT_EQ(d->size(), 12u + 320 * 4);
    // Both counters must start from the same zero point and advance together, 320 frames for each
    // packet; sequence 3 goes with timestamp 960.
    EXPECT_EQ(Timestamp(*d), 320u * Sequence(*d));
    if (lastSequence) {
      // The addition is done in int, so the cast is needed for 65535 to be followed by 0.
      EXPECT_EQ(Sequence(*d), uint16_t(*lastSequence + 1));
    }
    lastSequence = Sequence(*d);
    // 0.5 scales to about 16383 and -0.25 to -8192. The tolerance of 400 leaves room for changes
    // made on the way through the stretch buffer, yet still tells the channels apart and rejects
    // silence.
    carried = std::abs(Sample(*d, 100) - 16383) < 400 && std::abs(Sample(*d, 101) + 8192) < 400;
    sender->SendChannel(left.data(), frames, 0);
    sender->SendChannel(right.data(), frames, 1);
  }
  EXPECT_TRUE(carried) << "the pushed channels never reached a packet";

  std::wostringstream report;
  renderer->ReportStats(report);
  sender->Deinit();
  EXPECT_EQ(sender->GetChannelsRenderer(), nullptr);
}

TEST_F(ChannelsRendererTest, InitFailsWithoutAPacketSizeOrATickPeriod) {
  TestSupport::UdpPeer peer;
  // Each case spoils one setting. The last asks for 600000 ms at 48 kHz, which is 28.8 million
  // frames in a single packet.
  struct Case {
    const char* name;
    std::optional<uint32_t> packetMs;
    uint32_t rate;
    std::wstring text;
  } cases[] = {
      {"no packet length", std::nullopt, 16000, L"no packet size"},
      {"below 1000 Hz", 20, 999, L"no tick period"},
      {"a packet too large to buffer", 600000, 48000, L"too large"},
  };
  for (const auto& c : cases) {
    auto sender = MakeSender();
    auto info = Settings(peer);
    info.AudioDataLength = c.packetMs;
    info.Format.SetSampleFreq(c.rate);
    ErrInfo ei = sender->Init(info);
    EXPECT_NE(ei.GetText().find(c.text), std::wstring::npos) << c.name << ": " << ei.ToString();
    // The method name shows that the renderer's own error comes back through the sender's Init
    // instead of being replaced there.
    EXPECT_STREQ(ei.GetMethod(), "Network::RtpAudioChannelsRenderer::Init") << c.name;
  }
}

TEST_F(ChannelsRendererTest, OnlyTheChannelsSyncModeMakesARenderer) {
  TestSupport::UdpPeer peer;
  auto sender = MakeSender();
  auto info = Settings(peer);
  info.SyncMode = 2;
  ASSERT_TRUE(sender->Init(info).IsOk());
  EXPECT_EQ(sender->GetChannelsRenderer(), nullptr);
  const std::vector<float> samples(320, 0.5f);
  sender->SendChannel(samples.data(), media::SampleCounter(320, 16000), 0);  // ignored
  // 100 ms is five packet lengths, long enough for a running clock to have sent something.
  EXPECT_FALSE(peer.Receive(std::chrono::milliseconds(100)).has_value());
}

// The renderer's clock sends into the sender from its own thread: a sender
// initialised again, or destroyed without Deinit, stops it first.
TEST_F(ChannelsRendererTest, ReinitAndDestructionStopTheClockFirst) {
  TestSupport::UdpPeer peer;
  for (int round = 0; round < 3; ++round) {
    auto sender = MakeSender();
    ASSERT_TRUE(sender->Init(Settings(peer)).IsOk());
    // Waiting for a datagram ensures that the clock is already sending when the second Init has to
    // stop it.
    ASSERT_TRUE(peer.Receive().has_value());
    ASSERT_TRUE(sender->Init(Settings(peer)).IsOk());
    ASSERT_TRUE(peer.Receive().has_value());
  }
}

// A compressed sender starts the renderer once its encoder is set up and
// stops it before the encoder goes.
TEST_F(ChannelsRendererTest, ACompressedSenderEncodesOneFramePerTick) {
  TestSupport::UdpPeer peer;
  auto params = std::make_shared<media::OpusAudioCodecParameters>();
  params->frameSize = media::OpusFrameSize::Ms20;
  params->bitrate = 64000;
  auto info = Settings(peer);
  info.Format = media::AudioFormat(media::AudioCodecType::OPUS, 48000, 2, params);
  for (int round = 0; round < 2; ++round) {
    // The last round's sender may have sent more than was read before it
    // stopped (on a loaded machine its clock runs on while the test reads).
    while (peer.Receive(std::chrono::milliseconds(20)).has_value()) {
    }
    Network::RtpAudioSenderCompressed sender(&registry_, {{"device_id", "opus"}}, L"Opus", net_.get());
    ErrInfo ei = sender.Init(info);
    ASSERT_TRUE(ei.IsOk()) << ei.ToString();
    ASSERT_NE(sender.GetChannelsRenderer(), nullptr);
    EXPECT_EQ(sender.GetChannelsRenderer()->GetTickPeriod(), 40u);
    std::optional<uint32_t> lastTimestamp;
    for (int k = 0; k < 3; ++k) {
      auto d = peer.Receive();
      ASSERT_TRUE(d.has_value()) << "packet " << k;
      ASSERT_GT(d->size(), 12u);
      // No extension bit means that the frame went out whole: 20 ms at 64 kbit/s is about 160
      // bytes, so it needs no fragments.
      EXPECT_EQ(Network::RtpHeader::GetExtension(reinterpret_cast<const uint8_t*>(d->data())), 0);
      if (lastTimestamp) {
        EXPECT_EQ(Timestamp(*d), *lastTimestamp + 960);
      }
      lastTimestamp = Timestamp(*d);
    }
    // The first round stops through Deinit, the second leaves it to the destructor, so both ways
    // of ending are covered.
    if (round == 0) sender.Deinit();
  }
}

TEST(RtpAudioChannelsRendererAlone, ReportsNothingWithoutASenderAndIgnoresEarlyChannels) {
  metrics::Registry registry;
  auto renderer =
      Network::CreateRtpAudioChannelsRenderer(registry, {{"device_id", "alone"}}, L"Alone.Sender", nullptr, nullptr);
  ASSERT_NE(renderer, nullptr);
  std::wostringstream report;
  EXPECT_FALSE(renderer->ReportStats(report));
  const float sample = 0.5f;
  renderer->SendChannel(&sample, media::SampleCounter(1, 48000), 0);  // before Init: nothing
  EXPECT_EQ(renderer->GetStretchBuffer(), nullptr);
  EXPECT_FALSE(renderer->LogSwitch());
  renderer->Deinit();
}

}  // namespace
