#pragma once
// The virtual devices of driver type Router: media::AudioCaptureRoutingDevice
// and media::AudioPlaybackRoutingDevice each stand for one device that a
// routing driver's router offers (for instance "<router>:mono(03)") and
// behave towards their user like any capture or playback device. They have
// no clock of their own: the router calls them once per period, on the real
// device's data thread or the loopback tick, to hand over (Deliver) or to
// collect (Pull) one period of interleaved 32-bit float audio of their own
// channel count, which they pass on to the buffer callback (a buffer laid
// over the router's block, no copy) or else the data callback.
//
// The format must be interleaved PCM32Float with the device's channel count
// at the router's rate; Init checks it ("Incorrect format", "Incorrect number
// of channels", "Incorrect AudioCodecType", "Incorrect sample rate"). Init
// finds the driver by the settings' name through the audio system ("Cannot
// init: Can not get audio router") and registers with its router, which makes
// the driver open the real device; Start, Stop and Deinit are told to the
// router as well, and the driver follows the highest state of its devices.
//
// Life cycle: Created -> Init -> Initialized -> Start -> Started -> Stop ->
// Initialized -> Deinit -> Created; Deinit from Started stops first, and the
// destructor de-initialises. A failed Init leaves the device Created and
// reset (no router, period and rate 0), so Init can be tried again.
// Callbacks survive Stop and Deinit.
//
// Thread affinity: Init, Deinit, Start, Stop and the setters come from the
// owner's thread. Deliver and Pull run on the router's data thread under the
// router's device lock, so a device cannot be removed while the router calls
// it; they take the device's callback mutex, which the setters take too.
// The state and the sample position are atomics read from any thread.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "audiodevs/IAudioDevice.h"
#include "audiodevs/routers/AudioRouter.h"
#include "audiodevs/routers/AudioRoutingTypes.h"
#include "core/ErrInfo.h"
#include "media/AudioBuffer.h"

namespace media {

class IAudioSystemInternal;
class AudioCaptureRoutingDevice;
class AudioRoutingDriver;
class AudioPlaybackRoutingDevice;

// The common part of both directions: the router, the device's entry in it,
// the settings, the state and the sample position, and the steps of Init,
// Start, Stop and Deinit.
template <class Router, class Derived>
class AudioRoutingDevice {
 public:
  virtual ~AudioRoutingDevice() = default;
  AudioRoutingDevice(const AudioRoutingDevice&) = delete;
  AudioRoutingDevice& operator=(const AudioRoutingDevice&) = delete;

 protected:
  explicit AudioRoutingDevice(IAudioSystemInternal* system) : system_(system) {}

  ErrInfo _Init(const AudioDeviceInitSettings& settings);
  ErrInfo _Start();
  void _Stop();
  void _Deinit();

  uint32_t RouterPeriod() const { return router_ ? router_->GetFormat().periodSizeSamples : 0; }
  uint32_t RouterRate() const { return router_ ? router_->GetFormat().sampleRate : 0; }
  uint32_t RouterBuffer() const { return router_ ? router_->GetFormat().bufferSizeSamples : 0; }
  // Lays the device's buffer over `samples` (frames of the device's
  // channels), time-stamped with the sample position; null when no buffer
  // can be made for the format.
  AudioBufferPtr WrapBlock(float* samples, uint32_t frames);
  void AdvancePosition(uint32_t frames) { position_.fetch_add(frames, std::memory_order_relaxed); }
  bool IsRunning() const { return state_.load(std::memory_order_acquire) == AudioDeviceState::Started; }

  IAudioSystemInternal* const system_;
  // Kept alive by the audio system once found.
  AudioRoutingDriver* driver_ = nullptr;
  Router* router_ = nullptr;
  AudioRoutingDeviceInfo info_;
  AudioDeviceInitSettings settings_;
  std::atomic<int64_t> position_{0};
  std::atomic<AudioDeviceState> state_{AudioDeviceState::Created};
  AudioBufferPtr buffer_;
  // Guards the callbacks of the derived class against the setters.
  std::mutex callbackMutex_;

