// A brain derived from Core::BaseBrain runs Init, Start, Stop and Deinit in a
// temporary program folder: its storage folders and files, the stored
// configuration and its effect on the next start, the operation log, the
// minute statistics, a damaged storage, and the threads left after Deinit.

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "../support/LogCapture.h"
#include "brain/BaseBrain.h"
#include "brain/BaseBrainConfig.h"
#include "brain/BaseController.h"
#include "brain/BrainFlagsEvent.h"
#include "brain/StartFailureReport.h"
#include "core/SimpleTimer.h"
#include "core/TextConv.h"
#include "brain/WatchDog.h"
#include "diag/ProcessStatistics.h"
#include "fs/Paths.h"
#include "json/JsonParser.h"
#include "json/JsonValue.h"
#include "storage/KeyStorageFiler.h"
#include "storage/KeyStorageLogger.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using BrainInitTest::LinesWith;
using BrainInitTest::MakeNote;
using BrainInitTest::NoteValue;
using BrainInitTest::ReadFile;
using BrainInitTest::TempFolder;
using BrainInitTest::WaitUntil;
using BrainInitTest::WriteFile;

constexpr char kConfigFile[] = "BaseBrainConfig-BaseBrainConfig.json";
const std::wstring kCorrupted = L"CANNOT READ STORAGE - JSON FILE(S) CORRUPTED";

std::wstring CannotParse(const std::string& path) {
  return L"Cannot parse JSON file '" + cmn::Utf8ToWide(path) + L"' because it contains syntax errors'";
}

class InitBrain : public Core::BaseBrain {
 public:
  explicit InitBrain(const Core::BaseBrainParams& params) : BaseBrain(params) {}
  ~InitBrain() override = default;

  using BaseBrain::AddController;

  Core::WatchDog* GetWatchDog() const { return watchDog_.get(); }
  int64_t GetStorageIndex() const { return storageIndex_; }
  // Before Init: quiet periods of the filer as short as `period`.
  void ShortenFilerQuietPeriod(std::chrono::milliseconds period) {
    std::dynamic_pointer_cast<Storage::KeyStorageFiler>(filer_)->SetQuietPeriod(period);
  }
  bool IsOperationLogRunning() const { return operationLogger_ && operationLogger_->IsRunning(); }
  bool GetFlag1() const { return brainFlag1_; }
  bool GetFlag2() const { return brainFlag2_; }
  // The report's value at `path` ('/'-separated), read on the brain thread.
  bool HasReportValue(const std::wstring& path) {
    bool found = false;
    DoVoidFuncSync([&] {
      const JSON::Value* node = &statisticCollector_->GetRoot();
      for (const std::wstring& part : cmn::SplitString(path, L'/')) {
        node = node->FindItem(part);
        if (!node) return;
      }
      found = node->FindItem(L"val") != nullptr;
    });
    return found;
  }
  std::wstring GetReportCaption(const std::wstring& path) {
    std::wstring caption;
    DoVoidFuncSync([&] {
      const JSON::Value* node = &statisticCollector_->GetRoot();
      for (const std::wstring& part : cmn::SplitString(path, L'/')) {
        node = node->FindItem(part);
        if (!node) return;
      }
      if (const JSON::Value* name = node->FindItem(L"name")) caption = name->AsWString();
    });
    return caption;
  }
};

class CountedController : public Core::BaseController {
 public:
  CountedController(int32_t id, std::vector<int32_t>* deleted) : BaseController(id), deleted_(deleted) {}
  ~CountedController() override { deleted_->push_back(GetId()); }

 private:
  std::vector<int32_t>* deleted_;
};

class BrainLifeCycleTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(app_.Path().empty()); }

  Core::BaseBrainParams Params() const {
    Core::BaseBrainParams params;
    params.AppFolder = app_.WidePath();
    return params;
  }

  std::string Storage(const std::string& name = "") const {
    return name.empty() ? app_.Sub("storage") : app_.Sub("storage") + "/" + name;
  }

  JSON::Value StoredConfig() const {
    JSON::Value record;
    EXPECT_TRUE(JSON::ParseUtf8(ReadFile(Storage(kConfigFile)), record));
    return record;
  }

  // A full run: Init, Start, `during` on another thread, Stop, Deinit.
  void Run(const Core::BaseBrainParams& params, const std::function<void(InitBrain&)>& during = nullptr) {
    InitBrain brain(params);
    ErrInfo init = brain.Init();
    ASSERT_TRUE(init.IsOk()) << cmn::WideToUtf8(init.ToString());
    ASSERT_TRUE(brain.Start().IsOk());
    if (during) during(brain);
    brain.Stop();
    brain.Deinit();
  }

  TempFolder app_;
};

TEST_F(BrainLifeCycleTest, LifeCycleMakesTheStorageFoldersAndStoresTheDefaultConfiguration) {
  Run(Params());
  EXPECT_TRUE(std::filesystem::is_directory(Storage()));
  EXPECT_TRUE(std::filesystem::is_directory(Storage("backup")));
  EXPECT_TRUE(std::filesystem::is_directory(Storage("copy")));
  EXPECT_FALSE(std::filesystem::exists(app_.Sub("operation_log")));  // off by default

  // Written by the filer before Deinit returned: main file, its twin, marker.
  const std::string main = ReadFile(Storage(kConfigFile));
  EXPECT_EQ(ReadFile(Storage(std::string("copy/") + kConfigFile)), main);
  EXPECT_EQ(ReadFile(Storage("copy/_transaction.state")), "{ \"transaction\": false }");

  const JSON::Value record = StoredConfig();
  EXPECT_EQ(record.At(L"type").AsWString(), L"BaseBrainConfig");
  EXPECT_EQ(record.At(L"key").AsWString(), L"BaseBrainConfig");
  const JSON::Value& value = record.At(L"value");
  EXPECT_EQ(value.ItemCount(), 7u);
  EXPECT_FALSE(value.At(L"OperationLogEnabled").AsBool());
  EXPECT_EQ(value.At(L"OperationLogRetentionDays").AsUInt32(), 365u);
  EXPECT_EQ(value.At(L"OperationLogTotalBytesLimit").AsUInt64(), 0u);
  EXPECT_TRUE(value.At(L"RedundancyOperationLogEnabled").AsBool());
  EXPECT_EQ(value.At(L"WatchDogTimeoutSec").AsUInt32(), 0u);
  EXPECT_FALSE(value.At(L"IgnoreStorageReadFailure").AsBool());
  EXPECT_FALSE(value.At(L"NetworkMonitorEnabled").AsBool());
}

TEST_F(BrainLifeCycleTest, ParametersDefaultsAreStoredAndStoredValuesWin) {
  Core::BaseBrainParams params = Params();
  params.ConfigDefaults.OperationLogRetentionDays = 7;
  params.ConfigDefaults.WatchDogTimeoutSec = 0;
  Run(params);
  EXPECT_EQ(StoredConfig().At(L"value").At(L"OperationLogRetentionDays").AsUInt32(), 7u);

  // Only one key stored: the others come from the parameters, and the file
  // is completed at the next start.
  WriteFile(Storage(kConfigFile),
            R"({"type":"BaseBrainConfig","key":"BaseBrainConfig","value":{"OperationLogRetentionDays":30,"NetworkMonitorEnabled":true}})");
  params.ConfigDefaults.OperationLogRetentionDays = 9;
  Run(params);
  const JSON::Value value = StoredConfig().At(L"value");
  EXPECT_EQ(value.ItemCount(), 7u);
  EXPECT_EQ(value.At(L"OperationLogRetentionDays").AsUInt32(), 30u);
  EXPECT_FALSE(value.At(L"NetworkMonitorEnabled").AsBool());
}

