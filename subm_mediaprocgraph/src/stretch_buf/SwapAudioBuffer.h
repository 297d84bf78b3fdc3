#pragma once
// A double-buffered collector of interleaved float frames: writers fill the
// active half; TakeFilled hands that half over and switches to the other,
// so the taken data stays valid until the following TakeFilled. Used by
// the pull-side soxr stretch buffer.
//
// A per-half limit (channels x frame capacity samples) stops a half from
// growing once it has reached its configured size; 0 frames means no
// limit. A buffer without channels refuses everything.
//
// Thread affinity: no lock; the owner guards it.

#include <cstddef>
#include <vector>

#include "stretch_buf/ISyncStretchBuffer.h"

namespace Media {

class SwapAudioBuffer {
 public:
  virtual ~SwapAudioBuffer() = default;

  // Sets channels and the frame capacity per half and empties both halves
  // (their storage stays allocated).
  void Configure(size_t channels, size_t frames);
  // Room for *frames frames at the end of the active half. *ok becomes false
  // (and *frames the frames granted) when the limit cuts the request; null
  // when nothing is granted.
  float* Reserve(size_t* frames, bool* ok);
  // Copies in up to `frames` frames; false when the limit cut them.
  bool Write(const float* src, size_t frames);
  // Lets `callback` write up to `frames` frames in place (offset 0,
  // interleaved, no channel index); false when the limit cut them.
  bool WriteFrom(const SamplePullCallback& callback, size_t frames, uint32_t sampleRate = 0);
  // The active half's data and *frames its frame count; flips the halves and
  // zeroes both counts. Null (and 0 frames) without channels.
  const float* TakeFilled(size_t* frames);
  // Zeroes both counts.
  void Clear();

  size_t Channels() const { return channels_; }
  // The per-half limit in samples (0: none).
  size_t Limit() const { return limit_; }

 private:
  std::vector<float> halves_[2];
  size_t counts_[2] = {0, 0};
  size_t active_ = 0;
  size_t frameCapacity_ = 0;
  size_t limit_ = 0;
  size_t channels_ = 0;
};

}  // namespace Media
