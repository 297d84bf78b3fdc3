// The panel's RTP path (the transceiver its audio client drives, set up the
// way the client sets it up) against a peer of our own on 127.0.0.1, for
// every codec and packet time the panel offers, at 16, 44.1 and 48 kHz. The
// panel sends a tone; the peer takes it and sends it back the way a sender
// of whole packets does: one packet time in one datagram. (Compressed
// streams go back as they came: their sender cuts what it sends to 1472
// bytes.) The tone must come back to the panel, or the stream's statistics
// and log must say why it did not.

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

struct Outcome {
  std::string initError;
  size_t peerReceived = 0;
  size_t peerSent = 0;
  size_t largestSent = 0;
  float peak = 0.0f;
  std::wstring statistics;
  size_t refusalLines = 0;
  size_t initReasonLines = 0;
};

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
      const std::wstring text = init.ToShortString();
      outcome.initError = cmn::WideToUtf8(text);
      // The innermost reason, after the last "Error: ".
      const size_t at = text.rfind(L"Error: ");
      const std::wstring reason = at == std::wstring::npos ? text : text.substr(at + 7);
      log.Flush(L"panel codec row done");
      outcome.initReasonLines = log.Count(reason);
      return outcome;
    }
    const Network::SockAddr input = panel->GetReceiver()->GetInputAddress(0);
    const auto mono = media::AudioFormat::MakeShared(media::AudioFormat(AudioCodecType::PCM32Float, row.rate, 1));
    media::AudioBufferPtr tone = media::AudioBuffer::CreateSized(mono, row.Frames());
    media::AudioBufferPtr played = media::AudioBuffer::CreateSized(mono, row.Frames());
    uint64_t position = 0;
    auto pull = [&] {
      panel->Receive(*played);
      const auto* samples = reinterpret_cast<const float*>(played->GetData());
      for (uint64_t i = 0; i < played->GetSampleCount(); ++i) {
        outcome.peak = std::max(outcome.peak, std::fabs(samples[i]));
      }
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
    // What is still on its way.
    for (int i = 0; i < 50 && outcome.peak < 0.1f; ++i) {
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
    return outcome;
  }

  metrics::Registry registry_;
  std::shared_ptr<Network::NetManager> net_;
};

TEST_F(PanelCodecLoop, EveryOfferedCodecAndPacketTimeComesBackOrSaysWhy) {
  const std::vector<Row> rows = PanelRows();
  ASSERT_FALSE(rows.empty());
  std::printf("%-12s %6s %3s %6s %s\n", "codec", "rate", "ms", "bytes", "arrives");
  for (const Row& row : rows) {
    const Outcome outcome = Run(row);
    const bool arrived = outcome.peak >= 0.1f;
    std::printf("%-12s %6u %3u %6zu %s%s\n", cmn::WideToUtf8(media::AudioCodecTypeName(row.codec)).c_str(), row.rate,
                row.packetMs, outcome.largestSent, arrived ? "yes" : "no",
                outcome.initError.empty() ? "" : (" (" + outcome.initError + ")").c_str());
    if (!outcome.initError.empty()) {
      // A codec that does not run at the rate (libopus has no 44.1 kHz): the
      // stream does not start, and the log says why.
      EXPECT_GT(outcome.initReasonLines, 0u) << row.Name() << ": " << outcome.initError << " is not in the log";
      continue;
    }
    EXPECT_GT(outcome.peerReceived, 0u) << row.Name() << ": nothing reached the peer";
    if (arrived) continue;
    const bool counted = outcome.statistics.find(L"rtp_refused=") != std::wstring::npos;
    EXPECT_TRUE(counted && outcome.refusalLines == 1)
        << row.Name() << ": the peer sent " << outcome.peerSent << " packets back (up to " << outcome.largestSent
        << " bytes), none played (peak " << outcome.peak << "), and neither the statistics ("
        << cmn::WideToUtf8(outcome.statistics) << ") nor the log (" << outcome.refusalLines << " lines) say why";
  }
}

}  // namespace
