// Two RTP audio clients in two processes on 127.0.0.1: the child (this test
// program run again with DISABLED_Child selected) captures the emulated
// "Sinus" tone (1 kHz, -6 dB) and sends it as Opus, 48 kHz, 20 ms frames;
// the parent's client plays what it receives into an ALSA file device over
// the null device. The file holds the tone, and the parent's level callback
// agrees with its level. In the duplex variant both ways run at once: the
// parent captures a 700 Hz tone and sends it to the child, which plays it
// into a file device of its own and checks it there.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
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
constexpr const char* kDuplexVariable = "VT_RTP_CLIENT_DUPLEX_PORTS";
constexpr double kToneDb = -6.0;
constexpr int32_t kParentToneHz = 700;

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

// Checks that the file the recorder device wrote (32-bit float samples)
// holds `hz` ±1 Hz at -6 dB ±1 dB for more than a second; gives the tone's
// peak.
void ExpectRecordedTone(const std::string& path, double hz, float* peakOut) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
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
  EXPECT_NEAR(TestSupport::ToneFrequency(x, clean, kPeriod, kRate), hz, 1.0);
  float peak = 0;
  for (size_t p : clean) {
    for (size_t i = p; i < p + kPeriod; ++i) peak = std::max(peak, std::fabs(x[i]));
  }
  EXPECT_NEAR(20 * std::log10(peak), kToneDb, 1.0);
  *peakOut = peak;
}

const AudioDeviceRef kSinus{L"Sinus", AudioDeviceType::Capture, AudioDriverType::Emulation};
const AudioDeviceRef kNull{L"Null", AudioDeviceType::Playback, AudioDriverType::Emulation};
const AudioDeviceRef kRecorder{L"recorder", AudioDeviceType::Playback, AudioDriverType::Platform};

// The audio system's default tone, the one "Sinus" captures: `hz` at -6 dB.
void UseTone(int32_t hz) {
  media::AudioSystemSettings settings = media::AudioSystem::GetInstance()->GetSettings();
  settings.defaultSinGen = {hz, kToneDb};
  media::AudioSystem::GetInstance()->CreateRoutingDriver(settings);
}

// The stream of `params` with "Sinus" capturing and `playback` playing.
void StartSinusClient(Media::RtpAudioClient& client, const Vastrel::Core::ClientRtpParams& params,
                      const AudioDeviceRef& playback) {
  client.SetAudioParams(40, 60, ap::EngineType::WebRTC3, nullptr, ap::ProcessorMode::Sync);
  ASSERT_TRUE(client.ResetRtp(params).IsOk());
  ASSERT_TRUE(client.SetCaptureDevice(kSinus).IsOk());
  ErrInfo ei = client.SetPlaybackDevice(playback);
  ASSERT_TRUE(ei.IsOk()) << std::string(ei.GetText().begin(), ei.GetText().end());
}

