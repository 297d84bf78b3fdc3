// The brain's statistics report: captions and the two minute jobs.

#include <gtest/gtest.h>

#include "brain/BrainStatistics.h"
#include "core/TextConv.h"
#include "diag/ProcessStatistics.h"
#include "diag/StatisticsDuration.h"
#include "json/JsonValue.h"

namespace {

// Follows a path such as "Core/CPU/min" down from the root, one name per step, and gives an
// undefined value when a step is missing. The result refers into the collector and must not
// outlive it.
const JSON::Value& Group(const StatisticCollector& collector, const std::wstring& path) {
  // Static, because the function returns a reference that must stay valid after the call.
  static const JSON::Value kUndefined;
  const JSON::Value* node = &collector.GetRoot();
  size_t start = 0;
  while (node && start <= path.size()) {
    const size_t end = path.find(L'/', start);
    const std::wstring part = path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    node = node->FindItem(part);
    // The last name has no slash after it; without this break, npos + 1 would wrap to 0 and the
    // walk would start again.
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return node ? *node : kUndefined;
}

TEST(BrainStatistics, CaptionsOfEveryGroup) {
  auto collector = StatisticCollector::Create();
  Core::AddBrainStatisticsCaptions(*collector);
  EXPECT_EQ(Group(*collector, L"Core").At(L"name").AsWString(), L"Общая статистика");
  EXPECT_EQ(Group(*collector, L"Core/EventProcessingTime/ratio").At(L"name").AsWString(), L"Загрузка (%)");
  EXPECT_EQ(Group(*collector, L"RtpMixer/WaitTime/max").At(L"name").AsWString(),
            L"Максимальная длительность ожидания (мкс)");
  EXPECT_EQ(Group(*collector, L"RtpMixer/TotalTime/whole").At(L"name").AsWString(), L"Общее время измерения (мкс)");
  // Captions alone create the name but no value. The line above has shown that the node exists, so
  // the null can only mean that the value is missing.
  EXPECT_EQ(Group(*collector, L"RtpMixer/TotalTime/whole").FindItem(L"val"), nullptr);
}

TEST(BrainStatistics, EventMinuteSetsValuesAndResets) {
  auto collector = StatisticCollector::Create();
  Core::AddBrainStatisticsCaptions(*collector);
  // Cleared so that the check below can see only a change made by the report.
  collector->SetChanged(false);
  DurationStatistics events(L"STATISTICS: BrainEvents (ms)");
  events.Init(1, 1.0);
  // The three intervals last 4, 10 and 1, which gives 3 steps, a maximum of 10 and a minimum of 1.
  events.AddInterval(1000, 1004);
  events.AddInterval(2000, 2010);
  events.AddInterval(3000, 3001);
  Core::ReportBrainEventStatistics(events, *collector);
  EXPECT_TRUE(collector->IsChanged());
  EXPECT_EQ(Group(*collector, L"Core/EventProcessingTime/steps").At(L"val").AsInt32(), 3);
  EXPECT_EQ(Group(*collector, L"Core/EventProcessingTime/max").At(L"val").AsUInt64(), 10u);
  EXPECT_EQ(Group(*collector, L"Core/EventProcessingTime/min").At(L"val").AsUInt64(), 1u);
  // The report empties the statistics it was given, so the next call starts a new minute.
  EXPECT_EQ(events.GetSteps(), 0u);

  // A minute without events: zeros, never a negative minimum.
  Core::ReportBrainEventStatistics(events, *collector);
  EXPECT_EQ(Group(*collector, L"Core/EventProcessingTime/steps").At(L"val").AsInt32(), 0);
  EXPECT_EQ(Group(*collector, L"Core/EventProcessingTime/min").At(L"val").AsUInt64(), 0u);
}

// Returns fixed figures and records the order of three calls as letters: R for the CPU reset, M
// for the memory measurement, U for the process info. Update and MeasureCpu leave no trace, so a
// test cannot see them in `calls`.
class FakeHardware : public IHardwareComputation {
 public:
  void Update() override {}
  double GetCpuCurrent() override { return 3.0; }
  double GetCpuMin() override { return 1.9; }
  double GetCpuAvg() override { return 12.7; }
  double GetCpuMax() override { return 99.99; }
  int GetMemoryTotal() override { return 3000; }
  int GetMemoryShared() override { return 1000; }
  int GetMemoryPrivate() override { return 2000; }
  std::wstring GetMemoryText() override { return L"memory"; }
  void MeasureCpu() override {}
  void MeasureMemory() override { calls += L"M"; }
  void UpdateProcessInfo() override { calls += L"U"; }
  std::wstring GetCpuText() override { return L"cpu"; }
  void ResetCpu() override { calls += L"R"; }
  std::wstring GetProcessText() override { return L"process"; }
  std::wstring calls;
};

TEST(BrainStatistics, ProcessMinuteTruncatesPercentagesAndMeasuresInOrder) {
  auto collector = StatisticCollector::Create();
  FakeHardware hardware;
  Core::ReportProcessStatistics(hardware, *collector, nullptr);
  EXPECT_EQ(hardware.calls, L"RMU");
  // The fake's fractions are chosen so that rounding would show: 1.9 must give 1, 12.7 must give
  // 12 and 99.99 must give 99.
  EXPECT_EQ(Group(*collector, L"Core/CPU/min").At(L"val").AsUInt32(), 1u);
  EXPECT_EQ(Group(*collector, L"Core/CPU/avg").At(L"val").AsUInt32(), 12u);
  EXPECT_EQ(Group(*collector, L"Core/CPU/max").At(L"val").AsUInt32(), 99u);
  // The three memory figures differ, so values stored under each other's names would be noticed.
  EXPECT_EQ(Group(*collector, L"Core/Memory/shared").At(L"val").AsUInt32(), 1000u);
  EXPECT_EQ(Group(*collector, L"Core/Memory/private").At(L"val").AsUInt32(), 2000u);
  EXPECT_EQ(Group(*collector, L"Core/Memory/total").At(L"val").AsUInt32(), 3000u);
}

}  // namespace
