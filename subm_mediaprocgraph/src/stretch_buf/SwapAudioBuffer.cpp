/*
 * Write and WriteFrom both get their space from Reserve, which appends to the active half and
 * enforces the limit; TakeFilled then swaps the halves. Emptying resets the counts and keeps the
 * storage for reuse.
 */
#include "stretch_buf/SwapAudioBuffer.h"

#include <cstring>

namespace Media {

void SwapAudioBuffer::Configure(size_t channels, size_t frames) {
  channels_ = channels;
  frameCapacity_ = frames;
  limit_ = channels * frames;
  counts_[0] = counts_[1] = 0;
  halves_[0].clear();
  halves_[1].clear();
}

float* SwapAudioBuffer::Reserve(size_t* frames, bool* ok) {
  if (channels_ == 0) {
    *frames = 0;
    *ok = false;
    return nullptr;
  }
  *ok = true;
  std::vector<float>& half = halves_[active_];
  size_t& count = counts_[active_];
  size_t granted = *frames * channels_;
  size_t need = count + granted;
  if (half.size() < need && limit_ != 0 && need > limit_) {
    // Cuts to whole frames: with limit 8, 2 channels, 6 samples held and 2 frames asked, (8 - 6) /
    // 2 * 2 = 2 samples, so one frame is granted.
    granted = limit_ > count ? (limit_ - count) / channels_ * channels_ : 0;
    *ok = false;
    if (granted == 0) {
      *frames = 0;
      return nullptr;
    }
    need = count + granted;
  }
  // Growing may move the active half, but not the one already handed out.
  if (half.size() < need) half.resize(need, 0.0f);
  float* at = half.data() + count;
  // The frames count as filled from here on, so the caller must write all of them.
  count = need;
  *frames = granted / channels_;
  return at;
}

bool SwapAudioBuffer::Write(const float* src, size_t frames) {
  bool ok = false;
  float* at = Reserve(&frames, &ok);
  if (at && src) std::memcpy(at, src, frames * channels_ * sizeof(float));
  return ok;
}

bool SwapAudioBuffer::WriteFrom(const SamplePullCallback& callback, size_t frames, uint32_t sampleRate) {
  bool ok = false;
  float* at = Reserve(&frames, &ok);
  if (at && callback) {
    callback(at, media::SampleCounter(int64_t(frames), sampleRate), media::SampleCounter(0, sampleRate),
             dsp::AudioChannelPlacement::Interleaved, std::nullopt);
  }
  return ok;
}

const float* SwapAudioBuffer::TakeFilled(size_t* frames) {
  if (channels_ == 0) {
    *frames = 0;
    return nullptr;
  }
  const size_t taken = active_;
  *frames = counts_[taken] / channels_;
  active_ ^= 1;
  counts_[0] = counts_[1] = 0;
  return halves_[taken].data();
}

void SwapAudioBuffer::Clear() { counts_[0] = counts_[1] = 0; }

}  // namespace Media
