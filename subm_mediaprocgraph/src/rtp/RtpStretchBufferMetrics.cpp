/*
 * Measures a stretch buffer: each pull or push reports its start time and outcome, and RecordCall
 * turns that into a fill-level sample, a duration and, on failure, error counts with a wall-clock
 * time. Reports take snapshots under the locks and format them afterwards. Two mutexes share the
 * work: mutex_ covers calls, drops and their counters, valueMutex_ the fill level and the soxr
 * values. Where both are held, mutex_ is taken first, and new code must keep that order to avoid a
 * deadlock. The soxr class adds ratio, conversion and resampling figures, as the settings'
 * switches allow.
 */
#include "rtp/RtpStretchBufferMetrics.h"

#include <exception>

#include "core/DateTime.h"
#include "core/FormatW.h"
#include "core/HighResClock.h"
#include "core/TextConv.h"
#include "rtp/MediaGraphLabels.h"
#include "sockets/RtpSyncNames.h"
#include "stretch_buf/ISyncStretchBuffer.h"
#include "stretch_buf/StretchBufferTypeNames.h"

namespace Network {

namespace {

using Media::MakeLabels;

long long ValueOf(const MetricRef<metrics::Counter<long long>>& ref) { return ref ? ref->Value() : 0; }
long long ValueOf(const MetricRef<metrics::Gauge<long long>>& ref) { return ref ? ref->Value() : 0; }

// An absent metric yields default-constructed data, so the report can print it without a special
// case.
metrics::DurationStatData<long long> Take(const MetricRef<metrics::DurationStat<long long>>& ref) {
  return ref ? ref->GetData(true) : metrics::DurationStatData<long long>{};
}

metrics::ValueStatData<double> Take(const MetricRef<metrics::ValueStat<double>>& ref) {
  return ref ? ref->GetData(true) : metrics::ValueStatData<double>{};
}

// Takes the base pointer, so one function serves counters, gauges, durations and values.
void ResetMetric(metrics::Metric* metric) {
  if (metric) metric->Reset();
}

// A wall-clock time as "%T" local time; nothing for 0.
struct TimeText {
  // Same unit as os::GetSystemTime100ns, which fills the error gauges. The wrapper type is what
  // selects the operator below; a bare int64_t would print as a number.
  int64_t t;
};

std::wostream& operator<<(std::wostream& out, TimeText time) {
  return cmn::WriteLocalTime(out, cmn::MakeLocalTime(time.t, L"%T"));
}

}  // namespace

RtpStretchBufferMetrics::RtpStretchBufferMetrics(metrics::Registry& registry, const metrics::LabelSet& constantLabels,
                                                 const std::string& componentName,
                                                 const RtpStretchBufferSettings& settings,
                                                 Media::ISyncStretchBuffer* buffer)
    : IRtpAudioStatsData(componentName, registry), settings_(settings), buffer_(buffer) {
  // The family registrations stand outside the try block, so a failure there leaves the
  // constructor and no object exists. Only the description text and the metrics created below are
  // allowed to fail with a log line.
  periodErrors_.family = &registry_.Add<metrics::CustomFamily<Counter>>(
      "period_rtp_errors", "Observation period errors", constantLabels);
  totalErrors_.family = &registry_.Add<metrics::CustomFamily<Counter>>(
      "total_rtp_errors", "Total app life cycle errors", constantLabels);
  sizeFamily_ = &registry_.Add<metrics::CustomFamily<Value>>("buffer_size", "Stretch buffer size statistics (ms)",
                                                             constantLabels);
  timingFamily_ = &registry_.Add<metrics::CustomFamily<Duration>>(
      "buffer_timing", "Stretch buffer timing statistics", constantLabels);
  lastErrorFamily_ = &registry_.Add<metrics::CustomFamily<Gauge>>(
      "rtp_stretch_last_err_time", "Last stretch buffer error timepoints", constantLabels);
  infoFamily_ = &registry_.Add<metrics::CustomFamily<InfoText>>("info", "Stretch buffer information", {});
  // The component's own name comes first, so it wins over "stretch_buffer".
  metrics::LabelSet infoLabels;
  infoLabels.emplace(Media::kCompIdKey, componentName);
  infoLabels.emplace(Media::kCompStretchBuffer.first, Media::kCompStretchBuffer.second);
  infoLabels.emplace(Media::kParamDescription.first, Media::kParamDescription.second);
  // Has to precede StoreDescription, which silently does nothing while description_ is null.
  AddMetric(description_, infoFamily_, infoLabels);

  try {
    StoreDescription(Describe(settings_.StretchKind, settings_));
    // During base construction this runs the base version, even for a soxr object. That is why the
    // soxr constructor calls CreateMetrics again for its own metrics.
    CreateMetrics();
  } catch (const std::exception& e) {
    WriteLog(log_, 0, cmn::FormatW(L"RtpStretchBuffer exception: %ls", cmn::Utf8ToWide(e.what())));
  }
}

RtpStretchBufferMetrics::~RtpStretchBufferMetrics() = default;

std::wstring RtpStretchBufferMetrics::Describe(uint32_t stretchKind, const RtpStretchBufferSettings& settings) {
  // With SoxrOnPull set and delays of 20 and 40, the text is the type name followed by
  // ".OnPull[20:40]".
  return cmn::FormatW(L"%ls.%ls[%d:%d]", Media::GetStretchBufferTypeName(stretchKind),
                      settings.SoxrOnPull ? L"OnPull" : L"OnPush", int(settings.RecvDelay),
                      int(settings.RecvDelayMax));
}

void RtpStretchBufferMetrics::StoreDescription(const std::wstring& text) {
  if (description_) description_->Set(cmn::WideToUtf8(text));
}

void RtpStretchBufferMetrics::CreateMetrics() {
  for (ErrorCounters* errors : {&periodErrors_, &totalErrors_}) {
    // Both sets go through the same loop and are told apart by address. The total counters carry
    // the extra lifecycle label.
    const bool lifecycle = errors == &totalErrors_;
    const auto labels = [&](const Media::LabelPair& param) {
      return lifecycle ? MakeLabels({Media::kObservationLifecycle, param}) : MakeLabels({param});
    };
    AddMetric(errors->pull, errors->family, labels(Media::kParamPullErrors));
    AddMetric(errors->push, errors->family, labels(Media::kParamPushErrors));
    AddMetric(errors->drops, errors->family, labels(Media::kParamDroppedPackets));
  }
  AddMetric(bufferSize_, sizeFamily_, MakeLabels({Media::kParamBufferSize}));
  AddMetric(pushTime_, timingFamily_, MakeLabels({Media::kParamBufferPushTime}));
  AddMetric(pullTime_, timingFamily_, MakeLabels({Media::kParamBufferPullTime}));
  AddMetric(lastPullError_, lastErrorFamily_, MakeLabels({Media::kParamLastPullErrTime}));
  AddMetric(lastPushError_, lastErrorFamily_, MakeLabels({Media::kParamLastPushErrTime}));
  AddMetric(lastDrop_, lastErrorFamily_, MakeLabels({Media::kParamLastDropPacketTime}));
}

void RtpStretchBufferMetrics::AddBufferSizeFrames(size_t frames) {
  // Below 1000 Hz a frame lasts longer than a millisecond and the
  // frames-per-millisecond divisor would be 0: no fill level.
  const uint32_t perMs = settings_.Format.GetSampleFreq() / 1000;
  if (perMs == 0) return;
  // The divisor is a whole number of frames: at 48000 Hz 480 frames give 10 ms, while at 44100 Hz
  // it is 44, so 441 frames give about 10.02 ms.
  AddBufferSize(double(frames) / double(perMs));
}

void RtpStretchBufferMetrics::AddBufferSize(double ms) {
  // RecordCall gets here with mutex_ already held, so this function must not lock mutex_ itself.
  std::lock_guard<std::mutex> lock(valueMutex_);
  if (bufferSize_) bufferSize_->AddValue(ms);
}

void RtpStretchBufferMetrics::OnPull(int64_t start, bool ok) {
  // A failed pull is counted whatever the switches say, whereas OnPush counts failures only with
  // StateSwitch on. Durations and fill level are recorded in both cases.
  RecordCall(start, !ok, pullTime_, periodErrors_.pull, totalErrors_.pull, lastPullError_);
}

void RtpStretchBufferMetrics::OnPush(int64_t start, bool ok) {
  RecordCall(start, !ok && settings_.StateSwitch, pushTime_, periodErrors_.push, totalErrors_.push, lastPushError_);
}

// The shared path of OnPull and OnPush; the caller chooses which metrics are fed. `start` must
// come from os::GetTimeUs, because the interval is measured against that clock.
void RtpStretchBufferMetrics::RecordCall(int64_t start, bool countError, const MetricRef<Duration>& time,
                                         const MetricRef<Counter>& periodErrors,
                                         const MetricRef<Counter>& totalErrors, const MetricRef<Gauge>& lastError) {
  // Read before locking, so time spent waiting for a report to release the mutex does not count as
  // buffer time.
  const int64_t now = os::GetTimeUs();
  std::lock_guard<std::mutex> lock(mutex_);
  if (buffer_) {
    size_t frames = 0;
    // The buffer is queried with mutex_ held. std::mutex is not recursive, so GetSize must not
    // call back into OnPull, OnPush or OnPacketDropped.
    AddBufferSizeFrames(*buffer_->GetSize(&frames));
  }
  if (countError) {
    if (totalErrors) totalErrors->Increment();
    if (periodErrors) periodErrors->Increment();
    // Wall-clock time, unlike `now`, because the report shows it as a time of day.
    if (lastError) lastError->Set(os::GetSystemTime100ns());
  }
  if (time) time->AddInterval(start, now);
}

void RtpStretchBufferMetrics::OnPacketDropped() {
  // A drop is counted regardless of StateSwitch and adds neither a duration nor a fill-level
  // sample.
  std::lock_guard<std::mutex> lock(mutex_);
  if (periodErrors_.drops) periodErrors_.drops->Increment();
  if (totalErrors_.drops) totalErrors_.drops->Increment();
  if (lastDrop_) lastDrop_->Set(os::GetSystemTime100ns());
}

void RtpStretchBufferMetrics::Reset() {
  // Clears the lifecycle totals as well as the period counters; the description text stays. mutex_
  // is held to the end, so no pull or push can slip in between the counters and the fill level.
  std::lock_guard<std::mutex> lock(mutex_);
  for (ErrorCounters* errors : {&periodErrors_, &totalErrors_}) {
    ResetMetric(errors->pull.metric);
    ResetMetric(errors->push.metric);
    ResetMetric(errors->drops.metric);
  }
  ResetMetric(lastPullError_.metric);
  ResetMetric(lastPushError_.metric);
  ResetMetric(lastDrop_.metric);
  ResetMetric(pushTime_.metric);
  ResetMetric(pullTime_.metric);
  std::lock_guard<std::mutex> values(valueMutex_);
  ResetMetric(bufferSize_.metric);
}

bool RtpStretchBufferMetrics::WriteStatistics(std::wostream& out) {
  long long period[3];
  long long total[3];
  int64_t last[3];
  metrics::ValueStatData<double> size;
  metrics::DurationStatData<long long> push;
  metrics::DurationStatData<long long> pull;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    {
      std::lock_guard<std::mutex> values(valueMutex_);
      // Without a fill-level sample nothing is written, and the return comes before any counter is
      // taken. Drops seen in the meantime therefore stay in the period counters and show up in the
      // next report that is written.
      if (!bufferSize_ || bufferSize_->GetData(false).steps == 0) return false;
      size = bufferSize_->GetData(true);
    }
    // Period counts are taken and total counts only read. With 2 drops before the first report and
    // 3 more before the second, the reports show drops=2/2 and then drops=3/5. Index 0 is pull, 1
    // push and 2 drops in all three arrays.
    period[0] = TakeCount(periodErrors_.pull);
    period[1] = TakeCount(periodErrors_.push);
    period[2] = TakeCount(periodErrors_.drops);
    total[0] = ValueOf(totalErrors_.pull);
    total[1] = ValueOf(totalErrors_.push);
    total[2] = ValueOf(totalErrors_.drops);
    last[0] = ValueOf(lastPullError_);
    last[1] = ValueOf(lastPushError_);
    last[2] = ValueOf(lastDrop_);
    push = Take(pushTime_);
    pull = Take(pullTime_);
  }
  // Both locks are released by now, so a slow stream does not hold up the audio calls.
  const std::wstring sep = LineSeparator();
  const wchar_t* prefix = L"STATISTICS: RtpStretchBuffer: ";
  out << sep << prefix << L"BufferSize: ";
  size.Print(out);
  out << sep << prefix << L"PushTime (mks): ";
  push.Print(out);
  out << sep << prefix << L"PullTime (mks): ";
  pull.Print(out);
  // Each group reads period/total(time of last error); with no error so far the parentheses are
  // empty, as in pull_errors=0/0().
  out << sep << prefix << L"drops=" << period[2] << L"/" << total[2] << L"(" << TimeText{last[2]} << L")"
      << L", pull_errors=" << period[0] << L"/" << total[0] << L"(" << TimeText{last[0]} << L")"
      << L", push_errors=" << period[1] << L"/" << total[1] << L"(" << TimeText{last[1]} << L")" << sep;
  return false;
}

