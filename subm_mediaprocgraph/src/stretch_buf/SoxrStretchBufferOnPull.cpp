/*
 * Pushes gather audio in the swap buffer through Collect, and a pull turns what has gathered into
 * ring content and then serves itself from the ring. A pull holds the mutex in two stretches: the
 * first settles the state and takes the filled half, the second stores the resampled block and
 * reads. A push can mark ReinitPending between the two, so the second stretch checks the state
 * again. The push side only sets that mark; Reinit itself runs on the pulling thread, which owns
 * the resampler.
 */
#include "stretch_buf/SoxrStretchBufferOnPull.h"

#include <algorithm>

#include "core/HighResClock.h"
#include "rtp/RtpStretchBufferMetrics.h"

namespace Media {

SoxrStretchBufferOnPull::SoxrStretchBufferOnPull(metrics::Registry& registry, const metrics::LabelSet& labels,
                                                 const std::wstring& name)
    : SoxrStretchBuffer(registry, labels, name) {}

SoxrStretchBufferOnPull::~SoxrStretchBufferOnPull() = default;

bool SoxrStretchBufferOnPull::_PushFrom(const SamplePullCallback& callback, size_t frames) {
  return Collect(nullptr, &callback, frames);
}

bool SoxrStretchBufferOnPull::_PushInterleaved(const float* samples, size_t frames) {
  return Collect(samples, nullptr, frames);
}

bool SoxrStretchBufferOnPull::Collect(const float* samples, const SamplePullCallback* callback, size_t frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (StartupGate()) return true;
  // Counted before the state check, so frames refused during a pending re-initialisation still
  // enter the input measurement.
  CountEstimatorInput(frames);
  if (state_ == State::ReinitPending) return false;
  // A half holds at most what the ring can take.
  const size_t capacity = ring_.Capacity();
  if (swap_.Limit() < capacity) swap_.Configure(channels_, capacity / channels_);
  // The callback runs with mutex_ held, so it must not call a method that locks this buffer.
  const bool fit = callback ? swap_.WriteFrom(*callback, frames, rate_) : swap_.Write(samples, frames);
  if (fit) return true;
  // A cut write drops everything collected, including the part that did fit.
  swap_.Clear();
  const bool wasPending = state_ == State::ReinitPending;
  state_ = State::ReinitPending;
  if (!wasPending && logSwitch_) LogPrefixed(0, L": Total overflow (push)");
  return false;
}

bool SoxrStretchBufferOnPull::_PullInterleaved(float* samples, size_t frames) {
  const size_t need = channels_ * frames;
  std::unique_lock<std::mutex> lock(mutex_);
  if (StartupGate()) {
    SilenceInterleaved(samples, frames);
    return true;
  }
  CountEstimatorOutput(frames);
  bool result = true;
  if (state_ == State::ReinitPending) {
    // Audio gathered before the re-initialisation is stale; clearing it makes TakeFilled below
    // report zero frames.
    swap_.Clear();
    result = false;
  }
  _UpdateState();
  size_t taken = 0;
  const float* input = swap_.TakeFilled(&taken);
  // The output scratch belongs to this thread; it grows here, never on the
  // pushing side, which could move it under a running resampler.
  const double ratio = std::min(currentRatio_.load(), 1.0);
  // For 480 frames at ratio 0.5 the second term gives 480 x 2 / 0.5 + 64 = 1984 frames, about
  // twice the 960 expected.
  const size_t room = std::max(2 * ring_.Capacity(),
                               channels_ * (size_t(double(taken) * 2.0 / std::max(ratio, 0.05)) + 64));
  if (output_.size() < room) output_.resize(room);
  lock.unlock();

  uint64_t produced = 0;
  const float* block = nullptr;
  if (input && taken > 0) {
    if (resampler_) {
      const int64_t start = os::GetTimeUs();
      const uint64_t capacity = output_.size() / channels_;
      uint64_t used = 0;
      resampler_->Process(input, taken, &used, output_.data(), capacity, &produced);
      if (stats_) stats_->OnResampleEnd(start);
      if (used < taken) {
        LogPrefixed(0, L": Resampler processed not the whole given buffer. This should never happen.");
      }
      if (produced == capacity) LogPrefixed(0, L": Resampler filled the whole given buffer. This should never happen.");
      block = output_.data();
    } else {
      // Without a resampler the collected audio is buffered as it came.
      produced = taken;
      block = input;
    }
  }

  lock.lock();
  // A push may have overflowed while the lock was free; the block then belongs to the abandoned
  // stretch of audio and is dropped.
  if (state_ == State::ReinitPending) {
    swap_.Clear();
    produced = 0;
    result = false;
  }
  // Runs before the append, so a block that lifts a filling ring to T starts playback on a later
  // pull.
  _UpdateState();
  if (produced > 0) {
    if (ring_.Free() < channels_ * produced) {
      // Clear resets counts but leaves the samples, so block stays readable for the append even
      // when it points into a swap half.
      swap_.Clear();
      const State was = state_;
      state_ = State::Filling;
      (void)Reinit().SetChecked();
      if (was != State::Filling && logSwitch_) LogPrefixed(0, L": Total overflow (pull)");
      result = false;
    }
    ring_.Append(block, channels_ * size_t(produced));
  }
  if (state_ != State::Filling) {
    if (ring_.Size() >= need) {
      ring_.Read(samples, need);
      HandleRatio(frames);
      return result;
    }
    state_ = State::Filling;
    (void)Reinit().SetChecked();
    if (logSwitch_) LogPrefixed(0, L": Total underflow");
    SilenceInterleaved(samples, frames);
    return false;
  }
  SilenceInterleaved(samples, frames);
  return result;
}

}  // namespace Media
