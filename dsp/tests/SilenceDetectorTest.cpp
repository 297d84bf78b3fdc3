/*
 * Feeds a silence detector one linear peak per Update call and checks its state, its counters and
 * the callbacks it makes. ClientSettings supplies one shared setup and Recorder keeps the reported
 * state changes in order, so a test can check both how many reports were made and what each said.
 * The detector starts silent, leaves silence on a single loud peak and returns only after an
 * unbroken run of quiet updates.
 */
#include "dsp/SilenceDetector.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace dsp {
namespace {

struct Recorder {
  std::vector<std::pair<std::wstring, bool>> calls;
  // The lambda holds `this`, so the Recorder must outlive the detector and stay at one address.
  // The tests declare it first, which destroys it last.
  SilenceDetector::StateCallback Callback() {
    return [this](const std::wstring& name, bool silent) { calls.emplace_back(name, silent); };
  }
};

SilenceDetector::Settings ClientSettings(Recorder* rec) {
  SilenceDetector::Settings s;
  s.name = L".Channel_0";
  // The levels in dB match linear peaks of about 0.0056 (-45 dB) and 0.0025 (-52 dB). The test
  // peaks 0.001, 0.004 and 0.01 therefore fall below, between and above them.
  s.hold_count = 3000;
  s.on_threshold = -45.0f;
  s.off_threshold = -52.0f;
  if (rec) s.state_callback = rec->Callback();
  return s;
}

TEST(SilenceDetector, StartsSilentAndReportsFirstUpdate) {
  Recorder rec;
  SilenceDetector d(ClientSettings(&rec));
  EXPECT_TRUE(d.IsSilent());
  EXPECT_FALSE(d.Reported());
  d.Update(0.001f);  // -60 dB
  EXPECT_TRUE(d.IsSilent());
  EXPECT_TRUE(d.Reported());
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0], std::make_pair(std::wstring(L".Channel_0"), true));
  // Once the first update has been reported, updates that leave the state unchanged add no call.
  for (int i = 0; i < 100; ++i) d.Update(0.001f);
  EXPECT_EQ(rec.calls.size(), 1u);
}

TEST(SilenceDetector, SilentAfterHoldCountAndNotBefore) {
  Recorder rec;
  SilenceDetector d(ClientSettings(&rec));
  d.Update(0.001f);
  d.Update(0.01f);  // -40 dB: above the on level
  EXPECT_FALSE(d.IsSilent());
  ASSERT_EQ(rec.calls.size(), 2u);
  EXPECT_EQ(rec.calls[1], std::make_pair(std::wstring(L".Channel_0"), false));
  // Starting at 1 gives 2999 quiet updates, one short of the hold count of 3000.
  for (int i = 1; i < 3000; ++i) {
    d.Update(0.001f);
    ASSERT_FALSE(d.IsSilent()) << i;
  }
  EXPECT_EQ(d.QuietCount(), 2999u);
  EXPECT_EQ(rec.calls.size(), 2u);
  d.Update(0.001f);  // the 3000th
  EXPECT_TRUE(d.IsSilent());
  ASSERT_EQ(rec.calls.size(), 3u);
  EXPECT_EQ(rec.calls[2], std::make_pair(std::wstring(L".Channel_0"), true));
  EXPECT_EQ(d.HighestPeak(), 0.01f);
}

TEST(SilenceDetector, PeakBetweenLevels) {
  Recorder rec;
  SilenceDetector d(ClientSettings(&rec));
  // Between the off (-52 dB) and on (-45 dB) levels: a silent detector stays
  // silent.
  d.Update(0.004f);
  EXPECT_TRUE(d.IsSilent());
  d.Update(0.01f);
  // If the next peak did not clear these 2000 updates, the detector would turn silent 1000 updates
  // into the following loop instead of on the 3000th.
  for (int i = 0; i < 2000; ++i) d.Update(0.001f);
  d.Update(0.004f);  // restarts the count of a non-silent detector
  EXPECT_EQ(d.QuietCount(), 0u);
  for (int i = 1; i < 3000; ++i) d.Update(0.001f);
  EXPECT_FALSE(d.IsSilent());
  d.Update(0.001f);
  EXPECT_TRUE(d.IsSilent());
  // At exactly the on level: still silent (only above counts).
  d.Update(d.OnLevel());
  EXPECT_TRUE(d.IsSilent());
  d.Update(d.OffLevel());
  EXPECT_TRUE(d.IsSilent());
}

TEST(SilenceDetector, WithoutCallbackStillChangesState) {
  SilenceDetector d(ClientSettings(nullptr));
  d.Update(0.5f);
  EXPECT_FALSE(d.IsSilent());
  EXPECT_TRUE(d.Reported());
  EXPECT_EQ(d.Name(), L".Channel_0");
}

TEST(SilenceDetector, HoldCounts) {
  struct Row { uint32_t hold; int quiet_updates_to_silence; };
  // A hold count of 0 acts like 1: the first quiet update already brings silence.
  const Row rows[] = {{1, 1}, {2, 2}, {10, 10}, {0, 1}};
  for (const Row& r : rows) {
    SilenceDetector::Settings s = ClientSettings(nullptr);
    s.hold_count = r.hold;
    SilenceDetector d(s);
    d.Update(1.0f);
    int n = 0;
    // The cap of 100 makes a detector that never turns silent fail the check below instead of
    // hanging the test.
    while (!d.IsSilent() && n < 100) {
      d.Update(0.0f);
      ++n;
    }
    EXPECT_EQ(n, r.quiet_updates_to_silence) << r.hold;
  }
}

}  // namespace
}  // namespace dsp
