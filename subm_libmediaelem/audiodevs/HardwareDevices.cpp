#include "audiodevs/HardwareDevices.h"

#include "audiodevs/AudioDriverTable.h"
#include "audiodevs/winmm/AudioCaptureDeviceWinmm.h"
#include "audiodevs/winmm/AudioPlaybackDeviceWinmm.h"

namespace media {

std::unique_ptr<IAudioCaptureDevice> CreateHardwareCaptureDevice(AudioDriverType driver) {
  if (driver == AudioDriverType::Platform) return std::make_unique<AudioCaptureDeviceWinmm>();
  return nullptr;
}

std::unique_ptr<IAudioPlaybackDevice> CreateHardwarePlaybackDevice(AudioDriverType driver) {
  if (driver == AudioDriverType::Platform) return std::make_unique<AudioPlaybackDeviceWinmm>();
  return nullptr;
}

namespace {

AudioDriverHooks HardwareHooks(AudioDriverType driver) {
  AudioDriverHooks hooks;
  hooks.createCaptureDevice = [driver](IAudioSystemInternal&) { return CreateHardwareCaptureDevice(driver); };
  hooks.createPlaybackDevice = [driver](IAudioSystemInternal&) { return CreateHardwarePlaybackDevice(driver); };
  return hooks;
}

const bool kRegistered = [] {
  AudioDriverTable::Set(AudioDriverType::Platform, HardwareHooks(AudioDriverType::Platform));
  return true;
}();

}  // namespace

}  // namespace media
