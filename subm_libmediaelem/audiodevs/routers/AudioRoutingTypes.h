#pragma once
// The settings of a routing driver: which virtual devices its two routers
// offer (a bypass device of all channels, one stereo device per neighbouring
// channel pair, one mono device per channel, and devices given in full) and
// how each virtual channel is routed to a channel of the real device.
//
// Thread affinity: none; plain values.

#include <cstdint>
#include <string>
#include <vector>

#include "audiodevs/AudioDeviceTypes.h"

namespace media {

struct AudioChannelRoute {
  uint32_t virtualChannel = 0;
  uint32_t realChannel = 0;
  float gain = 1.0f;
};

struct AudioRoutingDeviceInfo {
  std::wstring name;
  std::vector<AudioChannelRoute> routes;
  uint32_t channels = 0;  // of the virtual device
};

struct AudioRouterConfig {
  bool bypass = false;
  bool mono = false;
  bool stereo = false;
  std::vector<AudioRoutingDeviceInfo> devices;
};

struct AudioRoutingSettings {
  uint32_t channels = 0;  // of the real device and the routers
  uint32_t sampleRate = 0;
  uint32_t periodSizeSamples = 0;
  uint32_t bufferSizeSamples = 0;
  // The real device: Capture or Playback; Undefined for a loopback driver.
  AudioDeviceType direction = AudioDeviceType::Undefined;
  AudioRouterConfig playback;
  AudioRouterConfig capture;
  std::wstring deviceName;  // the real device
  std::wstring routerName;  // prefix of the virtual device names
  // The real device carries a quarter of the channels at four times the rate
  // as 32-bit words tagged with their channel number.
  bool channelTagged = false;
};

// The format a router exchanges with the real device and its virtual devices.
struct AudioRouterFormat {
  uint32_t channels = 0;
  uint32_t sampleRate = 0;
  uint32_t periodSizeSamples = 0;
  uint32_t bufferSizeSamples = 0;
};

// What a router needs of a virtual capture device: once per period, on the
// real device's thread or the loopback tick and under the router's lock, it
// is handed one period of interleaved float samples with its own channel
// count; true when it took them (it runs).
class IRoutedCaptureDevice {
 public:
  static constexpr AudioDeviceType kDirection = AudioDeviceType::Capture;
  virtual ~IRoutedCaptureDevice() = default;
  virtual bool Deliver(float* samples, uint32_t frames) = 0;
};

// What a router needs of a virtual playback device: once per period it fills
// up to `frames` interleaved float frames of its own channel count and
// returns how many it produced (0 when it does not run).
class IRoutedPlaybackDevice {
 public:
  static constexpr AudioDeviceType kDirection = AudioDeviceType::Playback;
  virtual ~IRoutedPlaybackDevice() = default;
  virtual uint32_t Pull(float* samples, uint32_t frames) = 0;
};

}  // namespace media
