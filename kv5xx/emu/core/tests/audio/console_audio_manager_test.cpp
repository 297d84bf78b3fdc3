// The console audio manager against an RTP peer on 127.0.0.1: the test
// file's tone reaches the peer, the peer's stream is reported as event 8,
// the input gain scales what is sent, and the life-cycle rules (Start
// twice, Stop when stopped, Init without a packet length, the clock rates);
// a tick allocates nothing once the stream runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cwchar>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "CountingNew.h"
#include "EmuTestSupport.h"
#include "LogCapture.h"
#include "RtpPeer.h"
#include "core/TextConv.h"
#include "kv5xx/emu/core/AudioEvents.h"
#include "kv5xx/emu/core/AudioManager.h"
#include "kv5xx/emu/core/Brain.h"
#include "kv5xx/emu/core/EmuNetConfig.h"
#include "kv5xx/emu/core/EmuStorageKeys.h"
#include "media/riff/WaveFileWriter.h"
#include "rtp/RtpStreamSettings.h"
#include "rtp/RtpStretchTransceiver.h"
#include "storage/TypedValue.h"

namespace {

using Kv5xx::AudioManagerBase;
using Kv5xx::AudioManagerSettings;

// One second of a 1 kHz sine at half scale, mono 32-bit float at 16000 Hz.
std::wstring WriteTone(const EmuTest::TempFolder& folder) {
  std::vector<float> samples(16000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5f * std::sin(2.0 * M_PI * 1000.0 * i / 16000.0);
  RIFF::WaveFileWriterPcm writer;
  const std::string path = folder.Sub("tone.wav");
  EXPECT_TRUE(writer.Open(path, 16000, 1, 32, true, 0));
  EXPECT_TRUE(writer.WriteFrames(samples.data(), samples.size()));
  return cmn::Utf8ToWide(path);
}

float Peak(const std::vector<float>& samples, size_t from) {
  float peak = 0;
  for (size_t i = from; i < samples.size(); ++i) peak = std::max(peak, std::fabs(samples[i]));
  return peak;
}

class ConsoleAudioManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (capture_.Log()) capture_.Log()->SetLogStreamState(L"AudioManager", true);
    brain_ = std::make_unique<Kv5xx::Brain>(Kv5xx::BrainMode::Console, app_.WidePath());
    ASSERT_TRUE(brain_->Init().IsOk());
    // No server to connect to: the audio manager is driven by the test alone.
    auto net = Storage::CloneValue<Kv5xx::EmuNetConfig>(
        Storage::GetValue<Kv5xx::EmuNetConfig>(brain_->GetStorage(), Kv5xx::EmuNetConfigKey()));
    net->Record().ServerAIpAddrMain.clear();
    net->Record().ServerBIpAddrMain.clear();
    Storage::StoreValue(brain_->GetStorage(), Kv5xx::EmuNetConfigKey(), net, Storage::MakeSystemOperationInfo(L"Test"));
    brain_->Subscribe(Kv5xx::kEventRtpInputState, [this](const Sync::Event& event) {
      if (auto* state = dynamic_cast<const Kv5xx::RtpInputStateEvent*>(&event)) {
        std::lock_guard<std::mutex> lock(mutex_);
        inputEvents_.push_back(state->data);
        changed_.notify_all();
      }
    });
    ASSERT_TRUE(brain_->Start().IsOk());
    ASSERT_TRUE(peer_.OpenUdp(L"127.0.0.1", 0));
    manager_ = Kv5xx::CreateAudioManager(*brain_, true);
  }
  void TearDown() override {
    peer_.StopTone();
    manager_.reset();
    brain_->Stop();
    brain_->Deinit();
  }

  AudioManagerSettings Settings(std::vector<std::wstring> files) {
    AudioManagerSettings settings;
    Network::RtpIoInfo& rtp = settings.rtpParams;
    rtp.Name = L"console";
    rtp.Format.Set(media::AudioCodecType::PCM16Fixed, 16000, 1, nullptr);
    rtp.AudioDataLength = 10;
    rtp.ClientTransport.SetUdp(L"127.0.0.1", L"", 0);
    rtp.ClientTransport.RecvDelay = 5;
    rtp.ClientTransport.RecvDelayMax = 20;
    rtp.ServerTransport.SetUdp(L"127.0.0.1", L"", peer_.UdpPort());
    settings.playbackFiles = std::move(files);
    settings.deviceType = static_cast<int32_t>(Vastrel::Core::DeviceType::KV522);
    return settings;
  }
  Network::SockAddr ManagerInput() {
    auto* io = dynamic_cast<Network::RtpStretchTransceiver*>(manager_->GetRtpIo().get());
    return io && io->GetReceiver() ? io->GetReceiver()->GetInputAddress(0) : Network::SockAddr();
  }
  bool WaitInputEvent(Network::RtpInputEvent event) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] {
      return std::find(inputEvents_.begin(), inputEvents_.end(), event) != inputEvents_.end();
    });
  }

  TestSupport::LogCapture capture_{TestSupport::LogCapture::Filters::kLift};
  EmuTest::TempFolder app_;
  EmuTest::TempFolder files_;
  std::unique_ptr<Kv5xx::Brain> brain_;
  EmuTest::RtpPeer peer_;
  std::unique_ptr<AudioManagerBase> manager_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Network::RtpInputEvent> inputEvents_;
};

