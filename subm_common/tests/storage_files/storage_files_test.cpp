// Storage files on real folders: first run, repair from the twin, quarantine,
// the transaction marker, file names and the batch retry when the marker
// cannot be written.

#include <gtest/gtest.h>

#include "filer_test_support.h"
#include "storage_folders_fixture.h"
#include "fs/Paths.h"
#include "storage/KeyStorage.h"
#include "storage/KeyStorageFiler.h"

STORAGE_REGISTER_VALUE_TYPE(FilerTest::Num);

namespace Storage {
// Passes through to the filer's own naming function, so the paths the tests build follow its
// escaping. A change to that escaping moves Main() and Copy() with it and shows up just where a
// test spells out a literal name.
struct KeyStorageFilerTestAccess {
  static std::wstring MakeFileName(const std::wstring& typeId, const std::wstring& key) {
    return KeyStorageFiler::_MakeFileName(typeId, key);
  }
};
}  // namespace Storage

namespace {

using namespace FilerTest;
using Storage::KeyStorageFilerTestAccess;

// Compared byte for byte with the marker file, so the spacing inside the braces counts too.
constexpr char kMarkerOff[] = "{ \"transaction\": false }";
constexpr char kMarkerOn[] = "{ \"transaction\": true }";

class StorageFilesTest : public StorageFoldersTest {
 protected:
  // The type id is fixed to FilerNum, so this finds the files of Num values. Copy() gives the
  // twin: same file name, one folder down.
  std::wstring Main(const std::wstring& key) const {
    return folder_ + L"/" + KeyStorageFilerTestAccess::MakeFileName(L"FilerNum", key);
  }
  std::wstring Copy(const std::wstring& key) const {
    return folder_ + L"/copy/" + KeyStorageFilerTestAccess::MakeFileName(L"FilerNum", key);
  }
  std::wstring Marker() const { return folder_ + L"/copy/_transaction.state"; }

  // Registers a fresh storage, loads it, runs `work` on it, and removes it
  // again (which writes everything queued). Returns the load's result.
  bool Session(std::shared_ptr<Storage::KeyStorage>& storage,
               const std::function<void(Storage::IKeyStorage&)>& work = {}) {
    // A new storage starts without values, so what a test finds in it after the load came from the
    // files or from `work`.
    storage = Storage::KeyStorage::Create();
    Storage::KeyStorageFiler filer;
    // The filer is new as well, so its first storage gets index 0.
    const int64_t index = filer.AddStorage(storage, folder_.c_str(), backup_.c_str(), edit_.c_str(), storage);
    EXPECT_EQ(index, 0);
    // The result is taken before `work` runs, and `work` runs even when the load was refused.
    const bool loaded = filer.LoadStorage(index);
    if (work) work(*storage);
    // Changes made by `work` reach the disk here at the latest. The caller's pointer keeps the
    // storage alive afterwards, so its values can still be compared with the files.
    filer.RemoveStorage(index);
    return loaded;
  }

  // Builds the expected file content with the same writer for value and key, so that tests can
  // compare whole files.
  static std::string Text(const std::shared_ptr<Storage::ValueBase>& value, const std::wstring& key) {
    return Storage::WriteValueToText(*value, &key);
  }

  // Gives -1 when no value is found. The tests store rounds from 1 up, so a missing value can't
  // pass for a stored one.
  static int64_t RoundOf(Storage::IKeyStorage& storage, const std::wstring& key) {
    auto value = Storage::GetValue<Num>(storage, key);
    return value ? value->round : -1;
  }

