/*
 * Counts and times what an RTP receiver does and turns the loss counters into a one-line report.
 * The constructor registers one timing and one counter family, and CreateMetrics fills them with
 * labelled metrics, some kept per network input. The receive path then calls the event methods in
 * pairs: OnPacketReceived before OnPacketProcessed, and OnDecodeStart before OnDecodeEnd, the
 * first call storing a start point that the second one uses. WriteStatistics takes the drop, error
 * and refusal counts, while Reset clears all the metrics.
 */
#include "rtp/RtpAudioReceiverMetrics.h"

#include "core/HighResClock.h"
#include "rtp/MediaGraphLabels.h"

namespace Network {

RtpAudioReceiverMetrics::RtpAudioReceiverMetrics(metrics::Registry& registry, const metrics::LabelSet& constantLabels)
    : IRtpAudioStatsData("receiver", registry) {
  timingFamily_ = &registry_.Add<metrics::CustomFamily<Duration>>("Benchmarks", "Receiver runtime timing metrics",
                                                                   constantLabels);
  counterFamily_ =
      &registry_.Add<metrics::CustomFamily<Counter>>("Counters", "Receiver runtime counters", constantLabels);
  // Both family pointers must be set before this call, because CreateMetrics hands them to
  // AddMetric.
  CreateMetricsGuarded(L"RtpAudioReceiver exception: %ls");
}

RtpAudioReceiverMetrics::~RtpAudioReceiverMetrics() = default;

void RtpAudioReceiverMetrics::CreateMetrics() {
  using Media::MakeLabels;
  // The bound matches the two entries of kNetLabels and the size of the per-input arrays. For net
  // 1, packetsCount_ gets the labels net="1" and param_id="packets_count", so the two inputs stay
  // separate metrics in one family.
  for (int net = 0; net < 2; ++net) {
    const Media::LabelPair& netLabel = Media::kNetLabels[net];
    AddMetric(totalTime_[net], timingFamily_, MakeLabels({netLabel, Media::kParamProcessingTotalTime}));
    AddMetric(idleTime_[net], timingFamily_, MakeLabels({netLabel, Media::kParamProcessingIdleTime}));
    AddMetric(packetsCount_[net], counterFamily_, MakeLabels({netLabel, Media::kParamPacketsCount}));
    AddMetric(dataProcessed_[net], counterFamily_,
              MakeLabels({netLabel, Media::kParamTotalDataProcessed, Media::kObservationLifecycle}));
  }
  AddMetric(decodeTime_, timingFamily_, MakeLabels({Media::kParamDecodingTime}));
  AddMetric(totalAudio_, counterFamily_,
            MakeLabels({Media::kObservationLifecycle, Media::kParamTotalAudioProcessedMks}));
  AddMetric(streamErrors_, counterFamily_, MakeLabels({Media::kParamTotalStreamErrors}));
  AddMetric(droppedPackets_, counterFamily_, MakeLabels({Media::kParamDroppedPackets}));
  AddMetric(refusedDatagrams_, counterFamily_, MakeLabels({Media::kParamRefusedDatagrams}));
}

void RtpAudioReceiverMetrics::OnPacketReceived(uint32_t net, int64_t bytes) {
  // The arrays hold two entries, so this check keeps a larger index from reading past them; net is
  // unsigned, so no negative value can get through.
  if (net > 1) return;
  const int64_t now = os::GetTimeUs();
  if (packetsCount_[net]) packetsCount_[net]->Increment();
  // A packet with a zero or negative size still counts as a packet but leaves the byte total
  // alone.
  if (bytes > 0 && dataProcessed_[net]) dataProcessed_[net]->Increment(bytes);
  if (idleTime_[net]) idleTime_[net]->AddTimePoint(now);
  if (totalTime_[net]) totalTime_[net]->SetTimePoint(now);
}

void RtpAudioReceiverMetrics::OnPacketProcessed(uint32_t net) {
  if (net > 1) return;
  const int64_t now = os::GetTimeUs();
  if (totalTime_[net]) totalTime_[net]->AddTimePoint(now);
}

void RtpAudioReceiverMetrics::OnDecodeStart() {
  const int64_t now = os::GetTimeUs();
  if (decodeTime_) decodeTime_->SetTimePoint(now);
}

void RtpAudioReceiverMetrics::OnDecodeEnd(uint32_t audioUs) {
  const int64_t now = os::GetTimeUs();
  if (decodeTime_) decodeTime_->AddTimePoint(now);
  // audioUs is the length of the decoded audio, not the time spent decoding. With 0 the decode
  // timing is still closed, but the audio total stays as it was.
  if (audioUs != 0 && totalAudio_) totalAudio_->Increment(audioUs);
}

void RtpAudioReceiverMetrics::OnPacketDropped() {
  if (droppedPackets_) droppedPackets_->Increment();
}

void RtpAudioReceiverMetrics::OnDatagramRefused() {
  if (refusedDatagrams_) refusedDatagrams_->Increment();
}

void RtpAudioReceiverMetrics::OnStreamError() {
  // The audio total restarts here, so it tells how much audio was decoded since the latest stream
  // error or Reset.
  if (totalAudio_) totalAudio_->Reset();
  if (streamErrors_) streamErrors_->Increment();
}

bool RtpAudioReceiverMetrics::WriteStatistics(std::wostream& out) {
  long long drops = 0;
  long long errors = 0;
  long long refused = 0;
  {
    // The lock keeps the three counts from being taken halfway through a Reset. It is released
    // before formatting, which works on the local copies.
    std::lock_guard<std::mutex> lock(mutex_);
    drops = TakeCount(droppedPackets_);
    errors = TakeCount(streamErrors_);
    refused = TakeCount(refusedDatagrams_);
  }
  // With nothing to report the stream is left untouched. With 3 drops and no errors or refusals,
  // the text after the line break is "RtpAudioReceiver: rtp_drops=3, rtp_stream_errors=0".
  if (drops == 0 && errors == 0 && refused == 0) return false;
  out << L"\r\n" << name_ << L": rtp_drops=" << drops << L", rtp_stream_errors=" << errors;
  if (refused != 0) out << L", rtp_refused=" << refused;
  return true;
}

// Drops, errors and refusals counted since the last report are cleared too, so they never show up
// in a later one.
void RtpAudioReceiverMetrics::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (int net = 0; net < 2; ++net) {
    if (totalTime_[net]) totalTime_[net]->Reset();
    if (idleTime_[net]) idleTime_[net]->Reset();
    if (packetsCount_[net]) packetsCount_[net]->Reset();
    if (dataProcessed_[net]) dataProcessed_[net]->Reset();
  }
  if (decodeTime_) decodeTime_->Reset();
  if (totalAudio_) totalAudio_->Reset();
  if (streamErrors_) streamErrors_->Reset();
  if (droppedPackets_) droppedPackets_->Reset();
  if (refusedDatagrams_) refusedDatagrams_->Reset();
}

}  // namespace Network
