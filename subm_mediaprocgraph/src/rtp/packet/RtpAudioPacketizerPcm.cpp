/*
 * Fills one packet's payload over several writes, with fill_ as the next free frame. Each write
 * checks the view, cuts its count to GetRoom, copies at fill_ and ends in Advance, which fixes the
 * byte order and moves fill_ on.
 */
#include "rtp/packet/RtpAudioPacketizerPcm.h"

#include <algorithm>

namespace Network {

RtpAudioPacketizerPcm::RtpAudioPacketizerPcm(std::unique_ptr<Packet>& packet, const RtpTransportContext* settings)
    : RtpAudioPacketView(packet, settings) {}

uint64_t RtpAudioPacketizerPcm::GetRoom() const {
  if (!view_) return 0;
  const uint64_t frames = view_->GetSampleCount();
  return frames > fill_ ? frames - fill_ : 0;
}

uint64_t RtpAudioPacketizerPcm::Advance(uint64_t written) {
  // Must come before fill_ moves: fill_ still marks the first frame just written, and the older
  // frames are already reversed.
  Reverse24BitSamples(fill_, written);
  fill_ += written;
  return written;
}

uint64_t RtpAudioPacketizerPcm::WriteRange(const media::AudioBuffer& source, uint64_t frames,
                                           uint64_t sourceOffset) {
  if (!HasAudio() || !IsWideLsbFirstPcm()) return 0;
  const uint64_t available = source.GetSampleCount();
  if (sourceOffset >= available) return 0;
  // With 480 frames asked, 300 free in the packet and 200 left in the source, 200 are copied.
  const uint64_t count = std::min({frames, GetRoom(), available - sourceOffset});
  if (count == 0) return 0;
  return Advance(view_->CopySamplesFrom(source, fill_, sourceOffset, count));
}

uint64_t RtpAudioPacketizerPcm::Write(const media::AudioBuffer& source) {
  if (!HasAudio() || !viewFormat_->IsPcm() || !source.IsValid() ||
      source.GetChannelCount() != view_->GetChannelCount()) {
    return 0;
  }
  const uint64_t count = std::min(source.GetSampleCount(), GetRoom());
  if (count == 0) return 0;
  return Advance(view_->CopySamplesFrom(source, fill_, 0, count));
}

uint64_t RtpAudioPacketizerPcm::WritePlanes(const float* const* planes, uint32_t channels, uint64_t frames,
                                            uint64_t sourceOffset) {
  if (!HasAudio() || planes == nullptr || !IsWideLsbFirstPcm() || channels != view_->GetChannelCount() ||
      channels != settings_->Format.GetNumChans()) {
    return 0;
  }
  const uint64_t count = std::min(frames, GetRoom());
  if (count == 0) return 0;
  // The planes are not measured here, so each must hold at least sourceOffset + count floats.
  return Advance(view_->WriteFromChannelsAt(fill_, reinterpret_cast<const void* const*>(planes), 32, true,
                                            sourceOffset, count));
}

}  // namespace Network
