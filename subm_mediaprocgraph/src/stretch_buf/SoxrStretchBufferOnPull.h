#pragma once
// The soxr stretch buffer that resamples on the playback side: pushes
// collect the audio unresampled in a swap buffer; each pull takes what was
// collected, resamples it (outside the lock) into the ring and reads the
// pulled frames from the ring. Without a resampler the collected audio goes
// into the ring unchanged.
//
// Life cycle, failure promises: see SoxrStretchBuffer.
//
// Thread affinity: one pushing and one pulling thread. The resampler and the
// output scratch belong to the pulling thread; the pushing thread only
// writes into the swap buffer's active half, under the buffer's mutex,
// while the pulling thread resamples the half it took.

#include <vector>

#include "stretch_buf/SoxrStretchBuffer.h"
#include "stretch_buf/SwapAudioBuffer.h"

namespace Media {

class SoxrStretchBufferOnPull final : public SoxrStretchBuffer {
 public:
  SoxrStretchBufferOnPull(metrics::Registry& registry, const metrics::LabelSet& labels, const std::wstring& name);
  ~SoxrStretchBufferOnPull() override;

 protected:
  bool _PushFrom(const SamplePullCallback& callback, size_t frames) override;
  bool _PushInterleaved(const float* samples, size_t frames) override;
  bool _PullInterleaved(float* samples, size_t frames) override;

 private:
  // Either `samples` or `callback` gives the frames.
  bool Collect(const float* samples, const SamplePullCallback* callback, size_t frames);

  SwapAudioBuffer swap_;
  std::vector<float> output_;
};

}  // namespace Media
