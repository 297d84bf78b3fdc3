#pragma once
// media::AudioPlaybackDeviceWinmm: a playback device of driver Platform, over
// the wave layer (ALSA). It owns a ring of wave buffers of one period each
// and a data thread (AudioDataProc) that fills free buffers from the buffer
// callback (which writes straight into the wave buffer) or the data
// (source) callback and writes them to the wave device. A source that gives
// less than a period ends the stream: what it gave is played, the device is
// Draining until every written buffer has come back, then Initialized again
// with one call of the drained callback.
//
// Life cycle: Created -> Init (opens the device, starts the data thread) ->
// Initialized -> Start -> Started (-> Draining -> Initialized) -> Stop ->
// Initialized -> Deinit -> Created. The destructor de-initialises.
//
// Failures: Init and Start return ErrInfo values; a failed write frees the
// buffer and is retried after a pause, without a report.
//
// Thread affinity: Init, Deinit, Start, Stop and the setters come from the
// owner's thread. The data thread holds the device mutex except while it
// waits, so the callbacks run on it with the mutex held; the wave layer's
// callback only signals the data thread's wake-up event.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audiodevs/IAudioDevice.h"
#include "audiodevs/winmm/WaveAlsa.h"
#include "core/Waiter.h"

namespace media {

class AudioPlaybackDeviceWinmm : public IAudioPlaybackDevice {
 public:
  AudioPlaybackDeviceWinmm();
  ~AudioPlaybackDeviceWinmm() override;
  AudioPlaybackDeviceWinmm(const AudioPlaybackDeviceWinmm&) = delete;
  AudioPlaybackDeviceWinmm& operator=(const AudioPlaybackDeviceWinmm&) = delete;

  ErrInfo Init(const AudioDeviceInitSettings& settings) override;
  void Deinit() override;
  ErrInfo Start() override;
  void Stop() override;
  bool IsStarted() override;
  AudioDeviceState GetState() override { return state_.load(std::memory_order_acquire); }
  uint32_t GetPeriodSizeSamples() override { return period_; }
  uint32_t GetSampleRate() override { return waveFormat_.samplesPerSec; }
  void SetBufferCallback(AudioBufferCallback callback) override;
  void SetDataCallback(AudioPlaybackDataCallback callback) override;
  void SetDrainedCallback(AudioDrainedCallback callback) override;
  void SetStateCallback(AudioDeviceStateCallback) override {}
  uint32_t GetBufferSizeSamples() override { return settings_.bufferSizeSamples; }
  uint64_t GetSamplePosition() override { return framesPlayed_.load(std::memory_order_relaxed); }
  // What the wave layer holds ahead of the period, as it said just before
  // the period was asked for (ALSA's own delay included).
  uint32_t GetOutputDelaySamples() override { return outputDelay_.load(std::memory_order_relaxed); }

  // For tests and diagnostics.
  size_t GetRingSize() const { return ring_.size(); }
  uint32_t GetDeviceId() const { return deviceId_; }

 private:
  static void WaveProc(wave::WaveHandle* handle, wave::WaveMessage message, void* instance,
                       wave::WaveHeader* header);
  void AudioDataProc();
  void WaitUnlocked(std::unique_lock<std::mutex>& lock, int64_t timeoutMs);
  // Asks the sources for up to `capacity` bytes into `data`.
  uint32_t Source(uint8_t* data, uint32_t capacity);
  // Fills and writes free buffers; false when a write failed.
  bool Fill(size_t& fill);

  struct WaveBuffer {
    wave::WaveHeader header;  // bufferLength 0: free
    std::vector<uint8_t> block;
  };

  std::atomic<AudioDeviceState> state_{AudioDeviceState::Created};
  uint32_t deviceId_ = wave::kWaveMapper;
  wave::WaveFormatEx waveFormat_;
  wave::WaveHandle* handle_ = nullptr;
  std::vector<std::unique_ptr<WaveBuffer>> ring_;
  EventWaiter wake_;
  std::mutex mutex_;
  std::thread thread_;
  uint32_t period_ = 0;
  AudioBufferCallback bufferCallback_;
  AudioPlaybackDataCallback sourceCallback_;
  AudioDeviceInitSettings settings_;
  uint32_t bytesPerPeriod_ = 0;
  AudioDrainedCallback drainedCallback_;
  std::atomic<uint64_t> framesPlayed_{0};
  std::atomic<uint32_t> outputDelay_{0};
  uint32_t bytesPerFrame_ = 0;
  AudioBufferPtr playbackBuffer_;
};

}  // namespace media
