// The file-system object on real files: open dispositions, transfers,
// seeking, locks, copies, moves, searches and the handle table.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "core/SystemError.h"
#include "fs/IFS.h"
#include "fs/implFS.h"
#include "TempFolder.h"

namespace {

using fs_test::TempFolder;

// Runs a file-system object against real files and checks the effect on disk through the temporary
// folder as well as the returned values. The usual path is to open a file, act on the returned
// object, release it and then look at the disk. An error is read from the file-system object when
// a call on it fails, and from the file or finder once that exists. The handle-table tests make an
// object of their own, because they count slots from 0.
class FsLayer : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tmp_.ok()); }

  // The caller owns the raw pointer from Open, so a unique_ptr takes it over; a failed open gives
  // an empty one. Tests reset it to close the file before they read the content back.
  std::unique_ptr<fs::IFile> Open(const std::string& name, uint32_t flags) {
    return std::unique_ptr<fs::IFile>(fsys_->Open(tmp_.WPath(name), flags, 0));
  }
  static std::string ReadAll(fs::IFile* file) {
    std::string out(4096, '\0');
    uint32_t read = 0;
    EXPECT_TRUE(file->Read(out.data(), static_cast<uint32_t>(out.size()), &read));
    out.resize(read);
    return out;
  }

  // Members are destroyed in reverse order, so the folder goes last, after the holder.
  TempFolder tmp_;
  cmn::SharedInstance<fs::implFS> holder_;
  // Initialised from holder_, so it must stay declared below it.
  fs::IFS* fsys_ = holder_.Get();
};

// One open attempt: the state before, the flags, and what must hold after. One of the two error
// columns is checked per row: fsError when no file comes back, fileError when one does.
struct OpenRow {
  const char* name;
  bool existsBefore;
  uint32_t flags;
  bool opens;
  uint32_t fsError;    // last error of the file-system object after a failure
  uint32_t fileError;  // the file's own last error after success
  // An empty string means an existing file with no bytes, which is a different result from
  // nullptr.
  const char* contentAfter;  // nullptr: the file must not exist afterwards
};

TEST_F(FsLayer, OpenDispositions) {
  // Bits 0x1 and 0x2 ask for read and write; 0x4, 0x8 and 0x10 choose the disposition. Thus 0xE is
  // 0x2 | 0x4 | 0x8, truncate-existing, and 0x2 alone is open-always. With read access alone the
  // file must exist and the creation bits have no effect.
  const OpenRow rows[] = {
      {"read, missing", false, 0x1, false, os::kErrFileNotFound, 0, nullptr},
      {"read, existing", true, 0x1, true, 0, 0, "old"},
      {"read ignores creation bits", false, 0x1 | 0x4 | 0x10, false, os::kErrFileNotFound, 0, nullptr},
      {"write create-always, existing", true, 0x6, true, 0, os::kErrAlreadyExists, ""},
      {"write create-always, new", false, 0x6, true, 0, 0, ""},
      {"write open-always, existing", true, 0x2, true, 0, os::kErrAlreadyExists, "old"},
      {"write open-always, new", false, 0x2, true, 0, 0, ""},
      {"write create-new, existing", true, 0x12, false, os::kErrFileExists, 0, "old"},
      {"write create-new, new", false, 0x12, true, 0, 0, ""},
      {"write open-existing, missing", false, 0xA, false, os::kErrFileNotFound, 0, nullptr},
      {"write open-existing, existing", true, 0xA, true, 0, 0, "old"},
      {"write truncate-existing, existing", true, 0xE, true, 0, 0, ""},
      {"write truncate-existing, missing", false, 0xE, false, os::kErrFileNotFound, 0, nullptr},
      {"read-write open-always, existing", true, 0x3, true, 0, os::kErrAlreadyExists, "old"},
      {"share modes are accepted", true, 0x1 | 0x100 | 0x200, true, 0, 0, "old"},
  };
  int i = 0;
  for (const OpenRow& row : rows) {
    const std::string name = "file" + std::to_string(i++);
    if (row.existsBefore) tmp_.WriteFile(name, "old");
    std::unique_ptr<fs::IFile> file = Open(name, row.flags);
    EXPECT_EQ(file != nullptr, row.opens) << row.name;
    if (file) {
      EXPECT_EQ(file->GetLastError(), row.fileError) << row.name;
      // Starts at 1 so that a Tell that stores nothing fails the check below.
      uint64_t pos = 1;
      EXPECT_TRUE(file->Tell(&pos)) << row.name;
      EXPECT_EQ(pos, 0u) << row.name;
      file.reset();
    } else {
      EXPECT_EQ(fsys_->GetLastError(), row.fsError) << row.name;
    }
    if (row.contentAfter) {
      EXPECT_TRUE(tmp_.Exists(name)) << row.name;
      EXPECT_EQ(tmp_.ReadFile(name), row.contentAfter) << row.name;
    } else {
      EXPECT_FALSE(tmp_.Exists(name)) << row.name;
    }
  }
}

