// The audio controller: the client parameters built from the records (UDP
// and RTP over TCP), the level conversion, and console mode against an
// RTP peer on 127.0.0.1: nothing at brain start, the audio manager started
// by a connection in the work state, restarted by a new receive queue,
// stopped when the connection drops, never for a panel that is no KV5xx.

#include <gtest/gtest.h>

#include <string>
#include <vector>


#include "RtpPeer.h"
#include "ServerLinkFixture.h"
#include "kv5xx/emu/core/AudioController.h"
#include "kv5xx/emu/core/EmuAudioConfig.h"

namespace {

using Kv5xx::AudioController;
using Kv5xx::EmuWorkState;

// Baseline for the parameter tests. Addresses and ports differ between client and server, so a
// swapped pair shows up in the comparison, and the second client address is cleared to cover the
// unset case.
EmuWorkState StreamState() {
  EmuWorkState s = Kv5xx::MakeDefaultEmuWorkState();
  s.SamplingRate = 48000;
  s.ActiveServerIpAddr1 = L"10.0.0.1";
  s.ActiveServerIpAddr2 = L"10.1.0.1";
  s.ActiveServerRtpPort = 20000;
  s.ClientIpAddr1 = L"10.0.0.2";
  s.ClientIpAddr2.clear();
  s.ClientRtpPort = 13700;
  s.RtpAudioDataLengthMs = 20;
  s.RtpSyncProtocolVer = 3;
  return s;
}

TEST(MakeClientRtpParams, UdpTransportsFormatQueueAndName) {
  Kv5xx::EmuConfig config = Kv5xx::MakeDefaultEmuConfig();
  Kv5xx::EmuNetConfig net = Kv5xx::MakeDefaultEmuNetConfig();
  net.RtpProtocolVersion = 4;
  Kv5xx::EmuAudioConfig audio;
  // The two delays differ from each other, so an exchange of the pair would be noticed. Here they
  // must arrive unchanged; only the console settings multiply them by the packet length.
  audio.RtpQueueParams.recvDelay = 40;
  audio.RtpQueueParams.recvDelayMax = 80;
  Network::PacketPipeManager pipes;
  const auto params = Kv5xx::MakeClientRtpParams(StreamState(), net, audio, config, &pipes);

  EXPECT_EQ(params.Name, config.DeviceInfo.at(config.DeviceType).DeviceId);
  EXPECT_EQ(params.Format.GetSampleFreq(), 48000u) << "the work state's sampling rate";
  EXPECT_EQ(params.Format.GetCodecType(), media::AudioCodecType::PCM16Fixed);
  EXPECT_FALSE(params.UseTcp);
  EXPECT_EQ(params.ServerTransport.Addr1.ToString(), L"10.0.0.1:20000");
  EXPECT_EQ(params.ServerTransport.Addr2.ToString(), L"10.1.0.1:20000");
  EXPECT_EQ(params.ClientTransport.Addr1.ToString(), L"10.0.0.2:13700");
  EXPECT_FALSE(params.ClientTransport.Addr2.IsValid()) << "an empty text leaves the address unset";
  for (const Network::RtpTransportInfo* t : {&params.ClientTransport, &params.ServerTransport}) {
    EXPECT_EQ(t->RecvDelay, 40u);
    EXPECT_EQ(t->RecvDelayMax, 80u);
  }
  EXPECT_EQ(params.AudioDataLength, std::optional<uint32_t>(20));
  EXPECT_EQ(params.SyncProtocolVersion, 3u);
  EXPECT_EQ(params.ProtocolVersion, 4u);
  EXPECT_EQ(params.ReceivePull, 1);
  EXPECT_EQ(params.SenderOption, 0);
}

// With RTP over TCP the transports are described by pipe names instead of socket addresses. The
// redundancy role picks the outgoing pipe: 0 gives the one ending in A, 1 the one ending in B,
// while the incoming pipe is the same for both.
TEST(MakeClientRtpParams, RtpOverTcpUsesThePipesOfTheActiveServer) {
  Kv5xx::EmuNetConfig net = Kv5xx::MakeDefaultEmuNetConfig();
  net.Protocol = Vastrel::Core::StreamingProtocol::RtpOverTcp;
  Network::PacketPipeManager pipes;
  EmuWorkState state = StreamState();
  for (int32_t role : {0, 1}) {
    state.RedundancyRole = role;
    const auto params =
        Kv5xx::MakeClientRtpParams(state, net, Kv5xx::EmuAudioConfig(), Kv5xx::MakeDefaultEmuConfig(), &pipes);
    EXPECT_TRUE(params.UseTcp);
    EXPECT_EQ(params.ServerTransport.PipeId, role == 1 ? L"EmulatorTcpAudio.to_tcp.B" : L"EmulatorTcpAudio.to_tcp.A");
    EXPECT_EQ(params.ClientTransport.PipeId, L"EmulatorTcpAudio.from_tcp");
    // The parameters keep the caller's pointer, so the pipe manager has to outlive them.
    EXPECT_EQ(params.ServerTransport.PipeManager, &pipes);
    // The state does carry a server address, yet it must not be filled in here, and the parameters
    // still have to count as complete with pipes alone.
    EXPECT_FALSE(params.ServerTransport.Addr1.IsValid());
    EXPECT_FALSE(params.IsIncomplete());
  }
}

// Console mode counts the receive queue in packets of the stream: the
// delays in milliseconds are the products, and a product that does not fit
// stops at the largest 32-bit signed number instead of wrapping round.
TEST(MakeConsoleAudioSettings, ReceiveDelaysArePacketsTimesTheLengthAndNeverWrap) {
  struct Row {
    uint32_t packetMs, delay, delayMax;
    uint32_t wantDelay, wantDelayMax;
  };
  // The third and fourth rows sit on both sides of the limit: 214748364 x 10 is 2147483640 and
  // fits, one packet more would be 2147483650 and is held at 2147483647. In the last row 3000000 x
  // 1000 is 3000000000, which an unsigned 32-bit number could hold, so it proves that the signed
  // limit applies.
  const Row rows[] = {
      {10, 30, 60, 300, 600},
      {20, 5, 9, 100, 180},
      {10, 214748364, 214748364, 2147483640u, 2147483640u},
      {10, 214748365, 4294967295u, 2147483647u, 2147483647u},
      {1000, 4294967295u, 3000000, 2147483647u, 2147483647u},
  };
  Network::PacketPipeManager pipes;
  for (const Row& row : rows) {
    EmuWorkState state = StreamState();
    state.RtpAudioDataLengthMs = row.packetMs;
    Kv5xx::EmuAudioConfig audio;
    audio.RtpQueueParams.recvDelay = row.delay;
    audio.RtpQueueParams.recvDelayMax = row.delayMax;
    const Kv5xx::AudioManagerSettings settings = Kv5xx::MakeConsoleAudioSettings(
        state, Kv5xx::MakeDefaultEmuNetConfig(), audio, Kv5xx::MakeDefaultEmuConfig(), &pipes, nullptr);
    EXPECT_EQ(settings.rtpParams.ClientTransport.RecvDelay, row.wantDelay) << row.packetMs << " x " << row.delay;
    EXPECT_EQ(settings.rtpParams.ClientTransport.RecvDelayMax, row.wantDelayMax)
        << row.packetMs << " x " << row.delayMax;
  }
}

class AudioControllerTest : public EmuTest::ServerLinkTest {
 protected:
  // Both ports have to be known before the brain starts: Start() writes rtpPort_ into the network
  // record, and Connect() hands the peer's port to the panel as the server's.
  void SetUp() override {
    if (capture_.Log()) {
      capture_.Log()->SetLogStreamState(L"AudioController", true);
      capture_.Log()->SetLogStreamState(L"AudioManager", true);
    }
    ASSERT_TRUE(peer_.OpenUdp(L"127.0.0.1", 0));
    rtpPort_ = EmuTest::RtpPeer::FreeUdpPort();
  }
  // The tone ends before the base class takes the rest down, so nothing is still sending to the
  // panel by then. This also runs when a failed ASSERT has left the test early.
  void TearDown() override {
    peer_.StopTone();
    EmuTest::ServerLinkTest::TearDown();
  }

