// The panel's RTP path (the transceiver its audio client drives, set up the
// way the client sets it up) against a peer of our own on 127.0.0.1, for
// every codec and packet time the panel offers, at 16, 44.1 and 48 kHz. The
// panel sends a tone; the peer takes it and sends it back the way a sender
// of whole packets does: one packet time in one datagram. (Compressed
// streams go back as they came: their sender cuts what it sends to 1472
// bytes.) The tone must come back to the panel and play, except where the
// codec does not run at the rate: there the stream does not start, its
// refusal names the codec, the rate and the rates it runs at, and the
// transceiver leaves the saying of it to its owner (the RTP audio client
// writes it once).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../../subm_common/tests/support/LogCapture.h"
#include "../../../subm_common/tests/support/UdpPeer.h"
#include "core/TextConv.h"
#include "media/AudioCodecParameters.h"
#include "media/AudioCodecType.h"
#include "metrics/Registry.h"
#include "rtp/RtpStretchTransceiver.h"
#include "sockets/NetManager.h"
#include "sockets/RtpHeader.h"
#include "vastrel_common/json/DeviceTypeRules.h"

namespace {

using namespace std::chrono_literals;
using media::AudioCodecType;

// An emulated KV522 panel at the newest payload protocol: every codec the
// panel's settings offer.
constexpr uint32_t kPanelType = 14;
constexpr uint32_t kProtocolVersion = 5;
constexpr uint32_t kRates[] = {16000, 44100, 48000};
// Audio sent per row.
constexpr uint32_t kToneMs = 240;

struct Row {
  AudioCodecType codec;
  uint32_t rate;
  uint32_t packetMs;

  std::string Name() const {
    return cmn::WideToUtf8(media::AudioCodecTypeName(codec)) + " " + std::to_string(rate) + " Hz " +
           std::to_string(packetMs) + " ms";
  }
  uint32_t Frames() const { return rate * packetMs / 1000; }
};

std::vector<Row> PanelRows() {
  std::vector<Row> rows;
  const auto codecs = VastrelCommon::GetAvailableRtpCodecs(kPanelType, kProtocolVersion,
                                                           VastrelCommon::Ui::Kv5xxDeviceClass::Emulator);
  for (AudioCodecType codec : codecs) {
    for (uint32_t rate : kRates) {
      for (uint32_t ms = VastrelCommon::GetMinRtpAudioDataLength(kPanelType);
           ms <= VastrelCommon::GetMaxRtpAudioDataLength(kPanelType); ++ms) {
        rows.push_back({codec, rate, ms});
      }
    }
  }
  return rows;
}

// The codec parameters the server sends with a compressed codec: Opus at
// its defaults (10 ms frames), compressed PCM in frames of the packet time.
std::shared_ptr<media::CodecParameters> CodecParameters(const Row& row) {
  if (row.codec == AudioCodecType::OPUS) return std::make_shared<media::OpusAudioCodecParameters>();
  if (row.codec == AudioCodecType::CompressedPCM) {
    auto params = std::make_shared<media::CompressedPcmAudioCodecParameters>();
    params->frameLengthMs = row.packetMs;
    return params;
  }
  return nullptr;
}

// What the RTP audio client makes of the server's parameters for a mono
// panel stream: receiving on 127.0.0.1 (a port the system chooses), sending
// to `peer`.
Network::RtpIoInfo PanelInfo(const Row& row, const Network::SockAddr& peer) {
  Network::RtpIoInfo info;
  info.Name = L"panel";
  info.Format = media::AudioFormat(row.codec, row.rate, 1, CodecParameters(row));
  info.ProtocolVersion = kProtocolVersion;
  info.AudioDataLength = row.packetMs;
  info.RecvDelay = 5 * row.packetMs;
  info.RecvDelayMax = kToneMs * 2;
  info.ClientTransport.Addr1 = Network::SockAddr(L"127.0.0.1", 0);
  info.ClientTransport.RecvDelay = info.RecvDelay;
  info.ClientTransport.RecvDelayMax = info.RecvDelayMax;
  info.ServerTransport.Addr1 = peer;
  info.ReceiveEnabled = 1;
  info.SendEnabled = 1;
  info.AutoReopen = 1;
  info.ReceivePull = 0;
  info.AltStretchMapping = 0;
  return info;
}

// The far end: counts what the panel sends and sends it back, a PCM stream
// as whole packets of the stream's packet time.
class EchoPeer {
 public:
  EchoPeer(const Row& row, bool wholePackets)
      : whole_(wholePackets), payloadBytes_(size_t(row.Frames()) * media::GetPcmSampleInfo(row.codec).bytesPerSample),
        frames_(row.Frames()) {}

