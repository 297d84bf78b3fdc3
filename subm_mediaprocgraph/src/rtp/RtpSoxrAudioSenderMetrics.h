#pragma once
// The run-time statistics of the soxr stretch sender: the rate ratio it
// resamples with, in parts per million, in the family "soxr" (value
// statistics, with the owner's constant labels).
//
// Thread affinity: AddIoRatio comes from the thread that feeds the sender; a
// report may run on another thread and takes the object's lock while it
// takes the snapshot.

#include <mutex>
#include <string>

#include "metrics/MetricLabels.h"
#include "rtp/RtpAudioStatsData.h"

namespace Network {

class RtpSoxrAudioSenderMetrics : public IRtpAudioStatsData {
 public:
  using Value = metrics::ValueStat<double>;

  // Throws std::invalid_argument when the family cannot be registered.
  RtpSoxrAudioSenderMetrics(metrics::Registry& registry, const metrics::LabelSet& constantLabels);
  ~RtpSoxrAudioSenderMetrics() override;

  void Reset() override;
  void CreateMetrics() override;
  bool WriteStatistics(std::wostream& out) override;

  // Counts ratio x 1000000.
  void AddIoRatio(double ratio);

 protected:
  metrics::CustomFamily<Value>* valueFamily_ = nullptr;
  MetricRef<Value> ioRatio_;
  std::wstring name_ = L"RtpSoxrAudioSender";
  std::mutex mutex_;
};

}  // namespace Network
