// The audio controller in window mode with a real RTP client on the
// emulated devices ("Sinus" captures a tone, "Null" plays into nothing):
// configured at brain start, reset with the parameters of a new
// connection, audio stopped and started with RtpStreamState, a protocol
// change while not connected leaving the client alone until the next
// connection, everything stopped when the connection drops; a mute of the
// audio record alone mutes the client and restarts its audio.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "LoopbackListeners.h"
#include "RtpPeer.h"
#include "ServerLinkFixture.h"
#include "kv5xx/emu/core/AudioController.h"
#include "kv5xx/emu/core/AudioEvents.h"
#include "kv5xx/emu/core/EmuAudioConfig.h"
#include "vastrel_common/rtp/RtpAudioClient.h"

namespace {

using Kv5xx::AudioController;
using Kv5xx::EmuWorkState;

const media::AudioDeviceRef kSinus{L"Sinus", media::AudioDeviceType::Capture, media::AudioDriverType::Emulation};
const media::AudioDeviceRef kNull{L"Null", media::AudioDeviceType::Playback, media::AudioDriverType::Emulation};

class WindowAudioTest : public EmuTest::ServerLinkTest {
 protected:
  void SetUp() override {
    if (capture_.Log()) capture_.Log()->SetLogStreamState(L"AudioController", true);
    ASSERT_TRUE(peer_.OpenUdp(L"127.0.0.1", 0));
    rtpPort_ = EmuTest::RtpPeer::FreeUdpPort();
    brain_ = std::make_unique<Kv5xx::Brain>(Kv5xx::BrainMode::Gui, app_.WidePath());
    ASSERT_TRUE(brain_->Init().IsOk());
    // From the brain's start on: what the window hears of the input stream.
    brain_->Subscribe(Kv5xx::kEventRtpInputState, [this](const Sync::Event& event) {
      std::lock_guard<std::mutex> lock(eventsMutex_);
      rtpEvents_.push_back(static_cast<const Kv5xx::RtpInputStateEvent&>(event).data);
    });
    Change<Kv5xx::EmuAudioConfig>(Kv5xx::EmuAudioConfigKey(), [](Kv5xx::EmuAudioConfig& a) {
      a.InputAudioDevice = kSinus;
      a.OutputAudioDevice = kNull;
      a.AudioProcEngine = Media::AudioProcessing::EngineType::None;
    });
    ASSERT_TRUE(brain_->Start().IsOk());
    ASSERT_TRUE(capture_.WaitFor(L"AudioController: Initialized"));
  }

  void SetConnected(bool on, bool stream = true) {
    Change<EmuWorkState>(Kv5xx::EmuWorkStateKey(), [&](EmuWorkState& s) {
      s.ConnectedToServer = on;
      s.RtpStreamState = stream;
      s.ClientIpAddr1 = L"127.0.0.1";
      s.ClientRtpPort = rtpPort_;
      s.ActiveServerIpAddr1 = L"127.0.0.1";
      s.ActiveServerRtpPort = peer_.UdpPort();
    });
  }
  Media::RtpAudioClient& Client() {
    return *brain_->GetController<AudioController>(static_cast<int32_t>(Kv5xx::ControllerId::AudioController))
                ->GetRtpClient();
  }
  template <class T>
  T InBrainValue(const std::function<T()>& fn) {
    T value{};
    InBrain([&] { value = fn(); });
    return value;
  }
  bool CaptureRunning() {
    return InBrainValue<bool>([&] { return Client().GetCaptureDevice() && Client().GetCaptureDevice()->IsStarted(); });
  }

  size_t StreamsLost() {
    std::lock_guard<std::mutex> lock(eventsMutex_);
    return size_t(std::count(rtpEvents_.begin(), rtpEvents_.end(), Network::RtpInputEvent::StreamLost));
  }

