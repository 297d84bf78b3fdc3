#pragma once
// How the audio system reaches the two hardware drivers, Platform (the wave
// devices) and ASIO: device creation by driver type. The functions register
// themselves in the driver table.
//
// Thread affinity: any thread; nothing is kept.

#include <memory>

#include "audiodevs/IAudioDevice.h"

namespace media {

// Platform: a wave device; ASIO: an ASIO device; any other driver: null.
std::unique_ptr<IAudioCaptureDevice> CreateHardwareCaptureDevice(AudioDriverType driver);
std::unique_ptr<IAudioPlaybackDevice> CreateHardwarePlaybackDevice(AudioDriverType driver);

}  // namespace media
