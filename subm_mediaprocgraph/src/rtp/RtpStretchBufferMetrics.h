#pragma once
// The statistics of one stretch buffer: its fill level in milliseconds, how
// long pushes and pulls take, the failed pulls, failed pushes and dropped
// packets of the current observation period and since the start with the
// time of the last of each, and a one-line description of the buffer.
//
// Families (registered in this order; all but "info" carry the owner's
// constant labels): "period_rtp_errors", "total_rtp_errors" (counters),
// "buffer_size" (value statistics), "buffer_timing" (durations, µs),
// "rtp_stretch_last_err_time" (gauges: system time in 100-ns units since
// 1970, 0 = never) and "info" (the description, labelled by the component
// name, so every buffer of one component name shares it).
//
// Life cycle: the receiver's stretch-buffer set-up makes one for the buffer
// it builds and reports every pull and push to it; the soxr stretch buffer
// makes its own RtpSoxrStretchBufferMetrics. The metrics stay in the
// registry after the object dies; one built again with equal labels
// continues them.
//
// Failure promises: a family that cannot be registered throws out of the
// constructor; a metric that cannot be created is logged and skipped.
//
// Thread affinity: OnPush comes from the receiving thread and OnPull from
// the playback thread. The object lock serialises them with OnPacketDropped,
// Reset and the report's reading; it is taken before the measured buffer's
// own lock (the size query), never inside it. Statistics that more than one
// thread feeds (the fill level, and the soxr extras) are written under a
// second, innermost lock, which AddBufferSize takes from inside the
// buffer's lock; nothing else is taken while it is held.

#include <cstdint>
#include <mutex>
#include <string>

#include "metrics/MetricLabels.h"
#include "rtp/RtpAudioStatsData.h"
#include "rtp/RtpStreamSettings.h"

namespace Media {
class ISyncStretchBuffer;
}

namespace Network {

class RtpStretchBufferMetrics : public IRtpAudioStatsData {
 public:
  using Counter = metrics::Counter<long long>;
  using Gauge = metrics::Gauge<long long>;
  using Value = metrics::ValueStat<double>;
  using Duration = metrics::DurationStat<long long>;
  using InfoText = metrics::Info<std::string>;

  struct ErrorCounters {
    metrics::CustomFamily<Counter>* family = nullptr;
    MetricRef<Counter> pull;
    MetricRef<Counter> push;
    MetricRef<Counter> drops;
  };

  // `buffer` (not owned) is asked for its fill level on every event and must
  // outlive the object; null skips the fill level.
  RtpStretchBufferMetrics(metrics::Registry& registry, const metrics::LabelSet& constantLabels,
                          const std::string& componentName, const RtpStretchBufferSettings& settings,
                          Media::ISyncStretchBuffer* buffer);
  ~RtpStretchBufferMetrics() override;

  void Reset() override;
  void CreateMetrics() override;
  // Writes nothing while no fill level was recorded since the last report.
  // Always false.
  bool WriteStatistics(std::wostream& out) override;

  // `start` is os::GetTimeUs before the call, `ok` its result.
  void OnPull(int64_t start, bool ok);
  // A failed push is counted only with the state switch.
  void OnPush(int64_t start, bool ok);
  void OnPacketDropped();
  void AddBufferSize(double ms);

  // "<kind name>.OnPull|OnPush[<delay>:<max delay>]".
  static std::wstring Describe(uint32_t stretchKind, const RtpStretchBufferSettings& settings);

 protected:
  void StoreDescription(const std::wstring& text);
  // One pull or push: the fill level, the call's duration and, when
  // `countError`, the error counts and time.
  void RecordCall(int64_t start, bool countError, const MetricRef<Duration>& time,
                  const MetricRef<Counter>& periodErrors, const MetricRef<Counter>& totalErrors,
                  const MetricRef<Gauge>& lastError);
  void AddBufferSizeFrames(size_t frames);

  ErrorCounters periodErrors_;
  ErrorCounters totalErrors_;
  metrics::CustomFamily<Value>* sizeFamily_ = nullptr;
  MetricRef<Value> bufferSize_;
  metrics::CustomFamily<Duration>* timingFamily_ = nullptr;
  MetricRef<Duration> pushTime_;
  MetricRef<Duration> pullTime_;
  metrics::CustomFamily<Gauge>* lastErrorFamily_ = nullptr;
  MetricRef<Gauge> lastPullError_;
  MetricRef<Gauge> lastPushError_;
  MetricRef<Gauge> lastDrop_;
  metrics::CustomFamily<InfoText>* infoFamily_ = nullptr;
  MetricRef<InfoText> description_;
  RtpStretchBufferSettings settings_;
  std::mutex mutex_;
  // Innermost: guards the statistics fed from more than one thread.
  std::mutex valueMutex_;
  Media::ISyncStretchBuffer* buffer_ = nullptr;
};

// The soxr stretch buffer's own statistics: those of every stretch buffer
// (component "soxr_stretch") and, with the trace switch, the resampling
// ratio ("buffer_size", io_ratio); with the state switch, the time of each
// resampler run and each format conversion ("buffer_timing").
class RtpSoxrStretchBufferMetrics : public RtpStretchBufferMetrics {
 public:
  RtpSoxrStretchBufferMetrics(metrics::Registry& registry, const metrics::LabelSet& constantLabels,
                              const RtpStretchBufferSettings& settings, Media::ISyncStretchBuffer* buffer);
  ~RtpSoxrStretchBufferMetrics() override;

  void Reset() override;
  void CreateMetrics() override;
  // The base report, then the soxr lines. Always false.
  bool WriteStatistics(std::wostream& out) override;

  void AddIoRatio(double ratio);
  void OnConversionEnd(int64_t start);
  void OnResampleEnd(int64_t start);

 private:
  MetricRef<Value> ioRatio_;
  MetricRef<Duration> resampleTime_;
  MetricRef<Duration> conversionTime_;
};

}  // namespace Network
