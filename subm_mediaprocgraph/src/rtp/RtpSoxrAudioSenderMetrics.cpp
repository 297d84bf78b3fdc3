/*
 * Keeps one statistic, the resampling ratio in parts per million, and prints it as a short report.
 * The constructor lets a failed family registration escape but only logs a failed metric creation;
 * the reference then stays null and the other methods skip it.
 */
#include "rtp/RtpSoxrAudioSenderMetrics.h"

#include "rtp/MediaGraphLabels.h"

namespace Network {

RtpSoxrAudioSenderMetrics::RtpSoxrAudioSenderMetrics(metrics::Registry& registry,
                                                     const metrics::LabelSet& constantLabels)
    : IRtpAudioStatsData("soxr", registry) {
  valueFamily_ = &registry_.Add<metrics::CustomFamily<Value>>("soxr", "Soxr sender statistics", constantLabels);
  CreateMetricsGuarded(L"RtpSoxrAudioSenderMetrics exception: %ls");
}

RtpSoxrAudioSenderMetrics::~RtpSoxrAudioSenderMetrics() = default;

void RtpSoxrAudioSenderMetrics::CreateMetrics() {
  AddMetric(ioRatio_, valueFamily_, Media::MakeLabels({Media::kParamTxStreamRateRatioPpm}));
}

void RtpSoxrAudioSenderMetrics::AddIoRatio(double ratio) {
  // A ratio of 1.0001 is stored as 1000100.
  if (ioRatio_) ioRatio_->AddValue(ratio * 1000000.0);
}

bool RtpSoxrAudioSenderMetrics::WriteStatistics(std::wostream& out) {
  metrics::ValueStatData<double> ratio;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Just the snapshot needs the lock; the text is written after it is released. Without a metric
    // the default-constructed data is printed.
    if (ioRatio_) ratio = ioRatio_->GetData(true);
  }
  const std::wstring sep = LineSeparator();
  out << sep << L"STATISTICS: " << name_ << L".State: [SoxrStretchSender]: " << sep << L"STATISTICS: "
      << L"IoRateRatio: ";
  ratio.Print(out);
  return false;
}

void RtpSoxrAudioSenderMetrics::Reset() {
  if (ioRatio_) ioRatio_->Reset();
}

}  // namespace Network
