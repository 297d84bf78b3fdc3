// The edit import against the batches that write its values: an edit file
// stays until its value is on disk (also when the batches fail and the
// program stops), the newest edit of a key wins whatever the names, and a
// field its record cannot hold is refused.

#include <gtest/gtest.h>

#include <sys/time.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "../support/LogCapture.h"
#include "core/SystemError.h"
#include "diag/RefusalPace.h"
#include "filer_test_support.h"
#include "storage_folders_fixture.h"
#include "json/JsonParser.h"
#include "json/JsonValue.h"
#include "recording_file_ops.h"
#include "storage/KeyStorage.h"
#include "storage/KeyStorageFiler.h"
#include "storage/RecordFieldTypes.h"
#include "throwing_storage.h"

namespace FilerTest {

// A name table as the record types keep theirs: a name outside it reads as
// its first value; a second name of a value reads as that value and is
// written by the first.
std::wstring SchemeName(const std::wstring& text) {
  if (text == L"dark" || text == L"night") return L"dark";
  return L"light";
}

// A board of a list that the reader takes whole or not at all.
struct Board {
  std::wstring kind = L"a";
};

// A record read the forgiving way most record types read theirs: a member
// that is missing, of another type, out of its field's range or outside its
// table gives the field's default; a list with an element it does not hold
// reads empty.
struct Forgiving {
  std::wstring login = L"default-login";
  std::wstring language = L"en";
  bool flag = false;
  uint32_t port = 1;
  std::wstring scheme = L"light";
  uint32_t delay = 15;
  float gain = 0;
  std::vector<std::wstring> names;
  std::vector<Board> boards;

  void ToJson(JSON::Value& json) const {
    json.Item(L"login").SetString(login);
    json.Item(L"language").SetString(language);
    json.Item(L"flag").SetBool(flag);
    json.Item(L"nested").Item(L"port").SetUInt32(port);
    json.Item(L"scheme").SetString(scheme);
    json.Item(L"delay").SetUInt32(delay);
    json.Item(L"gain").SetDouble(gain);
    JSON::Value& nameList = json.Item(L"names");
    nameList.MakeArray();
    for (const std::wstring& name : names) nameList.Append(JSON::Value()).SetString(name);
    JSON::Value& boardList = json.Item(L"boards");
    boardList.MakeArray();
    for (const Board& board : boards) boardList.Append(JSON::Object()).Item(L"kind").SetString(board.kind);
  }
  bool FromJson(const JSON::Value& json) {
    login = json.Get<std::wstring>(L"login", L"default-login");
    language = json.Get<std::wstring>(L"language", L"en");
    flag = json.Get<bool>(L"flag", false);
    port = json.Get<JSON::Value>(L"nested", JSON::Value()).Get<uint32_t>(L"port", 1);
    scheme = SchemeName(json.Get<std::wstring>(L"scheme", L""));
    delay = json.Get<uint32_t>(L"delay", 15);
    gain = json.Get<float>(L"gain", 0);
    json.GetWStringArray(L"names", names);
    json.GetArray<Board>(L"boards", boards, [](const JSON::Value& element) {
      if (!element.IsObject()) throw JSON::Exception("board is not an object");
      Board board;
      board.kind = element.Get<std::wstring>(L"kind", L"") == L"b" ? L"b" : L"a";
      return board;
    });
    return true;
  }
};
inline constexpr wchar_t ForgivingTypeId[] = L"FilerForgiving";
STORAGE_VALUE_TYPE(Forgiving, &ForgivingTypeId);

}  // namespace FilerTest

STORAGE_REGISTER_VALUE_TYPE(FilerTest::Forgiving);

namespace {

using namespace FilerTest;
using ForgivingValue = Storage::TypedValue<Forgiving>;

constexpr auto kQuiet = std::chrono::milliseconds(40);

std::string NumRecord(const std::string& key, int round) {
  return "{\"type\":\"FilerNum\",\"key\":\"" + key + "\",\"value\":{\"round\":" + std::to_string(round) +
         ",\"text\":\"t\",\"check\":0}}";
}

// File operations that fail every write of a new file while told to, as a
// full disk does; or only those of paths that hold `only` (set before use).
class DiskFullFileOps final : public Storage::IFilerFileOps {
 public:
  std::atomic<bool> full{false};
  std::atomic<int> failedWrites{0};
  std::wstring only;

