#pragma once
// media::IAudioSystem: what the program sees of the process-wide audio
// system (media::AudioSystem): device lists per driver, device and init
// settings creation by driver type, the choice of a format a device accepts,
// and the routing drivers. media::IAudioSystemInternal adds what the drivers
// themselves use: the shared connections of Ambrelink units, the routing
// drivers by virtual device name and the stored settings.
//
// Nothing here fails loudly: a driver without devices lists none, creates
// null, and FindDevice answers a NullDevice reference with an empty name.
//
// Thread affinity: every operation may be called from any thread.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audiodevs/AudioDeviceInitSettings.h"
#include "audiodevs/AudioDeviceRef.h"
#include "audiodevs/IAudioDevice.h"
#include "audiodevs/routers/AudioRoutingTypes.h"
#include "media/AudioFormat.h"

namespace Ambrelink {
struct DeviceInfoEx;
}

namespace media {

class AudioDeviceAmbrelink;
class AudioRoutingDriver;

struct AudioSystemSettings {
  std::vector<AudioRoutingSettings> routingDrivers;
  SinGenInfo defaultSinGen;
};

class IAudioSystem {
 public:
  virtual ~IAudioSystem() = default;
  // Stores the settings and adds one routing driver per entry, entering its
  // virtual devices in the routing tables (a name already there is
  // replaced). Always true.
  virtual bool CreateRoutingDriver(const AudioSystemSettings& settings) = 0;
  // Empties `out` and appends the devices of each driver in `drivers` (a
  // repeated driver once); `refresh` enumerates the installed devices anew.
  virtual void GetCaptureDevices(std::vector<AudioDeviceRef>& out, const std::vector<AudioDriverType>& drivers,
                                 bool refresh) = 0;
  virtual void GetPlaybackDevices(std::vector<AudioDeviceRef>& out, const std::vector<AudioDriverType>& drivers,
                                  bool refresh) = 0;
  // {"Default", direction, Platform}.
  virtual AudioDeviceRef MakeDefaultDeviceRef(AudioDeviceType direction) = 0;
  // {"null", direction, NullDevice}: the absence of a device.
  virtual AudioDeviceRef MakeNullDeviceRef(AudioDeviceType direction) = 0;
  // A new device of the driver, owned by the caller; null for a driver
  // without devices.
  virtual std::unique_ptr<IAudioCaptureDevice> CreateCaptureDevice(AudioDriverType driver) = 0;
  virtual std::unique_ptr<IAudioPlaybackDevice> CreatePlaybackDevice(AudioDriverType driver) = 0;
  // The listed device of that exact name and direction (Undefined: either)
  // among the drivers, in order; {"", direction, NullDevice} when none.
  virtual AudioDeviceRef FindDevice(const std::wstring& name, AudioDeviceType direction,
                                    const std::vector<AudioDriverType>& drivers, bool refresh) = 0;
  // The index of the first candidate format the device accepts, or -1.
  virtual int32_t CheckFormat(const std::vector<AudioFormat>& candidates, const AudioDeviceRef& ref) = 0;
  // The description of a known Ambrelink unit (found by a discovery, in use
  // or not), or empty.
  virtual std::shared_ptr<Ambrelink::DeviceInfoEx> GetAmbrelinkDevice(const std::wstring& name) = 0;
  // New settings of the driver's kind with their defaults (Emulation: the
  // current default tone); null for a value above 6.
  virtual std::shared_ptr<AudioDeviceInitSettings> CreateInitSettings(AudioDriverType driver) = 0;
};

class IAudioSystemInternal : public IAudioSystem {
 public:
  struct AmbrelinkOpen {
    std::shared_ptr<AudioDeviceAmbrelink> device;
    std::shared_ptr<Ambrelink::DeviceInfoEx> info;
  };

  // Counts one more user of the unit's shared connection and returns it
  // with the unit's description; both empty when the last discovery did not
  // see the unit.
  virtual AmbrelinkOpen OpenAmbrelinkDevice(const std::wstring& name) = 0;
  // Counts one user less; the last one releases the connection.
  virtual void CloseAmbrelinkDevice(const std::wstring& name) = 0;
  // The routing driver that offers the virtual device (capture routers first), or
  // empty.
  virtual std::shared_ptr<AudioRoutingDriver> FindRouter(const std::wstring& name) = 0;
  // The settings of the last CreateRoutingDriver (the default tone at first).
  virtual const AudioSystemSettings& GetSettings() = 0;
};

}  // namespace media
