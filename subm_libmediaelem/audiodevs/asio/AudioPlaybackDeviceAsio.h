#pragma once
// media::AudioPlaybackDeviceAsio: a playback device of driver ASIO, the
// counterpart of AudioCaptureDeviceAsio on the driver outputs. Its source is
// asked once per driver period for a period of interleaved 32-bit float at
// the stream's rate (the buffer callback writes straight into the wrapper's
// mix block); a source that gives less than asked moves the device to
// Draining, where it gives nothing more until Stop.
//
// Life cycle, failures and thread affinity as for AudioCaptureDeviceAsio.

#include "audiodevs/IAudioDevice.h"
#include "audiodevs/asio/AsioDeviceCore.h"

namespace media {

class AudioPlaybackDeviceAsio : public IAudioPlaybackDevice {
 public:
  AudioPlaybackDeviceAsio() = default;
  ~AudioPlaybackDeviceAsio() override { core_.Deinit(); }
  AudioPlaybackDeviceAsio(const AudioPlaybackDeviceAsio&) = delete;
  AudioPlaybackDeviceAsio& operator=(const AudioPlaybackDeviceAsio&) = delete;

  ErrInfo Init(const AudioDeviceInitSettings& settings) override;
  void Deinit() override { core_.Deinit(); }
  ErrInfo Start() override;
  void Stop() override { core_.Stop(); }
  bool IsStarted() override { return core_.IsStarted(); }
  AudioDeviceState GetState() override { return core_.GetState(); }
  uint32_t GetPeriodSizeSamples() override { return core_.GetPeriodSizeSamples(); }
  uint32_t GetSampleRate() override { return core_.GetSampleRate(); }
  void SetBufferCallback(AudioBufferCallback callback) override { bufferCallback_ = std::move(callback); }
  void SetDataCallback(AudioPlaybackDataCallback callback) override { sourceCallback_ = std::move(callback); }
  void SetDrainedCallback(AudioDrainedCallback) override {}
  void SetStateCallback(AudioDeviceStateCallback) override {}
  uint32_t GetBufferSizeSamples() override { return core_.GetBufferSizeSamples(); }
  uint64_t GetSamplePosition() override { return core_.GetSamplePosition(); }

 private:
  unsigned long long OnData(unsigned char* data, unsigned long long bytes);

  AsioDeviceCore core_{false};
  AudioBufferCallback bufferCallback_;
  AudioPlaybackDataCallback sourceCallback_;
};

}  // namespace media