TEST_F(ConsoleAudioManagerTest, SendsTheFilesToneAndReportsTheIncomingStream) {
  ErrInfo init = manager_->Init(Settings({WriteTone(files_)}));
  ASSERT_TRUE(init.IsOk()) << init.ToString();
  ErrInfo start = manager_->Start();
  ASSERT_TRUE(start.IsOk()) << start.ToString();
  EXPECT_TRUE(manager_->IsStarted());

  ASSERT_TRUE(peer_.WaitPackets(60));
  EXPECT_NEAR(peer_.ReceivedToneFrequency(), 1000.0, 1.0);
  EXPECT_NEAR(Peak(peer_.Samples(), 0), 0.5f, 0.01f);

  const Network::SockAddr input = ManagerInput();
  ASSERT_TRUE(input.HasAddressAndPort());
  peer_.StartToneUdp(440.0, input);
  EXPECT_TRUE(WaitInputEvent(Network::RtpInputEvent::StreamActive));
  EXPECT_TRUE(capture_.WaitFor(L"RTP STREAM OK"));

  // -6 dB reaches the target within 3000 samples (19 packets).
  manager_->SetInputGainDb(-6.0f);
  const size_t from = peer_.Samples().size() + 3200;
  ASSERT_TRUE(peer_.WaitPackets(from / 160 + 40));
  EXPECT_NEAR(Peak(peer_.Samples(), from), 0.5f * std::pow(10.0f, -0.3f), 0.01f);

  manager_->Stop();
  EXPECT_FALSE(manager_->IsStarted());
  EXPECT_TRUE(capture_.WaitFor(L"AudioManager: Stopped"));
}

