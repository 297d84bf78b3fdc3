/*
 * Imitates a playback device by asking for audio at the pace of a sync manager and dropping it.
 * Init sizes the scratch block and registers for ticks, Start wraps that block in a reusable
 * buffer if a buffer callback is set, and OnSync offers the same memory on each tick. As in the
 * capture device, IsStarted follows the sync manager while state_ follows the life cycle, and the
 * device mutex is never held while calling into the sync manager.
 */
#include "audiodevs/emulation/AudioPlaybackDeviceEmulation.h"

#include "brain/SyncManager.h"

namespace media {

AudioPlaybackDeviceEmulation::AudioPlaybackDeviceEmulation()
    : syncManager_(Network::CreateSyncManager(L"Device.AudioManager.Sync", true)) {}

AudioPlaybackDeviceEmulation::~AudioPlaybackDeviceEmulation() {
  if (syncManager_->IsStarted()) Stop();
  // Only an initialised device is registered as a target, so a device that was never initialised,
  // or was already deinitialised, has nothing to undo.
  if (GetState() == AudioDeviceState::Initialized) {
    syncManager_->DelTarget(this).SetChecked();
    std::lock_guard<std::mutex> lock(mutex_);
    state_.store(AudioDeviceState::Created, std::memory_order_release);
  }
}

ErrInfo AudioPlaybackDeviceEmulation::Init(const AudioDeviceInitSettings& settings) {
  ERRINFO(ei);
  if (GetState() != AudioDeviceState::Created) return ei.SetAppError(L"Cannot init: state is not Created");
  if (settings.format.GetSampleFreq() == 0) return ei.SetAppError(L"SampleFrequency=0");
  // A period of 0 gives no tick rate.
  if (settings.periodReqSizeSamples == 0) return ei.SetAppError(L"PeriodSizeSamples=0");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    period_ = settings.periodReqSizeSamples;
    const uint32_t bits = uint32_t(settings.format.GetSampleInfo().bitsPerSample);
    // Mono 32-bit samples with a period of 256 give 32 / 8 * 1 * 256 = 1024 bytes.
    bytesPerPeriod_ = bits / 8 * settings.format.GetNumChans() * period_;
    // The block gets its full size here, so ticks need no allocation and the pointer that Start
    // wraps stays valid; resizing it while playbackBuffer_ is in use would leave that buffer
    // pointing at freed memory.
    scratch_.assign(bytesPerPeriod_, 0);
    state_.store(AudioDeviceState::Initialized, std::memory_order_release);
    settings_ = static_cast<const AudioDeviceInitSettings&>(settings);
  }
  // Outside the device lock: the sync manager holds its own lock while it
  // calls OnSync, which takes the device lock.
  syncManager_->AddTarget(this);
  return syncManager_->SetSyncFreq(settings.format.GetSampleFreq(), settings.periodReqSizeSamples);
}

ErrInfo AudioPlaybackDeviceEmulation::Start() {
  ERRINFO(ei);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (GetState() != AudioDeviceState::Initialized) return ei.SetAppError(L"Cannot start: not initialized");
    if (!bufferCallback_ && !sourceCallback_) return ei.SetAppError(L"Cannot start: source callback not set");
    samplePosition_.store(0, std::memory_order_relaxed);
    // The wrapper is made once per Start, ahead of the first tick, and only for a buffer callback
    // that is already set.
    if (bufferCallback_)
      playbackBuffer_ = AudioBuffer::WrapBytesForFormat(settings_.format, scratch_.data(), bytesPerPeriod_,
                                                        bytesPerPeriod_);
  }
  ErrInfo started = syncManager_->Start();
  if (!started.IsOk()) {
    Stop();
    return started;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // A tick may run before this store and is still served, because OnSync rejects only Created.
  state_.store(AudioDeviceState::Started, std::memory_order_release);
  return ei;
}

void AudioPlaybackDeviceEmulation::Stop() {
  if (!IsStarted()) return;
  syncManager_->Stop().SetChecked();
  // Locked only after the ticks have ended, since a running OnSync needs this mutex to return.
  std::lock_guard<std::mutex> lock(mutex_);
  state_.store(AudioDeviceState::Initialized, std::memory_order_release);
  bufferCallback_ = nullptr;
  sourceCallback_ = nullptr;
  // Drops the wrapper together with the callbacks; the next Start builds a new one if it needs it.
  playbackBuffer_ = AudioBuffer::CreateNull();
}

void AudioPlaybackDeviceEmulation::Deinit() {
  if (IsStarted()) Stop();
  // Makes a repeated Deinit harmless: from Created there is no target to remove.
  if (GetState() != AudioDeviceState::Initialized) return;
  syncManager_->DelTarget(this).SetChecked();
  std::lock_guard<std::mutex> lock(mutex_);
  state_.store(AudioDeviceState::Created, std::memory_order_release);
}

bool AudioPlaybackDeviceEmulation::IsStarted() { return syncManager_->IsStarted(); }

void AudioPlaybackDeviceEmulation::SetBufferCallback(AudioBufferCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  bufferCallback_ = std::move(callback);
}

void AudioPlaybackDeviceEmulation::SetDataCallback(AudioPlaybackDataCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  sourceCallback_ = std::move(callback);
}

void AudioPlaybackDeviceEmulation::OnSync(Network::ISyncSource*, int64_t, uint32_t) {
  if (GetState() == AudioDeviceState::Created || !IsStarted()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  const uint64_t position = samplePosition_.load(std::memory_order_relaxed);
  // Without a wrapper, as when the buffer callback is set only after Start, the tick falls through
  // to the source callback, if there is one.
  if (bufferCallback_ && playbackBuffer_) {
    playbackBuffer_->SetTimestamp(int64_t(position));
    bufferCallback_(playbackBuffer_);
  } else if (sourceCallback_) {
    // The returned size is ignored, so a source that gives less than a period is simply asked
    // again on the next tick.
    sourceCallback_(scratch_.data(), bytesPerPeriod_);
  }
  // Advances by a full period whatever the callback delivered, so the position measures elapsed
  // ticks rather than received audio.
  samplePosition_.store(position + period_, std::memory_order_relaxed);
}

}  // namespace media
