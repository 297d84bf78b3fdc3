#pragma once
// media::AudioPlaybackDeviceAmbrelink: the playback device of driver
// Ambrelink. Each period of the unit (192 frames) it asks the buffer
// callback (preferred) or the source callback for audio in the user format,
// converts it to planar 32-bit float (not when the user format is that
// already) and writes its channels into the unit's playback blocks of the
// channels it uses (the first ones, or those the settings' channel ranges
// name); the unit's other channels play silence. When a period comes short,
// the rest is silence and the device drains: it asks no more and is no
// longer started until Stop and Start.
//
// Life cycle, failures and thread affinity: those of AmbrelinkFaceBase.h.
// Init fails with "Invalid init settings struct, must be
// AudioDeviceInitSettingsAmbrelink", "Invalid Ambrelink device Name: <name>
// (cannot find device info)" or "This Ambrelink device cannot play"; Start
// with "Ambrelink playback device not initialized", "Ambrelink device does
// not support requested sample frequency" or "Number of channels mismatch
// for playback on Ambrelink device". The callbacks run on the unit's audio
// thread under the connection's data mutex: they must not call back into
// the device.

#include <vector>

#include "audiodevs/IAudioDevice.h"
#include "audiodevs/ambrelink/AmbrelinkFaceBase.h"
#include "audiodevs/ambrelink/AmbrelinkFaces.h"

namespace media {

class AudioPlaybackDeviceAmbrelink : public IAudioPlaybackDevice,
                                     public IAmbrelinkPlaybackFace,
                                     public AmbrelinkFaceBase {
 public:
  explicit AudioPlaybackDeviceAmbrelink(IAudioSystemInternal* system) : AmbrelinkFaceBase(system) {}
  ~AudioPlaybackDeviceAmbrelink() override;

  ErrInfo Init(const AudioDeviceInitSettings& settings) override;
  void Deinit() override;
  ErrInfo Start() override;
  void Stop() override;
  bool IsStarted() override { return State() == AudioDeviceState::Started; }
  AudioDeviceState GetState() override { return State(); }
  uint32_t GetPeriodSizeSamples() override { return PeriodOfDevice(); }
  uint32_t GetSampleRate() override { return RateOfDevice(); }
  void SetBufferCallback(AudioBufferCallback callback) override;
  void SetDataCallback(AudioPlaybackDataCallback callback) override;
  void SetDrainedCallback(AudioDrainedCallback) override {}
  void SetStateCallback(AudioDeviceStateCallback) override {}
  uint32_t GetBufferSizeSamples() override { return bufferSizeSamples_; }
  uint64_t GetSamplePosition() override { return Position(); }

  // IAmbrelinkPlaybackFace
  AudioDeviceState GetFaceState() override { return State(); }
  void PullDeviceData(const std::vector<float*>& channels, uint32_t frames) override;

 private:
  AudioBufferCallback bufferCallback_;
  AudioPlaybackDataCallback dataCallback_;
  // One period in planar 32-bit float, and in the user format when that is
  // another.
  AudioBufferPtr planar_;
  AudioBufferPtr user_;
};

}  // namespace media
