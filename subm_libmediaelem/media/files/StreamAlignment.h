#pragma once
// Positions of a media file whose one audio stream runs at one sample rate
// (the WAVE and MPEG kinds): a position brought to whole samples of that
// rate, and the sample a seek goes to.
//
// Plain functions; no state.

#include <cstdint>

#include "media/SampleCounter.h"

namespace media::impl {

// `position` as a count at `rate`, rounded down; unchanged when either rate
// is 0.
SampleCounter AlignToSamples(const SampleCounter& position, uint32_t rate);
// `position` in its own time base, moved down to the last whole sample of
// `rate`; unchanged when `rate` or a part of the base is 0.
MediaTime AlignToSamples(const MediaTime& position, uint32_t rate);
// Seconds moved down to the last whole sample of `rate`; unchanged for a
// rate of 0.
double AlignToSamples(double seconds, uint32_t rate);

// The sample a seek to `target` goes to in a stream of `length` at `rate`:
// the target converted to `rate` (rounded down) and no later than the
// length. False when `rate` is 0, the stream runs at another rate, or the
// target is negative or cannot be converted.
bool SeekTargetOf(const SampleCounter& target, uint32_t rate, const SampleCounter& length, uint64_t& sample);
// The same for a target in seconds (truncated to samples).
bool SeekTargetOf(double seconds, uint32_t rate, const SampleCounter& length, uint64_t& sample);

}  // namespace media::impl
