#pragma once
// Process statistics: the process's own CPU use and resident memory as
// "STATISTICS: " lines (HardwareComputation), and the JSON tree in which the
// application core gathers its statistics report (StatisticCollector).
//
// Threading: none. The owner serialises sampling and reporting (the brain
// runs both on its thread).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "json/JsonValue.h"

class IHardwareComputation {
 public:
  virtual ~IHardwareComputation() = default;
  virtual void Update() = 0;  // MeasureCpu, then MeasureMemory
  virtual double GetCpuCurrent() = 0;
  virtual double GetCpuMin() = 0;
  virtual double GetCpuAvg() = 0;
  virtual double GetCpuMax() = 0;
  virtual int GetMemoryTotal() = 0;    // kB
  virtual int GetMemoryShared() = 0;   // kB
  virtual int GetMemoryPrivate() = 0;  // kB
  virtual std::wstring GetMemoryText() = 0;
  virtual void MeasureCpu() = 0;
  virtual void MeasureMemory() = 0;
  virtual void UpdateProcessInfo() = 0;
  virtual std::wstring GetCpuText() = 0;
  virtual void ResetCpu() = 0;
  virtual std::wstring GetProcessText() = 0;
};

// Where HardwareComputation reads the process's state; tests supply their own.
class IProcessSampler {
 public:
  struct CpuSample {
    uint64_t wall = 0;    // 100-ns units, any origin, never going back
    uint64_t kernel = 0;  // 100-ns units of CPU time in the kernel
    uint64_t user = 0;    // 100-ns units of CPU time in user mode
  };
  struct MemorySample {
    uint64_t residentBytes = 0;
    uint64_t sharedBytes = 0;  // resident pages shared with other mappings
  };
  virtual ~IProcessSampler() = default;
  virtual CpuSample SampleCpu() = 0;
  // False when the figures could not be read.
  virtual bool SampleMemory(MemorySample& out) = 0;
  virtual std::string GetPidText() = 0;
  // Open file descriptors; -1 when unknown.
  virtual int GetHandleCount() = 0;
};

// The real process: getrusage, the performance counter and /proc/self/statm.
std::unique_ptr<IProcessSampler> MakeSystemProcessSampler();

class HardwareComputation : public IHardwareComputation {
 public:
  // Takes the first CPU sample. A null sampler reads the real process.
  explicit HardwareComputation(std::unique_ptr<IProcessSampler> sampler = nullptr);
  ~HardwareComputation() override;

  void Update() override;
  double GetCpuCurrent() override { return current_; }
  double GetCpuMin() override { return min_; }
  double GetCpuAvg() override { return avg_; }
  double GetCpuMax() override { return max_; }
  int GetMemoryTotal() override { return total_; }
  int GetMemoryShared() override { return shared_; }
  int GetMemoryPrivate() override { return private_; }
  // "STATISTICS: Memory: total = 40960 kB, shared = 0 kB, private = 40960 kB"
  std::wstring GetMemoryText() override;
  // 100 is one processor fully busy; two busy processors show 200.
  void MeasureCpu() override;
  void MeasureMemory() override;
  // Fills the process id and the number of open file descriptors.
  void UpdateProcessInfo() override;
  // "STATISTICS: CPU: avg = 3.4 %, min = 0.0 %, max = 12.5 %" or
  // "STATISTICS: CPU: NOT READY" when no sample was taken since the reset.
  std::wstring GetCpuText() override;
  void ResetCpu() override;
  // "STATISTICS: PID 1234 Handles: 17"
  std::wstring GetProcessText() override;

 private:
  std::unique_ptr<IProcessSampler> sampler_;
  std::string pidText_;
  IProcessSampler::CpuSample last_;
  double current_ = 0.0;
  int total_ = 0;
  int shared_ = 0;
  int private_ = 0;
  int handleCount_ = 0;
  double sum_ = 0.0;
  double min_;
  double avg_ = 0.0;
  double max_;
  uint32_t count_ = 0;
};

class StatisticCollector {
  struct Tag {};

 public:
  static std::shared_ptr<StatisticCollector> Create();
  explicit StatisticCollector(Tag) {}

  // Finds or creates the group along the '/'-separated path and sets its
  // "name" when a display name is given. False for an empty path.
  bool AddGroup(const std::wstring& path, const std::optional<std::wstring>& displayName = std::nullopt);
  // Stores `value` as the member "val" of the group at `path` (made when
  // missing). False for an empty path.
  bool SetValue(const std::wstring& path, const JSON::Value& value);

  const JSON::Value& GetRoot() const { return root_; }
  bool IsChanged() const { return changed_; }
  void SetChanged(bool changed) { changed_ = changed; }

 private:
  JSON::Object root_;
  bool changed_ = true;
};
