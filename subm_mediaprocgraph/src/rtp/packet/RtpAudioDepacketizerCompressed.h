#pragma once
// Network::RtpAudioDepacketizerCompressed: reads an incoming compressed RTP
// packet (Opus, compressed PCM, G.726) through the stream's decoder. The
// decoder reports channels and frames of the payload; a header-only Opus
// packet stands for a lost one and decodes to one concealed frame.
//
// Reads answer the frames decoded, 0 when the payload does not match the
// stream (another channel count, an Opus packet whose frames differ from
// the decoder's frame length) or cannot be decoded. It reads the payload
// straight from the packet, so unlike the PCM depacketizer it lays no audio
// buffer over it (made for every packet, that view cost five allocations).
// It refers to the caller's packet holder, which must outlive it.
//
// Thread affinity: none; used by the receiving thread that owns the packet
// and the decoder.

#include "media/codecs/AudioCodecSync.h"
#include "rtp/packet/RtpAudioPacketView.h"

namespace Network {

class RtpAudioDepacketizerCompressed final : public IRtpAudioDepacketizer {
 public:
  RtpAudioDepacketizerCompressed(std::unique_ptr<Packet>& packet, const RtpTransportContext* settings,
                                 std::shared_ptr<media::IAudioStreamDecoderSync> decoder);

  const RtpTransportContext* GetContext() const override { return settings_; }
  uint32_t GetChannelCount() const override;
  uint64_t GetFrameCount() const override;
  uint64_t ReadPlanes(float* const* planes, uint64_t frames, uint64_t sourceOffset,
                      uint64_t targetOffset) override;
  // The target grows to hold the decoded frames when it owns its memory.
  uint64_t ReadInto(media::AudioBuffer& target, uint64_t frames, uint64_t sourceOffset,
                    uint64_t targetOffset) override;

 private:
  const unsigned char* PayloadData() const;
  size_t PayloadSize() const;

  std::unique_ptr<Packet>& packet_;
  const RtpTransportContext* settings_;
  std::shared_ptr<media::IAudioStreamDecoderSync> decoder_;
};

}  // namespace Network
