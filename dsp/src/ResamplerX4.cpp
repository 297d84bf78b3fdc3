/*
 * Turns each input sample into four output samples with a 12-tap polyphase filter: Push stores the
 * sample in a 16-slot ring, then sums the newest 12 once per coefficient row, while Reset clears
 * that history.
 */
#include "dsp/ResamplerX4.h"

namespace dsp {

// Row i is phase i; column k multiplies the sample k steps before the newest.
const int32_t ResamplerX4::kCoefficients[4][12] = {
    {14, 90, -161, 272, -487, 1125, 7964, -838, 390, -218, 122, -68},
    {-239, 240, -424, 730, -1364, 3810, 6388, -1641, 832, -477, 271, -155},
    {-155, 271, -477, 832, -1641, 6388, 3810, -1364, 730, -424, 240, -239},
    {-68, 122, -218, 390, -838, 7964, 1125, -487, 272, -161, 90, 14},
};

namespace {

struct ScaledCoefficients {
  ScaledCoefficients() {
    for (int i = 0; i < 4; ++i) {
      for (int k = 0; k < 12; ++k) {
        c[i][k] = double(ResamplerX4::kCoefficients[i][k]) / 8192.0;
      }
    }
  }
  double c[4][12];
};

const ScaledCoefficients& Scaled() {
  static const ScaledCoefficients kScaled;
  return kScaled;
}

}  // namespace

void ResamplerX4::Push(double sample, double* out) {
  ring_[next_] = sample;
  next_ = (next_ + 1) & 15;
  const ScaledCoefficients& scaled = Scaled();
  for (int i = 0; i < 4; ++i) {
    double acc = 0.0;
    for (uint32_t k = 0; k < 12; ++k) {
      // next_ already points past the newest sample, so k = 0 reads that one. With next_ = 0 the
      // index wraps to 15.
      acc += scaled.c[i][k] * ring_[(next_ - 1 - k) & 15];
    }
    out[i] = double(float(acc));
  }
}

void ResamplerX4::Reset() {
  ring_.fill(0.0);
  next_ = 0;
}

}  // namespace dsp
