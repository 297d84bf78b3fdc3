/*
 * Keeps a running sum over a ring of recent deviations, so the mean needs no rescan, and feeds
 * that mean to the median filter at intervals measured in frames.
 */
#include "stretch_buf/FillDeviationStats.h"

namespace Media {

FillDeviationStats::FillDeviationStats() : ring_(kRingSize) { filter_.Resize(kMedianSlots, 0.0); }

void FillDeviationStats::Init(uint32_t sampleRate) {
  window_ = sampleRate == 0 ? kRingSize : sampleRate;
  period_ = sampleRate;
  Reset();
}

void FillDeviationStats::Reset() {
  oldest_ = 0;
  count_ = 0;
  valueSum_ = 0;
  weightSum_ = 0;
  accumulated_ = 0;
  totalFrames_ = 0;
  filter_.Fill(0.0);
}

double FillDeviationStats::MovingMean() const { return count_ == 0 ? 0.0 : double(valueSum_) / double(count_); }

void FillDeviationStats::Push(int64_t deviation, uint64_t frames) {
  totalFrames_ += frames;
  weightSum_ += 1;
  valueSum_ += deviation;
  // weightSum_ already includes the new call: a window of 3 evicts at 4 >= 1 + 3, leaving room for
  // it.
  while (count_ == kRingSize || (count_ > 0 && weightSum_ >= ring_[oldest_].weight + window_)) {
    const Entry& leaving = ring_[oldest_];
    valueSum_ -= leaving.value;
    weightSum_ -= leaving.weight;
    oldest_ = (oldest_ + 1) % kRingSize;
    --count_;
  }
  ring_[(oldest_ + count_) % kRingSize] = Entry{deviation, 1};
  ++count_;

  accumulated_ += frames;
  if (accumulated_ > period_) {
    filter_.Push(MovingMean());
    // The excess carries over: at 48000, calls of 480 frames sample on the 101st and keep 480.
    accumulated_ -= period_;
  }
}

}  // namespace Media
