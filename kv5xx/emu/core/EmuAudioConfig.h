#pragma once
// Kv5xx::EmuAudioConfig: the emulated panel's audio: mute switches, the
// capture and playback devices, the device queue sizes, the test files the
// console audio player plays, the RTP receive queue the panel asks for when
// it uses its own (UseOwnRtpQueueParams), the audio processor's options,
// engine and mode, and whether the server may switch off the automatic gain
// control. Stored under "EmuAudioConfig0" (Kv5xx::EmuAudioConfigKey).
//
// JSON: one member per field; devices, processor options and queue
// parameters in the JSON forms of their own types, engine and mode by
// name. Reading never fails: a missing or mistyped key reads as its
// default; the processor options read only the members present.
//
// Thread affinity: none; a plain value. A stored value is never changed.

#include <cstdint>
#include <string>
#include <vector>

#include "aec/AudioProcessorSettings.h"
#include "audiodevs/AudioDeviceRef.h"
#include "storage/TypedValue.h"
#include "vastrel_core/json/RtpQueueParams.h"

namespace JSON {
class Value;
}

namespace Kv5xx {

inline constexpr wchar_t EmuAudioConfigTypeId[] = L"EmuAudioConfig";

struct EmuAudioConfig {
  bool InputMuted = false;
  bool OutputMuted = false;
  uint32_t PlaybackQueueSizeMs = 100;
  media::AudioDeviceRef OutputAudioDevice;
  uint32_t RecordQueueSizeMs = 100;
  media::AudioDeviceRef InputAudioDevice;
  std::vector<std::wstring> PlaybackFiles;
  Network::RtpQueueParams RtpQueueParams;  // constructed 30 / 15 ms
  bool UseOwnRtpQueueParams = false;
  bool DisableAutoGainControl = false;
  Media::AudioProcessing::AudioProcessorInfo AudioProcessorInfo;
  Media::AudioProcessing::EngineType AudioProcEngine = Media::AudioProcessing::EngineType::None;
  Media::AudioProcessing::ProcessorMode AudioProcMode = Media::AudioProcessing::ProcessorMode::Sync;

  bool operator==(const EmuAudioConfig&) const = default;

  void ToJson(JSON::Value& json) const;
  bool FromJson(const JSON::Value& json);

  // Checks an RTP packet length the server gives (`rtpDataLengthMs`)
  // against the device type's limits and the receive queue against that
  // length (clamped when out of range). When the queue needs a correction,
  // the corrected queue replaces RtpQueueParams and UseOwnRtpQueueParams
  // becomes true. Returns the notice flags of both checks
  // (VastrelCommon::RtpParamsValidation); 0 leaves the record untouched.
  uint32_t ValidateRtpParams(uint32_t deviceType, uint32_t rtpDataLengthMs);
};

// The record the brain stores when none is stored: engine WebRTC3 in Sync
// mode, mono processing with the echo canceller and the silence detector
// on (everything else off), the platform driver's first capture and
// playback device (none when the list is empty), a receive queue of
// 60 / 30 ms.
EmuAudioConfig MakeDefaultEmuAudioConfig();

STORAGE_VALUE_TYPE(EmuAudioConfig, &EmuAudioConfigTypeId);
using EmuAudioConfigValue = Storage::TypedValue<EmuAudioConfig>;

}  // namespace Kv5xx