  ErrInfo WriteNewFile(const std::wstring& path, const std::string& bytes, bool flushToDisk) override {
    if (full && (only.empty() || path.find(only) != std::wstring::npos)) {
      ++failedWrites;
      ERRINFO(ei);
      return ei.SetSysError(os::kErrHandleDiskFull, L"write error: file \"" + path + L"\"");
    }
    return real_->WriteNewFile(path, bytes, flushToDisk);
  }
  bool Rename(const std::wstring& from, const std::wstring& to, uint32_t* error) override {
    return real_->Rename(from, to, error);
  }
  bool Delete(const std::wstring& path, uint32_t* error) override { return real_->Delete(path, error); }
  int SyncFolderOf(const std::wstring& path) override { return real_->SyncFolderOf(path); }

 private:
  std::shared_ptr<Storage::IFilerFileOps> real_ = Storage::ProcessFilerFileOps();
};

class FilerEditImportTest : public StorageFoldersTest {
 protected:
  // A filer and storage as one start of the program makes them. While the
  // writer thread runs, the test reaches the storage through `view`, as the
  // filer does.
  struct Run {
    std::shared_ptr<Storage::KeyStorage> storage = Storage::KeyStorage::Create();
    std::shared_ptr<ThrowingStorage> view = std::make_shared<ThrowingStorage>(storage);
    std::unique_ptr<Storage::KeyStorageFiler> filer = std::make_unique<Storage::KeyStorageFiler>();
    int64_t index = -1;
    // Removes the storage: writes what is queued (or gives up) and stops.
    void Stop() {
      if (index >= 0) filer->RemoveStorage(index);
      index = -1;
    }
    ~Run() { Stop(); }
  };

  void Start(Run& run, std::shared_ptr<Storage::IFilerFileOps> ops = nullptr) {
    run.filer->SetQuietPeriod(kQuiet);
    if (ops) run.filer->SetFileOps(std::move(ops));
    // As the brain does: no import before the storage is loaded.
    run.filer->PauseBackupsAndImport();
    run.index = run.filer->AddStorage(run.storage, folder_.c_str(), backup_.c_str(), edit_.c_str(), run.view);
    ASSERT_EQ(run.index, 0);
    ASSERT_TRUE(run.filer->LoadStorage(run.index));
    run.filer->ResumeBackupsAndImport();
  }

  std::wstring Main(const std::wstring& typeAndKey) const { return folder_ + L"/" + typeAndKey + L".json"; }

