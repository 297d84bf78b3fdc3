#pragma once
// media::AudioCaptureDeviceAsio: a capture device of driver ASIO. It holds
// no buffers or threads: Init initialises the process's ASIO wrapper for the
// named driver (or joins it when the playback side runs it already) with the
// driver inputs of the settings' channel ranges; Start registers the
// device's sink with the wrapper, which calls it on the driver's thread once
// per driver period with interleaved 32-bit float at the stream's rate. The
// period goes to the buffer callback (one buffer object re-pointed at the
// wrapper's data, no copy) or the data callback.
//
// Life cycle: Created -> Init -> Initialized -> Start -> Started -> Stop ->
// Initialized -> Deinit -> Created; the destructor stops and de-initialises.
//
// Failures: Init and Start return ErrInfo values; no state callback is
// called.
//
// Thread affinity: Init, Start, Stop, Deinit and the setters on the owner's
// thread (callbacks are set before Start); the sink runs on the driver's
// thread under the wrapper's lock. The state is an atomic: Start sets
// Started after registering, Stop sets Initialized before unregistering, so
// a call that sees another state does nothing.

#include "audiodevs/IAudioDevice.h"
#include "audiodevs/asio/AsioDeviceCore.h"

namespace media {

class AudioCaptureDeviceAsio : public IAudioCaptureDevice {
 public:
  AudioCaptureDeviceAsio() = default;
  ~AudioCaptureDeviceAsio() override { core_.Deinit(); }
  AudioCaptureDeviceAsio(const AudioCaptureDeviceAsio&) = delete;
  AudioCaptureDeviceAsio& operator=(const AudioCaptureDeviceAsio&) = delete;

  ErrInfo Init(const AudioDeviceInitSettings& settings) override;
  void Deinit() override { core_.Deinit(); }
  ErrInfo Start() override;
  void Stop() override { core_.Stop(); }
  bool IsStarted() override { return core_.IsStarted(); }
  AudioDeviceState GetState() override { return core_.GetState(); }
  uint32_t GetPeriodSizeSamples() override { return core_.GetPeriodSizeSamples(); }
  uint32_t GetSampleRate() override { return core_.GetSampleRate(); }
  void SetBufferCallback(AudioBufferCallback callback) override { bufferCallback_ = std::move(callback); }
  void SetDataCallback(AudioCaptureDataCallback callback) override { dataCallback_ = std::move(callback); }
  void SetStateCallback(AudioDeviceStateCallback) override {}
  uint32_t GetBufferSizeSamples() override { return core_.GetBufferSizeSamples(); }
  uint64_t GetSamplePosition() override { return core_.GetSamplePosition(); }

 private:
  void OnData(unsigned char* data, unsigned long long bytes);

  AsioDeviceCore core_{true};
  AudioBufferCallback bufferCallback_;
  AudioCaptureDataCallback dataCallback_;
};

}  // namespace media
