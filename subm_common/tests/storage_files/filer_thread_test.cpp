// The filer's writer thread on real folders: registration, coalescing,
// excluded types, the edit import and backups on quiet periods (shortened),
// with a manual UTC clock for the backup schedule.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include <unistd.h>

#include "../support/LogCapture.h"
#include "filer_test_support.h"
#include "storage_folders_fixture.h"
#include "fs/DirList.h"
#include "fs/Paths.h"
#include "storage/KeyStorage.h"
#include "storage/KeyStorageFiler.h"
#include "throwing_storage.h"

namespace {

using namespace FilerTest;

constexpr auto kQuiet = std::chrono::milliseconds(40);

class FilerThreadTest : public StorageFoldersTest {
 protected:
  // The edit folder's name has characters that mean something in a regular
  // expression.
  FilerThreadTest() : StorageFoldersTest(L"edit+(1)") {}

  void SetUp() override {
    StorageFoldersTest::SetUp();
    storage_ = Storage::KeyStorage::Create();
    filer_.SetQuietPeriod(kQuiet);
  }

  void TearDown() override {
    if (index_ >= 0) filer_.RemoveStorage(index_);
  }

  void Register() {
    index_ = filer_.AddStorage(storage_, folder_.c_str(), backup_.c_str(), edit_.c_str(), storage_);
    ASSERT_EQ(index_, 0);
    ASSERT_TRUE(filer_.LoadStorage(index_));
  }

  // Removes the storage, which writes everything queued.
  void Flush() {
    filer_.RemoveStorage(index_);
    index_ = -1;
  }

  std::wstring Main(const std::wstring& typeAndKey) const { return folder_ + L"/" + typeAndKey + L".json"; }

