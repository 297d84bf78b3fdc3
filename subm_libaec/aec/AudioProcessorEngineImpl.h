#pragma once
// What every audio-processor engine shares: the copy of the settings it
// works with, the pass-through, the bypass of frames that need no work
// (every processing option off, or digital silence for longer than the
// detection period), and the processing-time statistics, which are counted
// and written once a minute only while the debug log enables the
// "AudioProcessor" logger (asked once, at construction).
//
// Used as the base of real engines, and by itself by tests: its Process does
// nothing and its Configure fails with "Audio processor engine is not
// implemented".
//
// Thread affinity: see IAudioProcessorEngine.h. Configure holds the engine's
// mutex; the rest runs unlocked on the owning processor's thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "aec/AudioProcessorSettings.h"
#include "aec/IAudioProcessorEngine.h"
#include "diag/StatisticsDuration.h"
#include "diag/StatisticsPeriod.h"

class IDebugLog;

namespace Media::AudioProcessing {

class AudioProcessorEngineImpl : public IAudioProcessorEngine {
 public:
  // `engineName` names the log lines ("<name>: ") and the statistics
  // ("STATISTICS: <name>.Dur (mks)").
  AudioProcessorEngineImpl(const std::wstring& engineName, EngineType engineType, const AudioProcessorInfo& info);
  ~AudioProcessorEngineImpl() override;

  ErrInfo Configure(const AudioProcessorSettings& settings) override;
  void PassThroughVectors(const std::vector<float*>& output, const std::vector<float*>& input) override;
  void PassThrough(float* const* output, size_t outputChannels, const float* const* input,
                   size_t inputChannels) override;
  void ProcessVectors(const std::vector<float*>& capture, const std::vector<float*>& render,
                      const std::vector<float*>& output) override;
  void Process(const float* const* capture, size_t captureChannels, const float* const* render,
               size_t renderChannels, float* const* output, size_t outputChannels) override;
  DurationStatistics* GetDurationStatistics() override { return &durationStatistics_; }
  bool TryBypass(const float* const* capture, size_t captureChannels, const float* const* render,
                 size_t renderChannels, float* const* output, size_t outputChannels) override;
  bool TryBypassVectors(const std::vector<float*>& capture, const std::vector<float*>& render,
                        const std::vector<float*>& output) override;
  // Engines without an echo canceller have no use for the delay.
  void SetEchoDelayMs(int32_t) override {}
  void SetEchoDelayUnseenMs(int32_t) override {}
  const AudioProcessorInfo& GetSettings() const override { return info_; }

  const std::wstring& GetEngineName() const { return engineName_; }
  bool IsLogEnabled() const { return logEnabled_; }
  // Consecutive frames with a silent capture channel so far.
  uint64_t GetSilentFrameCount() const { return silentFrames_; }

 protected:
  // Samples per channel of one frame of a stream of this format.
  size_t FrameSamples(const media::AudioFormat& format) const;
  // With the log on: marks the start of a frame's measurement.
  void BeginMeasure();
  // With the log on: counts the time since BeginMeasure, and writes and
  // resets the statistics when a new minute has begun.
  void EndMeasure();
  // Writes "<prefix><text>" at `level` when the log is on.
  void LogLine(const std::wstring& text, int level);
  // Writes "<prefix><text>" at `level` whether the log is on or not: for
  // what the user must learn of.
  void LogNotice(const std::wstring& text, int level);

  AudioProcessorInfo info_;
  const std::wstring engineName_;
  const std::wstring prefix_;
  std::mutex configureMutex_;

 private:
  std::shared_ptr<IDebugLog> debugLog_;
  bool logEnabled_ = false;
  PeriodTrigger minuteTrigger_{1};
  DurationStatistics durationStatistics_;
  int32_t frameLengthMs_;
  uint64_t silentFrames_ = 0;
  int64_t silentFrameLimit_;
};

}  // namespace Media::AudioProcessing
