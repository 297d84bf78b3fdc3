/*
 * Produces a sine tone as if it were captured sound, paced by a sync manager instead of hardware.
 * Init fixes the format, the tone and the period size and registers the device as a tick target;
 * Start sets the ticks going, and OnSync turns each one into a period for the callback. Two
 * sources of truth work side by side: state_ records the life cycle, while IsStarted asks the sync
 * manager whether it runs. A callback must be set before Start.
 */
#include "audiodevs/emulation/AudioCaptureDeviceEmulation.h"

#include "audiodevs/IAudioSystem.h"
#include "brain/SyncManager.h"

namespace media {

AudioCaptureDeviceEmulation::AudioCaptureDeviceEmulation(IAudioSystemInternal* system)
    : system_(system),
      generator_(std::make_unique<dsp::AUDIO_SIN_GEN>()),
      syncManager_(Network::CreateSyncManager(L"Device.AudioManager.Sync", true)) {}

AudioCaptureDeviceEmulation::~AudioCaptureDeviceEmulation() {
  if (syncManager_->IsStarted()) Stop();
  syncManager_->DelTarget(this).SetChecked();
  std::lock_guard<std::mutex> lock(mutex_);
  if (GetState() == AudioDeviceState::Initialized) state_.store(AudioDeviceState::Created);
}

ErrInfo AudioCaptureDeviceEmulation::Init(const AudioDeviceInitSettings& settings) {
  ERRINFO(ei);
  if (GetState() != AudioDeviceState::Created) return ei.SetAppError(L"Cannot init: state is not Created");
  if (settings.format.GetSampleFreq() == 0) return ei.SetAppError(L"SampleFrequency=0");
  // A period of 0 gives no tick rate.
  if (settings.periodReqSizeSamples == 0) return ei.SetAppError(L"PeriodSizeSamples=0");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Emulation settings carry their own tone and are copied whole. Other settings fill only the
    // base part of settings_, so the tone has to be set separately: from the audio system, or a
    // default SinGenInfo when system_ is null.
    if (const AudioDeviceInitSettingsEmulation* emulation = settings.AsEmulation()) {
      settings_ = *emulation;
    } else {
      static_cast<AudioDeviceInitSettings&>(settings_) = settings;
      settings_.sinGen = system_ ? system_->GetSettings().defaultSinGen : SinGenInfo();
    }
    // Returning here leaves the state at Created, so Init can be called again with another tone.
    if (settings_.sinGen.Frequency == 0) return ei.SetAppError(L"SinGenInfo.Frequency=0");
    generator_->Init(settings_.format.GetSampleFreq(), uint32_t(settings_.sinGen.Frequency));
    generator_->SetGainDb(settings_.sinGen.GainDb);
    period_ = settings_.periodReqSizeSamples;
    bitsPerSample_ = uint32_t(settings_.format.GetSampleInfo().bitsPerSample);
    // For 16-bit stereo and a period of 480 samples this is 16 / 8 * 2 * 480 = 1920 bytes.
    bytesPerPeriod_ = bitsPerSample_ / 8 * settings_.format.GetNumChans() * period_;
    state_.store(AudioDeviceState::Initialized, std::memory_order_release);
  }
  // Outside the device lock: the sync manager holds its own lock while it
  // calls OnSync, which takes the device lock.
  syncManager_->AddTarget(this);
  return syncManager_->SetSyncFreq(settings.format.GetSampleFreq(), settings.periodReqSizeSamples);
}

ErrInfo AudioCaptureDeviceEmulation::Start() {
  ERRINFO(ei);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (GetState() != AudioDeviceState::Initialized) return ei.SetAppError(L"Cannot start: not initialized");
    if (!bufferCallback_ && !dataCallback_) return ei.SetAppError(L"Cannot start: data callback not set");
    samplePosition_.store(0, std::memory_order_relaxed);
  }
  ErrInfo started = syncManager_->Start();
  if (!started.IsOk()) {
    Stop();
    return started;
  }
  // Ticks can arrive before this store. OnSync turns away only Created, so a tick that still sees
  // Initialized is served.
  std::lock_guard<std::mutex> lock(mutex_);
  state_.store(AudioDeviceState::Started, std::memory_order_release);
  return ei;
}

void AudioCaptureDeviceEmulation::Stop() {
  if (!IsStarted()) return;
  syncManager_->Stop().SetChecked();
  // The mutex is taken only once the sync manager has stopped: a tick inside OnSync needs it to
  // finish, so waiting for that tick with the mutex held would block both threads.
  std::lock_guard<std::mutex> lock(mutex_);
  state_.store(AudioDeviceState::Initialized, std::memory_order_release);
  // Start refuses to run without a callback, so one must be set again after each Stop.
  bufferCallback_ = nullptr;
  dataCallback_ = nullptr;
}

void AudioCaptureDeviceEmulation::Deinit() {
  if (IsStarted()) Stop();
  // Done before the mutex is taken, for the same lock order as AddTarget in Init.
  syncManager_->DelTarget(this).SetChecked();
  std::lock_guard<std::mutex> lock(mutex_);
  if (GetState() == AudioDeviceState::Initialized) state_.store(AudioDeviceState::Created, std::memory_order_release);
}

bool AudioCaptureDeviceEmulation::IsStarted() { return syncManager_->IsStarted(); }

void AudioCaptureDeviceEmulation::SetBufferCallback(AudioBufferCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  bufferCallback_ = std::move(callback);
}

void AudioCaptureDeviceEmulation::SetDataCallback(AudioCaptureDataCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  dataCallback_ = std::move(callback);
}

void AudioCaptureDeviceEmulation::OnSync(Network::ISyncSource*, int64_t, uint32_t) {
  if (GetState() == AudioDeviceState::Created || !IsStarted()) return;
  // Held through the callback as well, so a setter called from another thread waits until the
  // period is delivered.
  std::lock_guard<std::mutex> lock(mutex_);
  const uint32_t channels = settings_.format.GetNumChans();
  const bool isFloat = settings_.format.GetSampleInfo().isFloat != 0;
  const uint64_t position = samplePosition_.load(std::memory_order_relaxed);
  // The buffer callback has precedence; the data callback is used only when no buffer callback is
  // set.
  if (bufferCallback_) {
    AudioBufferPtr buffer = AudioBuffer::CreateForFormat(settings_.format);
    if (buffer && buffer->ResizeSamples(period_, false)) {
      // The timestamp counts the samples before this period: with 480 samples per period the ticks
      // carry 0, 480, 960 and so on.
      buffer->SetTimestamp(int64_t(position));
      generator_->FillPcm(buffer->GetData(), period_, channels, bitsPerSample_, isFloat, 0xFFFFFFFFu);
      bufferCallback_(buffer);
    }
  } else if (dataCallback_) {
    scratch_.resize(bytesPerPeriod_);
    generator_->FillPcm(scratch_.data(), period_, channels, bitsPerSample_, isFloat, 0xFFFFFFFFu);
    dataCallback_(scratch_.data(), bytesPerPeriod_);
  }
  // The position also moves on when no buffer could be had, so a lost period shows as a gap in the
  // timestamps and later ones keep their place.
  samplePosition_.store(position + period_, std::memory_order_relaxed);
}

}  // namespace media