// A disposition without read or write access yields no file and no new error. The failed delete
// plants a known error, and "a" is created so that a missing file can't explain the null.
TEST_F(FsLayer, AccessBitsZeroGiveNullAndKeepTheLastError) {
  EXPECT_FALSE(fsys_->DeleteFile(tmp_.WPath("missing")));
  ASSERT_EQ(fsys_->GetLastError(), uint32_t{os::kErrFileNotFound});
  tmp_.WriteFile("a", "x");
  EXPECT_EQ(Open("a", 0x4), nullptr);
  EXPECT_EQ(fsys_->GetLastError(), uint32_t{os::kErrFileNotFound});
}

TEST_F(FsLayer, CreateAttributesReadOnly) {
  std::unique_ptr<fs::IFile> file(fsys_->Open(tmp_.WPath("ro"), 0x6, fs::kCreateReadOnly));
  ASSERT_TRUE(file);
  uint32_t written = 0;
  EXPECT_TRUE(file->Write("abc", 3, &written));  // the handle itself may write
  file.reset();
  EXPECT_EQ(fsys_->GetFileAttributes(tmp_.WPath("ro")), int32_t(fs::kWinAttrReadOnly));
}

TEST_F(FsLayer, ReadWriteSeekTruncate) {
  auto file = Open("data", 0x3 | 0x4);
  ASSERT_TRUE(file);
  uint32_t written = 0;
  ASSERT_TRUE(file->Write("hello world", 11, &written));
  EXPECT_EQ(written, 11u);
  uint64_t pos = 0, size = 0;
  EXPECT_TRUE(file->Tell(&pos));
  EXPECT_EQ(pos, 11u);
  EXPECT_TRUE(file->GetSize(&size));
  EXPECT_EQ(size, 11u);

  // Offset 6 of "hello world" is the 'w', and 5 bytes from there reach the end exactly, which sets
  // up the empty read that follows.
  EXPECT_TRUE(file->Seek(6, fs::kSeekBegin, &pos));
  EXPECT_EQ(pos, 6u);
  char buf[16] = {};
  uint32_t read = 0;
  ASSERT_TRUE(file->Read(buf, 5, &read));
  EXPECT_EQ(read, 5u);
  EXPECT_EQ(std::string(buf, read), "world");
  // At the end a read succeeds with 0 bytes.
  EXPECT_TRUE(file->Read(buf, 5, &read));
  EXPECT_EQ(read, 0u);

  // From the end, 11 - 5 = 6; one step back from there gives 5, the place where Truncate cuts.
  EXPECT_TRUE(file->Seek(-5, fs::kSeekEnd, &pos));
  EXPECT_EQ(pos, 6u);
  EXPECT_TRUE(file->Seek(-1, fs::kSeekCurrent, &pos));
  EXPECT_EQ(pos, 5u);
  EXPECT_TRUE(file->Truncate());
  EXPECT_TRUE(file->GetSize(&size));
  EXPECT_EQ(size, 5u);
  // Seeking past the end succeeds.
  EXPECT_TRUE(file->Seek(100, fs::kSeekBegin, &pos));
  EXPECT_EQ(pos, 100u);
  EXPECT_TRUE(file->Flush());
  EXPECT_EQ(file->GetLastError(), 0u);
  file.reset();
  EXPECT_EQ(tmp_.ReadFile("data"), "hello");
}

