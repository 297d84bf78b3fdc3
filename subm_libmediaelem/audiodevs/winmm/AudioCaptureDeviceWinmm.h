#pragma once
// media::AudioCaptureDeviceWinmm: a capture device of driver Platform, over
// the wave layer (ALSA). It owns a ring of wave buffers of one period each
// and a data thread (AudioDataProc) that keeps the buffers queued with the
// wave device and hands each filled one to the buffer callback (without a
// copy: one buffer object is re-pointed at the wave buffer) or the data
// callback. When queueing a buffer fails it reports the failure once to the
// state callback, resets the device and retries every 500 ms in state
// Recovery; the first success is reported and the state is Started again.
//
// Life cycle: Created -> Init (opens the device, starts the data thread) ->
// Initialized -> Start -> Started (<-> Recovery) -> Stop -> Initialized ->
// Deinit -> Created. The destructor de-initialises.
//
// Failures: Init and Start return ErrInfo values; queueing failures go to
// the state callback and the debug log.
//
// Thread affinity: Init, Deinit, Start, Stop and the setters come from the
// owner's thread. The data thread holds the device mutex except while it
// waits, so the callbacks run on it with the mutex held; the wave layer's
// callback only signals the data thread's wake-up event.
// GetSamplePosition, GetInputDelaySamples, IsStarted and GetState read
// atomics from any thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audiodevs/IAudioDevice.h"
#include "audiodevs/winmm/WaveAlsa.h"
#include "core/Waiter.h"
#include "diag/StatisticsPeriod.h"

namespace media {

class AudioCaptureDeviceWinmm : public IAudioCaptureDevice {
 public:
  AudioCaptureDeviceWinmm();
  ~AudioCaptureDeviceWinmm() override;
  AudioCaptureDeviceWinmm(const AudioCaptureDeviceWinmm&) = delete;
  AudioCaptureDeviceWinmm& operator=(const AudioCaptureDeviceWinmm&) = delete;

  ErrInfo Init(const AudioDeviceInitSettings& settings) override;
  void Deinit() override;
  ErrInfo Start() override;
  void Stop() override;
  bool IsStarted() override;
  AudioDeviceState GetState() override { return state_.load(std::memory_order_acquire); }
  uint32_t GetPeriodSizeSamples() override { return period_; }
  uint32_t GetSampleRate() override { return waveFormat_.samplesPerSec; }
  void SetBufferCallback(AudioBufferCallback callback) override;
  void SetDataCallback(AudioCaptureDataCallback callback) override;
  void SetStateCallback(AudioDeviceStateCallback callback) override;
  uint32_t GetBufferSizeSamples() override { return settings_.bufferSizeSamples; }
  uint64_t GetSamplePosition() override;
  // What ALSA held behind the last period handed on.
  uint32_t GetInputDelaySamples() override { return inputDelay_.load(std::memory_order_relaxed); }

  // For tests and diagnostics: the ring's buffer count, the wave device id
  // and the recovered overruns of the open device.
  size_t GetRingSize() const { return ring_.size(); }
  uint32_t GetDeviceId() const { return deviceId_; }
  uint64_t GetXrunCount();

 private:
  struct WaveBuffer {
    wave::WaveHeader header;
    bool queued = false;
    std::vector<uint8_t> block;
  };

  static void WaveProc(wave::WaveHandle* handle, wave::WaveMessage message, void* instance,
                       wave::WaveHeader* header);
  void AudioDataProc();
  // Waits for the wake-up event with the device mutex released.
  void WaitUnlocked(std::unique_lock<std::mutex>& lock, int64_t timeoutMs);
  void Deliver(WaveBuffer& buffer);
  // Passes the result of a header call through the error state; false on
  // failure (the device is reset and in Recovery then).
  bool DriverCall(int result, const wchar_t* call);
  void FreeRing();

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
  AudioCaptureDataCallback dataCallback_;
  AudioDeviceInitSettings settings_;
  std::atomic<uint64_t> capturedBytes_{0};
  std::atomic<uint32_t> inputDelay_{0};
  ErrorState errorState_{L"AudioCaptureDeviceWinmm::AudioDataProc"};
  AudioDeviceStateCallback stateCallback_;
  std::atomic<uint32_t> bytesPerFrame_{0};
  AudioBufferPtr captureBuffer_;
};

}  // namespace media
