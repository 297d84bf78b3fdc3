#pragma once
// What configures the audio processor, which cleans the captured audio of a
// panel of the echo of the played audio and of noise.
//
// AudioProcessorInfo holds the processing options a user chooses (stored as
// JSON under "AudioProcessorInfo") with the three stream formats and a name:
// the capture stream is the near-end audio to clean, the render stream the
// far-end audio being played (the echo canceller's reference), the output
// stream receives the cleaned capture audio. AudioProcessorSettings adds the
// run-time choices: which engine, which processor mode, which background
// worker, and whether an asynchronous processor may skip a busy frame.
//
// The RTP media path copies the user's options into its settings with
// CopyProcessingOptions, compares old and new options with operator!= to
// decide whether to rebuild its processor, and makes the processor with
// CreateProcessor. A processor copies the settings it is made from; later
// changes reach it only through its Configure.
//
// Failures: none. FromJson falls back member by member, the name lookups map
// unknown values and texts to the defaults documented below.
//
// Thread affinity: plain values; a value shared between threads is only
// read. The name tables are built at start-up and only read afterwards.

#include <cstdint>
#include <memory>
#include <string>

#include "media/AudioFormat.h"

namespace JSON {
class Value;
}
namespace os {
class BackgroundWorker;
}

namespace Media::AudioProcessing {

class IAudioProcessor;

// Engine types; only WebRTC3 has an engine, None and Bypass make processors
// that pass the capture audio through.
enum class EngineType : int32_t {
  None = 0,
  Bypass = 1,
  WebRTC3 = 2,
};

enum class ProcessorMode : int32_t {
  Async = 0,
  Sync = 1,
};

// The noise-suppression levels of the WebRTC audio-processing library, by
// the library's own numbers.
enum class SuppressionLevel : int32_t {
  Low = 0,
  Moderate = 1,
  High = 2,
  VeryHigh = 3,
};

struct AudioProcessorInfo {
  // Prefixes the engine's log lines and statistics names.
  std::wstring name;
  media::AudioFormat captureFormat;
  media::AudioFormat renderFormat;
  media::AudioFormat outputFormat;
  // Always 10: every engine works in 10 ms frames.
  int32_t frameLengthMs = 10;
  // The delay of the echo in the capture stream behind the render stream.
  int32_t echoDelayMs = 10;
  // 0 = the engine's library instance is never reset.
  int32_t resetIntervalSeconds = 0;
  bool highPassFilter = false;
  bool echoDetector = true;
  bool echoCanceller = true;
  bool mobileMode = false;
  bool noiseSuppression = false;
  SuppressionLevel noiseSuppressionLevel = SuppressionLevel::Low;
  bool gainController = false;
  bool transientSuppression = false;
  // Digital silence that lasts longer than detectionPeriodMs is passed
  // through without processing.
  bool silenceDetector = true;
  int32_t detectionPeriodMs = 1000;

  // Adds, in this order, "HighPassFilter" {"Enabled"}, "EchoCanceller"
  // {"Enabled", "MobileMode", "EchoDelay"}, "EchoDetector" {"Enabled"},
  // "NoiseSuppression" {"Enabled", "Level"}, "GainController" {"Enabled"},
  // "TransientSuppression" {"Enabled"}, "SilenceDetector" {"Enabled",
  // "DetectionPeriodMs"} and "ResetIntervalSeconds" to an existing object.
  // Name, formats and frame length are not written.
  void ToJson(JSON::Value& object) const;
  // Always true. A missing group, or a member that is missing or of another
  // type, leaves its field as it is; a "Level" that names no level sets Low;
  // a missing or unreadable "ResetIntervalSeconds" sets 0.
  bool FromJson(const JSON::Value& object);

  // Formats, delay, reset interval, flags, level and detection period;
  // name and frame length take no part.
  bool operator==(const AudioProcessorInfo& other) const;
  bool operator!=(const AudioProcessorInfo& other) const { return !(*this == other); }

  // Takes the capture and render formats and every processing option of
  // `other`; name, output format, frame length (and a settings value's
  // run-time choices) stay.
  AudioProcessorInfo& CopyProcessingOptions(const AudioProcessorInfo& other);
};

struct AudioProcessorSettings : AudioProcessorInfo {
  AudioProcessorSettings() = default;

  // Shared: copying a settings value shares the worker.
  std::shared_ptr<os::BackgroundWorker> worker;
  ProcessorMode mode = ProcessorMode::Async;
  bool skipFrameWhenBusy = true;
  EngineType engineType = EngineType::WebRTC3;
  // The stream whose audio is processed (empty: none named), for the lines
  // about that stream's echo; the engine's own name stays `name`.
  std::wstring streamName;

  // A new processor made from this value: AudioProcessorSync for Sync, an
  // AudioProcessorAsync for Async and any other mode value.
  std::unique_ptr<IAudioProcessor> CreateProcessor() const;
};

// The frame length of an engine type's processing, in milliseconds: 10 for
// every type.
int32_t GetFrameLengthMs(EngineType type);

// The name of a value; empty for a value that is not in the table.
const std::wstring& EngineTypeToText(EngineType type);
const std::wstring& ProcessorModeToText(ProcessorMode mode);
const std::wstring& SuppressionLevelToText(SuppressionLevel level);

// Exact, case-sensitive lookups. An unknown text gives WebRTC3, Sync and Low.
EngineType EngineTypeFromText(const std::wstring& text);
ProcessorMode ProcessorModeFromText(const std::wstring& text);
SuppressionLevel SuppressionLevelFromText(const std::wstring& text);

}  // namespace Media::AudioProcessing
