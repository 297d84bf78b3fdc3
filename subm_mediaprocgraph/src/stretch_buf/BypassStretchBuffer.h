#pragma once
// The simplest stretch buffer: a FIFO of interleaved float frames with a
// target fill level T (the receive delay) and a size S (the maximum receive
// delay), without resampling.
//
// It starts holding T frames of silence. A push larger than T frames is
// refused. A push into an empty FIFO (after an underflow) first puts T
// frames of silence back and reports false: the stream trades a short gap
// for a restored cushion. A push that does not fit trims the oldest audio
// down to T frames and reports false. A pull of more than is buffered drops
// everything, returns silence and reports false.
//
// Statistics: the family "buffer_size" (value statistics) of the metrics
// registry, one instance {"param_id": "buffer_size"}: the fill level in
// frames after each successful pull, restarted about once a second of
// pulled audio. A stream below 1000 Hz keeps no statistic.
//
// Life cycle: usable right after construction; no further set-up. A buffer
// without channels, without a sample rate or larger than kMaxSamples
// refuses every push and pull (one level-0 line at construction).
//
// Thread affinity: one thread pushes and another pulls; every operation that
// touches the FIFO holds the buffer's mutex, GetSize too.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/IDebugLog.h"
#include "media/AudioBuffer.h"
#include "media/AudioFormat.h"
#include "metrics/Family.h"
#include "metrics/Registry.h"
#include "stretch_buf/ISyncStretchBuffer.h"
#include "stretch_buf/SampleRingBuffer.h"

namespace Media {

struct BypassStretchBufferParams {
  std::wstring Name;
  uint32_t SampleRate = 0;   // Hz
  uint32_t Channels = 0;
  uint32_t TargetMs = 0;     // the receive delay
  uint32_t SizeMs = 0;       // the maximum receive delay
  bool LogSwitch = false;
  bool StateSwitch = false;  // not used by this buffer
  bool TraceSwitch = false;  // not used by this buffer
};

class BypassStretchBuffer : public ISyncStretchBuffer {
 public:
  // The most samples (frames x channels) the target or the size may ask
  // for: 64 MB of floats, far beyond any receive delay.
  static constexpr uint64_t kMaxSamples = uint64_t(16) << 20;

  // Registers the statistic under `constantLabels` (a registry that refuses
  // the family costs the statistic only, with a level-0 line).
  BypassStretchBuffer(metrics::Registry& registry, const metrics::LabelSet& constantLabels,
                      const BypassStretchBufferParams& params);
  ~BypassStretchBuffer() override;

  bool PushBuffer(const media::AudioBufferPtr& buffer) override;
  bool PushFrom(const SamplePullCallback& callback, size_t* frames) override;
  bool PushSamples(const float* samples, size_t* frames) override;
  // On a failed pull the caller's room holds silence (underflow) or is left
  // untouched (refused size); ": Total underflow" is logged with LogSwitch.
  bool PullSamples(float* samples, size_t* frames) override;
  // A refused pull leaves the destination untouched; an underflow silences it.
  bool PullBuffer(const media::AudioBufferPtr& buffer) override;
  size_t* GetSize(size_t* frames) override;
  void SetLogCallback(const StretchBufferTextCallback& callback) override;
  void SetErrorCallback(const StretchBufferTextCallback& callback) override;
  double GetIoRatio() override { return 1.0; }
  double SetIoRatio(const double& ratio) override;
  void OnSyncError() override {}
  bool DumpStatistics(std::wostringstream& out) override;

  uint64_t TargetFrames() const { return target_; }
  uint64_t SizeFrames() const { return size_; }

 private:
  enum class PullResult { Done, Underflow, Refused };

  // Push admission for `frames` frames: false when the push is refused;
  // *ok false when the FIFO had to be padded or trimmed.
  bool AdmitLocked(size_t frames, bool* ok);
  void PrefillLocked();
  PullResult PullLocked(media::AudioBuffer& destination);
  void UpdateSizeStatLocked(uint64_t frames);
  void Log(int level, const std::wstring& text) const;

  std::shared_ptr<IDebugLog> log_;
  const std::wstring prefix_;
  const bool logSwitch_;
  StretchBufferTextCallback logCallback_;
  StretchBufferTextCallback errorCallback_;
  const uint32_t rate_;
  const size_t channels_;
  uint64_t target_ = 0;  // frames
  uint64_t size_ = 0;    // frames
  bool usable_ = false;
  metrics::ValueStat<double>* sizeStat_ = nullptr;
  double statMs_ = 0.0;
  SampleRingBuffer ring_;
  media::AudioFormat format_;
  media::AudioBufferPtr interleaved_;
  media::AudioBufferPtr planar_;
  std::mutex mutex_;
};

}  // namespace Media
