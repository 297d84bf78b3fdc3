/*
 * Checks that a scope timer writes one line when a scope lasted at least 5 ms and nothing when it
 * was shorter. The fixture swaps in a counter that moves only when a test advances it, and a
 * writer that collects lines in a global vector. SetUp must install both before a timer is
 * created, and TearDown takes them out again.
 */
#include "diag/ScopedDuration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

uint64_t g_now = 0;
uint64_t FakeCounter() { return g_now; }
// Ten million ticks a second.
uint64_t FakeFrequency() { return 10000000; }

struct Line {
  std::wstring text;
  int level;
};
std::vector<Line> g_lines;
// Installed as a plain function pointer, which can't carry state, hence the global g_lines.
void Capture(const std::wstring& text, int level) { g_lines.push_back({text, level}); }

class ScopedDurationTest : public testing::Test {
 protected:
  void SetUp() override {
    g_now = 1000000000;
    g_lines.clear();
    cmn::ScopedDuration::SetClockForTesting(&FakeCounter, &FakeFrequency);
    cmn::ScopedDuration::SetWriterForTesting(&Capture);
  }
  void TearDown() override {
    cmn::ScopedDuration::SetClockForTesting(nullptr, nullptr);
    cmn::ScopedDuration::SetWriterForTesting(nullptr);
  }
  static void Scope(uint64_t ticks, const wchar_t* name) {
    cmn::ScopedDuration duration(name);
    // The timer is destroyed after this addition, at the closing brace, so it sees exactly this
    // many ticks.
    g_now += ticks;
  }
};

struct Row {
  uint64_t ticks;  // 10,000 ticks a millisecond
  const wchar_t* expected;  // nullptr: nothing written
};

TEST_F(ScopedDurationTest, WritesScopesOfFiveMillisecondsOrMore) {
  // 49999 ticks are 4.9999 ms and must not round up to 5. The last row exceeds 2^32 ticks
  // (4,294,967,296).
  const Row rows[] = {
      {30000, nullptr},
      {49999, nullptr},
      {50000, L"DURATION: 5 ms : scope"},
      {70000, L"DURATION: 7 ms : scope"},
      // Long scopes are measured in 64 bits and do not wrap.
      {100000000, L"DURATION: 10000 ms : scope"},
      {6000000000ull, L"DURATION: 600000 ms : scope"},
  };
  for (const Row& row : rows) {
    g_lines.clear();
    Scope(row.ticks, L"scope");
    if (!row.expected) {
      EXPECT_TRUE(g_lines.empty()) << row.ticks;
    } else {
      ASSERT_EQ(g_lines.size(), 1u) << row.ticks;
      EXPECT_EQ(g_lines[0].text, row.expected);
      EXPECT_EQ(g_lines[0].level, 0);
    }
  }
}

TEST_F(ScopedDurationTest, RealClockWithoutEnvironmentWritesNothingAndDoesNotCrash) {
  // Undoes what SetUp installed.
  cmn::ScopedDuration::SetClockForTesting(nullptr, nullptr);
  cmn::ScopedDuration::SetWriterForTesting(nullptr);
  { cmn::ScopedDuration duration(L"real"); }
  SUCCEED();
}

}  // namespace
