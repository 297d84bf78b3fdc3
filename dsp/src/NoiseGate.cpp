/*
 * Decides sample by sample whether a signal is loud enough to pass. Each sample goes through a DC
 * blocker and a peak envelope, and the envelope is compared with a linear threshold. The gate
 * stays open for a hold time after the last loud sample. Filter, envelope and hold counter carry
 * over between calls, so samples must arrive in order.
 */
#include "dsp/NoiseGate.h"

#include <algorithm>
#include <cmath>

#include "dsp/LevelTools.h"

namespace dsp {
namespace {

// Ten times the double machine epsilon.
constexpr double kEpsilon = 2.220446049250313e-15;

// Returns the share of the remaining distance covered per sample: 10 ms at 48000 Hz is 480
// samples, giving 1 - exp(-1/480), about 0.0021. A result of 1.0 follows the input at once.
double SmoothingCoefficient(double time_ms, uint32_t sample_rate) {
  if (time_ms <= kEpsilon || sample_rate == 0) return 1.0;
  return 1.0 - std::max(kEpsilon, std::exp(-1.0 / (time_ms * 0.001 * double(sample_rate))));
}

}  // namespace

void EnvelopeFollower::Setup(double attack_ms, double release_ms, uint32_t sample_rate) {
  attack_coef_ = SmoothingCoefficient(attack_ms, sample_rate);
  release_coef_ = SmoothingCoefficient(release_ms, sample_rate);
  // 1 - 10 pi / fs; without a rate the blocker keeps its slowest pole instead
  // of dividing by zero.
  const double step = sample_rate == 0 ? kEpsilon : 31.41592653589793 / double(sample_rate);
  dc_pole_ = 1.0 - std::max(kEpsilon, step);
}

double EnvelopeFollower::Process(double sample) {
  dc_output_ = dc_pole_ * dc_output_ + sample - prev_input_;
  prev_input_ = sample;
  const double d = std::fabs(dc_output_) - envelope_;
  envelope_ = envelope_ + (d >= 0.0 ? attack_coef_ : release_coef_) * d;
  if (envelope_ < 0.0) envelope_ = 0.0;
  return envelope_;
}

void EnvelopeFollower::Reset() {
  prev_input_ = 0.0;
  dc_output_ = 0.0;
  envelope_ = 0.0;
}

NoiseGate::NoiseGate() : threshold_(DbToGain(-50.0)) {
  follower_.Setup(0.016927, 28.953, sample_rate_);
}

bool NoiseGate::Configure(const NoiseGateConfig& c) {
  // Written as what is accepted, so that NaN settings are refused too.
  const bool ok = c.sample_rate != 0 && c.release_ms > 0.0 && c.attack_ms > 0.0 &&
                  c.delay_ms >= 0.0 && c.threshold_db >= -130.0 && c.threshold_db <= -6.0;
  // A refused configuration leaves the previous settings in force.
  if (!ok) return false;
  sample_rate_ = c.sample_rate;
  follower_.Setup(c.attack_ms, c.release_ms, c.sample_rate);
  threshold_ = DbToGain(c.threshold_db);
  const double hold = double(c.sample_rate) * c.delay_ms / 1000.0;
  if (hold >= 4294967295.0) {
    hold_samples_ = 4294967295u;
  } else {
    // A hold of zero would make the decrement in Process wrap around and keep the gate open.
    hold_samples_ = std::max<uint32_t>(1, uint32_t(hold));
  }
  return true;
}

void NoiseGate::Reset() {
  follower_.Reset();
  hold_counter_ = 0;
  open_ = false;
}

bool NoiseGate::Process(double sample) {
  const double e = follower_.Process(sample);
  if (e > threshold_) {
    open_ = true;
    hold_counter_ = hold_samples_;
    return true;
  }
  // With a hold of 3, two quiet samples still return true and the third closes the gate.
  if (open_ && --hold_counter_ == 0) open_ = false;
  return open_;
}

}  // namespace dsp
