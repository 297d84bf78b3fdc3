/*
 * Moves blocks between one real device, or a loopback clock, and the playback and capture routers,
 * and opens, starts, stops and closes that source as the routers' states require. A state change
 * in either router enters _OnRouterStateChanged, which runs the private steps under mutex_; these
 * take no lock themselves. Audio enters through OnSync, OnCaptureData or OnPlaybackData, which
 * share mixBuffer_ as scratch space. On a channel-tagged device, samples are converted between
 * float and integers that carry their channel in the low byte.
 */
#include "audiodevs/routers/AudioRoutingDriver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audiodevs/AudioSystem.h"
#include "brain/SyncManager.h"

namespace media {

namespace {

// The values are matched by position, so their order has to follow the fields of
// AudioRouterFormat.
AudioRouterFormat RouterFormat(const AudioRoutingSettings& settings) {
  return AudioRouterFormat{settings.channels, settings.sampleRate, settings.periodSizeSamples,
                           settings.bufferSizeSamples};
}

// The higher state wins: playback Initialized with capture Started gives Started, so one idle
// direction never holds back the other.
AudioDeviceState Combined(AudioDeviceState playback, AudioDeviceState capture) {
  if (playback == AudioDeviceState::Started || capture == AudioDeviceState::Started) return AudioDeviceState::Started;
  if (playback == AudioDeviceState::Initialized || capture == AudioDeviceState::Initialized)
    return AudioDeviceState::Initialized;
  return AudioDeviceState::Created;
}

// The tag masks with channels - 1, so only a power of two of at least 4 (a
// whole number of real channels) routes every channel to itself.
bool IsTaggableChannelCount(uint32_t channels) { return channels >= 4 && (channels & (channels - 1)) == 0; }

// Full scale is clamped because 1.0 would scale to 2147483648, one more than an int32_t holds. The
// low 8 bits of the value are then given up for the tag.
int32_t ToTaggedInteger(float value, uint32_t index, uint32_t channels) {
  const double scaled = std::trunc(double(value) * 2147483648.0);
  // NaN compares false both ways and becomes 0.
  int64_t integer = 0;
  if (scaled >= 2147483647.0)
    integer = 2147483647;
  else if (scaled <= -2147483647.0)
    integer = -2147483647;
  else if (scaled == scaled)
    integer = int64_t(scaled);
  // Since `channels` is a power of two, the mask reduces a running index to its place in the
  // frame: with 8 channels, index 11 gives 22 & 14 = 6, twice channel 3. A value of 0.5 then
  // becomes 0x40000006.
  const uint32_t tag = (2 * index) & (2 * channels - 2);
  return int32_t((uint32_t(integer) & ~0xFFu) | (tag & 0xFFu));
}

}  // namespace

AudioRoutingDriver::AudioRoutingDriver(const AudioRoutingSettings& settings, IAudioSystemInternal* system)
    : channels_(settings.channels),
      sampleRate_(settings.sampleRate),
      periodSizeSamples_(settings.periodSizeSamples),
      bufferSizeSamples_(settings.bufferSizeSamples),
      direction_(settings.direction),
      playbackConfig_(settings.playback),
      captureConfig_(settings.capture),
      deviceName_(settings.deviceName),
      routerName_(settings.routerName),
      channelTagged_(settings.channelTagged),
      playbackRouter_(settings.routerName, RouterFormat(settings), settings.playback),
      captureRouter_(settings.routerName, RouterFormat(settings), settings.capture),
      system_(system) {
  // The reported state is ignored, because _OnRouterStateChanged reads both routers anew. Its
  // result goes back to the router that reported the change.
  playbackRouter_.SetStateCallback([this](AudioDeviceState) { return _OnRouterStateChanged(); });
  captureRouter_.SetStateCallback([this](AudioDeviceState) { return _OnRouterStateChanged(); });
}

AudioRoutingDriver::~AudioRoutingDriver() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Stops the source before the members its callbacks use are destroyed. The callbacks hold a
  // plain `this`.
  _Deinit();
  ForgetDevices();
  loopbackSync_.reset();
}

void AudioRoutingDriver::OnSync(Network::ISyncSource*, int64_t, uint32_t) {
  // _Start starts the sync manager before it stores Started, so ticks may arrive in between; they
  // are dropped here.
  if (state_.load(std::memory_order_acquire) != AudioDeviceState::Started) return;
  const size_t samples = size_t(periodSizeSamples_) * channels_;
  if (mixBuffer_.size() < samples) return;
  std::fill(mixBuffer_.begin(), mixBuffer_.begin() + samples, 0.0f);
  playbackRouter_.Mix(mixBuffer_.data(), periodSizeSamples_);
  captureRouter_.Distribute(mixBuffer_.data(), periodSizeSamples_);
}

