#include "dsp/NoiseGate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dsp/LevelTools.h"

namespace dsp {
namespace {

// Inputs that put the follower's DC-blocker output exactly where a test wants
// it (y = R*y + x - previous x, solved for x).
class DcDrive {
 public:
  explicit DcDrive(double pole) : pole_(pole) {}
  double Next(double target) {
    const double x = target - pole_ * y_ + prev_;
    y_ = pole_ * y_ + x - prev_;
    prev_ = x;
    return x;
  }

 private:
  double pole_;
  double y_ = 0.0;
  double prev_ = 0.0;
};

// A gate whose envelope follows |y| at once (attack and release far below a
// sample), so each input is simply above or at/below the threshold.
NoiseGate InstantGate(double delay_ms, uint32_t rate = 1000) {
  NoiseGate gate;
  NoiseGateConfig c;
  c.sample_rate = rate;
  c.threshold_db = -50.0;
  c.delay_ms = delay_ms;
  c.attack_ms = 1e-20;
  c.release_ms = 1e-20;
  EXPECT_TRUE(gate.Configure(c));
  gate.Reset();
  return gate;
}

TEST(NoiseGate, Defaults) {
  NoiseGate gate;
  EXPECT_EQ(gate.SampleRate(), 48000u);
  EXPECT_NEAR(gate.Threshold(), 0.0031623, 1e-7);
  EXPECT_EQ(gate.HoldSamples(), 48000u);
  EXPECT_FALSE(gate.IsOpen());
  EXPECT_NEAR(gate.Follower().AttackCoefficient(), 0.7079339, 1e-7);
  EXPECT_NEAR(gate.Follower().ReleaseCoefficient(), 0.0007193, 1e-7);
  EXPECT_NEAR(gate.Follower().DcPole(), 0.9993455, 1e-7);
  EnvelopeFollower f;
  f.Setup(0.016927, 28.912, 48000);
  EXPECT_NEAR(f.ReleaseCoefficient(), 0.0007203, 1e-7);
}

TEST(NoiseGate, ConfigureLimits) {
  struct Row { const char* what; NoiseGateConfig c; bool ok; uint32_t hold; };
  auto cfg = [](uint32_t rate, double thr, double delay, double attack, double release) {
    NoiseGateConfig c;
    c.sample_rate = rate;
    c.threshold_db = thr;
    c.delay_ms = delay;
    c.attack_ms = attack;
    c.release_ms = release;
    return c;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Row rows[] = {
      {"threshold -5", cfg(48000, -5, 100, 0.016927, 28.912), false, 0},
      {"threshold -131", cfg(48000, -131, 100, 0.016927, 28.912), false, 0},
      {"rate 0", cfg(0, -50, 100, 0.016927, 28.912), false, 0},
      {"attack 0", cfg(48000, -50, 100, 0, 28.912), false, 0},
      {"release 0", cfg(48000, -50, 100, 0.016927, 0), false, 0},
      {"release -1", cfg(48000, -50, 100, 0.016927, -1), false, 0},
      {"delay -1", cfg(48000, -50, -1, 0.016927, 28.912), false, 0},
      {"threshold NaN", cfg(48000, nan, 100, 0.016927, 28.912), false, 0},
      {"delay NaN", cfg(48000, -50, nan, 0.016927, 28.912), false, 0},
      {"threshold -130", cfg(48000, -130, 100, 0.016927, 28.912), true, 4800},
      {"threshold -6", cfg(48000, -6, 100, 0.016927, 28.912), true, 4800},
      {"delay 0", cfg(48000, -50, 0, 0.016927, 28.912), true, 1},
      {"delay 0.01", cfg(48000, -50, 0.01, 0.016927, 28.912), true, 1},
      {"delay 1.5 at 1000", cfg(1000, -50, 1.5, 1, 1), true, 1},
      {"delay 2.9 at 1000", cfg(1000, -50, 2.9, 1, 1), true, 2},
      {"huge delay", cfg(4294967295u, -50, 1.0e9, 1, 1), true, 4294967295u},
  };
  for (const Row& r : rows) {
    NoiseGate gate;
    EXPECT_EQ(gate.Configure(r.c), r.ok) << r.what;
    if (r.ok) {
      EXPECT_EQ(gate.HoldSamples(), r.hold) << r.what;
      EXPECT_EQ(gate.SampleRate(), r.c.sample_rate) << r.what;
      EXPECT_DOUBLE_EQ(gate.Threshold(), DbToGain(r.c.threshold_db)) << r.what;
    } else {
      EXPECT_EQ(gate.HoldSamples(), 48000u) << r.what;
      EXPECT_EQ(gate.SampleRate(), 48000u) << r.what;
    }
  }
}

TEST(NoiseGate, OpenHoldAndClose) {
  // Hold of 10 samples at 1000 Hz.
  NoiseGate gate = InstantGate(10.0);
  ASSERT_EQ(gate.HoldSamples(), 10u);
  DcDrive drive(gate.Follower().DcPole());
  const double loud = 0.5, quiet = 0.0;
  EXPECT_FALSE(gate.Process(drive.Next(quiet)));
  EXPECT_TRUE(gate.Process(drive.Next(loud)));  // opens at once
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(gate.Process(drive.Next(quiet))) << i;
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(gate.Process(drive.Next(loud))) << i;
  // Every loud sample restarted the hold: 9 quiet samples keep it open, the
  // 10th closes it.
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(gate.Process(drive.Next(quiet))) << i;
  EXPECT_FALSE(gate.Process(drive.Next(quiet)));
  EXPECT_FALSE(gate.IsOpen());
  EXPECT_FALSE(gate.Process(drive.Next(quiet)));
  // Speech with short pauses passes whole.
  for (int burst = 0; burst < 20; ++burst) {
    EXPECT_TRUE(gate.Process(drive.Next(loud)));
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(gate.Process(drive.Next(quiet)));
  }
  EXPECT_FALSE(gate.Process(drive.Next(quiet)));
}

TEST(NoiseGate, HoldOfOneSample) {
  NoiseGate gate = InstantGate(0.0);
  ASSERT_EQ(gate.HoldSamples(), 1u);
  DcDrive drive(gate.Follower().DcPole());
  EXPECT_TRUE(gate.Process(drive.Next(0.5)));
  EXPECT_FALSE(gate.Process(drive.Next(0.0)));
}

TEST(NoiseGate, ResetCloses) {
  NoiseGate gate = InstantGate(10.0);
  DcDrive drive(gate.Follower().DcPole());
  EXPECT_TRUE(gate.Process(drive.Next(0.5)));
  gate.Reset();
  EXPECT_FALSE(gate.IsOpen());
  EXPECT_EQ(gate.HoldCounter(), 0u);
  EXPECT_EQ(gate.Follower().Envelope(), 0.0);
}

TEST(NoiseGate, ConstantInputDoesNotKeepTheGateOpen) {
  NoiseGate gate;
  NoiseGateConfig c;
  c.sample_rate = 48000;
  c.threshold_db = -50;
  c.delay_ms = 100;
  c.attack_ms = 0.016927;
  c.release_ms = 28.912;
  ASSERT_TRUE(gate.Configure(c));
  gate.Reset();
  EXPECT_TRUE(gate.Process(0.5));  // the step itself opens the gate
  bool open = true;
  int n = 1;
  for (; n < 200000 && open; ++n) open = gate.Process(0.5);
  EXPECT_FALSE(open);
  EXPECT_GT(n, 4800);  // not before the hold ran out
}

TEST(EnvelopeFollower, AttackAndRelease) {
  EnvelopeFollower f;
  f.Setup(0.016927, 28.953, 48000);
  // The envelope rises quickly and falls slowly; it never goes below 0.
  double e1 = f.Process(1.0);
  EXPECT_NEAR(e1, 0.7079339, 1e-6);
  double e2 = f.Process(0.0);  // y = R*1 - 1, |y| small: release
  EXPECT_LT(e2, e1);
  EXPECT_GT(e2, e1 * 0.99);
  f.Reset();
  EXPECT_EQ(f.Envelope(), 0.0);
  EXPECT_EQ(f.Process(0.0), 0.0);
  // Times at or below epsilon, or a rate of 0, give a coefficient of 1.
  f.Setup(0.0, 1e-16, 48000);
  EXPECT_EQ(f.AttackCoefficient(), 1.0);
  EXPECT_EQ(f.ReleaseCoefficient(), 1.0);
  f.Setup(1.0, 1.0, 0);
  EXPECT_EQ(f.AttackCoefficient(), 1.0);
  EXPECT_TRUE(std::isfinite(f.DcPole()));
}

}  // namespace
}  // namespace dsp
