/*
 * Plays and records audio through ALSA, using headers that the caller owns and passes in by
 * pointer. Open sets up a non-blocking PCM and builds a WaveHandle, whose thread sleeps in Run
 * until a header is queued and the stream is started. Transfer then moves the front header's data,
 * and AdvanceClock sets the moment before which that header is not reported done. mutex_ guards
 * the queue and the control flags, while the delay figures are atomics that can be read without
 * it. Reset and Close reach the thread through Interrupt, wherever it is waiting.
 */
#include "audiodevs/winmm/WaveAlsa.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/MyThread.h"
#include "core/TextConv.h"

namespace media::wave {

namespace {

enum class Direction { In, Out };

using Clock = std::chrono::steady_clock;

// A stream that has fallen this far behind its own clock starts the clock
// afresh instead of catching up in a burst.
constexpr auto kMaxLag = std::chrono::seconds(1);
// Longest single wait of the I/O thread for the device.
constexpr int kPollTimeoutMs = 100;

// Shared by the headers of every handle; Prepare and Queue each use up one failure per call that
// gets as far as InjectedFailure.
std::atomic<uint32_t> g_injectedFailures{0};
std::atomic<int> g_injectedCode{0};

// Takes one injected failure, if any is left.
int InjectedFailure() {
  uint32_t left = g_injectedFailures.load();
  // A failed exchange reloads left, so threads that race here each take a different failure and
  // the count cannot drop below zero.
  while (left > 0) {
    if (g_injectedFailures.compare_exchange_weak(left, left - 1)) return g_injectedCode.load();
  }
  return kWaveOk;
}

// A device id is a position in this filtered list, which is built anew on each call, so an id
// stays meaningful only while ALSA's hints stay the same. If the hints cannot be read the list is
// empty, which callers see as no devices.
std::vector<std::wstring> HintNames(Direction direction) {
  std::vector<std::wstring> names;
  void** hints = nullptr;
  if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints) return names;
  const char* wanted = direction == Direction::In ? "Input" : "Output";
  for (void** hint = hints; *hint; ++hint) {
    char* name = snd_device_name_get_hint(*hint, "NAME");
    char* ioid = snd_device_name_get_hint(*hint, "IOID");
    // A hint without an IOID serves both directions, so it appears in the input and the output
    // list. Entries that are skipped here take up no id.
    if (name && (!ioid || std::strcmp(ioid, wanted) == 0)) names.push_back(cmn::Utf8ToWide(name));
    // ALSA hands out both strings as malloc'ed copies, apart from the hint list that is freed
    // below.
    std::free(name);
    std::free(ioid);
  }
  snd_device_name_free_hint(hints);
  return names;
}

int GetCaps(Direction direction, uint32_t id, WaveCaps& caps) {
  // The mapper is answered without asking ALSA, so this succeeds even when no device is listed.
  if (id == kWaveMapper) {
    caps.productName = L"default";
    return kWaveOk;
  }
  const std::vector<std::wstring> names = HintNames(direction);
  if (id >= names.size()) return kWaveBadDeviceId;
  caps.productName = names[id];
  return kWaveOk;
}

// Gives false for whatever has no mapping here, such as 8-bit PCM, and Open turns that into
// kWaveBadFormat.
bool ToAlsaFormat(const WaveFormatEx& format, snd_pcm_format_t& out) {
  if (format.formatTag == kFormatTagPcm) {
    switch (format.bitsPerSample) {
      case 16: out = SND_PCM_FORMAT_S16_LE; return true;
      // The packed form with three bytes per sample, so a stereo frame takes 6 bytes; the plain
      // S24 format would take four bytes per sample.
      case 24: out = SND_PCM_FORMAT_S24_3LE; return true;
      case 32: out = SND_PCM_FORMAT_S32_LE; return true;
      default: return false;
    }
  }
  if (format.formatTag == kFormatTagFloat) {
    switch (format.bitsPerSample) {
      case 32: out = SND_PCM_FORMAT_FLOAT_LE; return true;
      case 64: out = SND_PCM_FORMAT_FLOAT64_LE; return true;
      default: return false;
    }
  }
  return false;
}

}  // namespace