// --- soxr ---------------------------------------------------------------------

RtpSoxrStretchBufferMetrics::RtpSoxrStretchBufferMetrics(metrics::Registry& registry,
                                                         const metrics::LabelSet& constantLabels,
                                                         const RtpStretchBufferSettings& settings,
                                                         Media::ISyncStretchBuffer* buffer)
    : RtpStretchBufferMetrics(registry, constantLabels, "soxr_stretch", settings, buffer) {
  try {
    // Replaces the text stored by the base constructor and names the soxr kind whatever
    // settings_.StretchKind says.
    StoreDescription(Describe(kStretchKindSoxr, settings_));
    // Now resolves to the soxr version, which runs the base step again before adding its own
    // metrics.
    CreateMetrics();
  } catch (const std::exception& e) {
    WriteLog(log_, 0, cmn::FormatW(L"RtpSoxrStretchBuffer exception: %ls", cmn::Utf8ToWide(e.what())));
  }
}

RtpSoxrStretchBufferMetrics::~RtpSoxrStretchBufferMetrics() = default;

void RtpSoxrStretchBufferMetrics::CreateMetrics() {
  RtpStretchBufferMetrics::CreateMetrics();
  // A metric whose switch is off is not created and its reference stays null, so feeding it has no
  // effect.
  if (settings_.TraceSwitch) AddMetric(ioRatio_, sizeFamily_, MakeLabels({Media::kParamIoRatio}));
  if (settings_.StateSwitch) {
    AddMetric(resampleTime_, timingFamily_, MakeLabels({Media::kParamResamplingTime}));
    AddMetric(conversionTime_, timingFamily_, MakeLabels({Media::kParamConversionTime}));
  }
}