TEST_F(FsLayer, ReadAtAndWriteAtRestoreThePosition) {
  tmp_.WriteFile("data", "0123456789");
  auto file = Open("data", 0x3 | 0x8);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->Seek(2, fs::kSeekBegin));
  char buf[4] = {};
  uint32_t read = 0;
  // The last argument asks for the old position back: the read takes offsets 7 to 9 and the
  // position stays 2.
  ASSERT_TRUE(file->ReadAt(7, buf, 3, &read, true));
  EXPECT_EQ(std::string(buf, read), "789");
  uint64_t pos = 0;
  EXPECT_TRUE(file->Tell(&pos));
  EXPECT_EQ(pos, 2u);

  uint32_t written = 0;
  ASSERT_TRUE(file->WriteAt(0, "AB", 2, &written, true));
  EXPECT_TRUE(file->Tell(&pos));
  EXPECT_EQ(pos, 2u);

  // Without restoring, the position is left after the transferred bytes: 4 + 2 = 6.
  ASSERT_TRUE(file->ReadAt(4, buf, 2, &read, false));
  EXPECT_TRUE(file->Tell(&pos));
  EXPECT_EQ(pos, 6u);
  file.reset();
  EXPECT_EQ(tmp_.ReadFile("data"), "AB23456789");
}

// Locks belong to the open file, not to the process, so three opens of one file within a single
// test can exclude one another.
TEST_F(FsLayer, LocksExcludeOtherOpenFiles) {
  tmp_.WriteFile("lock", "x");
  auto a = Open("lock", 0x3 | 0x8);
  auto b = Open("lock", 0x3 | 0x8);
  auto c = Open("lock", 0x3 | 0x8);
  ASSERT_TRUE(a && b && c);

  EXPECT_FALSE(a->Unlock());
  EXPECT_EQ(a->GetLastError(), uint32_t{os::kErrNotLocked});

  // true asks for an exclusive lock, false for a shared one.
  ASSERT_TRUE(a->Lock(true));
  EXPECT_FALSE(b->TryLock(false));
  EXPECT_EQ(b->GetLastError(), uint32_t{os::kErrLockViolation});
  EXPECT_FALSE(b->TryLock(true));
  EXPECT_EQ(b->GetLastError(), uint32_t{os::kErrLockViolation});
  ASSERT_TRUE(a->Unlock());

  // Shared locks go together; an exclusive one waits for them.
  EXPECT_TRUE(a->TryLock(false));
  EXPECT_TRUE(b->TryLock(false));
  EXPECT_FALSE(c->TryLock(true));
  EXPECT_TRUE(a->Unlock());
  EXPECT_TRUE(b->Unlock());
  EXPECT_TRUE(c->TryLock(true));
  EXPECT_TRUE(c->Unlock());
}

TEST_F(FsLayer, LockWaitsForTheHolder) {
  tmp_.WriteFile("lock", "x");
  auto a = Open("lock", 0x3 | 0x8);
  auto b = Open("lock", 0x3 | 0x8);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->Lock(true));
  std::atomic<bool> granted{false};
  std::thread waiter([&] {
    EXPECT_TRUE(b->Lock(true));
    granted = true;
  });
  // Gives the waiter time to reach the lock. A thread that starts late makes the next check pass
  // without proof, but can't make it fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(granted.load());
  EXPECT_TRUE(a->Unlock());
  waiter.join();
  EXPECT_TRUE(granted.load());
  // Released by this thread although the waiter took it: the lock goes with the file object.
  EXPECT_TRUE(b->Unlock());
}