// One open stream: it owns the PCM, the wake descriptor and the I/O thread, but not the headers,
// which must stay alive until they are marked done.
class WaveHandle {
 public:
  WaveHandle(Direction direction, snd_pcm_t* pcm, const WaveFormatEx& format, WaveCallback callback,
             void* instance)
      : direction_(direction), pcm_(pcm), format_(format), callback_(callback), instance_(instance) {
    // Set before the thread starts, because the I/O thread reads wakeFd_ without the lock.
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    thread_ = std::thread([this] { Run(); });
  }
  WaveHandle(const WaveHandle&) = delete;
  WaveHandle& operator=(const WaveHandle&) = delete;
  ~WaveHandle() { Close(); }

  void Notify(WaveMessage message, WaveHeader* header) {
    if (callback_) callback_(this, message, instance_, header);
  }

  // Hands a header to the I/O thread. start is true for playback, where the first write sets the
  // stream going, and false for capture, where headers gather until Start. A header that is still
  // in the queue is refused, so it cannot be listed twice.
  int Queue(WaveHeader* header, bool start) {
    if (!header) return kWaveInvalidParam;
    if (const int injected = InjectedFailure()) return injected;
    if (!header->Has(kHeaderPrepared)) return kWaveUnprepared;
    if (header->Has(kHeaderInQueue)) return kWaveStillPlaying;
    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_) return kWaveInvalidHandle;
    header->bytesRecorded.store(0, std::memory_order_relaxed);
    header->flags.store((header->flags.load() & ~kHeaderDone) | kHeaderInQueue, std::memory_order_release);
    queue_.push_back(header);
    // Counted under the same lock as the push, so the I/O thread cannot count these frames as
    // moved before they count as queued.
    queuedFrames_.fetch_add(header->bufferLength / BlockAlign(), std::memory_order_relaxed);
    if (start) running_ = true;
    condition_.notify_all();
    return kWaveOk;
  }

  int Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = true;
    condition_.notify_all();
    return kWaveOk;
  }

  // Returns once the I/O thread has dropped the stream and marked every
  // queued header done; their callbacks follow on the I/O thread.
  int Reset() {
    // Must not run on the I/O thread, as a callback would: it would wait for a reset that only
    // that thread can perform.
    std::unique_lock<std::mutex> lock(mutex_);
    if (closing_) return kWaveInvalidHandle;
    // Waiting for a count instead of for resetRequested_ to clear ties the return to a finished
    // reset: with resets_ at 2, this call waits until it reaches 3.
    const uint64_t target = resets_ + 1;
    resetRequested_ = true;
    Interrupt();
    condition_.wait(lock, [&] { return resets_ >= target || closing_; });
    return kWaveOk;
  }

  // Clears only the prepared flag and leaves the done flag readable. A header that was never
  // prepared also succeeds.
  int Unprepare(WaveHeader* header) {
    if (!header) return kWaveInvalidParam;
    if (header->Has(kHeaderInQueue)) return kWaveStillPlaying;
    header->flags.fetch_and(~kHeaderPrepared, std::memory_order_acq_rel);
    return kWaveOk;
  }

  // Runs from the free Close function and again from the destructor, where closed_ turns the
  // second call into a no-op.
  void Close() {
    bool queued;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (closed_) return;
      queued = !queue_.empty();
    }
    // Has to come before closing_ is set: after that Reset refuses to work, and the thread leaves
    // its loop without returning the headers still queued. The lock is released first because
    // Reset takes the same non-recursive mutex.
    if (queued) Reset();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
      Interrupt();
    }
    // The join lets the I/O thread finish its last ALSA call and any callbacks still due from
    // Reset, so the PCM can be closed after it.
    if (thread_.joinable()) thread_.join();
    snd_pcm_close(pcm_);
    std::lock_guard<std::mutex> lock(mutex_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    wakeFd_ = -1;
    closed_ = true;
  }

  uint64_t Xruns() const { return xruns_.load(std::memory_order_relaxed); }

  uint32_t InDelayFrames() const {
    return direction_ == Direction::In ? inDelayFrames_.load(std::memory_order_relaxed) : 0;
  }

  // Adds the frames not yet given to ALSA to those on their way to the listener. At 48000 Hz with
  // 9600 frames queued, 4800 moved and a delay of 4800 reported 20 ms ago, that is 4800 + (4800 -
  // 960) = 8640. The atomics are loaded one by one, so the result is an estimate, and the
  // comparison of queued with moved keeps the subtraction from wrapping.
  uint32_t OutDelayFrames() const {
    if (direction_ != Direction::Out) return 0;
    const uint64_t queued = queuedFrames_.load(std::memory_order_relaxed);
    const uint64_t moved = movedFrames_.load(std::memory_order_relaxed);
    const uint64_t pending = queued > moved ? queued - moved : 0;
    const int64_t now = SteadyNs();
    const uint32_t rate = format_.samplesPerSec ? format_.samplesPerSec : 1;
    int64_t onTheWay = 0;
    const int64_t reported = deviceDelayFrames_.load(std::memory_order_relaxed);
    if (reported > 0) {
      const int64_t elapsed = now - deviceDelayAtNs_.load(std::memory_order_relaxed);
      onTheWay = reported - elapsed * int64_t(rate) / 1000000000;
    } else {
      // With no reported delay, the time left to the deadline stands in for it: 50 ms at 48000 Hz
      // gives 2400 frames. A deadline already past gives a negative number, which counts as 0
      // below.
      onTheWay = (deadlineNs_.load(std::memory_order_relaxed) - now) * int64_t(rate) / 1000000000;
    }
    return uint32_t(std::min<uint64_t>(pending + uint64_t(std::max<int64_t>(onTheWay, 0)), UINT32_MAX));
  }

 private:
  // Interrupted means that the header was not finished and is still at the front of the queue.
  enum class Outcome { Done, Interrupted };

  // Called with mutex_ held.
  void Interrupt() {
    // The I/O thread can be in three places: between transfers, where it checks this flag, in
    // poll, which the eventfd ends, or waiting on condition_. Each needs its own signal.
    interrupt_.store(true, std::memory_order_release);
    if (wakeFd_ >= 0) {
      const uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof(one));
    }
    condition_.notify_all();
  }

  // A read of the non-blocking eventfd resets its counter, and the next one fails and ends the
  // loop. Left undrained, the descriptor would stay readable and each later poll would return at
  // once.
  void ClearWake() {
    uint64_t value;
    while (wakeFd_ >= 0 && ::read(wakeFd_, &value, sizeof(value)) > 0) {
    }
  }

  // The I/O thread's loop. mutex_ is held while it looks at the queue and the flags, and released
  // around ALSA calls and callbacks, so that other threads can queue headers or ask for a reset
  // meanwhile.
  void Run() {
    os::SetCurrentThreadName(direction_ == Direction::In ? "WaveIn.IO" : "WaveOut.IO");
    const WaveMessage dataMessage = direction_ == Direction::In ? WaveMessage::InData : WaveMessage::OutDone;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      condition_.wait(lock, [&] { return closing_ || resetRequested_ || (running_ && !queue_.empty()); });
      // Tested before closing_, so that a requested reset still returns its headers when the
      // handle is closing too.
      if (resetRequested_) {
        lock.unlock();
        // Dropping discards what ALSA has buffered and stops the stream; only after a prepare can
        // it be read or written again.
        snd_pcm_drop(pcm_);
        snd_pcm_prepare(pcm_);
        ClearWake();
        lock.lock();
        std::vector<WaveHeader*> returned(queue_.begin(), queue_.end());
        queue_.clear();
        // The dropped frames will not be heard.
        movedFrames_.store(queuedFrames_.load(std::memory_order_relaxed), std::memory_order_relaxed);
        // Zeroed with the deadline so that OutDelayFrames reports nothing on the way after a
        // reset.
        deviceDelayFrames_.store(0, std::memory_order_relaxed);
        deadlineNs_.store(0, std::memory_order_relaxed);
        for (WaveHeader* header : returned)
          header->flags.store((header->flags.load() & ~kHeaderInQueue) | kHeaderDone, std::memory_order_release);
        // After a reset, capture needs a new Start, while playback resumes with the next write.
        // The clock also takes a new origin at the next transfer.
        running_ = false;
        clockRunning_ = false;
        resetRequested_ = false;
        interrupt_.store(false, std::memory_order_release);
        ++resets_;
        condition_.notify_all();
        lock.unlock();
        // Called from a local copy with the lock released, after each header has been marked done
        // and Reset has been let go.
        for (WaveHeader* header : returned) Notify(dataMessage, header);
        lock.lock();
        continue;
      }
      if (closing_) break;
      // The header stays in the queue during the transfer, so a reset in the meantime finds it
      // there and returns it with the rest. Only this thread removes entries, so the front does
      // not change while the lock is released.
      WaveHeader* header = queue_.front();
      lock.unlock();
      const Outcome outcome = Transfer(header);
      lock.lock();
      // The top of the loop then handles the reset or the close that caused the interruption.
      if (outcome == Outcome::Interrupted) continue;
      // Done no earlier than the end of its period on the stream's clock.
      if (condition_.wait_until(lock, deadline_, [&] { return closing_ || resetRequested_; })) continue;
      // Removed and marked done under one lock, and the callback comes last, so it sees a header
      // that can be queued again.
      queue_.pop_front();
      header->flags.store((header->flags.load() & ~kHeaderInQueue) | kHeaderDone, std::memory_order_release);
      lock.unlock();
      Notify(dataMessage, header);
      lock.lock();
    }
  }

  // Moves the header's whole frames through ALSA; sets the period deadline.
  Outcome Transfer(WaveHeader* header) {
    const uint32_t blockAlign = BlockAlign();
    // Bytes beyond the last whole frame are left alone: 4410 bytes at 4 bytes per frame make 1102
    // frames and leave 2 bytes. A header shorter than one frame moves nothing and is still
    // completed.
    const snd_pcm_uframes_t frames = header->bufferLength / blockAlign;
    uint8_t* data = header->data;
    snd_pcm_uframes_t remaining = frames;
    while (remaining > 0) {
      if (interrupt_.load(std::memory_order_acquire)) return Outcome::Interrupted;
      // Applies to the first read and also after a recovered overrun, which leaves the PCM
      // prepared but not running.
      if (direction_ == Direction::In && snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm_);
      const snd_pcm_sframes_t n = direction_ == Direction::In ? snd_pcm_readi(pcm_, data, remaining)
                                                               : snd_pcm_writei(pcm_, data, remaining);
      // ALSA may take or give fewer frames than asked, so the pointer and the remainder advance by
      // what was really moved.
      if (n > 0) {
        data += size_t(n) * blockAlign;
        remaining -= snd_pcm_uframes_t(n);
        if (direction_ == Direction::Out) NoteWritten(snd_pcm_uframes_t(n));
        if (direction_ == Direction::In) NoteRead();
        continue;
      }
      // The PCM is non-blocking, so this only means that there is no data or no room yet.
      if (n == 0 || n == -EAGAIN) {
        WaitForDevice();
        continue;
      }
      // Covers an xrun, a suspended device and an interrupted call. After a successful recovery
      // the same remainder is tried again.
      if ((n == -EPIPE || n == -ESTRPIPE || n == -EINTR) && snd_pcm_recover(pcm_, int(n), 1) == 0) {
        // An interrupted call lost no audio and is not counted; a suspend is counted like an xrun.
        if (n != -EINTR) xruns_.fetch_add(1, std::memory_order_relaxed);
        continue;
      }
      // The device failed: the header ends with what it holds, and the next
      // one is tried after a pause.
      WaitForDevice();
      break;
    }
    const snd_pcm_uframes_t moved = frames - remaining;
    // Reached only when the transfer was not interrupted. A capture header that a reset cuts off
    // midway keeps the 0 that Queue stored, even if some data was already copied into it.
    if (direction_ == Direction::In) header->bytesRecorded.store(uint32_t(moved * blockAlign), std::memory_order_release);
    AdvanceClock(moved);
    return Outcome::Done;
  }

  // Computes the deadline from the origin and the total frame count instead of adding up periods,
  // so rounding does not build up. At 44100 Hz, 441 frames put the first deadline 10 ms after the
  // origin and the next 441 put it at 20 ms. The origin is taken after the first transfer, so that
  // header waits one full period.
  void AdvanceClock(snd_pcm_uframes_t frames) {
    const Clock::time_point now = Clock::now();
    if (!clockRunning_ || now - deadline_ > kMaxLag) {
      clockRunning_ = true;
      origin_ = now;
      framesDone_ = 0;
    }
    framesDone_ += frames;
    const uint32_t rate = format_.samplesPerSec ? format_.samplesPerSec : 1;
    deadline_ = origin_ + std::chrono::nanoseconds(int64_t(framesDone_ * 1000000000ull / rate));
    deadlineNs_.store(deadline_.time_since_epoch().count(), std::memory_order_relaxed);
  }

  // Playback: frames passed to ALSA, and ALSA's delay behind them now.
  void NoteWritten(snd_pcm_uframes_t frames) {
    movedFrames_.fetch_add(frames, std::memory_order_relaxed);
    snd_pcm_sframes_t delay = 0;
    // A failed query counts as no delay, which makes OutDelayFrames fall back on the stream clock.
    if (snd_pcm_delay(pcm_, &delay) < 0) delay = 0;
    deviceDelayFrames_.store(int64_t(delay), std::memory_order_relaxed);
    deviceDelayAtNs_.store(SteadyNs(), std::memory_order_relaxed);
  }

  // Capture: what ALSA still holds behind what was read.
  void NoteRead() {
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm_, &delay) < 0) delay = 0;
    inDelayFrames_.store(uint32_t(std::clamp<snd_pcm_sframes_t>(delay, 0, INT32_MAX)), std::memory_order_relaxed);
  }

  // Zero counts as 1 to keep the divisions defined. Otherwise the value must be the size of one
  // interleaved frame, such as 4 for 16-bit stereo, because Transfer steps through the data by it.
  uint32_t BlockAlign() const { return format_.blockAlign ? format_.blockAlign : 1; }
  static int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
  }

  // Waits until the device is ready, the handle is woken, or a while passed.
  void WaitForDevice() {
    // What became ready is not examined: the caller goes back to the transfer, which checks
    // interrupt_ first. If the eventfd could not be created its descriptor is -1, which poll
    // ignores, and an interruption is then noticed after the timeout at the latest.
    std::vector<pollfd> fds(1);
    fds[0] = pollfd{wakeFd_, POLLIN, 0};
    const int count = snd_pcm_poll_descriptors_count(pcm_);
    if (count > 0) {
      fds.resize(1 + size_t(count));
      snd_pcm_poll_descriptors(pcm_, fds.data() + 1, unsigned(count));
    }
    ::poll(fds.data(), fds.size(), kPollTimeoutMs);
  }

  const Direction direction_;
  snd_pcm_t* const pcm_;
  const WaveFormatEx format_;
  const WaveCallback callback_;
  void* const instance_;
  int wakeFd_ = -1;
  std::mutex mutex_;
  std::condition_variable condition_;
  // The front entry is the one being transferred or waiting for its deadline.
  std::deque<WaveHeader*> queue_;
  // Whether queued headers may be processed; set by Start or by a playback write, cleared by a
  // reset.
  bool running_ = false;
  bool resetRequested_ = false;
  bool closing_ = false;
  bool closed_ = false;
  // Number of resets completed, which Reset waits on.
  uint64_t resets_ = 0;
  std::atomic<bool> interrupt_{false};
  std::atomic<uint64_t> xruns_{0};
  // The stream's clock, on the I/O thread (deadline_ read under mutex_ too).
  bool clockRunning_ = false;
  Clock::time_point origin_;
  Clock::time_point deadline_;
  uint64_t framesDone_ = 0;
  // Playback delay, written on the I/O thread (and by Queue) and read on any:
  // frames queued and frames passed to ALSA since open, ALSA's delay after
  // the last write with its time, and the stream clock's deadline.
  std::atomic<uint64_t> queuedFrames_{0};
  std::atomic<uint64_t> movedFrames_{0};
  std::atomic<int64_t> deviceDelayFrames_{0};
  std::atomic<uint32_t> inDelayFrames_{0};
  std::atomic<int64_t> deviceDelayAtNs_{0};
  std::atomic<int64_t> deadlineNs_{0};
  std::thread thread_;
};

