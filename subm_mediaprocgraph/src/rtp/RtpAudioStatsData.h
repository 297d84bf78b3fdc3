#pragma once
// The base of every statistics object of the media graph's RTP streams
// (receiver, sender, soxr sender, stretch buffers).
//
// A statistics object registers its metric families in the program's
// metrics registry at construction and creates its metrics under fixed
// label sets, so they appear in the registry's JSON output; the owning
// component calls event methods on its audio path; reports go into a wide
// stream or straight into the debug log as one entry; Reset clears values.
//
// Families and metrics belong to the registry and outlive the object. A
// metric that could not be created stays null in its MetricRef, and every
// event, report and reset step skips it.
//
// Thread affinity: counters are atomics, so events and reports may overlap.
// Each duration or value statistic is fed by one thread; a report's
// snapshot is kept apart from the feeding by the statistic itself. The
// object's own lock (in the derived classes) is held only while a report
// takes its values and during the receiver's Reset.

#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "core/IDebugLog.h"
#include "metrics/Family.h"
#include "metrics/Registry.h"

namespace Network {

// A metric and its family, neither owned.
template <typename T>
struct MetricRef {
  metrics::CustomFamily<T>* family = nullptr;
  T* metric = nullptr;

  explicit operator bool() const { return metric != nullptr; }
  T* operator->() const { return metric; }
};

class IRtpAudioStatsData {
 public:
  // `componentName` is the value of the "comp_id" component label. The
  // registry must outlive the object.
  IRtpAudioStatsData(const std::string& componentName, metrics::Registry& registry);
  virtual ~IRtpAudioStatsData();
  IRtpAudioStatsData(const IRtpAudioStatsData&) = delete;
  IRtpAudioStatsData& operator=(const IRtpAudioStatsData&) = delete;

  // Clears the values of the object's metrics.
  virtual void Reset() = 0;
  // Creates (or finds) the object's metrics in its families. May throw.
  virtual void CreateMetrics() = 0;
  // Writes the report as one debug-log entry, whatever the log's level (an
  // empty entry when the report is empty).
  virtual void LogStatistics();
  // Writes the report; true when it reports errors.
  virtual bool WriteStatistics(std::wostream& out) = 0;

  const std::pair<std::string, std::string>& ComponentLabel() const { return component_; }

 protected:
  // Runs CreateMetrics; an exception is written at level 0 with `format`
  // ("... exception: %ls") and the metrics made before it stay in use.
  void CreateMetricsGuarded(const wchar_t* format);
  // The debug log's line separator (CR LF without a log).
  std::wstring LineSeparator() const;

  // Takes a counter's value and leaves only what was added after the read
  // (0 for an absent counter).
  static long long TakeCount(const MetricRef<metrics::Counter<long long>>& ref) {
    if (!ref) return 0;
    const long long value = ref->Value();
    ref->Increment(-value);
    return value;
  }

  template <typename T>
  static void AddMetric(MetricRef<T>& ref, metrics::CustomFamily<T>* family, const metrics::LabelSet& labels) {
    ref = MetricRef<T>{};
    if (!family) return;
    ref.metric = &family->Add(labels);
    ref.family = family;
  }

  std::pair<std::string, std::string> component_;
  metrics::Registry& registry_;
  std::shared_ptr<IDebugLog> log_;
};

}  // namespace Network
