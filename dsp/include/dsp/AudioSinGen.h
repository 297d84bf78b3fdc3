// Test-tone generator: a sine of a whole-number frequency from a quarter-wave
// table, written into PCM buffers of any of the six sample types. Not
// thread-safe: one thread drives a generator.
#pragma once

#include <cstdint>
#include <memory>

namespace dsp {

class AUDIO_SIN_GEN {
 public:
  // Largest quarter-wave table (periods up to 16 Mi phase units, far above any
  // sample rate); a longer period leaves the generator without a table.
  static constexpr uint32_t kMaxQuarterLength = 1u << 22;

  AUDIO_SIN_GEN();
  virtual ~AUDIO_SIN_GEN();

  AUDIO_SIN_GEN(const AUDIO_SIN_GEN&) = delete;
  AUDIO_SIN_GEN& operator=(const AUDIO_SIN_GEN&) = delete;

  // One period of the tone is `period` phase units (rounded down to a
  // multiple of 4, at least 4) and the phase moves `step` units per sample,
  // so passing the sample rate and a frequency in hertz gives that frequency.
  // The step is reduced modulo the period. With the same quarter length as
  // before, the table and the phase stay and a running tone goes on with the
  // new step; otherwise the table is rebuilt and the phase restarts at 0.
  // Without a table (allocation failed, or the period is longer than
  // 4 x kMaxQuarterLength) every sample is 0.
  void Init(uint32_t period, uint32_t step);

  // gain = 10^(dB / 20); returns the new gain.
  double SetGainDb(double gain_db);

  // The next sample times the gain; 0 without a table.
  double NextSample();

  // Writes `frames` interleaved frames: each frame's sample goes to every
  // channel whose bit (channel mod 32) is set in `channel_mask`, the others
  // get the type's silence. Values are clipped to full scale. An unsupported
  // type writes nothing.
  void FillPcm(uint8_t* dst, uint32_t frames, uint32_t channels, uint32_t bits_per_sample,
               bool is_float, uint32_t channel_mask);

  bool HasTable() const { return table_ != nullptr; }
  uint32_t QuarterLength() const { return quarter_; }
  uint32_t FullPeriod() const { return full_; }
  uint32_t Phase() const { return phase_; }
  uint32_t Step() const { return step_; }
  double Gain() const { return gain_; }

 private:
  std::unique_ptr<double[]> table_;
  uint32_t quarter_ = 0;
  uint32_t half_ = 0;
  uint32_t full_ = 0;
  uint32_t phase_ = 0;
  uint32_t step_ = 0;
  double gain_ = 1.0;
};

}  // namespace dsp