namespace {

// Opens and configures the PCM, then hands it to a new WaveHandle. Each failure after snd_pcm_open
// closes the PCM again and leaves *handle null. The open message is delivered on the calling
// thread, when *handle is already set.
int Open(Direction direction, WaveHandle** handle, uint32_t id, const WaveFormatEx& format, WaveCallback callback,
         void* instance) {
  if (!handle) return kWaveInvalidParam;
  *handle = nullptr;
  std::string name = "default";
  if (id != kWaveMapper) {
    const std::vector<std::wstring> names = HintNames(direction);
    if (id >= names.size()) return kWaveBadDeviceId;
    name = cmn::WideToUtf8(names[id]);
  }
  snd_pcm_format_t alsaFormat;
  // Checked before the device is opened, so an unsupported format does not occupy it even briefly.
  if (!ToAlsaFormat(format, alsaFormat) || format.channels == 0 || format.samplesPerSec == 0) return kWaveBadFormat;

  snd_pcm_t* pcm = nullptr;
  // Non-blocking mode makes reads and writes return -EAGAIN, so that the I/O thread waits in poll,
  // where the eventfd can wake it.
  int result = snd_pcm_open(&pcm, name.c_str(),
                            direction == Direction::In ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                            SND_PCM_NONBLOCK);
  if (result < 0) return result;
  snd_pcm_hw_params_t* params = nullptr;
  snd_pcm_hw_params_malloc(&params);
  if (!params) {
    snd_pcm_close(pcm);
    return kWaveNoMemory;
  }
  result = snd_pcm_hw_params_any(pcm, params);
  if (result >= 0) result = snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED);
  if (result >= 0) result = snd_pcm_hw_params_set_format(pcm, params, alsaFormat);
  if (result >= 0) result = snd_pcm_hw_params_set_channels(pcm, params, format.channels);
  // The last argument, 0, asks for exactly this rate. A device that cannot run at it makes the
  // open fail, as nothing here resamples and the stream clock counts in the requested rate.
  if (result >= 0) result = snd_pcm_hw_params_set_rate(pcm, params, format.samplesPerSec, 0);
  if (result >= 0) {
    // Latency within reach of a wave device; the device may choose others.
    unsigned int bufferUs = 100000;
    unsigned int periodUs = 10000;
    // The results of these two calls are ignored because the times are only wishes; the call that
    // installs the parameters decides.
    snd_pcm_hw_params_set_buffer_time_near(pcm, params, &bufferUs, nullptr);
    snd_pcm_hw_params_set_period_time_near(pcm, params, &periodUs, nullptr);
    result = snd_pcm_hw_params(pcm, params);
  }
  snd_pcm_hw_params_free(params);
  if (result >= 0) result = snd_pcm_prepare(pcm);
  if (result < 0) {
    snd_pcm_close(pcm);
    return result;
  }
  *handle = new WaveHandle(direction, pcm, format, callback, instance);
  (*handle)->Notify(direction == Direction::In ? WaveMessage::InOpen : WaveMessage::OutOpen, nullptr);
  return kWaveOk;
}

