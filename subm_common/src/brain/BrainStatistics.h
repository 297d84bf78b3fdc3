#pragma once
// The base brain's statistics report: the captions of its groups, and the two
// minute jobs that refresh its values from the brain's event statistics and
// from the process statistics while writing the matching "STATISTICS: "
// lines to the debug log. The brain calls them from its new-minute handlers,
// in the order declared here.
//
// Thread affinity: the brain thread (the collector and the statistics records
// have no lock of their own).

#include <cstdint>

class DurationStatistics;
class IDebugLog;
class IHardwareComputation;
class StatisticCollector;

namespace Core {

// Sets the caption ("name") of every group of the report, in report order.
void AddBrainStatisticsCaptions(StatisticCollector& collector);

// Takes a snapshot of the event statistics (milliseconds) and resets them,
// sets "Core/EventProcessingTime/*" and writes the snapshot's line.
void ReportBrainEventStatistics(DurationStatistics& events, StatisticCollector& collector);

// Writes the CPU text, sets "Core/CPU/*", resets the CPU samples, measures
// memory and the process, writes the memory and process texts and sets
// "Core/Memory/*". `log` may be null (nothing is written then).
void ReportProcessStatistics(IHardwareComputation& hardware, StatisticCollector& collector, IDebugLog* log);

}  // namespace Core
