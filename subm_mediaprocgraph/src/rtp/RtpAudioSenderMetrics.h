#pragma once
// The run-time statistics of an RTP sender: packets, bytes and audio sent,
// and the encode, cycle, idle and send times.
//
// Families (with the owner's constant labels): "sender_counters" and
// "sender_timing" (duration statistics, µs). The report writes the cycle,
// idle and encode times since the previous report in "STATISTICS: " lines;
// the send time and the counters appear only in the registry's output.
//
// Thread affinity: events come from the capture or processing thread that
// feeds the sender; a report may run on another thread and takes the
// object's lock while it takes the snapshots.

#include <cstdint>
#include <mutex>
#include <string>

#include "metrics/MetricLabels.h"
#include "rtp/RtpAudioStatsData.h"

namespace Network {

class RtpAudioSenderMetrics : public IRtpAudioStatsData {
 public:
  using Duration = metrics::DurationStat<long long>;
  using Counter = metrics::Counter<long long>;

  // Throws std::invalid_argument when a family cannot be registered.
  RtpAudioSenderMetrics(metrics::Registry& registry, const metrics::LabelSet& constantLabels);
  ~RtpAudioSenderMetrics() override;

  void Reset() override;
  void CreateMetrics() override;
  bool WriteStatistics(std::wostream& out) override;

  // Around every block of audio handed to the sender; `audioUs` is the
  // block's duration.
  virtual void OnInputStart();
  virtual void OnInputEnd(int64_t audioUs);
  // Around every packet sent.
  virtual void OnSendStart();
  virtual void OnPacketSent(int64_t bytes);
  // Around packetising or encoding.
  void OnEncodeStart();
  void OnEncodeEnd();

 protected:
  std::wstring name_ = L"RtpAudioSender";
  metrics::CustomFamily<Counter>* counterFamily_ = nullptr;
  MetricRef<Counter> packetsCount_;
  MetricRef<Counter> dataProcessed_;
  MetricRef<Counter> totalAudio_;
  metrics::CustomFamily<Duration>* timingFamily_ = nullptr;
  MetricRef<Duration> encodeTime_;
  MetricRef<Duration> cycleTime_;
  MetricRef<Duration> idleTime_;
  MetricRef<Duration> sendTime_;
  std::mutex mutex_;
};

}  // namespace Network
