// The storage operation log on a real key storage: lines per operation, their
// time and fields, the one-second grouping on an injected clock, pending lines
// written on Stop, and the subscription ended when the logger goes.

#include <atomic>
#include <ctime>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "../support/FileCheckGate.h"
#include "core/TextConv.h"
#include "core/IDebugLog.h"
#include "storage/KeyStorage.h"
#include "storage/KeyStorageLogger.h"
#include "test_support.h"

// Stands outside the unnamed namespace below and names Note with its full qualification, since the
// using declarations come later.
STORAGE_REGISTER_VALUE_TYPE(BrainInitTest::Note);

namespace {

using BrainInitTest::LinesWith;
using BrainInitTest::MakeNote;
using BrainInitTest::TempFolder;
using BrainInitTest::WaitUntil;
using Storage::KeyStorageLogger;

// 2031-05-06 07:08:09.400 UTC in 100-ns units since 1970.
constexpr int64_t kT0 = (int64_t{1935990489} * 1000 + 400) * 10000;

// Builds the time text the log is expected to write, in the machine's own time zone, so the
// comparisons hold in whatever zone the test runs. strftime knows no milliseconds, so they are
// appended separately. For kT0, ticks / 10'000 is 1935990489400, and % 1000 leaves 400, giving the
// ending ".400".
std::string LocalText(int64_t ticks) {
  const time_t seconds = static_cast<time_t>(ticks / 10'000'000);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, "%Y/%m/%d %H:%M:%S", &tm);
  const int ms = static_cast<int>(ticks / 10'000 % 1000);
  char full[80];
  std::snprintf(full, sizeof full, "%s.%03d", buffer, ms);
  return full;
}

// Leaves the Id as MakeOperationInfo set it. Tests pass one returned object to several changes to
// keep them under one id, and call this again to get a separate operation.
std::shared_ptr<Storage::OperationInfo> Info(const std::wstring& initiator, const std::wstring& operation,
                                             const std::wstring& details) {
  auto info = Storage::MakeOperationInfo();
  info->Initiator = initiator;
  info->Operation = operation;
  info->Details = details;
  return info;
}

// The logger's clock lambda captures the fixture and reads now_. Members are destroyed in reverse
// order of declaration, so logger_ has to stay below now_: the fixture then gives up its logger
// while the clock is still alive.
class OperationLogTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.Path().empty());
    // Set before Start, so no operation is stamped by another clock. now_ is atomic because the
    // logger's thread reads it while a test moves it.
    logger_->SetClock([this] { return now_.load(); });
  }

  void StartLogger() {
    KeyStorageLogger::Settings settings;
    settings.Folder = folder_.WidePath();
    settings.Name = L"operation_log";
    settings.RetentionDays = 365;
    settings.TotalBytesLimit = 0;
    logger_->Start(storage_, settings);
    ASSERT_TRUE(logger_->IsRunning());
  }

  std::vector<std::string> Lines() { return LinesWith(folder_.Path(), " @ "); }

  TempFolder folder_;
  std::atomic<int64_t> now_{kT0};
  std::shared_ptr<Storage::KeyStorage> storage_ = Storage::KeyStorage::Create();
  std::shared_ptr<KeyStorageLogger> logger_ = KeyStorageLogger::Create();
};

TEST_F(OperationLogTest, FormatLineJoinsTimeAndFirstInfo) {
  KeyStorageLogger::PendingOperation operation;
  // The third number, 0, does not appear in the text; the day is the fourth, 5. Month, day and
  // time are padded to two digits and milliseconds to three, so 9 becomes "009". Without changes
  // the three fields are empty but their separators stay.
  operation.FirstSeen = UnpackedValue{2024, 3, 0, 5, 6, 7, 8, 9};
  EXPECT_EQ(KeyStorageLogger::FormatLine(operation), L"2024/03/05 06:07:08.009 @  @  @ ");
  Storage::NotifyStruct bare;
  Storage::NotifyStruct first;
  first.OperationInfo = Info(L"user", L"Set", L"why");
  Storage::NotifyStruct second;
  second.OperationInfo = Info(L"other", L"Other", L"");
  // The change without operation info is passed over, and the first one that has it supplies all
  // three fields; "other" is ignored.
  operation.Changes = {bare, first, second};
  EXPECT_EQ(KeyStorageLogger::FormatLine(operation), L"2024/03/05 06:07:08.009 @ user @ Set @ why");
}

struct OperationCase {
  const char* name;
  std::function<void(Storage::IKeyStorage&)> act;
  std::vector<std::string> expected;  // line endings after the time
};