TEST_F(FsLayer, ClosedFile) {
  tmp_.WriteFile("f", "abc");
  auto file = Open("f", 0x1);
  ASSERT_TRUE(file);
  file->Close();
  EXPECT_EQ(file->GetLastError(), 0u);
  char buf[4];
  // Preset to 7 to show that a failed read stores 0 instead of leaving the old count.
  uint32_t read = 7;
  EXPECT_FALSE(file->Read(buf, 3, &read));
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(file->GetLastError(), uint32_t{os::kErrInvalidHandle});
  EXPECT_EQ(file->GetModifiedTimeRaw(), 0u);
  uint64_t c, a, w;
  EXPECT_FALSE(file->GetTimesRaw(&c, &a, &w));
  file->Close();  // a second close does nothing
}

TEST_F(FsLayer, Times) {
  auto file = Open("t", 0x6);
  ASSERT_TRUE(file);
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const int64_t nowSeconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  const uint64_t raw = file->GetModifiedTimeRaw();
  ASSERT_NE(raw, 0u);
  const fs::FileTime t = file->GetModifiedTime();
  EXPECT_NEAR(t.seconds, nowSeconds, 120);
  fs::FileTime created, accessed, written;
  EXPECT_TRUE(file->GetTimes(&created, &accessed, &written));
  EXPECT_EQ(written.seconds, t.seconds);
  EXPECT_EQ(file->GetLastWriteTime(), raw);
}

struct FileTimeRow {
  uint64_t win;
  int32_t seconds;
  int32_t nanoseconds;
};

TEST(FsFileTime, FromWindowsFileTime) {
  // Ticks are 100 ns: 15 give 1500 ns, 10000001 give 1 s and 100 ns. Five ticks before 1970 give 0
  // s and -500 ns: the remainder keeps the sign rather than borrowing a second. Seconds are 32
  // bits wide, so the first row wraps: -11644473600 + 3 * 4294967296 = 1240428288.
  const FileTimeRow rows[] = {
      {0, 1240428288, 0},  // low 32 bits of -11644473600
      {fs::kWinEpochTo1970, 0, 0},
      {fs::kWinEpochTo1970 + 15, 0, 1500},
      {fs::kWinEpochTo1970 + 10000001, 1, 100},
      {fs::kWinEpochTo1970 - 5, 0, -500},
  };
  for (const FileTimeRow& row : rows) {
    const fs::FileTime t = fs::FileTime::FromWinFileTime(row.win);
    EXPECT_EQ(t.seconds, row.seconds) << row.win;
    EXPECT_EQ(t.nanoseconds, row.nanoseconds) << row.win;
  }
}

// The layer has its own attribute bits beside the Windows ones. GetFileAttributes answers in
// Windows values, search records in the layer's, so a plain file is kWinAttrNormal in one and 0 in
// the other.
TEST(FsAttributes, FromWindowsAttributes) {
  EXPECT_EQ(fs::AttributesFromWin(fs::kWinAttrNormal), 0u);
  EXPECT_EQ(fs::AttributesFromWin(fs::kWinAttrDirectory), fs::kAttrDirectory);
  EXPECT_EQ(fs::AttributesFromWin(fs::kWinAttrReadOnly | fs::kWinAttrHidden | fs::kWinAttrSystem),
            fs::kAttrReadOnly | fs::kAttrHidden | fs::kAttrSystem);
  EXPECT_EQ(fs::AttributesFromWin(fs::kWinAttrNormal | fs::kWinAttrArchive), fs::kAttrArchive);
  EXPECT_EQ(fs::AttributesFromWin(0x8000), 0u);  // unknown bits are dropped
}

