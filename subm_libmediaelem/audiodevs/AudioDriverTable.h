#pragma once
// The one table through which the audio system reaches its drivers: per
// driver type, how to make a capture and a playback device, how to list the
// installed devices and (wave devices) how to probe formats; and for the
// Ambrelink units how to discover them and how to make the object of a
// unit's model. Each driver registers its entry from a static initialiser of
// its own sources (programs link the media library whole); an entry that is
// not registered makes, lists, finds and probes nothing.
//
// Tests put their own devices in place with a Replacement, which restores
// the previous entry when it goes:
//
//   media::AudioDriverTable::Replacement emulation(media::AudioDriverType::Emulation, myHooks);
//
// Thread affinity: any thread. Entries are copied out under the table's
// lock, so a caller never runs a hook while holding it; hooks themselves may
// be called from several threads at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "audiodevs/AudioDeviceRef.h"
#include "core/ErrInfo.h"

namespace Ambrelink {
class IDevice;
struct DeviceInfoEx;
}  // namespace Ambrelink

namespace Network {
class INetManager;
}

namespace media {

class AudioFormat;
class IAudioCaptureDevice;
class IAudioPlaybackDevice;
class IAudioSystemInternal;

struct AudioDriverHooks {
  // A new device; null when the driver cannot make one.
  std::function<std::unique_ptr<IAudioCaptureDevice>(IAudioSystemInternal& system)> createCaptureDevice;
  std::function<std::unique_ptr<IAudioPlaybackDevice>(IAudioSystemInternal& system)> createPlaybackDevice;
  // Append the installed devices of one direction to the list.
  std::function<void(std::vector<AudioDeviceRef>& list)> listCaptureDevices;
  std::function<void(std::vector<AudioDeviceRef>& list)> listPlaybackDevices;
  // The index of the first candidate the device accepts, or -1.
  std::function<int32_t(const std::vector<AudioFormat>& candidates, const AudioDeviceRef& ref)> probeFormat;
};

struct AmbrelinkHooks {
  // Fills the list with the units found on the local networks.
  std::function<ErrInfo(std::vector<Ambrelink::DeviceInfoEx>& devices)> findActiveDevices;
  // The object of the unit type's model over the two network managers (not
  // owned; they outlive it); null for an unknown type.
  std::function<std::unique_ptr<Ambrelink::IDevice>(int32_t unitType, Network::INetManager* jsonNetManager,
                                                    Network::INetManager* rtpNetManager)>
      createDevice;
};

class AudioDriverTable {
 public:
  // The entry of a driver type (empty hooks when none is registered).
  static AudioDriverHooks Get(AudioDriverType driver);
  // Registers the entry of a driver type and returns the previous one.
  static AudioDriverHooks Set(AudioDriverType driver, AudioDriverHooks hooks);
  static AmbrelinkHooks GetAmbrelink();
  static AmbrelinkHooks SetAmbrelink(AmbrelinkHooks hooks);

  // Replaces one entry for the life of the object.
  class Replacement {
   public:
    Replacement(AudioDriverType driver, AudioDriverHooks hooks) : driver_(driver), previous_(Set(driver, std::move(hooks))) {}
    ~Replacement() { Set(driver_, std::move(previous_)); }
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

   private:
    AudioDriverType driver_;
    AudioDriverHooks previous_;
  };

  class AmbrelinkReplacement {
   public:
    explicit AmbrelinkReplacement(AmbrelinkHooks hooks) : previous_(SetAmbrelink(std::move(hooks))) {}
    ~AmbrelinkReplacement() { SetAmbrelink(std::move(previous_)); }
    AmbrelinkReplacement(const AmbrelinkReplacement&) = delete;
    AmbrelinkReplacement& operator=(const AmbrelinkReplacement&) = delete;

   private:
    AmbrelinkHooks previous_;
  };
};

}  // namespace media
