// Usage counters: registration messages, counting, switching off through the
// log streams, and the statistics report.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "diag/DebugLog.h"
#include "diag/UsageCounters.h"
#include "test_support.h"

namespace diag_test {
namespace {

using cmn::UsageCounterManager;

// A log that writes at once into a sink, and no files.
struct Fixture {
  // Synchronous writing lets the tests read the sink straight after a call, without waiting.
  Fixture() {
    DebugLogSettings s;
    s.DebugLogName = L"counters";
    s.WriteToDisk = false;
    s.Synchronous = true;
    log = CDebugLog::CreateWithSettings(s, nullptr);
    log->AddSink(&sink);
  }
  // Leaves out the "check for log-id" entries, so that the tests can compare exact lists and
  // counts of the counter messages.
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const auto& t : sink.Texts())
      if (t.find(L"check for log-id") == std::wstring::npos) texts.push_back(cmn::WideToUtf8(t));
    return texts;
  }
  // Declared before the log so that it is destroyed after it: the log holds a raw pointer to this
  // sink.
  CollectingSink sink;
  std::shared_ptr<IDebugLog> log;
};

TEST(UsageCounters, RegistrationCreatesFindsAndReassigns) {
  Fixture f;
  auto manager = UsageCounterManager::CreateWithLog(f.log);
  // The odd start values tell the cases apart: 77 must be reset to 0 by registration, while 5 must
  // survive because its variable is never adopted.
  std::atomic<int32_t> audio{77}, other{5}, video{0};
  size_t audioIndex = 0, otherIndex = 0, videoIndex = 0;
  // An index of 0 means not registered yet; the manager writes back the slot it assigned, counting
  // from 1.
  manager->RegisterCounter("AudioBuffer", &audio, &audioIndex);
  EXPECT_EQ(audioIndex, 1u);
  EXPECT_EQ(audio.load(), 0);
  manager->IncrementCounter(audioIndex);
  manager->IncrementCounter(audioIndex);
  manager->RegisterCounter("AudioBuffer", &audio, &audioIndex);  // same index: exists
  EXPECT_EQ(audioIndex, 1u);
  // The name is already taken by another variable, so the caller just gets index 1 and its own
  // variable is left out of the counting.
  manager->RegisterCounter("AudioBuffer", &other, &otherIndex);  // another class, same name
  EXPECT_EQ(otherIndex, 1u);
  manager->IncrementCounter(otherIndex);  // counts the first registrant's variable
  // Two increments before the duplicate registration and one through otherIndex make 3, all in the
  // first registrant's variable.
  EXPECT_EQ(audio.load(), 3);
  EXPECT_EQ(other.load(), 5);
  // Slot 1 belongs to "AudioBuffer", so the stale index is rejected by name and "Video" gets the
  // next free slot, 2.
  videoIndex = 1;  // wrong name at that index
  manager->RegisterCounter("Video", &video, &videoIndex);
  EXPECT_EQ(videoIndex, 2u);
  // Only two slots are in use, so 9 is rejected by range and replaced with 3.
  size_t bogus = 9;
  manager->RegisterCounter("Frames", &video, &bogus);  // out of range
  EXPECT_EQ(bogus, 3u);
  // A reassignment logs two lines: the first shows the index passed in, the second the slot
  // created in its place.
  const std::vector<std::string> expected = {
      "<> RegisterCounter: Create usage counter \"AudioBuffer\" [1] = 0",
      "<> RegisterCounter: Usage counter exists \"AudioBuffer\" [1] = 2",
      "<> RegisterCounter: Duplicate usage counter \"AudioBuffer\" [1] = 2",
      "<> RegisterCounter: Invalid usage counter index or name mismatch \"Video\" [1]; reassign",
      "<> RegisterCounter: Create usage counter \"Video\" [2] = 0",
      "<> RegisterCounter: Invalid usage counter index or name mismatch \"Frames\" [9]; reassign",
      "<> RegisterCounter: Create usage counter \"Frames\" [3] = 0",
  };
  EXPECT_EQ(f.Texts(), expected);
}

TEST(UsageCounters, InvalidIndicesAreReportedAndIgnored) {
  Fixture f;
  auto manager = UsageCounterManager::CreateWithLog(f.log);
  std::atomic<int32_t> a{0}, b{0}, c{0};
  size_t ia = 0, ib = 0, ic = 0;
  manager->RegisterCounter("A", &a, &ia);
  manager->RegisterCounter("B", &b, &ib);
  manager->RegisterCounter("C", &c, &ic);
  // Three counters exist, so 4 and 5 are out of range and reported. Index 0 and kCountingOff are
  // ignored silently, which leaves three registration texts plus two reports.
  manager->IncrementCounter(5);
  manager->DecrementCounter(4);
  manager->IncrementCounter(0);
  manager->IncrementCounter(UsageCounterManager::kCountingOff);
  manager->DecrementCounter(ic);
  // A valid decrement is not held at zero.
  EXPECT_EQ(c.load(), -1);
  const auto texts = f.Texts();
  ASSERT_EQ(texts.size(), 5u);
  // These messages print the index less one, so the 5 passed in appears as [4] and the 4 as [3],
  // unlike the registration messages.
  EXPECT_EQ(texts[3], "<> IncrementCounter: Invalid usage counter index [4]; increment ignored");
  EXPECT_EQ(texts[4], "<> DecrementCounter: Invalid usage counter index [3]; decrement ignored");
}

