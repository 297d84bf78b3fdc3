/*
 * Drives the diagnostic records (period trigger, error state, refusal pace, duration and value
 * statistics, debouncer) through fixed sequences and compares the results with exact values and
 * log lines. Time is moved by hand: a test feeds a record, advances or sets the stopped clock,
 * then checks what the record returns, appends to a failure or writes to the log. The clock, the
 * log and the refusal pace are process-wide, so the fixture installs them before a test and takes
 * them out afterwards. Where many inputs follow the same path, a table of cases runs through one
 * loop.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/ProcessLogRegistry.h"
#include "diag/RefusalPace.h"
#include "diag/Statistics.h"
#include "diag/StatisticsClock.h"
#include "diag/StatisticsLog.h"
#include "RecordingLog.h"

namespace {

// 2024-03-05 14:03:07 UTC, in 100-ns units since 1970.
constexpr int64_t kT0 = 1709647387LL * 10000000;
constexpr uint64_t kMinute = 60000;  // ms

// Every test gets a stopped clock, UTC local time and a recording log that
// receives both the statistics lines and unchecked failures.
class StatisticsTest : public ::testing::Test {
 protected:
  // The time zone comes first because the expected lines hold local times such as 14:03:07, which
  // match kT0 in UTC; tzset makes the C library read the new TZ. The refusal pace is cleared so
  // that a key used by an earlier test cannot hold back a line in this one.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    diag::SetStatisticsClock(&clock_);
    diag::SetStatisticsLog(log_);
    cmn::detail::PublishProcessLog(log_);
    diag::ResetRefusalPace();
  }
  // Undoes SetUp in reverse order. The clock was handed over as a plain pointer to a member of the
  // fixture, so it has to be withdrawn before the fixture is destroyed.
  void TearDown() override {
    diag::ResetRefusalPace();
    cmn::detail::PublishProcessLog(nullptr);
    diag::SetStatisticsLog(nullptr);
    diag::SetStatisticsClock(nullptr);
  }
  diag::ManualStatisticsClock clock_{kT0};
  std::shared_ptr<RecordingLog> log_ = std::make_shared<RecordingLog>();
};

// --- PeriodTrigger ------------------------------------------------------------

TEST_F(StatisticsTest, PeriodTriggerWholeMinutes) {
  // A period of 0 is raised to 1, so both rounds expect the same behaviour.
  for (unsigned period : {0u, 1u}) {
    // The first round leaves the clock at 14:04:02; setting it back makes the 50 s and 5 s steps
    // fall on the same sides of the minute again.
    clock_.SetSystemTime100ns(kT0);  // 07 s into a minute
    PeriodTrigger trigger(period);
    EXPECT_EQ(trigger.GetPeriod(), 1u);
    EXPECT_FALSE(trigger.IsNewPeriod()) << "the first call only starts the period";
    clock_.AdvanceMs(50000);  // 57 s: same minute
    EXPECT_FALSE(trigger.IsNewPeriod());
    clock_.AdvanceMs(5000);  // next minute
    EXPECT_TRUE(trigger.IsNewPeriod());
    EXPECT_FALSE(trigger.IsNewPeriod());
  }
}

TEST_F(StatisticsTest, PeriodTriggerLongerPeriodsAlignToMultiples) {
  // kT0 is minute 28494123 since 1970; with 5-minute periods the next one
  // starts at minute 28494125.
  PeriodTrigger trigger(5);
  EXPECT_FALSE(trigger.IsNewPeriod());
  clock_.AdvanceMs(kMinute);  // minute ...124
  EXPECT_FALSE(trigger.IsNewPeriod());
  clock_.AdvanceMs(kMinute);  // minute ...125
  EXPECT_TRUE(trigger.IsNewPeriod());
  // Periods are cut where the minute number is a multiple of five, not five minutes after the
  // first call: the change above came after two minutes. Minute 28494129 still belongs to the
  // period begun at 28494125, and 28494130 opens the next.
  clock_.AdvanceMs(4 * kMinute);  // minute ...129
  EXPECT_FALSE(trigger.IsNewPeriod());
  clock_.AdvanceMs(kMinute);
  EXPECT_TRUE(trigger.IsNewPeriod());
}

// --- ErrorState ---------------------------------------------------------------

ErrInfo Fail() {
  // Makes a failure that is not yet marked checked. Unless a record or the test marks it, it is
  // written to the log when it is destroyed.
  ERRINFO(ei);
  return ei.SetAppError(L"send failed");
}

TEST_F(StatisticsTest, ErrorStateTransitionsAndOneMinuteDamping) {
  ErrorState state(L"Uplink");
  EXPECT_TRUE(state.IsOk());
  struct Step {
    bool fail;
    uint64_t advanceMsBefore;
    const wchar_t* appended;  // text appended to the failure, or null
    bool checked;             // failure marked checked
  };
  // The first failure is written as Ok->Error. The next four follow within 4 s, so they are
  // counted but marked checked, which keeps them out of the log. The sixth comes two minutes later
  // and is written with ErrCount = 6, a number that includes the four silent ones; the seventh
  // falls within the minute of the sixth.
  const std::vector<Step> steps = {
      {true, 0, L"ErrState: Ok->Error, Info='Uplink', ErrCount = 1", false},
      {true, 1000, nullptr, true},
      {true, 1000, nullptr, true},
      {true, 1000, nullptr, true},
      {true, 1000, nullptr, true},
      {true, 2 * kMinute, L"ErrState: Error->Error, Info='Uplink', ErrCount = 6", false},
      {true, 1000, nullptr, true},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    clock_.AdvanceMs(steps[i].advanceMsBefore);
    ErrInfo r = Fail();
    state.SetState(r);
    EXPECT_EQ(r.IsChecked(), steps[i].checked) << i;
    const std::wstring& text = r.GetText();
    if (steps[i].appended) {
      EXPECT_NE(text.find(steps[i].appended), std::wstring::npos) << i << ": " << text;
      // Searching backwards from position 0 can match only at the start, so this proves that the
      // transition text is added behind the original message and does not replace it.
      EXPECT_EQ(text.rfind(L"send failed", 0), 0u) << text;
    } else {
      EXPECT_EQ(text, L"send failed") << i;
    }
    // Has to come after the comparison with the expected mark. It keeps a written failure from
    // logging itself when r is destroyed at the end of the round.
    r.SetChecked();
    EXPECT_FALSE(state.IsOk());
  }
  EXPECT_EQ(state.GetErrorCount(), 7u);
  log_->Clear();

  ERRINFO(ok);
  // A success brings no failure text to append to, so the record writes the recovery line itself.
  // The line gives the count of the run that has just ended, damped failures included.
  state.SetState(ok);
  EXPECT_TRUE(state.IsOk());
  auto texts = log_->Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(L"ErrState: Error->OK, Info='Uplink', ErrCount = 7"), std::wstring::npos) << texts[0];
  EXPECT_NE(texts[0].find(L"ErrorState::SetState"), std::wstring::npos) << texts[0];

  state.SetState(ok);  // a second success writes nothing
  EXPECT_EQ(log_->Texts().size(), 1u);

  // This failure comes 1 s after the last written one, the sixth, and is written all the same: a
  // recovery ends the damping and the count starts again at 1.
  ErrInfo again = Fail();
  state.SetState(again);
  EXPECT_NE(again.GetText().find(L"Ok->Error, Info='Uplink', ErrCount = 1"), std::wstring::npos);
  again.SetChecked();
}

TEST_F(StatisticsTest, ErrorStateDroppedRepeatsAreNotLogged) {
  ErrorState state(L"X");
  for (int i = 0; i < 5; ++i) {
    ErrInfo r = Fail();
    state.SetState(r);
  }  // the first is dropped unchecked and logged; the other four are checked
  EXPECT_EQ(log_->Texts().size(), 1u);
  ERRINFO(ok);
  // Silent repeats do not silence the recovery; its line is the second text in the log.
  state.SetState(ok);
  EXPECT_EQ(log_->Texts().size(), 2u);
}

// Without a pace key each record keeps its own count and minute: records of
// the same name (every UDP socket's send state is "UdpSock::Send") do not
// silence each other, and one record whose failures vary in text writes its
// first failure and nothing else within the minute.
TEST_F(StatisticsTest, ErrorStatesOfTheSameNamePaceThemselves) {
  auto failWith = [](const std::wstring& text) {
    ERRINFO(ei);
    ei.SetAppError(text);
    return ei;
  };
  ErrorState first(L"UdpSock::Send");
  ErrorState second(L"UdpSock::Send");
  ErrInfo a = failWith(L"dest = 127.0.0.1:4000");
  first.SetState(a);
  // Five seconds lie well inside the minute opened by the first record's line, so b would come
  // back checked if the two records shared a pace by name.
  clock_.AdvanceMs(5000);
  ErrInfo b = failWith(L"dest = 127.0.0.1:4000");
  second.SetState(b);
  for (ErrInfo* r : {&a, &b}) {
    EXPECT_FALSE(r->IsChecked()) << cmn::WideToUtf8(r->GetText());
    EXPECT_NE(r->GetText().find(L"ErrState: Ok->Error, Info='UdpSock::Send', ErrCount = 1"), std::wstring::npos)
        << cmn::WideToUtf8(r->GetText());
    r->SetChecked();
  }

  log_->Clear();
  ErrorState varying(L"JsonTcpConnect");
  // The third text repeats the first and the others differ, yet one failure alone is written:
  // without a key the record goes by its own minute and not by the text.
  for (const wchar_t* text : {L"send failed: 11", L"send failed: 32", L"send failed: 11", L"closed"}) {
    clock_.AdvanceMs(1000);
    ErrInfo r = failWith(text);
    varying.SetState(r);
  }  // dropped: the written ones reach the log
  const std::vector<std::wstring> texts = log_->Texts();
  ASSERT_EQ(texts.size(), 1u) << "one record, one line a minute, whatever the texts";
  EXPECT_NE(texts[0].find(L"send failed: 11"), std::wstring::npos) << cmn::WideToUtf8(texts[0]);
  EXPECT_NE(texts[0].find(L"Ok->Error, Info='JsonTcpConnect', ErrCount = 1"), std::wstring::npos);
}

// A client that makes a new record for every attempt (one per move to the
// next server) still writes one line a minute for a server that fails the
// same way: the records of one server and reason share the pace, and a
// system error is known by its code, not by a text that names a handle.
TEST_F(StatisticsTest, ErrorStatesOfOneServerAndReasonShareOnePace) {
  auto failWith = [](int code, const std::wstring& text) {
    ERRINFO(ei);
    ei.SetSysError(code, text);
    return ei;
  };
  struct Row {
    const char* name;
    uint64_t advanceMsBefore;
    const wchar_t* server;
    int code;
    bool written;
  };
  // The advances add up to 0, 5, 10, 10, 10, 60 and 65 s. The sixth row is due exactly 60 s after
  // the first, since the silent rows at 5 and 10 s do not restart the period. The rows for
  // b.invalid and for code 111 are written at 10 s because a different server or code has a pace
  // of its own.
  const Row rows[] = {
      {"first failure", 0, L"a.invalid", -2, true},
      {"a new record, 5 s later", 5000, L"a.invalid", -2, false},
      {"another handle in the text", 5000, L"a.invalid", -2, false},
      {"another server", 0, L"b.invalid", -2, true},
      {"another reason", 0, L"a.invalid", 111, true},
      {"a minute after the first", 50000, L"a.invalid", -2, true},
      {"then paced again", 5000, L"a.invalid", -2, false},
  };
  int handle = 3;
  for (const Row& row : rows) {
    clock_.AdvanceMs(row.advanceMsBefore);
    // A fresh record in every round has no earlier failure of its own, so a checked result can
    // come only from the pace shared through the second argument and the error code.
    ErrorState state(L"JsonClient.A#0", std::wstring(L"JsonClient ") + row.server);
    ErrInfo r = failWith(row.code, L"socket " + std::to_wstring(++handle) + L" failed");
    state.SetState(r);
    EXPECT_EQ(!r.IsChecked(), row.written) << row.name;
    r.SetChecked();
  }
}

TEST_F(StatisticsTest, RefusalPaceKeysAndPeriod) {
  // A true answer starts the key's period at once, without waiting for the caller to write
  // anything. The repeat at the same moment is therefore refused, while another key is still free.
  EXPECT_TRUE(diag::LogRefusalNow(L"k"));
  EXPECT_FALSE(diag::LogRefusalNow(L"k"));
  EXPECT_TRUE(diag::LogRefusalNow(L"other"));
  clock_.AdvanceMs(59999);
  EXPECT_FALSE(diag::LogRefusalNow(L"k"));
  // This completes 60000 ms since the first true answer. The refusals in between did not push the
  // period back, so k is due again.
  clock_.AdvanceMs(1);
  EXPECT_TRUE(diag::LogRefusalNow(L"k"));
  diag::NoteRefusalLogged(L"k");
  clock_.AdvanceMs(59999);
  EXPECT_FALSE(diag::LogRefusalNow(L"k")) << "a line written on its own restarts the period";
  diag::SetRefusalPacePeriodMs(1000);
  clock_.AdvanceMs(1000);
  EXPECT_TRUE(diag::LogRefusalNow(L"k"));
  // With 1000 ms still in force, the call after another 1000 ms would return true; the refusal
  // shows that the longer period is back.
  diag::SetRefusalPacePeriodMs(0);
  clock_.AdvanceMs(1000);
  EXPECT_FALSE(diag::LogRefusalNow(L"k")) << "0 restores the minute";
}

// --- DurationStatistics -------------------------------------------------------

struct DurationCase {
  const char* name;
  // Divides max, avg and min as integers, after the average is formed: with 1000, intervals of
  // 1500 and 2500 average 2000, printed as 2, while the minimum 1500 is cut to 1.
  int divisor;
  // Multiplies the interval before the divisor is applied: with 0.5 and 10, an interval of 400
  // becomes 200 and is printed as 20.
  double scale;
  std::vector<std::pair<int64_t, int64_t>> intervals;  // AddInterval(start, end)
  const wchar_t* line;
};

TEST_F(StatisticsTest, DurationStatisticsLines) {
  // The ratio is the time covered by the intervals divided by the span from the first start to the
  // last end. In the plain case 5 + 20 + 2 = 27 over 52 - 10 = 42 gives 0.642857; intervals that
  // touch, as in the scaled case, give 1.
  const std::vector<DurationCase> cases = {
      {"nothing counted", 1, 1.0, {}, L"STATISTICS: X (ms): steps=0"},
      {"start 0 counts nothing", 1, 1.0, {{0, 500}}, L"STATISTICS: X (ms): steps=0"},
      {"divisor after the average", 1000, 1.0, {{1000, 2500}, {3000, 5500}},
       L"STATISTICS: X (ms): steps=2 max=2 at 14:03:07 avg=2 min=1 ratio=0.888889"},
      {"scale then divisor", 10, 0.5, {{100, 300}, {300, 700}},
       L"STATISTICS: X (ms): steps=2 max=20 at 14:03:07 avg=15 min=10 ratio=1.000000"},
      {"plain", 1, 1.0, {{10, 15}, {20, 40}, {50, 52}},
       L"STATISTICS: X (ms): steps=3 max=20 at 14:03:07 avg=9 min=2 ratio=0.642857"},
  };
  for (const auto& c : cases) {
    DurationStatistics stat(L"STATISTICS: X (ms)");
    stat.Init(c.divisor, c.scale);
    for (const auto& [start, end] : c.intervals) stat.AddInterval(start, end);
    std::wostringstream os;
    stat.PrintAndReset(os);
    EXPECT_EQ(os.str(), c.line) << c.name;
    EXPECT_EQ(stat.GetSteps(), 0u) << c.name;
  }
}

TEST_F(StatisticsTest, DurationStatisticsTimePointsAndReset) {
  DurationStatistics stat(L"STATISTICS: BrainEvents (ms)");
  // The first point has nothing to measure from, so three points make two intervals, 30 and 60.
  // Their average is 45 and the span from 100 to 190 is 90.
  stat.AddTimePoint(100);
  stat.AddTimePoint(130);
  clock_.AdvanceMs(2000);
  stat.AddTimePoint(190);  // 60: new max at 14:03:09
  // Passing false leaves the figures in place, so the line written by LogAndReset below can be
  // compared with this snapshot; true clears them.
  auto s = stat.TakeSnapshot(false);
  EXPECT_EQ(s.steps, 2u);
  EXPECT_EQ(s.min, 30);
  EXPECT_EQ(s.max, 60);
  EXPECT_EQ(s.avg, 45);
  EXPECT_EQ(s.span, 90);
  EXPECT_DOUBLE_EQ(s.ratio, 1.0);
  EXPECT_EQ(s.ToString(), L"STATISTICS: BrainEvents (ms): steps=2 max=60 at 14:03:09 avg=45 min=30 ratio=1.000000");

  stat.LogAndReset();
  auto entries = log_->Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].level, -1);
  EXPECT_EQ(entries[0].text, s.ToString());

  // The previous point survives the reset: the next point measures from 190.
  stat.AddTimePoint(200);
  s = stat.TakeSnapshot(true);
  EXPECT_EQ(s.steps, 1u);
  EXPECT_EQ(s.min, 10);
  EXPECT_EQ(s.span, 200);  // first point is 0 after the reset
  // Init forgets it.
  stat.Init(1, 1.0);
  // With the previous point forgotten, 500 just becomes the new starting point and no step is
  // counted.
  stat.AddTimePoint(500);
  EXPECT_EQ(stat.TakeSnapshot(false).steps, 0u);

  // Moves the starting point without counting a step: the next interval is 1250 - 1000 = 250, not
  // the 750 measured from 500.
  stat.SetTimePoint(1000);
  stat.AddTimePoint(1250);
  EXPECT_EQ(stat.TakeSnapshot(false).max, 250);
}

TEST_F(StatisticsTest, DurationSnapshotWithoutNameWritesNothing) {
  // A snapshot that was not taken from a record has no name and stays silent, whereas a named
  // record with nothing counted still gives a line with steps=0.
  DurationStatistics::Snapshot empty;
  std::wostringstream os;
  empty.WriteTo(os);
  EXPECT_EQ(os.str(), L"");
  empty.Log();
  EXPECT_TRUE(log_->Texts().empty());
}

// --- ValueStatistics ----------------------------------------------------------

struct ValueCase {
  const char* name;
  double scale;
  int precision;
  std::vector<uint64_t> values;
  const wchar_t* line;
};

TEST_F(StatisticsTest, ValueStatisticsLines) {
  // The precision applies to the average alone: 4.75 is rounded to 5 with precision 0, while max
  // and min stay whole numbers. With scale 0.5 the values 5, 1 and 9 become 2.5, 0.5 and 4.5, so
  // max and min are cut to 4 and 0 and the average is 7.5 / 3 = 2.5.
  const std::vector<ValueCase> cases = {
      {"none", 1.0, 0, {}, L"STATISTICS: Q: steps=0"},
      {"plain", 1.0, 0, {5, 1, 9, 4}, L"STATISTICS: Q: steps=4 max=9 at 14:03:07 avg=5 min=1"},
      {"precision", 1.0, 2, {5, 1, 9, 4}, L"STATISTICS: Q: steps=4 max=9 at 14:03:07 avg=4.75 min=1"},
      {"scaled", 0.5, 1, {5, 1, 9}, L"STATISTICS: Q: steps=3 max=4 at 14:03:07 avg=2.5 min=0"},
      {"above 32 bits", 1.0, 0, {6000000000ULL, 4000000000ULL},
       L"STATISTICS: Q: steps=2 max=6000000000 at 14:03:07 avg=5000000000 min=4000000000"},
  };
  for (const auto& c : cases) {
    ValueStatistics stat(L"STATISTICS: Q", c.scale, c.precision);
    for (uint64_t v : c.values) stat.AddValue(v);
    EXPECT_EQ(stat.TakeSnapshot(true).ToString(), c.line) << c.name;
    EXPECT_EQ(stat.TakeSnapshot(false).ToString(), L"STATISTICS: Q: steps=0") << c.name;
  }
}

TEST_F(StatisticsTest, ValueStatisticsFirstValueAfterResetStartsAfresh) {
  ValueStatistics stat(L"V", 1.0, 0);
  stat.AddValue(100);
  stat.AddValue(1);
  // Neither the 1 nor the 100 may linger after this: 50 has to become both min and max, and the
  // time of the maximum has to be that of the new value, one second after kT0.
  stat.Reset();
  clock_.AdvanceMs(1000);
  stat.AddValue(50);
  const auto s = stat.TakeSnapshot(false);
  EXPECT_EQ(s.steps, 1u);
  EXPECT_EQ(s.min, 50u);
  EXPECT_EQ(s.max, 50u);
  EXPECT_EQ(s.avg, 50.0);
  EXPECT_EQ(s.maxTime, static_cast<uint64_t>(kT0 + 10000000));
}

// --- StateDebouncer -----------------------------------------------------------

TEST_F(StatisticsTest, StateDebouncerDelays) {
  struct Step {
    uint64_t atMs;
    bool wanted;
    bool switched;
    bool state;
  };
  // Switching on takes 200 ms of unbroken demand, so 199 is too early and 200 switches. Switching
  // off takes 40 ms, from 260 to 300. The demand begun at 400 is cancelled by the false at 500, so
  // the wait runs anew from 550 and ends at 750, not at 600.
  const std::vector<Step> steps = {
      {0, true, false, false},   {100, true, false, false}, {199, true, false, false},
      {200, true, true, true},   {250, true, false, true},  {260, false, false, true},
      {300, false, true, false},  // off delay 40 ms
      // an Update of the current state restarts the wait
      {400, true, false, false}, {500, false, false, false}, {550, true, false, false},
      {749, true, false, false}, {750, true, true, true},
  };
  const uint64_t base = 5000;
  StateDebouncer debouncer(false);
  debouncer.SetDelays(200, 40);
  for (const auto& s : steps) {
    clock_.SetSteadyMs(base + s.atMs);
    // Update reports true just for the call that changes the state, so it has to run before
    // GetState is compared.
    EXPECT_EQ(debouncer.Update(s.wanted), s.switched) << s.atMs;
    EXPECT_EQ(debouncer.GetState(), s.state) << s.atMs;
  }
}

TEST_F(StatisticsTest, StateDebouncerWithoutDelaySwitchesAtOnce) {
  // SetDelays is not called, so an Update that differs from the state switches at once although
  // the clock stands still.
  StateDebouncer debouncer(true);
  EXPECT_FALSE(debouncer.Update(true));
  EXPECT_TRUE(debouncer.Update(false));
  EXPECT_FALSE(debouncer.GetState());
  EXPECT_TRUE(debouncer.Update(true));
}

}  // namespace
