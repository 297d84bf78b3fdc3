/*
 * Interpolates between oversampled values held in a 16-entry ring; Zero clears filter, ring and
 * write index together.
 */
#include "dsp/AudioResamplerEngineBez3f.h"

#include "dsp/AudioResamplerEngines.h"

namespace dsp {

void AudioResamplerEngineBez3f::Zero() {
  filter_.Reset();
  ov_.fill(0.0);
  w_ = 0;
}

float AudioResamplerEngineBez3f::ValueAt(double p) const {
  const uint64_t b = (w_ + 4) & 15;
  // Picks the quarter step holding p and rescales the rest to 0..1: p = 0.6 gives q = 2, u = 0.4.
  const uint64_t q = p >= 0.75 ? 3 : p >= 0.5 ? 2 : p >= 0.25 ? 1 : 0;
  const double u = (p - 0.25 * double(q)) * 4.0;
  const uint64_t d = b + q;
  const double y0 = ov_[d & 15];
  const double y1 = ov_[(d + 1) & 15];
  const double y2 = ov_[(d + 2) & 15];
  const double y3 = ov_[(d + 3) & 15];
  const double c1 = (y2 - y0) * kResamplerOneSixth + y1;
  const double c2 = (y1 - y3) * kResamplerOneSixth + y2;
  return float(resampler_detail::CubicBezier(y1, c1, c2, y2, u));
}

}  // namespace dsp
