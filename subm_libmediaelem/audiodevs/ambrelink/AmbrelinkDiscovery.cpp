// Registers the discovery of the Ambrelink units and the factory of their
// models in the audio system's driver table.

#include "audiodevs/AudioDriverTable.h"
#include "audiodevs/IAmbrelinkDevice.h"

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
  return true;
}();

}  // namespace

}  // namespace media
