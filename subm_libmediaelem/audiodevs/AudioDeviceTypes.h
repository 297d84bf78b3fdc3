#pragma once
// The three small enumerations of the audio-device model, each with its
// two-way name table: the state of a device (also of a router and a routing
// driver), its direction and its driver. The names serve the JSON form of
// device references and log lines.
//
// Reading a name that is not in its table writes one line to the debug log
// ("ERROR: Can't read JSON audio ... Set def value " and the default's name)
// and yields the default; nothing here fails otherwise.
//
// Thread affinity: any thread; the tables are built on first use and only
// read afterwards.

#include <cstdint>
#include <string>
#include <string_view>

namespace media {

enum class AudioDeviceState : uint8_t {
  Created = 0,
  Initialized = 1,
  Started = 2,
  Draining = 3,  // a playback device plays out what it has queued
  Recovery = 4,  // a wave capture device recovers from a device error
};

// The direction of a device.
enum class AudioDeviceType : uint8_t {
  Undefined = 0,
  Capture = 1,
  Playback = 2,
};

enum class AudioDriverType : uint8_t {
  Platform = 0,    // the system's wave devices
  ASIO = 1,
  Ambrelink = 2,   // networked units
  Router = 3,      // virtual routing devices
  NullDevice = 4,  // no device
  Emulation = 5,   // sine generator and null sink
  Internet = 6,    // no device
};

// The name of a value; empty for a value without one.
std::wstring AudioDeviceStateToText(AudioDeviceState value);
std::wstring AudioDeviceTypeToText(AudioDeviceType value);
std::wstring AudioDriverTypeToText(AudioDriverType value);

// The value of a name; an unknown name (the empty one included) logs one
// line and gives the default.
AudioDeviceState ReadAudioDeviceStateFromJson(std::wstring_view name,
                                              AudioDeviceState defaultValue = AudioDeviceState::Created);
AudioDeviceType ReadAudioDeviceTypeFromJson(std::wstring_view name,
                                            AudioDeviceType defaultValue = AudioDeviceType::Undefined);
AudioDriverType ReadAudioDriverTypeFromJson(std::wstring_view name,
                                            AudioDriverType defaultValue = AudioDriverType::Platform);

}  // namespace media
