// Two RTP audio clients in two processes on 127.0.0.1: the child (this test
// program run again with DISABLED_Child selected) captures the emulated
// "Sinus" tone (1 kHz, -6 dB) and sends it as Opus, 48 kHz, 20 ms frames;
// the parent's client plays what it receives into an ALSA file device over
// the null device. The file holds the tone, and the parent's level callback
// agrees with its level.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../../subm_common/tests/support/SelfSpawn.h"
#include "../../../subm_common/tests/support/UdpPeer.h"
#include "../../../subm_libmediaelem/tests/support/ToneAnalysis.h"
#include "../../../subm_libmediaelem/tests/wave/AlsaTestConfig.h"
#include "audiodevs/AudioSystem.h"
#include "media/AudioCodecParameters.h"
#include "metrics/Registry.h"
#include "rtp/RtpStretchTransceiver.h"
#include "vastrel_common/rtp/RtpAudioClient.h"

// Made in rtp_audio_client_test.cpp.
extern TestSupport::AlsaTestConfig g_clientAlsa;

namespace {

TestSupport::AlsaTestConfig& alsaConfig = g_clientAlsa;

using namespace std::chrono_literals;
namespace ap = Media::AudioProcessing;
using media::AudioDeviceRef;
using media::AudioDeviceType;
using media::AudioDriverType;

constexpr uint32_t kRate = 48000;
constexpr uint32_t kPeriod = 480;  // 10 ms
constexpr const char* kPortVariable = "VT_RTP_CLIENT_TWO_PROCESS_PORT";
constexpr double kToneDb = -6.0;

Vastrel::Core::ClientRtpParams OpusParams(const Network::SockAddr& destination) {
  auto pars = std::make_shared<media::OpusAudioCodecParameters>();
  pars->frameSize = media::OpusFrameSize::Ms20;
  pars->bitrate = 64000;
  Vastrel::Core::ClientRtpParams p;
  p.Format = media::AudioFormat(media::AudioCodecType::OPUS, kRate, 1, pars);
  p.RecvDelay = 60;
  p.RecvDelayMax = 500;
  p.ClientTransport.Addr1 = Network::SockAddr(L"127.0.0.1", 0);
  p.ServerTransport.Addr1 = destination;
  return p;
}

// The child: a client that captures the tone and sends it for two seconds.
TEST(TwoProcessClient, DISABLED_Child) {
  const char* port = std::getenv(kPortVariable);
  ASSERT_NE(port, nullptr);
  media::impl::AudioSystemInitTerm use;
  media::AudioSystemSettings settings;
  settings.defaultSinGen = {1000, kToneDb};
  media::AudioSystem::GetInstance()->CreateRoutingDriver(settings);
  metrics::Registry registry;
  Media::RtpAudioClient client(registry);
  client.SetAudioParams(40, 60, ap::EngineType::WebRTC3, nullptr, ap::ProcessorMode::Sync);
  ASSERT_TRUE(client.ResetRtp(OpusParams(Network::SockAddr(L"127.0.0.1", std::atoi(port)))).IsOk());
  ASSERT_TRUE(client.SetCaptureDevice({L"Sinus", AudioDeviceType::Capture, AudioDriverType::Emulation}).IsOk());
  ASSERT_TRUE(client.SetPlaybackDevice({L"Null", AudioDeviceType::Playback, AudioDriverType::Emulation}).IsOk());
  std::this_thread::sleep_for(2s);
  client.StopAll(false);
}

TEST(TwoProcessClient, OpusToneReachesTheFileDevice) {
  ASSERT_TRUE(alsaConfig.ok());
  metrics::Registry registry;
  TestSupport::UdpPeer sink;  // where the parent's own capture goes
  std::mutex mutex;
  std::vector<float> levels;
  {
    Media::RtpAudioClient client(registry);
    client.SetOutputLevelCallback([&](float level) {
      std::lock_guard<std::mutex> lock(mutex);
      levels.push_back(level);
    });
    client.SetAudioParams(40, 60, ap::EngineType::WebRTC3, nullptr, ap::ProcessorMode::Sync);
    ASSERT_TRUE(client.ResetRtp(OpusParams(sink.Address())).IsOk());
    client.SetCaptureDevice({L"Sinus", AudioDeviceType::Capture, AudioDriverType::Emulation}).SetChecked();
    ErrInfo ei = client.SetPlaybackDevice({L"recorder", AudioDeviceType::Playback, AudioDriverType::Platform});
    ASSERT_TRUE(ei.IsOk()) << std::string(ei.GetText().begin(), ei.GetText().end());
    auto* io = dynamic_cast<Network::RtpStretchTransceiver*>(&client.GetRtpIo());
    ASSERT_TRUE(io && io->GetReceiver());
    const pid_t child = TestSupport::SpawnSelfWithTest(
        "TwoProcessClient.DISABLED_Child", kPortVariable, std::to_string(io->GetReceiver()->GetInputAddress(0).Port()));
    ASSERT_GT(child, 0);
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (::waitpid(child, &status, WNOHANG) != child) {
      ASSERT_LT(std::chrono::steady_clock::now(), end) << "the child did not end";
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    client.StopAll(false);
  }

  // The recorder wrote the 32-bit float samples it was given.
  std::ifstream file(alsaConfig.Path("played.raw"), std::ios::binary | std::ios::ate);
  const std::streamoff bytes = file.tellg();
  ASSERT_GT(bytes, 0);
  std::vector<float> x(size_t(bytes) / sizeof(float));
  file.seekg(0);
  file.read(reinterpret_cast<char*>(x.data()), std::streamsize(x.size() * sizeof(float)));
  size_t onset = 0;
  while (onset < x.size() && std::fabs(x[onset]) < 0.05f) ++onset;
  size_t last = x.size();
  while (last > onset && std::fabs(x[last - 1]) < 0.05f) --last;
  ASSERT_GT(last, onset + kRate) << "less than a second of tone in " << x.size() << " samples";
  // Past the codec's settling and before the stream's end.
  const std::vector<size_t> clean = TestSupport::CleanPeriods(x, onset + kRate / 5, last - kRate / 10, kPeriod);
  ASSERT_GE(clean.size(), 50u);
  EXPECT_NEAR(TestSupport::ToneFrequency(x, clean, kPeriod, kRate), 1000.0, 1.0);
  float peak = 0;
  for (size_t p : clean) {
    for (size_t i = p; i < p + kPeriod; ++i) peak = std::max(peak, std::fabs(x[i]));
  }
  EXPECT_NEAR(20 * std::log10(peak), kToneDb, 1.0);

  // The level callback saw the same peak while the tone played.
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_FALSE(levels.empty());
  std::vector<float> sorted = levels;
  std::sort(sorted.begin(), sorted.end());
  const float typical = sorted[sorted.size() * 3 / 4];
  EXPECT_NEAR(20 * std::log10(typical), 20 * std::log10(peak), 1.0);
}

}  // namespace
