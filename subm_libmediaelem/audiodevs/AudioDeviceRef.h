#pragma once
// media::AudioDeviceRef: the value that names one audio device: its name as
// the driver reports it, its direction and its driver. The audio system lists
// devices as references and creates them by the reference's driver; the
// emulator keeps the chosen input and output device as references in its
// configuration, in the JSON form {"Name", "Type", "DriverType"} with the
// names of the enumerations.
//
// Reading never fails: a missing or unknown "Type" or "DriverType" logs one
// line and reads as Undefined or Platform.
//
// Thread affinity: none; a plain value.

#include <string>

#include "audiodevs/AudioDeviceTypes.h"

namespace JSON {
class Value;
}

namespace media {

struct AudioDeviceRef {
  std::wstring name;
  AudioDeviceType type = AudioDeviceType::Undefined;
  AudioDriverType driverType = AudioDriverType::Platform;

  // Equal directions, drivers and names (exact, case-sensitive).
  bool operator==(const AudioDeviceRef& other) const {
    return type == other.type && driverType == other.driverType && name == other.name;
  }
  bool operator!=(const AudioDeviceRef& other) const { return !(*this == other); }

  // Empties `value` and writes the three members.
  void ToJson(JSON::Value& value) const;
  // Reads the three members; always true.
  bool FromJson(const JSON::Value& value);
};

}  // namespace media
