#include "audiodevs/routers/AudioRoutingDriver.h"

#include <algorithm>

namespace media {

namespace {

AudioRouterFormat RouterFormat(const AudioRoutingSettings& settings) {
  return AudioRouterFormat{settings.channels, settings.sampleRate, settings.periodSizeSamples,
                           settings.bufferSizeSamples};
}

AudioDeviceState Combined(AudioDeviceState playback, AudioDeviceState capture) {
  if (playback == AudioDeviceState::Started || capture == AudioDeviceState::Started) return AudioDeviceState::Started;
  if (playback == AudioDeviceState::Initialized || capture == AudioDeviceState::Initialized)
    return AudioDeviceState::Initialized;
  return AudioDeviceState::Created;
}

}  // namespace

AudioRoutingDriver::AudioRoutingDriver(const AudioRoutingSettings& settings)
    : channels_(settings.channels),
      sampleRate_(settings.sampleRate),
      periodSizeSamples_(settings.periodSizeSamples),
      bufferSizeSamples_(settings.bufferSizeSamples),
      direction_(settings.direction),
      playbackConfig_(settings.playback),
      captureConfig_(settings.capture),
      deviceName_(settings.deviceName),
      routerName_(settings.routerName),
      taggedSamples_(settings.taggedSamples),
      playbackRouter_(settings.routerName, RouterFormat(settings), settings.playback),
      captureRouter_(settings.routerName, RouterFormat(settings), settings.capture) {
  playbackRouter_.SetStateCallback([this](AudioDeviceState) { return _OnRouterStateChanged(); });
  captureRouter_.SetStateCallback([this](AudioDeviceState) { return _OnRouterStateChanged(); });
}

AudioRoutingDriver::~AudioRoutingDriver() = default;

void AudioRoutingDriver::OnSync(Network::ISyncSource*, int64_t, uint32_t) {
  if (state_.load(std::memory_order_acquire) != AudioDeviceState::Started) return;
  const size_t samples = size_t(periodSizeSamples_) * channels_;
  if (sampleBuffer_.size() < samples) return;
  std::fill(sampleBuffer_.begin(), sampleBuffer_.begin() + samples, 0.0f);
  playbackRouter_.Mix(sampleBuffer_.data(), periodSizeSamples_);
  captureRouter_.Split(sampleBuffer_.data(), periodSizeSamples_);
}

ErrInfo AudioRoutingDriver::_OnRouterStateChanged() {
  ERRINFO(ei);
  std::lock_guard<std::mutex> lock(mutex_);
  const AudioDeviceState wanted = Combined(playbackRouter_.GetState(), captureRouter_.GetState());
  const AudioDeviceState current = state_.load(std::memory_order_acquire);
  if (wanted == current) return ei;
  if (current == AudioDeviceState::Created) {
    ErrInfo result = _Init();
    if (!result.IsOk() || wanted == AudioDeviceState::Initialized) return result;
    return _Start();
  }
  if (current == AudioDeviceState::Initialized) {
    if (wanted == AudioDeviceState::Started) return _Start();
    _Deinit();
    return ei;
  }
  _Stop();
  if (wanted == AudioDeviceState::Created) _Deinit();
  return ei;
}

ErrInfo AudioRoutingDriver::_Init() {
  ERRINFO(ei);
  if (state_.load() != AudioDeviceState::Created) return ei.SetAppError(L"Cannot init: state is not Created");
  if (channels_ == 0) return ei.SetAppError(L"Invalid number of channels");
  if (sampleRate_ == 0) return ei.SetAppError(L"Invalid sample rate");
  if (periodSizeSamples_ == 0) return ei.SetAppError(L"Invalid period size samples");
  if (bufferSizeSamples_ == 0) return ei.SetAppError(L"Invalid buffer size samples");
  sampleBuffer_.assign(size_t(periodSizeSamples_) * channels_, 0.0f);
  state_.store(AudioDeviceState::Initialized, std::memory_order_release);
  return ei;
}

ErrInfo AudioRoutingDriver::_Start() {
  ERRINFO(ei);
  if (state_.load() != AudioDeviceState::Initialized) return ei.SetAppError(L"Cannot start: not initialized");
  state_.store(AudioDeviceState::Started, std::memory_order_release);
  return ei;
}

void AudioRoutingDriver::_Stop() {
  if (state_.load() != AudioDeviceState::Started) return;
  state_.store(AudioDeviceState::Initialized, std::memory_order_release);
}

void AudioRoutingDriver::_Deinit() {
  if (state_.load() == AudioDeviceState::Started) _Stop();
  if (state_.load() != AudioDeviceState::Initialized) return;
  state_.store(AudioDeviceState::Created, std::memory_order_release);
}

}  // namespace media
