#pragma once
// Virtual devices for router tests: a playback device that plays one
// constant per channel and a capture device that keeps its last block.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "audiodevs/routers/AudioRoutingTypes.h"

namespace TestSupport {

// A virtual playback device that plays a constant per channel.
class TonePlayback : public media::IRoutedPlaybackDevice {
 public:
  TonePlayback(uint32_t channels, std::vector<float> values) : channels_(channels), values_(std::move(values)) {}
  uint32_t Pull(float* samples, uint32_t frames) override {
    ++pulls;
    if (!running) return 0;
    const uint32_t produced = std::min(frames, limit);
    for (uint32_t f = 0; f < produced; ++f)
      for (uint32_t c = 0; c < channels_; ++c) samples[f * channels_ + c] = values_[c];
    return produced;
  }
  bool running = true;
  uint32_t limit = 1u << 30;
  int pulls = 0;

 private:
  uint32_t channels_;
  std::vector<float> values_;
};

// A virtual capture device that keeps what it was handed.
class RecordingCapture : public media::IRoutedCaptureDevice {
 public:
  explicit RecordingCapture(uint32_t channels) : channels_(channels) {}
  bool Deliver(float* samples, uint32_t frames) override {
    if (!running) return false;
    last.assign(samples, samples + size_t(frames) * channels_);
    ++blocks;
    return true;
  }
  bool running = true;
  std::vector<float> last;
  int blocks = 0;

 private:
  uint32_t channels_;
};

}  // namespace TestSupport
