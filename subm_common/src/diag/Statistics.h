#pragma once
// The statistics records that components embed for their "STATISTICS: "
// lines and for rate-limited failure logging.

#include "diag/StatisticsDuration.h"   // DurationStatistics, ValueStatistics
#include "diag/StatisticsHistogram.h"  // HistogramStatistics
#include "diag/StatisticsPeriod.h"     // PeriodTrigger, ErrorState, StateDebouncer