TEST_F(BrainLifeCycleTest, StoredWatchDogTimeOutTakesEffectAtTheNextStart) {
  TestSupport::LogCapture capture;
  ASSERT_TRUE(capture.HasLog());
  const size_t disabledBefore = capture.Count(L"CoreWatchDog: Disabled");
  Run(Params(), [](InitBrain& brain) { EXPECT_EQ(brain.GetWatchDog(), nullptr); });
  EXPECT_TRUE(capture.WaitFor(L"CoreWatchDog: Disabled", disabledBefore + 1));

  struct Row {
    unsigned stored;
    int effective;  // 0: no watchdog
  };
  for (const Row row : {Row{30, 30}, Row{3, 10}, Row{0, 0}, Row{11, 11}}) {
    SCOPED_TRACE(row.stored);
    JSON::Value record = StoredConfig();
    record.Item(L"value").Item(L"WatchDogTimeoutSec").SetUInt32(row.stored);
    WriteFile(Storage(kConfigFile), cmn::WideToUtf8(record.ToText()));
    Run(Params(), [&](InitBrain& brain) {
      if (row.effective == 0) {
        EXPECT_EQ(brain.GetWatchDog(), nullptr);
        return;
      }
      ASSERT_NE(brain.GetWatchDog(), nullptr);
      EXPECT_EQ(brain.GetWatchDog()->GetTimeoutSec(), row.effective);
      EXPECT_TRUE(brain.GetWatchDog()->IsRunning());
    });
    EXPECT_EQ(StoredConfig().At(L"value").At(L"WatchDogTimeoutSec").AsUInt32(), row.stored);
  }
}

// The stored time-out of the second Init counts, also when it is 0: the
// watchdog of the first Init goes.
TEST_F(BrainLifeCycleTest, ASecondInitWithoutAWatchDogDropsTheEarlierOne) {
  InitBrain brain(Params());
  for (const unsigned stored : {30u, 0u}) {
    SCOPED_TRACE(stored);
    if (stored == 0) {
      JSON::Value record = StoredConfig();
      record.Item(L"value").Item(L"WatchDogTimeoutSec").SetUInt32(0);
      WriteFile(Storage(kConfigFile), cmn::WideToUtf8(record.ToText()));
    } else {
      std::filesystem::create_directories(Storage());
      WriteFile(Storage(kConfigFile),
                R"({"type":"BaseBrainConfig","key":"BaseBrainConfig","value":{"WatchDogTimeoutSec":30}})");
    }
    ErrInfo init = brain.Init();
    ASSERT_TRUE(init.IsOk()) << cmn::WideToUtf8(init.ToString());
    if (stored == 0) {
      EXPECT_EQ(brain.GetWatchDog(), nullptr);
    } else {
      ASSERT_NE(brain.GetWatchDog(), nullptr);
      EXPECT_EQ(brain.GetWatchDog()->GetTimeoutSec(), 30);
    }
    ASSERT_TRUE(brain.Start().IsOk());
    brain.Stop();
    brain.Deinit();
  }
}

// The edit import sets its values through the storage's proxy, which runs a
// call at once on the calling thread while the brain thread does not run:
// the import waits for Start and stops at Stop, so that it never changes the
// storage on the filer's thread beside Init or Deinit.
TEST_F(BrainLifeCycleTest, EditImportRunsOnlyWhileTheBrainThreadRuns) {
  constexpr auto kQuiet = std::chrono::milliseconds(40);
  ASSERT_TRUE(std::filesystem::create_directory(app_.Sub("storage-edit")));
  const std::string edited = app_.Sub("storage-edit/edited.json");
  WriteFile(edited, R"({"type":"InitTestNote","key":"edited","value":{"text":"first"}})");
  InitBrain brain(Params());
  brain.ShortenFilerQuietPeriod(kQuiet);
  ASSERT_TRUE(brain.Init().IsOk());
  std::mutex mutex;
  std::vector<std::thread::id> changedOn;
  brain.GetStorage()->SubscribeKey(L"edited", [&](const std::vector<Storage::NotifyStruct>&) {
    std::lock_guard<std::mutex> lock(mutex);
    changedOn.push_back(std::this_thread::get_id());
  });
  // Initialised, not started: many quiet periods pass without an import.
  std::this_thread::sleep_for(kQuiet * 10);
  EXPECT_TRUE(std::filesystem::exists(edited));

  ASSERT_TRUE(brain.Start().IsOk());
  ASSERT_TRUE(WaitUntil([&] { return !std::filesystem::exists(edited); }));
  const std::thread::id brainThread = brain.GetBrainThreadId();
  brain.Stop();
  {
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(changedOn.size(), 1u);
    EXPECT_EQ(changedOn[0], brainThread);
  }

  // Stopped: no import until Deinit.
  WriteFile(edited, R"({"type":"InitTestNote","key":"edited","value":{"text":"second"}})");
  std::this_thread::sleep_for(kQuiet * 10);
  EXPECT_TRUE(std::filesystem::exists(edited));
  brain.Deinit();
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(changedOn.size(), 1u);
  EXPECT_EQ(Storage::GetValue<BrainInitTest::Note>(brain.GetStorage(), L"edited")->text, L"first");
}

