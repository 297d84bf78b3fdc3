// Registers the emulated devices ("Sinus" and "Null") in the audio system's
// driver table.

#include "audiodevs/AudioDriverTable.h"
#include "audiodevs/IAudioSystem.h"
#include "audiodevs/emulation/AudioCaptureDeviceEmulation.h"
#include "audiodevs/emulation/AudioPlaybackDeviceEmulation.h"

namespace media {

namespace {

const bool kRegistered = [] {
  AudioDriverHooks hooks;
  hooks.createCaptureDevice = [](IAudioSystemInternal& system) -> std::unique_ptr<IAudioCaptureDevice> {
    return std::make_unique<AudioCaptureDeviceEmulation>(&system);
  };
  hooks.createPlaybackDevice = [](IAudioSystemInternal&) -> std::unique_ptr<IAudioPlaybackDevice> {
    return std::make_unique<AudioPlaybackDeviceEmulation>();
  };
  AudioDriverTable::Set(AudioDriverType::Emulation, std::move(hooks));
  return true;
}();

}  // namespace

}  // namespace media
