/*
 * Reduces a buffer to one peak level, reading one channel at a time into scratch memory, and takes
 * the mutex only to replace or run the callback.
 */
#include "vastrel_common/rtp/RtpLevelMeter.h"

#include <algorithm>

#include "dsp/LevelTools.h"

namespace Media {

namespace {
constexpr uint32_t kMeteredChannels = 2;
}

void RtpLevelMeter::SetCallback(std::function<void(float)> callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  callback_ = std::move(callback);
}

void RtpLevelMeter::Update(const media::AudioBuffer& buffer) {
  const uint64_t frames = buffer.GetSampleCount();
  const uint32_t channels = std::min(buffer.GetChannelCount(), kMeteredChannels);
  if (frames == 0 || channels == 0) return;
  // The scratch only ever grows, so later buffers of the same size or smaller need no allocation.
  if (scratch_.size() < frames) scratch_.resize(frames);
  float level = 0.0f;
  for (uint32_t c = 0; c < channels; ++c) {
    const uint64_t read = buffer.ReadFloatPlaced(scratch_.data(), 1, 1u << c, false);
    // Channel peaks of 0.2 and 0.7 give 0.7.
    level = std::max(level, dsp::PeakLevel(scratch_.data(), read, 1.0f));
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (callback_) callback_(level);
}

}  // namespace Media
