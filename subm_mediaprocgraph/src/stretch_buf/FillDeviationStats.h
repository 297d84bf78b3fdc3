#pragma once
// Turns the per-call deviation of a stretch buffer's fill level from its
// target into a robust per-second figure: a moving mean over the last
// `window` calls (at most 10000), sampled once per period of frames into a
// 10-slot median filter. With period and window set to the sample rate the
// median describes the last ten seconds.
//
// All storage is sized by Init; Push allocates nothing.
//
// Thread affinity: no lock; the stretch buffer calls it under its own mutex.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "stretch_buf/MedianFilter.h"

namespace Media {

class FillDeviationStats {
 public:
  static constexpr size_t kRingSize = 10000;
  static constexpr size_t kMedianSlots = 10;

  FillDeviationStats();

  // Period and window = `sampleRate` frames and calls (window 10000 when the
  // rate is 0); the filter is refilled with 0. Clears everything.
  void Init(uint32_t sampleRate);
  // Counts one call's deviation and the frames it moved.
  void Push(int64_t deviation, uint64_t frames);
  // Everything back to 0, the filter refilled with 0.
  void Reset();

  double Median() const { return filter_.Median(); }
  // Entry-value sum / entry count; 0 without entries.
  double MovingMean() const;
  // Frames counted since the last Reset.
  uint64_t TotalFrames() const { return totalFrames_; }
  size_t EntryCount() const { return count_; }
  dsp::MedianFilter<double>& Filter() { return filter_; }

 private:
  struct Entry {
    int64_t value = 0;
    uint64_t weight = 0;
  };

  std::vector<Entry> ring_;
  size_t oldest_ = 0;
  size_t count_ = 0;
  int64_t valueSum_ = 0;
  uint64_t weightSum_ = 0;
  uint64_t window_ = kRingSize;
  uint64_t period_ = 0;
  uint64_t accumulated_ = 0;
  uint64_t totalFrames_ = 0;
  dsp::MedianFilter<double> filter_;
};

}  // namespace Media
