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
#include <type_traits>

#include "dsp/AudioResamplerT.h"

namespace dsp {

// One sixth rounded to single precision and widened.
inline constexpr double kResamplerOneSixth = 0.1666666716337204;

namespace resampler_detail {

// Lane helpers for one channel (float, double) or two side by side (Float2,
// Double2): the same IEEE operations on every lane.
inline double Widen(float f) { return f; }
inline Double2 Widen(Float2 f) { return __builtin_convertvector(f, Double2); }
inline float Narrow(double d) { return float(d); }
inline Float2 Narrow(Double2 d) { return __builtin_convertvector(d, Float2); }
template <class D>
inline D Broadcast(double p) {
  if constexpr (std::is_same_v<D, double>) {
    return p;
  } else {
    return D{p, p};
  }
}

// The cubic Bezier from x0 through c1 and c2 to x3 at p, by repeated linear
// interpolation. V is double or Double2.
template <class V>
inline V CubicBezier(V x0, V c1, V c2, V x3, V p) {
  const V a = (c1 - x0) * p + x0;
  const V b = (c2 - c1) * p + c1;
  const V c = (x3 - c2) * p + c2;
  const V d = (b - a) * p + a;
  const V e = (c - b) * p + b;
  return (e - d) * p + d;
}

// Bez6 control values from the window x[0..5]: the differences in single
// precision, the rest in double. F is float or Float2, D double or Double2.
template <class F, class D>
inline void Bez6Controls(const F* x, D* c1, D* c2) {
  const D d1 = Widen(F(x[3] - x[1]));
  const D d2 = Widen(F(x[4] - x[2]));
  const D e0 = Widen(F(x[2] - x[0]));
  const D e3 = Widen(F(x[5] - x[3]));
  const D t1 = d1 + 0.45 * ((d1 - e0) + (d1 - d2));
  const D t2 = d2 + 0.45 * ((d2 - e3) + (d2 - d1));
  *c1 = Widen(x[2]) + t1 * kResamplerOneSixth;
  *c2 = Widen(x[3]) - t2 * kResamplerOneSixth;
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

// Sample window of kSize floats, the oldest first. Each sample is written
// twice, kSize apart, so the window is always contiguous and pushing moves
// nothing: shifting the window through memory would make every frame wait
// for the previous frame's overlapping stores.
template <int kSize, class T = float>
class ResamplerWindow {
 public:
  void Push(T s) {
    buf_[head_] = s;
    buf_[head_ + kSize] = s;
    head_ = head_ + 1 == kSize ? 0 : head_ + 1;
  }
  T operator[](int k) const { return buf_[head_ + k]; }
  const T* data() const { return buf_.data() + head_; }
  void ZeroWindow() {
    buf_.fill(T{});
    head_ = 0;
  }

 private:
  std::array<T, 2 * kSize> buf_{};
  int head_ = 0;
};

namespace resampler_detail {

// A sample window with values derived from it that are computed on the first
// ValueAt after a push and reused for the output samples that follow until the
// next push.
template <int kSize, class F = float>
class CachedWindow {
 public:
  void Zero() {
    x_.ZeroWindow();
    valid_ = false;
  }
  void Push(F s) {
    x_.Push(s);
    valid_ = false;
  }

 protected:
  ResamplerWindow<kSize, F> x_;
  bool valid_ = false;
};

}  // namespace resampler_detail

// Two quadratic Bezier segments per input interval, joined at the midpoint of
// the two control values.
class AudioResamplerEngineBez2 : public resampler_detail::CachedWindow<4> {
 public:
  static constexpr uint64_t kHistoryFrames = 3;
  static constexpr uint64_t kLeadFrames = 1;
  static constexpr double kInitialPosition = 3.0;
  static constexpr bool kNoBlockCopy = false;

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
  double c1_ = 0.0;
  double c2_ = 0.0;
  double m_ = 0.0;
};

// One cubic Bezier per input interval with central-difference tangents.
class AudioResamplerEngineBez3 : public resampler_detail::CachedWindow<4> {
 public:
  static constexpr uint64_t kHistoryFrames = 3;
  static constexpr uint64_t kLeadFrames = 1;
  static constexpr double kInitialPosition = 3.0;
  static constexpr bool kNoBlockCopy = false;

  float ValueAt(double p) {
    if (!valid_) {
      const float d02 = x_[2] - x_[0];
      const float d31 = x_[1] - x_[3];
      c1_ = double(d02) * kResamplerOneSixth + double(x_[1]);
      c2_ = double(d31) * kResamplerOneSixth + double(x_[2]);
      valid_ = true;
    }
    return float(resampler_detail::CubicBezier<double>(x_[1], c1_, c2_, x_[2], p));
  }
  float Value0() const { return x_[1]; }

 private:
  double c1_ = 0.0;
  double c2_ = 0.0;
};

namespace resampler_detail {

// State of Bez6 for one channel (F float, D double) or two (Float2, Double2).
// Besides the control values it keeps the three differences the Bezier's
// first step uses, so an output sample costs only what depends on p.
template <class F, class D>
class Bez6State : public CachedWindow<6, F> {
  using Window = CachedWindow<6, F>;
  using Window::valid_;
  using Window::x_;

 public:
  F ValueAt(double p) {
    if (!valid_) {
      D c1, c2;
      Bez6Controls(x_.data(), &c1, &c2);
      const D x2 = Widen(x_[2]);
      const D x3 = Widen(x_[3]);
      x2_ = x2;
      c1_ = c1;
      c2_ = c2;
      d1_ = c1 - x2;
      d2_ = c2 - c1;
      d3_ = x3 - c2;
      valid_ = true;
    }
    // The cubic Bezier from x2 through c1 and c2 to x3, as CubicBezier.
    const D pp = Broadcast<D>(p);
    const D a = d1_ * pp + x2_;
    const D b = d2_ * pp + c1_;
    const D c = d3_ * pp + c2_;
    const D d = (b - a) * pp + a;
    const D e = (c - b) * pp + b;
    return Narrow((e - d) * pp + d);
  }
  F Value0() const { return x_[2]; }

 private:
  D x2_{};
  D c1_{};
  D c2_{};
  D d1_{};
  D d2_{};
  D d3_{};
};

}  // namespace resampler_detail

// A cubic Bezier from x2 to x3 whose tangents are corrected with the
// neighbouring differences.
class AudioResamplerEngineBez6
    : public resampler_detail::Bez6State<float, double> {
 public:
  static constexpr uint64_t kHistoryFrames = 5;
  static constexpr uint64_t kLeadFrames = 2;
  static constexpr double kInitialPosition = 4.0;
  static constexpr bool kNoBlockCopy = false;

  using Pair = resampler_detail::Bez6State<resampler_detail::Float2,
                                           resampler_detail::Double2>;
};

// Six-point Lagrange interpolation; x_i sits at node i - 2, p is measured
// from x2. Nothing is cached.
class AudioResamplerEngineLg6 {
 public:
  static constexpr uint64_t kHistoryFrames = 5;
  static constexpr uint64_t kLeadFrames = 2;
  static constexpr double kInitialPosition = 4.0;
  static constexpr bool kNoBlockCopy = false;

  void Zero() { x_.ZeroWindow(); }
  void Push(float s) { x_.Push(s); }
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
  ResamplerWindow<6> x_;
  static constexpr std::array<std::array<double, 6>, 6> kWeights =
      resampler_detail::MakeLg6Weights();
};

extern template class AudioResamplerT<AudioResamplerEngineLin>;
extern template class AudioResamplerT<AudioResamplerEngineBez2>;
extern template class AudioResamplerT<AudioResamplerEngineBez3>;
extern template class AudioResamplerT<AudioResamplerEngineBez6>;
extern template class AudioResamplerT<AudioResamplerEngineLg6>;

}  // namespace dsp