  // Sets the modification time of `path` to `secondsAgo` before now.
  static void Age(const std::wstring& path, int secondsAgo) {
    struct timeval now;
    ::gettimeofday(&now, nullptr);
    struct timeval times[2] = {now, now};
    times[0].tv_sec -= secondsAgo;
    times[1].tv_sec -= secondsAgo;
    ASSERT_EQ(::utimes(cmn::WideToUtf8(path).c_str(), times), 0);
  }

};

// The storage folder's disk is full: the edit is taken into memory, every
// batch fails, and the edit file stays, through the failures and the stop;
// the next start, with space back, takes it again and writes it, and only
// then the file goes.
TEST_F(FilerEditImportTest, EditFileStaysUntilItsValueIsWritten) {
  TestSupport::LogCapture log{TestSupport::LogCapture::Filters::kLift};
  const std::wstring file = edit_ + L"/any-name.json";
  {
    Run run;
    auto disk = std::make_shared<DiskFullFileOps>();
    Start(run, disk);
    disk->full = true;
    WriteBytes(file, NumRecord("a", 5));
    ASSERT_TRUE(WaitUntil([&] { return Storage::GetValue<Num>(*run.view, L"a") != nullptr; }));
    // Several batches have failed since.
    const int before = disk->failedWrites;
    ASSERT_TRUE(WaitUntil([&] { return disk->failedWrites >= before + 3; }));
    EXPECT_TRUE(Exists(file));
    EXPECT_FALSE(Exists(file + L".err"));
    // The failing batch names its record, once for the run of failures.
    EXPECT_TRUE(log.WaitFor(L"records:FilerNum-a.json"));
    EXPECT_EQ(log.Count(L"Storage batch not written"), 1u);
    // So are the file errors of the failing tries: the first try's, not one
    // set a second.
    EXPECT_EQ(log.Count(L"Error writing transaction state file (on)"), 1u);
    run.Stop();
    EXPECT_TRUE(log.WaitFor(L"Storage writer stopped with 1 changes not written: FilerNum-a.json"));
    EXPECT_TRUE(Exists(file));
    EXPECT_FALSE(Exists(Main(L"FilerNum-a")));
  }
  {
    Run run;
    Start(run);
    ASSERT_TRUE(WaitUntil([&] { return !Exists(file); }));
    // Gone only once written.
    EXPECT_TRUE(Exists(Main(L"FilerNum-a")));
    EXPECT_TRUE(Exists(folder_ + L"/copy/FilerNum-a.json"));
  }
  Run again;
  Start(again);
  auto stored = Storage::GetValue<Num>(*again.storage, L"a");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->round, 5);
}

// Space comes back while the program runs: the kept batch is written and
// the edit file goes, without a restart; a failure after that is said again.
TEST_F(FilerEditImportTest, EditFileGoesOnceTheFailedBatchIsWritten) {
  TestSupport::LogCapture log{TestSupport::LogCapture::Filters::kLift};
  const std::wstring file = edit_ + L"/b.json";
  Run run;
  auto disk = std::make_shared<DiskFullFileOps>();
  Start(run, disk);
  disk->full = true;
  WriteBytes(file, NumRecord("b", 7));
  ASSERT_TRUE(WaitUntil([&] { return disk->failedWrites >= 2; }));
  ASSERT_TRUE(WaitUntil([&] { return Storage::GetValue<Num>(*run.view, L"b") != nullptr; }));
  EXPECT_TRUE(Exists(file));
  disk->full = false;
  ASSERT_TRUE(WaitUntil([&] { return !Exists(file); }));
  EXPECT_TRUE(Exists(Main(L"FilerNum-b")));
  EXPECT_TRUE(log.WaitFor(L"Storage batch written again"));
  // A failure after the recovery is news, within the same minute too: its
  // lines are written again at once.
  EXPECT_EQ(log.Count(L"Storage batch not written"), 1u);
  EXPECT_EQ(log.Count(L"Error writing transaction state file (on)"), 1u);
  disk->full = true;
  WriteBytes(file, NumRecord("b", 8));
  EXPECT_TRUE(WaitUntil([&] { return log.Count(L"Storage batch not written") == 2; }));
  EXPECT_EQ(log.Count(L"Error writing transaction state file (on)"), 2u);
}

