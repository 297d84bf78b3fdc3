// Clock drift on a simulated clock: a sender whose clock runs 500 ppm fast
// pushes 10 ms blocks into a soxr stretch buffer that the player pulls in
// 10 ms blocks on the receiver's clock. Events run in simulated time order,
// so the outcome does not depend on the machine's load.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../../subm_common/tests/support/LogCapture.h"
#include "SoxrTestSupport.h"
#include "metrics/Registry.h"
#include "stretch_buf/SoxrStretchBuffer.h"

namespace {

using Media::SoxrStretchBuffer;

constexpr uint32_t kRate = 48000;
constexpr size_t kBlock = 480;        // 10 ms
constexpr uint32_t kTargetMs = 40;
constexpr double kSenderPpm = 500.0;  // the sender's clock runs fast
constexpr int kSeconds = 600;
// The level is judged by its mean over windows of one beat of the two
// clocks (10 ms blocks slipping by 500 ppm line up again every 20 s): within
// a beat it swings by up to a block with the blocks' phase.
constexpr int kWindowSeconds = 20;

struct DriftOutcome {
  // The simulated second from which every window mean of the fill level
  // stayed within +-2 ms of the target.
  int settledAt = -1;
  double worstAfterSettleMs = 0.0;
  double fixedRatio = 0.0;
  int failedPulls = 0;
};

DriftOutcome RunDrift(int32_t resampler, bool onPull) {
  metrics::Registry registry;
  auto s = SoxrTest::Settings(kRate, 1, resampler, onPull, kTargetMs, 3 * kTargetMs);
  s.Name = L"drift";
  s.LogSwitch = false;
  s.RealRatioEstimation = true;
  auto buffer = SoxrStretchBuffer::Create(registry, {}, s.Name, s);
  EXPECT_TRUE(buffer->IsInitialised());

  const double pushPeriod = 0.01 / (1.0 + kSenderPpm * 1e-6);
  const double pullPeriod = 0.01;
  double nextPush = 0.0;
  double nextPull = 0.005;
  std::vector<float> in(kBlock);
  std::vector<float> out(kBlock);
  double phase = 0.0;
  std::vector<double> windowMeansMs;
  double sum = 0.0;
  int count = 0;
  int second = 0;
  DriftOutcome outcome;
  const bool trace = std::getenv("VT_DRIFT_TRACE") != nullptr;
  while (second < kSeconds) {
    if (nextPush <= nextPull) {
      for (float& x : in) {
        x = float(0.5 * std::sin(phase));
        phase += 2.0 * M_PI * 440.0 / kRate;
      }
      size_t frames = kBlock;
      buffer->PushSamples(in.data(), &frames);
      nextPush += pushPeriod;
      continue;
    }
    size_t frames = kBlock;
    if (!buffer->PullSamples(out.data(), &frames) && second > 0) ++outcome.failedPulls;
    nextPull += pullPeriod;
    sum += double(SoxrTest::Size(*buffer)) * 1000.0 / kRate;
    ++count;
    if (nextPull >= second + 1) {
      ++second;
      if (second % kWindowSeconds != 0) continue;
      windowMeansMs.push_back(sum / count);
      if (trace) {
        std::printf("%s %d s: level %.2f ms, ratio %.9f, r_fix %.9f\n", onPull ? "pull" : "push", second,
                    sum / count, buffer->GetIoRatio(), buffer->FixedRatio());
      }
      sum = 0.0;
      count = 0;
    }
  }
  for (size_t i = windowMeansMs.size(); i-- > 0;) {
    if (std::fabs(windowMeansMs[i] - kTargetMs) > 2.0) {
      outcome.settledAt = (int(i) + 1) * kWindowSeconds;
      break;
    }
    outcome.settledAt = 0;
  }
  for (size_t i = size_t(std::max(outcome.settledAt, 0) / kWindowSeconds); i < windowMeansMs.size(); ++i) {
    outcome.worstAfterSettleMs = std::max(outcome.worstAfterSettleMs, std::fabs(windowMeansMs[i] - kTargetMs));
  }
  outcome.fixedRatio = buffer->FixedRatio();
  return outcome;
}

void CheckDrift(const char* name, int32_t resampler, bool onPull) {
  const DriftOutcome o = RunDrift(resampler, onPull);
  ::testing::Test::RecordProperty(std::string(name) + "_settled_s", o.settledAt);
  std::printf("%s: level within +-2 ms from %d s on (worst %.2f ms after), r_fix %.9f, failed pulls %d\n", name,
              o.settledAt, o.worstAfterSettleMs, o.fixedRatio, o.failedPulls);
  // It returns to the target and stays for at least the last third.
  EXPECT_GE(o.settledAt, 0) << name;
  EXPECT_LE(o.settledAt, kSeconds * 2 / 3) << name;
  EXPECT_NEAR(o.fixedRatio, 1.0 + kSenderPpm * 1e-6, 50e-6) << name;
  EXPECT_EQ(o.failedPulls, 0) << name;
}

TEST(StretchDrift, Bez6OnPullFollowsAFastSender) { CheckDrift("bez6_on_pull", 5, true); }
TEST(StretchDrift, Bez6OnPushFollowsAFastSender) { CheckDrift("bez6_on_push", 5, false); }
TEST(StretchDrift, SoxrResamplerFollowsAFastSender) { CheckDrift("soxr_on_pull", 7, true); }

}  // namespace
