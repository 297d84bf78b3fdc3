/*
 * Turns decibels into an amplitude factor and scales sample blocks in two passes, a ramp and then
 * a flat multiply that share one index.
 */
#include "kv5xx/emu/core/GainAdjuster.h"

#include <cmath>

namespace VtlClient {

float GainAdjuster::SetGainDb(float dB) {
  // 0 dB gives 1, -20 dB gives 0.1.
  const float target = std::pow(10.0f, dB * 0.05f);
  targetGain_.store(target, std::memory_order_relaxed);
  return target;
}

void GainAdjuster::Process(const float* in, float* out, size_t count) {
  const float target = targetGain_.load(std::memory_order_relaxed);
  size_t i = 0;
  if (currentGain_ < target) {
    for (; i < count; ++i) {
      currentGain_ += step_;
      if (currentGain_ >= target) {
        currentGain_ = target;
        // Leaves this sample unwritten: i stays on it and the last loop writes it.
        break;
      }
      out[i] = in[i] * currentGain_;
    }
  } else if (currentGain_ > target) {
    for (; i < count; ++i) {
      currentGain_ -= step_;
      if (currentGain_ <= target) {
        currentGain_ = target;
        break;
      }
      out[i] = in[i] * currentGain_;
    }
  }
  // The constant rest, kept apart so that the compiler vectorises it.
  const float gain = currentGain_;
  for (; i < count; ++i) out[i] = in[i] * gain;
}

}  // namespace VtlClient