// Only sets the flag that Queue requires. The header is not tied to the handle.
int Prepare(WaveHandle* handle, WaveHeader* header) {
  if (!handle) return kWaveInvalidHandle;
  if (!header || !header->data) return kWaveInvalidParam;
  if (const int injected = InjectedFailure()) return injected;
  header->flags.fetch_or(kHeaderPrepared, std::memory_order_acq_rel);
  return kWaveOk;
}

int Close(WaveHandle* handle, WaveMessage message) {
  if (!handle) return kWaveInvalidHandle;
  // The I/O thread has ended when this returns, so the close message is the handle's last one. It
  // comes on the calling thread, while the handle still exists; after the delete the pointer must
  // not be used.
  handle->Close();
  handle->Notify(message, nullptr);
  delete handle;
  return kWaveOk;
}

}  // namespace

uint32_t InGetNumDevs() { return uint32_t(HintNames(Direction::In).size()); }
int InGetDevCaps(uint32_t id, WaveCaps& caps) { return GetCaps(Direction::In, id, caps); }
int InOpen(WaveHandle** handle, uint32_t id, const WaveFormatEx& format, WaveCallback callback, void* instance) {
  return Open(Direction::In, handle, id, format, callback, instance);
}
int InPrepareHeader(WaveHandle* handle, WaveHeader* header) { return Prepare(handle, header); }
int InUnprepareHeader(WaveHandle* handle, WaveHeader* header) {
  return handle ? handle->Unprepare(header) : kWaveInvalidHandle;
}
int InAddBuffer(WaveHandle* handle, WaveHeader* header) {
  return handle ? handle->Queue(header, false) : kWaveInvalidHandle;
}
int InStart(WaveHandle* handle) { return handle ? handle->Start() : kWaveInvalidHandle; }
int InReset(WaveHandle* handle) { return handle ? handle->Reset() : kWaveInvalidHandle; }
int InClose(WaveHandle* handle) { return Close(handle, WaveMessage::InClose); }

