/*
 * Keeps running totals over a ring of slices so that Ratio is a single division, with AddOutput
 * doing the work of closing the open slice, adding it to the totals and trimming the oldest ones.
 */
#include "stretch_buf/RealIoRatioEstimator.h"

namespace Media {

void RealIoRatioEstimator::Init(uint32_t sampleRate, uint64_t window, uint32_t slice) {
  rate_ = sampleRate;
  window_ = window;
  slice_ = slice;
  ring_.assign(window == 0 || slice == 0 ? 0 : size_t(window / slice + 10), Slice{});
  Reset();
}

void RealIoRatioEstimator::Reset() {
  oldest_ = 0;
  count_ = 0;
  totalIn_ = 0;
  totalOut_ = 0;
  open_ = Slice{};
}

bool RealIoRatioEstimator::AddInput(uint32_t frames) {
  if (frames != 0 && open_.out != 0) open_.in += frames;
  return false;
}

bool RealIoRatioEstimator::AddOutput(uint32_t frames) {
  if (frames == 0) return false;
  if (open_.out == 0) {
    open_.out = frames;
    return false;
  }
  if (open_.in == 0 || open_.out < slice_) {
    open_.out += frames;
    return false;
  }
  const size_t capacity = ring_.size();
  if (capacity != 0) {
    if (count_ == capacity) {  // not reached while the window trims, kept as a guard
      totalIn_ -= ring_[oldest_].in;
      totalOut_ -= ring_[oldest_].out;
      oldest_ = (oldest_ + 1) % capacity;
      --count_;
    }
    ring_[(oldest_ + count_) % capacity] = open_;
    ++count_;
  }
  totalIn_ += open_.in;
  totalOut_ += open_.out;
  // The frames that close a slice count as the first output of the next one, so none are lost
  // between slices.
  open_ = Slice{0, frames};
  // With a window of 100 and a total of 130, an oldest slice of 30 goes, leaving 100, while one of
  // 40 stays, since 90 would be too little.
  while (totalOut_ > window_ && count_ > 0 && totalOut_ - ring_[oldest_].out >= window_) {
    totalIn_ -= ring_[oldest_].in;
    totalOut_ -= ring_[oldest_].out;
    oldest_ = (oldest_ + 1) % capacity;
    --count_;
  }
  return true;
}

double RealIoRatioEstimator::Ratio() const {
  return totalOut_ == 0 ? 1.0 : double(totalIn_) / double(totalOut_);
}

}  // namespace Media
