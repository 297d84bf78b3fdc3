#pragma once
// The resampling stretch buffer of the receive path. It holds decoded audio
// in a sample ring and keeps the fill level near a target T by resampling
// with a slowly varying ratio: above the target the audio is shortened,
// below it stretched. Once per second of audio HandleRatio sets the ratio to
// r_fix x r_b: r_fix follows the measured ratio of input to output frames
// (with real-ratio estimation on), r_b works the median deviation of the
// fill level off over about a minute (nothing within +-1 ms).
//
// Two variants differ in where the resampler runs: SoxrStretchBufferOnPull
// collects pushed audio unresampled and resamples it into the ring when the
// playback side pulls; SoxrStretchBufferOnPush resamples each pushed block
// straight into the ring. Create picks one from the settings.
//
// Life cycle: Create constructs and runs Init; a failed Init leaves the
// buffer uninitialised (every push and pull face then returns false) and is
// logged. States: Filling (pulls deliver silence until T frames are
// buffered), Running, ReinitPending (the next state update runs Reinit:
// initial ratio, empty statistics, ring trimmed to T, back to Filling).
// Nothing is buffered until both a push and a pull have been seen: earlier
// pushes are dropped and earlier pulls are silent, both reporting success.
// Underflow, overflow and OnSyncError never stop the stream: the call
// reports false and playback gets silence until the target is refilled.
//
// Failure promises: a size that the settings ask for beyond kMaxSamples is
// refused by Init ("Wrong setup parameters for Soxr buffer"), never
// allocated.
//
// Thread affinity: one thread pushes and one pulls, at the same time. The
// buffer's mutex guards the ring, the state, the swap buffer and the ratio
// statistics; the resampler runs outside it (on the pulling thread on pull,
// on the pushing thread on push), so neither side waits for the other's
// resampling. The push faces and the pull faces each have their own work
// buffers. The statistics object is told about pushes and pulls after the
// mutex is released; AddBufferSize and AddIoRatio are called inside it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/ErrInfo.h"
#include "core/IDebugLog.h"
#include "dsp/AudioResamplerDirect.h"
#include "media/AudioBuffer.h"
#include "media/AudioFormat.h"
#include "metrics/MetricLabels.h"
#include "metrics/Registry.h"
#include "rtp/RtpStreamSettings.h"
#include "stretch_buf/FillDeviationStats.h"
#include "stretch_buf/ISyncStretchBuffer.h"
#include "stretch_buf/RealIoRatioEstimator.h"
#include "stretch_buf/SampleRingBuffer.h"

namespace Network {
class RtpSoxrStretchBufferMetrics;
}

namespace Media {

class SoxrStretchBuffer : public ISyncStretchBuffer {
 public:
  enum class State { Filling = 0, Running = 1, ReinitPending = 2 };

  // The most samples (frames x channels) the buffer size may ask for.
  static constexpr uint64_t kMaxSamples = uint64_t(16) << 20;

  // The on-pull variant when settings.SoxrOnPull, else the on-push one,
  // initialised; returned whatever Init reported.
  static std::shared_ptr<SoxrStretchBuffer> Create(metrics::Registry& registry, const metrics::LabelSet& labels,
                                                   const std::wstring& name, const Network::RtpReceiverInfo& settings);

  ~SoxrStretchBuffer() override;

  ErrInfo Init(const Network::RtpReceiverInfo& settings);

  bool PushBuffer(const media::AudioBufferPtr& buffer) override;
  bool PushFrom(const SamplePullCallback& callback, size_t* frames) override;
  bool PushSamples(const float* samples, size_t* frames) override;
  bool PullSamples(float* samples, size_t* frames) override;
  bool PullBuffer(const media::AudioBufferPtr& buffer) override;
  size_t* GetSize(size_t* frames) override;
  void SetLogCallback(const StretchBufferTextCallback& callback) override;
  void SetErrorCallback(const StretchBufferTextCallback& callback) override;
  double GetIoRatio() override { return currentRatio_.load(); }
  // Stores the ratio as the current one; the resampler is not touched.
  double SetIoRatio(const double& ratio) override;
  void OnSyncError() override;
  // Writes the statistics report into `out` and the whole of `out` to the
  // debug log. Always false.
  bool DumpStatistics(std::wostringstream& out) override;

