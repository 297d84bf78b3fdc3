// The settings file: written with its defaults on first use, read back with
// typed fallbacks, and the log folder it leads to.

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "diag/DebugLog.h"
#include "json/JsonParser.h"
#include "json/JsonValue.h"
#include "test_support.h"

namespace diag_test {
namespace {

// Points TMPDIR at a folder of the test for the lifetime of the object.
class ScopedTmpDir {
 public:
  // Replaces the variable for the whole process, so each test keeps one of these alive while a log
  // is created. It is declared after the folder it points at, so the old value is back before that
  // folder object goes.
  explicit ScopedTmpDir(const std::string& path) {
    const char* old = std::getenv("TMPDIR");
    // The value is copied before setenv runs, because the pointer from getenv may no longer be
    // valid once the variable is changed.
    if (old) old_ = old, hadOld_ = true;
    setenv("TMPDIR", path.c_str(), 1);
  }
  // Puts back the earlier value. If there was none, the variable is removed, since an empty TMPDIR
  // is not the same as an unset one.
  ~ScopedTmpDir() {
    if (hadOld_)
      setenv("TMPDIR", old_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

 private:
  std::string old_;
  // Tells a variable that was unset from one that was set to an empty string; old_ is empty in
  // both cases.
  bool hadOld_ = false;
};

// Gives the tests the calls they make on the concrete class, such as GetLogFolder. The cast is
// unchecked, which holds because the logs passed in come from CDebugLog's own factories. The
// reference owns nothing, so the shared pointer must outlive it.
CDebugLog& AsCDebugLog(const std::shared_ptr<IDebugLog>& log) { return *static_cast<CDebugLog*>(log.get()); }

// The app folder starts without a settings file, so Create has to write one there, named after the
// log. The log itself goes under TMPDIR.
TEST(DebugLogSettingsFile, DefaultFileWrittenOnFirstUseWithExactKeysAndValues) {
  TempFolder app, tmp;
  ScopedTmpDir scoped(tmp.path());
  auto log = CDebugLog::Create(L"devemu", app.wpath().c_str());
  ASSERT_TRUE(log);
  EXPECT_EQ(log->GetSettingsFilePath(), app.wpath() + L"/devemu.log_settings.json");
  // Ends the log before its files are looked at.
  log.reset();

  const std::string text = ReadFile(app.Sub("devemu.log_settings.json"));
  ASSERT_FALSE(text.empty());
  JSON::Value root;
  ASSERT_TRUE(JSON::ParseUtf8(text, root));
  ASSERT_TRUE(root.IsObject());
  // A set compares the names whatever their order; the order in the file is checked on the raw
  // text further down.
  std::set<std::wstring> keys;
  for (const auto& [key, value] : root.GetMembers()) keys.insert(key);
  const std::set<std::wstring> expectedKeys = {L"LogFolderPath",  L"LogSegmentSize",   L"TotalBytesLimit",
                                               L"MaxDaysKeepAlive", L"LoggingLevel",   L"TimeLogging",
                                               L"ThreadIdLogging", L"UseFilesFilter", L"EntriesPerMinute",
                                               L"WriteToDisk",     L"LogStates"};
  EXPECT_EQ(keys, expectedKeys);  // no StackDumpInDebug
  EXPECT_EQ(root.At(L"LogFolderPath").AsWString(), tmp.wpath() + L"/");
  // One segment is 1024 * 1024 bytes, and the total limit below is 30 times that: 30 * 1048576 =
  // 31457280.
  EXPECT_EQ(root.At(L"LogSegmentSize").AsUInt64(), 1048576u);
  EXPECT_EQ(root.At(L"TotalBytesLimit").AsUInt64(), 31457280u);
  EXPECT_EQ(root.At(L"MaxDaysKeepAlive").AsUInt32(), 30u);
  EXPECT_EQ(root.At(L"LoggingLevel").AsInt32(), 2);
  EXPECT_EQ(root.At(L"EntriesPerMinute").AsUInt32(), 10000u);
  for (const wchar_t* flag : {L"TimeLogging", L"ThreadIdLogging", L"UseFilesFilter", L"WriteToDisk"}) {
    // The type is checked apart from the value, so that a flag stored as a number or a string does
    // not pass by being convertible to true.
    EXPECT_EQ(root.At(flag).GetType(), JSON::kTypeLiteral) << flag;
    EXPECT_TRUE(root.At(flag).AsBool()) << flag;
  }
  const JSON::Value& states = root.At(L"LogStates");
  ASSERT_TRUE(states.IsArray());
  ASSERT_EQ(states.Size(), 1u);
  // Each stream is an object of its own with a single member, name to state, inside the array.
  ASSERT_EQ(states.At(0).ItemCount(), 1u);
  EXPECT_EQ(states.At(0).At(L"TestLogStreamId").GetType(), JSON::kTypeLiteral);
  EXPECT_FALSE(states.At(0).At(L"TestLogStreamId").AsBool());

  // The file is compact JSON text in key order.
  EXPECT_EQ(text.find(' '), std::string::npos);
  EXPECT_LT(text.find("\"EntriesPerMinute\""), text.find("\"LogFolderPath\""));

  // The log went to <TMPDIR>/devemu.logs, one segment with a dated name.
  const auto files = ListNames(tmp.Sub("devemu.logs"));
  ASSERT_EQ(files.size(), 1u);
  // A matching name is "devemu-2025-01-31 12_30_05.123.log": the time has underscores where a
  // clock would have colons.
  EXPECT_TRUE(std::regex_match(files[0], std::regex(R"(devemu-\d{4}-\d\d-\d\d \d\d_\d\d_\d\d\.\d{3}\.log)")))
      << files[0];
}

// The run that writes the file must work with the same values it wrote, without waiting for a
// second start.
TEST(DebugLogSettingsFile, DefaultsAreInEffectAfterWritingTheFile) {
  TempFolder app, tmp;
  ScopedTmpDir scoped(tmp.path());
  auto log = CDebugLog::Create(L"prog", app.wpath().c_str());
  EXPECT_EQ(log->GetLoggingLevel(), 2);
  EXPECT_EQ(log->GetEntriesPerMinute(), 10000u);
  EXPECT_EQ(log->GetMaxDaysKeepAlive(), 30u);
  EXPECT_FALSE(log->GetStackDumpInDebug());
  // 1 means the stream is listed and off; a name that is not listed gives 0, and one that is on
  // gives 2.
  EXPECT_EQ(log->GetLogStreamState(L"TestLogStreamId"), 1);
  // The folder in the file ends with a slash, yet the joined path has just one slash before
  // "prog.logs".
  EXPECT_EQ(AsCDebugLog(log).GetLogFolder(), tmp.wpath() + L"/prog.logs");
}

TEST(DebugLogSettingsFile, ReadsEveryKeyAndTheStreamStates) {
  TempFolder app, logs;
  // The file must exist before Create, or defaults would be written in its place. The stream list
  // mixes plain booleans and numbers with a string, a bare 5, an object of two members and a
  // repeated A.Log, so that odd elements are seen not to spoil their neighbours.
  WriteFile(app.Sub("prog.log_settings.json"),
            "{\"LogFolderPath\":\"" + logs.path() +
                "\",\"LoggingLevel\":4,\"EntriesPerMinute\":7,\"MaxDaysKeepAlive\":3,"
                "\"StackDumpInDebug\":true,\"WriteToDisk\":false,"
                "\"LogStates\":[{\"A.Log\":true},{\"B.Log\":0},{\"C.Log\":\"yes\"},{\"D.State\":1},5,"
                "{\"x\":true,\"y\":true},{\"A.Log\":true}]}");
  auto log = CDebugLog::Create(L"prog", app.wpath().c_str());
  EXPECT_EQ(log->GetLoggingLevel(), 4);
  EXPECT_EQ(log->GetEntriesPerMinute(), 7u);
  EXPECT_EQ(log->GetMaxDaysKeepAlive(), 3u);
  // This key is absent from the file written by default, but it is honoured when somebody adds it.
  EXPECT_TRUE(log->GetStackDumpInDebug());
  EXPECT_EQ(AsCDebugLog(log).GetLogFolder(), logs.wpath() + L"/prog.logs");

  struct Row {
    const wchar_t* name;
    int state;
  };
  // The bare 5 and the two-member object set neither x nor y. They leave TestLogStreamId present
  // and off, so it answers 1 although the text never names it.
  const Row rows[] = {
      {L"A.Log", 2},           {L"B.Log", 1}, {L"C.Log", 1},  // a string value counts as off
      {L"D.State", 2},         {L"x", 0},     {L"y", 0},      // two members: malformed
      {L"TestLogStreamId", 1},                                // from the malformed elements
      {L"Unknown.Trace", 0},
  };
  for (const Row& row : rows) EXPECT_EQ(log->GetLogStreamState(row.name), row.state) << row.name;
  // The file was read, not rewritten.
  EXPECT_NE(ReadFile(app.Sub("prog.log_settings.json")).find("StackDumpInDebug"), std::string::npos);
}

// A bad value costs just its own key, and a broken file costs the lot; Create gives a working log
// in both cases.
TEST(DebugLogSettingsFile, BadValuesFallBackToTheirDefaults) {
  struct Row {
    const char* json;
    int level;
    unsigned perMinute;
    int testStreamState;
  };
  // The numbers fail in different ways: "high" has the wrong type, -5 is negative, 1.5 is not
  // whole, and 99999999999 is above 4294967295, the largest 32-bit unsigned value. The stream
  // state is 0 and not 1, because the default stream entry is not added when a file exists but
  // lacks a usable list.
  const Row rows[] = {
      {"not json at all", 2, 10000, 0},
      {"{\"LoggingLevel\":\"high\",\"EntriesPerMinute\":-5}", 2, 10000, 0},
      {"{\"LoggingLevel\":1.5,\"EntriesPerMinute\":99999999999}", 2, 10000, 0},
      {"{\"LogStates\":{\"TestLogStreamId\":true}}", 2, 10000, 0},  // not an array
      {"[1,2,3]", 2, 10000, 0},
  };
  for (const Row& row : rows) {
    // New folders for each row, so that no settings file or log of an earlier row is picked up.
    TempFolder app, tmp;
    ScopedTmpDir scoped(tmp.path());
    WriteFile(app.Sub("prog.log_settings.json"), row.json);
    auto log = CDebugLog::Create(L"prog", app.wpath().c_str());
    EXPECT_EQ(log->GetLoggingLevel(), row.level) << row.json;
    EXPECT_EQ(log->GetEntriesPerMinute(), row.perMinute) << row.json;
    EXPECT_EQ(log->GetLogStreamState(L"TestLogStreamId"), row.testStreamState) << row.json;
    // Unparsable or missing LogFolderPath: the temporary folder.
    EXPECT_EQ(AsCDebugLog(log).GetLogFolder(), tmp.wpath() + L"/prog.logs") << row.json;
  }
}

// A negative number forced into an unsigned type turns into a huge limit: -1 becomes
// 18446744073709551615 in 64 bits, which no log would reach. Such values must give the default
// instead.
TEST(DebugLogSettingsFile, SettingsThatWouldSwitchTheBoundsOffTakeTheDefaults) {
  struct Row {
    const char* json;
    uint64_t segment;
    uint64_t total;
    unsigned days;
    unsigned perMinute;
  };
  // Expected defaults come from a fresh settings object, so the table follows the struct if its
  // defaults change.
  const DebugLogSettings d;
  // The out-of-range rows sit right at the edge: 18446744073709551616 is one more than 64 bits
  // hold and 4294967296 one more than 32 bits hold, while 18446744073709551615 and 4294967295
  // still count as valid.
  const Row rows[] = {
      // Empty, as a crash or a full disk can leave it: a broken file.
      {"", d.LogSegmentSize, d.TotalBytesLimit, d.MaxDaysKeepAlive, d.EntriesPerMinute},
      {"{\"LogSegmentSize\":-1}", d.LogSegmentSize, d.TotalBytesLimit, d.MaxDaysKeepAlive, d.EntriesPerMinute},
      {"{\"TotalBytesLimit\":-1}", d.LogSegmentSize, d.TotalBytesLimit, d.MaxDaysKeepAlive, d.EntriesPerMinute},
      {"{\"MaxDaysKeepAlive\":-1}", d.LogSegmentSize, d.TotalBytesLimit, d.MaxDaysKeepAlive, d.EntriesPerMinute},
      {"{\"EntriesPerMinute\":-1}", d.LogSegmentSize, d.TotalBytesLimit, d.MaxDaysKeepAlive, d.EntriesPerMinute},
      {"{\"LogSegmentSize\":-9223372036854775808,\"TotalBytesLimit\":-2}", d.LogSegmentSize, d.TotalBytesLimit,
       d.MaxDaysKeepAlive, d.EntriesPerMinute},
      // Past each key's range.
      {"{\"LogSegmentSize\":18446744073709551616,\"TotalBytesLimit\":1e30}", d.LogSegmentSize, d.TotalBytesLimit,
       d.MaxDaysKeepAlive, d.EntriesPerMinute},
      {"{\"MaxDaysKeepAlive\":4294967296,\"EntriesPerMinute\":99999999999}", d.LogSegmentSize, d.TotalBytesLimit,
       d.MaxDaysKeepAlive, d.EntriesPerMinute},
      // In range, also the largest values and 0 (off): taken as written.
      {"{\"LogSegmentSize\":18446744073709551615,\"TotalBytesLimit\":0}", 18446744073709551615ull, 0,
       d.MaxDaysKeepAlive, d.EntriesPerMinute},
      {"{\"LogSegmentSize\":0,\"TotalBytesLimit\":5000,\"MaxDaysKeepAlive\":0,\"EntriesPerMinute\":4294967295}", 0,
       5000, 0, 4294967295u},
  };
  for (const Row& row : rows) {
    TempFolder app, tmp;
    ScopedTmpDir scoped(tmp.path());
    WriteFile(app.Sub("prog.log_settings.json"), row.json);
    auto log = CDebugLog::Create(L"prog", app.wpath().c_str());
    EXPECT_EQ(log->GetEntriesPerMinute(), row.perMinute) << row.json;
    EXPECT_EQ(log->GetMaxDaysKeepAlive(), row.days) << row.json;
    EXPECT_EQ(AsCDebugLog(log).GetLogFolder(), tmp.wpath() + L"/prog.logs") << row.json;
    // The two size limits are checked through the banner in the log file, so the log is ended
    // first and the file is complete when it is read.
    log.reset();
    // The banner shows what is in force.
    const auto files = ListNames(tmp.Sub("prog.logs"));
    ASSERT_EQ(files.size(), 1u) << row.json;
    const std::string text = ReadFile(tmp.Sub("prog.logs/" + files[0]));
    // The line end is part of the search, so the number must match to its last digit; an expected
    // 0 would otherwise also match a longer number that starts with 0.
    EXPECT_NE(text.find("Max total bytes in files   : " + std::to_string(row.total) + "\r\n"), std::string::npos)
        << row.json << "\n" << text;
    EXPECT_NE(text.find("Max bytes per log file     : " + std::to_string(row.segment) + "\r\n"), std::string::npos)
        << row.json;
  }
}

TEST(DebugLogSettingsFile, EmptyFileSendsTheLogToTheDefaultFolderNotTheCurrentOne) {
  TempFolder app, cwd, tmp;
  ScopedTmpDir scoped(tmp.path());
  const std::filesystem::path before = std::filesystem::current_path();
  // The current folder belongs to the whole process. From here until it is restored the test uses
  // EXPECT and no ASSERT, since an ASSERT would return early and leave later tests in this folder.
  std::filesystem::current_path(cwd.path());
  WriteFile(app.Sub("prog.log_settings.json"), "");
  auto log = CDebugLog::Create(L"prog", app.wpath().c_str());
  EXPECT_EQ(log->GetLoggingLevel(), 2);
  EXPECT_EQ(AsCDebugLog(log).GetLogFolder(), tmp.wpath() + L"/prog.logs");
  // The log ends while the current folder is still the test's own, so even a file opened late by a
  // relative path would show up there.
  log.reset();
  std::filesystem::current_path(before);
  EXPECT_TRUE(ListNames(cwd.path()).empty());
  const auto files = ListNames(tmp.Sub("prog.logs"));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].rfind("prog-", 0), 0u);
}

// Without a name the log takes that of the running program, so this test depends on the test
// binary being called diaglog_tests.
TEST(DebugLogSettingsFile, NameDefaultsToTheProgramFileName) {
  TempFolder app, tmp;
  ScopedTmpDir scoped(tmp.path());
  auto log = CDebugLog::Create(nullptr, app.wpath().c_str());
  EXPECT_EQ(AsCDebugLog(log).GetDebugLogName(), L"diaglog_tests");
  EXPECT_EQ(log->GetSettingsFilePath(), app.wpath() + L"/diaglog_tests.log_settings.json");
}

// A folder given through the settings object is used as it is, with no "<name>.logs" added below
// it, unlike the one read from a settings file.
TEST(DebugLogFolder, ExplicitFolderIsResolvedAgainstTheAppFolder) {
  TempFolder app;
  struct Row {
    std::wstring folder;
    std::wstring expected;
  };
  const std::wstring a = app.wpath();
  const Row rows[] = {
      {L".", a},
      {L"", a},
      {L"logs", a + L"/logs"},
      {L"logs/", a + L"/logs"},
      {L"sub/logs", a + L"/sub/logs"},
      {L"/var/x", L"/var/x"},
      {L"/var/x/", L"/var/x"},
      {L"\\share\\x", L"/share/x"},  // a backslash is a separator here
      {L"x", L"x"},                  // one character: unchanged
  };
  for (const Row& row : rows) {
    DebugLogSettings s;
    s.LogFolderPath = row.folder;
    s.DebugLogName = L"t";
    // Several rows name folders outside the test's own, such as /var/x. The resolved path is all
    // that matters here, so nothing needs to be written there.
    s.WriteToDisk = false;
    s.Synchronous = true;
    auto log = CDebugLog::CreateWithSettings(s, a.c_str());
    EXPECT_EQ(AsCDebugLog(log).GetLogFolder(), row.expected) << cmn::WideToUtf8(row.folder);
  }
}

}  // namespace
}  // namespace diag_test
