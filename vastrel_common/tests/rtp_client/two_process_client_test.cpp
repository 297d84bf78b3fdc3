// Two RTP audio clients in two processes on 127.0.0.1: the child (this test
// program run again with DISABLED_Child selected) captures the emulated
// "Sinus" tone (1 kHz, -6 dB) and sends it as Opus, 48 kHz, 20 ms frames;
// the parent's client plays what it receives into an ALSA file device over
// the null device. The file holds the tone, and the parent's level callback
// agrees with its level.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../../subm_common/tests/support/UdpPeer.h"
#include "../../../subm_libmediaelem/tests/wave/AlsaTestConfig.h"
#include "audiodevs/AudioSystem.h"
#include "media/AudioCodecParameters.h"
#include "metrics/Registry.h"
#include "rtp/RtpStretchTransceiver.h"
#include "vastrel_common/rtp/RtpAudioClient.h"

extern char** environ;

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

pid_t SpawnChild(uint16_t port) {
  std::string self(4096, '\0');
  self.resize(size_t(std::max<ssize_t>(::readlink("/proc/self/exe", self.data(), self.size()), 0)));
  std::string filter = "--gtest_filter=TwoProcessClient.DISABLED_Child";
  std::string disabled = "--gtest_also_run_disabled_tests";
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  environment.push_back(std::string(kPortVariable) + "=" + std::to_string(port));
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  return pid;
}

// The 10 ms periods from `from` on that hold no inserted silence (a run of 8
// zero samples).
std::vector<size_t> CleanPeriods(const std::vector<float>& x, size_t from, size_t to) {
  std::vector<size_t> clean;
  for (size_t p = from; p + kPeriod <= to; p += kPeriod) {
    int zeros = 0, longest = 0;
    for (size_t i = p; i < p + kPeriod; ++i) {
      zeros = std::fabs(x[i]) < 1e-6f ? zeros + 1 : 0;
      longest = std::max(longest, zeros);
    }
    if (longest < 8) clean.push_back(p);
  }
  return clean;
}

// Frequency from the half periods between interpolated zero crossings.
double Frequency(const std::vector<float>& x, const std::vector<size_t>& periods) {
  double sum = 0;
  int halves = 0;
  for (size_t p : periods) {
    double previous = -1;
    for (size_t i = p + 1; i < p + kPeriod; ++i) {
      if ((x[i - 1] < 0) == (x[i] < 0)) continue;
      const double t = double(i - 1) + double(x[i - 1]) / double(x[i - 1] - x[i]);
      if (previous >= 0) {
        sum += t - previous;
        ++halves;
      }
      previous = t;
    }
  }
  return halves == 0 ? 0 : kRate / (2 * sum / halves);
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
    const pid_t child = SpawnChild(io->GetReceiver()->GetInputAddress(0).Port());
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
  const std::vector<size_t> clean = CleanPeriods(x, onset + kRate / 5, last - kRate / 10);
  ASSERT_GE(clean.size(), 50u);
  EXPECT_NEAR(Frequency(x, clean), 1000.0, 1.0);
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