// One value's own file fails while the marker and the other files are
// written (a name the file system refuses, a disk with room for the marker
// only): that value is tried again (not taken for written), the others are
// written meanwhile; once it is given up after its tries, its edit file is
// set aside as .err, so that no later pass takes it again, and the line says
// where it went. The value stays in memory. Given up again (the program set
// it again), the line is paced. Put back once the disk has room, the edit
// is taken and written.
TEST_F(FilerEditImportTest, AnEditWhoseOwnFileFailsIsSetAsideAfterItsTries) {
  TestSupport::LogCapture log{TestSupport::LogCapture::Filters::kLift};
  const std::wstring file = edit_ + L"/c.json";
  Run run;
  auto disk = std::make_shared<DiskFullFileOps>();
  disk->only = L"FilerNum-c.json";
  Start(run, disk);
  disk->full = true;
  WriteBytes(file, NumRecord("c", 3));
  ASSERT_TRUE(WaitUntil([&] { return disk->failedWrites >= 2; }));
  run.view->SetValue(L"d", MakeNum(1, L"d"), nullptr);
  EXPECT_TRUE(WaitUntil([&] { return Exists(Main(L"FilerNum-d")); }));
  EXPECT_FALSE(Exists(Main(L"FilerNum-c")));
  EXPECT_TRUE(log.WaitFor(L"records:FilerNum-c.json"));
  const std::wstring givenUp = L"Storage items not written after 10 tries, kept in memory only: FilerNum-c.json";
  EXPECT_TRUE(log.WaitFor(givenUp + L"; edit files set aside: " + file + L" moved to c.json.err"));
  EXPECT_TRUE(Exists(file + L".err"));
  EXPECT_FALSE(Exists(file));
  EXPECT_EQ(Storage::GetValue<Num>(*run.view, L"c")->round, 3);
  // Not taken again: no more tries, for many quiet periods.
  const int tries = disk->failedWrites;
  std::this_thread::sleep_for(kQuiet * 25);
  EXPECT_EQ(disk->failedWrites, tries);
  EXPECT_EQ(log.Count(L"Storage items not written after"), 1u);

  // The program sets it again, twice: given up twice, said once.
  run.view->SetValue(L"c", MakeNum(4, L"c"), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return log.Count(L"Storage items not written after") == 2; }));
  EXPECT_EQ(log.Count(givenUp), 2u);
  run.view->SetValue(L"c", MakeNum(5, L"c"), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return disk->failedWrites >= tries + 20; }));
  std::this_thread::sleep_for(kQuiet * 25);
  EXPECT_EQ(log.Count(L"Storage items not written after"), 2u);

  disk->full = false;
  ASSERT_EQ(std::rename(cmn::WideToUtf8(file + L".err").c_str(), cmn::WideToUtf8(file).c_str()), 0);
  ASSERT_TRUE(WaitUntil([&] { return !Exists(file); }));
  EXPECT_TRUE(Exists(Main(L"FilerNum-c")));
  EXPECT_TRUE(Exists(folder_ + L"/copy/FilerNum-c.json"));
  EXPECT_EQ(Storage::GetValue<Num>(*run.view, L"c")->round, 3);
}

// The same on the real file system: a key of 300 characters makes a file
// name longer than the file system takes.
TEST_F(FilerEditImportTest, AnEditWhoseFileNameIsTooLongIsSetAside) {
  TestSupport::LogCapture log{TestSupport::LogCapture::Filters::kLift};
  const std::wstring file = edit_ + L"/long.json";
  Run run;
  Start(run);
  WriteBytes(file, NumRecord(std::string(300, 'k'), 9));
  ASSERT_TRUE(log.WaitFor(L"edit files set aside: " + file + L" moved to long.json.err"));
  EXPECT_TRUE(Exists(file + L".err"));
  EXPECT_FALSE(Exists(file));
  EXPECT_EQ(Storage::GetValue<Num>(*run.view, std::wstring(300, L'k'))->round, 9);
}

// Of two edits of one key, the one modified last is set last, whatever the
// names and the order of creation.
TEST_F(FilerEditImportTest, NewestEditOfAKeyWins) {
  Run run;
  Start(run);
  run.filer->PauseBackupsAndImport();
  // Key k1: the older file's name sorts last, made first. Key k2: the same
  // names, the newer file made first. No listing order favours both.
  WriteBytes(edit_ + L"/z1-old.json", NumRecord("k1", 1));
  WriteBytes(edit_ + L"/a1-new.json", NumRecord("k1", 2));
  WriteBytes(edit_ + L"/a2-new.json", NumRecord("k2", 2));
  WriteBytes(edit_ + L"/z2-old.json", NumRecord("k2", 1));
  Age(edit_ + L"/z1-old.json", 2);
  Age(edit_ + L"/a1-new.json", 1);
  Age(edit_ + L"/a2-new.json", 1);
  Age(edit_ + L"/z2-old.json", 2);
  run.filer->ResumeBackupsAndImport();
  ASSERT_TRUE(WaitUntil([&] {
    return !Exists(edit_ + L"/z1-old.json") && !Exists(edit_ + L"/a1-new.json") && !Exists(edit_ + L"/a2-new.json") &&
           !Exists(edit_ + L"/z2-old.json");
  }));
  EXPECT_EQ(Storage::GetValue<Num>(*run.view, L"k1")->round, 2);
  EXPECT_EQ(Storage::GetValue<Num>(*run.view, L"k2")->round, 2);
  run.Stop();
  Run again;
  Start(again);
  EXPECT_EQ(Storage::GetValue<Num>(*again.storage, L"k1")->round, 2);
  EXPECT_EQ(Storage::GetValue<Num>(*again.storage, L"k2")->round, 2);
}

