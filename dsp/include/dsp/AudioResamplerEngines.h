// Interpolation engines of the direct resampler (see AudioResamplerT.h for
// the operations an engine supplies): linear, two short Bezier forms, a
// six-sample Bezier with corrected tangents and six-point Lagrange.
//
// Arithmetic is exact to the operation order written here: steps on floats
// stay in single precision, the rest is done in double and rounded once to
// float at the end, so that results are the same on every machine.
#pragma once

#include <array>
#include <cstdint>

#include "dsp/AudioResamplerT.h"

namespace dsp {

// One sixth rounded to single precision and widened.
inline constexpr double kResamplerOneSixth = 0.1666666716337204;

namespace resampler_detail {

// The cubic Bezier from x0 through c1 and c2 to x3 at p, by repeated linear
// interpolation.
inline double CubicBezier(double x0, double c1, double c2, double x3,
                          double p) {
  const double a = (c1 - x0) * p + x0;
  const double b = (c2 - c1) * p + c1;
  const double c = (x3 - c2) * p + c2;
  const double d = (b - a) * p + a;
  const double e = (c - b) * p + b;
  return (e - d) * p + d;
}

// Lagrange nodes of the six-point engine and the weights
// w[i][k] = 1 / (t_i - t_k); the diagonal is not used.
inline constexpr std::array<double, 6> kLg6Nodes = {-2.0, -1.0, 0.0,
                                                    1.0,  2.0,  3.0};

constexpr std::array<std::array<double, 6>, 6> MakeLg6Weights() {
  std::array<std::array<double, 6>, 6> w{};
  for (int i = 0; i < 6; ++i) {
    for (int k = 0; k < 6; ++k) {
      if (k != i) w[i][k] = 1.0 / (kLg6Nodes[i] - kLg6Nodes[k]);
    }
  }
  return w;
}

}  // namespace resampler_detail

// Straight line between the two window samples.
class AudioResamplerEngineLin {
 public:
  static constexpr uint64_t kHistoryFrames = 1;
  static constexpr uint64_t kLeadFrames = 0;
  static constexpr double kInitialPosition = 2.0;
  static constexpr bool kNoBlockCopy = false;

  void Zero() { x0_ = x1_ = 0.0f; }
  void Push(float s) {
    x0_ = x1_;
    x1_ = s;
  }
  float ValueAt(double p) const {
    const float diff = x1_ - x0_;
    return float(double(diff) * p + double(x0_));
  }
  float Value0() const { return x0_; }

 private:
  float x0_ = 0.0f;
  float x1_ = 0.0f;
};

// Base of the engines with a plain sample window: the oldest sample first.
template <int kSize>
class ResamplerWindow {
 public:
  void Push(float s) {
    for (int k = 0; k + 1 < kSize; ++k) x_[k] = x_[k + 1];
    x_[kSize - 1] = s;
  }
  float operator[](int k) const { return x_[k]; }

 protected:
  void ZeroWindow() { x_.fill(0.0f); }
  std::array<float, kSize> x_{};
};

// Two quadratic Bezier segments per input interval, joined at the midpoint of
// the two control values.
class AudioResamplerEngineBez2 : private ResamplerWindow<4> {
 public:
  static constexpr uint64_t kHistoryFrames = 3;
  static constexpr uint64_t kLeadFrames = 1;
  static constexpr double kInitialPosition = 3.0;
  static constexpr bool kNoBlockCopy = false;

  void Zero() {
    ZeroWindow();
    valid_ = false;
  }
  void Push(float s) {
    ResamplerWindow::Push(s);
    valid_ = false;
  }
  float ValueAt(double p) {
    if (!valid_) {
      const float c1 = (x_[2] - x_[0]) * 0.125f + x_[1];
      const float c2 = (x_[1] - x_[3]) * 0.125f + x_[2];
      c1_ = c1;
      c2_ = c2;
      m_ = (c2_ - c1_) * 0.5 + c1_;
      valid_ = true;
    }
    const double x1 = x_[1];
    const double x2 = x_[2];
    double a, b, u;
    if (p <= 0.5) {
      u = 2.0 * p;
      a = (c1_ - x1) * u + x1;
      b = (m_ - c1_) * u + c1_;
    } else {
      u = (p - 0.5) * 2.0;
      a = u * (c2_ - m_) + m_;
      b = (x2 - c2_) * u + c2_;
    }
    return float((b - a) * u + a);
  }
  float Value0() const { return x_[1]; }

