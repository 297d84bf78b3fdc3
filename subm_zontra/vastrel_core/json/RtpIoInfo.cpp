/*
 * Works out packet figures from a stream's format, codec parameters and packet length, describes
 * the stream as text and compares whole stream records. The sample count is per channel, while the
 * payload bound is in bytes for all channels together. Parameters carried by the format are tested
 * for presence and kind before use, and each calculation has a fallback when they are missing.
 * None of the methods changes the record.
 */
#include "vastrel_core/json/RtpIoInfo.h"

#include <algorithm>

#include "core/FormatW.h"
#include "media/AudioCodecParameters.h"
#include "sockets/RtpSyncNames.h"

namespace Network {

namespace {

// The largest payload of a stream without a better bound, and of one that
// does not carry PCM, compressed PCM, Opus or G.726.
constexpr uint32_t kUdpPayload = 1420;
constexpr uint32_t kOtherPayload = 1460;

}  // namespace

std::optional<uint64_t> RtpTransportContext::GetPacketSizeSamples() const {
  const uint64_t rate = Format.GetSampleFreq();
  const auto& params = Format.GetCodecParameters();
  if (Format.GetCodecType() == media::AudioCodecType::OPUS && params && params->AsOpus()) {
    const uint32_t us = params->AsOpus()->GetFrameDurationUs();
    // At 48000 Hz and 2500 microseconds this is 48 * 2500 / 1000 = 120 samples. Opus parameters
    // without a frame duration fall through to the packet length below.
    if (us != media::kNoFrameDuration) return rate / 1000 * us / 1000;
  } else if (Format.GetCodecType() == media::AudioCodecType::CompressedPCM && params && params->AsCompressedPcm()) {
    return rate / 1000 * params->AsCompressedPcm()->frameLengthMs;
  }
  if (!AudioDataLength) return std::nullopt;
  // Multiplying before dividing keeps rates that are not whole kilohertz exact: 44100 Hz and 20 ms
  // give 882000 / 1000 = 882. The rate is held in 64 bits, so the product has room.
  return rate * *AudioDataLength / 1000;
}

uint32_t RtpTransportContext::GetMaxPayloadSize() const {
  // Protocol versions 0 to 2 get the fixed bound whatever the codec, transport or packet length.
  if (ProtocolVersion < 3) return kUdpPayload;
  const media::AudioCodecType codec = Format.GetCodecType();
  if (!media::IsPcmAudioCodec(codec)) {
    const auto& params = Format.GetCodecParameters();
    switch (codec) {
      case media::AudioCodecType::OPUS:
        return params && params->AsOpus() ? params->AsOpus()->maxEncodedLength : kUdpPayload;
      case media::AudioCodecType::CompressedPCM: {
        if (!params || !params->AsCompressedPcm()) return kUdpPayload;
        const auto* pcm = params->AsCompressedPcm();
        const uint64_t frames = uint64_t(Format.GetSampleFreq()) * pcm->frameLengthMs / 1000;
        // With 48000 Hz, 10 ms, 2 channels and 2 bytes per sample there are 480 frames, so the
        // size is 2 * 2 * 480 + 2 = 1922 bytes. Over UDP the bound of 1420 then wins; over TCP the
        // codec's own maximum is the bound.
        const uint64_t size = uint64_t(Format.GetNumChans()) *
                                  uint64_t(media::GetPcmSampleInfo(pcm->pcmCodecType).bytesPerSample) * frames +
                              2;
        const uint64_t bound = UseTcp ? pcm->maxEncodedLength : kUdpPayload;
        return uint32_t(std::min(size, bound));
      }
      case media::AudioCodecType::G726: return kUdpPayload;
      default: return kOtherPayload;
    }
  }
  if (!UseTcp) return kUdpPayload;
  // A whole packet through the pipe; without a packet length the UDP bound.
  if (!AudioDataLength) return kUdpPayload;
  // 48000 Hz and 20 ms give 960 frames; with 2 channels of 2 bytes that is 3840 bytes.
  const uint64_t frames = uint64_t(Format.GetSampleFreq()) * *AudioDataLength / 1000;
  const uint64_t size = uint64_t(Format.GetNumChans()) * uint64_t(Format.GetSampleInfo().bytesPerSample) * frames;
  // Capped before narrowing, because a plain cast would wrap a huge size round to a small one.
  return size > UINT32_MAX ? UINT32_MAX : uint32_t(size);
}

std::wstring RtpTransportContext::ToString() const {
  // ResamplerType is stored unsigned but named by a signed number, so the cast turns 4294967295
  // back into -1 for the lookup.
  std::wstring text = cmn::FormatW(L"[%ls], transport=%ls, protocol=%d, sync=[%ls:%ls]", Format.ToString(),
                                   PipeManager ? L"TCP" : L"UDP", int(ProtocolVersion), SyncSchemeToStr(SyncScheme),
                                   ResamplerTypeToStr(int32_t(ResamplerType)));
  if (AudioDataLength) text = cmn::FormatW(L"%ls, rtp_frame=[%dms]", text, int(*AudioDataLength));
  return text;
}

// The casts select the equality of the transport base; comparing the objects uncast would call
// this operator again without end. The fields are listed by hand, so a new one takes part only
// once it is added here.
bool RtpIoInfo::operator==(const RtpIoInfo& other) const {
  return static_cast<const RtpTransportInfo&>(*this) == static_cast<const RtpTransportInfo&>(other) &&
         ProtocolVersion == other.ProtocolVersion && SyncProtocolVersion == other.SyncProtocolVersion &&
         Format == other.Format && PayloadTypeOverride == other.PayloadTypeOverride &&
         AudioDataLength == other.AudioDataLength && SyncScheme == other.SyncScheme &&
         ResamplerType == other.ResamplerType && Name == other.Name && ClientTransport == other.ClientTransport &&
         ServerTransport == other.ServerTransport && ReservedValues == other.ReservedValues &&
         SendSynchronous == other.SendSynchronous && SendAsyncQueueSize == other.SendAsyncQueueSize &&
         AutoReopen == other.AutoReopen && ReceivePull == other.ReceivePull && SenderOption == other.SenderOption &&
         AltStretchMapping == other.AltStretchMapping && ReceiveEnabled == other.ReceiveEnabled &&
         SendEnabled == other.SendEnabled;
}

}  // namespace Network
