// A real sender process and a real receiver process on 127.0.0.1: the child
// (this test program run again with DISABLED_Child selected) sends one second
// of a 1 kHz tone as 16-bit PCM and as Opus, 48 kHz mono, in real time, with
// garbage datagrams in between; the parent receives both streams and pulls
// them in 10 ms periods, as a playback device does.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "../../../subm_common/tests/support/SelfSpawn.h"
#include "../../../subm_common/tests/support/UdpPeer.h"
#include "../../../subm_libmediaelem/tests/support/ToneAnalysis.h"
#include "media/AudioCodecParameters.h"
#include "metrics/Registry.h"
#include "rtp/receivers/RtpAudioStretchReceiver.h"
#include "rtp/send/RtpAudioSenderCompressed.h"
#include "rtp/send/RtpAudioSenderPcm.h"
#include "sockets/NetManager.h"
#include "sockets/RtpHeader.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kRate = 48000;
constexpr uint32_t kPeriod = 480;  // 10 ms
constexpr int kPeriods = 100;      // one second
constexpr int kGarbageEvery = 10;  // periods
constexpr const char* kPortsVariable = "VT_RTP_TWO_PROCESS_PORTS";

// The tone as 16-bit samples; the phase keeps every sample off zero, so that
// inserted silence cannot be mistaken for it.
int16_t ToneSample(uint64_t n) {
  return int16_t(std::lround(0.5 * 32767 * std::sin(2 * std::numbers::pi * 1000.0 * double(n) / kRate + 0.1)));
}

media::AudioFormat OpusFormat() {
  auto pars = std::make_shared<media::OpusAudioCodecParameters>();
  pars->frameSize = media::OpusFrameSize::Ms20;
  pars->bitrate = 64000;
  return media::AudioFormat(media::AudioCodecType::OPUS, kRate, 1, pars);
}

Network::RtpReceiverInfo ReceiveSettings(const media::AudioFormat& format) {
  Network::RtpReceiverInfo s;
  s.Name = L"two";
  s.Format = format;
  s.AudioDataLength = 10;
  s.StretchKind = Network::kStretchKindBypass;
  s.RecvDelay = 60;
  s.RecvDelayMax = 500;
  s.ReorderWindow = 2;
  s.Addr1 = Network::SockAddr(L"127.0.0.1", 0);
  return s;
}

std::string Garbage(uint8_t pt) {
  std::string d(40, '\x55');
  auto* h = reinterpret_cast<uint8_t*>(d.data());
  Network::RtpHeader::Init(h, 2);
  Network::RtpHeader::SetPayloadType(h, pt);
  return d;
}

// The child: both senders, paced by the clock.
TEST(TwoProcessStream, DISABLED_Child) {
  const char* ports = std::getenv(kPortsVariable);
  ASSERT_NE(ports, nullptr);
  const std::string text(ports);
  const int pcmPort = std::stoi(text.substr(0, text.find(',')));
  const int opusPort = std::stoi(text.substr(text.find(',') + 1));
  auto net = std::make_shared<Network::NetManager>(L"TwoProcessChild", true, false);
  metrics::Registry registry;

  Network::RtpAudioSenderPcm pcm(&registry, {{"device_id", "pcm"}}, L"pcm", net.get());
  Network::RtpSenderInfo pcmSettings;
  pcmSettings.Format.Set(media::AudioCodecType::PCM16Fixed, kRate, 1, nullptr);
  pcmSettings.AudioDataLength = 10;
  pcmSettings.Addr1 = Network::SockAddr(L"127.0.0.1", pcmPort);
  ASSERT_TRUE(pcm.Init(pcmSettings).IsOk());

  Network::RtpAudioSenderCompressed opus(&registry, {{"device_id", "opus"}}, L"opus", net.get());
  Network::RtpSenderInfo opusSettings;
  opusSettings.Format = OpusFormat();
  opusSettings.Addr1 = Network::SockAddr(L"127.0.0.1", opusPort);
  ASSERT_TRUE(opus.Init(opusSettings).IsOk());

  TestSupport::UdpPeer garbage;
  auto samples = media::AudioBuffer::CreateForFormatSized(pcmSettings.Format, kPeriod);
  auto floats = media::AudioBuffer::CreateForFormatSized(
      media::AudioFormat(media::AudioCodecType::PCM32Float, kRate, 1), kPeriod);
  const auto start = std::chrono::steady_clock::now();
  for (int k = 0; k < kPeriods; ++k) {
    auto* s = reinterpret_cast<int16_t*>(samples->GetData());
    auto* f = reinterpret_cast<float*>(floats->GetData());
    for (uint32_t n = 0; n < kPeriod; ++n) {
      s[n] = ToneSample(uint64_t(k) * kPeriod + n);
      f[n] = float(s[n]) / 32768.0f;
    }
    pcm.Send(*samples);
    opus.Send(*floats);
    if (k % kGarbageEvery == 0) {
      for (int port : {pcmPort, opusPort}) {
        garbage.SendTo(Network::SockAddr(L"127.0.0.1", port), "junk");
        garbage.SendTo(Network::SockAddr(L"127.0.0.1", port), Garbage(33));
      }
    }
    std::this_thread::sleep_until(start + (k + 1) * 10ms);
  }
  pcm.Deinit();
  opus.Deinit();
}