TEST(UsageCounters, StreamStatesSwitchCountingOff) {
  struct Row {
    const wchar_t* stream;
    bool state;
    bool counting;
  };
  // Switching off a counter's own stream or the statistics stream stops the counting; another
  // counter's stream has no effect on this one.
  const Row rows[] = {
      {L"counter.AudioBuffer", false, false},
      {L"UsageCounters-Stat", false, false},
      {L"counter.AudioBuffer", true, true},
      {L"counter.Other", false, true},
  };
  for (const Row& row : rows) {
    Fixture f;
    // Set before the registration, since that is where the state shows: a switched-off counter
    // receives kCountingOff as its index, and later increments through it do nothing.
    f.log->SetLogStreamState(row.stream, row.state);
    auto manager = UsageCounterManager::CreateWithLog(f.log);
    std::atomic<int32_t> counter{0};
    size_t index = 0;
    manager->RegisterCounter("AudioBuffer", &counter, &index);
    manager->IncrementCounter(index);
    if (row.counting) {
      EXPECT_EQ(index, 1u);
      EXPECT_EQ(counter.load(), 1);
    } else {
      EXPECT_EQ(index, UsageCounterManager::kCountingOff);
      EXPECT_EQ(counter.load(), 0);
      EXPECT_TRUE(f.Texts().empty());
    }
  }
}

TEST(UsageCounters, ReportListsNonZeroCountersOnly) {
  Fixture f;
  auto manager = UsageCounterManager::CreateWithLog(f.log);
  std::atomic<int32_t> a{0}, b{0};
  size_t ia = 0, ib = 0;
  manager->RegisterCounter("A", &a, &ia);
  manager->RegisterCounter("B", &b, &ib);
  // The registration messages are in the sink as well, so the report is measured from this count
  // on.
  const size_t registered = f.Texts().size();
  EXPECT_TRUE(manager->ReportForTesting());
  EXPECT_EQ(f.Texts().size(), registered);  // all zero: not even the header
  manager->IncrementCounter(ib);
  manager->IncrementCounter(ib);
  EXPECT_TRUE(manager->ReportForTesting());
  const auto texts = f.Texts();
  // Two more texts: the header and the line for "B", which stands at 2. "A" is still 0 and gets no
  // line.
  ASSERT_EQ(texts.size(), registered + 2);
  EXPECT_EQ(texts[registered], "<> Usage counter statistics <> ");
  EXPECT_EQ(texts[registered + 1], "STATISTICS: <> -- counter \"B\" = 2");
}

TEST(UsageCounters, ReportStopsWhenStatisticsAreSwitchedOff) {
  Fixture f;
  auto manager = UsageCounterManager::CreateWithLog(f.log);
  std::atomic<int32_t> a{0};
  size_t ia = 0;
  manager->RegisterCounter("A", &a, &ia);
  // Makes the counter non-zero, so an empty report below can only come from the stream being off.
  manager->IncrementCounter(ia);
  f.log->SetLogStreamState(L"UsageCounters-Stat", false);
  const size_t before = f.Texts().size();
  // False tells that reporting has stopped; a report with nothing to list still returns true, as
  // in the test above.
  EXPECT_FALSE(manager->ReportForTesting());
  EXPECT_EQ(f.Texts().size(), before);
}

// Threads of this process with the given name (the process environment has
// a manager and a thread of its own).
size_t ThreadsNamed(const std::string& name) {
  size_t count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    // Linux lists each thread as a folder whose comm file holds its name, cut to 15 characters. A
    // thread that ends during the walk just fails to open or read and is not counted.
    std::ifstream comm(task.path() / "comm");
    std::string text;
    if (std::getline(comm, text) && text == name) ++count;
  }
  return count;
}

TEST(UsageCounters, DestroyingTheManagerEndsItsThread) {
  Fixture f;
  // A baseline rather than zero, because other managers in the process may have threads of the
  // same name.
  const size_t before = ThreadsNamed("UsageCounters");
  for (int i = 0; i < 3; ++i) {
    auto manager = UsageCounterManager::CreateWithLog(f.log);
    std::atomic<int32_t> a{0};
    size_t ia = 0;
    manager->RegisterCounter("A", &a, &ia);
    // Started (and named) by now at the latest.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The new thread may take a moment to start and take its name, so poll for it. The deadline
    // turns a missing thread into a failed ASSERT instead of a hang.
    while (ThreadsNamed("UsageCounters") != before + 1 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(ThreadsNamed("UsageCounters"), before + 1);
    // Destroys the manager while its counter variable still exists, and early enough to count the
    // threads in the same round.
    manager.reset();
    // The destructor returns only once its thread has ended.
    EXPECT_EQ(ThreadsNamed("UsageCounters"), before) << "round " << i;
  }
}

}  // namespace
}  // namespace diag_test