  std::shared_ptr<Storage::KeyStorage> storage_;
  Storage::KeyStorageFiler filer_;
  int64_t index_ = -1;
};

TEST_F(FilerThreadTest, AddStorageRefusesEmptyArguments) {
  const std::wstring f = folder_;
  EXPECT_EQ(filer_.AddStorage(nullptr, f.c_str(), f.c_str(), f.c_str(), nullptr), -1);
  EXPECT_EQ(filer_.AddStorage(storage_, L"", f.c_str(), f.c_str(), nullptr), -1);
  EXPECT_EQ(filer_.AddStorage(storage_, f.c_str(), nullptr, f.c_str(), nullptr), -1);
  EXPECT_EQ(filer_.AddStorage(storage_, f.c_str(), f.c_str(), L"", nullptr), -1);
  EXPECT_FALSE(filer_.LoadStorage(0));
  EXPECT_FALSE(filer_.ClearStorage(0));
  EXPECT_FALSE(filer_.SaveStorage(0));
}

TEST_F(FilerThreadTest, FreeEntriesAreReused) {
  auto b = Storage::KeyStorage::Create();
  auto c = Storage::KeyStorage::Create();
  const std::wstring other = root_ + L"/other";
  ASSERT_TRUE(MakeFolder(other));
  Register();
  EXPECT_EQ(filer_.AddStorage(b, other.c_str(), backup_.c_str(), edit_.c_str(), b), 1);
  filer_.RemoveStorage(0);
  EXPECT_EQ(filer_.AddStorage(c, folder_.c_str(), backup_.c_str(), edit_.c_str(), c), 0);
  c->SetValue(L"c", MakeNum(3, L"c"), nullptr);
  b->SetValue(L"b", MakeNum(2, L"b"), nullptr);
  filer_.RemoveStorage(1);
  Flush();
  EXPECT_TRUE(Exists(Main(L"FilerNum-c")));
  EXPECT_TRUE(Exists(other + L"/FilerNum-b.json"));
}

TEST_F(FilerThreadTest, ExcludedTypeIsNotWrittenAndItsFilesStay) {
  Register();
  storage_->SetValue(L"kept", MakeNum(1, L"kept"), nullptr);
  filer_.ExcludeType(index_, L"FilerNum");
  storage_->SetValue(L"new", MakeNum(1, L"new"), nullptr);
  storage_->SetValue(L"kept", nullptr, nullptr);
  Flush();
  EXPECT_TRUE(Exists(Main(L"FilerNum-kept")));
  EXPECT_FALSE(Exists(Main(L"FilerNum-new")));
}

TEST_F(FilerThreadTest, SaveStorageWritesEveryValueAndClearRemovesThem) {
  Register();
  storage_->SetValue(L"a", MakeNum(1, L"a"), nullptr);
  storage_->SetValue(L"b", MakeNum(1, L"b"), nullptr);
  const std::wstring copyA = folder_ + L"/copy/FilerNum-a.json";
  ASSERT_TRUE(WaitUntil([&] { return Exists(copyA); }));
  ASSERT_EQ(::unlink(cmn::WideToUtf8(Main(L"FilerNum-a")).c_str()), 0);
  filer_.ExcludeType(index_, L"Other");
  EXPECT_TRUE(filer_.SaveStorage(index_));
  EXPECT_FALSE(filer_.SaveAllStorages());
  EXPECT_TRUE(WaitUntil([&] { return Exists(Main(L"FilerNum-a")); }));

  EXPECT_TRUE(filer_.ClearStorage(index_));
  EXPECT_TRUE(storage_->IsEmpty());
  Flush();
  EXPECT_FALSE(Exists(Main(L"FilerNum-a")));
  EXPECT_FALSE(Exists(Main(L"FilerNum-b")));
  EXPECT_FALSE(Exists(copyA));
}

TEST_F(FilerThreadTest, ChangesOfOneKeyAreCoalesced) {
  Register();
  for (int round = 1; round <= 10; ++round) storage_->SetValue(L"k", MakeNum(round, L"k"), nullptr);
  storage_->SetValue(L"gone", MakeNum(1, L"gone"), nullptr);
  storage_->SetValue(L"gone", nullptr, nullptr);
  Flush();
  const std::wstring key = L"k";
  EXPECT_EQ(ReadBytes(Main(L"FilerNum-k")), Storage::WriteValueToText(*MakeNum(10, key), &key));
  EXPECT_FALSE(Exists(Main(L"FilerNum-gone")));

  auto again = Storage::KeyStorage::Create();
  Storage::KeyStorageFiler filer;
  const int64_t index = filer.AddStorage(again, folder_.c_str(), backup_.c_str(), edit_.c_str(), again);
  EXPECT_TRUE(filer.LoadStorage(index));
  EXPECT_EQ(Storage::GetValue<Num>(*again, L"k")->round, 10);
  // A reload of a filled storage neither loses nor deletes files.
  EXPECT_TRUE(filer.LoadStorage(index));
  filer.RemoveStorage(index);
  EXPECT_TRUE(Exists(Main(L"FilerNum-k")));
  EXPECT_EQ(again->GetCount(), 1u);
}

TEST_F(FilerThreadTest, EditFilesAreImportedOnAQuietPeriod) {
  Register();
  const std::string good = "{\"type\":\"FilerNum\",\"key\":\"EmuConfig0\",\"value\":{\"round\":5,\"text\":\"t\",\"check\":0}}";
  const std::string noKey = "{\"type\":\"FilerNum\",\"value\":{\"round\":6,\"text\":\"t\",\"check\":0}}";
  // Listed first: broken JSON, an unknown type and a record its type rejects.
  WriteBytes(edit_ + L"/a_broken.json", "{\"type\":");
  WriteBytes(edit_ + L"/b_unknown.json", "{\"type\":\"NoSuchType\",\"key\":\"x\",\"value\":{}}");
  WriteBytes(edit_ + L"/c_rejected.json", "{\"type\":\"FilerNum\",\"key\":\"y\",\"value\":{\"round\":\"text\"}}");
  WriteBytes(edit_ + L"/d_good.JSON", good);
  WriteBytes(edit_ + L"/e_nokey.json", noKey);
  WriteBytes(edit_ + L"/notes.txt", "not a record");

  // The storage is read only after the import has deleted the files, which
  // happens after its SetValue calls returned on the writer thread.
  ASSERT_TRUE(WaitUntil([&] { return !Exists(edit_ + L"/d_good.JSON") && !Exists(edit_ + L"/e_nokey.json"); }));
  EXPECT_TRUE(WaitUntil([&] { return Exists(edit_ + L"/c_rejected.json.err"); }));
  EXPECT_TRUE(Exists(edit_ + L"/a_broken.json.err"));
  EXPECT_TRUE(Exists(edit_ + L"/b_unknown.json.err"));
  EXPECT_TRUE(Exists(edit_ + L"/notes.txt"));
  Flush();

  auto imported = Storage::GetValue<Num>(*storage_, L"EmuConfig0");
  ASSERT_NE(imported, nullptr);
  EXPECT_EQ(imported->round, 5);
  auto unnamed = Storage::GetValue<Num>(*storage_, L"");
  ASSERT_NE(unnamed, nullptr);
  EXPECT_EQ(unnamed->round, 6);
  EXPECT_EQ(storage_->GetCount(), 2u);
  // The imported values were written in the following pass.
  EXPECT_TRUE(Exists(Main(L"FilerNum-EmuConfig0")));
  EXPECT_TRUE(Exists(Main(L"FilerNum-")));
}

// A SetValue that throws (the storage's thread did not answer in time, or
// something that is not even a std::exception) keeps the file for the next
// pass, not moved aside, and the writer thread goes on to import it once the
// storage takes the value.
TEST_F(FilerThreadTest, EditFileWhoseValueWasNotStoredStays) {
  for (const bool foreign : {false, true}) {
    SCOPED_TRACE(foreign ? "foreign exception" : "reply time-out");
    auto proxy = std::make_shared<ThrowingStorage>(storage_);
    (foreign ? proxy->throwForeign : proxy->failSetValue) = true;
    index_ = filer_.AddStorage(storage_, folder_.c_str(), backup_.c_str(), edit_.c_str(), proxy);
    ASSERT_EQ(index_, 0);
    const std::wstring file = edit_ + L"/a.json";
    WriteBytes(file, "{\"type\":\"FilerNum\",\"key\":\"a\",\"value\":{\"round\":1,\"text\":\"t\",\"check\":0}}");
    ASSERT_TRUE(WaitUntil([&] { return proxy->setValueCalls >= 2; }));
    EXPECT_TRUE(Exists(file));
    EXPECT_FALSE(Exists(file + L".err"));

    proxy->throwForeign = false;
    proxy->failSetValue = false;
    ASSERT_TRUE(WaitUntil([&] { return !Exists(file); }));
    Flush();
    ASSERT_NE(Storage::GetValue<Num>(*storage_, L"a"), nullptr);
    storage_->DeleteAllValues();
  }
}

TEST_F(FilerThreadTest, EditFileWhoseValueASubscriberChangesIsImportedOnce) {
  // A subscriber that overrides every imported round with its own, as a
  // component that corrects or clears what an edit file set.
  storage_->SubscribeKey(L"a", [this](const std::vector<Storage::NotifyStruct>& changes) {
    for (const auto& change : changes) {
      auto value = std::dynamic_pointer_cast<NumValue>(change.NewValue);
      if (value && value->round == 1) storage_->SetValue(L"a", MakeNum(2, L"a"), nullptr);
    }
  });
  storage_->SubscribeKey(L"b", [this](const std::vector<Storage::NotifyStruct>& changes) {
    for (const auto& change : changes) {
      if (change.NewValue) storage_->SetValue(L"b", nullptr, nullptr);
    }
  });
  auto counting = std::make_shared<ThrowingStorage>(storage_);
  index_ = filer_.AddStorage(storage_, folder_.c_str(), backup_.c_str(), edit_.c_str(), counting);
  ASSERT_EQ(index_, 0);
  WriteBytes(edit_ + L"/a.json", "{\"type\":\"FilerNum\",\"key\":\"a\",\"value\":{\"round\":1,\"text\":\"t\",\"check\":0}}");
  WriteBytes(edit_ + L"/b.json", "{\"type\":\"FilerNum\",\"key\":\"b\",\"value\":{\"round\":1,\"text\":\"t\",\"check\":0}}");
  ASSERT_TRUE(WaitUntil([&] { return !Exists(edit_ + L"/a.json") && !Exists(edit_ + L"/b.json"); }));
  // Later quiet passes run (a file dropped now is imported) without setting
  // the two values again.
  WriteBytes(edit_ + L"/c.json", "{\"type\":\"FilerNum\",\"key\":\"c\",\"value\":{\"round\":1,\"text\":\"t\",\"check\":0}}");
  ASSERT_TRUE(WaitUntil([&] { return !Exists(edit_ + L"/c.json"); }));
  EXPECT_EQ(counting->setValueCalls.load(), 3);
  Flush();
  EXPECT_EQ(Storage::GetValue<Num>(*storage_, L"a")->round, 2);
  EXPECT_EQ(Storage::GetValue<Num>(*storage_, L"b"), nullptr);
}

TEST_F(FilerThreadTest, EditFileLargerThanTheLimitIsMovedAsideUnread) {
  TestSupport::LogCapture log{TestSupport::LogCapture::Filters::kLift};
  filer_.SetEditFileSizeLimit(4096);
  Register();
  // A good record, padded past the limit; listed first.
  std::string padded = "{\"type\":\"FilerNum\",\"key\":\"big\",\"value\":{\"round\":1,\"text\":\"t\",\"check\":0}}";
  padded += std::string(5000 - padded.size(), ' ');
  // Made outside the edit folder and moved in whole: the writer thread could
  // otherwise take a file that is still empty or half written.
  auto moveIn = [&](const std::wstring& name, const std::string& bytes) {
    WriteBytes(root_ + L"/" + name, bytes);
    ASSERT_EQ(::rename(cmn::WideToUtf8(root_ + L"/" + name).c_str(), cmn::WideToUtf8(edit_ + L"/" + name).c_str()), 0);
  };
  moveIn(L"a_big.json", padded);
  moveIn(L"b_small.json", "{\"type\":\"FilerNum\",\"key\":\"small\",\"value\":{\"round\":1,\"text\":\"t\",\"check\":0}}");
  ASSERT_TRUE(WaitUntil([&] { return Exists(edit_ + L"/a_big.json.err") && !Exists(edit_ + L"/b_small.json"); }));
  EXPECT_FALSE(Exists(edit_ + L"/a_big.json"));
  EXPECT_TRUE(log.WaitFor(L"a_big.json\" is larger than 4096 bytes"));
  Flush();
  EXPECT_EQ(Storage::GetValue<Num>(*storage_, L"big"), nullptr);
  EXPECT_NE(Storage::GetValue<Num>(*storage_, L"small"), nullptr);
}

// The default limit refuses a file of hundreds of MiB without reading it (a
// sparse file: no disk space needed).
TEST_F(FilerThreadTest, HugeEditFileIsRefusedWithTheDefaultLimit) {
  TestSupport::LogCapture log{TestSupport::LogCapture::Filters::kLift};
  EXPECT_EQ(Storage::kDefaultEditFileSizeLimit, uint64_t{1} << 20);
  Register();
  // Made outside the edit folder and moved in whole: the writer thread would
  // take a one-byte file that is still being grown.
  const std::string staged = cmn::WideToUtf8(root_ + L"/huge.json");
  WriteBytes(root_ + L"/huge.json", "{");
  ASSERT_EQ(::truncate(staged.c_str(), off_t{200} << 20), 0);
  ASSERT_EQ(::rename(staged.c_str(), cmn::WideToUtf8(edit_ + L"/huge.json").c_str()), 0);
  ASSERT_TRUE(WaitUntil([&] { return Exists(edit_ + L"/huge.json.err"); }));
  EXPECT_TRUE(log.WaitFor(L"huge.json\" is larger than 1048576 bytes"));
  WriteBytes(edit_ + L"/ok.json", "{\"type\":\"FilerNum\",\"key\":\"ok\",\"value\":{\"round\":1,\"text\":\"t\",\"check\":0}}");
  ASSERT_TRUE(WaitUntil([&] { return !Exists(edit_ + L"/ok.json"); }));
}

TEST_F(FilerThreadTest, EditFolderMissingAtRegistrationIsNotWatched) {
  edit_ = root_ + L"/edit-later";
  Register();
  // A second storage whose edit folder exists: its imports come after those
  // of the first storage in every pass, so once its file is gone a pass has
  // looked at the first storage too.
  auto other = Storage::KeyStorage::Create();
  const std::wstring otherFolder = root_ + L"/other";
  const std::wstring otherEdit = root_ + L"/other-edit";
  ASSERT_TRUE(MakeFolder(otherFolder));
  ASSERT_TRUE(MakeFolder(otherEdit));
  ASSERT_EQ(filer_.AddStorage(other, otherFolder.c_str(), backup_.c_str(), otherEdit.c_str(), other), 1);
  ASSERT_TRUE(MakeFolder(edit_));
  const std::string record = "{\"type\":\"FilerNum\",\"key\":\"a\",\"value\":{\"round\":1,\"text\":\"t\",\"check\":0}}";
  WriteBytes(edit_ + L"/a.json", record);
  WriteBytes(otherEdit + L"/a.json", record);
  ASSERT_TRUE(WaitUntil([&] { return !Exists(otherEdit + L"/a.json"); }));
  EXPECT_TRUE(Exists(edit_ + L"/a.json"));
  filer_.RemoveStorage(1);
}

// An archiver that writes each archive as a text file listing its entries.
class TestArchiver : public Storage::IBackupArchiver {
 public:
  struct Archive : Storage::IBackupArchive {
    explicit Archive(TestArchiver* owner) : owner(owner) {}
    ErrInfo Open(const std::wstring& p) override {
      path = p;
      return ERRINFO_HERE();
    }
    ErrInfo AddFile(const char* bytes, size_t length, const std::wstring& entryName) override {
      content += cmn::WideToUtf8(entryName) + "=" + std::string(bytes, length) + "\n";
      return ERRINFO_HERE();
    }
    ErrInfo Close() override {
      WriteBytes(path, content);
      std::lock_guard<std::mutex> lock(owner->mutex);
      owner->closed.push_back(path);
      return ERRINFO_HERE();
    }
    TestArchiver* owner;
    std::wstring path;
    std::string content;
  };

