// Test signals, block-wise driving of direct resamplers and sine analysis.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/AudioResamplerDirect.h"

namespace dsp::test {

// Interleaved sine, one frequency and amplitude per channel (cycles per
// sample).
inline std::vector<float> MakeSines(uint64_t frames,
                                    const std::vector<double>& freqs,
                                    const std::vector<double>& amps) {
  const uint64_t ch = freqs.size();
  std::vector<float> v(frames * ch);
  for (uint64_t f = 0; f < frames; ++f) {
    for (uint64_t c = 0; c < ch; ++c) {
      v[f * ch + c] = float(amps[c] * std::sin(2.0 * std::numbers::pi * freqs[c] * double(f)));
    }
  }
  return v;
}

inline std::vector<float> MakeNoise(uint64_t samples, uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> v(samples);
  for (float& x : v) x = dist(gen);
  return v;
}

// Feeds `input` through the resampler in blocks taken cyclically from
// `blocks`, giving each block output room for twice its frames plus 16, and
// calling again until the block is used. Returns the output.
inline std::vector<float> RunBlocks(IAudioResamplerDirect& r,
                                    const std::vector<float>& input,
                                    uint64_t channels,
                                    const std::vector<uint64_t>& blocks) {
  std::vector<float> out;
  const uint64_t frames = input.size() / channels;
  uint64_t pos = 0;
  size_t bi = 0;
  std::vector<float> room;
  while (pos < frames) {
    uint64_t n = std::min<uint64_t>(blocks[bi++ % blocks.size()], frames - pos);
    while (n > 0) {
      room.assign((2 * n + 16) * channels, 0.0f);
      uint64_t used = 0, done = 0;
      r.Process(input.data() + pos * channels, n, &used, room.data(), 2 * n + 16, &done);
      out.insert(out.end(), room.begin(), room.begin() + int64_t(done * channels));
      pos += used;
      n -= used;
      if (used == 0 && done == 0) return out;  // no progress: stop rather than spin
    }
  }
  return out;
}

// One channel of an interleaved block, from frame `skip` on.
inline std::vector<double> Channel(const std::vector<float>& v, uint64_t channels,
                                   uint64_t c, uint64_t skip) {
  std::vector<double> r;
  for (uint64_t f = skip; f < v.size() / channels; ++f) r.push_back(v[f * channels + c]);
  return r;
}

struct SineFit {
  double amplitude = 0.0;
  double residual_db = 0.0;  // RMS of what the sine does not explain, re its RMS
};

// Least-squares fit of a sin + b cos + dc at `freq` cycles per sample.
inline SineFit FitSine(const std::vector<double>& x, double freq) {
  double s[3][3] = {}, rhs[3] = {};
  const size_t n = x.size();
  for (size_t k = 0; k < n; ++k) {
    const double w = 2.0 * std::numbers::pi * freq * double(k);
    const double b[3] = {std::sin(w), std::cos(w), 1.0};
    for (int i = 0; i < 3; ++i) {
      rhs[i] += b[i] * x[k];
      for (int j = 0; j < 3; ++j) s[i][j] += b[i] * b[j];
    }
  }
  // Gaussian elimination on the 3 x 3 normal equations.
  double m[3][4];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i][j] = s[i][j];
    m[i][3] = rhs[i];
  }
  for (int i = 0; i < 3; ++i) {
    for (int r = i + 1; r < 3; ++r) {
      const double f = m[r][i] / m[i][i];
      for (int j = i; j < 4; ++j) m[r][j] -= f * m[i][j];
    }
  }
  double c[3];
  for (int i = 2; i >= 0; --i) {
    double v = m[i][3];
    for (int j = i + 1; j < 3; ++j) v -= m[i][j] * c[j];
    c[i] = v / m[i][i];
  }
  double err = 0.0;
  for (size_t k = 0; k < n; ++k) {
    const double w = 2.0 * std::numbers::pi * freq * double(k);
    const double e = x[k] - (c[0] * std::sin(w) + c[1] * std::cos(w) + c[2]);
    err += e * e;
  }
  SineFit fit;
  fit.amplitude = std::hypot(c[0], c[1]);
  const double sine_rms = fit.amplitude / std::sqrt(2.0);
  fit.residual_db = 20.0 * std::log10(std::sqrt(err / double(n)) / sine_rms + 1e-300);
  return fit;
}

// Frequency in cycles per sample from the first and last rising zero
// crossings (linearly interpolated) and the number of periods between them.
inline double ZeroCrossingFrequency(const std::vector<double>& x) {
  double first = -1.0, last = -1.0;
  int periods = -1;
  for (size_t k = 1; k < x.size(); ++k) {
    if (x[k - 1] < 0.0 && x[k] >= 0.0) {
      const double t = double(k - 1) + (-x[k - 1]) / (x[k] - x[k - 1]);
      if (first < 0.0) first = t;
      last = t;
      ++periods;
    }
  }
  if (periods <= 0) return 0.0;
  return double(periods) / (last - first);
}

inline double Db(double ratio) { return 20.0 * std::log10(ratio); }

}  // namespace dsp::test
