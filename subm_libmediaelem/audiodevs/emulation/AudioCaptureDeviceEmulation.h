#pragma once
// media::AudioCaptureDeviceEmulation ("Sinus"): a capture device of driver
// Emulation that needs no sound hardware. A sync manager of its own ticks
// once per period (sample rate / period ticks a second); each tick hands one
// period of a sine test tone to the buffer callback (a new pooled buffer) or
// the data callback (one reused scratch block), and the sample position
// grows by a period also without a callback. The tone comes from the Emulation
// settings, or from the audio system's default tone for other settings.
//
// Life cycle: Created -> Init (registers with the sync manager) ->
// Initialized -> Start (starts it) -> Started -> Stop (stops it, clears both
// callbacks) -> Initialized -> Deinit -> Created. The destructor stops and
// unregisters.
//
// Failures: Init and Start return ErrInfo values ("SampleFrequency=0",
// "PeriodSizeSamples=0", "SinGenInfo.Frequency=0", the sync manager's
// errors); nothing else is reported.
//
// Thread affinity: the tick runs on the sync manager's thread; Init, Start,
// Stop, Deinit and the setters on the owner's thread. The device mutex
// guards the state changes, the callbacks and the generator; Stop stops the
// sync manager (joining its thread) before it takes the mutex.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "audiodevs/IAudioDevice.h"
#include "core/SyncInterfaces.h"
#include "dsp/AudioSinGen.h"

namespace media {

class IAudioSystemInternal;

class AudioCaptureDeviceEmulation : public IAudioCaptureDevice, public Network::ISyncTarget {
 public:
  // `system` (may be null) gives the default tone.
  explicit AudioCaptureDeviceEmulation(IAudioSystemInternal* system);
  ~AudioCaptureDeviceEmulation() override;
  AudioCaptureDeviceEmulation(const AudioCaptureDeviceEmulation&) = delete;
  AudioCaptureDeviceEmulation& operator=(const AudioCaptureDeviceEmulation&) = delete;

  ErrInfo Init(const AudioDeviceInitSettings& settings) override;
  void Deinit() override;
  ErrInfo Start() override;
  void Stop() override;
  bool IsStarted() override;
  AudioDeviceState GetState() override { return state_.load(std::memory_order_acquire); }
  uint32_t GetPeriodSizeSamples() override { return period_; }
  uint32_t GetSampleRate() override { return settings_.format.GetSampleFreq(); }
  void SetBufferCallback(AudioBufferCallback callback) override;
  void SetDataCallback(AudioCaptureDataCallback callback) override;
  void SetStateCallback(AudioDeviceStateCallback) override {}
  uint32_t GetBufferSizeSamples() override { return settings_.bufferSizeSamples; }
  uint64_t GetSamplePosition() override { return samplePosition_.load(std::memory_order_relaxed); }

  // One period, on the sync manager's thread.
  void OnSync(Network::ISyncSource* source, int64_t position, uint32_t frequency) override;

  // The tone in use after Init.
  SinGenInfo GetSinGen() const { return settings_.sinGen; }

 private:
  std::atomic<AudioDeviceState> state_{AudioDeviceState::Created};
  IAudioSystemInternal* const system_;
  AudioCaptureDataCallback dataCallback_;
  AudioBufferCallback bufferCallback_;
  std::unique_ptr<dsp::AUDIO_SIN_GEN> generator_;
  std::atomic<uint64_t> samplePosition_{0};
  AudioDeviceInitSettingsEmulation settings_;
  std::mutex mutex_;
  uint32_t period_ = 0;
  uint32_t bytesPerPeriod_ = 0;
  uint32_t bitsPerSample_ = 0;
  std::shared_ptr<Network::ISyncManager> syncManager_;
  std::vector<uint8_t> scratch_;
};

}  // namespace media
