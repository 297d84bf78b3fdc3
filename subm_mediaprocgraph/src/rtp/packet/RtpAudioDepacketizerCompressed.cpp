/*
 * Measures and decodes a compressed packet by giving the bytes behind its RTP header to the
 * stream's decoder. ReadInto checks the payload against the stream and decodes the whole packet
 * into a buffer; ReadPlanes does the same into a temporary float buffer and copies out the part
 * asked for. Nothing is cached, so each call looks at the packet holder anew.
 */
#include "rtp/packet/RtpAudioDepacketizerCompressed.h"

#include <algorithm>
#include <utility>

#include "sockets/RtpHeader.h"

namespace Network {

RtpAudioDepacketizerCompressed::RtpAudioDepacketizerCompressed(
    std::unique_ptr<Packet>& packet, const RtpTransportContext* settings,
    std::shared_ptr<media::IAudioStreamDecoderSync> decoder)
    : packet_(packet), settings_(settings), decoder_(std::move(decoder)) {}

const unsigned char* RtpAudioDepacketizerCompressed::PayloadData() const {
  return PayloadSize() == 0 ? nullptr : packet_->Data() + kRtpHeaderSize;
}

size_t RtpAudioDepacketizerCompressed::PayloadSize() const {
  // The comparison comes first because the sizes are unsigned: a packet shorter than the header
  // would otherwise wrap to a huge length.
  return packet_ && packet_->Size() > kRtpHeaderSize ? packet_->Size() - kRtpHeaderSize : 0;
}

uint32_t RtpAudioDepacketizerCompressed::GetChannelCount() const {
  if (!decoder_) return 0;
  const int channels = decoder_->GetPacketChannels(PayloadData(), PayloadSize());
  return channels > 0 ? uint32_t(channels) : 0;
}

uint64_t RtpAudioDepacketizerCompressed::GetFrameCount() const {
  if (!decoder_) return 0;
  const int64_t frames = decoder_->GetPacketSamples(PayloadData(), PayloadSize()).GetCount();
  return frames > 0 ? uint64_t(frames) : 0;
}

// The range arguments are ignored: a packet is decoded whole or not at all, starting at
// targetOffset.
uint64_t RtpAudioDepacketizerCompressed::ReadInto(media::AudioBuffer& target, uint64_t frames,
                                                  uint64_t sourceOffset, uint64_t targetOffset) {
  (void)frames, (void)sourceOffset;
  if (!decoder_ || !settings_) return 0;
  const bool opus = settings_->Format.GetCodecType() == media::AudioCodecType::OPUS;
  const uint64_t samples = GetFrameCount();
  std::shared_ptr<media::AlignedMemoryBuffer> payload;
  if (PayloadSize() != 0) {
    if (GetChannelCount() != settings_->Format.GetNumChans()) return 0;
    // With a decoder frame length of 960, an Opus packet of 480 frames is refused.
    if (opus && uint64_t(decoder_->GetFrameLength().GetCount()) != samples) return 0;
    payload = std::make_shared<media::AlignedMemoryBuffer>();
    if (!payload->PutDataToBuffer(0, PayloadData(), PayloadSize())) return 0;
  } else if (!opus) {
    return 0;
  }
  if (samples == 0) return 0;
  if (target.GetSampleCount() < targetOffset + samples && !target.ResizeSamples(targetOffset + samples, false)) {
    return 0;
  }
  // A null payload gets this far only for a header-only Opus packet and asks the decoder for
  // concealment.
  const int64_t decoded =
      decoder_->Decode(payload, target, media::SampleCounter(int64_t(targetOffset), target.GetSampleRate()))
          .GetCount();
  // A partial decode counts as failure, although the target may already have grown or been written
  // to.
  return decoded > 0 && uint64_t(decoded) == samples ? samples : 0;
}

uint64_t RtpAudioDepacketizerCompressed::ReadPlanes(float* const* planes, uint64_t frames, uint64_t sourceOffset,
                                                    uint64_t targetOffset) {
  if (planes == nullptr || !settings_) return 0;
  media::AudioFormat floatFormat = settings_->Format;
  floatFormat.Set(media::AudioCodecType::PCM32Float, floatFormat.GetSampleFreq(), floatFormat.GetNumChans(),
                  nullptr);
  const uint64_t samples = GetFrameCount();
  if (samples == 0) return 0;
  auto decoded = media::AudioBuffer::CreateForFormatSized(floatFormat, samples);
  // The offset is tested after decoding, so the decoder has taken in the packet even when nothing
  // is copied.
  if (!decoded || ReadInto(*decoded, samples, 0, 0) != samples || sourceOffset >= samples) return 0;
  // With 960 decoded frames, offset 900 and 100 frames wanted, 60 are copied.
  const uint64_t count = std::min(frames, samples - sourceOffset);
  return decoded->ReadToChannelsConverted(reinterpret_cast<void* const*>(planes), 32, true, targetOffset, count,
                                          sourceOffset);
}

}  // namespace Network
