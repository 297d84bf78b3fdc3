#pragma once
// The brain events of the panel's audio path: the state of the incoming
// RTP stream (8), posted by the audio controller's RTP client or by the
// console audio manager, and the capture (36) and playback (38) device
// states of window mode (ok flag and error text), for the window.
//
// Thread affinity: plain values; posted from the audio threads, handled on
// the brain thread.

#include <cstdint>
#include <string>
#include <utility>

#include "core/Event.h"
#include "rtp/IRtpIo.h"

namespace Kv5xx {

enum AudioEventId : int32_t {
  kEventRtpInputState = 8,
  kEventCaptureDeviceState = 36,
  kEventPlaybackDeviceState = 38,
};

using RtpInputStateEvent = Sync::EventData<kEventRtpInputState, Network::RtpInputEvent>;
using CaptureDeviceStateEvent = Sync::EventData<kEventCaptureDeviceState, std::pair<bool, std::wstring>>;
using PlaybackDeviceStateEvent = Sync::EventData<kEventPlaybackDeviceState, std::pair<bool, std::wstring>>;

}  // namespace Kv5xx