  EmuTest::RtpPeer peer_;
  uint16_t rtpPort_ = 0;
  std::mutex eventsMutex_;
  std::vector<Network::RtpInputEvent> rtpEvents_;
};

// The window at rest runs its devices with the stored state, and a
// switch-on dials servers that do not answer: no server has set up a
// stream, so nothing failed and no stream is lost.
TEST_F(WindowAudioTest, AtRestAndSwitchedOnWithNoServerAnsweringNoStreamFailsOrIsLost) {
  EXPECT_TRUE(InBrainValue<bool>([&] { return Client().GetRtpParams().has_value(); }))
      << "the stored state resets the client at brain start";
  EXPECT_TRUE(CaptureRunning()) << "at rest the devices run";
  const uint16_t refusing = EmuTest::RefusingPort("127.0.0.1");
  Change<Kv5xx::EmuNetConfig>(Kv5xx::EmuNetConfigKey(),
                              [&](Kv5xx::EmuNetConfig& net) { EmuTest::UseLoopbackServers(net, refusing); });
  SwitchOn(true);
  ASSERT_TRUE(WaitWorkState([](const EmuWorkState& s) { return s.Started; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  SwitchOn(false);
  ASSERT_TRUE(capture_.Flush(L"--- at rest, switched on and off ---"));
  EXPECT_EQ(capture_.Count(L"the RTP stream does not start"), 0u);
  EXPECT_EQ(StreamsLost(), 0u);
  EXPECT_FALSE(InBrainValue<bool>([&] { return Client().GetRtpIo().IsStarted(); }));
}

TEST_F(WindowAudioTest, ANewConnectionResetsTheClientAndTheStreamStateStopsAndStartsIt) {
  // Brain start resets the client with the stored state (its stream state
  // is set by default), before any connection.
  EXPECT_TRUE(InBrainValue<bool>([&] { return Client().GetRtpParams().has_value(); }));
  SetConnected(true);
  ASSERT_TRUE(InBrainValue<bool>([&] { return Client().GetRtpParams().has_value(); }));
  const auto params = InBrainValue<Vastrel::Core::ClientRtpParams>([&] { return *Client().GetRtpParams(); });
  EXPECT_EQ(params.ServerTransport.Addr1.Port(), peer_.UdpPort());
  EXPECT_EQ(params.ClientTransport.Addr1.Port(), rtpPort_);
  // The audio record's queue delays are the stream's own, which the client
  // hands to its receiver, and each transport's.
  const Network::RtpQueueParams queue = Read<Kv5xx::EmuAudioConfig>(Kv5xx::EmuAudioConfigKey()).RtpQueueParams;
  for (const Network::RtpTransportInfo* delays : {static_cast<const Network::RtpTransportInfo*>(&params),
                                                  &params.ClientTransport, &params.ServerTransport}) {
    EXPECT_EQ(delays->RecvDelay, queue.recvDelay);
    EXPECT_EQ(delays->RecvDelayMax, queue.recvDelayMax);
  }
  EXPECT_TRUE(CaptureRunning());
  EXPECT_TRUE(peer_.WaitPackets(20)) << "the captured tone goes out";

  SetConnected(true, false);
  EXPECT_FALSE(CaptureRunning()) << "StopAudio";
  SetConnected(true, true);
  EXPECT_TRUE(CaptureRunning()) << "CheckStart";

  SetConnected(false);
  EXPECT_FALSE(CaptureRunning()) << "StopAll";
}

TEST_F(WindowAudioTest, AProtocolChangeWhileNotConnectedWaitsForTheNextConnection) {
  Change<Kv5xx::EmuNetConfig>(Kv5xx::EmuNetConfigKey(), [](Kv5xx::EmuNetConfig& net) {
    net.Protocol = Vastrel::Core::StreamingProtocol::RtpOverTcp;
  });
  EXPECT_FALSE(InBrainValue<bool>([&] { return Client().GetRtpParams().value_or(Vastrel::Core::ClientRtpParams()).UseTcp; }))
      << "no ResetRtp while not connected";
  SetConnected(true);
  const auto params = InBrainValue<Vastrel::Core::ClientRtpParams>(
      [&] { return Client().GetRtpParams().value_or(Vastrel::Core::ClientRtpParams()); });
  EXPECT_TRUE(params.UseTcp);
  EXPECT_EQ(params.ServerTransport.PipeId, L"EmulatorTcpAudio.to_tcp.A");
  EXPECT_EQ(params.ClientTransport.PipeId, L"EmulatorTcpAudio.from_tcp");
}

TEST_F(WindowAudioTest, GainsOfTheWorkStateReachTheClientInDecibels) {
  SetConnected(true);
  Change<EmuWorkState>(Kv5xx::EmuWorkStateKey(), [](EmuWorkState& s) {
    s.InputGain = -6.0f;
    s.OutputGain = 6.0f;
  });
  const auto input = InBrainValue<std::vector<float>>([&] { return Client().GetInputGains(); });
  const auto output = InBrainValue<std::vector<float>>([&] { return Client().GetOutputGains(); });
  ASSERT_FALSE(input.empty());
  ASSERT_FALSE(output.empty());
  EXPECT_NEAR(input[0], std::pow(10.0f, -0.3f), 1e-4);
  EXPECT_NEAR(output[0], std::pow(10.0f, 0.3f), 1e-4);
}

// InputMuted alone: SetInputMuted, then RestartAudio (both directions made
// again); the peer gets silence from then on.
TEST_F(WindowAudioTest, InputMutedAloneMutesAndRestartsTheAudio) {
  SetConnected(true);
  ASSERT_TRUE(peer_.WaitPackets(20));
  float peak = 0;
  for (float v : peer_.Samples()) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.1f) << "the tone goes out";
  const uint32_t captureInits = InBrainValue<uint32_t>([&] { return Client().GetCaptureInitCount(); });
  const uint32_t playbackInits = InBrainValue<uint32_t>([&] { return Client().GetPlaybackInitCount(); });

  Change<Kv5xx::EmuAudioConfig>(Kv5xx::EmuAudioConfigKey(), [](Kv5xx::EmuAudioConfig& a) { a.InputMuted = true; });
  EXPECT_EQ(InBrainValue<uint32_t>([&] { return Client().GetCaptureInitCount(); }), captureInits + 1);
  EXPECT_EQ(InBrainValue<uint32_t>([&] { return Client().GetPlaybackInitCount(); }), playbackInits + 1);
  EXPECT_TRUE(CaptureRunning());
  const size_t from = peer_.Samples().size();
  ASSERT_TRUE(peer_.WaitPackets(peer_.Packets() + 30));
  const std::vector<float> after = peer_.Samples();
  ASSERT_GT(after.size(), from);
  // The later half: packets on their way at the change are past.
  peak = 0;
  for (size_t i = from + (after.size() - from) / 2; i < after.size(); ++i) peak = std::max(peak, std::fabs(after[i]));
  EXPECT_EQ(peak, 0.0f) << "muted";
}

}  // namespace