 private:
  bool valid_ = false;
  double c1_ = 0.0;
  double c2_ = 0.0;
  double m_ = 0.0;
};

// One cubic Bezier per input interval with central-difference tangents.
class AudioResamplerEngineBez3 : private ResamplerWindow<4> {
 public:
  static constexpr uint64_t kHistoryFrames = 3;
  static constexpr uint64_t kLeadFrames = 1;
  static constexpr double kInitialPosition = 3.0;
  static constexpr bool kNoBlockCopy = false;

  void Zero() {
    ZeroWindow();
    valid_ = false;
  }
  void Push(float s) {
    ResamplerWindow::Push(s);
    valid_ = false;
  }
  float ValueAt(double p) {
    if (!valid_) {
      const float d02 = x_[2] - x_[0];
      const float d31 = x_[1] - x_[3];
      c1_ = double(d02) * kResamplerOneSixth + double(x_[1]);
      c2_ = double(d31) * kResamplerOneSixth + double(x_[2]);
      valid_ = true;
    }
    return float(resampler_detail::CubicBezier(x_[1], c1_, c2_, x_[2], p));
  }
  float Value0() const { return x_[1]; }

 private:
  bool valid_ = false;
  double c1_ = 0.0;
  double c2_ = 0.0;
};

// A cubic Bezier from x2 to x3 whose tangents are corrected with the
// neighbouring differences.
class AudioResamplerEngineBez6 : private ResamplerWindow<6> {
 public:
  static constexpr uint64_t kHistoryFrames = 5;
  static constexpr uint64_t kLeadFrames = 2;
  static constexpr double kInitialPosition = 4.0;
  static constexpr bool kNoBlockCopy = false;

  void Zero() {
    ZeroWindow();
    valid_ = false;
  }
  void Push(float s) {
    ResamplerWindow::Push(s);
    valid_ = false;
  }
  float ValueAt(double p) {
    if (!valid_) {
      const double d1 = x_[3] - x_[1];
      const double d2 = x_[4] - x_[2];
      const double e0 = x_[2] - x_[0];
      const double e3 = x_[5] - x_[3];
      const double t1 = d1 + 0.45 * ((d1 - e0) + (d1 - d2));
      const double t2 = d2 + 0.45 * ((d2 - e3) + (d2 - d1));
      c1_ = double(x_[2]) + t1 * kResamplerOneSixth;
      c2_ = double(x_[3]) - t2 * kResamplerOneSixth;
      valid_ = true;
    }
    return float(resampler_detail::CubicBezier(x_[2], c1_, c2_, x_[3], p));
  }
  float Value0() const { return x_[2]; }

 private:
  bool valid_ = false;
  double c1_ = 0.0;
  double c2_ = 0.0;
};

// Six-point Lagrange interpolation; x_i sits at node i - 2, p is measured
// from x2. Nothing is cached.
class AudioResamplerEngineLg6 : private ResamplerWindow<6> {
 public:
  static constexpr uint64_t kHistoryFrames = 5;
  static constexpr uint64_t kLeadFrames = 2;
  static constexpr double kInitialPosition = 4.0;
  static constexpr bool kNoBlockCopy = false;

  void Zero() { ZeroWindow(); }
  void Push(float s) { ResamplerWindow::Push(s); }
  float ValueAt(double p) const {
    double sum = 0.0;
    for (int i = 0; i < 6; ++i) {
      double f = 1.0;
      for (int k = 0; k < 6; ++k) {
        if (k != i) f *= (p - kNodes[k]) * kWeights[i][k];
      }
      sum += double(x_[i]) * f;
    }
    return float(sum);
  }
  float Value0() const { return x_[2]; }

  static constexpr std::array<double, 6> kNodes = resampler_detail::kLg6Nodes;

 private:
  static constexpr std::array<std::array<double, 6>, 6> kWeights =
      resampler_detail::MakeLg6Weights();
};

extern template class AudioResamplerT<AudioResamplerEngineLin>;
extern template class AudioResamplerT<AudioResamplerEngineBez2>;
extern template class AudioResamplerT<AudioResamplerEngineBez3>;
extern template class AudioResamplerT<AudioResamplerEngineBez6>;
extern template class AudioResamplerT<AudioResamplerEngineLg6>;

}  // namespace dsp
