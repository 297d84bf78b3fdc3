// Shared by the soxr-based resamplers.
#pragma once

#include <cmath>

namespace dsp {

// libsoxr takes any io ratio without checking it, and its variable-rate
// stage crashes on huge, infinite or NaN ratios (from about 1e10 on). Ratios
// outside this range are refused before they reach it.
inline constexpr double kMaxSoxrIoRatio = 1e6;

inline bool IsUsableSoxrIoRatio(double ratio) {
  return std::isfinite(ratio) && ratio > 0.0 && ratio <= kMaxSoxrIoRatio;
}

}  // namespace dsp
