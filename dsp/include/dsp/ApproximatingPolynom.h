// Least-squares polynomials over a few equally spaced samples, fitted on an
// orthonormal discrete Chebyshev (Gram) basis. With as many terms as samples
// the fit is the interpolating polynomial through them.
//
// Thread affinity: none; an object is used by one thread at a time. The basis
// is read only after construction.
#pragma once

#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace dsp::lsq {

template <class T>
class IApproximatingPolynom {
 public:
  // Fits the polynomial to `samples` (sample index t = 0, 1, ...) with
  // `terms` terms; a count outside 1 to the maximum means the maximum.
  virtual void Fit(const T* samples, uint32_t terms) = 0;
  // The fitted polynomial at sample index x; 0 when nothing is fitted.
  virtual T Evaluate(T x) const = 0;

 protected:
  ~IApproximatingPolynom() = default;
};

// One basis polynomial: recurrence factors, coefficients in the sample index t
// and values at t = 0 .. kPoints - 1.
template <class T, unsigned kPoints, unsigned kTerms>
struct OrthoPolynom {
  double alpha = 0.0;
  double beta = 0.0;
  T a[kTerms] = {};
  T v[kPoints] = {};
};

// Orthonormal polynomials P_0 .. P_{kTerms-1} over kPoints equally spaced
// points, built by the three-term recurrence
//   P_n = alpha_n * (2t - (kPoints - 1)) * P_{n-1} - beta_n * P_{n-2}.
// Every value is computed in double from the stored T values and stored as T.
template <class T, unsigned kPoints, unsigned kTerms>
struct ChebyshevBasis {
  static_assert(kPoints >= 2 && kTerms >= 1 && kTerms <= kPoints);

  ChebyshevBasis() {
    const double n_points = kPoints;
    const double e_offset = n_points - 1.0;
    const double p0 = 1.0 / std::sqrt(n_points);
    OrthoPolynom<T, kPoints, kTerms>& q0 = p[0];
    q0.a[0] = T(p0);
    for (unsigned t = 0; t < kPoints; ++t) q0.v[t] = T(p0);
    if (kTerms < 2) return;

    OrthoPolynom<T, kPoints, kTerms>& q1 = p[1];
    q1.alpha = std::sqrt(3.0 / (n_points * n_points - 1.0));
    for (unsigned t = 0; t < kPoints; ++t) {
      q1.v[t] = T(q1.alpha * p0 * (2.0 * t - e_offset));
    }
    q1.a[0] = T(q1.alpha * -e_offset * p0);
    q1.a[1] = T(2.0 * q1.alpha * p0);

    for (unsigned n = 2; n < kTerms; ++n) {
      OrthoPolynom<T, kPoints, kTerms>& q = p[n];
      const OrthoPolynom<T, kPoints, kTerms>& q1n = p[n - 1];
      const OrthoPolynom<T, kPoints, kTerms>& q2n = p[n - 2];
      const double nn = n;
      const double m = n - 1;
      q.alpha =
          std::sqrt((4.0 * nn * nn - 1.0) / (n_points * n_points - nn * nn)) / nn;
      q.beta = q.alpha * m /
               std::sqrt((4.0 * m * m - 1.0) / (n_points * n_points - m * m));
      for (unsigned t = 0; t < kPoints; ++t) {
        const double e = 2.0 * t - e_offset;
        q.v[t] = T(e * q.alpha * double(q1n.v[t]) - q.beta * double(q2n.v[t]));
      }
      q.a[0] = T(-e_offset * q.alpha * double(q1n.a[0]) -
                 q.beta * double(q2n.a[0]));
      for (unsigned j = 1; j + 1 < n; ++j) {
        q.a[j] = T((2.0 * double(q1n.a[j - 1]) - e_offset * double(q1n.a[j])) *
                       q.alpha -
                   q.beta * double(q2n.a[j]));
      }
      q.a[n - 1] =
          T((2.0 * double(q1n.a[n - 2]) - e_offset * double(q1n.a[n - 1])) *
            q.alpha);
      q.a[n] = T(2.0 * q.alpha * double(q1n.a[n - 1]));
    }
  }

  OrthoPolynom<T, kPoints, kTerms> p[kTerms];
};

// The fitter works on a basis it does not own; whoever holds both keeps them
// paired (a copy is made against a basis given explicitly).
template <class T, unsigned kPoints, unsigned kTerms>
class ApproximatingPolynom final : public IApproximatingPolynom<T> {
 public:
  using Basis = ChebyshevBasis<T, kPoints, kTerms>;

  explicit ApproximatingPolynom(const Basis& basis) : basis_(&basis) {}
  // Copies the fitted coefficients of `other` but works on `basis`.
  ApproximatingPolynom(const Basis& basis, const ApproximatingPolynom& other)
      : basis_(&basis), n_(other.n_) {
    for (unsigned j = 0; j < kTerms; ++j) c_[j] = other.c_[j];
  }
  ApproximatingPolynom(const ApproximatingPolynom&) = delete;
  ApproximatingPolynom& operator=(const ApproximatingPolynom&) = delete;
  ~ApproximatingPolynom() = default;

  // Copies the fitted coefficients, keeping this object's basis.
  void CopyFit(const ApproximatingPolynom& other) {
    for (unsigned j = 0; j < kTerms; ++j) c_[j] = other.c_[j];
    n_ = other.n_;
  }

  void Fit(const T* samples, uint32_t terms) override {
    if (samples == nullptr) {
      throw std::invalid_argument("ApproximatingPolynom::Fit: no samples");
    }
    if (terms < 1 || terms > kTerms) terms = kTerms;
    // Accumulated in a local copy: working on the member array makes every
    // term wait for the previous term's stores.
    T c[kTerms];
    for (unsigned j = 0; j < kTerms; ++j) c[j] = c_[j];
    for (uint32_t i = 0; i < terms; ++i) {
      const OrthoPolynom<T, kPoints, kTerms>& q = basis_->p[i];
      double g = 0.0;
      for (unsigned t = 0; t < kPoints; ++t) {
        const T prod = q.v[t] * samples[t];
        g += double(prod);
      }
      c[i] = T(0);
      for (uint32_t j = 0; j <= i; ++j) {
        c[j] = T(g * double(q.a[j]) + double(c[j]));
      }
    }
    for (unsigned j = 0; j < kTerms; ++j) c_[j] = c[j];
    n_ = terms;
  }

  T Evaluate(T x) const override {
    if (n_ == 0) return T(0);
    T r = c_[n_ - 1];
    for (uint32_t j = n_ - 1; j-- > 0;) r = r * x + c_[j];
    return r;
  }

  uint32_t terms() const { return n_; }
  T coefficient(unsigned j) const { return c_[j]; }

 private:
  const Basis* basis_;
  T c_[kTerms] = {};
  uint32_t n_ = 0;
};

}  // namespace dsp::lsq
