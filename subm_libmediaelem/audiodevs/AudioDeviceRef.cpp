/*
 * Converts a device reference to a JSON object and back, storing both enumerations by name rather
 * than by number.
 */
#include "audiodevs/AudioDeviceRef.h"

#include "json/JsonValue.h"

namespace media {

void AudioDeviceRef::ToJson(JSON::Value& value) const {
  value.Clear();
  value.MakeObject();
  value.Item(L"Name").SetString(name);
  value.Item(L"Type").SetString(AudioDeviceTypeToText(type));
  value.Item(L"DriverType").SetString(AudioDriverTypeToText(driverType));
}

bool AudioDeviceRef::FromJson(const JSON::Value& value) {
  // Overwrites all three members. An absent Type or DriverType arrives as an empty string, which
  // has no table entry, so the default applies.
  name = value.Get<std::wstring>(L"Name", std::wstring());
  type = ReadAudioDeviceTypeFromJson(value.Get<std::wstring>(L"Type", std::wstring()));
  driverType = ReadAudioDriverTypeFromJson(value.Get<std::wstring>(L"DriverType", std::wstring()),
                                           AudioDriverType::Platform);
  return true;
}

}  // namespace media
