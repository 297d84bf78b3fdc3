#pragma once
// Measures the ratio between the frames pushed into a stretch buffer and the
// frames pulled from it over a long sliding window of output, in slices of
// output frames, and keeps the median of the last measurements in a filter
// that its owner reads (and refills with the initial ratio on reset).
//
// A slice opens with the first output; input counts only once the slice has
// output; the slice closes on the first output after it has both and its
// output has reached the slice length. The window keeps the newest closed
// slices whose output sums to at least the window.
//
// All storage is sized by Init; the Add calls allocate nothing.
//
// Thread affinity: no lock; the stretch buffer calls it under its own mutex.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "stretch_buf/MedianFilter.h"

namespace Media {

class RealIoRatioEstimator {
 public:
  // `window` and `slice` in output frames; room for window / slice + 10
  // slices (none for a window or slice of 0).
  void Init(uint32_t sampleRate, uint64_t window, uint32_t slice);
  // Clears totals, positions and the open slice; the ring keeps its size.
  void Reset();
  // Always false: input never closes a slice.
  bool AddInput(uint32_t frames);
  // True when this output closed a slice.
  bool AddOutput(uint32_t frames);
  // Total input / total output of the window; 1.0 without output.
  double Ratio() const;

  dsp::MedianFilter<double>& Filter() { return filter_; }
  const dsp::MedianFilter<double>& Filter() const { return filter_; }

  size_t Capacity() const { return ring_.size(); }
  size_t SliceCount() const { return count_; }
  uint32_t SliceLength() const { return slice_; }
  uint64_t TotalInput() const { return totalIn_; }
  uint64_t TotalOutput() const { return totalOut_; }

 private:
  struct Slice {
    uint32_t in = 0;
    uint32_t out = 0;
  };

  uint32_t rate_ = 0;
  uint64_t window_ = 0;
  uint32_t slice_ = 0;
  std::vector<Slice> ring_;
  size_t oldest_ = 0;
  size_t count_ = 0;
  uint64_t totalIn_ = 0;
  uint64_t totalOut_ = 0;
  Slice open_;
  dsp::MedianFilter<double> filter_;
};

}  // namespace Media