void AudioRoutingDriver::OnCaptureData(unsigned char* data, unsigned long long bytes) {
  if (data == nullptr || channels_ == 0) return;
  const size_t samples = size_t(bytes / 4);
  // Both sample formats take 4 bytes, so this counts router frames in either mode. With 8 tagged
  // channels, 1920 device frames of 2 channels are 3840 samples, which make 480 frames.
  const uint32_t frames = uint32_t(samples / channels_);
  if (!channelTagged_) {
    captureRouter_.Distribute(reinterpret_cast<float*>(data), frames);
    return;
  }
  GrowMixBuffer(samples);
  const uint32_t mask = channels_ - 1;
  for (uint32_t f = 0; f < frames; ++f) {
    float* frame = mixBuffer_.data() + size_t(f) * channels_;
    const unsigned char* source = data + size_t(f) * channels_ * 4;
    for (uint32_t k = 0; k < channels_; ++k) {
      int32_t sample;
      std::memcpy(&sample, source + size_t(k) * 4, 4);
      // The tag, not the position k, chooses the slot, so samples that arrive shifted within a
      // frame still reach their own channel. A low byte of 6 gives (6 >> 1) & 7 = 3.
      const uint32_t channel = (uint32_t(sample) >> 1) & mask;
      if (channel >= channels_) continue;
      // The shift removes the tag and keeps the sign: 0x40000006 becomes 4194304, which scales to
      // about 0.5.
      frame[channel] = float(sample >> 8) * kTaggedSampleScale;
    }
  }
  captureRouter_.Distribute(mixBuffer_.data(), frames);
}

unsigned long long AudioRoutingDriver::OnPlaybackData(unsigned char* data, unsigned long long bytes) {
  if (data == nullptr || channels_ == 0) return bytes;
  const size_t samples = size_t(bytes / 4);
  const uint32_t frames = uint32_t(samples / channels_);
  if (!channelTagged_) {
    // Cleared first, so whatever the playback devices leave unfilled is silence.
    std::memset(data, 0, size_t(bytes));
    float* output = reinterpret_cast<float*>(data);
    playbackRouter_.Mix(output, frames);
    captureRouter_.Distribute(output, frames);
    return bytes;
  }
  GrowMixBuffer(samples);
  std::fill(mixBuffer_.begin(), mixBuffer_.begin() + samples, 0.0f);
  const bool any = playbackRouter_.Mix(mixBuffer_.data(), frames);
  // Takes the float mix before it is converted, so capture devices hear the playback without tags
  // or lost bits.
  captureRouter_.Distribute(mixBuffer_.data(), frames);
  // With nothing mixed the block is plain zeros, without tags.
  if (!any) {
    std::memset(data, 0, size_t(bytes));
    return bytes;
  }
  // k runs over the whole block, and ToTaggedInteger reduces it to the channel.
  for (size_t k = 0; k < samples; ++k) {
    const int32_t sample = ToTaggedInteger(mixBuffer_[k], uint32_t(k), channels_);
    std::memcpy(data + k * 4, &sample, 4);
  }
  return bytes;
}

uint32_t AudioRoutingDriver::GetOutputDelaySamples() const {
  if (!playbackDevice_) return 0;
  // A tagged device carries the routers' frames at four times the rate.
  return playbackDevice_->GetOutputDelaySamples() / (channelTagged_ ? 4 : 1);
}

void AudioRoutingDriver::GrowMixBuffer(size_t samples) {
  if (mixBuffer_.size() < samples) mixBuffer_.resize(samples, 0.0f);
}

// Both routers report here, possibly from different threads, so the states are read and acted on
// under one lock. Nothing happens when the combined state is unchanged, for instance when a
// capture device starts while playback is already running.
ErrInfo AudioRoutingDriver::_OnRouterStateChanged() {
  ERRINFO(ei);
  std::lock_guard<std::mutex> lock(mutex_);
  const AudioDeviceState wanted = Combined(playbackRouter_.GetState(), captureRouter_.GetState());
  const AudioDeviceState current = state_.load(std::memory_order_acquire);
  if (wanted == current) return ei;
  // From Created the driver may need two steps, because a single report can already ask for
  // Started.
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
  // Only Started is left here. The source is always stopped, and closed as well when neither
  // router has an initialised device.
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
  if (channelTagged_ && !IsTaggableChannelCount(channels_))
    return ei.SetAppError(L"Invalid number of channels for channel tagging (a power of two of at least 4)");
  if (IsLoopback()) {
    loopbackSync_ = Network::CreateSyncManager(L"AudioLoopbackDriver.Sync", true);
    loopbackSync_->AddTarget(this);
    // One tick per period: 48000 samples per second with periods of 480 make 100 ticks per second.
    ErrInfo rate = loopbackSync_->SetSyncFreq(sampleRate_, periodSizeSamples_);
    if (!rate.IsOk()) {
      loopbackSync_.reset();
      return rate;
    }
  } else {
    ErrInfo opened = _InitDevice();
    if (!opened.IsOk()) return opened;
  }
  // Sized before any data can flow. OnSync drops its tick if the buffer is too small, and the
  // device paths need not allocate for blocks of one period.
  GrowMixBuffer(size_t(periodSizeSamples_) * channels_);
  state_.store(AudioDeviceState::Initialized, std::memory_order_release);
  return ei;
}

