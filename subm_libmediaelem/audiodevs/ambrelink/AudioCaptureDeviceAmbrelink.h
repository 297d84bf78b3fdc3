#pragma once
// media::AudioCaptureDeviceAmbrelink: the capture device of driver Ambrelink.
// It uses some of the capture channels of a networked Ambrelink unit (the
// first ones, or those the settings' channel ranges name, as many as the
// format has channels) through the unit's shared connection
// (AudioDeviceAmbrelink.h), and hands each period of the unit (192 frames)
// converted to the user format to the buffer callback (preferred) or the
// data callback. The buffer is made at Start for one period and reused.
//
// Life cycle, failures and thread affinity: those of AmbrelinkFaceBase.h.
// Init fails with "Invalid init settings struct, must be
// AudioDeviceInitSettingsAmbrelink", "Invalid Ambrelink device Name: <name>
// (cannot find device info)" or "This Ambrelink device cannot record";
// Start with "Ambrelink capture device not initialized", "Ambrelink device
// does not support requested sample frequency" or "Number of channels
// mismatch for capture on Ambrelink device". The callbacks run on the
// unit's audio thread under the connection's data mutex: they must not call
// back into the device.

#include <vector>

#include "audiodevs/IAudioDevice.h"
#include "audiodevs/ambrelink/AmbrelinkFaceBase.h"
#include "audiodevs/ambrelink/AmbrelinkFaces.h"

namespace media {

class AudioCaptureDeviceAmbrelink : public IAudioCaptureDevice,
                                    public IAmbrelinkCaptureFace,
                                    public AmbrelinkFaceBase {
 public:
  explicit AudioCaptureDeviceAmbrelink(IAudioSystemInternal* system) : AmbrelinkFaceBase(system) {}
  ~AudioCaptureDeviceAmbrelink() override;

  ErrInfo Init(const AudioDeviceInitSettings& settings) override;
  void Deinit() override;
  ErrInfo Start() override;
  void Stop() override;
  bool IsStarted() override { return State() == AudioDeviceState::Started; }
  AudioDeviceState GetState() override { return State(); }
  uint32_t GetPeriodSizeSamples() override { return PeriodOfDevice(); }
  uint32_t GetSampleRate() override { return RateOfDevice(); }
  void SetBufferCallback(AudioBufferCallback callback) override;
  void SetDataCallback(AudioCaptureDataCallback callback) override;
  void SetStateCallback(AudioDeviceStateCallback) override {}
  uint32_t GetBufferSizeSamples() override { return bufferSizeSamples_; }
  uint64_t GetSamplePosition() override { return Position(); }

  // IAmbrelinkCaptureFace
  AudioDeviceState GetFaceState() override { return State(); }
  void PushDeviceData(const std::vector<float*>& channels, uint32_t frames) override;

 private:
  AudioBufferCallback bufferCallback_;
  AudioCaptureDataCallback dataCallback_;
  AudioBufferPtr buffer_;
  std::vector<const float*> channelPointers_;
};

}  // namespace media
