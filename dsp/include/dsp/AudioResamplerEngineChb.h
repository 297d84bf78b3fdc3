// Direct-resampler engine that fits a polynomial through the sample window by
// least squares on a discrete Chebyshev basis and evaluates it between the
// two central samples. With as many terms as points it is the interpolating
// cubic through the four window samples ("Chb44").
#pragma once

#include <array>
#include <cstdint>

#include "dsp/ApproximatingPolynom.h"
#include "dsp/AudioResamplerEngines.h"
#include "dsp/AudioResamplerT.h"

namespace dsp {

template <unsigned kPoints, unsigned kTerms>
class AudioResamplerEngineChb {
  static_assert(kPoints == 4, "the frame's window constants are for four samples");

 public:
  static constexpr uint64_t kHistoryFrames = 3;
  static constexpr uint64_t kLeadFrames = 1;
  static constexpr double kInitialPosition = 3.0;
  static constexpr bool kNoBlockCopy = false;

  using Polynom = lsq::ApproximatingPolynom<float, kPoints, kTerms>;

  AudioResamplerEngineChb() : fitter_(basis_) {}
  // A copy fits on its own basis, never on the one it came from.
  AudioResamplerEngineChb(const AudioResamplerEngineChb& other)
      : basis_(other.basis_),
        fitter_(basis_, other.fitter_),
        x_(other.x_),
        fitted_(other.fitted_) {}
  AudioResamplerEngineChb& operator=(const AudioResamplerEngineChb& other) {
    basis_ = other.basis_;
    fitter_.CopyFit(other.fitter_);
    x_ = other.x_;
    fitted_ = other.fitted_;
    return *this;
  }

  void Zero() {
    x_.ZeroWindow();
    fitted_ = false;
  }
  void Push(float s) {
    x_.Push(s);
    fitted_ = false;
  }
  float ValueAt(double p) {
    if (!fitted_) {
      fitter_.Fit(x_.data(), 0);
      fitted_ = true;
    }
    return fitter_.Evaluate(float(p + 1.0));
  }
  float Value0() const { return x_[1]; }

  const Polynom& fitter() const { return fitter_; }
  const lsq::ChebyshevBasis<float, kPoints, kTerms>& basis() const { return basis_; }

 private:
  lsq::ChebyshevBasis<float, kPoints, kTerms> basis_;
  Polynom fitter_;
  ResamplerWindow<kPoints> x_;
  bool fitted_ = false;
};

extern template class AudioResamplerT<AudioResamplerEngineChb<4, 4>>;

}  // namespace dsp
