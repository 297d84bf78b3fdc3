#pragma once
// media::AsioDeviceCore: what the ASIO capture and playback devices share:
// the device's state, its holder of the process's ASIO wrapper, the stream
// format, the frames counter, the device buffer that is re-pointed at the
// wrapper's block each period, and the key under which the device's data
// function is registered with the wrapper; and the steps of Init, Start,
// Stop and Deinit around them. The devices add their callbacks and their
// data function.
//
// Failures: Init and Start return the device's ErrInfo with the texts of the
// ASIO devices; nothing is reported through a state callback.
//
// Thread affinity: Init, Start, Stop and Deinit on the device owner's
// thread. The data function runs on the driver's thread under the wrapper's
// lock and reads the state without a lock of its own: Start sets Started
// only after registering, Stop sets Initialized before unregistering (which
// waits for the wrapper's lock), so a call that sees another state does
// nothing and none runs once Stop has returned.

#include <atomic>
#include <cstdint>
#include <functional>

#include "audiodevs/AudioDeviceInitSettings.h"
#include "audiodevs/IAudioDevice.h"
#include "audiodevs/asio/AudioDeviceAsio.h"
#include "core/ErrInfo.h"
#include "core/SharedInstance.h"
#include "media/AudioBuffer.h"

namespace media {

class AsioDeviceCore {
 public:
  // Registers the device's data function with the wrapper under `key` (-1
  // for a new one) and returns the wrapper's answer.
  using Register = std::function<int(IAudioDeviceAsio& wrapper, int key)>;

  explicit AsioDeviceCore(bool capture) : capture_(capture) {}
  ~AsioDeviceCore() { Deinit(); }
  AsioDeviceCore(const AsioDeviceCore&) = delete;
  AsioDeviceCore& operator=(const AsioDeviceCore&) = delete;

  // Checks the settings, initialises the wrapper for their driver (or joins
  // it) and hands it the settings' channel ranges; `ei` is the device's
  // result, made in its own Init.
  ErrInfo Init(ErrInfo ei, const AudioDeviceInitSettings& settings);
  // Stop when started, then the wrapper's Deinit when Initialized.
  void Deinit();
  // `withBuffer`: the device hands its audio as buffers (a buffer callback
  // is set); `withData`: a data or source callback is set.
  ErrInfo Start(ErrInfo ei, bool withBuffer, bool withData, const Register& registerFunction);
  // Nothing unless started or draining.
  void Stop();

  AudioDeviceState GetState() const { return state_.load(std::memory_order_acquire); }
  bool IsStarted() const;
  bool IsRunning() const { return GetState() == AudioDeviceState::Started; }
  void SetDraining() { state_.store(AudioDeviceState::Draining, std::memory_order_release); }
  uint32_t GetPeriodSizeSamples() { return wrapper_.Get()->GetPeriodSizeSamples(); }
  uint32_t GetSampleRate() { return wrapper_.Get()->GetSampleRate(); }
  uint32_t GetBufferSizeSamples() const { return bufferSizeSamples_; }
  uint64_t GetSamplePosition() const { return frames_.load(std::memory_order_relaxed); }
  void CountFrames(uint64_t frames) { frames_.fetch_add(frames, std::memory_order_relaxed); }
  void CountBytes(uint64_t bytes) {
    if (bytesPerFrame_) CountFrames(bytes / bytesPerFrame_);
  }
  // The device buffer pointed at `bytes` of the wrapper's block at `data`;
  // null without a buffer callback.
  const AudioBufferPtr& AttachBuffer(unsigned char* data, unsigned long long bytes);

 private:
  const bool capture_;
  std::atomic<AudioDeviceState> state_{AudioDeviceState::Created};
  cmn::SharedInstance<AudioDeviceAsio> wrapper_;
  AudioFormat format_;
  uint32_t bytesPerFrame_ = 0;
  uint32_t bufferSizeSamples_ = 0;
  AudioBufferPtr buffer_;
  std::atomic<uint64_t> frames_{0};
  int key_ = -1;
};

}  // namespace media
