// Registers the discovery of the Ambrelink units in the audio system's
// driver table. The entry's model factory stays empty until the unit models
// exist; the audio system then lists the units it finds but opens none.

#include "audiodevs/AudioDriverTable.h"
#include "audiodevs/IAmbrelinkDevice.h"

namespace media {

namespace {

const bool kRegistered = [] {
  AmbrelinkHooks hooks = AudioDriverTable::GetAmbrelink();
  hooks.findActiveDevices = [](std::vector<Ambrelink::DeviceInfoEx>& devices) {
    return Ambrelink::FindActiveDevices(devices);
  };
  AudioDriverTable::SetAmbrelink(std::move(hooks));
  return true;
}();

}  // namespace

}  // namespace media
