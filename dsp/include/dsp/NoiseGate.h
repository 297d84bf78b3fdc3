// Noise gate driven by an envelope follower, one gate per channel, fed one
// sample at a time. Not thread-safe: one thread runs a gate.
#pragma once

#include <cstdint>

namespace dsp {

// Envelope of a signal after a DC blocker with a corner near 5 Hz, with
// separate attack and release smoothing.
class EnvelopeFollower {
 public:
  void Setup(double attack_ms, double release_ms, uint32_t sample_rate);
  double Process(double sample);
  // Clears the state; the coefficients stay.
  void Reset();

  double AttackCoefficient() const { return attack_coef_; }
  double ReleaseCoefficient() const { return release_coef_; }
  double DcPole() const { return dc_pole_; }
  double Envelope() const { return envelope_; }

 private:
  double attack_coef_ = 1.0;
  double release_coef_ = 1.0;
  double dc_pole_ = 1.0;
  double prev_input_ = 0.0;
  double dc_output_ = 0.0;
  double envelope_ = 0.0;
};

struct NoiseGateConfig {
  uint32_t sample_rate = 48000;  // Hz
  double threshold_db = -50.0;
  double delay_ms = 1000.0;  // hold time
  double attack_ms = 0.016927;
  double release_ms = 28.953;
};

class NoiseGate {
 public:
  NoiseGate();

  // Refuses (false, nothing changed) a sample rate of 0, an attack or release
  // that is not above 0, a negative delay, or a threshold outside -130 to
  // -6 dB. The follower's state, the hold counter and the open flag stay.
  bool Configure(const NoiseGateConfig& config);
  // Closes the gate and clears the follower.
  void Reset();
  // True while the gate is open. The gate opens on the first sample whose
  // envelope exceeds the threshold, and closes after `HoldSamples()` samples
  // in a row at or below it: every louder sample restarts the hold.
  bool Process(double sample);

  bool IsOpen() const { return open_; }
  uint32_t SampleRate() const { return sample_rate_; }
  double Threshold() const { return threshold_; }
  uint32_t HoldSamples() const { return hold_samples_; }
  uint32_t HoldCounter() const { return hold_counter_; }
  const EnvelopeFollower& Follower() const { return follower_; }

 private:
  uint32_t sample_rate_ = 48000;
  EnvelopeFollower follower_;
  double threshold_;
  uint32_t hold_samples_ = 48000;
  uint32_t hold_counter_ = 0;
  bool open_ = false;
};

}  // namespace dsp