// A field its record cannot hold (of another type, out of its range,
// outside its table, a list element the list does not hold) is refused like
// a file that is no JSON: kept as .err, the stored value unchanged, the line
// naming the field and the value. Missing, unknown and convertible fields,
// and a second name of a table's value, are taken.
TEST_F(FilerEditImportTest, FieldTheRecordCannotHoldIsRefused) {
  struct Row {
    const char* value;
    const wchar_t* field;  // null: taken
  };
  const Row rows[] = {
      {"{\"login\":5}", L"field \"login\" is a number, not a text"},
      {"{\"language\":[\"ru\"]}", L"field \"language\" is an array, not a text"},
      {"{\"login\":\"u\",\"nested\":{\"port\":\"80\"}}", L"field \"nested.port\" is a text, not a whole number"},
      {"{\"nested\":{\"port\":8.5}}", L"field \"nested.port\" is a number, not a whole number"},
      {"{\"flag\":null,\"login\":true}", L"field \"login\" is true or false, not a text"},
      {"[1]", L"field \"value\" is an array, not an object"},
      {"{\"nested\":{\"port\":-5}}", L"field \"nested.port\" is -5, which it cannot hold (it reads as 1)"},
      {"{\"nested\":{\"port\":4294967296}}",
       L"field \"nested.port\" is 4294967296, which it cannot hold (it reads as 1)"},
      {"{\"delay\":-30}", L"field \"delay\" is -30, which it cannot hold (it reads as 15)"},
      {"{\"names\":[1,2]}", L"field \"names\" has 2 elements, of which it reads 0: [1,2]"},
      {"{\"boards\":[5,{\"kind\":\"b\"}]}",
       L"field \"boards\" has 2 elements, of which it reads 0: [5,{\"kind\":\"b\"}]"},
      {"{\"scheme\":\"blue\"}", L"field \"scheme\" is \"blue\", not one of its names (it reads as \"light\")"},
      {"{\"boards\":[{\"kind\":\"b\"},{\"kind\":\"zz\"}]}",
       L"field \"boards[1].kind\" is \"zz\", not one of its names (it reads as \"a\")"},
      {"{\"login\":\"u\",\"flag\":1,\"unknown\":5}", nullptr},
      {"{\"scheme\":\"night\",\"gain\":0.1,\"delay\":30,\"names\":[\"x\"],\"boards\":[{\"kind\":\"b\"}]}", nullptr},
      {"{}", nullptr},
  };
  TestSupport::LogCapture log{TestSupport::LogCapture::Filters::kLift};
  Run run;
  Start(run);
  auto kept = std::make_shared<ForgivingValue>();
  kept->login = L"user's own";
  run.view->SetValue(L"user", kept, nullptr);
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    const std::wstring file = edit_ + L"/edit" + std::to_wstring(++n) + L".json";
    WriteBytes(file, std::string("{\"type\":\"FilerForgiving\",\"key\":\"user\",\"value\":") + row.value + "}");
    ASSERT_TRUE(WaitUntil([&] { return !Exists(file); }));
    auto stored = Storage::GetValue<Forgiving>(*run.view, L"user");
    ASSERT_NE(stored, nullptr);
    if (row.field) {
      EXPECT_TRUE(Exists(file + L".err"));
      EXPECT_EQ(stored, kept);
      EXPECT_TRUE(log.WaitFor(L"file:" + file + L" err:" + row.field));
    } else {
      EXPECT_FALSE(Exists(file + L".err"));
      EXPECT_NE(stored, kept);
      kept = stored;
    }
  }
  EXPECT_EQ(kept->login, L"default-login");  // the last row left every field out
}

