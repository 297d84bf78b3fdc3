#pragma once
// How the audio system reaches the two hardware drivers, Platform (the wave
// devices) and ASIO: device creation by driver type, the lists of installed
// wave devices and ASIO drivers, and the format probe of a wave device. The
// functions register themselves in the driver table for both drivers.
//
// Nothing here fails loudly: a driver without devices gives null, an empty
// system still lists "Default", a refused format is explained only in the
// debug log.
//
// Thread affinity: any thread; nothing is kept. The audio system calls the
// list functions under its lists mutex.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audiodevs/AudioDeviceRef.h"
#include "audiodevs/IAudioDevice.h"

namespace media {

// Platform: a wave device; ASIO: an ASIO device; any other driver: null.
std::unique_ptr<IAudioCaptureDevice> CreateHardwareCaptureDevice(AudioDriverType driver);
std::unique_ptr<IAudioPlaybackDevice> CreateHardwarePlaybackDevice(AudioDriverType driver);

// Append {"Default", direction, Platform}, then one reference per wave
// device of that direction, named by its product name.
void ListWaveInDevices(std::vector<AudioDeviceRef>& list);
void ListWaveOutDevices(std::vector<AudioDeviceRef>& list);
// Append one reference per installed ASIO driver.
void ListAsioCaptureDevices(std::vector<AudioDeviceRef>& list);
void ListAsioPlaybackDevices(std::vector<AudioDeviceRef>& list);

// "Default".
std::wstring GetDefaultDeviceName();

// The index of the first candidate format that the wave device of the
// reference opens with (opened and closed again at once); -1 when none does,
// for no candidates, or for a reference that is not a wave capture or
// playback device. Each refusal writes one "Tried format: " line.
int32_t ProbeWinmmFormat(const std::vector<AudioFormat>& candidates, const AudioDeviceRef& ref);

}  // namespace media
