#pragma once
// VtlClient::GainAdjuster: a gain applied to a block of float samples that
// moves to a new target in a straight line of amplitude, 1/6000 per sample
// (the whole range 0 to 1 in 375 ms at 16000 Hz), so that a change of gain
// never clicks. The sample on which the ramp reaches the target already
// gets the target; the rest of the block is a plain multiply.
//
// Life cycle: made at gain 1 (target and current); SetGainDb sets a new
// target, every Process moves the current gain towards it. Nothing fails.
//
// Thread affinity: Process is called by one thread at a time (it alone
// moves the current gain). The target is atomic, so SetGainDb may be
// called from another thread while Process runs.

#include <atomic>
#include <cstddef>

namespace VtlClient {

class GainAdjuster {
 public:
  // 1/6000 per sample.
  static constexpr float kDefaultStep = 1.0f / 6000.0f;

  GainAdjuster() = default;
  virtual ~GainAdjuster() = default;
  GainAdjuster(const GainAdjuster&) = delete;
  GainAdjuster& operator=(const GainAdjuster&) = delete;

  // target := 10^(dB / 20); the current gain ramps to it from the next
  // Process on. Returns the new target.
  float SetGainDb(float dB);
  // out[i] = in[i] * gain, ramping the gain towards the target first; `in`
  // and `out` may be the same block.
  void Process(const float* in, float* out, size_t count);

  float GetTargetGain() const { return targetGain_.load(std::memory_order_relaxed); }
  float GetCurrentGain() const { return currentGain_; }

 private:
  std::atomic<float> targetGain_{1.0f};
  float currentGain_ = 1.0f;
  float step_ = kDefaultStep;
};

}  // namespace VtlClient