TEST(TwoProcessStream, PcmArrivesBitForBitAndOpusKeepsTheTone) {
  auto net = std::make_shared<Network::NetManager>(L"TwoProcessParent", true, false);
  metrics::Registry registry;
  auto pcm = Network::RtpStretchReceiver::Create(registry, {{"device_id", "pcm"}}, {L"pcm"}, *net);
  auto opus = Network::RtpStretchReceiver::Create(registry, {{"device_id", "opus"}}, {L"opus"}, *net);
  media::AudioFormat pcmFormat(media::AudioCodecType::PCM16Fixed, kRate, 1);
  ASSERT_TRUE(pcm->Init(ReceiveSettings(pcmFormat)).IsOk());
  ASSERT_TRUE(opus->Init(ReceiveSettings(OpusFormat())).IsOk());

  const pid_t child = TestSupport::SpawnSelfWithTest(
      "TwoProcessStream.DISABLED_Child", kPortsVariable,
      std::to_string(pcm->GetInputAddress(0).Port()) + "," + std::to_string(opus->GetInputAddress(0).Port()));
  ASSERT_GT(child, 0);
  std::vector<float> pcmOut, opusOut;
  std::vector<float> period(kPeriod);
  float* channel[] = {period.data()};
  const auto start = std::chrono::steady_clock::now();
  // Pull until half a second after the child has ended (the stretch buffers
  // hold the last periods), or for a generous 20 s.
  int status = 0;
  int after = -1;
  for (int k = 0; k < 2000 && after != 0; ++k) {
    std::this_thread::sleep_until(start + (k + 1) * 10ms);
    pcm->ReceiveRaw(channel, kPeriod);
    pcmOut.insert(pcmOut.end(), period.begin(), period.end());
    opus->ReceiveRaw(channel, kPeriod);
    opusOut.insert(opusOut.end(), period.begin(), period.end());
    if (after > 0) {
      --after;
    } else if (after < 0 && ::waitpid(child, &status, WNOHANG) == child) {
      after = 50;
    }
  }
  ASSERT_EQ(after, 0) << "the child did not end";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  pcm->Deinit();
  opus->Deinit();

  const uint32_t garbage = 2 * (kPeriods / kGarbageEvery);
  EXPECT_EQ(pcm->GetRejectedPackets(), garbage);
  EXPECT_EQ(opus->GetRejectedPackets(), garbage);

  // Every pulled sample is the next one sent, or inserted silence.
  size_t next = 0;
  for (float f : pcmOut) {
    const auto sample = int32_t(std::lround(f * 32768.0f));
    if (next < size_t(kPeriods) * kPeriod && sample == ToneSample(next)) {
      ++next;
    } else {
      ASSERT_EQ(f, 0.0f) << "pulled sample after " << next << " sent ones";
    }
  }
  EXPECT_EQ(next, size_t(kPeriods) * kPeriod);

  // Opus: past its onset (and the codec's settling) the tone is 1000 Hz within
  // 1 Hz and its level within 1 dB of what was sent, in every period that
  // holds no inserted silence.
  size_t onset = 0;
  while (onset < opusOut.size() && std::fabs(opusOut[onset]) < 0.05f) ++onset;
  const std::vector<size_t> clean = TestSupport::CleanPeriods(opusOut, onset + kRate / 10, opusOut.size(), kPeriod);
  ASSERT_GE(clean.size(), 30u) << "onset at " << onset;
  EXPECT_NEAR(TestSupport::ToneFrequency(opusOut, clean, kPeriod, kRate), 1000.0, 1.0);
  double energy = 0;
  for (size_t p : clean) {
    for (size_t i = p; i < p + kPeriod; ++i) energy += double(opusOut[i]) * opusOut[i];
  }
  const double rms = std::sqrt(energy / double(clean.size() * kPeriod));
  EXPECT_NEAR(20 * std::log10(rms / (0.5 / std::sqrt(2.0))), 0.0, 1.0);
}

}  // namespace
