// Fixed four-times oversampling filter: each input sample yields four output
// phases from a 12-tap polyphase FIR (coefficients n / 8192).
//
// Thread affinity: none; an object is used by one thread at a time.
#pragma once

#include <array>
#include <cstdint>

namespace dsp {

class ResamplerX4 {
 public:
  ResamplerX4() = default;
  ResamplerX4(const ResamplerX4&) = default;
  ResamplerX4& operator=(const ResamplerX4&) = default;
  virtual ~ResamplerX4() = default;

  // Takes `sample` as the newest input and writes the four phases, oldest
  // first, each rounded to single precision.
  void Push(double sample, double* out);
  void Reset();

  static const int32_t kCoefficients[4][12];

 private:
  std::array<double, 16> ring_{};
  uint32_t next_ = 0;
};

}  // namespace dsp