  // Observers for tests and diagnostics.
  bool IsInitialised() const { return initialised_.load(); }
  State GetState();
  uint64_t TargetFrames() const { return target_; }
  uint32_t SampleRate() const { return rate_; }
  size_t Channels() const { return channels_; }
  double FixedRatio() const { return rFix_.load(); }
  bool HasResampler() const { return resampler_ != nullptr; }
  bool HasEstimator() const { return estimator_ != nullptr; }
  Network::RtpSoxrStretchBufferMetrics* Statistics() const { return stats_.get(); }
  // The parameters as converted from the settings, before the corrections.
  const SoxrStretchBufferParams& Params() const { return params_; }

 protected:
  SoxrStretchBuffer(metrics::Registry& registry, const metrics::LabelSet& labels, const std::wstring& name);

  // The variants, on interleaved float frames.
  virtual bool _PushFrom(const SamplePullCallback& callback, size_t frames) = 0;
  virtual bool _PushInterleaved(const float* samples, size_t frames) = 0;
  virtual bool _PullInterleaved(float* samples, size_t frames) = 0;

  // Under mutex_. ReinitPending -> Reinit; Filling with T frames -> Running.
  void _UpdateState();
  // Under mutex_.
  ErrInfo Reinit();
  // Under mutex_: the ratio control step, once per second of audio.
  void HandleRatio(size_t frames);
  // Under mutex_: feeds the estimator's output side once both counters have
  // passed 2 s of audio.
  void CountEstimatorOutput(size_t frames);
  void CountEstimatorInput(size_t frames);
  // Either frame counter still 0: nothing is buffered yet.
  bool StartupGate() const { return pushed_.load() == 0 || pulled_.load() == 0; }
  void SilenceInterleaved(float* samples, size_t frames) const;
  // Moves the resampler towards `ratio` over `slew` frames.
  void SteerResampler(double ratio, uint64_t slew);
  void Log(int level, const std::wstring& text) const;
  void LogPrefixed(int level, const wchar_t* text) const;

  std::wstring name_;
  std::wstring prefix_;
  std::shared_ptr<IDebugLog> log_;
  bool logSwitch_ = false;
  bool stateSwitch_ = false;
  bool traceSwitch_ = false;
  std::mutex mutex_;
  std::atomic<bool> initialised_{false};
  metrics::LabelSet labels_;
  metrics::Registry& registry_;
  std::unique_ptr<Network::RtpSoxrStretchBufferMetrics> stats_;
  SoxrStretchBufferParams params_;
  media::AudioFormat format_;
  uint32_t rate_ = 0;
  size_t channels_ = 0;
  std::unique_ptr<dsp::IAudioResamplerDirect> resampler_;
  SampleRingBuffer ring_;
  std::unique_ptr<RealIoRatioEstimator> estimator_;
  FillDeviationStats deviation_;
  double initialRatio_ = 1.0;
  std::atomic<double> currentRatio_{1.0};
  std::atomic<double> rFix_{1.0};
  uint64_t slewFrames_ = 32;
  State state_ = State::Filling;
  uint64_t target_ = 0;  // frames
  uint64_t lastSecond_ = 0;
  std::atomic<uint64_t> pushed_{0};
  std::atomic<uint64_t> pulled_{0};
  StretchBufferTextCallback logCallback_;
  StretchBufferTextCallback errorCallback_;

 private:
  // Counting of the frames each side has moved: a side counts once the
  // other has been seen (its own first call always counts).
  void CountPushed(size_t frames);
  void CountPulled(size_t frames);
  bool PushInterleavedCounted(const float* samples, size_t frames, int64_t start);
  // The parameter check on a copy: corrections and their lines.
  void CheckParams(SoxrStretchBufferParams& params) const;

  // Work buffers: the push faces' interleaved area and the pull faces'
  // interleaved area, apart so that both sides may convert at once.
  media::AudioBufferPtr pushWork_;
  media::AudioBufferPtr pullWork_;
};

}  // namespace Media