void RtpSoxrStretchBufferMetrics::AddIoRatio(double ratio) {
  std::lock_guard<std::mutex> lock(valueMutex_);
  if (ioRatio_) ioRatio_->AddValue(ratio);
}

void RtpSoxrStretchBufferMetrics::OnConversionEnd(int64_t start) {
  // Returns before the clock is read, so a disabled measurement costs only this test.
  if (!settings_.StateSwitch) return;
  const int64_t now = os::GetTimeUs();
  std::lock_guard<std::mutex> lock(valueMutex_);
  if (conversionTime_) conversionTime_->AddInterval(start, now);
}

void RtpSoxrStretchBufferMetrics::OnResampleEnd(int64_t start) {
  if (!settings_.TraceSwitch) return;
  const int64_t now = os::GetTimeUs();
  std::lock_guard<std::mutex> lock(valueMutex_);
  if (resampleTime_) resampleTime_->AddInterval(start, now);
}

void RtpSoxrStretchBufferMetrics::Reset() {
  // Must finish before valueMutex_ is locked here: the base locks the same non-recursive mutex, so
  // calling it with the lock held would deadlock.
  RtpStretchBufferMetrics::Reset();
  std::lock_guard<std::mutex> lock(valueMutex_);
  if (settings_.TraceSwitch) ResetMetric(ioRatio_.metric);
  if (settings_.StateSwitch) {
    ResetMetric(conversionTime_.metric);
    ResetMetric(resampleTime_.metric);
  }
}

