/*
 * Drives the receiver, sender and soxr metrics objects through their event calls and checks what
 * arrives in a shared registry and in the text reports. A test usually builds a registry, attaches
 * metrics objects with constant labels, fires events, then takes a snapshot through Collect and
 * looks values up by family and label set. Snapshots don't follow later events, so a test collects
 * again after each change. Reports are part of the state under test, because writing one also
 * takes and clears some of the values.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../../subm_common/tests/support/LogCapture.h"
#include "json/JsonValue.h"
#include "metrics/MetricFamily.h"
#include "metrics/Registry.h"
#include "rtp/RtpAudioReceiverMetrics.h"
#include "rtp/RtpAudioSenderMetrics.h"
#include "rtp/RtpSoxrAudioSenderMetrics.h"

namespace {

using metrics::ClientMetric;
using metrics::LabelSet;
using metrics::MetricFamily;
using TestSupport::LogCapture;

// The constant labels given to the metrics objects in most tests. With adds the same set to each
// lookup, so the two sides must stay identical or Find returns null.
const LabelSet kConstant{{"comp_id", "receiver"}, {"device_id", "dev1"}};

// The separator the reports put before each line: the process debug log's.
std::wstring LogSeparator() {
  // Asks the live log for its line break, so the expected report text follows the log's setting; a
  // carriage return and line feed stand in when there is no log.
  LogCapture capture;
  return capture.HasLog() ? capture.Log()->GetLineBreak() : std::wstring(L"\r\n");
}

// Collected families by name, indexed for Find.
std::map<std::string, MetricFamily> Collect(const metrics::Registry& registry) {
  // Each family is taken by value so that its index can be rebuilt before Find uses it. In the
  // emplace, the pair's key is copied from f.name before f is moved into the value, because a pair
  // builds its first member first.
  std::map<std::string, MetricFamily> out;
  for (MetricFamily f : registry.Collect()) {
    f.RebuildIndex();
    out.emplace(f.name, std::move(f));
  }
  return out;
}

// Takes the set by value, so the caller's labels stay as they were and a test needs to spell out
// only the labels that tell one metric from another.
LabelSet With(LabelSet labels) {
  labels.insert(kConstant.begin(), kConstant.end());
  return labels;
}

// Returns null for an unknown family as well as for an unknown label set. The pointer refers into
// the given map, so it must be fetched again after families is assigned a new snapshot.
const ClientMetric* Find(std::map<std::string, MetricFamily>& families, const std::string& family,
                         const LabelSet& labels) {
  auto it = families.find(family);
  if (it == families.end()) return nullptr;
  return it->second.Find(With(labels));
}

// A missing metric gives -1, which keeps it apart from an existing counter that stands at 0. A
// metric of another kind makes std::get throw, which fails the test.
long long CounterOf(std::map<std::string, MetricFamily>& families, const std::string& family, const LabelSet& labels) {
  const ClientMetric* m = Find(families, family, labels);
  return m ? std::get<ClientMetric::Counter>(m->value).value : -1;
}

// A missing metric gives 999, a step count that no test here expects, so it can't pass for an
// empty statistic. The kind is compared before std::get because a statistic without steps is
// collected with a different alternative in its value.
uint64_t StepsOf(std::map<std::string, MetricFamily>& families, const std::string& family, const LabelSet& labels) {
  const ClientMetric* m = Find(families, family, labels);
  if (!m) return 999;
  if (m->value.index() != size_t(metrics::MetricKind::DurationStat)) return 0;  // never counted
  return std::get<ClientMetric::DurationStat>(m->value).steps;
}

TEST(RtpStreamMetrics, RegistryShowsEveryFamilyHelpAndLabelSet) {
  metrics::Registry registry;
  Network::RtpAudioReceiverMetrics receiver(registry, kConstant);
  Network::RtpAudioSenderMetrics sender(registry, kConstant);
  Network::RtpSoxrAudioSenderMetrics soxr(registry, kConstant);
  auto families = Collect(registry);

  const std::map<std::string, std::string> help = {
      {"Benchmarks", "Receiver runtime timing metrics"}, {"Counters", "Receiver runtime counters"},
      {"sender_counters", "Rtp sender counters"},        {"sender_timing", "Rtp sender timing statistics"},
      {"soxr", "Soxr sender statistics"},
  };
  // The size is asserted before the loop because families[name] inserts an empty family for a name
  // that is absent, which would hide the gap from a later count.
  ASSERT_EQ(families.size(), help.size());
  for (const auto& [name, text] : help) EXPECT_EQ(families[name].help, text) << name;

  // The labels here leave out the constant ones, which Find adds. Per-net metrics are listed for
  // one net each; the total below covers the other net.
  const struct {
    const char* family;
    LabelSet labels;
  } rows[] = {
      {"Benchmarks", {{"net", "0"}, {"param_id", "processing_total_time"}}},
      {"Benchmarks", {{"net", "1"}, {"param_id", "processing_idle_time"}}},
      {"Counters", {{"net", "0"}, {"param_id", "packets_count"}}},
      {"Counters", {{"net", "1"}, {"param_id", "total_data_processed"}, {"observation_period", "lifecycle"}}},
      {"Benchmarks", {{"param_id", "decoding_time"}}},
      {"Counters", {{"observation_period", "lifecycle"}, {"param_id", "total_audio_processed_mks"}}},
      {"Counters", {{"param_id", "total_stream_errors"}}},
      {"Counters", {{"param_id", "dropped_packets"}}},
      {"Counters", {{"param_id", "refused_datagrams"}}},
      {"sender_counters", {{"param_id", "packets_count"}}},
      {"sender_timing", {{"param_id", "encoding_time_statistics"}}},
      {"sender_timing", {{"param_id", "processing_total_time"}}},
      {"sender_timing", {{"param_id", "processing_idle_time"}}},
      {"sender_timing", {{"param_id", "send_packets_time_statistics"}}},
      {"sender_counters", {{"observation_period", "lifecycle"}, {"param_id", "total_data_processed"}}},
      {"sender_counters", {{"observation_period", "lifecycle"}, {"param_id", "total_audio_processed_mks"}}},
      {"soxr", {{"param_id", "tx_stream_rate_ratio_ppm"}}},
  };
  size_t metricCount = 0;
  for (const auto& [name, family] : families) metricCount += family.metrics.size();
  // The receiver has four per-net metrics for two nets, 8, and five others, making 13; the sender
  // adds 7 and soxr 1, which gives 21.
  EXPECT_EQ(metricCount, 21u);  // the receiver's four per-net rows twice
  for (const auto& row : rows) {
    EXPECT_NE(Find(families, row.family, row.labels), nullptr) << row.family << " " << row.labels.begin()->second;
  }

  // The JSON form carries the names and help texts.
  JSON::Value json;
  families["soxr"].Serialize(json);
  const std::wstring text = json.ToText();
  EXPECT_NE(text.find(L"Soxr sender statistics"), std::wstring::npos) << text;
  EXPECT_NE(text.find(L"tx_stream_rate_ratio_ppm"), std::wstring::npos) << text;
}

// An event with an empty value still counts as an event. Net 0 gets packets of 100 and 0 bytes, so
// it shows 2 packets and 100 bytes; decodes of 20000 and 0 give 2 steps but 20000 of audio.
TEST(RtpStreamMetrics, ReceiverEventsCountPerNetAndSkipEmptyValues) {
  metrics::Registry registry;
  Network::RtpAudioReceiverMetrics receiver(registry, kConstant);
  receiver.OnPacketReceived(0, 100);
  receiver.OnPacketProcessed(0);
  receiver.OnPacketReceived(0, 0);
  receiver.OnPacketProcessed(0);
  receiver.OnPacketReceived(1, 40);
  // An index beyond the two nets must change nothing: net 1 still ends with 1 packet and 40 bytes,
  // not 80.
  receiver.OnPacketReceived(7, 40);  // no such input
  receiver.OnDecodeStart();
  receiver.OnDecodeEnd(20000);
  receiver.OnDecodeStart();
  receiver.OnDecodeEnd(0);
  auto families = Collect(registry);
  // Idle time runs from the end of one packet to the arrival of the next, so two packets on net 0
  // give two processing steps but a single idle step.
  const struct {
    const char* name;
    long long got;
    long long expected;
  } rows[] = {
      {"packets net 0", CounterOf(families, "Counters", {{"net", "0"}, {"param_id", "packets_count"}}), 2},
      {"packets net 1", CounterOf(families, "Counters", {{"net", "1"}, {"param_id", "packets_count"}}), 1},
      {"bytes net 0",
       CounterOf(families, "Counters",
                 {{"net", "0"}, {"param_id", "total_data_processed"}, {"observation_period", "lifecycle"}}),
       100},
      {"bytes net 1",
       CounterOf(families, "Counters",
                 {{"net", "1"}, {"param_id", "total_data_processed"}, {"observation_period", "lifecycle"}}),
       40},
      {"audio",
       CounterOf(families, "Counters", {{"observation_period", "lifecycle"}, {"param_id", "total_audio_processed_mks"}}),
       20000},
      {"decode steps", (long long)StepsOf(families, "Benchmarks", {{"param_id", "decoding_time"}}), 2},
      {"total time steps net 0",
       (long long)StepsOf(families, "Benchmarks", {{"net", "0"}, {"param_id", "processing_total_time"}}), 2},
      {"idle steps net 0",
       (long long)StepsOf(families, "Benchmarks", {{"net", "0"}, {"param_id", "processing_idle_time"}}), 1},
  };
  for (const auto& row : rows) EXPECT_EQ(row.got, row.expected) << row.name;

  receiver.OnStreamError();  // the audio total starts again from 0
  families = Collect(registry);
  EXPECT_EQ(CounterOf(families, "Counters",
                      {{"observation_period", "lifecycle"}, {"param_id", "total_audio_processed_mks"}}),
            0);
  EXPECT_EQ(CounterOf(families, "Counters", {{"param_id", "total_stream_errors"}}), 1);

  // Unlike a stream error, which restarted only the audio total among the values checked, Reset
  // also clears the packet count, the error count and the decode steps.
  receiver.Reset();
  families = Collect(registry);
  EXPECT_EQ(CounterOf(families, "Counters", {{"net", "0"}, {"param_id", "packets_count"}}), 0);
  EXPECT_EQ(CounterOf(families, "Counters", {{"param_id", "total_stream_errors"}}), 0);
  EXPECT_EQ(StepsOf(families, "Benchmarks", {{"param_id", "decoding_time"}}), 0u);
}

// The return value tells whether there was something to report. With no drops, errors or refusals
// the call returns false and leaves the stream empty.
TEST(RtpStreamMetrics, ReceiverReportTakesAndZeroesDropsAndErrors) {
  LogCapture log(LogCapture::Filters::kLift);
  metrics::Registry registry;
  Network::RtpAudioReceiverMetrics receiver(registry, kConstant);

  std::wostringstream quiet;
  EXPECT_FALSE(receiver.WriteStatistics(quiet));
  EXPECT_TRUE(quiet.str().empty());

  receiver.OnPacketDropped();
  receiver.OnPacketDropped();
  receiver.OnStreamError();
  std::wostringstream report;
  EXPECT_TRUE(receiver.WriteStatistics(report));
  EXPECT_EQ(report.str(), L"\r\nRtpAudioReceiver: rtp_drops=2, rtp_stream_errors=1");
  auto families = Collect(registry);
  EXPECT_EQ(CounterOf(families, "Counters", {{"param_id", "dropped_packets"}}), 0);
  EXPECT_EQ(CounterOf(families, "Counters", {{"param_id", "total_stream_errors"}}), 0);
  // The first report took the two drops and the error, so a second one straight after it has
  // nothing left to say.
  std::wostringstream again;
  EXPECT_FALSE(receiver.WriteStatistics(again));
  EXPECT_TRUE(again.str().empty());

  // LogStatistics takes the counts just as WriteStatistics does: it shows 1 drop instead of 3, and
  // the refused report further down starts again from 0 drops.
  receiver.OnPacketDropped();
  receiver.LogStatistics();
  ASSERT_TRUE(log.WaitFor(L"RtpAudioReceiver: rtp_drops=1, rtp_stream_errors=0"));

  // Refused datagrams join the line only when there were any.
  receiver.OnDatagramRefused();
  receiver.OnDatagramRefused();
  // Refusals alone are enough to make the report return true, even with drops and errors both at
  // 0.
  std::wostringstream refused;
  EXPECT_TRUE(receiver.WriteStatistics(refused));
  EXPECT_EQ(refused.str(), L"\r\nRtpAudioReceiver: rtp_drops=0, rtp_stream_errors=0, rtp_refused=2");
  auto after = Collect(registry);
  EXPECT_EQ(CounterOf(after, "Counters", {{"param_id", "refused_datagrams"}}), 0);
  std::wostringstream none;
  EXPECT_FALSE(receiver.WriteStatistics(none));
}

TEST(RtpStreamMetrics, SenderReportAndReset) {
  metrics::Registry registry;
  Network::RtpAudioSenderMetrics sender(registry, kConstant);
  // The first round passes 0 bytes and a negative duration. It still counts as a packet, but only
  // the other two rounds add to the totals: 200 + 200 = 400 bytes and 10000 + 10000 = 20000 of
  // audio.
  for (int i = 0; i < 3; ++i) {
    sender.OnInputStart();
    sender.OnEncodeStart();
    sender.OnEncodeEnd();
    sender.OnSendStart();
    sender.OnPacketSent(i == 0 ? 0 : 200);
    sender.OnInputEnd(i == 0 ? -5 : 10000);
  }
  auto families = Collect(registry);
  EXPECT_EQ(CounterOf(families, "sender_counters", {{"param_id", "packets_count"}}), 3);
  EXPECT_EQ(CounterOf(families, "sender_counters",
                      {{"observation_period", "lifecycle"}, {"param_id", "total_data_processed"}}),
            400);
  EXPECT_EQ(CounterOf(families, "sender_counters",
                      {{"observation_period", "lifecycle"}, {"param_id", "total_audio_processed_mks"}}),
            20000);
  EXPECT_EQ(StepsOf(families, "sender_timing", {{"param_id", "send_packets_time_statistics"}}), 3u);
  EXPECT_EQ(StepsOf(families, "sender_timing", {{"param_id", "encoding_time_statistics"}}), 3u);

  std::wostringstream report;
  // The sender writes its timing lines yet returns false, so for this class false does not mean
  // that the stream stayed empty.
  EXPECT_FALSE(sender.WriteStatistics(report));
  const std::wstring text = report.str();
  const std::wstring sep = LogSeparator();
  const std::wstring prefix = sep + L"STATISTICS: RtpAudioSender.State: ";
  for (const wchar_t* line : {L"[AudioSender]:", L"CycleTime (mks):", L"IdleTime (mks):", L"EncodeTime (mks):"}) {
    EXPECT_NE(text.find(prefix + line), std::wstring::npos) << line << "\n" << std::string(text.begin(), text.end());
  }
  // A match exactly one separator into the text means that the report opens with this section and
  // that nothing precedes the separator.
  EXPECT_EQ(text.find(L"STATISTICS: RtpAudioSender.State: [AudioSender]:"), sep.size());
  // Snapshots were taken with reset: the next report's encode time is empty.
  families = Collect(registry);
  EXPECT_EQ(StepsOf(families, "sender_timing", {{"param_id", "encoding_time_statistics"}}), 0u);

  // One more send makes the packet counter nonzero before Reset. The counter goes back to 0, while
  // the send time keeps its steps: 3 from the loop and 1 from here give 4, so neither the report
  // nor Reset clears that statistic.
  sender.OnSendStart();
  sender.OnPacketSent(10);
  sender.Reset();
  families = Collect(registry);
  EXPECT_EQ(CounterOf(families, "sender_counters", {{"param_id", "packets_count"}}), 0);
  EXPECT_EQ(StepsOf(families, "sender_timing", {{"param_id", "send_packets_time_statistics"}}), 4u);
}

// Ratios are stored multiplied by a million: 1.0 becomes 1000000 and 1.5 becomes 1500000, and both
// doubles are exact, so plain equality works.
TEST(RtpStreamMetrics, SoxrSenderCountsRatioInPartsPerMillion) {
  metrics::Registry registry;
  Network::RtpSoxrAudioSenderMetrics soxr(registry, kConstant);
  soxr.AddIoRatio(1.0);
  soxr.AddIoRatio(1.5);
  auto families = Collect(registry);
  const ClientMetric* m = Find(families, "soxr", {{"param_id", "tx_stream_rate_ratio_ppm"}});
  ASSERT_NE(m, nullptr);
  const auto& value = std::get<ClientMetric::ValueStat>(m->value);
  EXPECT_EQ(value.steps, 2u);
  EXPECT_EQ(value.min, 1000000.0);
  EXPECT_EQ(value.max, 1500000.0);

  std::wostringstream report;
  EXPECT_FALSE(soxr.WriteStatistics(report));
  const std::wstring sep = LogSeparator();
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // that the report begins with this text.
  EXPECT_EQ(report.str().rfind(
                sep + L"STATISTICS: RtpSoxrAudioSender.State: [SoxrStretchSender]: " + sep + L"STATISTICS: IoRateRatio: ",
                0),
            0u);
  // A fresh ratio goes in first so that Reset has a value to clear, whatever the report before it
  // took.
  soxr.AddIoRatio(1.0);
  soxr.Reset();
  families = Collect(registry);
  // The old pointer went away with the previous snapshot, so the metric is looked up again.
  m = Find(families, "soxr", {{"param_id", "tx_stream_rate_ratio_ppm"}});
  ASSERT_NE(m, nullptr);
  EXPECT_NE(m->value.index(), size_t(metrics::MetricKind::ValueStat));  // collected as "nothing counted"
}

// A constant label named like a metric label makes that metric's creation
// throw: the metrics made before it work, the rest stay absent.
TEST(RtpStreamMetrics, MetricsBeforeAFailedCreationKeepWorking) {
  // The capture has to exist before the metrics objects, because their constructors write the
  // awaited messages.
  LogCapture log(LogCapture::Filters::kLift);
  metrics::Registry registry;
  // The observation_period label clashes with the lifecycle metrics, which carry the same label
  // name themselves.
  const LabelSet constant{{"comp_id", "sender"}, {"observation_period", "x"}};
  Network::RtpAudioSenderMetrics sender(registry, constant);
  ASSERT_TRUE(log.WaitFor(L"RtpAudioSender exception: Label name already present in constant labels"));
  // The constructor reports the failure in the log and does not throw, so these events reach an
  // object with only part of its metrics and must cope with the absent ones.
  sender.OnInputStart();
  sender.OnSendStart();
  sender.OnPacketSent(100);
  sender.OnInputEnd(500);
  sender.Reset();
  std::wostringstream report;
  sender.WriteStatistics(report);
  size_t count = 0;
  for (const MetricFamily& f : registry.Collect()) count += f.metrics.size();
  // Five of the sender's seven metrics exist; the two lifecycle totals are absent. The count is
  // taken before the receiver joins the same registry and adds its own.
  EXPECT_EQ(count, 5u);

  Network::RtpAudioReceiverMetrics receiver(registry, constant);
  ASSERT_TRUE(log.WaitFor(L"RtpAudioReceiver exception: Label name already present in constant labels"));
  receiver.OnPacketReceived(0, 10);
  receiver.OnDecodeEnd(10);
  receiver.OnStreamError();
  receiver.OnPacketDropped();
  std::wostringstream quiet;
  EXPECT_FALSE(receiver.WriteStatistics(quiet));  // drops and errors were never created
}

// The same names and labels on one registry lead to the same metrics. The Counters family stays at
// 8, four per-net and four others, instead of 16, and one packet through each object reads as 2.
TEST(RtpStreamMetrics, TwoReceiversOnOneRegistryShareTheirMetrics) {
  metrics::Registry registry;
  Network::RtpAudioReceiverMetrics first(registry, kConstant);
  Network::RtpAudioReceiverMetrics second(registry, kConstant);
  first.OnPacketReceived(1, 5);
  second.OnPacketReceived(1, 5);
  auto families = Collect(registry);
  EXPECT_EQ(families["Counters"].metrics.size(), 8u);
  EXPECT_EQ(CounterOf(families, "Counters", {{"net", "1"}, {"param_id", "packets_count"}}), 2);
}

}  // namespace

namespace {

// Events on the receive thread while reports and the registry's output run
// on this one: no drop is lost or counted twice.
TEST(RtpStreamMetrics, ReportsOverlapEventsWithoutLosingCounts) {
  metrics::Registry registry;
  Network::RtpAudioReceiverMetrics receiver(registry, kConstant);
  constexpr int kDrops = 20000;
  // The thread uses the receiver by reference, so it has to be joined before the test returns. The
  // low bit of i sends the packets to nets 0 and 1 in turn.
  std::thread events([&] {
    for (int i = 0; i < kDrops; ++i) {
      receiver.OnPacketReceived(uint32_t(i & 1), 100);
      receiver.OnPacketDropped();
      receiver.OnPacketProcessed(uint32_t(i & 1));
    }
  });
  long long reported = 0;
  // Adds up the drops that each report took. The number starts 10 characters after the match, the
  // length of the searched text, and stoll stops at the comma behind it. Only this thread touches
  // reported, so it needs no lock.
  auto take = [&] {
    std::wostringstream text;
    if (!receiver.WriteStatistics(text)) return;
    const std::wstring s = text.str();
    const size_t at = s.find(L"rtp_drops=");
    reported += std::stoll(s.substr(at + 10));
  };
  for (int i = 0; i < 200; ++i) {
    take();
    (void)registry.Collect();
  }
  // The last take comes after the join, when no more drops can arrive, and picks up what the loop
  // left. If the 200 rounds had reported 19990, it would have to add exactly 10.
  events.join();
  take();
  EXPECT_EQ(reported, kDrops);
}

}  // namespace
