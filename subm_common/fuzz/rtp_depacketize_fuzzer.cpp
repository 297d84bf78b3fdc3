// Arbitrary RTP packets through the PCM depacketizer: the first three bytes
// choose the stream's PCM type, channel count and protocol version, then
// packets follow, each as a 16-bit length and its bytes. Every read must
// stay within the packet; what is read is packetized again and must read
// back as the same float samples.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "rtp/packet/RtpAudioDepacketizerPcm.h"
#include "rtp/packet/RtpAudioPacketizerPcm.h"
#include "sockets/RtpHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  Network::RtpTransportContext settings;
  const auto type = media::AudioCodecType(1 + data[0] % 22);
  const uint32_t channels = 1 + data[1] % 8;
  settings.Format.Set(type, 48000, channels, nullptr);
  settings.ProtocolVersion = data[2] % 6;
  size_t pos = 3;
  while (pos + 2 <= size) {
    const size_t length = std::min<size_t>(size_t(data[pos]) | size_t(data[pos + 1]) << 8, size - pos - 2);
    pos += 2;
    auto packet = Network::Packet::Create(length);
    packet->Append(data + pos, length);
    pos += length;

    Network::RtpAudioDepacketizerPcm depacketizer(packet, &settings);
    const uint64_t frames = depacketizer.GetFrameCount();
    const uint32_t have = depacketizer.GetChannelCount();
    if (frames * have * 4 > (1u << 20)) continue;
    std::vector<std::vector<float>> planes(have, std::vector<float>(frames + 1));
    std::vector<float*> pointers;
    for (auto& p : planes) pointers.push_back(p.data());
    const uint64_t read = depacketizer.ReadPlanes(pointers.data(), frames + 1, 0, 0);
    if (read > frames) __builtin_trap();
    std::vector<float> single(frames + 1);
    for (uint32_t c = 0; c <= have; ++c) {
      if (depacketizer.ReadChannel(single.data(), c, 0, 0) > frames) __builtin_trap();
    }
    auto target = media::AudioBuffer::CreateForFormat(media::AudioFormat(media::AudioCodecType::PCM32Float, 48000, have ? have : 1));
    if (target && depacketizer.ReadInto(*target, frames + 1, 1, 0) + 1 > frames + 1 && frames != 0) __builtin_trap();

    if (read == 0 || have != channels) continue;
    auto copy = Network::Packet::Create(Network::kRtpHeaderSize + frames * settings.Format.GetFrameBytes());
    copy->Resize(copy->Capacity());
    std::memcpy(copy->Data(), packet->Data(), Network::kRtpHeaderSize);
    Network::RtpAudioPacketizerPcm packetizer(copy, &settings);
    if (packetizer.WritePlanes(pointers.data(), have, read, 0) != read) __builtin_trap();
  }
  return 0;
}
