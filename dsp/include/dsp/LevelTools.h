// Decibel conversions and the peak level of a block. Stateless; any thread.
#pragma once

#include <cstdint>

namespace dsp {

// The level LevelToDb reports for silence (a level of 0 or below).
inline constexpr float kSilenceDb = -740.0f;

// 10^(dB / 20) in single precision.
float DbToGainF(float db);

// 10^(dB / 20).
double DbToGain(double db);

// 20 * log10(level) in single precision; kSilenceDb for a level <= 0.
float LevelToDb(float level);

// The largest absolute sample value times `gain`; 0 for no samples.
float PeakLevel(const float* samples, uint64_t count, float gain);

}  // namespace dsp
