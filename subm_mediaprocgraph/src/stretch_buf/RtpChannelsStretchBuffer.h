#pragma once
// The stretch buffer of streams whose channels are played out one by one:
// one mono SoxrStretchBuffer per channel, each with its own fill level,
// target, state and ratio control, and every operation fanned out to them.
// Planar float (all frames of channel 0, then of channel 1, ...) is its
// working layout: channel i's block is what child i takes or gives. The
// children get identical settings and identical frame counts at the same
// moments, so they evolve alike; each still corrects its own drift and
// resets on its own. GetSizeRange shows how far they drifted apart.
//
// Child i is named "<name> #i", labelled {"device_id": that name,
// "comp_id": "soxr_stretch_buffer"}; only child 0 keeps the log, state and
// trace switches, so only channel 0 writes lines and the optional
// statistics.
//
// Life cycle: usable right after construction (the children are
// initialised there). A child whose Init failed stays in the list and
// fails its pushes and pulls.
//
// Failure promises: a stream of more than kMaxChannels channels gets no
// children and fails every push and pull. Otherwise results are the AND of the children's (true without
// children); a channel index out of range returns false without effect.
//
// Thread affinity: one pushing and one pulling thread; no lock of its own
// (each child locks itself). The work buffer of the buffer faces is used by
// the pushing side only; the pull side converts through a buffer of its own.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "media/AudioBuffer.h"
#include "metrics/MetricLabels.h"
#include "metrics/Registry.h"
#include "rtp/RtpStreamSettings.h"
#include "stretch_buf/ISyncStretchBuffer.h"
#include "stretch_buf/SoxrStretchBuffer.h"

namespace Media {

class RtpChannelsStretchBuffer : public IAsyncStretchBuffer {
 public:
  // More channels than this are refused: no child is made and every push
  // and pull fails.
  static constexpr uint32_t kMaxChannels = 256;

  // `labels` are not given to the children, which carry their own.
  RtpChannelsStretchBuffer(metrics::Registry& registry, const metrics::LabelSet& labels,
                           const Network::RtpReceiverInfo& settings, const std::wstring& name);
  ~RtpChannelsStretchBuffer() override;

  bool PushBuffer(const media::AudioBufferPtr& buffer) override;
  bool PushFrom(const SamplePullCallback& callback, size_t* frames) override;
  bool PushSamples(const float* samples, size_t* frames) override;
  bool PullSamples(float* samples, size_t* frames) override;
  bool PullBuffer(const media::AudioBufferPtr& buffer) override;
  // Channel 0's fill level (0 without children).
  size_t* GetSize(size_t* frames) override;
  void SetLogCallback(const StretchBufferTextCallback& callback) override;
  void SetErrorCallback(const StretchBufferTextCallback& callback) override;
  // 1.0; the children keep their own ratios.
  double GetIoRatio() override { return 1.0; }
  double SetIoRatio(const double& ratio) override;
  // Nothing: the children are not told.
  void OnSyncError() override {}
  // Channel 0's report (false without children).
  bool DumpStatistics(std::wostringstream& out) override;

  bool PushChannel(size_t channel, const float* samples, size_t* frames) override;
  bool PullChannel(size_t channel, float* samples, size_t* frames) override;
  // (smallest, largest) of the children's fill levels; (SIZE_MAX, 0)
  // without children.
  std::pair<size_t, size_t> GetSizeRange() override;

  const std::vector<std::shared_ptr<SoxrStretchBuffer>>& Children() const { return children_; }

 private:
  // Whether `buffer` can be read or written in place as planar float.
  bool IsPlanarFloat(const media::AudioBuffer& buffer) const;

  std::vector<std::shared_ptr<SoxrStretchBuffer>> children_;
  media::AudioFormat planarFormat_;
  media::AudioBufferPtr work_;      // push side
  media::AudioBufferPtr pullWork_;  // pull side
  metrics::Registry& registry_;
  bool refused_ = false;
};

}  // namespace Media