TEST_F(OperationLogTest, OperationsGiveOneLineEach) {
  const std::vector<OperationCase> cases = {
      {"three keys in one call give one line",
       [](Storage::IKeyStorage& s) {
         s.SetValues({{L"a", MakeNote(L"1")}, {L"b", MakeNote(L"2")}, {L"c", MakeNote(L"3")}},
                     Info(L"alice", L"Batch", L"three"));
       },
       {" @ alice @ Batch @ three"}},
      {"delete all is a system operation",
       [](Storage::IKeyStorage& s) {
         // Gives DeleteAllValues something to delete. Loading adds no line itself, so the one
         // expected line comes from the deletion.
         s.LoadValue(L"x", MakeNote(L"x"));
         s.DeleteAllValues();
       },
       {" @ System @ KeyStorage::DeleteAllValues @ "}},
      {"loading and unattributed stores give no line",
       [](Storage::IKeyStorage& s) {
         s.LoadValue(L"x", MakeNote(L"x"));
         s.SetValue(L"y", MakeNote(L"y"), nullptr);
       },
       {}},
      {"changes under one id join its line",
       [](Storage::IKeyStorage& s) {
         auto info = Info(L"bob", L"Twice", L"");
         s.SetValue(L"p", MakeNote(L"1"), info);
         s.SetValue(L"q", MakeNote(L"2"), info);
       },
       {" @ bob @ Twice @ "}},
  };
  // Each case has its own folder, storage and logger, so lines of one case cannot be counted in
  // the next. The fixture's logger is not started here.
  for (const OperationCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    auto storage = Storage::KeyStorage::Create();
    auto logger = KeyStorageLogger::Create();
    // The clock stands still, so no operation grows old enough to be written by age. Stop writes
    // them, and each line carries the time of kT0.
    logger->SetClock([] { return kT0; });
    logger->Start(storage, {folder.WidePath(), L"operation_log", 365, 0});
    c.act(*storage);
    logger->Stop();
    const std::vector<std::string> lines = LinesWith(folder.Path(), " @ ");
    // Must be an ASSERT: the loop below indexes c.expected by the number of lines found.
    ASSERT_EQ(lines.size(), c.expected.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], LocalText(kT0) + c.expected[i]);
  }
}

TEST_F(OperationLogTest, SeparateIdsGiveLinesInIdOrder) {
  StartLogger();
  auto first = Info(L"one", L"Op", L"");
  auto second = Info(L"two", L"Op", L"");
  storage_->SetValue(L"a", MakeNote(L"1"), first);
  storage_->SetValue(L"b", MakeNote(L"2"), second);
  logger_->Stop();
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  // The ids are compared rather than taken as rising, because the order of the lines follows the
  // ids and not the order of the calls.
  const bool firstIdLower = first->Id < second->Id;
  EXPECT_NE(lines[0].find(firstIdLower ? "@ one @" : "@ two @"), std::string::npos);
  EXPECT_NE(lines[1].find(firstIdLower ? "@ two @" : "@ one @"), std::string::npos);
}

// Real time only gives the logger's thread a chance to look; the age of a line is measured on
// now_. That is why 1.5 real seconds pass without a line while now_ stands at 0.9 s.
TEST_F(OperationLogTest, LineWaitsOneSecondOfItsOwnClockAndKeepsFirstTime) {
  StartLogger();
  auto info = Info(L"carol", L"Slow", L"d");
  storage_->SetValue(L"a", MakeNote(L"1"), info);
  now_ += 9'000'000;  // 0.9 s later: joins the same line
  storage_->SetValue(L"b", MakeNote(L"2"), info);
  // The logger thread looks at least once a second; the operation is young.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_TRUE(logger_->GetOperationLog());
  EXPECT_TRUE(Lines().empty());

  // Exactly the delay after the first change, though later than the second by less than that. The
  // line is due now only if its age counts from the first change and an age equal to the delay is
  // enough.
  now_ = kT0 + KeyStorageLogger::kLineDelayTicks;
  // Written by the thread (its own debug log writes it out soon after).
  EXPECT_TRUE(WaitUntil([&] { return Lines().size() == 1; }));
  // A later change under the same id opens a new line.
  storage_->SetValue(L"c", MakeNote(L"3"), info);
  // The clock has not moved since the third change, so its line is still pending and Stop has to
  // write it, stamped with the later time.
  logger_->Stop();
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], LocalText(kT0) + " @ carol @ Slow @ d");
  EXPECT_EQ(lines[1], LocalText(kT0 + KeyStorageLogger::kLineDelayTicks) + " @ carol @ Slow @ d");
}

TEST_F(OperationLogTest, StopWritesPendingLines) {
  StartLogger();
  // Info is called anew in each pass, so the five changes have five ids and are not joined into
  // one line.
  for (int i = 0; i < 5; ++i) storage_->SetValue(L"k" + std::to_wstring(i), MakeNote(L"v"), Info(L"i", L"Op", L""));
  logger_->Stop();  // the clock never moved: every line is still pending
  EXPECT_EQ(Lines().size(), 5u);
  EXPECT_FALSE(logger_->IsRunning());
  EXPECT_FALSE(logger_->GetOperationLog());
}