TEST_F(FsLayer, CopyFile) {
  tmp_.WriteFile("src", "source");
  tmp_.WriteFile("dst", "target");
  // The last argument true refuses an existing target; false overwrites it.
  EXPECT_TRUE(fsys_->CopyFile(tmp_.WPath("src"), tmp_.WPath("new"), true));
  EXPECT_EQ(tmp_.ReadFile("new"), "source");
  EXPECT_FALSE(fsys_->CopyFile(tmp_.WPath("src"), tmp_.WPath("dst"), true));
  EXPECT_EQ(fsys_->GetLastError(), uint32_t{os::kErrFileExists});
  EXPECT_EQ(tmp_.ReadFile("dst"), "target");
  EXPECT_TRUE(fsys_->CopyFile(tmp_.WPath("src"), tmp_.WPath("dst"), false));
  // A success clears the error left by the refused copy above.
  EXPECT_EQ(fsys_->GetLastError(), 0u);
  EXPECT_EQ(tmp_.ReadFile("dst"), "source");
}

TEST_F(FsLayer, CopyOntoItselfKeepsTheData) {
  tmp_.WriteFile("src", "source");
  // Opening the target for overwriting would empty the source before it is read, so it must be
  // noticed first that both are one file.
  EXPECT_FALSE(fsys_->CopyFile(tmp_.WPath("src"), tmp_.WPath("src"), false));
  EXPECT_EQ(fsys_->GetLastError(), uint32_t{os::kErrSharingViolation});
  EXPECT_EQ(tmp_.ReadFile("src"), "source");
}

TEST_F(FsLayer, MoveFile) {
  tmp_.WriteFile("a", "A");
  tmp_.WriteFile("b", "B");
  // Without replace an existing target is refused.
  EXPECT_FALSE(fsys_->MoveFile(tmp_.WPath("a"), tmp_.WPath("b"), 0));
  EXPECT_EQ(fsys_->GetLastError(), uint32_t{os::kErrAlreadyExists});
  EXPECT_EQ(tmp_.ReadFile("a"), "A");
  EXPECT_EQ(tmp_.ReadFile("b"), "B");
  EXPECT_TRUE(fsys_->MoveFile(tmp_.WPath("a"), tmp_.WPath("b"), fs::kMoveReplaceExisting | fs::kMoveWriteThrough));
  EXPECT_FALSE(tmp_.Exists("a"));
  EXPECT_EQ(tmp_.ReadFile("b"), "A");
  EXPECT_TRUE(fsys_->MoveFile(tmp_.WPath("b"), tmp_.WPath("c"), fs::kMoveCopyAllowed));
  EXPECT_EQ(tmp_.ReadFile("c"), "A");
  // Folders move too.
  tmp_.MakeFolder("d1");
  tmp_.WriteFile("d1/x", "X");
  EXPECT_TRUE(fsys_->MoveFile(tmp_.WPath("d1"), tmp_.WPath("d2"), 0));
  EXPECT_EQ(tmp_.ReadFile("d2/x"), "X");
  // Narrow form.
  EXPECT_TRUE(fsys_->MoveFile(tmp_.Path("c"), tmp_.Path("\xC3\xA4.txt"), 0));
  EXPECT_EQ(tmp_.ReadFile("\xC3\xA4.txt"), "A");
}

TEST_F(FsLayer, DeleteAndFolders) {
  tmp_.WriteFile("f", "x");
  EXPECT_TRUE(fsys_->DeleteFile(tmp_.WPath("f")));
  EXPECT_FALSE(tmp_.Exists("f"));
  EXPECT_TRUE(fsys_->CreateDirectory(tmp_.WPath("sub")));
  EXPECT_TRUE(fsys_->CreateDirectory(tmp_.Path("sub/inner")));
  tmp_.WriteFile("sub/inner/g", "y");
  EXPECT_EQ(fsys_->GetFileAttributes(tmp_.WPath("sub")), int32_t(fs::kWinAttrDirectory));
  EXPECT_EQ(fsys_->GetFileAttributes(tmp_.Path("sub/inner/g")), int32_t(fs::kWinAttrNormal));
  EXPECT_TRUE(fsys_->DeleteFile(tmp_.Path("sub/inner/g")));
  EXPECT_TRUE(fsys_->RemoveDirectory(tmp_.Path("sub/inner")));
  EXPECT_TRUE(fsys_->RemoveDirectory(tmp_.WPath("sub")));
  EXPECT_FALSE(tmp_.Exists("sub"));
}

