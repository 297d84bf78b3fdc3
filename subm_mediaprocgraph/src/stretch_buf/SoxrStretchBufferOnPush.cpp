/*
 * Each push passes through the resampler and lands in the ring, while a pull copies from the ring
 * or delivers silence. A push locks twice, first for the startup gate and the input count, then
 * for the state, the ratio step and the append, with the resampling in between. The pull side
 * never re-initialises: on underflow it marks ReinitPending and the next push acts on it.
 */
#include "stretch_buf/SoxrStretchBufferOnPush.h"

#include <algorithm>

#include "core/HighResClock.h"
#include "rtp/RtpStretchBufferMetrics.h"

namespace Media {

SoxrStretchBufferOnPush::SoxrStretchBufferOnPush(metrics::Registry& registry, const metrics::LabelSet& labels,
                                                 const std::wstring& name)
    : SoxrStretchBuffer(registry, labels, name) {}

SoxrStretchBufferOnPush::~SoxrStretchBufferOnPush() = default;

bool SoxrStretchBufferOnPush::_PushFrom(const SamplePullCallback& callback, size_t frames) {
  if (input_.size() < channels_ * frames) input_.resize(channels_ * frames);
  // Runs before any lock is taken, so a slow callback does not hold up the pulling thread.
  callback(input_.data(), media::SampleCounter(int64_t(frames), rate_), media::SampleCounter(0, rate_),
           dsp::AudioChannelPlacement::Interleaved, std::nullopt);
  return _PushInterleaved(input_.data(), frames);
}

bool SoxrStretchBufferOnPush::_PushInterleaved(const float* samples, size_t frames) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (StartupGate()) return true;
    CountEstimatorInput(frames);
  }
  uint64_t produced = frames;
  const float* block = samples;
  const int64_t start = os::GetTimeUs();
  if (resampler_) {
    // Twice the input, more when a ratio below 1 stretches it further.
    const double ratio = std::min(currentRatio_.load(), 1.0);
    // For 480 frames at ratio 1 this is max(960, 960 + 64) = 1024 frames; at 0.5 it is 1984.
    const size_t room = channels_ * std::max(2 * frames, size_t(double(frames) * 2.0 / std::max(ratio, 0.05)) + 64);
    if (output_.size() < room) output_.resize(room);
    uint64_t used = 0;
    resampler_->Process(samples, frames, &used, output_.data(), output_.size() / channels_, &produced);
    block = output_.data();
  }
  if (stats_) stats_->OnResampleEnd(start);

  std::lock_guard<std::mutex> lock(mutex_);
  // Only a running buffer stops here; in the other states an empty block must still reach
  // _UpdateState, which runs a pending re-initialisation.
  if (produced == 0 && state_ == State::Running) {
    if (logSwitch_) Log(0, L": Zero output done. Probably this should never happen");
    return true;
  }
  _UpdateState();
  bool result = true;
  if (ring_.Free() < channels_ * frames) {
    const State was = state_;
    // Re-initialises at once, as this is the resampler's own thread; the new block is still
    // appended below although the push reports false.
    state_ = State::Filling;
    (void)Reinit().SetChecked();
    if (was != State::Filling && logSwitch_) LogPrefixed(0, L": Total overflow");
    result = false;
  }
  // Measures the level before the new block goes in.
  HandleRatio(size_t(produced));
  ring_.Append(block, channels_ * size_t(produced));
  return result;
}

bool SoxrStretchBufferOnPush::_PullInterleaved(float* samples, size_t frames) {
  const size_t need = channels_ * frames;
  std::lock_guard<std::mutex> lock(mutex_);
  if (StartupGate()) {
    SilenceInterleaved(samples, frames);
    return true;
  }
  CountEstimatorOutput(frames);
  if (state_ == State::Running) {
    if (ring_.Size() >= need) {
      ring_.Read(samples, need);
      return true;
    }
    // Only a mark, because Reinit must not run beside a push that is using the resampler outside
    // the lock.
    state_ = State::ReinitPending;
    if (logSwitch_) LogPrefixed(0, L": Total underflow");
    SilenceInterleaved(samples, frames);
    return false;
  }
  SilenceInterleaved(samples, frames);
  return state_ == State::ReinitPending;
}

}  // namespace Media
