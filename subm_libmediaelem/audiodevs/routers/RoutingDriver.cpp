// Registers the routing devices (driver Router) in the audio system's driver
// table. Their names are listed by the audio system's routing tables, so the
// entry makes devices only.

#include "audiodevs/AudioDriverTable.h"
#include "audiodevs/IAudioSystem.h"
#include "audiodevs/routers/AudioRoutingDevice.h"

namespace media {

namespace {

const bool kRegistered = [] {
  AudioDriverHooks hooks;
  hooks.createCaptureDevice = [](IAudioSystemInternal& system) -> std::unique_ptr<IAudioCaptureDevice> {
    return std::make_unique<AudioCaptureRoutingDevice>(&system);
  };
  hooks.createPlaybackDevice = [](IAudioSystemInternal& system) -> std::unique_ptr<IAudioPlaybackDevice> {
    return std::make_unique<AudioPlaybackRoutingDevice>(&system);
  };
  AudioDriverTable::Set(AudioDriverType::Router, std::move(hooks));
  return true;
}();

}  // namespace

}  // namespace media