TEST_F(BrainLifeCycleTest, OperationLogWritesItsLinesWhenEnabled) {
  Core::BaseBrainParams params = Params();
  params.ConfigDefaults.OperationLogEnabled = true;
  Run(params, [](InitBrain& brain) {
    EXPECT_TRUE(brain.IsOperationLogRunning());
    // From another thread, through the proxy, as the programs' components do.
    std::thread other([&] {
      auto info = Storage::MakeOperationInfo();
      info->Initiator = L"tester";
      info->Operation = L"SetNote";
      info->Details = L"first note";
      brain.GetStorageProxy()->SetValue(L"note", MakeNote(L"hello"), info);
    });
    other.join();
  });
  // Written at Stop/Deinit at the latest, though younger than a second.
  const std::vector<std::string> lines = LinesWith(app_.Sub("operation_log"), " @ ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" @ tester @ SetNote @ first note"), std::string::npos);
  // The configuration stored by Init carries no operation: no line of its own.
  EXPECT_EQ(LinesWith(app_.Sub("operation_log"), "BaseBrainConfig").size(), 0u);
  // The value reached its file too.
  EXPECT_TRUE(std::filesystem::exists(Storage("InitTestNote-note.json")));
}

TEST_F(BrainLifeCycleTest, EditImportIsAnOperationWithoutInitiator) {
  // The edit folder counts when it exists at Init.
  ASSERT_TRUE(std::filesystem::create_directory(app_.Sub("storage-edit")));
  Core::BaseBrainParams params = Params();
  params.ConfigDefaults.OperationLogEnabled = true;
  Run(params, [&](InitBrain& brain) {
    WriteFile(app_.Sub("storage-edit/InitTestNote-edited.json"),
              R"({"type":"InitTestNote","key":"edited","value":{"text":"from the edit folder"}})");
    // Imported by the filer's writer thread after a quiet second.
    EXPECT_TRUE(WaitUntil([&] {
      return Storage::GetValue<BrainInitTest::Note>(brain.GetStorageProxy(), L"edited") != nullptr;
    }));
  });
  const std::vector<std::string> lines = LinesWith(app_.Sub("operation_log"), " @ ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" @  @ StorageEdit @ Editing storage edited from file: "), std::string::npos) << lines[0];
}

// A first start in an empty folder makes the edit folder, so a file dropped
// into it while the program runs is imported (a folder made later would not
// be watched until the next start).
TEST_F(BrainLifeCycleTest, InitMakesAMissingEditFolder) {
  ASSERT_FALSE(std::filesystem::exists(app_.Sub("storage-edit")));
  Run(Params(), [&](InitBrain& brain) {
    ASSERT_TRUE(std::filesystem::is_directory(app_.Sub("storage-edit")));
    WriteFile(app_.Sub("storage-edit/InitTestNote-dropped.json"),
              R"({"type":"InitTestNote","key":"dropped","value":{"text":"dropped while running"}})");
    EXPECT_TRUE(WaitUntil([&] {
      return Storage::GetValue<BrainInitTest::Note>(brain.GetStorageProxy(), L"dropped") != nullptr;
    }));
  });
  EXPECT_FALSE(std::filesystem::exists(app_.Sub("storage-edit/InitTestNote-dropped.json"))) << "taken in";
}

TEST_F(BrainLifeCycleTest, MinuteStatisticsAppearOnTheNewMinute) {
  TestSupport::LogCapture capture;
  ASSERT_TRUE(capture.HasLog());
  const size_t before = capture.Count(L"STATISTICS: BrainEvents (ms)");
  // 2030-01-01 10:20:59.950 UTC, then the next minute.
  constexpr int64_t kMinuteStart = int64_t{1893493260} * 10'000'000;
  std::atomic<int64_t> now{kMinuteStart - 500'000};
  InitBrain brain(Params());
  brain.SetTickClock([&now] { return now.load(); });
  ASSERT_TRUE(brain.Init().IsOk());
  EXPECT_EQ(brain.GetReportCaption(L"Core/EventProcessingTime/ratio"), L"Загрузка (%)");
  ASSERT_TRUE(brain.Start().IsOk());
  EXPECT_FALSE(brain.HasReportValue(L"Core/EventProcessingTime/steps"));
  now = kMinuteStart + 50'000;
  EXPECT_TRUE(WaitUntil([&] { return brain.HasReportValue(L"Core/Memory/total"); }));
  for (const wchar_t* path : {L"Core/EventProcessingTime/steps", L"Core/EventProcessingTime/max",
                              L"Core/EventProcessingTime/avg", L"Core/EventProcessingTime/min",
                              L"Core/EventProcessingTime/ratio", L"Core/CPU/min", L"Core/CPU/avg", L"Core/CPU/max",
                              L"Core/Memory/shared", L"Core/Memory/private", L"Core/Memory/total"}) {
    EXPECT_TRUE(brain.HasReportValue(path)) << cmn::WideToUtf8(path);
  }
  EXPECT_TRUE(capture.WaitFor(L"STATISTICS: BrainEvents (ms)", before + 1));
  brain.Stop();
  brain.Deinit();
}

TEST_F(BrainLifeCycleTest, DamagedStorageFailsInit) {
  // One good run leaves the configuration; then a value whose file and copy
  // are both unreadable.
  Run(Params());
  WriteFile(Storage("InitTestNote-bad.json"), "{ not json");
  WriteFile(Storage("copy/InitTestNote-bad.json"), "{\"type\":\"InitTestNote\",");
  {
    InitBrain brain(Params());
    ErrInfo init = brain.Init();
    ASSERT_FALSE(init.IsOk());
    init.SetChecked();
    const std::vector<std::wstring> expected = {
        kCorrupted, L"Error: " + CannotParse(Storage("InitTestNote-bad.json")) + L" (key string expected)",
        L"Error: " + CannotParse(Storage("copy/InitTestNote-bad.json")) + L" (key string expected)"};
    EXPECT_EQ(Core::ErrorLines(init), expected);
    EXPECT_EQ(brain.GetStorageIndex(), -1);  // removed from the filer again
    // The runner does not start it; Deinit and destruction are harmless.
    brain.Deinit();
  }
  EXPECT_TRUE(std::filesystem::exists(Storage("InitTestNote-bad.json.err")));

  // The stored configuration may say to go on regardless.
  JSON::Value record = StoredConfig();
  record.Item(L"value").Item(L"IgnoreStorageReadFailure").SetBool(true);
  record.Item(L"value").Item(L"OperationLogRetentionDays").SetUInt32(12);
  WriteFile(Storage(kConfigFile), cmn::WideToUtf8(record.ToText()));
  Core::BaseBrainParams params = Params();
  params.ConfigDefaults.OperationLogRetentionDays = 99;
  Run(params, [](InitBrain& brain) {
    auto stored = Storage::GetValue<Core::BaseBrainConfig>(brain.GetStorageProxy(), L"BaseBrainConfig");
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->IgnoreStorageReadFailure());
    EXPECT_EQ(stored->Defaults.OperationLogRetentionDays, 99u);
    EXPECT_EQ(stored->OperationLogRetentionDays(), 12u);
  });
}

// The refusal of an unreadable storage names each file of which neither twin
// loaded and says why; a pair that loads from one twin adds nothing.
TEST_F(BrainLifeCycleTest, RefusalNamesTheUnreadableFilesAndWhy) {
  const std::string kHugeLimit =
      "{\"type\":\"BaseBrainConfig\",\"key\":\"BaseBrainConfig\",\"value\":"
      "{\"OperationLogTotalBytesLimit\":18446744073709551616}}";
  const std::string kGoodNote = "{\"type\":\"InitTestNote\",\"key\":\"good\",\"value\":{\"text\":\"x\"}}";
  struct File {
    std::string name;  // under the storage folder
    std::string text;
  };
  struct Row {
    const char* name;
    std::vector<File> files;
    // After the refusal, in the order the load meets them (both twins are
    // read before either is parsed): "parse:", "empty:" or "missing:" (it
    // cannot be opened) and the file; for "parse:", after a further colon,
    // what the parser or the record found.
    std::vector<std::string> reasons;
  };
  const std::string kOverflow = ":integer digits overflow";
  const Row rows[] = {
      {"a limit of 2^64 in the configuration, without copy",
       {{kConfigFile, kHugeLimit}},
       {std::string("missing:copy/") + kConfigFile, std::string("parse:") + kConfigFile + kOverflow}},
      {"a limit of 2^64 in the configuration and its copy",
       {{kConfigFile, kHugeLimit}, {std::string("copy/") + kConfigFile, kHugeLimit}},
       {std::string("parse:") + kConfigFile + kOverflow, std::string("parse:copy/") + kConfigFile + kOverflow}},
      {"an empty file, a broken copy",
       {{"InitTestNote-n.json", ""}, {"copy/InitTestNote-n.json", "{ not json"}},
       {"empty:InitTestNote-n.json", "parse:copy/InitTestNote-n.json:key string expected"}},
      {"a good file without copy beside a broken one",
       {{"InitTestNote-good.json", kGoodNote}, {"InitTestNote-n.json", "[]"}},
       {"missing:copy/InitTestNote-n.json", "parse:InitTestNote-n.json:no record type"}},
  };
  for (const Row& row : rows) {
    TempFolder app;
    Core::BaseBrainParams params;
    params.AppFolder = app.WidePath();
    const std::string storage = app.Sub("storage");
    std::filesystem::create_directories(storage + "/copy");
    for (const File& file : row.files) WriteFile(storage + "/" + file.name, file.text);

    InitBrain brain(params);
    ErrInfo init = brain.Init();
    ASSERT_FALSE(init.IsOk()) << row.name;
    init.SetChecked();
    const std::vector<std::wstring> lines = Core::ErrorLines(init);
    ASSERT_EQ(lines.size(), row.reasons.size() + 1) << row.name << "\n" << cmn::WideToUtf8(init.GetText());
    EXPECT_EQ(lines[0], kCorrupted) << row.name;
    for (size_t i = 0; i < row.reasons.size(); ++i) {
      const std::string& reason = row.reasons[i];
      const size_t colon = reason.find(':');
      const std::string kind = reason.substr(0, colon);
      const size_t found = kind == "parse" ? reason.find(':', colon + 1) : std::string::npos;
      const std::string path = storage + "/" + reason.substr(colon + 1, found - colon - 1);
      const std::string line = cmn::WideToUtf8(lines[i + 1]);
      if (kind == "parse") {
        EXPECT_EQ(lines[i + 1], L"Error: " + CannotParse(path) + L" (" + cmn::Utf8ToWide(reason.substr(found + 1)) + L")")
            << row.name;
      } else if (kind == "empty") {
        EXPECT_EQ(lines[i + 1], L"Error: Cannot parse JSON file '" + cmn::Utf8ToWide(path) +
                                    L"' because its empty, removing it'")
            << row.name;
      } else {
        EXPECT_NE(line.find("ErrCode: 2/"), std::string::npos) << row.name << ": " << line;
        EXPECT_NE(line.find("open error: file \"" + path + "\""), std::string::npos) << row.name << ": " << line;
      }
    }
    brain.Deinit();
  }
}

TEST_F(BrainLifeCycleTest, InitialValuesAndClearingBeforeStart) {
  Core::BaseBrainParams params = Params();
  params.ConfigDefaults.OperationLogEnabled = true;
  params.InitialValues = {{L"a", MakeNote(L"one")}, {L"b", MakeNote(L"two")}};
  {
    InitBrain brain(params);
    ASSERT_TRUE(brain.Init().IsOk());
    auto a = Storage::GetValue<BrainInitTest::Note>(brain.GetStorage(), L"a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text, L"one");
    brain.Deinit();
  }
  // Initial values carry no operation: no operation-log line.
  EXPECT_TRUE(LinesWith(app_.Sub("operation_log"), " @ ").empty());
  EXPECT_TRUE(std::filesystem::exists(Storage("InitTestNote-a.json")));

  // Clearing removes every value after loading, the configuration included,
  // and the removal is a system operation in the operation log.
  params.InitialValues.clear();
  params.ClearStorage = true;
  {
    InitBrain brain(params);
    ASSERT_TRUE(brain.Init().IsOk());
    EXPECT_TRUE(brain.GetStorage()->IsEmpty());
    brain.Deinit();
  }
  EXPECT_FALSE(std::filesystem::exists(Storage("InitTestNote-a.json")));
  EXPECT_FALSE(std::filesystem::exists(Storage(kConfigFile)));
  const std::vector<std::string> lines = LinesWith(app_.Sub("operation_log"), " @ ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" @ System @ KeyStorage::DeleteAllValues @ "), std::string::npos);
}

TEST_F(BrainLifeCycleTest, DeinitDeletesControllersInIdOrderAndEndsSubscriptions) {
  std::vector<int32_t> deleted;
  InitBrain brain(Params());
  ASSERT_TRUE(brain.Init().IsOk());
  for (int32_t id : {3, 1, 2}) brain.AddController(std::make_unique<CountedController>(id, &deleted));
  ASSERT_TRUE(brain.Start().IsOk());
  brain.SendEvent(std::make_shared<Sync::BrainFlagsEvent>(true, false));
  EXPECT_TRUE(brain.GetFlag1());
  EXPECT_FALSE(brain.GetFlag2());
  brain.Stop();
  brain.Deinit();
  EXPECT_EQ(deleted, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(brain.GetController(1), nullptr);
  // No handler is left: the flags stay as they were.
  brain.SendEvent(std::make_shared<Sync::BrainFlagsEvent>(false, true));
  EXPECT_TRUE(brain.GetFlag1());
  EXPECT_EQ(brain.GetStorageIndex(), -1);
}

TEST_F(BrainLifeCycleTest, DeinitLeavesNoThreadRunning) {
  // Process-wide threads come up first: the environment's (debug log,
  // usage counters) and the process timer thread.
  TestSupport::LogCapture capture;
  {
    std::atomic<bool> fired{false};
    cmn::SimpleTimerCb warmUp([&] { fired = true; });
    warmUp.Start(1);
    ASSERT_TRUE(WaitUntil([&] { return fired.load(); }));
  }
  // The threads are told apart by id, not counted: short-lived helpers of
  // the process debug log (its file cleanup) may come and go at any time,
  // and under load one can outlive any window a count would wait for.
  const std::set<int> before = BrainInitTest::ThreadIds();

  Core::BaseBrainParams params = Params();
  params.ConfigDefaults.OperationLogEnabled = true;
  params.ConfigDefaults.WatchDogTimeoutSec = 60;
  InitBrain brain(params);
  ASSERT_TRUE(brain.Init().IsOk());
  ASSERT_TRUE(brain.Start().IsOk());
  brain.GetStorageProxy()->SetValue(L"n", MakeNote(L"x"), Storage::MakeOperationInfo());
  // Brain thread, watchdog, filer writer, operation log and its writer.
  std::set<int> started = BrainInitTest::ThreadIds();
  for (int id : before) started.erase(id);
  EXPECT_GE(started.size(), 5u) << BrainInitTest::ThreadsOtherThan(before);
  brain.Stop();
  brain.Deinit();
  // Every thread that came up after `before` has ended, also any that Stop
  // or Deinit started.
  EXPECT_TRUE(WaitUntil([&] { return BrainInitTest::ThreadsOtherThan(before).empty(); }))
      << "still running: " << BrainInitTest::ThreadsOtherThan(before);
}

}  // namespace
