/*
 * Checks what the stretch buffer statistics publish to a metrics registry and what they print as a
 * text report. A test builds a statistics object over a registry, feeds it pull, push, drop or
 * resampler events by hand, and then reads the result back through Collect and Find, through
 * Report, or both. Where a fill level matters, a real bypass buffer with a known content is
 * measured; otherwise the buffer pointer is null. The switches in the settings decide which
 * metrics exist and which errors are counted, so the tests vary them. Producing a report changes
 * state, since it ends the observation period, so the order of events and reports matters.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../../../subm_common/tests/support/LogCapture.h"
#include "core/HighResClock.h"
#include "metrics/MetricFamily.h"
#include "metrics/Registry.h"
#include "rtp/RtpStretchBufferMetrics.h"
#include "stretch_buf/BypassStretchBuffer.h"

namespace {

using metrics::ClientMetric;
using metrics::LabelSet;
using metrics::MetricFamily;
using Network::RtpSoxrStretchBufferMetrics;
using Network::RtpStretchBufferMetrics;
using Network::RtpStretchBufferSettings;
using TestSupport::LogCapture;

// Passed to the statistics objects as owner labels and merged into lookups by Find, so a metric
// registered without them is not mistaken for the owner's.
const LabelSet kOwner{{"device_id", "dev1"}};

// Families by name; families of one name with other constant labels (the
// measured buffer's own) are kept under "<name>/2", "<name>/3", ...
std::map<std::string, MetricFamily> Collect(const metrics::Registry& registry) {
  // The index is rebuilt on the local copy before it goes into the map, because Find later looks
  // metrics up by label set in these copies. The map is a snapshot: events fed after this call
  // need a new Collect.
  std::map<std::string, MetricFamily> out;
  for (MetricFamily f : registry.Collect()) {
    f.RebuildIndex();
    std::string key = f.name;
    // The first family of a name keeps the plain key. A second "buffer_size" finds that key taken
    // and is stored as "buffer_size/2", so emplace does not drop it.
    for (int n = 2; out.count(key); ++n) key = f.name + "/" + std::to_string(n);
    out.emplace(key, std::move(f));
  }
  return out;
}

// The metric of `family` with the owner's labels plus `labels`.
const ClientMetric* Find(std::map<std::string, MetricFamily>& families, const std::string& family, LabelSet labels,
                         bool ownerLabels = true) {
  // Labels are passed by value, so the owner's labels are merged into a copy and the caller's set
  // stays as it was.
  if (ownerLabels) labels.insert(kOwner.begin(), kOwner.end());
  for (const auto& [key, f] : families) {
    // Compares the family's own name and not the map key, so families stored under "<name>/2" are
    // searched as well. A family without a matching metric does not end the search; nullptr comes
    // back only after all of them have been tried.
    if (f.name != family) continue;
    if (const ClientMetric* m = f.Find(labels)) return m;
  }
  return nullptr;
}

// The delays 60 and 120 reappear as "[60:120]" in the expected descriptions, and resampler type 5
// as "Bez6" in the expected report. Neither StateSwitch nor TraceSwitch is set here; tests that
// depend on them set them afterwards.
RtpStretchBufferSettings Settings(uint32_t rate = 48000, uint32_t kind = 1, bool onPull = true) {
  RtpStretchBufferSettings s;
  s.Format = media::AudioFormat(media::AudioCodecType::PCM32Float, rate, 1);
  s.RecvDelay = 60;
  s.RecvDelayMax = 120;
  s.StretchKind = kind;
  s.SoxrOnPull = onPull;
  s.ResamplerType = 5;
  return s;
}

// A real buffer to be measured: a bypass buffer holds its target from the start.
Media::BypassStretchBufferParams Bypass(uint32_t rate, uint32_t targetMs) {
  // With a target of 10 ms the size becomes 20 ms. At 48000 Hz those 10 ms are 480 frames, the
  // content that the fill level tests calculate with.
  Media::BypassStretchBufferParams p;
  p.Name = L"measured";
  p.SampleRate = rate;
  p.Channels = 1;
  p.TargetMs = targetMs;
  p.SizeMs = targetMs * 2;
  return p;
}

// Each call also expects WriteStatistics to return false. The call has a side effect: it clears
// the period counts, so two reports in a row need not be equal.
std::wstring Report(Network::IRtpAudioStatsData& stats) {
  std::wostringstream out;
  EXPECT_FALSE(stats.WriteStatistics(out));
  return out.str();
}

// The search resumes one character after each hit. Used with "()" it counts the error times that
// are still empty in a report.
size_t Count(const std::wstring& text, const std::wstring& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The log capture is declared before the registry, so it exists first and is destroyed last.
// Statistics objects live in the test bodies and are gone before either of them.
class StretchMetricsTest : public ::testing::Test {
 protected:
  LogCapture log_{LogCapture::Filters::kLift};
  metrics::Registry registry_;
};

// Both switches are on because io_ratio needs the trace switch and resampling_time the state
// switch. No buffer is measured, so the registry holds only the families of this one object and no
// "/2" keys appear.
TEST_F(StretchMetricsTest, RegistryShowsFamiliesHelpTextsLabelsAndDescription) {
  RtpStretchBufferSettings s = Settings();
  s.StateSwitch = true;
  s.TraceSwitch = true;
  RtpSoxrStretchBufferMetrics stats(registry_, kOwner, s, nullptr);
  auto families = Collect(registry_);
  const std::map<std::string, std::string> help = {
      {"period_rtp_errors", "Observation period errors"},
      {"total_rtp_errors", "Total app life cycle errors"},
      {"buffer_size", "Stretch buffer size statistics (ms)"},
      {"buffer_timing", "Stretch buffer timing statistics"},
      {"rtp_stretch_last_err_time", "Last stretch buffer error timepoints"},
      {"info", "Stretch buffer information"},
  };
  ASSERT_EQ(families.size(), help.size());
  // operator[] would insert an empty family for a missing name; its empty help text then fails the
  // comparison and the message names the family.
  for (const auto& [name, text] : help) EXPECT_EQ(families[name].help, text) << name;

  const struct {
    const char* family;
    LabelSet labels;
  } rows[] = {
      {"period_rtp_errors", {{"param_id", "pull_errors"}}},
      {"period_rtp_errors", {{"param_id", "push_errors"}}},
      {"period_rtp_errors", {{"param_id", "dropped_packets"}}},
      {"total_rtp_errors", {{"observation_period", "lifecycle"}, {"param_id", "pull_errors"}}},
      {"total_rtp_errors", {{"observation_period", "lifecycle"}, {"param_id", "push_errors"}}},
      {"total_rtp_errors", {{"observation_period", "lifecycle"}, {"param_id", "dropped_packets"}}},
      {"buffer_size", {{"param_id", "buffer_size"}}},
      {"buffer_size", {{"param_id", "io_ratio"}}},
      {"buffer_timing", {{"param_id", "buffer_push_time"}}},
      {"buffer_timing", {{"param_id", "buffer_pull_time"}}},
      {"buffer_timing", {{"param_id", "resampling_time"}}},
      {"buffer_timing", {{"param_id", "conversion_time"}}},
      {"rtp_stretch_last_err_time", {{"param_id", "last_pull_err_time"}}},
      {"rtp_stretch_last_err_time", {{"param_id", "last_push_err_time"}}},
      {"rtp_stretch_last_err_time", {{"param_id", "last_drop_packet_time"}}},
  };
  size_t metricCount = 0;
  for (const auto& [name, family] : families) metricCount += family.metrics.size();
  // The 15 rows plus the one description make 16 metrics. The total catches an unexpected extra
  // metric, which the lookups below would not notice.
  EXPECT_EQ(metricCount, std::size(rows) + 1);
  for (const auto& row : rows) {
    // The param_id is the last label in every row, so it tells apart the rows of one family in the
    // failure message.
    EXPECT_NE(Find(families, row.family, row.labels), nullptr) << row.family << " " << row.labels.rbegin()->second;
  }
  // The description carries no owner labels: the component name picks it.
  const ClientMetric* info =
      Find(families, "info", {{"comp_id", "soxr_stretch"}, {"param_id", "description"}}, false);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(std::get<ClientMetric::Info>(info->value).value, "Soxr.OnPull[60:120]");
}

// Three switch combinations are tried, each on its own registry so that metrics of one row cannot
// satisfy the lookups of the next. The state switch brings the resampler time, the trace switch
// the input/output ratio; the case with both on is covered by the test above.
TEST_F(StretchMetricsTest, SoxrExtrasFollowTheSwitches) {
  const struct {
    bool state, trace;
    bool ratio, timing;
  } rows[] = {{false, false, false, false}, {true, false, false, true}, {false, true, true, false}};
  for (const auto& row : rows) {
    metrics::Registry registry;
    RtpStretchBufferSettings s = Settings();
    s.StateSwitch = row.state;
    s.TraceSwitch = row.trace;
    RtpSoxrStretchBufferMetrics stats(registry, kOwner, s, nullptr);
    // Both events are fed in every row, so a missing metric or report line is due to the switches
    // and not to missing input.
    stats.OnResampleEnd(1);
    stats.AddBufferSize(3.0);
    auto families = Collect(registry);
    const std::string name = std::to_string(row.state) + "/" + std::to_string(row.trace);
    EXPECT_EQ(Find(families, "buffer_size", {{"param_id", "io_ratio"}}) != nullptr, row.ratio) << name;
    EXPECT_EQ(Find(families, "buffer_timing", {{"param_id", "resampling_time"}}) != nullptr, row.timing) << name;
    const std::wstring text = Report(stats);
    EXPECT_EQ(text.find(L"SoxrResamplerTime (mks)") != std::wstring::npos, row.state) << name;
    if (row.state) {
      // The resampler time is fed only with the trace switch: it stays empty.
      EXPECT_NE(text.find(L"SoxrResamplerTime (mks)steps = 0"), std::wstring::npos) << text;
    }
    EXPECT_EQ(text.find(L"IoRatio: ") != std::wstring::npos, row.trace) << name;
  }
}

// Neither object has a buffer to measure, so no fill level is ever taken. The plain report is then
// empty, while the soxr one still prints its resampler type and an empty BufferSize line.
TEST_F(StretchMetricsTest, ReportNeedsAFillLevelAndTheSoxrReportThenStartsWithItsType) {
  RtpSoxrStretchBufferMetrics stats(registry_, kOwner, Settings(), nullptr);
  EXPECT_EQ(Report(stats), L"STATISTICS: SoxrStretchBuffer: Type: Bez6" + log_.Log()->GetLineBreak() +
                               L"STATISTICS: SoxrStretchBuffer: BufferSize: : steps=0");
  RtpStretchBufferMetrics plain(registry_, kOwner, "plain", Settings(), nullptr);
  EXPECT_EQ(Report(plain), L"");
}

TEST_F(StretchMetricsTest, ReportClearsPeriodCountsKeepsTotalsAndTimesUntilReset) {
  // Declared before the statistics that point to it, so it is destroyed after them. It registers
  // in the same registry with an empty label set.
  Media::BypassStretchBuffer measured(registry_, {}, Bypass(48000, 10));
  RtpStretchBufferSettings s = Settings();
  s.StateSwitch = true;
  RtpStretchBufferMetrics stats(registry_, kOwner, "sb", s, &measured);
  const std::wstring sep = log_.Log()->GetLineBreak();
  const std::wstring prefix = L"STATISTICS: RtpStretchBuffer: ";

  // Three events give steps=3, since failed calls sample the fill level too. The level is 480
  // frames / 48 frames per ms = 10, hence max=10.
  stats.OnPull(os::GetTimeUs(), false);
  stats.OnPull(os::GetTimeUs(), true);
  stats.OnPush(os::GetTimeUs(), false);
  const std::wstring first = Report(stats);
  EXPECT_EQ(first.find(sep + prefix + L"BufferSize:  steps=3 max=10"), 0u) << first;
  // An error entry reads period/total(time of the last one). One failed pull and one failed push
  // give 1/1 with a time, while no drop gives 0/0 and empty brackets.
  EXPECT_NE(first.find(L"drops=0/0(), pull_errors=1/1("), std::wstring::npos) << first;
  EXPECT_NE(first.find(L", push_errors=1/1("), std::wstring::npos) << first;
  EXPECT_EQ(Count(first, L"()"), 1u) << first;  // the drop time only
  EXPECT_EQ(first.substr(first.size() - sep.size()), sep);

  // The first report has ended the period, so the failed pull from before shows as 0/1 and the new
  // drop as 1/1. The times of the old pull and push errors are kept, so no empty brackets remain.
  stats.OnPacketDropped();
  stats.OnPull(os::GetTimeUs(), true);
  const std::wstring second = Report(stats);
  EXPECT_NE(second.find(L"drops=1/1("), std::wstring::npos) << second;
  EXPECT_NE(second.find(L"pull_errors=0/1("), std::wstring::npos) << second;
  EXPECT_EQ(Count(second, L"()"), 0u) << second;

  // Unlike a report, Reset also clears totals and times. The successful pull after it adds no
  // error but samples a fill level, without which a plain report prints nothing.
  stats.Reset();
  stats.OnPull(os::GetTimeUs(), true);
  const std::wstring third = Report(stats);
  EXPECT_NE(third.find(L"drops=0/0(), pull_errors=0/0(), push_errors=0/0()"), std::wstring::npos) << third;
}

// The state switch is not set here. The push error counter exists but stays at 0, while the same
// failed push still adds one step to the push time and one to the buffer size.
TEST_F(StretchMetricsTest, FailedPushCountsOnlyWithTheStateSwitchButIsAlwaysTimed) {
  Media::BypassStretchBuffer measured(registry_, {}, Bypass(48000, 10));
  RtpStretchBufferMetrics stats(registry_, kOwner, "sb", Settings(), &measured);
  stats.OnPush(os::GetTimeUs(), false);
  auto families = Collect(registry_);
  const ClientMetric* errors = Find(families, "period_rtp_errors", {{"param_id", "push_errors"}});
  ASSERT_NE(errors, nullptr);
  EXPECT_EQ(std::get<ClientMetric::Counter>(errors->value).value, 0);
  const ClientMetric* time = Find(families, "buffer_timing", {{"param_id", "buffer_push_time"}});
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(std::get<ClientMetric::DurationStat>(time->value).steps, 1u);
  const ClientMetric* size = Find(families, "buffer_size", {{"param_id", "buffer_size"}});
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(std::get<ClientMetric::ValueStat>(size->value).steps, 1u);
}

// The divisor is the sample rate / 1000 in whole numbers. At 44100 Hz, 10 ms are 441 frames and
// the divisor is 44, so the level is about 10.02 ms and not 10. At 800 Hz the divisor is 0 and no
// value is recorded.
TEST_F(StretchMetricsTest, FillLevelIsFramesOverWholeFramesPerMillisecond) {
  const struct {
    uint32_t rate, targetMs;
    double expected;  // ms; <0: no value
  } rows[] = {{44100, 10, 441.0 / 44.0}, {48000, 10, 10.0}, {800, 100, -1}};
  for (const auto& row : rows) {
    metrics::Registry registry;
    Media::BypassStretchBuffer measured(registry, {}, Bypass(row.rate, row.targetMs));
    RtpStretchBufferMetrics stats(registry, kOwner, "sb", Settings(row.rate), &measured);
    stats.OnPull(os::GetTimeUs(), true);
    auto families = Collect(registry);
    const ClientMetric* size = Find(families, "buffer_size", {{"param_id", "buffer_size"}});
    ASSERT_NE(size, nullptr);
    if (row.expected < 0) {
      // The metric itself is registered, but its value does not hold the ValueStat alternative.
      // std::get would throw here, so the row ends before it.
      EXPECT_NE(size->ValueIndex(), int(metrics::MetricKind::ValueStat)) << row.rate;  // never counted
      continue;
    }
    const auto& value = std::get<ClientMetric::ValueStat>(size->value);
    EXPECT_EQ(value.steps, 1u) << row.rate;
    EXPECT_DOUBLE_EQ(value.max, row.expected) << row.rate;
  }
}

// Kind 9 has no name, so its text starts with the dot, while the push mode and the delays are
// still written.
TEST_F(StretchMetricsTest, DescriptionOfEveryKind) {
  const struct {
    uint32_t kind;
    bool onPull;
    const wchar_t* text;
  } rows[] = {{1, true, L"Soxr.OnPull[60:120]"},
              {2, false, L"Bypass.OnPush[60:120]"},
              {9, false, L".OnPush[60:120]"}};
  for (const auto& row : rows) {
    EXPECT_EQ(RtpStretchBufferMetrics::Describe(row.kind, Settings(48000, row.kind, row.onPull)), row.text);
  }
  // The last one built with a component name sets the shared description.
  RtpStretchBufferMetrics a(registry_, kOwner, "same", Settings(48000, 1), nullptr);
  // Differs from the first object in owner and kind but shares the component name. The description
  // has no owner labels, so both refer to one metric and the later text, for kind 2 on push,
  // remains.
  RtpStretchBufferMetrics b(registry_, {{"device_id", "other"}}, "same", Settings(48000, 2, false), nullptr);
  auto families = Collect(registry_);
  const ClientMetric* info = Find(families, "info", {{"comp_id", "same"}, {"param_id", "description"}}, false);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(std::get<ClientMetric::Info>(info->value).value, "Bypass.OnPush[60:120]");
}

}  // namespace
