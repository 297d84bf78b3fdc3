/*
 * Translates the three audio-device enumerations to names and back. Each enumeration has one
 * table, used for both directions, so a name that was written reads back as the same value. The
 * three readers share one template that supplies the default and the log line.
 */
#include "audiodevs/AudioDeviceTypes.h"

#include "core/EnumNameTable.h"
#include "media/MediaEnvironment.h"

namespace media {

namespace {

// A function-local static is initialised once, even with concurrent first callers, and is ready
// for calls from other static initialisers.
const cmn::EnumNameTable<AudioDeviceState>& StateNames() {
  static const cmn::EnumNameTable<AudioDeviceState> names({
      {AudioDeviceState::Created, L"Created"},
      {AudioDeviceState::Initialized, L"Initialized"},
      {AudioDeviceState::Started, L"Started"},
      {AudioDeviceState::Draining, L"Draining"},
      {AudioDeviceState::Recovery, L"Recovery"},
  });
  return names;
}

const cmn::EnumNameTable<AudioDeviceType>& TypeNames() {
  static const cmn::EnumNameTable<AudioDeviceType> names({
      {AudioDeviceType::Undefined, L"Undefined"},
      {AudioDeviceType::Capture, L"Capture"},
      {AudioDeviceType::Playback, L"Playback"},
  });
  return names;
}

const cmn::EnumNameTable<AudioDriverType>& DriverNames() {
  // These names end up in stored JSON: after renaming a row, older data with the former name reads
  // as the default.
  static const cmn::EnumNameTable<AudioDriverType> names({
      {AudioDriverType::Platform, L"Platform"},
      {AudioDriverType::ASIO, L"ASIO"},
      {AudioDriverType::Ambrelink, L"Ambrelink"},
      {AudioDriverType::Router, L"Router"},
      {AudioDriverType::NullDevice, L"NullDevice"},
      {AudioDriverType::Emulation, L"Emulation"},
      {AudioDriverType::Internet, L"Internet"},
  });
  return names;
}

// For example, "Speaker" read as a device type with default Undefined logs "ERROR: Can't read JSON
// audio device type. Set def value Undefined".
template <class E>
E ReadName(const cmn::EnumNameTable<E>& table, std::wstring_view name, E defaultValue, const wchar_t* what) {
  E value = defaultValue;
  if (table.TryGetValue(name, &value)) return value;
  impl::WriteToDebugLog(std::wstring(L"ERROR: Can't read JSON audio ") + what + L". Set def value " +
                        table.GetName(defaultValue));
  // Returns the default itself, so the result does not depend on what a failed lookup left in
  // value.
  return defaultValue;
}

}  // namespace

std::wstring AudioDeviceStateToText(AudioDeviceState value) { return StateNames().GetName(value); }
std::wstring AudioDeviceTypeToText(AudioDeviceType value) { return TypeNames().GetName(value); }
std::wstring AudioDriverTypeToText(AudioDriverType value) { return DriverNames().GetName(value); }

AudioDeviceState ReadAudioDeviceStateFromJson(std::wstring_view name, AudioDeviceState defaultValue) {
  return ReadName(StateNames(), name, defaultValue, L"device state");
}

AudioDeviceType ReadAudioDeviceTypeFromJson(std::wstring_view name, AudioDeviceType defaultValue) {
  return ReadName(TypeNames(), name, defaultValue, L"device type");
}

AudioDriverType ReadAudioDriverTypeFromJson(std::wstring_view name, AudioDriverType defaultValue) {
  return ReadName(DriverNames(), name, defaultValue, L"driver type");
}

}  // namespace media
