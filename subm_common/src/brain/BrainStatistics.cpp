/*
 * Turns duration snapshots and process measurements into JSON values and stores them in a
 * StatisticCollector under slash-separated paths such as "Core/CPU/min". A constant table gives
 * the paths their captions, and the two report functions overwrite the values under the "Core"
 * paths. Raw readings pass through small helpers that clamp or truncate them to unsigned integers.
 * Each report marks the collector as changed once its values are in place. The "RtpMixer" paths
 * get captions here but no values.
 */
#include "brain/BrainStatistics.h"

#include <string>

#include "core/IDebugLog.h"
#include "diag/ProcessStatistics.h"
#include "diag/StatisticsDuration.h"
#include "json/JsonValue.h"

namespace Core {

namespace {

// Both pointers refer to string literals, which live as long as the program, so the table owns
// nothing.
struct Caption {
  const wchar_t* path;
  const wchar_t* name;
};

// Only the text of a path ties a caption to its value, so a path here must match the one passed to
// SetValue letter for letter. Parents stand before their children ("Core", "Core/CPU",
// "Core/CPU/min"), and the captions are added in this order.
constexpr Caption kCaptions[] = {
    {L"Core", L"Общая статистика"},
    {L"Core/CPU", L"Загрузка процессора"},
    {L"Core/CPU/min", L"Минимальная (%)"},
    {L"Core/CPU/avg", L"Средняя (%)"},
    {L"Core/CPU/max", L"Максимальная (%)"},
    {L"Core/Memory", L"Память"},
    {L"Core/Memory/shared", L"Разделяемая (kB)"},
    {L"Core/Memory/private", L"Приватная (kB)"},
    {L"Core/Memory/total", L"Общая (kB)"},
    {L"Core/EventProcessingTime", L"Очередь событий"},
    {L"Core/EventProcessingTime/steps", L"Количество событий"},
    {L"Core/EventProcessingTime/max", L"Максимальная длительность обработки события (мс)"},
    {L"Core/EventProcessingTime/avg", L"Средняя длительность обработки события (мс)"},
    {L"Core/EventProcessingTime/min", L"Минимальная длительность обработки события (мс)"},
    {L"Core/EventProcessingTime/ratio", L"Загрузка (%)"},
    {L"RtpMixer", L"Статистика микшера"},
    {L"RtpMixer/TotalTime", L"Общее время работы"},
    {L"RtpMixer/TotalTime/steps", L"Количество циклов обработки"},
    {L"RtpMixer/TotalTime/max", L"Максимальная длительность обработки (мкс)"},
    {L"RtpMixer/TotalTime/avg", L"Средняя длительность обработки (мкс)"},
    {L"RtpMixer/TotalTime/min", L"Минимальная длительность обработки (мкс)"},
    {L"RtpMixer/TotalTime/sum", L"Общее время работы (мкс)"},
    {L"RtpMixer/TotalTime/whole", L"Общее время измерения (мкс)"},
    {L"RtpMixer/TotalTime/ratio", L"Загрузка (%)"},
    {L"RtpMixer/RtpXchgTime", L"Прием-передача с обработкой аудио"},
    {L"RtpMixer/RtpXchgTime/steps", L"Количество циклов обработки"},
    {L"RtpMixer/RtpXchgTime/max", L"Максимальная длительность обработки (мкс)"},
    {L"RtpMixer/RtpXchgTime/avg", L"Средняя длительность обработки (мкс)"},
    {L"RtpMixer/RtpXchgTime/min", L"Минимальная длительность обработки (мкс)"},
    {L"RtpMixer/RtpXchgTime/ratio", L"Загрузка (%)"},
    {L"RtpMixer/MixingTime", L"Время микширования"},
    {L"RtpMixer/MixingTime/steps", L"Количество циклов обработки"},
    {L"RtpMixer/MixingTime/max", L"Максимальная длительность обработки (мкс)"},
    {L"RtpMixer/MixingTime/avg", L"Средняя длительность обработки (мкс)"},
    {L"RtpMixer/MixingTime/min", L"Минимальная длительность обработки (мкс)"},
    {L"RtpMixer/MixingTime/ratio", L"Загрузка (%)"},
    {L"RtpMixer/WaitTime", L"Время ожидания"},
    {L"RtpMixer/WaitTime/steps", L"Количество циклов обработки"},
    {L"RtpMixer/WaitTime/max", L"Максимальная длительность ожидания (мкс)"},
    {L"RtpMixer/WaitTime/avg", L"Средняя длительность ожидания (мкс)"},
    {L"RtpMixer/WaitTime/min", L"Минимальная длительность ожидания (мкс)"},
    {L"RtpMixer/WaitTime/ratio", L"Загрузка (%)"},
};

// A percentage or size truncated to an unsigned 32-bit integer; negative
// readings count as 0.
uint32_t Truncated(double value) {
  // The negated comparison also catches NaN, which compares false with everything and so returns
  // 0.
  if (!(value > 0.0)) return 0;
  // Converting a double outside the target's range is undefined behaviour, so large readings are
  // capped before the cast. A reading of 99.9 passes both checks and becomes 99.
  if (value >= 4294967295.0) return UINT32_MAX;
  return static_cast<uint32_t>(value);
}

// Keeps a negative duration from wrapping to a huge unsigned number: -1 gives 0, not
// 18446744073709551615.
uint64_t NonNegative(int64_t value) { return value > 0 ? static_cast<uint64_t>(value) : 0; }

void SetUInt32(StatisticCollector& collector, const wchar_t* path, uint32_t value) {
  JSON::Value json;
  json.SetUInt32(value);
  collector.SetValue(path, json);
}

void SetUInt64(StatisticCollector& collector, const wchar_t* path, uint64_t value) {
  JSON::Value json;
  json.SetUInt64(value);
  collector.SetValue(path, json);
}

// Holds the null check, so that the process report can write its lines unconditionally.
void WriteLine(IDebugLog* log, const std::wstring& text) {
  if (log) log->Write(std::wstring_view(text));
}

}  // namespace

void AddBrainStatisticsCaptions(StatisticCollector& collector) {
  for (const Caption& caption : kCaptions) collector.AddGroup(caption.path, std::wstring(caption.name));
}

void ReportBrainEventStatistics(DurationStatistics& events, StatisticCollector& collector) {
  // One snapshot feeds the values and the log line, so they all describe the same interval
  // although the live record starts afresh here.
  const DurationStatistics::Snapshot snapshot = events.TakeSnapshot(true);
  JSON::Value steps;
  steps.SetInt32(static_cast<int32_t>(snapshot.steps));
  collector.SetValue(L"Core/EventProcessingTime/steps", steps);
  SetUInt64(collector, L"Core/EventProcessingTime/max", NonNegative(snapshot.max));
  SetUInt64(collector, L"Core/EventProcessingTime/avg", NonNegative(snapshot.avg));
  SetUInt64(collector, L"Core/EventProcessingTime/min", NonNegative(snapshot.min));
  // The ratio is a fraction: 0.257 becomes 25.7 and is stored as 25 percent.
  SetUInt32(collector, L"Core/EventProcessingTime/ratio", Truncated(snapshot.ratio * 100.0));
  collector.SetChanged(true);
  // Logged from the local copy, because the live record has already been reset.
  snapshot.Log();
}

void ReportProcessStatistics(IHardwareComputation& hardware, StatisticCollector& collector, IDebugLog* log) {
  WriteLine(log, hardware.GetCpuText());
  SetUInt32(collector, L"Core/CPU/min", Truncated(hardware.GetCpuMin()));
  SetUInt32(collector, L"Core/CPU/avg", Truncated(hardware.GetCpuAvg()));
  SetUInt32(collector, L"Core/CPU/max", Truncated(hardware.GetCpuMax()));
  // Must follow the CPU text and the three CPU figures, which are read from the samples that this
  // call discards.
  hardware.ResetCpu();
  // Measuring comes before the memory texts and figures are read, so that they belong to this
  // report and not to the previous one.
  hardware.MeasureMemory();
  hardware.UpdateProcessInfo();
  WriteLine(log, hardware.GetMemoryText());
  WriteLine(log, hardware.GetProcessText());
  SetUInt32(collector, L"Core/Memory/shared", Truncated(hardware.GetMemoryShared()));
  SetUInt32(collector, L"Core/Memory/private", Truncated(hardware.GetMemoryPrivate()));
  SetUInt32(collector, L"Core/Memory/total", Truncated(hardware.GetMemoryTotal()));
  collector.SetChanged(true);
}

}  // namespace Core