  void Start(Vastrel::Core::DeviceType type = Vastrel::Core::DeviceType::KV522) {
    StartBrain(
        [this](Kv5xx::EmuNetConfig& net) {
          // Without main server addresses the connection state comes from Connect() alone.
          net.ServerAIpAddrMain.clear();
          net.ServerBIpAddrMain.clear();
          net.RtpPort = rtpPort_;
        },
        [type](Kv5xx::EmuConfig& c) { c.DeviceType = type; });
  }
  // Writes the connection straight into the work state, with no login. The addresses and ports are
  // the same for on and off, so a following call with the other value changes nothing but
  // ConnectedToServer.
  void Connect(bool on) {
    Change<EmuWorkState>(Kv5xx::EmuWorkStateKey(), [this, on](EmuWorkState& s) {
      s.ConnectedToServer = on;
      s.ClientIpAddr1 = L"127.0.0.1";
      s.ClientRtpPort = rtpPort_;
      s.ActiveServerIpAddr1 = L"127.0.0.1";
      s.ActiveServerRtpPort = peer_.UdpPort();
    });
  }
  AudioController* Audio() {
    return brain_->GetController<AudioController>(static_cast<int32_t>(Kv5xx::ControllerId::AudioController));
  }
  // Asks inside the brain, where the manager is used. The lambda writes to a local variable, so
  // InBrain() must have finished before this returns.
  bool ManagerStarted() {
    bool started = false;
    InBrain([&] { started = Audio()->GetAudioManager()->IsStarted(); });
    return started;
  }