uint32_t OutGetNumDevs() { return uint32_t(HintNames(Direction::Out).size()); }
int OutGetDevCaps(uint32_t id, WaveCaps& caps) { return GetCaps(Direction::Out, id, caps); }
int OutOpen(WaveHandle** handle, uint32_t id, const WaveFormatEx& format, WaveCallback callback, void* instance) {
  return Open(Direction::Out, handle, id, format, callback, instance);
}
int OutPrepareHeader(WaveHandle* handle, WaveHeader* header) { return Prepare(handle, header); }
int OutUnprepareHeader(WaveHandle* handle, WaveHeader* header) {
  return handle ? handle->Unprepare(header) : kWaveInvalidHandle;
}
// Unlike InAddBuffer this also starts the stream, so playback has no start call of its own.
int OutWrite(WaveHandle* handle, WaveHeader* header) {
  return handle ? handle->Queue(header, true) : kWaveInvalidHandle;
}
int OutReset(WaveHandle* handle) { return handle ? handle->Reset() : kWaveInvalidHandle; }
int OutClose(WaveHandle* handle) { return Close(handle, WaveMessage::OutClose); }

std::wstring GetWaveErrorText(int code) {
  // Negative codes come straight from ALSA, so ALSA supplies their text.
  if (code < 0) return cmn::Utf8ToWide(snd_strerror(code));
  switch (code) {
    case kWaveOk: return L"The operation completed successfully";
    case kWaveBadDeviceId: return L"The device identifier is out of range";
    case kWaveInvalidHandle: return L"The device handle is invalid";
    case kWaveNoDriver: return L"No device driver is present";
    case kWaveNoMemory: return L"Unable to allocate memory";
    case kWaveInvalidParam: return L"An invalid parameter was passed";
    case kWaveBadFormat: return L"The wave format is not supported";
    case kWaveStillPlaying: return L"Buffers are still queued";
    case kWaveUnprepared: return L"The wave header is not prepared";
    default: return L"Unknown wave error " + std::to_wstring(code);
  }
}

uint64_t GetXrunCount(WaveHandle* handle) { return handle ? handle->Xruns() : 0; }

uint32_t GetOutDelayFrames(WaveHandle* handle) { return handle ? handle->OutDelayFrames() : 0; }
uint32_t GetInDelayFrames(WaveHandle* handle) { return handle ? handle->InDelayFrames() : 0; }

void InjectHeaderFailures(uint32_t count, int code) {
  // The code is stored before the count, so a thread that takes one of the new failures also reads
  // the new code.
  g_injectedCode = code;
  g_injectedFailures = count;
}

}  // namespace media::wave
