/*
 * Maps stream settings to what the media path needs: stretch kinds, receive datagram size, payload
 * types in both directions and PCM byte order. The functions keep no state, and several of them
 * rest on the numeric values of enums and payload types.
 */
#include "rtp/RtpStreamSettings.h"

#include <algorithm>

#include "rtp/MediaGraphLabels.h"
#include "sockets/IUdpSock.h"
#include "sockets/RtpHeader.h"
#include "sockets/RtpSyncNames.h"

namespace Network {

uint32_t StretchKindFromSyncScheme(uint32_t syncScheme) {
  switch (SyncScheme(syncScheme)) {
    case SyncScheme::Channels: return kStretchKindChannels;
    case SyncScheme::PtpOff:
    case SyncScheme::PtpOn: return kStretchKindSoxr;
    // PtpOff_KV5XX and unknown numbers land here; the alternative mapping sends PtpOff_KV5XX to
    // soxr instead and Channels to bypass.
    default: return kStretchKindBypass;
  }
}

uint32_t StretchKindFromSyncSchemeAlt(uint32_t syncScheme) {
  switch (SyncScheme(syncScheme)) {
    case SyncScheme::PtpOff:
    case SyncScheme::PtpOn:
    case SyncScheme::PtpOff_KV5XX: return kStretchKindSoxr;
    default: return kStretchKindBypass;
  }
}

uint32_t LargestStreamDatagram(const RtpTransportContext& context) {
  const media::AudioFormat& format = context.Format;
  if (!format.IsPcm()) return uint32_t(kEthernetUdpPayload);
  if (!context.AudioDataLength) return uint32_t(kLargestUdpDatagram);
  const uint64_t frameBytes = uint64_t(format.GetNumChans()) * format.GetSampleInfo().bytesPerSample;
  // 44.1 kHz packets hold a fraction of a frame more or less in turn.
  const uint64_t frames = (uint64_t(format.GetSampleFreq()) * *context.AudioDataLength + 999) / 1000;
  const uint64_t bytes = kRtpHeaderSize + frames * frameBytes;
  return DatagramRoomFor(bytes);
}

namespace Rtp {

uint8_t PayloadTypeForFormat(const media::AudioFormat& format, uint32_t protocolVersion) {
  if (!format.IsValid() || protocolVersion > 5) return 0;
  const media::AudioCodecType codec = format.GetCodecType();
  if (format.IsCompressed() && protocolVersion > 2) {
    if (codec == media::AudioCodecType::OPUS) return 81;
    if (codec == media::AudioCodecType::CompressedPCM && protocolVersion > 3) return 82;
    return 0;
  }
  // Type 80 does not tell the format, so the receiver has to know it from its own configuration.
  // Only versions 0 and 1 go on to a type that names rate and channels.
  if (protocolVersion > 1) return 80;
  const media::PcmSampleInfo& info = format.GetSampleInfo();
  const uint32_t rate = format.GetSampleFreq();
  const uint32_t channels = format.GetNumChans();
  if (info.bytesPerSample == 3 && !info.isPlanar && channels == 2) {
    if (rate == 44100) return protocolVersion == 0 ? 74 : 101;
    if (rate == 48000) return protocolVersion == 0 ? 72 : 100;
    return 0;
  }
  if (info.bytesPerSample == 2 && !info.isFloat && !info.isPlanar) {
    // Version 1 sends the type itself and version 0 its mapped code. FormatForPayloadType passes
    // its input through PayloadTypeFromCode before looking it up.
    const uint8_t pt = PayloadTypeFor(rate, channels);
    return protocolVersion == 0 ? PayloadTypeToCode(pt) : pt;
  }
  return 0;
}

uint8_t PayloadTypeForFormat(const std::shared_ptr<media::AudioFormat>& format, uint32_t protocolVersion) {
  if (!format) return 0;
  const media::AudioFormat copy(*format);
  return PayloadTypeForFormat(copy, protocolVersion);
}

std::shared_ptr<media::AudioFormat> FormatForPayloadType(uint8_t pt) {
  auto format = std::make_shared<media::AudioFormat>();
  const uint8_t n = PayloadTypeFromCode(pt);
  switch (n) {
    case 80: return format;
    case 81: format->SetCodecType(media::AudioCodecType::OPUS); return format;
    case 82: format->SetCodecType(media::AudioCodecType::CompressedPCM); return format;
    case 72:
    case 74:
    case 100:
    case 101:
      format->Set(media::AudioCodecType::PCM24Fixed, PayloadTypeSampleRate(n), PayloadTypeChannels(n), nullptr);
      return format;
    default: break;
  }
  // 100 and 101 are left out of the ranges because the 24-bit cases above have already returned
  // for them.
  if (n == 84 || n == 86 || n == 88 || (n >= 90 && n <= 99) || (n >= 102 && n <= 125)) {
    format->Set(media::AudioCodecType::PCM16Fixed, PayloadTypeSampleRate(n), PayloadTypeChannels(n), nullptr);
  }
  return format;
}

}  // namespace Rtp

}  // namespace Network

namespace media {

bool IsLsbFirstMultiBytePcm(AudioCodecType type) {
  const int32_t t = int32_t(type);
  // Depends on the enum's numbering, as ToLsbFirstPcmType does; renumbering or inserting codec
  // types would break both without a compile error.
  return t >= 3 && t <= 21 && (t % 2) == 1;
}

AudioCodecType ToLsbFirstPcmType(AudioCodecType type) {
  const int32_t t = int32_t(type);
  // Each even type sits one above its partner, so 4 becomes 3 and 22 becomes 21.
  return t >= 4 && t <= 22 && (t % 2) == 0 ? AudioCodecType(t - 1) : type;
}

}  // namespace media

namespace Media {

SoxrStretchBufferParams::SoxrStretchBufferParams() { Format.SetCodecType(media::AudioCodecType::PCM32Float); }

SoxrStretchBufferParams::SoxrStretchBufferParams(const Network::RtpReceiverInfo& info) {
  // The copy also overwrites Format with the stream's own, so the float format must be assigned
  // after it.
  CopyStretchBufferSettings(info, *this);
  Format = media::AudioFormat(media::AudioCodecType::PCM32Float, info.Format.GetSampleFreq(),
                              info.Format.GetNumChans());
}

SoxrStretchBufferParams::~SoxrStretchBufferParams() = default;

void CopyStretchBufferSettings(const Network::RtpStretchBufferSettings& from, Network::RtpStretchBufferSettings& to) {
  // Assigns through base references, so members that a derived record adds, such as RatioSlewMs,
  // keep their values.
  to = from;
}

}  // namespace Media