TEST_F(FsLayer, ReadOnlyAttribute) {
  tmp_.WriteFile("f", "x");
  EXPECT_TRUE(fsys_->SetFileAttributes(tmp_.WPath("f"), fs::kWinAttrReadOnly));
  EXPECT_EQ(fsys_->GetFileAttributes(tmp_.WPath("f")), int32_t(fs::kWinAttrReadOnly));
  EXPECT_TRUE(fsys_->SetFileAttributes(tmp_.Path("f"), fs::kWinAttrNormal));
  EXPECT_EQ(fsys_->GetFileAttributes(tmp_.Path("f")), int32_t(fs::kWinAttrNormal));
}

TEST_F(FsLayer, NarrowPathsAreUtf8) {
  // Characters of two, three and four bytes, so the conversion meets each multi-byte length of
  // UTF-8.
  const std::string name = "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80.txt";  // a, euro sign, emoji
  std::unique_ptr<fs::IFile> file(fsys_->Open(tmp_.Path(name), 0x6, 0));
  ASSERT_TRUE(file);
  uint32_t written = 0;
  EXPECT_TRUE(file->Write("z", 1, &written));
  file.reset();
  EXPECT_EQ(tmp_.ReadFile(name), "z");
  EXPECT_EQ(fsys_->GetFileAttributes(tmp_.WPath(name)), int32_t(fs::kWinAttrNormal));
  EXPECT_TRUE(fsys_->DeleteFile(tmp_.Path(name)));
}

TEST_F(FsLayer, FindFirstListsDotEntriesThenTheRest) {
  tmp_.WriteFile("file.txt", "12345");
  tmp_.MakeFolder("2024-05-01");
  for (const std::wstring& folder : {tmp_.wpath(), tmp_.wpath() + L"/"}) {
    fs::FindDataW data;
    // FindFirst already delivers the first entry, so the first FindNext yields the second.
    std::unique_ptr<fs::IFileFinder> finder(fsys_->FindFirst(folder, &data));
    ASSERT_TRUE(finder);
    // In spite of its dot the pattern takes names without one: the folder 2024-05-01 is found
    // below.
    EXPECT_EQ(static_cast<fs::implFileFinder*>(finder.get())->GetPattern(), tmp_.wpath() + L"/*.*");
    EXPECT_STREQ(data.name, L".");
    EXPECT_TRUE(data.IsDirectory());
    ASSERT_TRUE(finder->FindNext(&data));
    EXPECT_STREQ(data.name, L"..");
    // A map, because the order in which a folder lists its entries isn't fixed. Its size of 2 also
    // proves that the dot entries don't come again.
    std::map<std::wstring, fs::FileDescription> rest;
    while (finder->FindNext(&data)) rest[data.name] = data;
    EXPECT_EQ(finder->GetLastError(), uint32_t{os::kErrNoMoreFiles});
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[L"file.txt"].attributes, 0u);
    EXPECT_EQ(rest[L"file.txt"].size, 5u);
    EXPECT_EQ(rest[L"2024-05-01"].attributes, fs::kAttrDirectory);
  }
}

