#pragma once
// The soxr stretch buffer that resamples on the receiving side: each push
// is resampled (outside the lock) straight into the ring; pulls only read
// the ring. Without a resampler the pushed audio goes into the ring
// unchanged. The state leaves Filling, and a pending re-initialisation
// runs, only on a push.
//
// Life cycle, failure promises: see SoxrStretchBuffer.
//
// Thread affinity: one pushing and one pulling thread. The resampler and
// both scratch vectors belong to the pushing thread.

#include <vector>

#include "stretch_buf/SoxrStretchBuffer.h"

namespace Media {

class SoxrStretchBufferOnPush final : public SoxrStretchBuffer {
 public:
  SoxrStretchBufferOnPush(metrics::Registry& registry, const metrics::LabelSet& labels, const std::wstring& name);
  ~SoxrStretchBufferOnPush() override;

 protected:
  bool _PushFrom(const SamplePullCallback& callback, size_t frames) override;
  bool _PushInterleaved(const float* samples, size_t frames) override;
  bool _PullInterleaved(float* samples, size_t frames) override;

 private:
  std::vector<float> input_;
  std::vector<float> output_;
};

}  // namespace Media
