/*
 * Sound is played through a ring of wave buffers that one data thread fills from a callback,
 * writes to the wave device and takes back once played. A header's bufferLength carries the
 * bookkeeping: nonzero means filled and not yet reclaimed, zero means free. AudioDataProc reclaims
 * finished buffers first and then lets Fill refill the free ones, with Source choosing the
 * callback. Start, Stop and Deinit steer the thread through the state and the wake-up event, and a
 * short answer from the source makes the thread itself move on to Draining. Stop and Deinit must
 * not be called from a callback, because the mutex is held there.
 */
#include "audiodevs/winmm/AudioPlaybackDeviceWinmm.h"

#include <stdexcept>

#include "audiodevs/winmm/WaveFunctions.h"
#include "core/MyThread.h"
#include "core/RealtimePriority.h"

namespace media {

namespace {

// Pause before a failed write is tried again.
constexpr int64_t kWriteRetryMs = 500;

}  // namespace

AudioPlaybackDeviceWinmm::AudioPlaybackDeviceWinmm() = default;

AudioPlaybackDeviceWinmm::~AudioPlaybackDeviceWinmm() { Deinit(); }

void AudioPlaybackDeviceWinmm::WaveProc(wave::WaveHandle*, wave::WaveMessage message, void* instance,
                                        wave::WaveHeader*) {
  if (message == wave::WaveMessage::OutOpen || message == wave::WaveMessage::OutDone)
    static_cast<AudioPlaybackDeviceWinmm*>(instance)->wake_.Signal();
}

ErrInfo AudioPlaybackDeviceWinmm::Init(const AudioDeviceInitSettings& settings) {
  ERRINFO(ei);
  if (GetState() != AudioDeviceState::Created) return ei.SetAppError(L"Cannot init: state is not Created");
  ring_.clear();
  deviceId_ = FindWinmmDeviceId(AudioDeviceRef{settings.name, AudioDeviceType::Playback, AudioDriverType::Platform});
  try {
    waveFormat_ = MakeWaveFormatEx(settings.format);
  } catch (const std::invalid_argument&) {
    return ei.SetAppError(L"Init(). waveOutOpen Error: " + GetWaveOutErrorText(deviceId_, wave::kWaveBadFormat));
  }
  if (settings.periodReqSizeSamples == 0) return ei.SetAppError(L"Cannot init: period size is 0");
  period_ = settings.periodReqSizeSamples;
  // Rounded up to whole periods: 1024 samples at a period of 512 give 1023 / 512 + 1 = 2 buffers,
  // 1025 give 3, and a size of 0 still gives one.
  const uint32_t count = settings.bufferSizeSamples == 0 ? 1 : (settings.bufferSizeSamples - 1) / period_ + 1;
  // Multiplied in 64 bits before narrowing. For 16-bit stereo and a period of 480 this is 16 * 2 *
  // 480 / 8 = 1920 bytes.
  bytesPerPeriod_ = uint32_t(uint64_t(waveFormat_.bitsPerSample) * waveFormat_.channels * period_ / 8);
  for (uint32_t i = 0; i < count; ++i) {
    auto buffer = std::make_unique<WaveBuffer>();
    buffer->block.resize(bytesPerPeriod_);
    buffer->header.data = buffer->block.data();
    buffer->header.user = reinterpret_cast<uintptr_t>(this);
    ring_.push_back(std::move(buffer));
  }
  const int result = wave::OutOpen(&handle_, deviceId_, waveFormat_, &WaveProc, this);
  if (result != wave::kWaveOk) {
    handle_ = nullptr;
    ring_.clear();
    return ei.SetAppError(L"Init(). waveOutOpen Error: " + GetWaveOutErrorText(deviceId_, result));
  }
  // Both stores precede the thread, which reads settings_ without the mutex and would end at once
  // if it met the state Created.
  settings_ = settings;
  state_.store(AudioDeviceState::Initialized, std::memory_order_release);
  thread_ = std::thread([this] { AudioDataProc(); });
  return ei;
}

ErrInfo AudioPlaybackDeviceWinmm::Start() {
  ERRINFO(ei);
  std::lock_guard<std::mutex> lock(mutex_);
  if (GetState() != AudioDeviceState::Initialized) return ei.SetAppError(L"Cannot start: not initialized");
  if (!bufferCallback_ && !sourceCallback_) return ei.SetAppError(L"Cannot start: source callback not set");
  if (!IsInterleavedPcmAudioCodec(settings_.format.GetCodecType()))
    return ei.SetAppError(L"Cannot start: wrong audio format");
  bytesPerFrame_ = settings_.format.GetFrameBytes();
  if (bufferCallback_) {
    playbackBuffer_ =
        AudioBuffer::WrapBytesForFormat(settings_.format, ring_.front()->block.data(), 0, bytesPerPeriod_);
  }
  framesPlayed_.store(0, std::memory_order_relaxed);
  outputDelay_.store(0, std::memory_order_relaxed);
  state_.store(AudioDeviceState::Started, std::memory_order_release);
  // No audio is requested here; the woken data thread finds the ring free and fills it, so the
  // callbacks run on that thread from the first period on.
  wake_.Signal();
  return ei;
}

void AudioPlaybackDeviceWinmm::Stop() {
  // Draining counts as started, so a stop may also cut off the tail of a stream. The drained
  // callback is not called then, because the data thread finds Initialized instead of Draining.
  if (!IsStarted()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  state_.store(AudioDeviceState::Initialized, std::memory_order_release);
  if (wave::OutReset(handle_) != wave::kWaveOk) {
    // The device cannot be trusted any more: close it.
    wave::OutClose(handle_);
    handle_ = nullptr;
    return;
  }
  for (auto& buffer : ring_) {
    if (buffer->header.Has(wave::kHeaderPrepared)) wave::OutUnprepareHeader(handle_, &buffer->header);
    // Dropping the done mark keeps buffers returned by the reset from being counted as played, and
    // length 0 frees them for the next Start.
    buffer->header.flags.fetch_and(~wave::kHeaderDone, std::memory_order_acq_rel);
    buffer->header.bufferLength = 0;
  }
  playbackBuffer_ = AudioBuffer::CreateNull();
  wake_.Signal();
}

void AudioPlaybackDeviceWinmm::Deinit() {
  if (IsStarted()) Stop();
  if (GetState() != AudioDeviceState::Initialized) return;
  {
    // The mutex is released before the join because the thread must take it to leave its wait.
    // Closing the handle and freeing the ring wait for the join, as the thread uses both.
    std::lock_guard<std::mutex> lock(mutex_);
    state_.store(AudioDeviceState::Created, std::memory_order_release);
    wake_.Signal();
  }
  if (thread_.joinable()) thread_.join();
  if (handle_) wave::OutClose(handle_);
  handle_ = nullptr;
  ring_.clear();
}

bool AudioPlaybackDeviceWinmm::IsStarted() {
  const AudioDeviceState state = GetState();
  return state == AudioDeviceState::Started || state == AudioDeviceState::Draining;
}

void AudioPlaybackDeviceWinmm::SetBufferCallback(AudioBufferCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  bufferCallback_ = std::move(callback);
}

void AudioPlaybackDeviceWinmm::SetDataCallback(AudioPlaybackDataCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  sourceCallback_ = std::move(callback);
}

void AudioPlaybackDeviceWinmm::SetDrainedCallback(AudioDrainedCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  drainedCallback_ = std::move(callback);
}

void AudioPlaybackDeviceWinmm::WaitUnlocked(std::unique_lock<std::mutex>& lock, int64_t timeoutMs) {
  lock.unlock();
  if (timeoutMs < 0)
    wake_.Wait();
  else
    wake_.WaitForMs(timeoutMs);
  lock.lock();
}

void AudioPlaybackDeviceWinmm::AudioDataProc() {
  os::SetCurrentThreadName("WaveOut.Data");
  if (settings_.realtimePriority)
    os::RaiseCurrentThreadPriority(os::kThreadPriorityTimeCritical, 0, ERRINFO_FUNCTION_NAME, __FILE__, __LINE__);
  std::unique_lock<std::mutex> lock(mutex_);
  // reclaim is the next buffer expected back from the device, fill the next one to be filled. Both
  // advance in ring order, so buffers are reclaimed in the order they were written.
  size_t reclaim = 0;
  size_t fill = 0;
  bool writeFailed = false;
  const size_t count = ring_.size();
  for (;;) {
    const wave::WaveHeader& expected = ring_[reclaim]->header;
    // After a failed write the thread pauses instead of retrying in a tight loop. Otherwise it
    // sleeps while stopped or while the expected buffer is still being played, and goes straight
    // on when that buffer is free or done.
    if (writeFailed && GetState() == AudioDeviceState::Started) {
      WaitUnlocked(lock, kWriteRetryMs);
    } else if (GetState() == AudioDeviceState::Initialized ||
               (expected.Has(wave::kHeaderPrepared) && !expected.Has(wave::kHeaderDone) &&
                expected.bufferLength != 0)) {
      WaitUnlocked(lock, -1);
    }
    writeFailed = false;
    if (GetState() == AudioDeviceState::Created) break;
    if (!IsStarted() || !handle_) {
      reclaim = fill = 0;
      continue;
    }

    // Several buffers may have finished during one wait, so all that are done in sequence are
    // taken. Clearing the mark ends the loop after one trip round the ring at the latest.
    while (ring_[reclaim]->header.Has(wave::kHeaderDone)) {
      wave::WaveHeader& header = ring_[reclaim]->header;
      header.flags.fetch_and(~wave::kHeaderDone, std::memory_order_acq_rel);
      header.bufferLength = 0;
      header.bytesRecorded.store(0, std::memory_order_relaxed);
      framesPlayed_.fetch_add(period_, std::memory_order_relaxed);
      reclaim = (reclaim + 1) % count;
    }

    if (GetState() == AudioDeviceState::Draining) {
      // The stream has ended only when no buffer has a length left. If the source gives nothing at
      // the very first request, nothing is pending and the drained callback comes without a single
      // write.
      bool pending = false;
      for (const auto& buffer : ring_) pending = pending || buffer->header.bufferLength != 0;
      if (!pending) {
        // Changed before the callback, so GetState already returns Initialized inside it.
        state_.store(AudioDeviceState::Initialized, std::memory_order_release);
        if (drainedCallback_) drainedCallback_();
      }
      continue;
    }
    writeFailed = !Fill(fill);
  }
}

bool AudioPlaybackDeviceWinmm::Fill(size_t& fill) {
  const size_t count = ring_.size();
  while (GetState() != AudioDeviceState::Draining) {
    wave::WaveHeader& header = ring_[fill]->header;
    // A buffer that is filled or not yet reclaimed means the ring is full; the main loop has to
    // take it back first.
    if (header.Has(wave::kHeaderDone) || header.bufferLength != 0) return true;
    header.bufferLength = bytesPerPeriod_;
    // Stored before the source is asked, so the callback can read the delay that applies to the
    // period it is about to supply.
    outputDelay_.store(wave::GetOutDelayFrames(handle_), std::memory_order_relaxed);
    const uint32_t given = Source(header.data, bytesPerPeriod_);
    // With 1920-byte periods, an answer of 800 sets Draining, the 800 bytes are still written, and
    // the loop condition then ends the filling. An answer of 0 leaves the buffer free and writes
    // nothing.
    if (given < bytesPerPeriod_) {
      state_.store(AudioDeviceState::Draining, std::memory_order_release);
      header.bufferLength = given;
      if (given == 0) return true;
    }
    // A header stays prepared across rounds and is prepared again only after Stop has undone it.
    if (!header.Has(wave::kHeaderPrepared)) wave::OutPrepareHeader(handle_, &header);
    if (wave::OutWrite(handle_, &header) != wave::kWaveOk) {
      // Freed without moving fill on, so the next attempt uses the same buffer and asks the source
      // again.
      header.bufferLength = 0;
      return false;
    }
    fill = (fill + 1) % count;
  }
  return true;
}

uint32_t AudioPlaybackDeviceWinmm::Source(uint8_t* data, uint32_t capacity) {
  if (bufferCallback_ && playbackBuffer_) {
    // Offered as a full period; the callback signals the end of the stream by leaving a smaller
    // data size. The result is capped at the capacity, so a larger claim cannot lead to reading
    // past the block.
    playbackBuffer_->GetMemory()->AttachExternal(data, capacity, capacity);
    bufferCallback_(playbackBuffer_);
    return uint32_t(std::min<uint64_t>(playbackBuffer_->GetDataSize(), capacity));
  }
  if (sourceCallback_) return uint32_t(std::min<unsigned long long>(sourceCallback_(data, capacity), capacity));
  // Reached when the callbacks were cleared after Start; Fill treats it like a source that has
  // ended.
  return 0;
}

}  // namespace media
