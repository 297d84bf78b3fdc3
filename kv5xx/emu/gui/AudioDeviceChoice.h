#pragma once
// The audio devices the emulator's settings offer and the choice of one of
// them for a name the user typed or the configuration holds. Only the
// platform driver's devices are offered.
//
// Thread affinity: any thread (the audio system locks its lists).

#include <QVariantList>
#include <optional>
#include <string>
#include <vector>

#include "audiodevs/AudioDeviceRef.h"

namespace Kv5xx {

// The platform driver's devices of one direction, enumerated anew; empty
// when there are none.
std::vector<media::AudioDeviceRef> ListPlatformAudioDevices(media::AudioDeviceType direction);

// For a non-empty `name`, the first device whose name contains it; else (or
// when none does) the first device; nothing for an empty list.
std::optional<media::AudioDeviceRef> selectAudioDevice(const std::vector<media::AudioDeviceRef>& list,
                                                       const std::wstring& name);

// One map {"string": device name} per device, in list order: the model of a
// device box.
QVariantList AudioDeviceNames(const std::vector<media::AudioDeviceRef>& list);

}  // namespace Kv5xx
