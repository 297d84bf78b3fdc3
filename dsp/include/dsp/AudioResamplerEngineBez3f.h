// Direct-resampler engine that oversamples the input four times with
// ResamplerX4 and lays a cubic Bezier over the oversampled values.
//
// Pass-through (ratio 1) always goes frame by frame through the filter and
// yields a phase-0 value, a quarter of an oversampled step before ValueAt(0).
#pragma once

#include <array>
#include <cstdint>

#include "dsp/AudioResamplerT.h"
#include "dsp/ResamplerX4.h"

namespace dsp {

class AudioResamplerEngineBez3f {
 public:
  static constexpr uint64_t kHistoryFrames = 3;
  static constexpr uint64_t kLeadFrames = 1;
  static constexpr double kInitialPosition = 3.0;
  static constexpr bool kNoBlockCopy = true;

  void Zero();
  void Push(float s) {
    filter_.Push(s, &ov_[w_]);
    w_ = (w_ + 4) & 15;
  }
  float ValueAt(double p) const;
  float Value0() const { return float(ov_[(w_ + 4) & 15]); }

  // Oversampled ring, for tests: index (w + 4 + k) mod 16 is the k-th value of
  // the second-oldest group onward.
  double oversampled(uint64_t k) const { return ov_[(w_ + 4 + k) & 15]; }

 private:
  ResamplerX4 filter_;
  std::array<double, 16> ov_{};
  uint64_t w_ = 0;
};

extern template class AudioResamplerT<AudioResamplerEngineBez3f>;

}  // namespace dsp
