#pragma once
// Measures a received test tone: the periods of a float signal that hold no
// silence a stretch buffer inserted, and the tone's frequency from the
// interpolated zero crossings inside such periods. Header-only.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace TestSupport {

// The starts of the `period`-sample blocks in [from, to) that hold no run
// of 8 zero samples.
inline std::vector<size_t> CleanPeriods(const std::vector<float>& x, size_t from, size_t to, size_t period) {
  std::vector<size_t> clean;
  to = std::min(to, x.size());
  for (size_t p = from; p + period <= to; p += period) {
    int zeros = 0, longest = 0;
    for (size_t i = p; i < p + period; ++i) {
      zeros = std::fabs(x[i]) < 1e-6f ? zeros + 1 : 0;
      longest = std::max(longest, zeros);
    }
    if (longest < 8) clean.push_back(p);
  }
  return clean;
}

// Hz, from the half periods between zero crossings inside the given blocks;
// 0 without two crossings in a block.
inline double ToneFrequency(const std::vector<float>& x, const std::vector<size_t>& periods, size_t period,
                            uint32_t rate) {
  double sum = 0;
  int halves = 0;
  for (size_t p : periods) {
    double previous = -1;
    for (size_t i = p + 1; i < p + period; ++i) {
      if ((x[i - 1] < 0) == (x[i] < 0)) continue;
      const double t = double(i - 1) + double(x[i - 1]) / double(x[i - 1] - x[i]);
      if (previous >= 0) {
        sum += t - previous;
        ++halves;
      }
      previous = t;
    }
  }
  return halves == 0 ? 0 : rate / (2 * sum / halves);
}

}  // namespace TestSupport
