#pragma once
// The receive and send settings records of one RTP stream and the small
// functions over stream settings that the whole media path shares: the
// payload type a format travels under and the format a payload type stands
// for, the stretch-buffer kind a sync scheme asks for, and the byte order of
// PCM types. The records build on Network::RtpTransportContext (where the
// stream goes, its format, packet length and synchronisation), whose own
// helpers (packet size, largest payload, text) live with it.
//
// Stretch kinds: 1 soxr stretch buffer, 2 bypass buffer, 3 per-channel
// buffer.
//
// Thread affinity: none; plain values and pure functions.

#include <cstdint>
#include <memory>
#include <string>

#include "media/AudioCodecType.h"
#include "media/AudioFormat.h"
#include "sockets/SockAddr.h"
#include "vastrel_core/json/RtpIoInfo.h"

namespace Network {

class IRtpDistort;

inline constexpr uint32_t kStretchKindSoxr = 1;
inline constexpr uint32_t kStretchKindBypass = 2;
inline constexpr uint32_t kStretchKindChannels = 3;

// The settings every stretch buffer reads: the stream's transport context
// and the stretch-buffer fields of the receive settings.
struct RtpStretchBufferSettings : RtpTransportContext {
  uint32_t StretchKind = kStretchKindSoxr;
  // The soxr buffer resamples on the pull side (true) or the push side.
  bool SoxrOnPull = true;
  // The stream's name: the "device_id" metric label.
  std::wstring Name;
  // Set by the receiver from its own logger switches.
  bool LogSwitch = false;
  bool StateSwitch = false;
  bool TraceSwitch = false;
  double InitialRatio = 1.0;
  // Set by the receiver: the sync scheme is at least 2 and its bit 4 is clear.
  bool RealRatioEstimation = false;
};

// The receive settings of one stream: the transceiver fills them, the
// receiver keeps a copy, the stretch-buffer set-up reads them. The
// transport part holds the local addresses or the receive pipe; its receive
// delays size the stretch buffer.
struct RtpReceiverInfo : RtpStretchBufferSettings {
  // Slots of the packet reorder queue (the transceiver sets 2).
  uint32_t ReorderWindow = 4;
  // The reorder queue's backward resync distance.
  uint32_t ResyncThreshold = 200;
  // Sockets that reopen themselves after failures.
  bool AutoReopenSockets = false;
};

// The send settings of one stream, filled by the transceiver for the sender.
// The transport part holds the destinations (or the send pipe) and the
// socket options; its two delays only reach the channels stretch buffer.
struct RtpSenderInfo : RtpTransportContext {
  // 3 (Channels) makes the sender build a channels renderer, which passes it
  // on as the stretch kind.
  int32_t SyncMode = 1;
  // The channels stretch buffer's soxr-on-pull flag.
  uint8_t SenderOption = 1;
  std::wstring StretchBufferName;  // replaced by the channels renderer
  bool LogSwitch = false;
  bool StateSwitch = false;
  bool TraceSwitch = false;
  double InitialRatio = 1.0;
  bool RealRatioEstimation = false;
  // The device name; the soxr stretch sender's inner sender takes its
  // "device_id" label from it.
  std::wstring Name;
  // The sockets bind to the address of the same index, with port 0.
  SockAddr LocalAddr1;
  SockAddr LocalAddr2;
  bool AutoReopenSockets = false;
  uint32_t FurtherDelay = 5;     // not used
  uint32_t FurtherDelayMax = 9;  // not used
  // Test distortion filter; shared by copies.
  std::shared_ptr<IRtpDistort> Distortion;
};

// Stretch kind of a sync scheme: Channels -> 3, PtpOff and PtpOn -> 1,
// anything else -> 2.
uint32_t StretchKindFromSyncScheme(uint32_t syncScheme);
// The alternative mapping: PtpOff, PtpOn and PtpOff_KV5XX -> 1, anything
// else -> 2.
uint32_t StretchKindFromSyncSchemeAlt(uint32_t syncScheme);

// The longest datagram a peer sends for a stream, which its receive sockets
// must take: a PCM stream's whole packet (the 12-byte header and the packet
// length's frames, rounded up; the UDP maximum without a packet length),
// and never less than the 1472 bytes to which senders cut what they split.
uint32_t LargestStreamDatagram(const RtpTransportContext& context);

namespace Rtp {

// The payload type of a format at a payload-protocol version; 0 = none.
uint8_t PayloadTypeForFormat(const media::AudioFormat& format, uint32_t protocolVersion);
uint8_t PayloadTypeForFormat(const std::shared_ptr<media::AudioFormat>& format, uint32_t protocolVersion);
// The format a payload type stands for: for 80 an empty format (the
// configured format applies), for 81 and 82 only the codec type (OPUS,
// CompressedPCM), for the PCM types codec type, rate and channels; an
// empty, not valid format for any other type. Never null.
std::shared_ptr<media::AudioFormat> FormatForPayloadType(uint8_t pt);

}  // namespace Rtp

}  // namespace Network

namespace media {

// 16, 24 and 32-bit integer and 32 and 64-bit float PCM, interleaved or
// planar, least significant byte first (the odd types 3 to 21).
bool IsLsbFirstMultiBytePcm(AudioCodecType type);
// A most-significant-byte-first PCM type (the even types 4 to 22) -> its
// least-significant-byte-first partner; every other type unchanged.
AudioCodecType ToLsbFirstPcmType(AudioCodecType type);

}  // namespace media

namespace Media {

// The soxr stretch buffer's parameters: the stretch-buffer settings of the
// stream and its ratio control.
struct SoxrStretchBufferParams : Network::RtpStretchBufferSettings {
  // Defaults as a fresh stream's, the format "PCM32Float" without rate or
  // channels.
  SoxrStretchBufferParams();
  // The stretch-buffer settings of `info` with the format made "PCM32Float"
  // at its rate and channels (no codec parameters) and the default ratio
  // control.
  explicit SoxrStretchBufferParams(const Network::RtpReceiverInfo& info);
  ~SoxrStretchBufferParams();

  uint64_t RatioSlewMs = 32;               // slew time of a restored initial ratio
  uint64_t RealIoRatioUpdatePeriodMs = 500;
  double MaxIoRatioChangePercent = 5.0;
};

// Copies the stretch-buffer settings (transport context through the
// real-ratio flag) of `from` into `to`.
void CopyStretchBufferSettings(const Network::RtpStretchBufferSettings& from, Network::RtpStretchBufferSettings& to);

}  // namespace Media
