/*
 * Converts the emulated panel's audio record to and from JSON and fits its RTP receive queue to
 * the packet length a server gives. ToJson and FromJson use the same keys, so a key changed in one
 * must be changed in the other. ValidateRtpParams works on the record in place and reports through
 * flags what was corrected.
 */
#include "kv5xx/emu/core/EmuAudioConfig.h"

#include "json/JsonValue.h"
#include "vastrel_common/json/DeviceTypeRules.h"

namespace Kv5xx {

namespace {

// The member under `key` when it is an object, else an empty object.
JSON::Value ObjectMember(const JSON::Value& json, const wchar_t* key) {
  const JSON::Value member = json.Get<JSON::Value>(key, JSON::Object());
  // A member of another type, such as a string, is replaced by an empty object, so the nested
  // readers always get an object to look up their keys in.
  return member.IsObject() ? member : JSON::Object();
}

}  // namespace

void EmuAudioConfig::ToJson(JSON::Value& json) const {
  using namespace Media::AudioProcessing;
  json.Item(L"InputMuted").SetBool(InputMuted);
  json.Item(L"OutputMuted").SetBool(OutputMuted);
  JSON::Value& files = json.Item(L"PlaybackFiles");
  files.MakeArray();
  for (const std::wstring& file : PlaybackFiles) files.Append(JSON::Value()).SetString(file);
  json.Item(L"PlaybackQueueSizeMs").SetUInt32(PlaybackQueueSizeMs);
  json.Item(L"RecordQueueSizeMs").SetUInt32(RecordQueueSizeMs);
  OutputAudioDevice.ToJson(json.Item(L"OutputAudioDevice"));
  InputAudioDevice.ToJson(json.Item(L"InputAudioDevice"));
  JSON::Value& processor = json.Item(L"AudioProcessorInfo");
  // FromJson ignores this member unless it is an object, so it is made one before the options are
  // written.
  processor.MakeObject();
  AudioProcessorInfo.ToJson(processor);
  json.Item(L"AudioProcEngine").SetString(EngineTypeToText(AudioProcEngine));
  json.Item(L"AudioProcMode").SetString(ProcessorModeToText(AudioProcMode));
  Vastrel::Core::SerializeRtpQueueParams(RtpQueueParams, json.Item(L"RtpQueueParams"));
  json.Item(L"UseOwnRtpQueueParams").SetBool(UseOwnRtpQueueParams);
  json.Item(L"DisableAutoGainControl").SetBool(DisableAutoGainControl);
}

bool EmuAudioConfig::FromJson(const JSON::Value& json) {
  using namespace Media::AudioProcessing;
  // A missing mute switch keeps the value the record already holds, whereas a missing queue size
  // below becomes 0 and not the 100 of a newly made record.
  InputMuted = json.Get<bool>(L"InputMuted", InputMuted);
  OutputMuted = json.Get<bool>(L"OutputMuted", OutputMuted);
  PlaybackQueueSizeMs = json.Get<uint32_t>(L"PlaybackQueueSizeMs", 0);
  OutputAudioDevice.FromJson(ObjectMember(json, L"OutputAudioDevice"));
  RecordQueueSizeMs = json.Get<uint32_t>(L"RecordQueueSizeMs", 0);
  InputAudioDevice.FromJson(ObjectMember(json, L"InputAudioDevice"));
  json.GetWStringArray(L"PlaybackFiles", PlaybackFiles);
  Vastrel::Core::DeserializeRtpQueueParams(RtpQueueParams, ObjectMember(json, L"RtpQueueParams"));
  UseOwnRtpQueueParams = json.Get<bool>(L"UseOwnRtpQueueParams", false);
  DisableAutoGainControl = json.Get<bool>(L"DisableAutoGainControl", false);
  // Without this object the record's present processor options stay as they are; the device and
  // queue readers above are instead run on an empty object.
  if (const JSON::Value* processor = json.FindItem(L"AudioProcessorInfo"); processor && processor->IsObject())
    AudioProcessorInfo.FromJson(*processor);
  AudioProcEngine = EngineTypeFromText(json.Get<std::wstring>(L"AudioProcEngine", L""));
  AudioProcMode = ProcessorModeFromText(json.Get<std::wstring>(L"AudioProcMode", L""));
  return true;
}

uint32_t EmuAudioConfig::ValidateRtpParams(uint32_t deviceType, uint32_t rtpDataLengthMs) {
  uint32_t flags = 0;
  uint32_t length = rtpDataLengthMs;
  if (auto corrected = VastrelCommon::ValidateRtpAudioDataLength(length, deviceType)) {
    flags |= corrected->validation.flags;
    // The queue is checked against the corrected length, not the one passed in. The caller learns
    // of the correction only from the flags, since the length was passed by value.
    length = corrected->audioDataLength;
  }
  if (auto corrected = VastrelCommon::ValidateRtpQueueParams(RtpQueueParams, length, deviceType)) {
    // The panel asks for its own queue only when this switch is on, so a corrected queue would
    // have no effect without it.
    UseOwnRtpQueueParams = true;
    RtpQueueParams = corrected->queueParams;
    flags |= corrected->validation.flags;
  }
  return flags;
}

STORAGE_REGISTER_VALUE_TYPE(EmuAudioConfig);

}  // namespace Kv5xx
