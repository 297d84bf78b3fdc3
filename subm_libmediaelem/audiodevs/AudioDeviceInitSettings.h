#pragma once
// What an audio device is initialised with: the device's name, the stream
// format, the buffering and the period, and for three drivers an extension
// with their own fields (ASIO channel ranges, Ambrelink ports and channel
// ranges, the emulated tone). The audio system makes the right kind for a
// driver (CreateInitSettings); drivers reach their extension only through
// the As... operations, which answer null for any other kind.
//
// Life cycle: owned through a std::shared_ptr to the base; the last owner
// destroys the whole object. Copyable values otherwise.
//
// Thread affinity: none; plain values.

#include <cstdint>
#include <string>
#include <vector>

#include "media/AudioFormat.h"

namespace media {

// The test tone of the emulated capture device.
struct SinGenInfo {
  int32_t Frequency = 1000;  // Hz
  double GainDb = 0.0;
};

// An inclusive range of zero-based device channel numbers.
struct AudioChannelRange {
  int32_t first = 0;
  int32_t last = 0;
};

class AudioDeviceInitSettingsASIO;
class AudioDeviceInitSettingsAmbrelink;
class AudioDeviceInitSettingsEmulation;

class AudioDeviceInitSettings {
 public:
  AudioDeviceInitSettings() = default;
  AudioDeviceInitSettings(const AudioDeviceInitSettings&) = default;
  AudioDeviceInitSettings& operator=(const AudioDeviceInitSettings&) = default;
  virtual ~AudioDeviceInitSettings() = default;

  virtual const AudioDeviceInitSettingsASIO* AsASIO() const { return nullptr; }
  virtual AudioDeviceInitSettingsASIO* AsASIO() { return nullptr; }
  virtual const AudioDeviceInitSettingsAmbrelink* AsAmbrelink() const { return nullptr; }
  virtual AudioDeviceInitSettingsAmbrelink* AsAmbrelink() { return nullptr; }
  virtual const AudioDeviceInitSettingsEmulation* AsEmulation() const { return nullptr; }
  virtual AudioDeviceInitSettingsEmulation* AsEmulation() { return nullptr; }

  std::wstring name;  // the device to open
  AudioFormat format;
  uint32_t bufferSizeSamples = 0;     // whole buffering, frames
  uint32_t periodReqSizeSamples = 0;  // frames per callback
  bool sizesGiven = false;            // set by callers that fill both sizes; no driver reads it
  bool realtimePriority = true;       // the wave drivers' data threads run time-critical
};

class AudioDeviceInitSettingsASIO : public AudioDeviceInitSettings {
 public:
  const AudioDeviceInitSettingsASIO* AsASIO() const override { return this; }
  AudioDeviceInitSettingsASIO* AsASIO() override { return this; }

  // The driver channels that carry the stream; together as many as the
  // format has channels.
  std::vector<AudioChannelRange> channels;
};

class AudioDeviceInitSettingsAmbrelink : public AudioDeviceInitSettings {
 public:
  const AudioDeviceInitSettingsAmbrelink* AsAmbrelink() const override { return this; }
  AudioDeviceInitSettingsAmbrelink* AsAmbrelink() override { return this; }

  uint16_t localPort = 0;   // 0: chosen at random
  uint16_t localPort2 = 0;  // 0: localPort + 2
  std::vector<AudioChannelRange> channels;
};

class AudioDeviceInitSettingsEmulation : public AudioDeviceInitSettings {
 public:
  const AudioDeviceInitSettingsEmulation* AsEmulation() const override { return this; }
  AudioDeviceInitSettingsEmulation* AsEmulation() override { return this; }

  SinGenInfo sinGen;
};

}  // namespace media
