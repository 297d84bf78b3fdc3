/*
 * Takes a virtual device through its states and passes audio between a router and the user's
 * callbacks. The shared template looks up the driver by name, checks the format and registers with
 * the router. The two derived classes then serve one block per call, Deliver handing samples out
 * and Pull asking for them. Both prefer the buffer callback over the plain data callback, hold
 * callbackMutex_ while it runs, and advance position_ afterwards. The state decides what is
 * allowed: Deliver and Pull do nothing unless it is Started, and every control step checks it
 * first.
 */
#include "audiodevs/routers/AudioRoutingDevice.h"

#include <memory>

#include "audiodevs/IAudioSystem.h"
#include "audiodevs/routers/AudioRoutingDriver.h"

namespace media {

template <class Router, class Derived>
ErrInfo AudioRoutingDevice<Router, Derived>::_Init(const AudioDeviceInitSettings& settings) {
  // Registration comes last, so a device with a rejected format is never handed to the router.
  ERRINFO(ei);
  if (state_.load() != AudioDeviceState::Created) return ei.SetAppError(L"Cannot init: state is not Created");
  driver_ = nullptr;
  router_ = nullptr;
  // Held only while the device registers; afterwards the audio system keeps
  // the driver, and with it the router, alive.
  std::shared_ptr<AudioRoutingDriver> driver = system_ ? system_->FindRouter(settings.name) : nullptr;
  if (!driver) return ei.SetAppError(L"Cannot init: Can not get audio router");
  driver_ = driver.get();
  router_ = &Derived::SelectRouter(*driver);
  // Runs on every return below. The state becomes Initialized only at the very end, so any earlier
  // return still finds Created and clears the half-filled fields.
  struct ResetUnlessInitialized {
    AudioRoutingDevice* device;
    ~ResetUnlessInitialized() {
      if (device->state_.load() == AudioDeviceState::Created) device->Reset();
    }
  } guard{this};

  settings_ = settings;
  // Fills info_, whose channel count the format check below and the later byte counts depend on.
  ErrInfo found = router_->GetRoutingDeviceInfo(settings.name, info_);
  if (!found.IsOk()) return found;
  const AudioFormat& format = settings_.format;
  if (!format.IsInterleavedPcm()) return ei.SetAppError(L"Incorrect format");
  if (format.GetNumChans() != info_.channels) return ei.SetAppError(L"Incorrect number of channels");
  if (format.GetCodecType() != AudioCodecType::PCM32Float) return ei.SetAppError(L"Incorrect AudioCodecType");
  if (format.GetSampleFreq() != router_->GetFormat().sampleRate) return ei.SetAppError(L"Incorrect sample rate");
  ErrInfo registered = router_->InitDevice(static_cast<Derived*>(this), info_);
  if (!registered.IsOk()) return registered;
  state_.store(AudioDeviceState::Initialized, std::memory_order_release);
  return ei;
}

template <class Router, class Derived>
ErrInfo AudioRoutingDevice<Router, Derived>::_Start() {
  ERRINFO(ei);
  if (state_.load() != AudioDeviceState::Initialized) return ei.SetAppError(L"Cannot start: state is not Initialized");
  // Must come before the state changes: once Started is visible, Deliver or Pull may already be
  // advancing the position.
  position_.store(0, std::memory_order_relaxed);
  // Started before the router hears of it, so that the first period the
  // driver runs already reaches this device.
  state_.store(AudioDeviceState::Started, std::memory_order_release);
  ErrInfo started = router_->StartDevice(static_cast<Derived*>(this));
  if (!started.IsOk()) {
    // Back to Initialized, so that Start can be tried again and _Deinit still removes the device
    // from the router.
    state_.store(AudioDeviceState::Initialized, std::memory_order_release);
    return started;
  }
  return ei;
}

template <class Router, class Derived>
void AudioRoutingDevice<Router, Derived>::_Stop() {
  if (state_.load() != AudioDeviceState::Started) return;
  // The state stays Started until the router has let go, so a block arriving meanwhile is still
  // served.
  router_->StopDevice(static_cast<Derived*>(this));
  state_.store(AudioDeviceState::Initialized, std::memory_order_release);
}

template <class Router, class Derived>
void AudioRoutingDevice<Router, Derived>::_Deinit() {
  _Stop();
  // Makes a repeated call, or one after a failed Init, harmless: router_ is null in Created and
  // must not be used.
  if (state_.load() != AudioDeviceState::Initialized) return;
  router_->RemoveDevice(static_cast<Derived*>(this));
  state_.store(AudioDeviceState::Created, std::memory_order_release);
  // Only after RemoveDevice, which still needs router_.
  Reset();
}

// Leaves position_ alone, so the last count stays readable until the next _Start sets it to zero.
template <class Router, class Derived>
void AudioRoutingDevice<Router, Derived>::Reset() {
  driver_ = nullptr;
  router_ = nullptr;
  info_ = AudioRoutingDeviceInfo();
  settings_ = AudioDeviceInitSettings();
}

// The same buffer object is pointed at new memory for each block, so a callback must not rely on
// its contents after returning. The timestamp is that of the block's first frame, because the
// position advances only after the callback: with 480-frame blocks the third one carries 960.
template <class Router, class Derived>
AudioBufferPtr AudioRoutingDevice<Router, Derived>::WrapBlock(float* samples, uint32_t frames) {
  if (!buffer_) buffer_ = AudioBuffer::CreateForFormat(settings_.format);
  if (!buffer_) return AudioBufferPtr();
  const uint64_t bytes = uint64_t(frames) * info_.channels * sizeof(float);
  buffer_->GetMemory()->AttachExternal(reinterpret_cast<uint8_t*>(samples), bytes, bytes);
  buffer_->ResizeSamples(frames, false);
  buffer_->SetTimestampRescaled(SampleCounter(position_.load(std::memory_order_relaxed), settings_.format.GetSampleFreq()));
  return buffer_;
}

// The template bodies live in this source file, so other sources can link only against the
// instantiations named here.
template class AudioRoutingDevice<AudioCaptureRouter, AudioCaptureRoutingDevice>;
template class AudioRoutingDevice<AudioPlaybackRouter, AudioPlaybackRoutingDevice>;

AudioCaptureRoutingDevice::~AudioCaptureRoutingDevice() {
  // Done here and not in the base destructor, because the router is given a Derived pointer and
  // the derived part must still exist while it is being removed.
  _Deinit();
  std::lock_guard<std::mutex> lock(callbackMutex_);
  dataCallback_ = nullptr;
  bufferCallback_ = nullptr;
}

AudioCaptureRouter& AudioCaptureRoutingDevice::SelectRouter(AudioRoutingDriver& driver) {
  return driver.GetCaptureRouter();
}

// Waits for a callback in progress, so the old one is no longer running once this returns. A
// callback must not call the setters of its own device, since the mutex is not recursive.
void AudioCaptureRoutingDevice::SetBufferCallback(AudioBufferCallback callback) {
  std::lock_guard<std::mutex> lock(callbackMutex_);
  bufferCallback_ = std::move(callback);
}

void AudioCaptureRoutingDevice::SetDataCallback(AudioCaptureDataCallback callback) {
  std::lock_guard<std::mutex> lock(callbackMutex_);
  dataCallback_ = std::move(callback);
}

bool AudioCaptureRoutingDevice::Deliver(float* samples, uint32_t frames) {
  if (!IsRunning() || samples == nullptr || frames == 0) return false;
  // For example, 480 frames of 2 channels are 480 * 2 * 4 = 3840 bytes.
  const unsigned long long bytes = uint64_t(frames) * info_.channels * sizeof(float);
  std::lock_guard<std::mutex> lock(callbackMutex_);
  if (bufferCallback_) {
    if (AudioBufferPtr buffer = WrapBlock(samples, frames)) bufferCallback_(AudioBufferPtr(buffer));
  } else if (dataCallback_) {
    dataCallback_(reinterpret_cast<unsigned char*>(samples), bytes);
  }
  // Counts the frames even when no callback is set, so the position follows the router's time.
  AdvancePosition(frames);
  return true;
}

AudioPlaybackRoutingDevice::~AudioPlaybackRoutingDevice() {
  _Deinit();
  std::lock_guard<std::mutex> lock(callbackMutex_);
  sourceCallback_ = nullptr;
  bufferCallback_ = nullptr;
}

AudioPlaybackRouter& AudioPlaybackRoutingDevice::SelectRouter(AudioRoutingDriver& driver) {
  return driver.GetPlaybackRouter();
}

void AudioPlaybackRoutingDevice::SetBufferCallback(AudioBufferCallback callback) {
  std::lock_guard<std::mutex> lock(callbackMutex_);
  bufferCallback_ = std::move(callback);
}

void AudioPlaybackRoutingDevice::SetDataCallback(AudioPlaybackDataCallback callback) {
  std::lock_guard<std::mutex> lock(callbackMutex_);
  sourceCallback_ = std::move(callback);
}

uint32_t AudioPlaybackRoutingDevice::Pull(float* samples, uint32_t frames) {
  if (!IsRunning() || samples == nullptr || frames == 0 || info_.channels == 0) return 0;
  const uint64_t frameBytes = uint64_t(info_.channels) * sizeof(float);
  // Stored before the callback runs, so that it can ask for the delay of the block it is filling.
  outputDelay_.store(driver_ ? driver_->GetOutputDelaySamples() : 0, std::memory_order_relaxed);
  uint64_t obtained = 0;
  {
    std::lock_guard<std::mutex> lock(callbackMutex_);
    if (bufferCallback_) {
      if (AudioBufferPtr buffer = WrapBlock(samples, frames)) {
        bufferCallback_(AudioBufferPtr(buffer));
        // Read after the callback, which may have shortened the buffer to report that it had less
        // to play.
        obtained = buffer->GetSampleCount();
      }
    } else if (sourceCallback_) {
      // The callback answers in bytes, and the division drops an incomplete frame: with 2
      // channels, 3844 bytes / 8 gives 480 frames.
      obtained = sourceCallback_(reinterpret_cast<unsigned char*>(samples), frames * frameBytes) / frameBytes;
    }
  }
  // Keeps a callback that reports too much from making the router believe in frames beyond its
  // block.
  if (obtained > frames) obtained = frames;
  AdvancePosition(uint32_t(obtained));
  return uint32_t(obtained);
}

}  // namespace media
