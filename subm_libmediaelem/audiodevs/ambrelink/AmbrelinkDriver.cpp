// Registers the Ambrelink units in the audio system's driver table: their
// discovery, the factory of their models, and the capture and playback
// devices of driver Ambrelink.

#include "audiodevs/AudioDriverTable.h"
#include "audiodevs/IAmbrelinkDevice.h"
#include "audiodevs/IAudioSystem.h"
#include "audiodevs/ambrelink/AudioCaptureDeviceAmbrelink.h"
#include "audiodevs/ambrelink/AudioPlaybackDeviceAmbrelink.h"

namespace media {

namespace {

const bool kRegistered = [] {
  AmbrelinkHooks hooks = AudioDriverTable::GetAmbrelink();
  hooks.findActiveDevices = [](std::vector<Ambrelink::DeviceInfoEx>& devices) {
    return Ambrelink::FindActiveDevices(devices);
  };
  hooks.createDevice = [](int32_t unitType, Network::INetManager* jsonNetManager,
                          Network::INetManager* rtpNetManager) {
    return Ambrelink::CreateDevice(unitType, jsonNetManager, rtpNetManager);
  };
  AudioDriverTable::SetAmbrelink(std::move(hooks));

  AudioDriverHooks devices = AudioDriverTable::Get(AudioDriverType::Ambrelink);
  devices.createCaptureDevice = [](IAudioSystemInternal& system) -> std::unique_ptr<IAudioCaptureDevice> {
    return std::make_unique<AudioCaptureDeviceAmbrelink>(&system);
  };
  devices.createPlaybackDevice = [](IAudioSystemInternal& system) -> std::unique_ptr<IAudioPlaybackDevice> {
    return std::make_unique<AudioPlaybackDeviceAmbrelink>(&system);
  };
  AudioDriverTable::Set(AudioDriverType::Ambrelink, std::move(devices));
  return true;
}();

}  // namespace

}  // namespace media