// The comparison itself, on the shapes the import does not reach above.
TEST(RecordFieldTypesTest, ComparesByWhatTheReaderTakes) {
  struct Row {
    const char* given;
    const char* asRead;
    const wchar_t* found;
  };
  const Row rows[] = {
      {"{\"a\":1}", "{\"a\":1.0}", L""},                   // an integer is a number with a fraction
      {"{\"a\":1}", "{\"a\":1.5}", L"field \"a\" is 1, which it cannot hold (it reads as 1.5)"},
      {"{\"a\":1.5}", "{\"a\":1}", L"field \"a\" is a number, not a whole number"},
      {"{\"a\":0.1}", "{\"a\":0.10000000149011612}", L""},  // kept as a float
      {"{\"a\":0.1}", "{\"a\":0.1001}", L"field \"a\" is 0.1, which it cannot hold (it reads as 0.1001)"},
      {"{\"a\":1e300}", "{\"a\":1e300}", L""},
      {"{\"a\":18446744073709551615}", "{\"a\":-1}",
       L"field \"a\" is 18446744073709551615, which it cannot hold (it reads as -1)"},
      {"{\"a\":-1}", "{\"a\":18446744073709551615}",
       L"field \"a\" is -1, which it cannot hold (it reads as 18446744073709551615)"},
      {"{\"a\":0}", "{\"a\":true}", L""},                  // the truth of a number
      {"{\"a\":\"x\"}", "{\"a\":null}", L""},              // null written: anything
      {"{\"a\":\"x\"}", "{\"a\":\"y\"}", L"field \"a\" is \"x\", not one of its names (it reads as \"y\")"},
      {"{\"a\":[\"x\",1]}", "{\"a\":[\"x\"]}", L"field \"a[1]\" is a number, not a text"},
      {"{\"a\":[1,2]}", "{\"a\":[]}", L"field \"a\" has 2 elements, of which it reads 0: [1,2]"},
      {"{\"a\":[1]}", "{\"a\":[1,1]}", L"field \"a\" has 1 elements, of which it reads 2: [1]"},
      {"{\"b\":[{\"c\":\"x\"}]}", "{\"b\":[{\"c\":true}]}", L"field \"b[0].c\" is a text, not true or false"},
      {"{\"a\":{}}", "{\"a\":\"x\"}", L"field \"a\" is an object, not a text"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.given);
    JSON::Value given, asRead;
    ASSERT_TRUE(JSON::ParseUtf8(row.given, given));
    ASSERT_TRUE(JSON::ParseUtf8(row.asRead, asRead));
    EXPECT_EQ(Storage::FindRefusedField(given, asRead, L"value"), row.found);
  }
}

// A number a float cannot hold reads as infinity.
TEST(RecordFieldTypesTest, ANumberReadAsInfinityIsRefused) {
  JSON::Value given, asRead;
  given.Item(L"a").SetDouble(1e300);
  asRead.Item(L"a").SetDouble(static_cast<float>(1e300));
  const std::wstring found = Storage::FindRefusedField(given, asRead, L"value");
  EXPECT_EQ(found, L"field \"a\" is 1e300, which it cannot hold (it reads as null)");
}

// A long given member is cut in the refusal.
TEST(RecordFieldTypesTest, ALongValueIsCut) {
  JSON::Value given, asRead;
  given.Item(L"a").SetString(std::wstring(500, L'x'));
  asRead.Item(L"a").SetString(L"y");
  const std::wstring found = Storage::FindRefusedField(given, asRead, L"value");
  EXPECT_EQ(found.find(L"field \"a\" is \"" + std::wstring(79, L'x') + L"..., not one of its names"), 0u) << found;
}

}  // namespace