bool RtpSoxrStretchBufferMetrics::WriteStatistics(std::wostream& out) {
  // Runs before any lock is taken here, since the base acquires both mutexes itself.
  RtpStretchBufferMetrics::WriteStatistics(out);
  metrics::ValueStatData<double> ratio;
  metrics::ValueStatData<double> size;
  metrics::DurationStatData<long long> push;
  metrics::DurationStatData<long long> pull;
  metrics::DurationStatData<long long> conversion;
  metrics::DurationStatData<long long> resample;
  {
    // The push and pull times are fed under the object lock.
    std::lock_guard<std::mutex> lock(mutex_);
    push = Take(pushTime_);
    pull = Take(pullTime_);
  }
  {
    // The two locks are taken one after the other, not nested, so a call may be recorded between
    // the two groups of snapshots.
    std::lock_guard<std::mutex> lock(valueMutex_);
    if (settings_.TraceSwitch) ratio = Take(ioRatio_);
    size = Take(bufferSize_);
    if (settings_.StateSwitch) {
      conversion = Take(conversionTime_);
      resample = Take(resampleTime_);
    }
  }
  const std::wstring sep = LineSeparator();
  const wchar_t* prefix = L"STATISTICS: SoxrStretchBuffer: ";
  // Starts without a separator because a base report that was written already ends with one.
  out << prefix << L"Type: " << ResamplerTypeToStr(int32_t(settings_.ResamplerType));
  if (settings_.TraceSwitch) {
    out << sep << prefix << L"IoRatio: ";
    ratio.Print(out);
  }
  out << sep << prefix << L"BufferSize: ";
  size.Print(out);
  // The same switch guarded the snapshots above, so conversion and resampling data are printed
  // only when they were fetched. Push and pull times are fetched regardless but shown only here.
  if (settings_.StateSwitch) {
    out << sep << prefix << L"ConversionTime (mks)";
    conversion.Print(out);
    out << sep << prefix << L"PushTime (mks): ";
    push.Print(out);
    out << sep << prefix << L"PullTime (mks): ";
    pull.Print(out);
    out << sep << prefix << L"SoxrResamplerTime (mks)";
    resample.Print(out);
  }
  return false;
}

}  // namespace Network
