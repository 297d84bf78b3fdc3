// The window variant of the audio manager in a harness of its own (the
// program never makes it): received RTP played out through the output gain
// to ALSA's file device, which writes what it plays to a file, and to the
// null device; the playback tap sees every block.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "AlsaTestConfig.h"
#include "EmuTestSupport.h"
#include "FakeAmbrelinkUnit.h"
#include "RtpPeer.h"
#include "kv5xx/emu/core/Brain.h"
#include "kv5xx/emu/core/GuiAudioManager.h"
#include "rtp/RtpStretchTransceiver.h"

namespace {

TestSupport::AlsaTestConfig g_alsa;

// Reads the whole file as raw floats. Trailing bytes that make no full sample are dropped, so 10
// bytes give 2 samples. A file that cannot be opened gives an empty vector, which the caller has
// to check for.
std::vector<float> ReadFloats(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

class GuiAudioManagerTest : public ::testing::TestWithParam<const wchar_t*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_alsa.ok());
    brain_ = std::make_unique<Kv5xx::Brain>(Kv5xx::BrainMode::Gui, app_.WidePath());
    ASSERT_TRUE(peer_.OpenUdp(L"127.0.0.1", 0));
  }
  // The tone stops first, and the manager goes before the brain it was created from.
  void TearDown() override {
    peer_.StopTone();
    manager_.reset();
    brain_.reset();
  }

  // Needs peer_ to be open already, because the send port is read from it. Port 0 on the receiving
  // side lets the system choose one, which Input() reads back.
  Kv5xx::AudioManagerSettings Settings(const wchar_t* device) {
    Kv5xx::AudioManagerSettings settings;
    settings.rtpParams.Format.Set(media::AudioCodecType::PCM16Fixed, 16000, 1, nullptr);
    settings.rtpParams.AudioDataLength = 10;
    settings.rtpParams.ClientTransport.SetUdp(L"127.0.0.1", L"", 0);
    settings.rtpParams.ClientTransport.RecvDelay = 40;
    settings.rtpParams.ClientTransport.RecvDelayMax = 200;
    settings.rtpParams.ServerTransport.SetUdp(L"127.0.0.1", L"", peer_.UdpPort());
    settings.deviceType = 14;
    settings.audioWriterEnabled = true;
    settings.outputAudioDevice = {device, media::AudioDeviceType::Playback, media::AudioDriverType::Platform};
    // Counts bytes only for blocks with one non-null buffer, the mono layout; with another layout
    // the waits below would run into their deadline. The counter is atomic because the test's
    // thread polls it while audio plays.
    settings.playbackTap = [this](const std::vector<float*>& buffers, uint32_t bytes) {
      if (buffers.size() == 1 && buffers[0] && bytes > 0) tapped_.fetch_add(bytes);
    };
    return settings;
  }
  // Gives an empty address when the manager's RTP object is of another type or has no receiver.
  Network::SockAddr Input() {
    auto* io = dynamic_cast<Network::RtpStretchTransceiver*>(manager_->GetRtpIo().get());
    return io && io->GetReceiver() ? io->GetReceiver()->GetInputAddress(0) : Network::SockAddr();
  }

  EmuTest::TempFolder app_;
  std::unique_ptr<Kv5xx::Brain> brain_;
  EmuTest::RtpPeer peer_;
  std::unique_ptr<Kv5xx::AudioManagerBase> manager_;
  std::atomic<uint64_t> tapped_{0};
};

TEST_F(GuiAudioManagerTest, ReceivedToneIsPlayedThroughTheOutputGainToTheFileDevice) {
  // A recording left by an earlier run must not be taken for this one's.
  std::remove(g_alsa.Path("played.raw").c_str());
  manager_ = Kv5xx::CreateAudioManager(*brain_, false);
  ASSERT_TRUE(dynamic_cast<Kv5xx::GuiAudioManager*>(manager_.get()));
  // Set before Init, so the peak check at the end also shows that Init keeps the gain.
  manager_->SetOutputGainDb(-6.0f);
  ErrInfo init = manager_->Init(Settings(L"recorder"));
  ASSERT_TRUE(init.IsOk()) << init.ToString();
  ErrInfo start = manager_->Start();
  ASSERT_TRUE(start.IsOk()) << start.ToString();
  peer_.StartToneUdp(440.0, Input());
  ASSERT_TRUE(peer_.WaitPackets(20)) << "the test audio goes out as well";

  // A second and a half of the tone.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Both counts are needed: 64000 tapped bytes are one second of playback but may include silence
  // from before the tone, and 150 packets of 10 ms show only what was sent. The deadline merely
  // ends the wait; the check after Stop decides.
  while ((tapped_.load() < 16000 * sizeof(float) || peer_.TonePacketsSent() < 150) &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  manager_->Stop();
  ASSERT_GE(tapped_.load(), 16000 * sizeof(float)) << "a second of blocks through the tap";

  std::vector<float> played = ReadFloats(g_alsa.Path("played.raw"));
  // Also keeps the 4000-sample step back from the end within the vector.
  ASSERT_GT(played.size(), 8000u);
  // The second half: the stream is running and the gain has reached -6 dB.
  std::vector<float> tail(played.end() - 4000, played.end());
  EXPECT_NEAR(TestSupport::FakeAmbrelinkUnit::ToneFrequency(tail, 16000, 160), 440.0, 2.0);
  float peak = 0;
  for (float s : tail) peak = std::max(peak, std::fabs(s));
  // -6 dB is a factor of about 0.501, so the expected peak is near 0.251; a tone at its unscaled
  // 0.5 would fall far outside the tolerance.
  EXPECT_NEAR(peak, 0.5f * std::pow(10.0f, -0.3f), 0.03f);
}

TEST_F(GuiAudioManagerTest, WithoutTheAudioWriterNoDeviceIsOpened) {
  manager_ = Kv5xx::CreateAudioManager(*brain_, false);
  Kv5xx::AudioManagerSettings settings = Settings(L"null");
  settings.audioWriterEnabled = false;
  ASSERT_TRUE(manager_->Init(settings).IsOk());
  // The cast relies on CreateAudioManager returning the window variant for false, which the first
  // test checks with dynamic_cast.
  EXPECT_EQ(static_cast<Kv5xx::GuiAudioManager*>(manager_.get())->GetOutputDevice(), nullptr);
  ASSERT_TRUE(manager_->Start().IsOk());
  EXPECT_TRUE(peer_.WaitPackets(5));
  manager_->Stop();
  // Packets still went out above, so sending does not depend on an output device, while the tap
  // stays silent without one.
  EXPECT_EQ(tapped_.load(), 0u);
}

TEST_F(GuiAudioManagerTest, TheNullDevicePullsThroughTheTap) {
  manager_ = Kv5xx::CreateAudioManager(*brain_, false);
  ASSERT_TRUE(manager_->Init(Settings(L"null")).IsOk());
  ASSERT_TRUE(manager_->Start().IsOk());
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // No tone is sent here: the blocks that reach the tap come from the device asking for audio, not
  // from received packets.
  while (tapped_.load() == 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GT(tapped_.load(), 0u);
  ErrInfo again = manager_->Start();
  EXPECT_EQ(again.GetText(), L"Already started");
  again.SetChecked();
  manager_->Stop();
}

}  // namespace
