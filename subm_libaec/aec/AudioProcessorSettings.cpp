/*
 * Moves the processing options to and from JSON, compares and copies them, and maps the
 * enumerations to names. One table per enumeration serves both directions, so the level name
 * ToJson writes is the one FromJson looks up. FromJson works on top of the current values by
 * passing each field as its own default, with the reset interval as the exception. Nothing links
 * the field lists of ToJson, FromJson, operator== and CopyProcessingOptions, so a new option has
 * to be added to each by hand.
 */
#include "aec/AudioProcessorSettings.h"

#include "core/EnumNameTable.h"
#include "json/JsonValue.h"

namespace Media::AudioProcessing {

namespace {

// The function-local static is initialised once even when threads race for the first call, and the
// reference stays valid until static destruction.
const cmn::EnumNameTable<EngineType>& EngineNames() {
  static const cmn::EnumNameTable<EngineType> table({
      {EngineType::None, L"None"},
      {EngineType::Bypass, L"Bypass"},
      {EngineType::WebRTC3, L"WebRTC3"},
  });
  return table;
}

const cmn::EnumNameTable<ProcessorMode>& ModeNames() {
  static const cmn::EnumNameTable<ProcessorMode> table({
      {ProcessorMode::Async, L"Async"},
      {ProcessorMode::Sync, L"Sync"},
  });
  return table;
}

const cmn::EnumNameTable<SuppressionLevel>& LevelNames() {
  static const cmn::EnumNameTable<SuppressionLevel> table({
      {SuppressionLevel::Low, L"Low"},
      {SuppressionLevel::Moderate, L"Moderate"},
      {SuppressionLevel::High, L"High"},
      {SuppressionLevel::VeryHigh, L"VeryHigh"},
  });
  return table;
}

// Built by the static initialisers, so no lookup builds them on an audio
// thread; the accessors above also serve lookups made before this point.
[[maybe_unused]] const auto& kEngineNames = EngineNames();
[[maybe_unused]] const auto& kModeNames = ModeNames();
[[maybe_unused]] const auto& kLevelNames = LevelNames();

// The member group under `key`, or null when `object` is not an object or
// has no such member.
const JSON::Value* FindGroup(const JSON::Value& object, const wchar_t* key) {
  // For a value that is not an object every group counts as missing, so FromJson leaves the
  // grouped fields alone.
  if (!object.IsObject()) return nullptr;
  return object.FindItem(key);
}

}  // namespace

void AudioProcessorInfo::ToJson(JSON::Value& object) const {
  object.Item(L"HighPassFilter").Item(L"Enabled").SetBool(highPassFilter);
  // Each group's reference is used up before the next member is added to the object, so it need
  // not stay valid while the object grows.
  JSON::Value& canceller = object.Item(L"EchoCanceller");
  canceller.Item(L"Enabled").SetBool(echoCanceller);
  canceller.Item(L"MobileMode").SetBool(mobileMode);
  canceller.Item(L"EchoDelay").SetInt32(echoDelayMs);
  object.Item(L"EchoDetector").Item(L"Enabled").SetBool(echoDetector);
  JSON::Value& noise = object.Item(L"NoiseSuppression");
  noise.Item(L"Enabled").SetBool(noiseSuppression);
  noise.Item(L"Level").SetString(SuppressionLevelToText(noiseSuppressionLevel));
  object.Item(L"GainController").Item(L"Enabled").SetBool(gainController);
  object.Item(L"TransientSuppression").Item(L"Enabled").SetBool(transientSuppression);
  JSON::Value& silence = object.Item(L"SilenceDetector");
  silence.Item(L"Enabled").SetBool(silenceDetector);
  silence.Item(L"DetectionPeriodMs").SetInt32(detectionPeriodMs);
  object.Item(L"ResetIntervalSeconds").SetInt32(resetIntervalSeconds);
}

// Example: with echoDelayMs at 40, an object holding just "EchoCanceller" {"Enabled": false} turns
// the canceller off, keeps the delay at 40 and sets resetIntervalSeconds to 0.
bool AudioProcessorInfo::FromJson(const JSON::Value& object) {
  if (const JSON::Value* group = FindGroup(object, L"HighPassFilter")) {
    highPassFilter = group->Get<bool>(L"Enabled", highPassFilter);
  }
  if (const JSON::Value* group = FindGroup(object, L"EchoCanceller")) {
    echoCanceller = group->Get<bool>(L"Enabled", echoCanceller);
    mobileMode = group->Get<bool>(L"MobileMode", mobileMode);
    echoDelayMs = group->Get<int32_t>(L"EchoDelay", echoDelayMs);
  }
  if (const JSON::Value* group = FindGroup(object, L"EchoDetector")) {
    echoDetector = group->Get<bool>(L"Enabled", echoDetector);
  }
  if (const JSON::Value* group = FindGroup(object, L"NoiseSuppression")) {
    noiseSuppression = group->Get<bool>(L"Enabled", noiseSuppression);
    // The current level goes in as its name because the lookup works on text. A missing "Level"
    // therefore maps back to the same level, while an unknown text gives Low instead of keeping
    // the old one.
    noiseSuppressionLevel =
        SuppressionLevelFromText(group->Get<std::wstring>(L"Level", SuppressionLevelToText(noiseSuppressionLevel)));
  }
  if (const JSON::Value* group = FindGroup(object, L"GainController")) {
    gainController = group->Get<bool>(L"Enabled", gainController);
  }
  if (const JSON::Value* group = FindGroup(object, L"TransientSuppression")) {
    transientSuppression = group->Get<bool>(L"Enabled", transientSuppression);
  }
  if (const JSON::Value* group = FindGroup(object, L"SilenceDetector")) {
    silenceDetector = group->Get<bool>(L"Enabled", silenceDetector);
    detectionPeriodMs = group->Get<int32_t>(L"DetectionPeriodMs", detectionPeriodMs);
  }
  // The default here is 0 and not the current value, so an object without this member turns
  // periodic resets off.
  resetIntervalSeconds = object.Get<int32_t>(L"ResetIntervalSeconds", 0);
  return true;
}

// Takes in outputFormat, which CopyProcessingOptions leaves alone, so two values can still compare
// unequal after one was copied into the other.
bool AudioProcessorInfo::operator==(const AudioProcessorInfo& other) const {
  return captureFormat == other.captureFormat && renderFormat == other.renderFormat &&
         outputFormat == other.outputFormat && echoDelayMs == other.echoDelayMs &&
         resetIntervalSeconds == other.resetIntervalSeconds && highPassFilter == other.highPassFilter &&
         echoDetector == other.echoDetector && echoCanceller == other.echoCanceller &&
         mobileMode == other.mobileMode && noiseSuppression == other.noiseSuppression &&
         noiseSuppressionLevel == other.noiseSuppressionLevel && gainController == other.gainController &&
         transientSuppression == other.transientSuppression && silenceDetector == other.silenceDetector &&
         detectionPeriodMs == other.detectionPeriodMs;
}

AudioProcessorInfo& AudioProcessorInfo::CopyProcessingOptions(const AudioProcessorInfo& other) {
  // Copied field by field because assigning the whole struct would also overwrite the target's
  // name, outputFormat and frameLengthMs.
  captureFormat = other.captureFormat;
  renderFormat = other.renderFormat;
  echoDelayMs = other.echoDelayMs;
  resetIntervalSeconds = other.resetIntervalSeconds;
  highPassFilter = other.highPassFilter;
  echoDetector = other.echoDetector;
  echoCanceller = other.echoCanceller;
  mobileMode = other.mobileMode;
  noiseSuppression = other.noiseSuppression;
  noiseSuppressionLevel = other.noiseSuppressionLevel;
  gainController = other.gainController;
  transientSuppression = other.transientSuppression;
  silenceDetector = other.silenceDetector;
  detectionPeriodMs = other.detectionPeriodMs;
  return *this;
}

// AudioProcessorImpl reads this once, at construction, and counts pushes against it; the
// synchronous processor sizes its buffer set with the same value.
int32_t GetFrameLengthMs(EngineType) { return 10; }

const std::wstring& EngineTypeToText(EngineType type) { return EngineNames().GetName(type); }
const std::wstring& ProcessorModeToText(ProcessorMode mode) { return ModeNames().GetName(mode); }
const std::wstring& SuppressionLevelToText(SuppressionLevel level) { return LevelNames().GetName(level); }

// An unknown text selects the real engine and not a pass-through, in line with the initial value
// of AudioProcessorSettings::engineType.
EngineType EngineTypeFromText(const std::wstring& text) {
  return EngineNames().GetValue(text, EngineType::WebRTC3);
}

// The fallback differs from the initial value of AudioProcessorSettings::mode: an untouched
// settings value is Async, an unknown text gives Sync.
ProcessorMode ProcessorModeFromText(const std::wstring& text) {
  return ModeNames().GetValue(text, ProcessorMode::Sync);
}

SuppressionLevel SuppressionLevelFromText(const std::wstring& text) {
  return LevelNames().GetValue(text, SuppressionLevel::Low);
}

}  // namespace Media::AudioProcessing
