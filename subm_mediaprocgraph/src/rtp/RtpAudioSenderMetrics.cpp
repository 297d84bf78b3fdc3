/*
 * Measures an RTP sender's work as alternating busy and idle stretches, along with encode time,
 * send time, packets, bytes and audio length. Two pairs of events mark the busy stretches:
 * OnInputStart with OnInputEnd, and OnSendStart with OnPacketSent. Each opening call ends the idle
 * time and starts a cycle, and each closing call does the reverse, so the pairs share the same two
 * timers. Encoding has a pair and a timer of its own. WriteStatistics prints the cycle, idle and
 * encode figures.
 */
#include "rtp/RtpAudioSenderMetrics.h"

#include "core/HighResClock.h"
#include "rtp/MediaGraphLabels.h"

namespace Network {

namespace {

metrics::DurationStatData<long long> Snapshot(const MetricRef<metrics::DurationStat<long long>>& ref) {
  // An empty reference gives value-initialised data, so the report can print its section even when
  // the metric was not created.
  return ref ? ref->GetData(true) : metrics::DurationStatData<long long>{};
}

}  // namespace

RtpAudioSenderMetrics::RtpAudioSenderMetrics(metrics::Registry& registry, const metrics::LabelSet& constantLabels)
    : IRtpAudioStatsData("sender", registry) {
  counterFamily_ =
      &registry_.Add<metrics::CustomFamily<Counter>>("sender_counters", "Rtp sender counters", constantLabels);
  timingFamily_ = &registry_.Add<metrics::CustomFamily<Duration>>("sender_timing", "Rtp sender timing statistics",
                                                                   constantLabels);
  // Comes after both Add calls because CreateMetrics uses the two family pointers they set.
  CreateMetricsGuarded(L"RtpAudioSender exception: %ls");
}

RtpAudioSenderMetrics::~RtpAudioSenderMetrics() = default;

void RtpAudioSenderMetrics::CreateMetrics() {
  using Media::MakeLabels;
  AddMetric(packetsCount_, counterFamily_, MakeLabels({Media::kParamPacketsCount}));
  AddMetric(encodeTime_, timingFamily_, MakeLabels({Media::kParamEncodingTimeStatistics}));
  AddMetric(cycleTime_, timingFamily_, MakeLabels({Media::kParamProcessingTotalTime}));
  AddMetric(idleTime_, timingFamily_, MakeLabels({Media::kParamProcessingIdleTime}));
  AddMetric(sendTime_, timingFamily_, MakeLabels({Media::kParamSendPacketsTimeStatistics}));
  // MakeLabels keeps the first value of a repeated key, so the two labels need different keys,
  // here observation_period and param_id.
  AddMetric(dataProcessed_, counterFamily_,
            MakeLabels({Media::kObservationLifecycle, Media::kParamTotalDataProcessed}));
  AddMetric(totalAudio_, counterFamily_,
            MakeLabels({Media::kObservationLifecycle, Media::kParamTotalAudioProcessedMks}));
}

void RtpAudioSenderMetrics::OnEncodeStart() {
  const int64_t now = os::GetTimeUs();
  if (encodeTime_) encodeTime_->SetTimePoint(now);
}

void RtpAudioSenderMetrics::OnEncodeEnd() {
  const int64_t now = os::GetTimeUs();
  if (encodeTime_) encodeTime_->AddTimePoint(now);
}

void RtpAudioSenderMetrics::OnInputStart() {
  // One clock reading serves both timers, so the idle stretch ends at the very instant the cycle
  // begins and no time falls between them.
  const int64_t now = os::GetTimeUs();
  if (idleTime_) idleTime_->AddTimePoint(now);
  if (cycleTime_) cycleTime_->SetTimePoint(now);
}

// Closes the cycle opened by OnInputStart and starts the idle stretch that the next OnInputStart
// or OnSendStart will end. audioUs is the length of the audio taken in; zero or less adds nothing
// to the total.
void RtpAudioSenderMetrics::OnInputEnd(int64_t audioUs) {
  const int64_t now = os::GetTimeUs();
  if (cycleTime_) cycleTime_->AddTimePoint(now);
  if (audioUs > 0 && totalAudio_) totalAudio_->Increment(audioUs);
  if (idleTime_) idleTime_->SetTimePoint(now);
}

void RtpAudioSenderMetrics::OnSendStart() {
  const int64_t now = os::GetTimeUs();
  if (sendTime_) sendTime_->SetTimePoint(now);
  if (idleTime_) idleTime_->AddTimePoint(now);
  // Sending counts as a cycle of its own. With input from 100 to 160 µs and a send from 200 to 230
  // µs, the cycles last 60 and 30 µs, with 40 µs idle between them.
  if (cycleTime_) cycleTime_->SetTimePoint(now);
}

void RtpAudioSenderMetrics::OnPacketSent(int64_t bytes) {
  const int64_t now = os::GetTimeUs();
  if (sendTime_) sendTime_->AddTimePoint(now);
  if (packetsCount_) packetsCount_->Increment();
  // The packet has already been counted above, whatever its size; only a positive size adds to the
  // byte total.
  if (bytes > 0 && dataProcessed_) dataProcessed_->Increment(bytes);
  if (cycleTime_) cycleTime_->AddTimePoint(now);
  if (idleTime_) idleTime_->SetTimePoint(now);
}

bool RtpAudioSenderMetrics::WriteStatistics(std::wostream& out) {
  metrics::DurationStatData<long long> cycle, idle, encode;
  {
    // The three snapshots are taken together under the lock, and the slower printing then runs on
    // local copies without holding it.
    std::lock_guard<std::mutex> lock(mutex_);
    cycle = Snapshot(cycleTime_);
    idle = Snapshot(idleTime_);
    encode = Snapshot(encodeTime_);
  }
  const std::wstring sep = LineSeparator();
  const std::wstring prefix = L"STATISTICS: " + name_ + L".State: ";
  out << sep << prefix << L"[AudioSender]:";
  out << sep << prefix << L"CycleTime (mks):";
  cycle.Print(out);
  out << sep << prefix << L"IdleTime (mks):";
  idle.Print(out);
  out << sep << prefix << L"EncodeTime (mks):";
  encode.Print(out);
  // The result is false whatever the figures are, unlike the receiver's report, which returns true
  // once it has written its line.
  return false;
}

void RtpAudioSenderMetrics::Reset() {
  if (dataProcessed_) dataProcessed_->Reset();
  if (encodeTime_) encodeTime_->Reset();
  if (packetsCount_) packetsCount_->Reset();
  if (cycleTime_) cycleTime_->Reset();
  if (totalAudio_) totalAudio_->Reset();
  if (idleTime_) idleTime_->Reset();
}

}  // namespace Network
