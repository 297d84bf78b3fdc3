/*
 * Rounds positions to whole samples of a stream and turns seek requests into sample numbers. Both
 * jobs convert through a SampleCounter at the stream's rate, but they treat failure differently:
 * alignment returns its input unchanged, while SeekTargetOf returns false.
 */
#include "media/files/StreamAlignment.h"

#include <algorithm>

namespace media::impl {

namespace {

bool ClampToLength(const SampleCounter& at, const SampleCounter& length, uint64_t& sample) {
  // Counts are compared directly below, which means something only when both use the same rate.
  if (at.GetCount() < 0 || length.GetRate() != at.GetRate()) return false;
  // A target of 5000 in a stream of 3000 samples becomes 3000, and a negative length counts as 0.
  sample = uint64_t(std::min(at.GetCount(), std::max<int64_t>(length.GetCount(), 0)));
  return true;
}

}  // namespace

SampleCounter AlignToSamples(const SampleCounter& position, uint32_t rate) {
  SampleCounter aligned(0, rate);
  return aligned.AssignRescaled(position) ? aligned : position;
}

MediaTime AlignToSamples(const MediaTime& position, uint32_t rate) {
  SampleCounter samples(0, rate);
  MediaTime aligned(0, position.GetBase());
  // The trip to samples and back keeps the caller's time base.
  if (!samples.AssignFromTimeBase(position) || !aligned.AssignFromSampleCounter(samples)) return position;
  return aligned;
}

double AlignToSamples(double seconds, uint32_t rate) {
  SampleCounter samples(0, rate);
  return samples.SetSeconds(seconds) ? samples.ToSeconds() : seconds;
}

bool SeekTargetOf(const SampleCounter& target, uint32_t rate, const SampleCounter& length, uint64_t& sample) {
  SampleCounter at(0, rate);
  if (rate == 0 || !at.AssignRescaled(target)) return false;
  return ClampToLength(at, length, sample);
}

bool SeekTargetOf(double seconds, uint32_t rate, const SampleCounter& length, uint64_t& sample) {
  SampleCounter at(0, rate);
  if (rate == 0 || !at.SetSeconds(seconds)) return false;
  return ClampToLength(at, length, sample);
}

}  // namespace media::impl
