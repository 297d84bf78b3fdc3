/*
 * Checks the CPU, memory and process figures of HardwareComputation and the tree of named values
 * in StatisticCollector. Most tests replace the process with a fake sampler whose readings the
 * test changes through a shared state, so the percentages can be worked out by hand. The CPU
 * figures come from differences between successive readings, which is why a test moves the clock
 * first and then measures. One test reads the real process and checks only relations that hold on
 * any machine.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "diag/ProcessStatistics.h"

namespace {

// A process whose clock, CPU times and memory the test sets.
class FakeSampler final : public IProcessSampler {
 public:
  // Shared between the test and the sampler, because the sampler is handed over to
  // HardwareComputation and the test can no longer reach it directly.
  struct State {
    CpuSample cpu;
    MemorySample memory;
    bool memoryOk = true;
  };
  explicit FakeSampler(std::shared_ptr<State> state) : state_(std::move(state)) {}
  CpuSample SampleCpu() override { return state_->cpu; }
  bool SampleMemory(MemorySample& out) override {
    // Leaves the output untouched on failure, as the test of a failed reading needs.
    if (!state_->memoryOk) return false;
    out = state_->memory;
    return true;
  }
  std::string GetPidText() override { return "4321"; }
  int GetHandleCount() override { return 17; }

 private:
  std::shared_ptr<State> state_;
};

constexpr uint64_t kMs = 10000;  // 100-ns units per millisecond

class ProcessStatisticsTest : public ::testing::Test {
 protected:
  ProcessStatisticsTest() {
    // The state already exists here, since default member initializers run before the
    // constructor's body. The clock is set before HardwareComputation is built, so it sees 1000 ms
    // from its first reading on.
    state_->cpu.wall = 1000 * kMs;
    hw_ = std::make_shared<HardwareComputation>(std::make_unique<FakeSampler>(state_));
  }
  // Moves the clock by `wallMs` during which the process used `userMs` and `kernelMs`.
  void Run(uint64_t wallMs, uint64_t userMs, uint64_t kernelMs) {
    // The readings are running totals, as a system reports them, so each call adds to them instead
    // of replacing them.
    state_->cpu.wall += wallMs * kMs;
    state_->cpu.user += userMs * kMs;
    state_->cpu.kernel += kernelMs * kMs;
  }
  std::shared_ptr<FakeSampler::State> state_ = std::make_shared<FakeSampler::State>();
  std::shared_ptr<IHardwareComputation> hw_;
};

TEST_F(ProcessStatisticsTest, CpuSamples) {
  EXPECT_EQ(hw_->GetCpuText(), L"STATISTICS: CPU: NOT READY");
  struct Step {
    uint64_t wallMs, userMs, kernelMs;
    double current;
  };
  // Load is user plus kernel time over wall time: (1500 + 500) / 1000 gives 200 %, so the figure
  // is not capped at 100 or divided by the number of processors. With no wall time passed the
  // result is 0 instead of a division by zero.
  const std::vector<Step> steps = {
      {100, 0, 0, 0.0},      // nothing used
      {100, 30, 20, 50.0},   // 50 ms in 100 ms
      {1000, 1500, 500, 200.0},  // two processors busy
      {0, 10, 0, 0.0},       // no wall time passed
  };
  for (const auto& s : steps) {
    Run(s.wallMs, s.userMs, s.kernelMs);
    hw_->MeasureCpu();
    EXPECT_DOUBLE_EQ(hw_->GetCpuCurrent(), s.current) << s.wallMs;
  }
  EXPECT_DOUBLE_EQ(hw_->GetCpuMin(), 0.0);
  EXPECT_DOUBLE_EQ(hw_->GetCpuMax(), 200.0);
  // All four samples count, the zeros included: (0 + 50 + 200 + 0) / 4 = 62.5.
  EXPECT_DOUBLE_EQ(hw_->GetCpuAvg(), 62.5);
  EXPECT_EQ(hw_->GetCpuText(), L"STATISTICS: CPU: avg = 62.5 %, min = 0.0 %, max = 200.0 %");

  hw_->ResetCpu();
  EXPECT_EQ(hw_->GetCpuText(), L"STATISTICS: CPU: NOT READY");
  EXPECT_DOUBLE_EQ(hw_->GetCpuAvg(), 62.5);  // kept until the next sample
  Run(100, 10, 0);
  hw_->MeasureCpu();
  // Would still be 0 if the reset had kept the old minimum; the average also starts again from
  // this one sample.
  EXPECT_DOUBLE_EQ(hw_->GetCpuMin(), 10.0);
  EXPECT_DOUBLE_EQ(hw_->GetCpuMax(), 10.0);
  EXPECT_DOUBLE_EQ(hw_->GetCpuAvg(), 10.0);
  EXPECT_EQ(hw_->GetCpuText(), L"STATISTICS: CPU: avg = 10.0 %, min = 10.0 %, max = 10.0 %");
}

TEST_F(ProcessStatisticsTest, MemoryFigures) {
  struct Case {
    uint64_t resident, shared;
    int total, sharedKb, privateKb;
  };
  // Bytes become kB and private is total minus shared: 40 MiB is 40960 kB, less 8192 leaves 32768.
  // The 10 GiB row does not fit in 32 bits as bytes, but does as kB.
  const std::vector<Case> cases = {
      {40ull << 20, 0, 40960, 0, 40960},
      {40ull << 20, 8ull << 20, 40960, 8192, 32768},
      {10ull << 30, 1ull << 30, 10485760, 1048576, 9437184},
  };
  for (const auto& c : cases) {
    state_->memory.residentBytes = c.resident;
    state_->memory.sharedBytes = c.shared;
    hw_->MeasureMemory();
    EXPECT_EQ(hw_->GetMemoryTotal(), c.total);
    EXPECT_EQ(hw_->GetMemoryShared(), c.sharedKb);
    EXPECT_EQ(hw_->GetMemoryPrivate(), c.privateKb);
  }
  EXPECT_EQ(hw_->GetMemoryText(),
            L"STATISTICS: Memory: total = 10485760 kB, shared = 1048576 kB, private = 9437184 kB");
  // A failed reading changes nothing.
  state_->memoryOk = false;
  hw_->MeasureMemory();
  EXPECT_EQ(hw_->GetMemoryTotal(), 10485760);
}

TEST_F(ProcessStatisticsTest, ProcessLine) {
  // Before the first update the PID text is empty, which leaves the two blanks in a row.
  EXPECT_EQ(hw_->GetProcessText(), L"STATISTICS: PID  Handles: 0");
  hw_->UpdateProcessInfo();
  EXPECT_EQ(hw_->GetProcessText(), L"STATISTICS: PID 4321 Handles: 17");
}

TEST(ProcessStatisticsReal, ReadsThisProcess) {
  HardwareComputation hw;
  // volatile keeps the compiler from removing the loop, which is there to use some CPU time.
  volatile double x = 0;
  for (int i = 0; i < 2000000; ++i) x = x + i * 0.5;
  hw.Update();
  hw.UpdateProcessInfo();
  EXPECT_GE(hw.GetCpuCurrent(), 0.0);
  EXPECT_GT(hw.GetMemoryTotal(), 0);
  EXPECT_GE(hw.GetMemoryShared(), 0);
  EXPECT_EQ(hw.GetMemoryTotal(), hw.GetMemoryShared() + hw.GetMemoryPrivate());
  const std::wstring text = hw.GetProcessText();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // leaves the handle count open.
  EXPECT_EQ(text.rfind(L"STATISTICS: PID " + std::to_wstring(getpid()) + L" Handles: ", 0), 0u) << text;
}

TEST(StatisticCollector, Groups) {
  auto collector = StatisticCollector::Create();
  EXPECT_TRUE(collector->IsChanged());
  // A new collector counts as changed, so the mark is cleared first; only then can the next checks
  // show that a refused empty path leaves it alone and an added group sets it.
  collector->SetChanged(false);
  EXPECT_FALSE(collector->AddGroup(L""));
  EXPECT_FALSE(collector->IsChanged());
  EXPECT_TRUE(collector->AddGroup(L"Core/CPU/min", std::wstring(L"Minimum")));
  EXPECT_TRUE(collector->IsChanged());
  // Adding an existing group again succeeds, and without a name it keeps the earlier "Minimum".
  EXPECT_TRUE(collector->AddGroup(L"Core/CPU/min"));
  const JSON::Value& min = collector->GetRoot().At(L"Core").At(L"CPU").At(L"min");
  EXPECT_EQ(min.At(L"name").AsWString(), L"Minimum");
  JSON::Value v;
  v.SetUInt32(7);
  EXPECT_TRUE(collector->SetValue(L"Core/CPU/min", v));
  // The value goes under "val" beside "name" in the same group, so both survive.
  EXPECT_EQ(collector->GetRoot().ToText(), L"{\"Core\":{\"CPU\":{\"min\":{\"name\":\"Minimum\",\"val\":7}}}}");
  // A path through a value is refused, not thrown.
  EXPECT_FALSE(collector->AddGroup(L"Core/CPU/min/val/x"));
}

}  // namespace
