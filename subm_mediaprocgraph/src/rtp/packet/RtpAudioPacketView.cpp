/*
 * Lays an audio buffer over the payload of an RTP packet and provides the byte reversal for old
 * 24-bit streams. The constructor fixes the view format before wrapping the payload; the other
 * methods work on that view, in place in the packet's memory.
 */
#include "rtp/packet/RtpAudioPacketView.h"

#include <utility>

#include "rtp/RtpStreamSettings.h"
#include "sockets/RtpHeader.h"

namespace Network {

RtpAudioPacketView::RtpAudioPacketView(std::unique_ptr<Packet>& packet, const RtpTransportContext* settings)
    : packet_(packet), settings_(settings) {
  media::AudioFormat format = settings_ ? settings_->Format : media::AudioFormat();
  format.SetCodecType(media::ToLsbFirstPcmType(format.GetCodecType()));
  viewFormat_ = media::AudioFormat::MakeShared(format);
  // Tested with <= before the unsigned subtraction below, which would wrap round for a packet
  // shorter than its header.
  if (!packet_ || packet_->Size() <= kRtpHeaderSize) return;
  uint64_t payload = packet_->Size() - kRtpHeaderSize;
  // With 6-byte frames a 100-byte payload loses its last 4 bytes and 96 bytes, 16 frames, are
  // wrapped.
  if (viewFormat_->IsPcm()) payload -= viewFormat_->GetPartialFrameBytes(payload);
  if (payload == 0) return;
  view_ = media::AudioBuffer::WrapBytes(viewFormat_, packet_->Data() + kRtpHeaderSize, payload, payload);
}

RtpAudioPacketView::~RtpAudioPacketView() = default;

bool RtpAudioPacketView::HasAudio() const { return view_ && view_->IsValid(); }

bool RtpAudioPacketView::NeedsSampleReversal() const {
  if (!settings_ || settings_->ProtocolVersion >= 2 || !viewFormat_->IsPcm()) return false;
  const auto& info = viewFormat_->GetSampleInfo();
  return info.bytesPerSample == 3 && !info.isPlanar;
}

void RtpAudioPacketView::Reverse24BitSamples(uint64_t firstFrame, uint64_t frames) {
  if (!view_ || !NeedsSampleReversal()) return;
  const uint64_t total = view_->GetSampleCount();
  if (firstFrame >= total) return;
  // Compared by subtraction, as firstFrame + frames could overflow.
  if (frames > total - firstFrame) frames = total - firstFrame;
  const uint64_t frameBytes = viewFormat_->GetFrameBytes();
  uint8_t* p = view_->GetData() + firstFrame * frameBytes;
  uint8_t* end = p + frames * frameBytes;
  // The middle byte stays; a second pass over the same samples would undo the first.
  for (; p < end; p += 3) std::swap(p[0], p[2]);
}

bool RtpAudioPacketView::IsWideLsbFirstPcm() const {
  return viewFormat_->IsPcm() && media::IsLsbFirstMultiBytePcm(viewFormat_->GetCodecType());
}

}  // namespace Network