 private:
  void Reset();
};

class AudioCaptureRoutingDevice : public IAudioCaptureDevice,
                                  public IRoutedCaptureDevice,
                                  public AudioRoutingDevice<AudioCaptureRouter, AudioCaptureRoutingDevice> {
 public:
  explicit AudioCaptureRoutingDevice(IAudioSystemInternal* system) : AudioRoutingDevice(system) {}
  ~AudioCaptureRoutingDevice() override;

  ErrInfo Init(const AudioDeviceInitSettings& settings) override { return _Init(settings); }
  void Deinit() override { _Deinit(); }
  ErrInfo Start() override { return _Start(); }
  void Stop() override { _Stop(); }
  bool IsStarted() override { return IsRunning(); }
  AudioDeviceState GetState() override { return state_.load(std::memory_order_acquire); }
  uint32_t GetPeriodSizeSamples() override { return RouterPeriod(); }
  uint32_t GetSampleRate() override { return RouterRate(); }
  void SetBufferCallback(AudioBufferCallback callback) override;
  void SetDataCallback(AudioCaptureDataCallback callback) override;
  void SetStateCallback(AudioDeviceStateCallback) override {}
  uint32_t GetBufferSizeSamples() override { return RouterBuffer(); }
  uint64_t GetSamplePosition() override { return uint64_t(position_.load(std::memory_order_relaxed)); }

  // One period from the router; false when not started or empty.
  bool Deliver(float* samples, uint32_t frames) override;

  // The router a capture device registers with.
  static AudioCaptureRouter& SelectRouter(AudioRoutingDriver& driver);

 private:
  AudioCaptureDataCallback dataCallback_;
  AudioBufferCallback bufferCallback_;
};

class AudioPlaybackRoutingDevice : public IAudioPlaybackDevice,
                                   public IRoutedPlaybackDevice,
                                   public AudioRoutingDevice<AudioPlaybackRouter, AudioPlaybackRoutingDevice> {
 public:
  explicit AudioPlaybackRoutingDevice(IAudioSystemInternal* system) : AudioRoutingDevice(system) {}
  ~AudioPlaybackRoutingDevice() override;

  ErrInfo Init(const AudioDeviceInitSettings& settings) override { return _Init(settings); }
  void Deinit() override { _Deinit(); }
  ErrInfo Start() override { return _Start(); }
  void Stop() override { _Stop(); }
  bool IsStarted() override { return IsRunning(); }
  AudioDeviceState GetState() override { return state_.load(std::memory_order_acquire); }
  uint32_t GetPeriodSizeSamples() override { return RouterPeriod(); }
  uint32_t GetSampleRate() override { return RouterRate(); }
  void SetBufferCallback(AudioBufferCallback callback) override;
  void SetDataCallback(AudioPlaybackDataCallback callback) override;
  void SetDrainedCallback(AudioDrainedCallback) override {}
  void SetStateCallback(AudioDeviceStateCallback) override {}
  uint32_t GetBufferSizeSamples() override { return RouterBuffer(); }
  uint64_t GetSamplePosition() override { return uint64_t(position_.load(std::memory_order_relaxed)); }
  // The delay of the real device behind a driver in device mode, as it was
  // when the router last pulled.
  uint32_t GetOutputDelaySamples() override { return outputDelay_.load(std::memory_order_relaxed); }

  // Fills up to `frames` frames for the router; the frames produced.
  uint32_t Pull(float* samples, uint32_t frames) override;

  static AudioPlaybackRouter& SelectRouter(AudioRoutingDriver& driver);

 private:
  AudioPlaybackDataCallback sourceCallback_;
  AudioBufferCallback bufferCallback_;
  std::atomic<uint32_t> outputDelay_{0};
};

}  // namespace media