// Console mode pulls nothing from the stream: its tick notices a server
// stream that stops. The log says once per start and stop what came in.
TEST_F(ConsoleAudioManagerTest, TheTickNoticesAStoppedServerStreamAndTheLogSaysWhatCameIn) {
  const AudioManagerSettings settings = Settings({});
  ASSERT_TRUE(manager_->Init(settings).IsOk());
  ASSERT_TRUE(manager_->Start().IsOk());
  const Network::SockAddr input = ManagerInput();
  ASSERT_TRUE(input.HasAddressAndPort());
  const std::wstring what =
      L"payload type " +
      std::to_wstring(Network::Rtp::PayloadTypeForFormat(settings.rtpParams.Format, settings.rtpParams.ProtocolVersion)) +
      L", 332-byte packets";  // 12 bytes of header and 160 samples of 16 bits

  peer_.StartToneUdp(440.0, input);
  ASSERT_TRUE(WaitInputEvent(Network::RtpInputEvent::StreamActive));
  EXPECT_TRUE(capture_.WaitFor(L"RtpStretchTransceiver.Receiver: RTP STREAM OK"));
  EXPECT_TRUE(capture_.WaitFor(L"RtpStretchTransceiver.Receiver: RTP receiving: " + what + L", 16000 Hz"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (peer_.TonePacketsSent() < 100 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GE(peer_.TonePacketsSent(), 100u);

  peer_.StopTone();
  EXPECT_TRUE(WaitInputEvent(Network::RtpInputEvent::StreamLost));
  EXPECT_TRUE(capture_.WaitFor(L"RtpStretchTransceiver.Receiver: RTP STREAM ERROR"));
  ASSERT_TRUE(capture_.WaitFor(L"RtpStretchTransceiver.Receiver: RTP stopped: "));
  const std::vector<std::wstring> stopped = capture_.Matching(L"RtpStretchTransceiver.Receiver: RTP stopped: ");
  ASSERT_EQ(stopped.size(), 1u);
  // "<n> packets in <s> s (<r> a second), payload type 80, 332-byte packets"
  unsigned packets = 0;
  double seconds = 0, rate = 0;
  const std::wstring& line = stopped[0];
  const size_t at = line.find(L"RTP stopped: ");
  ASSERT_EQ(swscanf(line.c_str() + at, L"RTP stopped: %u packets in %lf s (%lf a second)", &packets, &seconds, &rate), 3)
      << cmn::WideToUtf8(line);
  EXPECT_GE(packets, 100u);
  EXPECT_NEAR(double(packets), double(peer_.TonePacketsSent()), 3.0) << "what was sent arrived (loopback)";
  EXPECT_NEAR(rate, 100.0, 20.0) << "a packet every 10 ms";
  EXPECT_NEAR(seconds, (packets - 1) / 100.0, 0.5);
  EXPECT_NE(line.find(what), std::wstring::npos) << cmn::WideToUtf8(line);
  EXPECT_EQ(capture_.Matching(L"RtpStretchTransceiver.Receiver: RTP receiving: ").size(), 1u);
}

TEST_F(ConsoleAudioManagerTest, StartWhileRunningAndStopWhileStopped) {
  ASSERT_TRUE(manager_->Init(Settings({})).IsOk());
  ASSERT_TRUE(manager_->Start().IsOk());
  ErrInfo again = manager_->Start();
  EXPECT_FALSE(again.IsOk());
  EXPECT_EQ(again.GetText(), L"Already started");
  again.SetChecked();
  ErrInfo init = manager_->Init(Settings({}));
  EXPECT_FALSE(init.IsOk()) << "the tick uses what Init replaces";
  init.SetChecked();
  EXPECT_TRUE(manager_->IsStarted());

  // Without files every packet is silence.
  ASSERT_TRUE(peer_.WaitPackets(5));
  EXPECT_EQ(Peak(peer_.Samples(), 0), 0.0f);

  manager_->Stop();
  manager_->Stop();
  ASSERT_TRUE(capture_.Flush(L"marker after two stops"));
  EXPECT_EQ(capture_.Count(L"AudioManager: Stopped"), 1u);

  // Made again by Init and started once more.
  ASSERT_TRUE(manager_->Init(Settings({})).IsOk());
  EXPECT_TRUE(manager_->Start().IsOk());
}

// One tick (fill from the file, gain, send to the peer) allocates nothing
// on the clock's thread in steady state, with the plain and with the
// stretch sender (PtpOff_KV5XX). The clock is stopped and the ticks are
// driven from the test's thread. A lock held over 5 ms is reported in the
// debug log, which allocates; on a busy machine a send can be that slow, so
// the best of a few runs of 100 ticks counts (an allocation per packet
// would show in every run).
TEST_F(ConsoleAudioManagerTest, ATickAllocatesNothingInSteadyState) {
  const std::wstring tone = WriteTone(files_);
  for (uint32_t scheme : {0u, 10u}) {
    SCOPED_TRACE(scheme);
    const size_t before = peer_.Packets();
    AudioManagerSettings settings = Settings({tone});
    settings.rtpParams.SyncScheme = scheme;
    ASSERT_TRUE(manager_->Init(settings).IsOk());
    ASSERT_TRUE(manager_->Start().IsOk());
    ASSERT_TRUE(manager_->GetSyncManager()->Stop().IsOk());
    manager_->SetInputGainDb(-6.0f);
    // Past the gain's ramp and a wrap of the one-second file.
    for (int i = 0; i < 150; ++i) manager_->OnSync(nullptr, 0, 0);
    long fewest = -1;
    for (int run = 0; run < 5 && fewest != 0; ++run) {
      TestSupport::ThreadAllocationCount count;
      for (int i = 0; i < 100; ++i) manager_->OnSync(nullptr, 0, 0);
      if (fewest < 0 || count.Count() < fewest) fewest = count.Count();
    }
    EXPECT_EQ(fewest, 0);
    EXPECT_TRUE(peer_.WaitPackets(before + 100)) << "the ticks sent";
    manager_->GetRtpIo()->Stop();
  }
}

TEST_F(ConsoleAudioManagerTest, InitWithoutAPacketLengthFails) {
  AudioManagerSettings settings = Settings({});
  settings.rtpParams.AudioDataLength.reset();
  ErrInfo init = manager_->Init(settings);
  EXPECT_FALSE(init.IsOk());
  init.SetChecked();
  ErrInfo start = manager_->Start();
  EXPECT_FALSE(start.IsOk()) << "nothing to start";
  start.SetChecked();
}

TEST(AudioManagerClock, TheKv513TicksOncePerPacketAndOtherPanelsSlightlySlower) {
  const auto kv513 = AudioManagerBase::ClockRateFor(6, 320, 20);
  EXPECT_EQ(kv513.frequency, 16000u);
  EXPECT_EQ(kv513.period, 320u);
  EXPECT_DOUBLE_EQ(double(kv513.frequency) / kv513.period, 50.0);
  const auto kv511 = AudioManagerBase::ClockRateFor(4, 320, 20);
  EXPECT_EQ(kv511.frequency, 159970239u);
  EXPECT_EQ(kv511.period, 3200000u);
  EXPECT_NEAR(double(kv511.frequency) / kv511.period, 49.9907, 0.0001);
}

}  // namespace
