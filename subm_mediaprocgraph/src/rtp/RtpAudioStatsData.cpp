/*
 * Holds what the statistics objects share: the constructor fetches the debug log once,
 * LogStatistics gathers a whole report in memory before writing it, and CreateMetricsGuarded turns
 * a failed metric creation into a log line.
 */
#include "rtp/RtpAudioStatsData.h"

#include <exception>
#include <sstream>

#include "core/FormatW.h"
#include "core/TextConv.h"
#include "diag/Environment.h"
#include "rtp/MediaGraphLabels.h"

namespace Network {

IRtpAudioStatsData::IRtpAudioStatsData(const std::string& componentName, metrics::Registry& registry)
    : component_(Media::kCompIdKey, componentName), registry_(registry) {
  cmn::SharedInstance<EnvironmentCommon> environment;
  log_ = environment.Get()->GetDebugLog();
}

IRtpAudioStatsData::~IRtpAudioStatsData() = default;

void IRtpAudioStatsData::LogStatistics() {
  std::wostringstream text;
  (void)WriteStatistics(text);
  if (log_) log_->Write(text.str());
}

void IRtpAudioStatsData::CreateMetricsGuarded(const wchar_t* format) {
  try {
    // Called from a constructor, this runs the CreateMetrics of the class under construction, not
    // an override further down.
    CreateMetrics();
  } catch (const std::exception& e) {
    WriteLog(log_, 0, cmn::FormatW(format, cmn::Utf8ToWide(e.what())));
  }
}

std::wstring IRtpAudioStatsData::LineSeparator() const { return log_ ? log_->GetLineBreak() : std::wstring(L"\r\n"); }

}  // namespace Network
