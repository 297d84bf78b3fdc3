// Arbitrary datagrams and pulls through the RTP stretch receiver's whole
// packet path: payload-type check, reorder queue, packet renderer,
// depacketizer or decoder, stretch buffer. The first two bytes choose the
// stream (16-bit PCM mono or stereo, Opus, compressed PCM, G.726 under a
// configured payload type) and the stretch buffer (bypass or soxr); then
// commands follow, each a byte and a 16-bit length: an even byte hands the
// next `length` bytes to the receiver as one datagram, an odd one pulls
// `length` % 2048 + 1 frames (as arrays or into a buffer).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/AudioCodecParameters.h"
#include "metrics/Registry.h"
#include "rtp/receivers/RtpAudioStretchReceiver.h"

namespace {

// The receiver is fed directly: no socket, no service thread.
class NoNetwork : public Network::INetManager {
 public:
  bool Start() override { return false; }
  int Stop() override { return 0; }
  bool IsRunning() override { return false; }
  std::shared_ptr<Network::IUdpSock> CreateUdpSock() override { return nullptr; }
  std::shared_ptr<Network::ITcpSock> CreateTcpSock() override { return nullptr; }
  std::shared_ptr<Network::ITcpSock> CreateTcpSecureSock() override { return nullptr; }
  std::shared_ptr<Network::ITcpListenSock> CreateTcpListenSock() override { return nullptr; }
  bool IsLoggingEnabled() override { return false; }
  uint64_t GetNumSockets() override { return 0; }
  uint64_t GetLoad() override { return 0; }
};

media::AudioFormat StreamFormat(uint8_t choice, Network::RtpReceiverInfo& settings) {
  switch (choice % 5) {
    case 0: return media::AudioFormat(media::AudioCodecType::PCM16Fixed, 48000, 1);
    case 1: return media::AudioFormat(media::AudioCodecType::PCM16Fixed, 48000, 2);
    case 2: {
      auto pars = std::make_shared<media::OpusAudioCodecParameters>();
      pars->frameSize = media::OpusFrameSize::Ms20;
      return media::AudioFormat(media::AudioCodecType::OPUS, 48000, 1 + choice / 5 % 2, pars);
    }
    case 3: {
      auto pars = std::make_shared<media::CompressedPcmAudioCodecParameters>();
      pars->frameLengthMs = 5;
      return media::AudioFormat(media::AudioCodecType::CompressedPCM, 48000, 2, pars);
    }
    default: {
      auto pars = std::make_shared<media::G726AudioCodecParameters>();
      pars->frameSizeSamples = 160;
      settings.PayloadTypeOverride = 101;
      return media::AudioFormat(media::AudioCodecType::G726, 8000, 1, pars);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static metrics::Registry registry;
  static NoNetwork network;
  auto receiver = Network::RtpStretchReceiver::Create(registry, {{"device_id", "fuzz"}}, {L"fuzz"}, network);
  if (!receiver) __builtin_trap();
  Network::RtpReceiverInfo settings;
  settings.Name = L"fuzz";
  settings.Format = StreamFormat(data[0], settings);
  settings.AudioDataLength = 10;
  settings.StretchKind = data[1] % 2 == 0 ? Network::kStretchKindBypass : Network::kStretchKindSoxr;
  settings.RecvDelay = 20;
  settings.RecvDelayMax = 60;
  settings.ReorderWindow = 2;
  // A pipe without a manager: Init succeeds and opens nothing.
  settings.UseTcp = true;
  ErrInfo ei = receiver->Init(settings);
  if (!ei.IsOk()) __builtin_trap();

  const uint32_t channels = settings.Format.GetNumChans();
  size_t pos = 2;
  while (pos + 3 <= size) {
    const uint8_t command = data[pos];
    const size_t length = size_t(data[pos + 1]) | size_t(data[pos + 2]) << 8;
    pos += 3;
    if (command % 2 == 0) {
      const size_t bytes = std::min(length, size - pos);
      auto packet = Network::Packet::Create(bytes);
      packet->Append(data + pos, bytes);
      pos += bytes;
      receiver->OnPacket(packet);
      continue;
    }
    const uint64_t frames = length % 2048 + 1;
    if (command % 4 == 1) {
      std::vector<std::vector<float>> planes(channels, std::vector<float>(frames));
      std::vector<float*> pointers;
      for (auto& p : planes) pointers.push_back(p.data());
      receiver->ReceiveRaw(pointers.data(), frames);
    } else {
      auto buffer = media::AudioBuffer::CreateForFormatSized(
          media::AudioFormat(media::AudioCodecType::PCM16Fixed, settings.Format.GetSampleFreq(), channels), frames);
      receiver->Receive(*buffer);
    }
  }
  receiver->Deinit();
  return 0;
}