TEST_F(OperationLogTest, StartTwiceKeepsFirstSettings) {
  StartLogger();
  TempFolder other;
  // A Start while running is ignored as a whole: the line still goes to the first folder and
  // nothing reaches the other one.
  logger_->Start(storage_, {other.WidePath(), L"other", 1, 1});
  storage_->SetValue(L"a", MakeNote(L"1"), Info(L"x", L"Op", L""));
  logger_->Stop();
  EXPECT_EQ(Lines().size(), 1u);
  EXPECT_TRUE(LinesWith(other.Path(), " @ ").empty());
}

TEST_F(OperationLogTest, DestructionEndsTheSubscription) {
  StartLogger();
  // No Stop comes first, so the destruction itself has to end the subscription. The storage lives
  // on in the fixture.
  logger_.reset();
  // The logger's slot is free again, and changes reach nobody.
  int calls = 0;
  // Index 0 is the slot the logger held; a subscription left behind would push this one to a
  // higher index.
  EXPECT_EQ(storage_->SubscribeAll([&](const std::vector<Storage::NotifyStruct>&) { ++calls; }), 0u);
  storage_->SetValue(L"a", MakeNote(L"1"), Info(L"x", L"Op", L""));
  EXPECT_EQ(calls, 1);
}

TEST_F(OperationLogTest, StopThenStartAgainLogs) {
  StartLogger();
  logger_->Stop();
  StartLogger();
  storage_->SetValue(L"a", MakeNote(L"1"), Info(L"again", L"Op", L""));
  logger_->Stop();
  EXPECT_EQ(Lines().size(), 1u);
}

TEST_F(OperationLogTest, MakesItsFolderAgainWhenItIsRemoved) {
  StartLogger();
  std::shared_ptr<IDebugLog> log = logger_->GetOperationLog();
  ASSERT_TRUE(log);
  TestSupport::FileCheckGate gate;
  log->AddSink(&gate);
  log->Write(TestSupport::FileCheckGate::kText);
  const std::string gateText = cmn::WideToUtf8(TestSupport::FileCheckGate::kText);
  // Removing the folder only counts as a loss once the log has really written there, so the test
  // waits for the entry to reach a file.
  ASSERT_TRUE(WaitUntil([&] { return !LinesWith(folder_.Path(), gateText).empty(); }));
  std::filesystem::remove_all(folder_.Path());
  // Nobody makes the folder again; each edit's line is due at the next one.
  uint64_t edits = 0;
  // The condition does work each time it is polled: it makes one edit under a new id, then moves
  // the clock by the full delay so that this edit is due. edits therefore ends as the number of
  // edits made, which the final sum needs.
  const bool back = WaitUntil(
      [&] {
        storage_->SetValue(L"k" + std::to_wstring(edits), MakeNote(L"v"),
                           Info(L"editor", L"Edit", L"edit " + std::to_wstring(edits)));
        ++edits;
        now_ += KeyStorageLogger::kLineDelayTicks;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return !LinesWith(folder_.Path(), " @ editor @ ").empty();
      },
      std::chrono::seconds(20));
  // Gives up the test's own reference, so that it does not keep the log alive beyond Stop.
  log.reset();
  // Comes before the check of back, so the logger is stopped in either case and pending edits are
  // written before the lines are counted.
  logger_->Stop();
  ASSERT_TRUE(back) << "no line of an edit since the folder was removed";
  // Every line is an operation line, also the one that counts the lines lost
  // meanwhile (the gate's entry and the edits before the folder was back).
  const std::regex proper(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3} @ [^@]* @ [^@]* @ [^@]*)");
  const std::regex count(R"(@ System @ KeyStorageLogger @ Debug log: (\d+) entries not written \(No such file or directory\)$)");
  uint64_t counted = 0;
  uint64_t kept = 0;
  for (const std::string& line : Lines()) {
    EXPECT_TRUE(std::regex_match(line, proper)) << line;
    std::smatch m;
    if (std::regex_search(line, m, count))
      counted += std::stoull(m[1]);
    else if (line.find(" @ editor @ Edit @ edit ") != std::string::npos)
      ++kept;
  }
  EXPECT_GT(counted, 0u);
  // Nothing may vanish uncounted or be counted twice; the 1 is the gate's entry. With 7 edits of
  // which 4 were kept, the counting lines must add up to 4: three edits and the gate's entry, and
  // 4 + 4 = 7 + 1.
  EXPECT_EQ(counted + kept, edits + 1);
}

}  // namespace