TEST_F(FsLayer, FindFirstNarrowRecord) {
  const std::string name = "\xC3\xA4.bin";
  tmp_.WriteFile(name, "1");
  fs::FindDataA data;
  // The narrow record selects the narrow search, whose names come back in UTF-8 and so compare
  // equal to the bytes used to create the file.
  std::unique_ptr<fs::IFileFinder> finder(fsys_->FindFirst(tmp_.path(), &data));
  ASSERT_TRUE(finder);
  EXPECT_STREQ(data.name, ".");
  bool seen = false;
  while (finder->FindNext(&data)) seen = seen || name == data.name;
  EXPECT_TRUE(seen);
  finder->Close();
  EXPECT_EQ(finder->GetLastError(), 0u);
  EXPECT_FALSE(finder->FindNext(&data));
}

TEST_F(FsLayer, LastErrorBelongsToTheCallingThread) {
  EXPECT_FALSE(fsys_->DeleteFile(tmp_.WPath("missing")));
  std::thread other([this] {
    tmp_.WriteFile("ok", "x");
    EXPECT_TRUE(fsys_->DeleteFile(tmp_.WPath("ok")));
    EXPECT_EQ(fsys_->GetLastError(), 0u);
  });
  // Joined before the check, so the other thread's successful delete has surely happened; its 0
  // must not replace the error of this thread.
  other.join();
  EXPECT_EQ(fsys_->GetLastError(), uint32_t{os::kErrFileNotFound});
}

TEST(FsHandleTable, FreedSlotIsTakenAgain) {
  TempFolder tmp;
  ASSERT_TRUE(tmp.ok());
  // A separate object starts with an empty table. It is declared before the files, so it outlives
  // them when the test ends.
  fs::implFS fsys;
  std::unique_ptr<fs::IFile> files[3];
  for (int i = 0; i < 3; ++i) {
    files[i].reset(fsys.Open(tmp.WPath("f" + std::to_string(i)), 0x6, 0));
    ASSERT_TRUE(files[i]);
    EXPECT_EQ(dynamic_cast<fs::OsFileHandle*>(files[i].get())->GetSlot(), uint32_t(i));
  }
  EXPECT_EQ(fsys.GetOccupiedSlots(), 3u);
  // Frees the lowest slot while 1 and 2 stay taken; the next open must fill this gap instead of
  // growing the table.
  files[0].reset();
  EXPECT_EQ(fsys.GetOccupiedSlots(), 2u);
  std::unique_ptr<fs::IFile> again(fsys.Open(tmp.WPath("f9"), 0x6, 0));
  ASSERT_TRUE(again);
  EXPECT_EQ(dynamic_cast<fs::OsFileHandle*>(again.get())->GetSlot(), 0u);
  fs::FindDataW data;
  std::unique_ptr<fs::IFileFinder> finder(fsys.FindFirst(tmp.wpath(), &data));
  ASSERT_TRUE(finder);
  // Searches share the table with files: slots 0 to 2 are taken, so the finder extends it to a
  // fourth.
  EXPECT_EQ(dynamic_cast<fs::OsFileHandle*>(finder.get())->GetSlot(), 3u);
  EXPECT_EQ(fsys.GetTableSize(), 4u);
  again.reset();
  finder.reset();
  files[1].reset();
  files[2].reset();
  EXPECT_EQ(fsys.GetOccupiedSlots(), 0u);
  EXPECT_EQ(fsys.GetTableSize(), 4u);  // the table never shrinks
}

TEST(FsHandleTable, DestroyingTheObjectClosesOpenHandles) {
  TempFolder tmp;
  ASSERT_TRUE(tmp.ok());
  auto fsys = std::make_unique<fs::implFS>();
  // These stay raw pointers: the object deletes whatever is still open when it goes, so a
  // unique_ptr here would delete it a second time.
  fs::IFile* file = fsys->Open(tmp.WPath("f"), 0x6, 0);
  ASSERT_TRUE(file);
  fs::FindDataW data;
  fs::IFileFinder* finder = fsys->FindFirst(tmp.wpath(), &data);
  ASSERT_TRUE(finder);
  EXPECT_EQ(fsys->GetOccupiedSlots(), 2u);
  fsys.reset();  // deletes both objects; they must not leave the table again
}

}  // namespace
