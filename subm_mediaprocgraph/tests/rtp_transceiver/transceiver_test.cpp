#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cmath>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../../subm_common/tests/support/CountingNew.h"
#include "../../../subm_common/tests/support/UdpPeer.h"
#include "core/TextConv.h"
#include "media/AudioCodecParameters.h"
#include "metrics/Registry.h"
#include "rtp/RtpStretchTransceiver.h"
#include "sockets/NetManager.h"
#include "sockets/PacketPipe.h"
#include "sockets/RtpHeader.h"
#include "stretch_buf/BypassStretchBuffer.h"
#include "stretch_buf/RtpChannelsStretchBuffer.h"
#include "stretch_buf/SoxrStretchBuffer.h"

namespace {

using Event = Network::RtpInputEvent;
using namespace std::chrono_literals;

constexpr uint32_t kNoSync = 0;
constexpr uint32_t kChannels = 1;
constexpr uint32_t kPtpOff = 2;
constexpr uint32_t kPtpOn = 6;
constexpr uint32_t kPtpOffKv5xx = 10;

template <class Done>
bool WaitUntil(Done done, std::chrono::milliseconds timeout = 10s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A 16-bit mono PCM packet of 480 frames (payload type 80).
std::string PcmPacket(uint16_t sequence) {
  constexpr uint32_t kFrames = 480;
  std::string d(12 + 2 * kFrames, '\x01');
  auto* h = reinterpret_cast<uint8_t*>(d.data());
  Network::RtpHeader::Init(h, 2);
  Network::RtpHeader::SetPayloadType(h, 80);
  Network::RtpHeader::SetSequenceNumber(h, sequence);
  Network::RtpHeader::SetTimestamp(h, uint32_t(sequence) * kFrames);
  return d;
}

// 10 ms of 16-bit mono PCM at 48 kHz, every byte `fill`.
media::AudioBufferPtr PcmBuffer(uint8_t fill) {
  auto format = media::AudioFormat::MakeShared(media::AudioFormat(media::AudioCodecType::PCM16Fixed, 48000, 1));
  media::AudioBufferPtr buffer = media::AudioBuffer::CreateSized(format, 480);
  std::memset(buffer->GetData(), fill, buffer->GetDataSize());
  return buffer;
}

bool AllBytes(const media::AudioBuffer& buffer, uint8_t value) {
  for (uint64_t i = 0; i < buffer.GetDataSize(); ++i) {
    if (buffer.GetData()[i] != value) return false;
  }
  return true;
}

class TransceiverTest : public ::testing::Test {
 protected:
  void SetUp() override { net_ = std::make_shared<Network::NetManager>(L"TransceiverTest", true, false); }
  void TearDown() override { io_.reset(); }

  // 16-bit mono PCM at 48 kHz, 10 ms packets: receiving on 127.0.0.1 (port
  // chosen by the system), sending to the peer.
  Network::RtpIoInfo Info(uint32_t syncScheme) {
    Network::RtpIoInfo info;
    info.Name = L"pair";
    info.Format.Set(media::AudioCodecType::PCM16Fixed, 48000, 1, nullptr);
    info.AudioDataLength = 10;
    info.SyncScheme = syncScheme;
    info.ClientTransport.Addr1 = Network::SockAddr(L"127.0.0.1", 0);
    info.ClientTransport.RecvDelay = 20;
    info.ClientTransport.RecvDelayMax = 200;
    info.ServerTransport.Addr1 = peer_.Address();
    return info;
  }

  void Make(const std::wstring& name = L"pair") {
    io_ = Network::RtpStretchTransceiver::Create(registry_, *net_, name);
    io_->SetEventCallback([this](Event e) {
      std::lock_guard<std::mutex> lock(mutex_);
      events_.push_back(e);
    });
  }
  void SendToReceiver(uint16_t sequence) {
    ASSERT_TRUE(peer_.SendTo(io_->GetReceiver()->GetInputAddress(0), PcmPacket(sequence)));
  }
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

  metrics::Registry registry_;
  std::shared_ptr<Network::NetManager> net_;
  TestSupport::UdpPeer peer_;
  std::shared_ptr<Network::RtpStretchTransceiver> io_;
  std::mutex mutex_;
  std::vector<Event> events_;
};

TEST_F(TransceiverTest, EmptyNameGivesTheClassName) {
  Make(L"");
  EXPECT_EQ(io_->GetComponent().name, L"RtpStretchTransceiver");
  Make(L"left");
  EXPECT_EQ(io_->GetComponent().name, L"left");
  EXPECT_FALSE(io_->IsStarted());
  EXPECT_FALSE(io_->IsInitialized());
}

// Packets reach the receiver from Init on, but neither audio nor state is
// handed over before Start; then one StreamActive, and one StreamLost after
// a second without packets.
TEST_F(TransceiverTest, AudioAndStateOnlyWhileStarted) {
  Make();
  ErrInfo ei = io_->Init(Info(kNoSync));
  ASSERT_TRUE(ei.IsOk()) << ei.ToString();
  ASSERT_TRUE(io_->IsInitialized());
  for (uint16_t s = 0; s < 10; ++s) SendToReceiver(s);
  // The receiver sets its state before it reports it: wait for both.
  ASSERT_TRUE(WaitUntil([&] { return io_->GetReceiver()->GetStreamState() == 2 && !Events().empty(); }));

  media::AudioBufferPtr buffer = PcmBuffer(0x55);
  io_->Receive(*buffer);
  EXPECT_TRUE(AllBytes(*buffer, 0x55));
  EXPECT_FALSE(io_->IsStreamOk());
  // The stream became OK before Start: the callback already ran once.
  EXPECT_EQ(Events(), std::vector<Event>{Event::StreamActive});

  ASSERT_TRUE(io_->Start().IsOk());
  EXPECT_TRUE(io_->IsStreamOk());
  io_->Receive(*buffer);
  EXPECT_FALSE(AllBytes(*buffer, 0x55));

  // No more packets: a pull finds the stream lost, once.
  ASSERT_TRUE(WaitUntil([&] {
    io_->IsStreamOk();
    return Events().size() >= 2;
  }));
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(io_->IsStreamOk());
  EXPECT_EQ(Events(), (std::vector<Event>{Event::StreamActive, Event::StreamLost}));

  io_->Stop();
  EXPECT_FALSE(io_->IsStreamOk());
}

TEST_F(TransceiverTest, StreamActiveArrivesOnceWhileStarted) {
  Make();
  ASSERT_TRUE(io_->Init(Info(kNoSync)).IsOk());
  ASSERT_TRUE(io_->Start().IsOk());
  for (uint16_t s = 0; s < 20; ++s) SendToReceiver(s);
  ASSERT_TRUE(WaitUntil([&] { return io_->IsStreamOk() && !Events().empty(); }));
  EXPECT_EQ(Events(), std::vector<Event>{Event::StreamActive});
  // After Deinit the receiver no longer reports to the transceiver.
  io_->Deinit();
  EXPECT_FALSE(io_->IsInitialized());
  EXPECT_FALSE(io_->IsStarted());
}

// PtpOff_KV5XX: a stretch sender and a bypass receive buffer; with the
// alternative mapping a soxr buffer, which starts from the initial ratio.
TEST_F(TransceiverTest, Kv5xxSchemeBuildsStretchSenderAndStartsFromItsRatio) {
  Make();
  ASSERT_TRUE(io_->Init(Info(kPtpOffKv5xx)).IsOk());
  ASSERT_NE(io_->GetStretchSender(), nullptr);
  EXPECT_NE(dynamic_cast<Network::RtpSoxrStretchSender*>(io_->GetSender()), nullptr);
  EXPECT_NE(dynamic_cast<Media::BypassStretchBuffer*>(io_->GetReceiver()->GetStretchBuffer().get()), nullptr);

  Network::RtpIoInfo alt = Info(kPtpOffKv5xx);
  alt.AltStretchMapping = 1;
  ASSERT_TRUE(io_->Init(alt).IsOk());
  EXPECT_NE(dynamic_cast<Media::SoxrStretchBuffer*>(io_->GetReceiver()->GetStretchBuffer().get()), nullptr);
  EXPECT_DOUBLE_EQ(io_->GetReceiver()->GetStretchRatio(), 0.99981399375);

  // Without the scheme: an ordinary sender and a ratio of 1.
  Network::RtpIoInfo plain = Info(kNoSync);
  plain.AltStretchMapping = 1;
  ASSERT_TRUE(io_->Init(plain).IsOk());
  EXPECT_EQ(io_->GetStretchSender(), nullptr);
  EXPECT_NE(dynamic_cast<Network::RtpAudioSenderBase*>(io_->GetSender()), nullptr);
}

// Captured audio leaves only while started, through either kind of sender.
TEST_F(TransceiverTest, SendsOnlyWhileStarted) {
  for (uint32_t scheme : {kNoSync, kPtpOffKv5xx}) {
    SCOPED_TRACE(scheme);
    Make();
    ASSERT_TRUE(io_->Init(Info(scheme)).IsOk());
    media::AudioBufferPtr buffer = PcmBuffer(0x10);
    for (int i = 0; i < 4; ++i) io_->Send(*buffer);
    EXPECT_FALSE(peer_.Receive(100ms).has_value());

    ASSERT_TRUE(io_->Start().IsOk());
    std::optional<std::string> datagram;
    for (int i = 0; i < 50 && !datagram; ++i) {
      io_->Send(*buffer);
      datagram = peer_.Receive(100ms);
    }
    ASSERT_TRUE(datagram.has_value());
    EXPECT_GT(datagram->size(), 12u);
    io_.reset();
    while (peer_.Receive(50ms)) {
    }
  }
}

TEST_F(TransceiverTest, WithoutSenderFlagOnlyTheReceiverIsBuilt) {
  Make();
  Network::RtpIoInfo info = Info(kNoSync);
  info.SendEnabled = 0;
  ASSERT_TRUE(io_->Init(info).IsOk());
  ASSERT_TRUE(io_->Start().IsOk());
  EXPECT_EQ(io_->GetSender(), nullptr);
  EXPECT_NE(io_->GetReceiver(), nullptr);
  media::AudioBufferPtr buffer = PcmBuffer(0x10);
  io_->Send(*buffer);
  EXPECT_FALSE(peer_.Receive(100ms).has_value());
}

// A format outside 1-128 channels or 1000-384000 Hz is refused; the info of
// the last good Init stays.
TEST_F(TransceiverTest, FormatOutOfBoundsFailsAndKeepsThePreviousInfo) {
  Make();
  Network::RtpIoInfo good = Info(kNoSync);
  good.Name = L"good";
  ASSERT_TRUE(io_->Init(good).IsOk());
  struct Case {
    uint32_t rate;
    uint32_t channels;
    bool ok;
  };
  const Case cases[] = {{48000, 0, false}, {48000, 129, false}, {999, 1, false},
                        {384001, 1, false}, {1000, 1, true},    {384000, 128, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
    ASSERT_TRUE(io_->Init(good).IsOk());
    Network::RtpIoInfo info = Info(kNoSync);
    info.Name = L"candidate";
    info.Format.Set(media::AudioCodecType::PCM16Fixed, c.rate, c.channels, nullptr);
    ErrInfo ei = io_->Init(info);
    EXPECT_EQ(ei.IsOk(), c.ok) << ei.ToString();
    EXPECT_EQ(io_->IsInitialized(), c.ok);
    EXPECT_EQ(io_->GetInfo().Name, c.ok ? L"candidate" : L"good");
  }
}

// A receiver that cannot open its socket fails Init; nothing else is built.
TEST_F(TransceiverTest, ReceiverFailureNestsItsReason) {
  Make();
  Network::RtpIoInfo info = Info(kNoSync);
  info.ClientTransport.Addr1 = Network::SockAddr();
  ErrInfo ei = io_->Init(info);
  ASSERT_FALSE(ei.IsOk());
  EXPECT_NE(ei.ToString().find(L"Receiver initialisation failed"), std::wstring::npos) << ei.ToString();
  EXPECT_EQ(io_->GetSender(), nullptr);
}

// Sending a packet in steady state allocates nothing on the sending thread
// (the console panel's clock sends one per tick): the packet, its view and
// the resampler's buffers are kept and reused. The console's stream:
// 16-bit mono PCM at 16 kHz, 10 ms packets from planar float blocks, with
// and without the stretch sender; and Opus.
TEST_F(TransceiverTest, SteadyStateSendAllocatesNothing) {
  auto opus = std::make_shared<media::OpusAudioCodecParameters>();
  opus->frameSize = media::OpusFrameSize::Ms20;
  struct Row {
    const char* what;
    uint32_t scheme;
    media::AudioFormat format;
  };
  const Row rows[] = {
      {"PCM", kNoSync, media::AudioFormat(media::AudioCodecType::PCM16Fixed, 16000, 1)},
      {"PCM through the stretch sender", kPtpOffKv5xx, media::AudioFormat(media::AudioCodecType::PCM16Fixed, 16000, 1)},
      {"Opus", kNoSync, media::AudioFormat(media::AudioCodecType::OPUS, 16000, 1, opus)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Make();
    Network::RtpIoInfo info = Info(row.scheme);
    info.Format = row.format;
    ASSERT_TRUE(io_->Init(info).IsOk());
    ASSERT_TRUE(io_->Start().IsOk());
    const media::AudioFormat planar(media::AudioCodecType::PCM32FloatP, 16000, 1);
    media::AudioBufferPtr block = media::AudioBuffer::CreateForFormatSized(planar, 160);
    auto* samples = reinterpret_cast<float*>(block->GetData());
    for (uint32_t i = 0; i < 160; ++i) samples[i] = 0.25f * float(i % 16) / 16.0f;
    for (int i = 0; i < 100; ++i) io_->Send(*block);  // pools and buffers reach their size
    // The best of a few runs: a lock held over 5 ms is reported in the debug
    // log, which allocates, and on a busy machine a send can be that slow.
    long fewest = -1;
    for (int run = 0; run < 5 && fewest != 0; ++run) {
      TestSupport::ThreadAllocationCount count;
      for (int i = 0; i < 100; ++i) io_->Send(*block);
      if (fewest < 0 || count.Count() < fewest) fewest = count.Count();
    }
    EXPECT_EQ(fewest, 0);
    ASSERT_TRUE(peer_.Receive(1s).has_value()) << "the packets went out";
    io_.reset();
    while (peer_.Receive(20ms)) {
    }
  }
}

// The stretch kind of every sync scheme, with and without the alternative
// mapping: the receive buffer's class, and the sender's channels renderer
// (sync mode 3) only for the Channels kind.
TEST_F(TransceiverTest, SyncSchemeChoosesTheStretchKindOfBothSides) {
  enum Kind { Soxr, Bypass, PerChannel };
  struct Row {
    uint32_t scheme;
    bool alt;
    Kind kind;
  };
  const Row rows[] = {
      {kChannels, false, PerChannel}, {kChannels, true, Bypass}, {kPtpOff, false, Soxr}, {kPtpOff, true, Soxr},
      {kPtpOn, false, Soxr},          {kPtpOn, true, Soxr},      {kPtpOffKv5xx, false, Bypass},
      {kPtpOffKv5xx, true, Soxr},     {kNoSync, false, Bypass},  {kNoSync, true, Bypass},
      {5, false, Bypass},             {5, true, Bypass},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "scheme " << row.scheme << (row.alt ? ", alternative mapping" : ""));
    Make();
    Network::RtpIoInfo info = Info(row.scheme);
    info.AltStretchMapping = row.alt ? 1 : 0;
    ErrInfo ei = io_->Init(info);
    ASSERT_TRUE(ei.IsOk()) << ei.ToString();
    Media::ISyncStretchBuffer* buffer = io_->GetReceiver()->GetStretchBuffer().get();
    EXPECT_EQ(dynamic_cast<Media::SoxrStretchBuffer*>(buffer) != nullptr, row.kind == Soxr);
    EXPECT_EQ(dynamic_cast<Media::BypassStretchBuffer*>(buffer) != nullptr, row.kind == Bypass);
    EXPECT_EQ(dynamic_cast<Media::RtpChannelsStretchBuffer*>(buffer) != nullptr, row.kind == PerChannel);
    auto* stretch = dynamic_cast<Network::RtpSoxrStretchSender*>(io_->GetSender());
    auto* sender = stretch ? stretch->GetInnerSender() : dynamic_cast<Network::RtpAudioSenderBase*>(io_->GetSender());
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(sender->GetChannelsRenderer() != nullptr, row.kind == PerChannel);
  }
}

// Before every push the stretch sender gets 1 / the receive buffer's ratio,
// 1.0 for a ratio that is not above 0 and without a receive buffer that
// stretches (bypass) or without a receiver.
TEST_F(TransceiverTest, SenderRatioFollowsTheReceiveRatioOnEveryPush) {
  Make();
  Network::RtpIoInfo info = Info(kPtpOffKv5xx);
  info.AltStretchMapping = 1;  // a soxr receive buffer, whose ratio moves
  ASSERT_TRUE(io_->Init(info).IsOk());
  ASSERT_TRUE(io_->Start().IsOk());
  auto* stretch = dynamic_cast<Network::RtpSoxrStretchSender*>(io_->GetStretchSender());
  ASSERT_NE(stretch, nullptr);
  const std::shared_ptr<Media::ISyncStretchBuffer>& buffer = io_->GetReceiver()->GetStretchBuffer();
  ASSERT_NE(buffer, nullptr);
  media::AudioBufferPtr block = PcmBuffer(0x10);

  io_->Send(*block);
  EXPECT_DOUBLE_EQ(stretch->GetRatio(), 1.0 / 0.99981399375) << "the initial ratio";
  struct Row {
    double receive;
    double send;
  };
  const Row rows[] = {{0.95, 1.0 / 0.95}, {1.05, 1.0 / 1.05}, {1.0, 1.0},
                      {0.0, 1.0},         {-0.5, 1.0},        {std::nan(""), 1.0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.receive);
    buffer->SetIoRatio(row.receive);
    stretch->SetRatio(123.0);
    io_->Send(*block);
    EXPECT_DOUBLE_EQ(stretch->GetRatio(), row.send);
  }
  buffer->SetIoRatio(0.95);
  stretch->SetRatio(123.0);
  std::vector<float> samples(480, 0.1f);
  io_->SendRaw({samples.data()}, media::SampleCounter(480, 48000));
  EXPECT_DOUBLE_EQ(stretch->GetRatio(), 1.0 / 0.95) << "SendRaw couples too";

  // A bypass receive buffer answers 1.0; so does a transceiver without a
  // receiver.
  ASSERT_TRUE(io_->Init(Info(kPtpOffKv5xx)).IsOk());
  ASSERT_TRUE(io_->Start().IsOk());
  stretch = dynamic_cast<Network::RtpSoxrStretchSender*>(io_->GetStretchSender());
  ASSERT_NE(stretch, nullptr);
  stretch->SetRatio(123.0);
  io_->Send(*block);
  EXPECT_DOUBLE_EQ(stretch->GetRatio(), 1.0);
  Make();
  Network::RtpIoInfo sendOnly = Info(kPtpOffKv5xx);
  sendOnly.ReceiveEnabled = 0;
  ASSERT_TRUE(io_->Init(sendOnly).IsOk());
  ASSERT_TRUE(io_->Start().IsOk());
  ASSERT_EQ(io_->GetReceiver(), nullptr);
  stretch = dynamic_cast<Network::RtpSoxrStretchSender*>(io_->GetStretchSender());
  ASSERT_NE(stretch, nullptr);
  stretch->SetRatio(123.0);
  io_->Send(*block);
  EXPECT_DOUBLE_EQ(stretch->GetRatio(), 1.0);
}

// A pipe on both sides: the addresses of the info are not used, audio goes
// out through the send pipe and comes in through the receive pipe. The
// statistics report only while started.
TEST_F(TransceiverTest, PacketPipesCarryBothWaysAndStatisticsOnlyWhileStarted) {
  struct Collector : Network::IPacketPipeReceiver {
    void OnPacket(std::unique_ptr<Network::Packet>& packet) override {
      std::lock_guard<std::mutex> lock(mutex);
      sizes.push_back(packet->Size());
      packet.reset();
    }
    size_t Count() {
      std::lock_guard<std::mutex> lock(mutex);
      return sizes.size();
    }
    std::mutex mutex;
    std::vector<size_t> sizes;
  };
  Network::PacketPipeManager pipes;
  Collector collector;
  int participant = 0;
  std::shared_ptr<Network::PacketPipe> out = pipes.Connect(L"pair.out", &participant);
  out->AddReceiver(&participant, &collector);
  std::shared_ptr<Network::PacketPipe> in = pipes.Connect(L"pair.in", &participant);

  Make();
  Network::RtpIoInfo info = Info(kNoSync);
  info.ClientTransport.UseTcp = true;
  info.ClientTransport.PipeManager = &pipes;
  info.ClientTransport.PipeId = L"pair.in";
  info.ServerTransport.UseTcp = true;
  info.ServerTransport.PipeManager = &pipes;
  info.ServerTransport.PipeId = L"pair.out";
  // Kept in the info but not used: only the pipes count.
  ASSERT_TRUE(info.ClientTransport.Addr1.IsValid());
  ASSERT_TRUE(info.ServerTransport.Addr1.IsValid());
  ErrInfo ei = io_->Init(info);
  ASSERT_TRUE(ei.IsOk()) << ei.ToString();
  EXPECT_FALSE(io_->GetReceiver()->GetInputAddress(0).HasAddressAndPort()) << "no UDP socket";

  std::wostringstream before;
  EXPECT_FALSE(io_->ReportStats(before));
  EXPECT_TRUE(before.str().empty());

  ASSERT_TRUE(io_->Start().IsOk());
  media::AudioBufferPtr block = PcmBuffer(0x10);
  for (int i = 0; i < 5; ++i) io_->Send(*block);
  EXPECT_EQ(collector.Count(), 5u);
  EXPECT_FALSE(peer_.Receive(100ms).has_value()) << "nothing to the UDP address";
  for (uint16_t s = 0; s < 20; ++s) {
    const std::string bytes = PcmPacket(s);
    auto packet = Network::Packet::Create(bytes.size());
    packet->Append(bytes.data(), bytes.size());
    in->Send(packet);
  }
  ASSERT_TRUE(WaitUntil([&] { return io_->IsStreamOk() && !Events().empty(); }));
  EXPECT_EQ(Events(), std::vector<Event>{Event::StreamActive});

  // The sender writes its times and answers false; the receiver answers
  // true when it has errors to report, and reports first.
  std::wostringstream started;
  EXPECT_FALSE(io_->ReportStats(started));
  EXPECT_NE(started.str().find(L"[AudioSender]"), std::wstring::npos) << cmn::WideToUtf8(started.str());
  io_->OnSyncError();
  std::wostringstream withError;
  EXPECT_TRUE(io_->ReportStats(withError));
  const std::wstring text = withError.str();
  const size_t error = text.find(L"rtp_stream_errors=1");
  ASSERT_NE(error, std::wstring::npos) << cmn::WideToUtf8(text);
  EXPECT_LT(error, text.find(L"[AudioSender]"));
  io_->Stop();
  std::wostringstream stopped;
  EXPECT_FALSE(io_->ReportStats(stopped));
  EXPECT_TRUE(stopped.str().empty());
  io_.reset();
  in->Disconnect(&participant);
  out->Disconnect(&participant);
}

// Init again with the receiver flag off: the earlier receiver, torn down,
// stays attached (and answers as a stopped one); only the sender is new.
TEST_F(TransceiverTest, InitWithoutTheReceiverFlagKeepsTheTornDownReceiver) {
  Make();
  ASSERT_TRUE(io_->Init(Info(kNoSync)).IsOk());
  const std::shared_ptr<Network::RtpStretchReceiver> first = io_->GetReceiver();
  ASSERT_NE(first, nullptr);
  const Network::SockAddr oldInput = first->GetInputAddress(0);
  ASSERT_TRUE(oldInput.HasAddressAndPort());

  Network::RtpIoInfo info = Info(kNoSync);
  info.ReceiveEnabled = 0;
  info.Name = L"send only";
  ASSERT_TRUE(io_->Init(info).IsOk());
  EXPECT_EQ(io_->GetReceiver(), first);
  EXPECT_EQ(io_->GetInfo().Name, L"send only");
  // A new sender (its address may be the old one's): it has the new name.
  auto* sender = dynamic_cast<Network::RtpAudioSenderBase*>(io_->GetSender());
  ASSERT_NE(sender, nullptr);
  EXPECT_EQ(sender->GetSenderName(), L"send only.Sender");
  ASSERT_TRUE(io_->Start().IsOk());

  // Its socket is closed: packets to its old port make no stream.
  for (uint16_t s = 0; s < 20; ++s) ASSERT_TRUE(peer_.SendTo(oldInput, PcmPacket(s)));
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(io_->IsStreamOk());
  EXPECT_TRUE(Events().empty());
  media::AudioBufferPtr buffer = PcmBuffer(0x55);
  io_->Receive(*buffer);
  EXPECT_FALSE(io_->IsStreamOk());

  // The sender works.
  std::optional<std::string> datagram;
  for (int i = 0; i < 50 && !datagram; ++i) {
    io_->Send(*PcmBuffer(0x10));
    datagram = peer_.Receive(100ms);
  }
  EXPECT_TRUE(datagram.has_value());
}

}  // namespace
