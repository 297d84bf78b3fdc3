#pragma once
// The run-time statistics of an RTP stream receiver: per network input
// (net 0: the first UDP socket or the packet pipe, net 1: the second UDP
// socket) the packets, bytes, processing and idle times; decode time,
// decoded audio, stream errors and dropped packets.
//
// Families (with the owner's constant labels): "Benchmarks" (duration
// statistics, µs) and "Counters". The report is one line of drop and error
// counts, and only when there were any; it zeroes both counters. Refused
// datagrams join the line (", rtp_refused=N") only when there were any, and
// are zeroed with it.
//
// Thread affinity: events come from the receive path (one thread); reports
// and Reset may run on another thread and take the object's lock.

#include <cstdint>
#include <mutex>
#include <string>

#include "metrics/MetricLabels.h"
#include "rtp/RtpAudioStatsData.h"

namespace Network {

class RtpAudioReceiverMetrics : public IRtpAudioStatsData {
 public:
  using Duration = metrics::DurationStat<long long>;
  using Counter = metrics::Counter<long long>;

  // Throws std::invalid_argument when a family cannot be registered.
  RtpAudioReceiverMetrics(metrics::Registry& registry, const metrics::LabelSet& constantLabels);
  ~RtpAudioReceiverMetrics() override;

  void Reset() override;
  void CreateMetrics() override;
  bool WriteStatistics(std::wostream& out) override;

  // Events; `net` is 0 or 1 (anything else is ignored).
  void OnPacketReceived(uint32_t net, int64_t bytes);
  void OnPacketProcessed(uint32_t net);
  void OnDecodeStart();
  void OnDecodeEnd(uint32_t audioUs);
  void OnPacketDropped();
  void OnStreamError();
  // A datagram too long for the stream's receive buffer.
  void OnDatagramRefused();

 protected:
  std::wstring name_ = L"RtpAudioReceiver";
  metrics::CustomFamily<Duration>* timingFamily_ = nullptr;
  metrics::CustomFamily<Counter>* counterFamily_ = nullptr;
  MetricRef<Counter> totalAudio_;
  MetricRef<Duration> decodeTime_;
  MetricRef<Duration> totalTime_[2];
  MetricRef<Duration> idleTime_[2];
  MetricRef<Counter> packetsCount_[2];
  MetricRef<Counter> dataProcessed_[2];
  MetricRef<Counter> streamErrors_;
  MetricRef<Counter> droppedPackets_;
  MetricRef<Counter> refusedDatagrams_;
  std::mutex mutex_;
};

}  // namespace Network