  EmuTest::RtpPeer peer_;
  uint16_t rtpPort_ = 0;
};

TEST_F(AudioControllerTest, ConsoleModeStartsOnAConnectionAndStopsWhenItDrops) {
  Start();
  ASSERT_TRUE(capture_.WaitFor(L"AudioController: Initialized"));
  ASSERT_NE(Audio()->GetAudioManager(), nullptr);
  EXPECT_FALSE(ManagerStarted()) << "brain start alone starts nothing";

  Connect(true);
  // Read with no wait in between: the test relies on the change being handled before this query
  // gets its turn in the brain.
  EXPECT_TRUE(ManagerStarted());
  ASSERT_TRUE(peer_.WaitPackets(10)) << "silence without test files, but packets";
  peer_.StartToneUdp(1000.0, Network::SockAddr(L"127.0.0.1", rtpPort_));
  EXPECT_TRUE(capture_.WaitFor(L"RTP STREAM OK"));

  // A new receive queue restarts the audio.
  Change<Kv5xx::EmuAudioConfig>(Kv5xx::EmuAudioConfigKey(),
                                [](Kv5xx::EmuAudioConfig& a) { a.RtpQueueParams.recvDelay += 5; });
  // The count of 2 matters: the first such line came from the connection, and waiting for one line
  // would succeed without any restart.
  EXPECT_TRUE(capture_.WaitFor(L"AudioManager: Started", 2));
  EXPECT_TRUE(ManagerStarted());

  Connect(false);
  EXPECT_FALSE(ManagerStarted());
}

TEST_F(AudioControllerTest, ConsoleModeConnectionWithoutRtpPortLogsAndStaysStopped) {
  Start();
  Change<EmuWorkState>(Kv5xx::EmuWorkStateKey(), [](EmuWorkState& s) {
    s.ConnectedToServer = true;
    s.ClientIpAddr1 = L"127.0.0.1";
    // The own address is valid here, so the missing port is the one reason left, and the log line
    // has to name it.
    s.ClientRtpPort = 0;
  });
  EXPECT_TRUE(capture_.WaitFor(L"AudioController: Connected but not received server connection data: no own RTP "
                               L"port (\"RtpPort\" of the network record is 0)"));
  EXPECT_FALSE(ManagerStarted());
}

// A connection whose data names no own address: the line is the plain one,
// with no reason after it.
TEST_F(AudioControllerTest, ConsoleModeConnectionWithoutOwnAddressLogsThePlainLine) {
  Start();
  Change<EmuWorkState>(Kv5xx::EmuWorkStateKey(), [](EmuWorkState& s) {
    s.ConnectedToServer = true;
    s.ClientIpAddr1.clear();
    s.ClientRtpPort = 13699;
  });
  const std::wstring line = L"AudioController: Connected but not received server connection data";
  ASSERT_TRUE(capture_.WaitFor(line));
  // Flushing first brings lines still under way into the capture, so that the count of exactly one
  // below also rules out a late second line.
  ASSERT_TRUE(capture_.Flush(L"--- connected ---"));
  const std::vector<std::wstring> lines = capture_.Matching(line);
  ASSERT_EQ(lines.size(), 1u);
  // Compares from the start of the text to the end of the line: whatever the log puts in front is
  // ignored, but a reason added behind it fails.
  EXPECT_EQ(lines[0].substr(lines[0].find(line)), line) << "nothing after the text";
  EXPECT_FALSE(ManagerStarted());
}

// Makes the same connection that starts the manager for the default device type, so the type alone
// accounts for the different result.
TEST_F(AudioControllerTest, APanelThatIsNoKv5xxStartsNothing) {
  Start(Vastrel::Core::DeviceType::KV514);
  Connect(true);
  EXPECT_FALSE(ManagerStarted());
}

TEST_F(AudioControllerTest, ClientLevelsAreStoredInDecibelsSilenceAsMinus740) {
  Start();
  // The getters add the stored nominal level: 0 dB gives it.
  Audio()->OnClientInputLevel(1.0f);
  Audio()->OnClientOutputLevel(1.0f);
  // The nominal level is read once at 1.0, where the conversion adds 0 dB, and is subtracted
  // below. The expected values therefore do not depend on what is stored.
  const float offset = brain_->GetCaptureLevel();
  ASSERT_EQ(brain_->GetPlaybackLevel(), offset);
  struct Case {
    float level;
    float dB;
  };
  // The conversion is 20 x log10(level): 0.1 gives -20 dB and 1.0 gives 0 dB. Zero and negative
  // levels have no usable logarithm and get the fixed floor of -740 dB.
  for (const Case c : {Case{0.0f, -740.0f}, Case{-0.5f, -740.0f}, Case{1.0f, 0.0f}, Case{0.1f, -20.0f}}) {
    Audio()->OnClientInputLevel(c.level);
    Audio()->OnClientOutputLevel(c.level);
    EXPECT_NEAR(brain_->GetCaptureLevel() - offset, c.dB, 1e-4) << c.level;
    EXPECT_NEAR(brain_->GetPlaybackLevel() - offset, c.dB, 1e-4) << c.level;
  }
}

}  // namespace
