/*
 * Converts between decibels and linear amplitude, and measures the peak magnitude of a sample
 * block.
 */
#include "dsp/LevelTools.h"

#include <cmath>

namespace dsp {

float DbToGainF(float db) { return std::pow(10.0f, db * 0.05f); }

double DbToGain(double db) { return std::pow(10.0, db * 0.05); }

float LevelToDb(float level) {
  // Zero and negative levels have no logarithm, so they map to the floor constant.
  if (level <= 0.0f) return kSilenceDb;
  return 20.0f * std::log10(level);
}

float PeakLevel(const float* samples, uint64_t count, float gain) {
  float peak = 0.0f;
  for (uint64_t i = 0; i < count; ++i) {
    const float a = samples[i] < 0.0f ? -samples[i] : samples[i];
    peak = a > peak ? a : peak;
  }
  return peak * gain;
}

}  // namespace dsp
