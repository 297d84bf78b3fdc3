/*
 * Reads uncompressed packets through the audio view that the base class holds over the payload.
 * The constructor runs the 24-bit reversal over the whole view before any read, and ReadChannel
 * relies on samples being least significant byte first. ReadPlanes and ReadInto clip the request
 * and leave the copying to the audio buffer, while ReadChannel converts one channel by itself.
 */
#include "rtp/packet/RtpAudioDepacketizerPcm.h"

#include <algorithm>
#include <cstring>

#include "sockets/RtpHeader.h"

namespace Network {

RtpAudioDepacketizerPcm::RtpAudioDepacketizerPcm(std::unique_ptr<Packet>& packet,
                                                 const RtpTransportContext* settings)
    : RtpAudioPacketView(packet, settings) {
  if (view_) Reverse24BitSamples(0, view_->GetSampleCount());
}

uint32_t RtpAudioDepacketizerPcm::GetChannelCount() const { return view_ ? view_->GetChannelCount() : 0; }

uint64_t RtpAudioDepacketizerPcm::GetFrameCount() const { return view_ ? view_->GetSampleCount() : 0; }

uint64_t RtpAudioDepacketizerPcm::ReadPlanes(float* const* planes, uint64_t frames, uint64_t sourceOffset,
                                             uint64_t targetOffset) {
  if (!HasAudio() || planes == nullptr || !IsWideLsbFirstPcm()) return 0;
  const uint64_t available = view_->GetSampleCount();
  if (sourceOffset >= available) return 0;
  // The offset check above keeps the subtraction from wrapping. With 48 frames present, offset 40
  // and 20 wanted, 8 are read.
  const uint64_t count = std::min(frames, available - sourceOffset);
  if (count == 0) return 0;
  return view_->ReadToChannelsConverted(reinterpret_cast<void* const*>(planes), 32, true, targetOffset, count,
                                        sourceOffset);
}

uint64_t RtpAudioDepacketizerPcm::ReadInto(media::AudioBuffer& target, uint64_t frames, uint64_t sourceOffset,
                                           uint64_t targetOffset) {
  if (!HasAudio() || !viewFormat_->IsPcm()) return 0;
  const uint64_t available = view_->GetSampleCount();
  if (sourceOffset >= available) return 0;
  const uint64_t count = std::min(frames, available - sourceOffset);
  if (count == 0) return 0;
  return target.CopySamplesFrom(*view_, targetOffset, sourceOffset, count);
}

uint64_t RtpAudioDepacketizerPcm::ReadChannel(float* out, uint32_t channel, uint64_t firstFrame,
                                              uint64_t frames) {
  // The packet must be exactly header plus view data, so the raw pointer below stays inside the
  // payload.
  if (!HasAudio() || out == nullptr || !packet_ || !viewFormat_->IsValid() ||
      !viewFormat_->IsInterleavedPcm() || packet_->Size() != kRtpHeaderSize + view_->GetDataSize() ||
      !RtpHeader::HasKnownPayloadType(packet_->Data())) {
    return 0;
  }
  const uint32_t channels = view_->GetChannelCount();
  const uint64_t total = view_->GetSampleCount();
  if (channel >= channels || firstFrame >= total) return 0;
  // Zero means all remaining frames here, whereas the other two reads return 0 for it.
  if (frames == 0 || frames > total - firstFrame) frames = total - firstFrame;
  const auto& info = viewFormat_->GetSampleInfo();
  const uint64_t step = viewFormat_->GetFrameBytes();
  // For 16-bit stereo, frame 10 of channel 1 starts at byte 10 * 4 + 1 * 2 = 42.
  const uint8_t* p = view_->GetData() + firstFrame * step + uint64_t(channel) * info.bytesPerSample;
  for (uint64_t i = 0; i < frames; ++i, p += step) {
    if (info.isFloat && info.bytesPerSample == 4) {
      std::memcpy(&out[i], p, 4);
    } else if (info.isFloat) {
      // The sample layout is the same for every frame, so an unsupported one is refused on the
      // first pass, before anything is written.
      return 0;
    } else if (info.bytesPerSample == 2) {
      // 32767 gives 1.0, and -32768 falls slightly below -1.0.
      out[i] = float(int16_t(uint16_t(p[0] | (p[1] << 8)))) * (1.0f / 32767.0f);
    } else if (info.bytesPerSample == 3) {
      int32_t v = int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16));
      // Extends the sign from bit 23: 0xFFFFFF becomes -1.
      if (v & 0x800000) v -= 0x1000000;
      out[i] = float(v) * (1.0f / 8388607.0f);
    } else if (info.bytesPerSample == 4) {
      const int32_t v =
          int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
      // Scaled in double because a float cannot hold every 32-bit integer exactly; the lowest
      // value gives exactly -1.0.
      out[i] = float(double(v) * (1.0 / 2147483648.0));
    } else {
      return 0;
    }
  }
  return frames;
}

}  // namespace Network