// The child's exit code; -1 when it has not ended within four minutes (a
// child of a sanitizer build can take a minute to start on a busy machine,
// and the parent's stream must still be there when it does).
pid_t WaitForChild(pid_t child) {
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + 240s;
  while (::waitpid(child, &status, WNOHANG) != child) {
    if (std::chrono::steady_clock::now() > end) return -1;
    std::this_thread::sleep_for(20ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// The child: a client that captures the tone and sends it for two seconds.
TEST(TwoProcessClient, DISABLED_Child) {
  const char* port = std::getenv(kPortVariable);
  ASSERT_NE(port, nullptr);
  media::impl::AudioSystemInitTerm use;
  UseTone(1000);
  metrics::Registry registry;
  Media::RtpAudioClient client(registry);
  ASSERT_NO_FATAL_FAILURE(
      StartSinusClient(client, OpusParams(Network::SockAddr(L"127.0.0.1", uint16_t(std::atoi(port)))), kNull));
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
    ASSERT_NO_FATAL_FAILURE(StartSinusClient(client, OpusParams(sink.Address()), kRecorder));
    auto* io = dynamic_cast<Network::RtpStretchTransceiver*>(&client.GetRtpIo());
    ASSERT_TRUE(io && io->GetReceiver());
    const pid_t child = TestSupport::SpawnSelfWithTest(
        "TwoProcessClient.DISABLED_Child", kPortVariable, std::to_string(io->GetReceiver()->GetInputAddress(0).Port()));
    ASSERT_GT(child, 0);
    EXPECT_EQ(WaitForChild(child), 0) << "the child failed or did not end";
    client.StopAll(false);
  }

  float peak = 0;
  ASSERT_NO_FATAL_FAILURE(ExpectRecordedTone(alsaConfig.Path("played.raw"), 1000.0, &peak));

  // The level callback saw the same peak while the tone played (the
  // buffers before and after it are silent, and on a slow machine they are
  // most of them).
  std::lock_guard<std::mutex> lock(mutex);
  std::vector<float> sorted;
  for (float level : levels) {
    if (level > 0.05f) sorted.push_back(level);
  }
  ASSERT_FALSE(sorted.empty());
  std::sort(sorted.begin(), sorted.end());
  const float typical = sorted[sorted.size() / 2];
  EXPECT_NEAR(20 * std::log10(typical), 20 * std::log10(peak), 1.0);
}

// The duplex child: receives on the port it is given and sends its 1 kHz
// tone to the parent's, plays what it receives into its own recorder file
// (its own ALSA configuration, made when it started) and checks the
// parent's 700 Hz tone there.
TEST(TwoProcessClient, DISABLED_DuplexChild) {
  const char* ports = std::getenv(kDuplexVariable);
  ASSERT_NE(ports, nullptr);
  int parentPort = 0;
  int childPort = 0;
  ASSERT_EQ(std::sscanf(ports, "%d:%d", &parentPort, &childPort), 2);
  ASSERT_TRUE(alsaConfig.ok());
  media::impl::AudioSystemInitTerm use;
  UseTone(1000);
  metrics::Registry registry;
  {
    Media::RtpAudioClient client(registry);
    Vastrel::Core::ClientRtpParams params = OpusParams(Network::SockAddr(L"127.0.0.1", uint16_t(parentPort)));
    params.ClientTransport.Addr1 = Network::SockAddr(L"127.0.0.1", uint16_t(childPort));
    ASSERT_NO_FATAL_FAILURE(StartSinusClient(client, params, kRecorder));
    std::this_thread::sleep_for(3s);
    client.StopAll(false);
  }
  float peak = 0;
  ExpectRecordedTone(alsaConfig.Path("played.raw"), kParentToneHz, &peak);
}

// Both ways at once: each process captures its own tone (the parent 700 Hz,
// the child 1 kHz, both -6 dB), sends it as Opus and plays the other's into
// its recorder file.
TEST(TwoProcessClient, BothWaysAtOnce) {
  ASSERT_TRUE(alsaConfig.ok());
  media::impl::AudioSystemInitTerm use;
  const media::AudioSystemSettings previous = media::AudioSystem::GetInstance()->GetSettings();
  UseTone(kParentToneHz);
  // The child's receive port: free a moment ago.
  const uint16_t childPort = TestSupport::UdpPeer().Port();
  metrics::Registry registry;
  {
    Media::RtpAudioClient client(registry);
    const Network::SockAddr childInput(L"127.0.0.1", childPort);
    ASSERT_NO_FATAL_FAILURE(StartSinusClient(client, OpusParams(childInput), kRecorder));
    auto* io = dynamic_cast<Network::RtpStretchTransceiver*>(&client.GetRtpIo());
    ASSERT_TRUE(io && io->GetReceiver());
    const std::string ports =
        std::to_string(io->GetReceiver()->GetInputAddress(0).Port()) + ":" + std::to_string(childPort);
    const pid_t child = TestSupport::SpawnSelfWithTest("TwoProcessClient.DISABLED_DuplexChild", kDuplexVariable, ports);
    ASSERT_GT(child, 0);
    EXPECT_EQ(WaitForChild(child), 0) << "the child did not hear the parent's tone, or did not end";
    client.StopAll(false);
  }
  media::AudioSystem::GetInstance()->CreateRoutingDriver(previous);
  float peak = 0;
  ASSERT_NO_FATAL_FAILURE(ExpectRecordedTone(alsaConfig.Path("played.raw"), 1000.0, &peak));
}

}  // namespace