  Storage::IBackupArchive* CreateArchive() override { return new Archive(this); }

  std::vector<std::wstring> Closed() {
    std::lock_guard<std::mutex> lock(mutex);
    return closed;
  }

  std::mutex mutex;
  std::vector<std::wstring> closed;
};

UnpackedValue Utc(int year, int month, int day, int hour, int minute, int second) {
  UnpackedValue value;
  value.year = static_cast<uint16_t>(year);
  value.month = static_cast<uint16_t>(month);
  value.day = static_cast<uint16_t>(day);
  value.hour = static_cast<uint16_t>(hour);
  value.minute = static_cast<uint16_t>(minute);
  value.second = static_cast<uint16_t>(second);
  return value;
}

class FilerBackupTest : public FilerThreadTest {
 protected:
  void SetUp() override {
    FilerThreadTest::SetUp();
    SetNow(Utc(2026, 3, 10, 10, 0, 0));
    filer_.SetUtcClock([this] {
      std::lock_guard<std::mutex> lock(clockMutex_);
      return now_;
    });
  }
  void SetNow(const UnpackedValue& now) {
    std::lock_guard<std::mutex> lock(clockMutex_);
    now_ = now;
  }

  std::mutex clockMutex_;
  UnpackedValue now_;
};

TEST_F(FilerBackupTest, NoArchiverWritesNothing) {
  Register();
  storage_->SetValue(L"a", MakeNum(1, L"a"), nullptr);
  SetNow(Utc(2026, 3, 11, 12, 0, 0));
  // Backups run before the edit import in every pass: once an edit file is
  // imported, a pass has had its chance to make a backup.
  WriteBytes(edit_ + L"/a.json", "{\"type\":\"FilerNum\",\"key\":\"e\",\"value\":{\"round\":1,\"text\":\"t\",\"check\":0}}");
  ASSERT_TRUE(WaitUntil([&] { return !Exists(edit_ + L"/a.json"); }));
  Dir::ListFileNames list(backup_, L"*", Dir::kFiles);
  EXPECT_TRUE(list.GetResult()->empty());
}

TEST_F(FilerBackupTest, PausedFilerNeitherImportsNorBacksUp) {
  auto archiver = std::make_shared<TestArchiver>();
  filer_.SetBackupArchiver(archiver);
  filer_.PauseBackupsAndImport();
  Register();
  SetNow(Utc(2026, 3, 11, 12, 0, 0));  // a new day: a backup is due
  const std::wstring file = edit_ + L"/a.json";
  WriteBytes(file, "{\"type\":\"FilerNum\",\"key\":\"a\",\"value\":{\"round\":1,\"text\":\"t\",\"check\":0}}");
  std::this_thread::sleep_for(kQuiet * 6);
  EXPECT_TRUE(Exists(file));
  EXPECT_TRUE(archiver->Closed().empty());

  filer_.ResumeBackupsAndImport();
  ASSERT_TRUE(WaitUntil([&] { return !Exists(file); }));
  EXPECT_EQ(archiver->Closed().size(), 1u);  // made before the import of the same pass

  filer_.PauseBackupsAndImport();
  WriteBytes(file, "{\"type\":\"FilerNum\",\"key\":\"a\",\"value\":{\"round\":2,\"text\":\"t\",\"check\":0}}");
  std::this_thread::sleep_for(kQuiet * 6);
  EXPECT_TRUE(Exists(file));
  Flush();
  EXPECT_EQ(Storage::GetValue<Num>(*storage_, L"a")->round, 1);
}

TEST_F(FilerBackupTest, DueBackupIsMadeAndOldArchivesCleanedUp) {
  auto archiver = std::make_shared<TestArchiver>();
  filer_.SetBackupArchiver(archiver);
  Storage::KeyStorageBackupSettings settings;
  settings.PeriodHours = 6;
  settings.KeepDays = 30;
  filer_.SetBackupSettings(settings);
  WriteBytes(backup_ + L"/20250101-000000.zip", "old");
  WriteBytes(backup_ + L"/notes.zip", "notes");
  WriteBytes(backup_ + L"/19000101-000000.zip", "before 1970");
  Register();
  storage_->SetValue(L"a/1", MakeNum(1, L"a/1"), nullptr);
  storage_->SetValue(L"b", MakeNum(2, L"b"), nullptr);

  // Same six-hour slot as the registration: not due.
  SetNow(Utc(2026, 3, 10, 11, 59, 0));
  std::this_thread::sleep_for(kQuiet * 6);
  EXPECT_TRUE(archiver->Closed().empty());

  // A new slot, and more than 10 s since the last change.
  SetNow(Utc(2026, 3, 10, 12, 0, 30));
  ASSERT_TRUE(WaitUntil([&] { return !archiver->Closed().empty(); }));
  const std::wstring archive = backup_ + L"/20260310-120030.zip";
  EXPECT_EQ(archiver->Closed().front(), archive);
  const std::string content = ReadBytes(archive);
  const std::wstring keyA = L"a/1", keyB = L"b";
  EXPECT_NE(content.find("FilerNum-a.S1.json=" + Storage::WriteValueToText(*MakeNum(1, keyA), &keyA)),
            std::string::npos);
  EXPECT_NE(content.find("FilerNum-b.json=" + Storage::WriteValueToText(*MakeNum(2, keyB), &keyB)), std::string::npos);
  // The clean-up of old archives follows the backup on the writer thread.
  EXPECT_TRUE(WaitUntil([&] { return !Exists(backup_ + L"/20250101-000000.zip"); }));
  EXPECT_TRUE(Exists(backup_ + L"/notes.zip"));
  EXPECT_TRUE(Exists(backup_ + L"/19000101-000000.zip"));

  // Not again within the slot.
  std::this_thread::sleep_for(kQuiet * 6);
  EXPECT_EQ(archiver->Closed().size(), 1u);
}

TEST_F(FilerBackupTest, RecentChangeHoldsTheDueBackup) {
  auto archiver = std::make_shared<TestArchiver>();
  filer_.SetBackupArchiver(archiver);
  Register();
  SetNow(Utc(2026, 3, 10, 10, 59, 59));
  storage_->SetValue(L"a", MakeNum(1, L"a"), nullptr);  // last change 10:59:59
  SetNow(Utc(2026, 3, 10, 11, 0, 5));                   // due, changed 6 s ago
  std::this_thread::sleep_for(kQuiet * 6);
  EXPECT_TRUE(archiver->Closed().empty());
  SetNow(Utc(2026, 3, 10, 11, 0, 10));
  ASSERT_TRUE(WaitUntil([&] { return !archiver->Closed().empty(); }));
  EXPECT_EQ(archiver->Closed().front(), backup_ + L"/20260310-110010.zip");
}

}  // namespace
