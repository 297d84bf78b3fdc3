/*
 * Turns the kernel's accounting of this process into log text, and keeps a JSON tree for reports.
 * A sampler delivers raw CPU, memory and descriptor figures; HardwareComputation keeps the
 * previous CPU sample and turns the step to the next one into a percentage, while memory figures
 * are simply replaced. The text methods print stored state and sample nothing, so the measuring
 * methods must run first. StatisticCollector is independent of both: its edits go into the tree
 * and raise a changed flag that the caller clears.
 */
#include "diag/ProcessStatistics.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cfloat>
#include <cstdio>
#include <iomanip>
#include <sstream>

#include "core/HighResClock.h"
#include "core/TextConv.h"

namespace {

// One second is 10,000,000 units and one microsecond is 10, so 2 s and 500 us give 20,005,000.
uint64_t TimevalTo100ns(const timeval& tv) {
  return static_cast<uint64_t>(tv.tv_sec) * 10000000ULL + static_cast<uint64_t>(tv.tv_usec) * 10ULL;
}

class SystemProcessSampler final : public IProcessSampler {
 public:
  CpuSample SampleCpu() override {
    CpuSample s;
    // The performance counter rather than the system time: a step of the
    // wall clock would otherwise show as a burst or a pause of CPU use.
    const int64_t now = os::GetTime100ns();
    // A negative reading would turn into a huge unsigned time, so it becomes 0.
    s.wall = now > 0 ? static_cast<uint64_t>(now) : 0;
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) == 0) {
      s.user = TimevalTo100ns(usage.ru_utime);
      s.kernel = TimevalTo100ns(usage.ru_stime);
    }
    return s;
  }

  bool SampleMemory(MemorySample& out) override {
    // size resident shared text lib data dt, in pages
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return false;
    unsigned long long size = 0, resident = 0, shared = 0;
    const int read = std::fscanf(f, "%llu %llu %llu", &size, &resident, &shared);
    std::fclose(f);
    // All three fields must parse; otherwise `out` stays untouched and the caller keeps its older
    // figures.
    if (read != 3) return false;
    const long page = sysconf(_SC_PAGESIZE);
    const uint64_t pageSize = page > 0 ? static_cast<uint64_t>(page) : 4096;
    out.residentBytes = resident * pageSize;
    out.sharedBytes = shared * pageSize;
    return true;
  }

  std::string GetPidText() override { return std::to_string(static_cast<long long>(getpid())); }

  int GetHandleCount() override {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
    // With descriptors 0, 1 and 2 open, opendir adds a fourth entry, so 4 are counted and 3
    // returned.
    return count > 0 ? count - 1 : 0;  // not the descriptor of the listing itself
  }
};

// Rounds down to whole kB (1536 bytes give 1) and stops at INT32_MAX instead of wrapping to a
// negative number.
int ToKb(uint64_t bytes) {
  const uint64_t kb = bytes / 1024;
  return kb > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(kb);
}

}  // namespace

std::unique_ptr<IProcessSampler> MakeSystemProcessSampler() { return std::make_unique<SystemProcessSampler>(); }

// --- HardwareComputation -------------------------------------------------------

HardwareComputation::HardwareComputation(std::unique_ptr<IProcessSampler> sampler)
    : sampler_(sampler ? std::move(sampler) : MakeSystemProcessSampler()), min_(DBL_MAX), max_(DBL_MIN) {
  // The baseline for the first MeasureCpu, which therefore covers the time since construction.
  last_ = sampler_->SampleCpu();
}

HardwareComputation::~HardwareComputation() = default;

void HardwareComputation::Update() {
  MeasureCpu();
  MeasureMemory();
}

// Use is CPU time divided by wall time since the previous sample. If the wall clock advanced
// 10,000,000 units while user time grew by 2,000,000 and kernel time by 500,000, the result is 25
// %.
void HardwareComputation::MeasureCpu() {
  const IProcessSampler::CpuSample now = sampler_->SampleCpu();
  double p = 0.0;
  // Two samples at the same clock reading would divide by zero; such a step counts as 0 % and
  // still enters the average and minimum.
  if (now.wall > last_.wall) {
    const uint64_t busy = (now.user - last_.user) + (now.kernel - last_.kernel);
    p = static_cast<double>(busy) / static_cast<double>(now.wall - last_.wall);
  }
  p *= 100.0;
  last_ = now;
  current_ = p;
  sum_ += p;
  if (p < min_) min_ = p;
  if (p > max_) max_ = p;
  ++count_;
  avg_ = sum_ / count_;
}

void HardwareComputation::MeasureMemory() {
  IProcessSampler::MemorySample m;
  // A failed reading leaves the last good figures in place.
  if (!sampler_->SampleMemory(m)) return;
  total_ = ToKb(m.residentBytes);
  shared_ = ToKb(m.sharedBytes);
  // Keeps the private share from going negative.
  if (shared_ > total_) shared_ = total_;
  private_ = total_ - shared_;
}

// Update does not call this, so the process line shows an empty id and 0 handles until it has run
// once. An unknown count is also shown as 0.
void HardwareComputation::UpdateProcessInfo() {
  pidText_ = sampler_->GetPidText();
  const int handles = sampler_->GetHandleCount();
  handleCount_ = handles < 0 ? 0 : handles;
}

// Leaves last_ alone, so the next sample spans the time since the previous measurement, not since
// the reset. avg_ also keeps its old value until then; count_ being 0 is what makes the text say
// NOT READY.
void HardwareComputation::ResetCpu() {
  count_ = 0;
  sum_ = 0.0;
  min_ = DBL_MAX;
  max_ = DBL_MIN;
}

std::wstring HardwareComputation::GetCpuText() {
  std::wostringstream os;
  os << L"STATISTICS: " << L"CPU";
  if (count_ == 0) {
    os << L": NOT READY";
  } else {
    os << std::fixed << std::setprecision(1) << L": avg = " << avg_ << L" %" << L", min = " << min_ << L" %"
       << L", max = " << max_ << L" %";
  }
  return os.str();
}

std::wstring HardwareComputation::GetMemoryText() {
  std::wostringstream os;
  os << L"STATISTICS: Memory: " << L"total = " << total_ << L" kB, " << L"shared = " << shared_ << L" kB, "
     << L"private = " << private_ << L" kB";
  return os.str();
}

std::wstring HardwareComputation::GetProcessText() {
  std::wostringstream os;
  os << L"STATISTICS: PID " << cmn::Utf8ToWide(pidText_) << L" Handles: " << handleCount_;
  return os.str();
}

// --- StatisticCollector --------------------------------------------------------

std::shared_ptr<StatisticCollector> StatisticCollector::Create() {
  return std::make_shared<StatisticCollector>(Tag{});
}

bool StatisticCollector::AddGroup(const std::wstring& path, const std::optional<std::wstring>& displayName) {
  if (path.empty()) return false;
  try {
    JSON::Value& node = root_.ItemByPath(path, L'/');
    if (displayName) node.Item(L"name").SetString(*displayName);
  } catch (const JSON::Exception&) {
    return false;  // a part of the path holds a value, not a group
  }
  // Raised on success even if the group already existed and nothing in it differs.
  changed_ = true;
  return true;
}

bool StatisticCollector::SetValue(const std::wstring& path, const JSON::Value& value) {
  if (path.empty()) return false;
  try {
    root_.ItemByPath(path, L'/').Item(L"val") = value;
  } catch (const JSON::Exception&) {
    return false;  // a part of the path holds a value, not a group
  }
  changed_ = true;
  return true;
}