  Network::SockAddr Address() const { return udp_.Address(); }

  void Pump(const Network::SockAddr& panel) {
    while (std::optional<std::string> datagram = udp_.Receive(0ms)) {
      ++received_;
      if (datagram->size() < Network::kRtpHeaderSize) continue;
      if (!whole_) {
        Return(panel, *datagram);
        continue;
      }
      if (header_.empty()) header_ = datagram->substr(0, Network::kRtpHeaderSize);
      pending_ += datagram->substr(Network::kRtpHeaderSize);
      while (payloadBytes_ != 0 && pending_.size() >= payloadBytes_) {
        std::string packet = header_ + pending_.substr(0, payloadBytes_);
        pending_.erase(0, payloadBytes_);
        auto* h = reinterpret_cast<uint8_t*>(packet.data());
        Network::RtpHeader::SetSequenceNumber(h, sequence_++);
        Network::RtpHeader::SetTimestamp(h, timestamp_);
        timestamp_ += frames_;
        Return(panel, packet);
      }
    }
  }

  size_t Received() const { return received_; }
  size_t Sent() const { return sent_; }
  size_t LargestSent() const { return largest_; }

 private:
  void Return(const Network::SockAddr& panel, const std::string& packet) {
    if (!udp_.SendTo(panel, packet)) return;
    ++sent_;
    largest_ = std::max(largest_, packet.size());
  }

  TestSupport::UdpPeer udp_;
  const bool whole_;
  const size_t payloadBytes_;
  const uint32_t frames_;
  std::string header_;
  std::string pending_;
  uint16_t sequence_ = 0;
  uint32_t timestamp_ = 0;
  size_t received_ = 0;
  size_t sent_ = 0;
  size_t largest_ = 0;
};

// What of the tone the panel played: its loud frames (at least 0.1 of the
// 0.5 the tone has) and how often they change sign (twice a period).
struct Played {
  // The share of a sine's frames above a fifth of its amplitude:
  // 1 - 2 asin(0.2) / pi.
  static constexpr double kLoudShare = 0.872;

  float peak = 0.0f;
  size_t loudFrames = 0;
  size_t crossings = 0;

  void Add(const float* samples, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
      const float s = samples[i];
      peak = std::max(peak, std::fabs(s));
      if (std::fabs(s) < 0.1f) continue;
      if (loudFrames++ > 0 && (s > 0) != (last_ > 0)) ++crossings;
      last_ = s;
    }
  }
  // The 440 Hz tone played: most of it, at its pitch, never louder. (The
  // pitch counts loud frames only, so gaps in the playing do not lower it.)
  bool IsTone(uint32_t rate, uint64_t toneFrames) const {
    if (loudFrames * 2 < toneFrames || peak > 0.6f) return false;
    const double hz = double(crossings) * rate * kLoudShare / (2.0 * double(loudFrames));
    return hz > 400.0 && hz < 480.0;
  }

 private:
  float last_ = 0.0f;
};

struct Outcome {
  std::string initError;
  size_t peerReceived = 0;
  size_t peerSent = 0;
  size_t largestSent = 0;
  Played played;
  std::wstring statistics;
  size_t refusalLines = 0;
  size_t rateLines = 0;  // lines saying the codec does not run at the rate
};

// The refusal of a stream whose codec does not run at its rate.
std::string RateText(const Row& row) {
  return cmn::WideToUtf8(media::AudioCodecTypeName(row.codec) + L" does not run at " + std::to_wstring(row.rate) +
                         L" Hz, only at " + media::CodecSampleRatesText(row.codec) +
                         L": the stream neither sends nor plays");
}

class PanelCodecLoop : public ::testing::Test {
 protected:
  void SetUp() override { net_ = std::make_shared<Network::NetManager>(L"PanelCodecLoop", true, false); }

