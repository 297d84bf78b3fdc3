/*
 * Runs the stretch receiver on real UDP datagrams over the loopback address and checks its events,
 * sync positions, pulled samples, counters and log lines. A test starts the receiver with its
 * settings, sends packets to the port it was given and waits until the effect shows. Packets are
 * handled while the test runs on, so the recorders lock their data and the tests poll instead of
 * assuming that a sent packet has been processed. Sync targets live on a test's stack, so the
 * packet flow has to be stopped with Deinit before they go out of scope.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../../subm_common/tests/support/LogCapture.h"
#include "../../../subm_common/tests/support/UdpPeer.h"
#include "core/TextConv.h"
#include "media/AudioCodecParameters.h"
#include "metrics/Registry.h"
#include "rtp/receivers/RtpAudioStretchReceiver.h"
#include "rtp/send/RtpAudioSenderCompressed.h"
#include "sockets/NetManager.h"
#include "sockets/RtpHeader.h"

namespace {

using Event = Network::RtpStretchReceiverEvent;
using TestSupport::LogCapture;
using namespace std::chrono_literals;

// Waits (generously) until `done` holds.
template <class Done>
bool WaitUntil(Done done, std::chrono::milliseconds timeout = 10s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  // The condition is tried before the clock, so it runs at least once. It may have side effects,
  // which some tests use to keep calling IsStreamOk. A steady clock keeps changes of the system
  // time out of the limit.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A 16-bit mono PCM packet of `frames` frames at 48 kHz (payload type 80).
std::string PcmPacket(uint16_t sequence, uint32_t timestamp, uint32_t frames, uint8_t pt = 80) {
  // Twelve header bytes and two for each frame: 480 frames, which are 10 ms, make 972 bytes.
  std::string d(12 + 2 * frames, '\x01');
  auto* h = reinterpret_cast<uint8_t*>(d.data());
  Network::RtpHeader::Init(h, 2);
  Network::RtpHeader::SetPayloadType(h, pt);
  Network::RtpHeader::SetSequenceNumber(h, sequence);
  Network::RtpHeader::SetTimestamp(h, timestamp);
  return d;
}

// Records each tick: the source and the position.
class Ticks : public Network::ISyncTarget {
 public:
  // Positions are stored without dropping repeats, so their number also tells how many ticks there
  // were, and tests wait on that number.
  void OnSync(Network::ISyncSource*, int64_t position, uint32_t frequency) override {
    std::lock_guard<std::mutex> lock(mutex_);
    positions_.push_back(position);
    frequency_ = frequency;
  }
  std::vector<int64_t> Positions() {
    std::lock_guard<std::mutex> lock(mutex_);
    return positions_;
  }
  uint32_t Frequency() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frequency_;
  }

 private:
  std::mutex mutex_;
  std::vector<int64_t> positions_;
  uint32_t frequency_ = 0;
};

class StretchReceiverTest : public ::testing::Test {
 protected:
  void SetUp() override { net_ = std::make_shared<Network::NetManager>(L"StretchReceiverTest", true, false); }
  // The receiver calls back into the fixture through its event function, so it is stopped and
  // released before the fixture's members are destroyed.
  void TearDown() override {
    if (receiver_) receiver_->Deinit();
    receiver_.reset();
  }

  // 16-bit mono PCM at 48 kHz through a bypass buffer, on 127.0.0.1.
  static Network::RtpReceiverInfo PcmSettings() {
    Network::RtpReceiverInfo s;
    s.Name = L"rx";
    s.Format.Set(media::AudioCodecType::PCM16Fixed, 48000, 1, nullptr);
    s.AudioDataLength = 10;
    s.StretchKind = Network::kStretchKindBypass;
    s.RecvDelay = 20;
    s.RecvDelayMax = 200;
    s.ReorderWindow = 2;
    // Port 0 lets the system choose a free port; `Send` then asks the receiver which one it got.
    s.Addr1 = Network::SockAddr(L"127.0.0.1", 0);
    return s;
  }

  // Creates and starts the receiver; sync targets are entered before Init,
  // while no packets flow.
  ErrInfo Start(const Network::RtpReceiverInfo& settings, std::vector<Network::ISyncTarget*> targets = {}) {
    receiver_ = Network::RtpStretchReceiver::Create(registry_, {{"device_id", "rx"}}, {L"rx"}, *net_);
    EXPECT_NE(receiver_, nullptr);
    for (Network::ISyncTarget* target : targets) receiver_->AddTarget(target);
    // Set before Init, so that no event can come too early to be recorded. The lock is needed
    // because an event can be raised by an arriving packet as well as by a test's own call to
    // IsStreamOk.
    receiver_->SetStreamEventFunction([this](Event e) {
      std::lock_guard<std::mutex> lock(mutex_);
      events_.push_back(e);
    });
    return receiver_->Init(settings);
  }
  // A failed assertion leaves this helper alone; the calling test goes on.
  void Send(const std::string& datagram, uint32_t input = 0) {
    ASSERT_TRUE(peer_.SendTo(receiver_->GetInputAddress(input), datagram));
  }
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

  metrics::Registry registry_;
  std::shared_ptr<Network::NetManager> net_;
  TestSupport::UdpPeer peer_;
  std::shared_ptr<Network::RtpStretchReceiver> receiver_;
  std::mutex mutex_;
  std::vector<Event> events_;
};

// Events and log lines mark changes of state, not single checks. Silence is found by calling
// IsStreamOk after a second without packets, whereas the return to a good state comes with the
// packet itself.
TEST_F(StretchReceiverTest, StreamStateFollowsThePackets) {
  LogCapture log(LogCapture::Filters::kLift);
  // A receiver made while the log stream "RtpStreams" is off reports its
  // state without writing it.
  log.Log()->SetLogStreamState(L"RtpStreams", false);
  // The switch is read when a receiver is created, so turning it on again right afterwards affects
  // only the one made later.
  auto quiet = Network::RtpStretchReceiver::Create(registry_, {{"device_id", "quiet"}}, {L"quiet"}, *net_);
  log.Log()->SetLogStreamState(L"RtpStreams", true);
  std::vector<Event> quietEvents;
  quiet->SetStreamEventFunction([&](Event e) { quietEvents.push_back(e); });
  ASSERT_TRUE(quiet->Init(PcmSettings()).IsOk());

  ErrInfo ei = Start(PcmSettings());
  ASSERT_TRUE(ei.IsOk()) << ei.ToString();
  EXPECT_FALSE(receiver_->IsStreamOk());
  // A second without packets: the next check finds the stream in error.
  ASSERT_TRUE(WaitUntil([&] {
    receiver_->IsStreamOk();
    return !Events().empty();
  }));
  // More checks in the same state must add neither events nor log lines, which the counts below
  // rely on.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(receiver_->IsStreamOk());
  EXPECT_EQ(Events(), std::vector<Event>{Event::StreamError});
  // This receiver was initialised before the other one, so its second has passed by now and a
  // single check is enough.
  EXPECT_FALSE(quiet->IsStreamOk());
  EXPECT_EQ(quietEvents, std::vector<Event>{Event::StreamError});
  quiet->Deinit();

  Send(PcmPacket(0, 0, 480));
  // IsStreamOk is left out of this wait on purpose: the event has to come from the packet.
  ASSERT_TRUE(WaitUntil([&] { return Events().size() == 2; }));
  EXPECT_EQ(Events(), (std::vector<Event>{Event::StreamError, Event::StreamOk}));
  EXPECT_TRUE(receiver_->IsStreamOk());
  ASSERT_TRUE(log.Flush(L"stream state checked"));
  EXPECT_EQ(log.Count(L"rx.Receiver: RTP STREAM ERROR ("), 1u);
  EXPECT_EQ(log.Count(L"rx.Receiver: RTP STREAM OK ("), 1u);
  EXPECT_EQ(log.Count(L"quiet.Receiver: RTP STREAM"), 0u);
  // Each change also says what came in.
  EXPECT_EQ(log.Count(L"rx.Receiver: RTP stopped: nothing received"), 1u);
  EXPECT_EQ(log.Count(L"rx.Receiver: RTP receiving: payload type 80, 972-byte packets, 48000 Hz"), 1u);
  EXPECT_EQ(log.Count(L"quiet.Receiver: RTP "), 0u);

  // Two more packets, then a second of silence.
  Send(PcmPacket(1, 480, 480));
  Send(PcmPacket(2, 960, 480));
  ASSERT_TRUE(WaitUntil([&] {
    receiver_->IsStreamOk();
    return Events().size() == 3;
  }));
  EXPECT_EQ(Events().back(), Event::StreamError);
  ASSERT_TRUE(log.Flush(L"stream stopped"));
  // Packet 0, which ended the first silence, is counted together with the two just sent.
  const std::vector<std::wstring> stopped = log.Matching(L"rx.Receiver: RTP stopped: 3 packets in ");
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_NE(stopped[0].find(L" a second), payload type 80, 972-byte packets"), std::wstring::npos)
      << cmn::WideToUtf8(stopped[0]);
}

// The owner's stop ends the stream before any time-out: the stop line comes
// then, once, and not again at Deinit; a stream set up and ended before
// anything came says so too.
TEST_F(StretchReceiverTest, EndingTheStreamSaysOnceThatItStopped) {
  LogCapture log(LogCapture::Filters::kLift);
  ASSERT_TRUE(Start(PcmSettings()).IsOk());
  receiver_->EndStream();
  receiver_->Deinit();
  ASSERT_TRUE(log.Flush(L"ended before a packet"));
  // A total of 1 shows that Deinit found the stream already ended and wrote no second line.
  EXPECT_EQ(log.Count(L"rx.Receiver: RTP stopped: "), 1u);
  EXPECT_EQ(log.Count(L"rx.Receiver: RTP stopped: nothing received"), 1u);

  // The same receiver is set up again after Deinit, and the event function given to it in `Start`
  // is still in place.
  ASSERT_TRUE(receiver_->Init(PcmSettings()).IsOk());
  Send(PcmPacket(0, 0, 480));
  ASSERT_TRUE(WaitUntil([&] { return Events().size() == 1; }));
  EXPECT_EQ(Events(), std::vector<Event>{Event::StreamOk});
  receiver_->EndStream();
  receiver_->EndStream();
  receiver_->Deinit();
  ASSERT_TRUE(log.Flush(L"ended after a packet"));
  // The capture spans both streams, so 2 means one line for each, despite the repeated EndStream.
  EXPECT_EQ(log.Count(L"rx.Receiver: RTP stopped: "), 2u);
  EXPECT_EQ(log.Matching(L"rx.Receiver: RTP stopped: 1 packets in ").size(), 1u);
  EXPECT_EQ(Events(), std::vector<Event>{Event::StreamOk}) << "the owner's stop is no stream error";
}

TEST_F(StretchReceiverTest, RawPullsFollowTheirFrameCount) {
  Ticks ticks;
  ASSERT_TRUE(Start(PcmSettings(), {&ticks}).IsOk());
  for (uint16_t s = 0; s < 4; ++s) Send(PcmPacket(s, s * 480u, 480));
  // One tick comes for each packet, so four ticks mean that 1920 frames have arrived, more than
  // the 1320 pulled below.
  ASSERT_TRUE(WaitUntil([&] { return ticks.Positions().size() == 4; }));
  // Each pull writes exactly its own frame count, whatever came before.
  for (uint64_t frames : {240u, 960u, 120u}) {
    // The value 7.0 lies far outside the range of audio samples and marks places not written.
    // Index `frames` - 1 must lose the mark and index `frames` must keep it; the 16 spare places
    // give an overrun somewhere to show.
    std::vector<float> out(frames + 16, 7.0f);
    float* channel[] = {out.data()};
    receiver_->ReceiveRaw(channel, frames);
    EXPECT_NE(out[frames - 1], 7.0f) << frames;
    EXPECT_EQ(out[frames], 7.0f) << frames;
  }
  receiver_->Deinit();
  receiver_->DelTarget(&ticks).SetChecked();
}

TEST_F(StretchReceiverTest, ForeignDatagramsAreCountedAndDropped) {
  Ticks ticks;
  ASSERT_TRUE(Start(PcmSettings(), {&ticks}).IsOk());
  // Five bytes cannot hold the twelve-byte RTP header.
  Send("short");
  Send(PcmPacket(0, 0, 480, 33));  // not the stream's payload type
  Send(PcmPacket(0, 0, 480, 96));  // a PCM type, but the stream travels as 80
  ASSERT_TRUE(WaitUntil([&] { return receiver_->GetRejectedPackets() == 3; }));
  // Uses sequence number 0 again. Had one of the dropped packets reached the reordering, this one
  // would pass as a repeat and bring no tick.
  Send(PcmPacket(0, 0, 480));
  ASSERT_TRUE(WaitUntil([&] { return ticks.Positions().size() == 1; }));
  EXPECT_EQ(receiver_->GetRejectedPackets(), 3u);
  EXPECT_EQ(ticks.Frequency(), 48000u);
  receiver_->Deinit();
  EXPECT_TRUE(receiver_->DelTarget(&ticks).IsOk());
}

// A stream takes its whole packets, however far past 1472 bytes (20 ms of
// 16-bit mono at 48 kHz: 1932 bytes). A datagram longer than the stream's
// packets is refused: counted in the statistics and logged once per stream.
TEST_F(StretchReceiverTest, WholePacketsArePlayedAndLongerOnesRefusedAndSaidOnce) {
  LogCapture log(LogCapture::Filters::kLift);
  Ticks ticks;
  Network::RtpReceiverInfo settings = PcmSettings();
  settings.AudioDataLength = 20;
  ASSERT_EQ(Network::LargestStreamDatagram(settings), 1932u);
  ASSERT_TRUE(Start(settings, {&ticks}).IsOk());
  Send(PcmPacket(0, 0, 960));
  ASSERT_TRUE(WaitUntil([&] { return ticks.Positions().size() == 1; })) << "a 1932-byte packet is played";

  // With 961 frames the datagram has 1934 bytes, one sample too many; 2000 frames make 4012.
  // Neither uses up sequence number 1, so the good packet sent after them can still carry it.
  Send(PcmPacket(1, 960, 961));
  Send(PcmPacket(1, 960, 2000));
  ASSERT_TRUE(WaitUntil([&] { return receiver_->GetRefusedDatagrams() == 2; }));
  Send(PcmPacket(1, 960, 960));
  ASSERT_TRUE(WaitUntil([&] { return ticks.Positions().size() == 2; })) << "reading goes on";
  const std::wstring said = L"rx.Receiver: RTP packet refused, it is longer than this stream takes";
  ASSERT_TRUE(log.WaitFor(said));
  EXPECT_TRUE(log.Flush(L"refusals done"));
  ASSERT_EQ(log.Count(said), 1u);
  EXPECT_NE(log.Matching(said)[0].find(L"a datagram of 1934 bytes is longer than the 1932-byte receive buffer"),
            std::wstring::npos)
      << cmn::WideToUtf8(log.Matching(said)[0]);
  std::wostringstream statistics;
  receiver_->ReportStats(statistics);
  EXPECT_NE(statistics.str().find(L"rtp_refused=2"), std::wstring::npos) << cmn::WideToUtf8(statistics.str());

  // A new stream says it again.
  ASSERT_TRUE(receiver_->Init(settings).IsOk());
  Send(PcmPacket(0, 0, 1000));
  ASSERT_TRUE(log.WaitFor(said, 2));
  receiver_->Deinit();
  EXPECT_TRUE(receiver_->DelTarget(&ticks).IsOk());
}

// The room each stream's sockets read into.
TEST(LargestStreamDatagram, WholePcmPacketsAndNeverLessThanOneEthernetFrame) {
  // For PCM the size is 12 header bytes plus the frames times their bytes, kept between 1472 and
  // 65507. At 44100 Hz, 17 ms are 749.7 frames, rounded up to 750 and so 1512 bytes; 10 ms of
  // PCM16 at 48000 Hz need 972 and are raised to 1472. Without a packet length the upper limit is
  // used.
  struct Row {
    const char* name;
    media::AudioCodecType codec;
    uint32_t rate;
    uint32_t channels;
    std::optional<uint32_t> packetMs;
    uint32_t expected;
  };
  using media::AudioCodecType;
  const Row rows[] = {
      {"PCM16 48k 20 ms", AudioCodecType::PCM16Fixed, 48000, 1, 20, 1932},
      {"PCM16 48k 10 ms", AudioCodecType::PCM16Fixed, 48000, 1, 10, 1472},
      {"float 32k 12 ms", AudioCodecType::PCM32Float, 32000, 1, 12, 1548},
      {"PCM16 44.1k 17 ms, rounded up", AudioCodecType::PCM16Fixed, 44100, 1, 17, 12 + 750 * 2},
      {"PCM24 stereo 48k 20 ms", AudioCodecType::PCM24Fixed, 48000, 2, 20, 12 + 960 * 6},
      {"PCM16 without a packet length", AudioCodecType::PCM16Fixed, 48000, 1, std::nullopt, 65507},
      {"float 384k 1000 ms: the UDP maximum", AudioCodecType::PCM32Float, 384000, 1, 1000, 65507},
      {"Opus", AudioCodecType::OPUS, 48000, 1, 20, 1472},
  };
  for (const Row& row : rows) {
    Network::RtpTransportContext context;
    context.Format.Set(row.codec, row.rate, row.channels, nullptr);
    context.AudioDataLength = row.packetMs;
    EXPECT_EQ(Network::LargestStreamDatagram(context), row.expected) << row.name;
  }
}

TEST_F(StretchReceiverTest, AGapIsFilledWithSilenceOfThePacketsLength) {
  Ticks ticks;
  ASSERT_TRUE(Start(PcmSettings(), {&ticks, &ticks}).IsOk());  // entered once
  // 2 is missing; 5 lies beyond the window of 2 and skips the gap.
  for (uint16_t s : {0, 1, 3, 4, 5}) Send(PcmPacket(s, s * 480u, 480));
  // Five packets give six ticks. After 1, the packets 3 and 4 are held; 5 is three ahead of the
  // missing 2, which is then replaced by 480 silent frames, so the positions keep their steps of
  // 480. If the target had been entered twice, each position would appear twice.
  ASSERT_TRUE(WaitUntil([&] { return ticks.Positions().size() == 6; }));
  EXPECT_EQ(ticks.Positions(), (std::vector<int64_t>{0, 480, 960, 1440, 1920, 2400}));
  // Then a resync: the position starts again at 0.
  Send(PcmPacket(1000, 0, 480));
  ASSERT_TRUE(WaitUntil([&] { return ticks.Positions().size() == 7; }));
  EXPECT_EQ(ticks.Positions().back(), 0);
  receiver_->Deinit();
  EXPECT_EQ(receiver_->DelTarget(&ticks).GetText(), L"");
  // The double entry counted once, so the first removal took it out and nothing is left to find.
  EXPECT_EQ(receiver_->DelTarget(&ticks).GetText(), L"Sync target not found");
}

TEST_F(StretchReceiverTest, InputsFollowTheAddressesSet) {
  LogCapture log(LogCapture::Filters::kLift);
  auto onlySecond = PcmSettings();
  onlySecond.Addr2 = onlySecond.Addr1;
  onlySecond.Addr1 = Network::SockAddr();
  ASSERT_TRUE(Start(onlySecond).IsOk());
  // The index belongs to the address slot and not to the order of open sockets: with only Addr2
  // set, input 0 has no address and input 1 is live.
  EXPECT_FALSE(receiver_->GetInputAddress(0).IsValid());
  ASSERT_TRUE(receiver_->GetInputAddress(1).HasAddressAndPort());
  ASSERT_TRUE(log.WaitFor(L"rx.Receiver: Init: RTP "));
  EXPECT_NE(log.Matching(L"rx.Receiver: Init: RTP ").back().find(L" input #1 at 127.0.0.1, delay=20, delay_max=200"),
            std::wstring::npos)
      << log.Matching(L"rx.Receiver: Init: RTP ").back();
  Ticks ticks;
  receiver_->Deinit();
  receiver_->AddTarget(&ticks);
  ASSERT_TRUE(receiver_->Init(onlySecond).IsOk());
  Send(PcmPacket(0, 0, 480), 1);
  EXPECT_TRUE(WaitUntil([&] { return ticks.Positions().size() == 1; }));

  // With neither address set there is no socket to open, so Init fails instead of waiting for
  // packets that cannot arrive.
  auto none = PcmSettings();
  none.Addr1 = Network::SockAddr();
  EXPECT_EQ(Start(none).GetText(), L"Can't initialize RTP receiver. None of sockets could be opened");
}

TEST_F(StretchReceiverTest, AnOverrideAdmitsOnlyItsPayloadType) {
  auto pars = std::make_shared<media::OpusAudioCodecParameters>();
  pars->frameSize = media::OpusFrameSize::Ms20;
  auto settings = PcmSettings();
  settings.Format = media::AudioFormat(media::AudioCodecType::OPUS, 48000, 1, pars);
  settings.PayloadTypeOverride = 99;
  Ticks ticks;
  ASSERT_TRUE(Start(settings, {&ticks}).IsOk());

  // Real Opus frames from the compressed sender, under payload type 99.
  TestSupport::UdpPeer sink;
  // The sender delivers to `sink` and not to the receiver, so that the test can change the payload
  // type before passing each packet on.
  Network::RtpAudioSenderCompressed sender(&registry_, {{"device_id", "tx"}}, L"tx", net_.get());
  Network::RtpSenderInfo out;
  out.Format = settings.Format;
  out.Addr1 = sink.Address();
  ASSERT_TRUE(sender.Init(out).IsOk());
  // At 48000 Hz, 1920 frames are two Opus packets of 20 ms, the two that the loop waits for.
  auto tone = media::AudioBuffer::CreateForFormatSized(
      media::AudioFormat(media::AudioCodecType::PCM32Float, 48000, 1), 960 * 2);
  sender.Send(*tone);
  for (int i = 0; i < 2; ++i) {
    // The second byte of an RTP header holds the marker bit and the payload type, so writing 99
    // there also clears the marker.
    auto d = sink.Receive();
    ASSERT_TRUE(d);
    (*d)[1] = char(99);
    Send(*d);
  }
  ASSERT_TRUE(WaitUntil([&] { return ticks.Positions().size() == 2; }));
  EXPECT_EQ(ticks.Positions(), (std::vector<int64_t>{0, 960}));
  // Carries the sequence number and timestamp that would come next, so the payload type is what
  // gets it rejected.
  Send(PcmPacket(2, 1920, 480, 81));
  EXPECT_TRUE(WaitUntil([&] { return receiver_->GetRejectedPackets() == 1; }));
  receiver_->Deinit();
  sender.Deinit();
}

// Each case starts from settings that work and makes a new receiver, so no state from the failure
// before can influence the next error text.
TEST_F(StretchReceiverTest, InitFailuresNameWhatIsMissing) {
  auto noKind = PcmSettings();
  noKind.StretchKind = 0;
  EXPECT_EQ(Start(noKind).GetText(), L"Can't create stretch buffer. CreateAndInitSyncStretchBuffer returned null");

  auto noDecoder = PcmSettings();
  noDecoder.Format = media::AudioFormat(media::AudioCodecType::AAC, 48000, 1);
  noDecoder.AudioDataLength = 20;
  EXPECT_EQ(Start(noDecoder).GetText(),
            L"Init: Can't create Decoder " + media::AudioCodecTypeName(media::AudioCodecType::AAC));

  // Neither Opus parameters nor a packet length is given, so the receiver cannot tell how many
  // frames a packet holds.
  auto noFrames = PcmSettings();
  noFrames.Format = media::AudioFormat(media::AudioCodecType::OPUS, 48000, 1);
  noFrames.AudioDataLength.reset();
  ErrInfo frames = Start(noFrames);
  EXPECT_FALSE(frames.IsOk());
  EXPECT_NE(frames.GetText().find(L"cannot be worked out"), std::wstring::npos) << frames.GetText();
}

}  // namespace
