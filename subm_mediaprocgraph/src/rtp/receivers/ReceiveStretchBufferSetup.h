#pragma once
// Chooses the stretch buffer of one received stream: the factories that turn
// the settings' stretch kind into a soxr (1), bypass (2) or per-channel (3)
// buffer with its metric labels {"device_id": the stream name, "comp_id":
// the buffer's component}, and the adaptation of the settings that the RTP
// stretch receiver's _initStretchBuffer builds it from.
//
// The set-up adapts a copy of the settings first: for compressed formats
// the receive delay covers at least three codec frames and the maximum
// receive delay at least twice the receive delay; the log switches are the
// receiver's; real-ratio estimation is on for the sync schemes 2 and above
// without bit 4 (PtpOff, PtpOff_KV5XX).
//
// Failure promises: a stretch kind without a buffer gives none; a soxr
// buffer whose own Init failed is still handed out. Codec frame lengths from
// the settings are bounded before they size anything.
//
// Thread affinity: none of its own; the receiver runs the set-up before
// its threads push and pull.

#include <cstdint>
#include <memory>
#include <string>

#include "core/ErrInfo.h"
#include "core/IDebugLog.h"
#include "media/AudioFormat.h"
#include "metrics/Registry.h"
#include "rtp/RtpStreamSettings.h"
#include "rtp/RtpStretchBufferMetrics.h"
#include "stretch_buf/ISyncStretchBuffer.h"

namespace Network {

// Kind 1 -> CreateSoxrStretchBuffer, 2 -> CreateBypassStretchBuffer,
// anything else empty.
std::shared_ptr<Media::ISyncStretchBuffer> CreateAndInitSyncStretchBuffer(metrics::Registry& registry,
                                                                          const RtpReceiverInfo& settings);
// A per-channel buffer for kind 3, else empty.
std::shared_ptr<Media::ISyncStretchBuffer> CreateChannelsStretchBuffer(metrics::Registry& registry,
                                                                       const RtpReceiverInfo& settings);
std::shared_ptr<Media::ISyncStretchBuffer> CreateBypassStretchBuffer(metrics::Registry& registry,
                                                                     const RtpReceiverInfo& settings);
// The on-pull or on-push soxr buffer; empty (with "Cannot init
// SoxrStretchBuffer" in the debug log) when none could be made.
std::shared_ptr<Media::ISyncStretchBuffer> CreateSoxrStretchBuffer(metrics::Registry& registry,
                                                                   const RtpReceiverInfo& settings);

// The receiver's ".Log", ".State" and ".Trace" switches.
struct ReceiverLogSwitches {
  bool Log = false;
  bool State = false;
  bool Trace = false;
};

// The length of one codec frame of a compressed format in whole
// milliseconds (Opus: its frame duration; G.726: its frame size at the
// format's rate); 0 for other formats or when the parameters give none.
uint32_t CodecFrameLengthMs(const media::AudioFormat& format);

// The settings the stretch buffer is built from (steps before the build).
RtpReceiverInfo AdaptStretchBufferSettings(const RtpReceiverInfo& settings, const ReceiverLogSwitches& switches);

}  // namespace Network