ErrInfo AudioRoutingDriver::_InitDevice() {
  ERRINFO(ei);
  impl::AudioSystemInitTerm use;
  IAudioSystemInternal* system = system_ ? system_ : AudioSystem::GetInstance();
  const AudioDeviceRef ref = system->MakeDefaultDeviceRef(direction_);
  const std::shared_ptr<AudioDeviceInitSettings> settings = system->CreateInitSettings(ref.driverType);
  if (!settings) return ei.SetAppError(L"Invalid driver type");
  // Leaves at most one of the two device pointers set. The callback choice below and
  // GetOutputDelaySamples both test playbackDevice_ to tell the direction.
  ForgetDevices();
  if (direction_ == AudioDeviceType::Playback) {
    playbackDevice_ = system->CreatePlaybackDevice(ref.driverType);
    activeDevice_ = playbackDevice_.get();
  } else {
    captureDevice_ = system->CreateCaptureDevice(ref.driverType);
    activeDevice_ = captureDevice_.get();
  }
  if (activeDevice_ == nullptr) return ei.SetAppError(L"CreateAudioDevice failed");

  settings->name = deviceName_;
  if (channelTagged_) {
    // A quarter of the channels at four times the rate carries the same number of samples: 8
    // channels at 48000 become 2 at 192000, and a period of 480 frames becomes 1920.
    settings->format.Set(AudioCodecType::PCM32Fixed, sampleRate_ * 4, channels_ / 4, nullptr);
    settings->periodReqSizeSamples = periodSizeSamples_ * 4;
    // Six router periods at the fourfold rate; the configured buffer size is not used in this
    // mode.
    settings->bufferSizeSamples = periodSizeSamples_ * 24;
  } else {
    settings->format.Set(AudioCodecType::PCM32Float, sampleRate_, channels_, nullptr);
    settings->periodReqSizeSamples = periodSizeSamples_;
    settings->bufferSizeSamples = bufferSizeSamples_;
  }
  ErrInfo opened = activeDevice_->Init(*settings);
  if (!opened.IsOk()) {
    ForgetDevices();
    return opened;
  }
  // The virtual devices report the router's period as their own, so a real device that settled on
  // another one is refused and closed again.
  if (activeDevice_->GetPeriodSizeSamples() != settings->periodReqSizeSamples) {
    activeDevice_->Deinit();
    ForgetDevices();
    return ei.SetAppError(L"Invalid PeriodReqSizeSamples");
  }
  // Set after Init succeeded and before _Start, so the first block already finds its callback.
  if (playbackDevice_)
    playbackDevice_->SetSourceCallback(
        [this](unsigned char* data, unsigned long long bytes) { return OnPlaybackData(data, bytes); });
  else
    captureDevice_->SetDataCallback([this](unsigned char* data, unsigned long long bytes) { OnCaptureData(data, bytes); });
  return ei;
}

// activeDevice_ only points into one of the two owners, so all three are cleared together. This
// does not stop or deinitialise a device; callers do that first.
void AudioRoutingDriver::ForgetDevices() {
  activeDevice_ = nullptr;
  playbackDevice_.reset();
  captureDevice_.reset();
}

ErrInfo AudioRoutingDriver::_Start() {
  ERRINFO(ei);
  if (state_.load() != AudioDeviceState::Initialized) return ei.SetAppError(L"Cannot start: not initialized");
  // The source starts before the state changes, so a failure leaves the driver Initialized. The
  // device callbacks do not check the state and may serve a block before Started is stored.
  ErrInfo started = IsLoopback() ? loopbackSync_->Start() : activeDevice_->Start();
  if (!started.IsOk()) return started;
  state_.store(AudioDeviceState::Started, std::memory_order_release);
  return ei;
}

void AudioRoutingDriver::_Stop() {
  if (state_.load() != AudioDeviceState::Started) return;
  if (IsLoopback()) {
    if (loopbackSync_) loopbackSync_->Stop().SetChecked();
  } else if (activeDevice_) {
    activeDevice_->Stop();
  }
  state_.store(AudioDeviceState::Initialized, std::memory_order_release);
}

void AudioRoutingDriver::_Deinit() {
  if (state_.load() == AudioDeviceState::Started) _Stop();
  if (state_.load() != AudioDeviceState::Initialized) return;
  if (IsLoopback()) {
    // The driver is taken off the sync manager's targets before the manager is destroyed.
    if (loopbackSync_) loopbackSync_->DelTarget(this).SetChecked();
    loopbackSync_.reset();
  } else {
    if (activeDevice_) activeDevice_->Deinit();
    ForgetDevices();
  }
  state_.store(AudioDeviceState::Created, std::memory_order_release);
}

}  // namespace media
