/*
 * Sound is captured through a ring of wave buffers that circulates between the wave device and one
 * data thread, which passes each filled buffer to a callback and queues it again. Init builds the
 * ring and opens the device before it starts the thread; Start and Stop change the state and the
 * buffers' marks under the mutex, then wake the thread. The state doubles as the thread's orders:
 * it waits in Initialized, works in Started and Recovery, and ends on Created. Stop and Deinit
 * must not be called from a callback, which runs with that mutex already held.
 */
#include "audiodevs/winmm/AudioCaptureDeviceWinmm.h"

#include <stdexcept>

#include "audiodevs/winmm/WaveFunctions.h"
#include "core/MyThread.h"
#include "core/RealtimePriority.h"

namespace media {

namespace {

// Upper limit of the data thread's wait between two attempts in Recovery; a wake-up signal ends
// the wait earlier.
constexpr int64_t kRecoveryRetryMs = 500;

}  // namespace

AudioCaptureDeviceWinmm::AudioCaptureDeviceWinmm() = default;

AudioCaptureDeviceWinmm::~AudioCaptureDeviceWinmm() { Deinit(); }

void AudioCaptureDeviceWinmm::WaveProc(wave::WaveHandle*, wave::WaveMessage message, void* instance,
                                       wave::WaveHeader*) {
  // No mutex is taken here, so a notification can arrive while another thread holds it.
  if (message == wave::WaveMessage::InOpen || message == wave::WaveMessage::InData)
    static_cast<AudioCaptureDeviceWinmm*>(instance)->wake_.Signal();
}

ErrInfo AudioCaptureDeviceWinmm::Init(const AudioDeviceInitSettings& settings) {
  ERRINFO(ei);
  if (GetState() != AudioDeviceState::Created) return ei.SetAppError(L"Cannot init: state is not Created");
  FreeRing();
  deviceId_ = FindWinmmDeviceId(AudioDeviceRef{settings.name, AudioDeviceType::Capture, AudioDriverType::Platform});
  try {
    waveFormat_ = MakeWaveFormatEx(settings.format);
  } catch (const std::invalid_argument&) {
    return ei.SetAppError(L"Init(). waveInOpen Error: " + GetWaveInErrorText(deviceId_, wave::kWaveBadFormat));
  }
  // The period divides the buffer size below, so zero has to be refused first.
  if (settings.periodReqSizeSamples == 0) return ei.SetAppError(L"Cannot init: period size is 0");
  period_ = settings.periodReqSizeSamples;
  // Rounds up to whole periods, with at least one buffer: 1000 samples at a period of 480 give 999
  // / 480 + 1 = 3, and 960 give 2.
  const uint32_t count = settings.bufferSizeSamples == 0 ? 1 : (settings.bufferSizeSamples - 1) / period_ + 1;
  const size_t bytes = size_t(waveFormat_.bitsPerSample) * waveFormat_.channels * period_ / 8;
  for (uint32_t i = 0; i < count; ++i) {
    auto buffer = std::make_unique<WaveBuffer>();
    buffer->block.assign(bytes, 0);
    buffer->header.data = buffer->block.data();
    buffer->header.bufferLength = uint32_t(bytes);
    buffer->header.user = reinterpret_cast<uintptr_t>(this);
    ring_.push_back(std::move(buffer));
  }
  const int result = wave::InOpen(&handle_, deviceId_, waveFormat_, &WaveProc, this);
  if (result != wave::kWaveOk) {
    handle_ = nullptr;
    FreeRing();
    return ei.SetAppError(L"Init(). waveInOpen Error: " + GetWaveInErrorText(deviceId_, result));
  }
  // Settings and state are stored before the thread starts: it reads settings_ without the mutex,
  // and if it still found the state Created it would leave its loop at once.
  settings_ = settings;
  state_.store(AudioDeviceState::Initialized, std::memory_order_release);
  thread_ = std::thread([this] { AudioDataProc(); });
  return ei;
}

ErrInfo AudioCaptureDeviceWinmm::Start() {
  ERRINFO(ei);
  std::unique_lock<std::mutex> lock(mutex_);
  if (GetState() != AudioDeviceState::Initialized) return ei.SetAppError(L"Cannot start: not initialized");
  if (!bufferCallback_ && !dataCallback_) return ei.SetAppError(L"Cannot start: sink callback not set");
  if (!IsInterleavedPcmAudioCodec(settings_.format.GetCodecType()))
    return ei.SetAppError(L"Cannot start: wrong audio format");
  bytesPerFrame_.store(settings_.format.GetFrameBytes(), std::memory_order_relaxed);
  if (bufferCallback_) {
    // The first block only serves to create the buffer object with the right format; Deliver
    // points it at the wave buffer in question before each callback.
    captureBuffer_ = AudioBuffer::WrapBytesForFormat(settings_.format, ring_.front()->block.data(), 0,
                                                     ring_.front()->block.size());
  }
  capturedBytes_.store(0, std::memory_order_relaxed);
  state_.store(AudioDeviceState::Started, std::memory_order_release);
  // Marks left from an earlier run are dropped, so the data thread sees no stale filled buffer and
  // queues the whole ring anew.
  for (auto& buffer : ring_) {
    buffer->header.flags.fetch_and(~wave::kHeaderDone, std::memory_order_acq_rel);
    buffer->queued = false;
  }
  const int result = wave::InStart(handle_);
  if (result != wave::kWaveOk)
    return ei.SetAppError(L"Start(). waveInStart Error: " + GetWaveInErrorText(deviceId_, result));
  wake_.Signal();
  return ei;
}

void AudioCaptureDeviceWinmm::Stop() {
  if (!IsStarted()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  state_.store(AudioDeviceState::Initialized, std::memory_order_release);
  if (wave::InReset(handle_) != wave::kWaveOk) {
    // The device cannot be trusted any more: close it.
    wave::InClose(handle_);
    handle_ = nullptr;
    return;
  }
  for (auto& buffer : ring_) {
    // The reset above comes first, to take the buffers back from the device. Headers unprepared
    // here are prepared again by the data thread in the next run.
    if (buffer->header.Has(wave::kHeaderPrepared)) wave::InUnprepareHeader(handle_, &buffer->header);
    buffer->queued = false;
  }
  captureBuffer_ = AudioBuffer::CreateNull();
  wake_.Signal();
  // Clearing the error state lets the first failure of the next run be reported, because
  // DriverCall reports changes only.
  ERRINFO(ok);
  errorState_.SetState(ok);
}

void AudioCaptureDeviceWinmm::Deinit() {
  if (IsStarted()) Stop();
  if (GetState() != AudioDeviceState::Initialized) return;
  {
    // The lock must be released before the join, since the thread needs the mutex to return from
    // its wait and see Created. The handle is closed after the join because the thread uses it
    // until then.
    std::lock_guard<std::mutex> lock(mutex_);
    state_.store(AudioDeviceState::Created, std::memory_order_release);
    wake_.Signal();
  }
  if (thread_.joinable()) thread_.join();
  if (handle_) wave::InClose(handle_);
  handle_ = nullptr;
  FreeRing();
}

bool AudioCaptureDeviceWinmm::IsStarted() {
  const AudioDeviceState state = GetState();
  // Recovery counts as started, so the data thread keeps retrying and Stop still works during an
  // outage.
  return state == AudioDeviceState::Started || state == AudioDeviceState::Recovery;
}

void AudioCaptureDeviceWinmm::SetBufferCallback(AudioBufferCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  bufferCallback_ = std::move(callback);
}

void AudioCaptureDeviceWinmm::SetDataCallback(AudioCaptureDataCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  dataCallback_ = std::move(callback);
}

void AudioCaptureDeviceWinmm::SetStateCallback(AudioDeviceStateCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  stateCallback_ = std::move(callback);
}

uint64_t AudioCaptureDeviceWinmm::GetSamplePosition() {
  const uint32_t frameBytes = bytesPerFrame_.load(std::memory_order_relaxed);
  // Zero until the first Start has set the frame size. With 4-byte frames, 7680 captured bytes
  // give position 1920.
  return frameBytes == 0 ? 0 : capturedBytes_.load(std::memory_order_relaxed) / frameBytes;
}

uint64_t AudioCaptureDeviceWinmm::GetXrunCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return wave::GetXrunCount(handle_);
}

// A negative timeout waits without limit. The state may have changed by the time the mutex is held
// again, so the caller has to read it afresh.
void AudioCaptureDeviceWinmm::WaitUnlocked(std::unique_lock<std::mutex>& lock, int64_t timeoutMs) {
  lock.unlock();
  if (timeoutMs < 0)
    wake_.Wait();
  else
    wake_.WaitForMs(timeoutMs);
  lock.lock();
}

void AudioCaptureDeviceWinmm::AudioDataProc() {
  os::SetCurrentThreadName("WaveIn.Data");
  if (settings_.realtimePriority)
    os::RaiseCurrentThreadPriority(os::kThreadPriorityTimeCritical, 0, ERRINFO_FUNCTION_NAME, __FILE__, __LINE__);
  std::unique_lock<std::mutex> lock(mutex_);
  // take is the next buffer expected back from the device, give the next one to queue. Both move
  // in ring order, which keeps the audio in sequence. The ring itself does not change while this
  // thread lives.
  size_t take = 0;
  size_t give = 0;
  const size_t count = ring_.size();
  for (;;) {
    const WaveBuffer& expected = *ring_[take];
    // Sleeps when stopped or while the expected buffer is still with the device. Right after Start
    // nothing is queued, so the loop passes on to queueing without waiting for data.
    if (GetState() == AudioDeviceState::Initialized ||
        (expected.header.Has(wave::kHeaderPrepared) && !expected.header.Has(wave::kHeaderDone) && expected.queued))
      WaitUnlocked(lock, -1);
    else if (GetState() == AudioDeviceState::Recovery)
      WaitUnlocked(lock, kRecoveryRetryMs);
    if (GetState() == AudioDeviceState::Created) break;
    if (!IsStarted() || !handle_) continue;

    while (ring_[take]->header.Has(wave::kHeaderDone)) {
      WaveBuffer& buffer = *ring_[take];
      // Counted before delivery, so a callback that reads the position finds this buffer included.
      capturedBytes_.fetch_add(buffer.header.bytesRecorded.load(), std::memory_order_relaxed);
      Deliver(buffer);
      buffer.queued = false;
      buffer.header.flags.fetch_and(~wave::kHeaderDone, std::memory_order_acq_rel);
      buffer.header.bytesRecorded.store(0, std::memory_order_relaxed);
      take = (take + 1) % count;
    }

    if (ring_[give]->queued) continue;
    // A new buffer takes two passes, one to prepare it and one to queue it; later rounds need only
    // the second. With three buffers, once buffer 0 is delivered it is queued again, give moves to
    // 1, and the loop stops because buffer 1 is still queued. After a failure give stays put, so
    // the same buffer is retried.
    while (!ring_[give]->queued) {
      WaveBuffer& buffer = *ring_[give];
      if (!buffer.header.Has(wave::kHeaderPrepared)) {
        if (!DriverCall(wave::InPrepareHeader(handle_, &buffer.header), L"waveInPrepareHeader")) break;
      } else {
        if (!DriverCall(wave::InAddBuffer(handle_, &buffer.header), L"waveInAddBuffer")) break;
        buffer.queued = true;
        give = (give + 1) % count;
      }
    }
  }
}

void AudioCaptureDeviceWinmm::Deliver(WaveBuffer& buffer) {
  const uint32_t bytes = buffer.header.bytesRecorded.load(std::memory_order_acquire);
  // A buffer that the device returned empty (a reset) carries no audio.
  if (bytes == 0) return;
  inputDelay_.store(wave::GetInDelayFrames(handle_), std::memory_order_relaxed);
  if (bufferCallback_ && captureBuffer_) {
    // The memory goes back to the device after the callback, so a callback that wants to keep the
    // audio must copy it.
    captureBuffer_->GetMemory()->AttachExternal(buffer.header.data, bytes, buffer.header.bufferLength);
    bufferCallback_(captureBuffer_);
  } else if (dataCallback_) {
    dataCallback_(buffer.header.data, bytes);
  }
}

bool AudioCaptureDeviceWinmm::DriverCall(int result, const wchar_t* call) {
  // Read before SetState replaces it: comparing old and new outcome limits the callback to the
  // first failure and the first success after it. Both reports pass Started as the state, and the
  // ErrInfo tells them apart.
  const bool wasOk = errorState_.IsOk();
  ERRINFO(ei);
  if (result != wave::kWaveOk)
    ei.SetAppError(std::wstring(call) + L" Error: " + GetWaveInErrorText(deviceId_, result));
  const bool failed = !ei.IsOk();
  ErrInfo& reported = errorState_.SetState(ei);
  if (failed) {
    if (wasOk && stateCallback_) stateCallback_(AudioDeviceState::Started, reported);
    wave::InReset(handle_);
    state_.store(AudioDeviceState::Recovery, std::memory_order_release);
    return false;
  }
  if (!wasOk && stateCallback_) stateCallback_(AudioDeviceState::Started, reported);
  if (GetState() == AudioDeviceState::Recovery) wave::InStart(handle_);  // the reset stopped the device
  state_.store(AudioDeviceState::Started, std::memory_order_release);
  return true;
}

void AudioCaptureDeviceWinmm::FreeRing() { ring_.clear(); }

}  // namespace media
