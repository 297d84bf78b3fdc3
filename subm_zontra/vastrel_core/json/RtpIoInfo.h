#pragma once
// The RTP settings of one media stream: Network::RtpTransportContext (where
// the stream goes, its format, packet length and synchronisation) and
// Network::RtpIoInfo (a whole stream's receive and send settings, as the
// server's connection record carries them and the RTP media path reads
// them). They extend the transport record of the socket layer with the
// media library's audio format, so they live here, above both.
//
// Thread affinity: none; plain values.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/AudioFormat.h"
#include "sockets/RtpTransportInfo.h"

namespace Network {

class IRtpDistort;

// The bounds a stream format from the server must keep (those of the media
// path): formats outside them are refused as not valid.
inline bool IsStreamFormatWithinBounds(const media::AudioFormat& format) {
  return media::IsWithinStreamBounds(format.GetNumChans(), format.GetSampleFreq());
}

struct RtpTransportContext : RtpTransportInfo {
  // The payload-protocol version (0-5) by which the media path picks its
  // payload types.
  uint32_t ProtocolVersion = 5;
  uint32_t SyncProtocolVersion = 1;
  media::AudioFormat Format;
  // Packet length in milliseconds.
  std::optional<uint32_t> AudioDataLength;
  std::optional<uint16_t> PayloadTypeOverride;
  // The synchronisation parameters of the media path (scheme and resampler).
  uint32_t SyncScheme = 0;
  uint32_t ResamplerType = 5;

  // Samples per packet and channel: from the Opus frame duration or the
  // compressed-PCM frame length when the format carries them, else from the
  // packet length; empty without either.
  std::optional<uint64_t> GetPacketSizeSamples() const;
  // The largest payload in bytes the stream may send.
  uint32_t GetMaxPayloadSize() const;
  // "[format], transport=UDP|TCP, protocol=N, sync=[scheme:resampler]" and,
  // with a packet length, ", rtp_frame=[Nms]".
  std::wstring ToString() const;
};

struct RtpIoInfo : RtpTransportContext {
  std::wstring Name;
  // The media path receives with ClientTransport and sends with
  // ServerTransport (its addresses are the destinations, its PipeId the send
  // pipe).
  RtpTransportInfo ClientTransport;
  RtpTransportInfo ServerTransport;
  uint8_t Reserved = 0;
  std::vector<uint64_t> ReservedValues;
  // Send mode and queue of the sending socket.
  uint8_t SendSynchronous = 1;
  uint32_t SendAsyncQueueSize = 100;
  // The media path opens self-reopening UDP sockets.
  uint8_t AutoReopen = 0;
  uint8_t ReceivePull = 0;
  uint8_t SenderOption = 0;
  // The media path's test distortion.
  std::shared_ptr<IRtpDistort> Distortion;
  // Selects between the media path's two synchronisation-scheme tables.
  uint8_t AltStretchMapping = 0;
  uint8_t ReceiveEnabled = 1;
  uint8_t SendEnabled = 1;

  // Every field but Reserved and Distortion (the transport parts by their
  // own equality).
  bool operator==(const RtpIoInfo& other) const;
  bool operator!=(const RtpIoInfo& other) const { return !(*this == other); }
};

}  // namespace Network