  // The starting state for the damage and marker tests: "a" and "b" at round 1, each with a main
  // file and a copy. Tests then plant other rounds, such as 2 or 9, to tell which file a load has
  // used.
  void WriteTwo() {
    std::shared_ptr<Storage::KeyStorage> storage;
    ASSERT_TRUE(Session(storage, [](Storage::IKeyStorage& s) {
      s.SetValue(L"a", MakeNum(1, L"a"), nullptr);
      s.SetValue(L"b", MakeNum(1, L"b"), nullptr);
    }));
  }

};

TEST_F(StorageFilesTest, FirstRunWritesEachRecordItsCopyAndTheMarker) {
  std::shared_ptr<Storage::KeyStorage> storage;
  EXPECT_TRUE(Session(storage, [](Storage::IKeyStorage& s) {
    s.SetValue(L"a", MakeNum(1, L"a"), nullptr);
    s.SetValue(L"b/c", MakeNum(2, L"b/c"), nullptr);
  }));
  EXPECT_EQ(ReadBytes(Marker()), kMarkerOff);
  for (const wchar_t* key : {L"a", L"b/c"}) {
    const std::string expected = Text(storage->GetValue(key), key);
    EXPECT_EQ(ReadBytes(Main(key)), expected) << cmn::WideToUtf8(key);
    EXPECT_EQ(ReadBytes(Copy(key)), expected) << cmn::WideToUtf8(key);
  }
  // The name is spelled out here to pin the escaping: "/" becomes ".S", so "b/c" is stored as a
  // file in the folder itself and not in a subfolder "b".
  EXPECT_TRUE(Exists(folder_ + L"/FilerNum-b.Sc.json"));
  // No new file of a write is left behind.
  EXPECT_FALSE(Exists(Main(L"a") + L".tmp"));

  // Reads the files back into a second storage, which shows that the key "b/c" survives its
  // escaped file name.
  std::shared_ptr<Storage::KeyStorage> again;
  EXPECT_TRUE(Session(again));
  EXPECT_EQ(again->GetCount(), 2u);
  EXPECT_EQ(RoundOf(*again, L"b/c"), 2);
}

// `name` becomes part of the test's name, so it may hold just letters, digits and underscores.
struct DamageRow {
  const char* name;
  std::string bytes;
};

// Takes WithParamInterface rather than TestWithParam, because the fixture already derives from
// testing::Test and a second such base would be ambiguous.
class DamagedMainTest : public StorageFilesTest, public testing::WithParamInterface<DamageRow> {};

TEST_P(DamagedMainTest, MainIsRestoredFromCopyAndDamagedBytesKept) {
  WriteTwo();
  // Read before the damage is done; main file and copy hold the same bytes at this point, so this
  // is also what the repaired main file must hold.
  const std::string good = ReadBytes(Copy(L"a"));
  WriteBytes(Main(L"a"), GetParam().bytes);

  std::shared_ptr<Storage::KeyStorage> storage;
  EXPECT_TRUE(Session(storage));
  EXPECT_EQ(RoundOf(*storage, L"a"), 1);
  EXPECT_EQ(RoundOf(*storage, L"b"), 1);
  EXPECT_EQ(ReadBytes(Main(L"a")), good);
  EXPECT_EQ(ReadBytes(Main(L"a") + L".err"), GetParam().bytes);
}

TEST_P(DamagedMainTest, CopyIsRestoredFromMain) {
  WriteTwo();
  const std::string good = ReadBytes(Main(L"b"));
  WriteBytes(Copy(L"b"), GetParam().bytes);

  std::shared_ptr<Storage::KeyStorage> storage;
  EXPECT_TRUE(Session(storage));
  EXPECT_EQ(RoundOf(*storage, L"b"), 1);
  EXPECT_EQ(ReadBytes(Copy(L"b")), good);
}

// Three kinds of unusable file: JSON that breaks off, no bytes at all, and well-formed JSON whose
// type is not registered.
INSTANTIATE_TEST_SUITE_P(Damage, DamagedMainTest,
                         testing::Values(DamageRow{"broken_json", "{\"type\": \"FilerNum\", \"ke"},
                                         DamageRow{"empty", ""},
                                         DamageRow{"unknown_type", "{\"type\":\"NoSuch\",\"key\":\"a\",\"value\":{}}"}),
                         [](const testing::TestParamInfo<DamageRow>& info) { return std::string(info.param.name); });

// The load reports failure but still brings in the intact record "b". The two damaged texts
// differ, so each .err file can be traced to its own source.
TEST_F(StorageFilesTest, BothFilesDamagedRefusesTheLoadAndKeepsBothErrorFiles) {
  WriteTwo();
  WriteBytes(Main(L"a"), "{broken main");
  WriteBytes(Copy(L"a"), "{broken copy");

  std::shared_ptr<Storage::KeyStorage> storage;
  EXPECT_FALSE(Session(storage));
  EXPECT_EQ(storage->GetValue(L"a"), nullptr);
  EXPECT_EQ(RoundOf(*storage, L"b"), 1);
  EXPECT_EQ(ReadBytes(Main(L"a") + L".err"), "{broken main");
  EXPECT_EQ(ReadBytes(Copy(L"a") + L".err"), "{broken copy");
}

// With the marker on, the copies count as the last complete state. Both planted main files are
// valid records, so it is the marker and not damage that makes the load discard them: "a" goes
// back to round 1, and "new", which has no copy, is deleted.
TEST_F(StorageFilesTest, MarkerOnBringsBackTheStateBeforeTheBatch) {
  WriteTwo();
  const std::string old = ReadBytes(Copy(L"a"));
  // A batch died after rewriting one main file and adding another.
  WriteBytes(Main(L"a"), Text(MakeNum(2, L"a"), L"a"));
  WriteBytes(Main(L"new"), Text(MakeNum(2, L"new"), L"new"));
  WriteBytes(Marker(), kMarkerOn);

  std::shared_ptr<Storage::KeyStorage> storage;
  EXPECT_TRUE(Session(storage));
  EXPECT_EQ(RoundOf(*storage, L"a"), 1);
  EXPECT_EQ(storage->GetValue(L"new"), nullptr);
  EXPECT_EQ(ReadBytes(Main(L"a")), old);
  EXPECT_FALSE(Exists(Main(L"new")));
  EXPECT_EQ(ReadBytes(Marker()), kMarkerOff);
}

// The reverse of the marker-on case: here the main files decide, so even a valid copy without a
// main file is deleted. A missing marker counts as off and is written anew.
TEST_F(StorageFilesTest, MarkerOffDropsCopiesWithoutMainAndLeftovers) {
  WriteTwo();
  WriteBytes(Copy(L"gone"), Text(MakeNum(1, L"gone"), L"gone"));
  WriteBytes(Main(L"b") + L".tmp", "half a new fi");
  // A valid record with round 9, so reading the .err file as data would show up in the round of
  // "b". The file itself has to stay.
  WriteBytes(Main(L"b") + L".err", Text(MakeNum(9, L"b"), L"b"));
  WriteBytes(folder_ + L"/copy/FilerNum-x.json.copy", "old");
  ::unlink(cmn::WideToUtf8(Marker()).c_str());  // first start of an old folder

  std::shared_ptr<Storage::KeyStorage> storage;
  EXPECT_TRUE(Session(storage));
  EXPECT_EQ(storage->GetCount(), 2u);
  EXPECT_EQ(RoundOf(*storage, L"b"), 1);
  EXPECT_FALSE(Exists(Copy(L"gone")));
  EXPECT_FALSE(Exists(Main(L"b") + L".tmp"));
  EXPECT_TRUE(Exists(Main(L"b") + L".err"));
  EXPECT_FALSE(Exists(folder_ + L"/copy/FilerNum-x.json.copy"));
  EXPECT_EQ(ReadBytes(Marker()), kMarkerOff);
}

struct NameRow {
  const wchar_t* typeId;
  const wchar_t* key;
  const wchar_t* name;
};

// The rows show when a dot is escaped: before a letter that would read as an escape it becomes
// ".d", so "x.S" gives "x.dS", while "v1.2" and a final dot stay as they are. A hyphen is kept in
// a key but becomes ".h" in a type id, since the first hyphen of the name ends the type id.
TEST(StorageFileNames, EscapeAsDocumented) {
  const NameRow rows[] = {
      {L"EmuConfig", L"EmuConfig0", L"EmuConfig-EmuConfig0.json"},
      {L"A", L"x/y", L"A-x.Sy.json"},
      {L"T", L"a:b\\c", L"T-a.Cb.Bc.json"},
      {L"T", L"\"%'*,/:;?\\^`~", L"T-.q.P.a.A.c.S.C.s.Q.B.u.b.T.json"},
      {L"T", L"v1.2-final", L"T-v1.2-final.json"},
      {L"T", L"x/", L"T-x.S.json"},
      {L"T", L"x.S", L"T-x.dS.json"},
      {L"T", L"x.d", L"T-x.dd.json"},
      {L"T", L"a.", L"T-a..json"},
      {L"T-x", L"k", L"T.hx-k.json"},
  };
  for (const NameRow& row : rows) {
    EXPECT_EQ(KeyStorageFilerTestAccess::MakeFileName(row.typeId, row.key), row.name) << cmn::WideToUtf8(row.key);
  }
}

TEST(StorageFileNames, DifferentKeysNeverShareAName) {
  const std::vector<std::pair<std::wstring, std::wstring>> pairs = {
      {L"T", L"x.S"}, {L"T", L"x/"},  {L"T", L"x.dS"}, {L"T", L"x..S"}, {L"T", L"x.:"},
      {L"T", L"x.C"}, {L"T", L".d"},  {L"T", L"."},    {L"T", L".."},   {L"T-a", L"b"},
      {L"T", L"a-b"}, {L"T.h", L"x"}, {L"T", L"h-x"},  {L"T", L"x.h"},  {L"T", L"x-"},
  };
  // A set drops duplicates, so two pairs with the same name would make it smaller than the list.
  std::set<std::wstring> names;
  for (const auto& [typeId, key] : pairs) names.insert(KeyStorageFilerTestAccess::MakeFileName(typeId, key));
  EXPECT_EQ(names.size(), pairs.size());
}

// Each key gets its own round, 1 for "x.S" up to 5 for "KEY", so if two keys shared a file, at
// least one would come back with the wrong round or none.
TEST_F(StorageFilesTest, KeysThatEscapeAlikeOrDifferInCaseAllReload) {
  const std::vector<std::wstring> keys = {L"x.S", L"x/", L"Key", L"key", L"KEY"};
  std::shared_ptr<Storage::KeyStorage> storage;
  ASSERT_TRUE(Session(storage, [&](Storage::IKeyStorage& s) {
    int64_t round = 1;
    for (const std::wstring& key : keys) s.SetValue(key, MakeNum(round++, key), nullptr);
  }));
  std::shared_ptr<Storage::KeyStorage> again;
  EXPECT_TRUE(Session(again));
  int64_t round = 1;
  for (const std::wstring& key : keys) EXPECT_EQ(RoundOf(*again, key), round++) << cmn::WideToUtf8(key);
}

TEST_F(StorageFilesTest, RemovedValueLosesBothFiles) {
  WriteTwo();
  std::shared_ptr<Storage::KeyStorage> storage;
  // Setting a null value removes the key; both files must be gone once the session has ended.
  ASSERT_TRUE(Session(storage, [](Storage::IKeyStorage& s) { s.SetValue(L"a", nullptr, nullptr); }));
  EXPECT_FALSE(Exists(Main(L"a")));
  EXPECT_FALSE(Exists(Copy(L"a")));
  EXPECT_TRUE(Exists(Main(L"b")));
}

TEST_F(StorageFilesTest, BatchWaitsWhileTheMarkerCannotBeWritten) {
  // A folder in the marker's place makes every marker write fail.
  ASSERT_TRUE(MakeFolder(folder_ + L"/copy"));
  ASSERT_TRUE(MakeFolder(Marker()));

  // Drives the filer directly instead of through Session(), because the test must look at the
  // folder and change it while the storage is still registered.
  auto storage = Storage::KeyStorage::Create();
  Storage::KeyStorageFiler filer;
  filer.SetQuietPeriod(std::chrono::milliseconds(30));
  const int64_t index = filer.AddStorage(storage, folder_.c_str(), backup_.c_str(), edit_.c_str(), storage);
  ASSERT_EQ(index, 0);
  storage->SetValue(L"a", MakeNum(1, L"a"), nullptr);

  // Several attempts pass; nothing of the batch reaches the folder.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(Exists(Main(L"a")));
  EXPECT_FALSE(Exists(Copy(L"a")));

  // A newer change queued meanwhile wins over the waiting one.
  storage->SetValue(L"a", MakeNum(2, L"a"), nullptr);
  // rmdir removes a folder only if it is empty. From here on the marker can be written.
  ASSERT_EQ(::rmdir(cmn::WideToUtf8(Marker()).c_str()), 0);
  // Waits before RemoveStorage, which would itself write what is queued; so the files must appear
  // through the filer's own retry.
  EXPECT_TRUE(WaitUntil([&] { return Exists(Copy(L"a")); }));
  filer.RemoveStorage(index);
  EXPECT_EQ(ReadBytes(Main(L"a")), Text(MakeNum(2, L"a"), L"a"));
  EXPECT_EQ(ReadBytes(Copy(L"a")), Text(MakeNum(2, L"a"), L"a"));
  EXPECT_EQ(ReadBytes(Marker()), kMarkerOff);
}

}  // namespace
