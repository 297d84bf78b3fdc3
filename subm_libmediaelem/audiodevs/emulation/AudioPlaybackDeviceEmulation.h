#pragma once
// media::AudioPlaybackDeviceEmulation ("Null"): a playback device of driver
// Emulation that throws its audio away. A sync manager of its own ticks once
// per period; each tick asks the buffer callback (with a buffer over the
// device's scratch block) or the data (source) callback for one period and
// discards what it gets, and the sample position grows by a period.
//
// Life cycle: Created -> Init -> Initialized -> Start -> Started -> Stop
// (clears both callbacks) -> Initialized -> Deinit -> Created; the
// destructor stops and unregisters.
//
// Failures: Init and Start return ErrInfo values ("SampleFrequency=0",
// "PeriodSizeSamples=0", the sync manager's errors).
//
// Thread affinity: as for the emulated capture device: the tick on the sync
// manager's thread, the rest on the owner's; the device mutex guards the
// state changes and the callbacks. The tick allocates nothing.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "audiodevs/IAudioDevice.h"
#include "core/SyncInterfaces.h"

namespace media {

class AudioPlaybackDeviceEmulation : public IAudioPlaybackDevice, public Network::ISyncTarget {
 public:
  AudioPlaybackDeviceEmulation();
  ~AudioPlaybackDeviceEmulation() override;
  AudioPlaybackDeviceEmulation(const AudioPlaybackDeviceEmulation&) = delete;
  AudioPlaybackDeviceEmulation& operator=(const AudioPlaybackDeviceEmulation&) = delete;

  ErrInfo Init(const AudioDeviceInitSettings& settings) override;
  void Deinit() override;
  ErrInfo Start() override;
  void Stop() override;
  bool IsStarted() override;
  AudioDeviceState GetState() override { return state_.load(std::memory_order_acquire); }
  uint32_t GetPeriodSizeSamples() override { return period_; }
  uint32_t GetSampleRate() override { return settings_.format.GetSampleFreq(); }
  void SetBufferCallback(AudioBufferCallback callback) override;
  void SetDataCallback(AudioPlaybackDataCallback callback) override;
  void SetDrainedCallback(AudioDrainedCallback) override {}
  void SetStateCallback(AudioDeviceStateCallback) override {}
  uint32_t GetBufferSizeSamples() override { return settings_.bufferSizeSamples; }
  uint64_t GetSamplePosition() override { return samplePosition_.load(std::memory_order_relaxed); }

  void OnSync(Network::ISyncSource* source, int64_t position, uint32_t frequency) override;

 private:
  std::atomic<AudioDeviceState> state_{AudioDeviceState::Created};
  AudioPlaybackDataCallback sourceCallback_;
  AudioBufferCallback bufferCallback_;
  AudioBufferPtr playbackBuffer_;
  std::atomic<uint64_t> samplePosition_{0};
  AudioDeviceInitSettings settings_;
  std::vector<uint8_t> scratch_;
  std::mutex mutex_;
  uint32_t period_ = 0;
  uint32_t bytesPerPeriod_ = 0;
  std::shared_ptr<Network::ISyncManager> syncManager_;
};

}  // namespace media