  Outcome Run(const Row& row) {
    Outcome outcome;
    TestSupport::LogCapture log;
    EchoPeer peer(row, media::IsPcmAudioCodec(row.codec));
    std::shared_ptr<Network::RtpStretchTransceiver> panel =
        Network::RtpStretchTransceiver::Create(registry_, *net_, L"panel");
    ErrInfo init = panel->Init(PanelInfo(row, peer.Address()));
    if (init.IsOk()) init = panel->Start();
    if (!init.IsOk()) {
      outcome.initError = cmn::WideToUtf8(init.ToShortString());
      log.Flush(L"panel codec row done");
      outcome.rateLines = log.Count(L" does not run at ");
      return outcome;
    }
    const Network::SockAddr input = panel->GetReceiver()->GetInputAddress(0);
    const auto mono = media::AudioFormat::MakeShared(media::AudioFormat(AudioCodecType::PCM32Float, row.rate, 1));
    media::AudioBufferPtr tone = media::AudioBuffer::CreateSized(mono, row.Frames());
    media::AudioBufferPtr played = media::AudioBuffer::CreateSized(mono, row.Frames());
    uint64_t position = 0;
    auto pull = [&] {
      panel->Receive(*played);
      outcome.played.Add(reinterpret_cast<const float*>(played->GetData()), played->GetSampleCount());
    };
    for (uint32_t sent = 0; sent < kToneMs; sent += row.packetMs) {
      auto* samples = reinterpret_cast<float*>(tone->GetData());
      for (uint64_t i = 0; i < row.Frames(); ++i, ++position) {
        samples[i] = float(0.5 * std::sin(2.0 * M_PI * 440.0 * double(position) / row.rate));
      }
      panel->Send(*tone);
      std::this_thread::sleep_for(1ms);
      peer.Pump(input);
      std::this_thread::sleep_for(1ms);
      pull();
    }
    // What is still on its way or in the receive queue.
    const uint64_t toneFrames = uint64_t(row.rate) * kToneMs / 1000;
    // (A whole tone is kLoudShare loud; eight tenths of the frames are
    // nearly all of it.)
    for (int i = 0; i < 100 && outcome.played.loudFrames < toneFrames * 8 / 10; ++i) {
      std::this_thread::sleep_for(2ms);
      peer.Pump(input);
      pull();
    }
    outcome.peerReceived = peer.Received();
    outcome.peerSent = peer.Sent();
    outcome.largestSent = peer.LargestSent();
    std::wostringstream statistics;
    panel->GetReceiver()->ReportStats(statistics);
    outcome.statistics = statistics.str();
    panel->Stop();
    panel->Deinit();
    log.Flush(L"panel codec row done");
    outcome.refusalLines = log.Count(L"RTP packet refused");
    outcome.rateLines = log.Count(L" does not run at ");
    return outcome;
  }

  metrics::Registry registry_;
  std::shared_ptr<Network::NetManager> net_;
};

TEST_F(PanelCodecLoop, EveryOfferedCodecAndPacketTimeComesBackOrSaysWhy) {
  const std::vector<Row> rows = PanelRows();
  ASSERT_FALSE(rows.empty());
  size_t silentRows = 0;
  std::printf("%-12s %6s %3s %6s %6s %s\n", "codec", "rate", "ms", "bytes", "loud", "plays");
  for (const Row& row : rows) {
    const Outcome outcome = Run(row);
    const uint64_t toneFrames = uint64_t(row.rate) * kToneMs / 1000;
    const bool tone = outcome.played.IsTone(row.rate, toneFrames);
    std::printf("%-12s %6u %3u %6zu %6zu %s%s\n", cmn::WideToUtf8(media::AudioCodecTypeName(row.codec)).c_str(),
                row.rate, row.packetMs, outcome.largestSent, outcome.played.loudFrames, tone ? "yes" : "no",
                outcome.initError.empty() ? "" : (" (" + outcome.initError + ")").c_str());
    if (!media::CodecRunsAtSampleRate(row.codec, row.rate)) {
      // libopus has no 44.1 kHz, compressed PCM only 16 and 48 kHz: the
      // stream does not start, and its refusal says why.
      ++silentRows;
      EXPECT_NE(outcome.initError.find(RateText(row)), std::string::npos)
          << row.Name() << ": " << outcome.initError;
      EXPECT_EQ(outcome.rateLines, 0u) << row.Name() << ": the transceiver wrote the refusal itself";
      continue;
    }
    EXPECT_TRUE(outcome.initError.empty()) << row.Name() << ": " << outcome.initError;
    EXPECT_EQ(outcome.rateLines, 0u) << row.Name() << ": a rate the codec runs at was said not to be";
    EXPECT_GT(outcome.peerReceived, 0u) << row.Name() << ": nothing reached the peer";
    EXPECT_GT(outcome.peerSent, 0u) << row.Name() << ": the peer sent nothing back";
    EXPECT_EQ(outcome.refusalLines, 0u) << row.Name() << ": packets of up to " << outcome.largestSent
                                        << " bytes were refused (" << cmn::WideToUtf8(outcome.statistics) << ")";
    EXPECT_TRUE(tone) << row.Name() << ": the peer sent " << outcome.peerSent << " packets back (up to "
                      << outcome.largestSent << " bytes); played " << outcome.played.loudFrames << " loud frames of "
                      << toneFrames << ", peak " << outcome.played.peak << ", " << outcome.played.crossings
                      << " sign changes";
  }
  // Opus at 44.1 kHz and compressed PCM at 44.1 kHz, every packet time.
  EXPECT_GT(silentRows, 0u);
}

}  // namespace
