// The Windows error numbers the file-system object leaves after failures.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/SystemError.h"
#include "fs/IFS.h"
#include "TempFolder.h"

namespace {

using fs_test::TempFolder;

// One operation that has to fail. The lambda turns the different failure signs, a null pointer,
// false or -1, into a single true, and error is what GetLastError() must return straight
// afterwards.
struct FailureRow {
  const char* name;
  std::function<bool(fs::IFS*, const TempFolder&)> call;  // true when the call failed as it should
  uint32_t error;
};

// A file that does open is owned by the unique_ptr and released on return, so an unexpected
// success doesn't leak into later rows.
bool OpenFails(fs::IFS* fsys, const std::wstring& path, uint32_t flags) {
  std::unique_ptr<fs::IFile> file(fsys->Open(path, flags, 0));
  return !file;
}

// All rows share one folder and one file-system object. Because every operation must be refused,
// no row changes what the next one finds; a row that succeeded by mistake could make later rows
// fail too.
TEST(FsErrors, FailuresLeaveTheirWindowsNumbers) {
  TempFolder tmp;
  ASSERT_TRUE(tmp.ok());
  tmp.WriteFile("file", "content");
  tmp.WriteFile("other", "other");
  tmp.MakeFolder("folder");
  tmp.MakeFolder("full");
  // The entry inside "full" is what makes RemoveDirectory refuse it.
  tmp.WriteFile("full/x", "x");
  cmn::SharedInstance<fs::implFS> holder;
  // The pointer comes from holder and isn't deleted here; holder stays in scope for the whole
  // test.
  fs::IFS* fsys = holder.Get();

  // A missing last name gives kErrFileNotFound, while a missing parent, or a file used as a
  // parent, gives kErrPathNotFound. Open flags are 0x1 for reading and 0x2 for writing; 0x12 adds
  // 0x10 to writing and refuses an existing file. An existing target is reported differently by
  // operation: kErrFileExists for create-new and copy, kErrAlreadyExists for move and
  // CreateDirectory.
  const FailureRow rows[] = {
      {"open missing file", [](fs::IFS* f, const TempFolder& t) { return OpenFails(f, t.WPath("nope"), 1); },
       os::kErrFileNotFound},
      {"open in missing folder",
       [](fs::IFS* f, const TempFolder& t) { return OpenFails(f, t.WPath("nodir/nope"), 1); }, os::kErrPathNotFound},
      {"open below a file", [](fs::IFS* f, const TempFolder& t) { return OpenFails(f, t.WPath("file/x"), 1); },
       os::kErrPathNotFound},
      {"create-new on existing", [](fs::IFS* f, const TempFolder& t) { return OpenFails(f, t.WPath("file"), 0x12); },
       os::kErrFileExists},
      {"open a folder", [](fs::IFS* f, const TempFolder& t) { return OpenFails(f, t.WPath("folder"), 1); },
       os::kErrAccessDenied},
      {"open a folder for writing",
       [](fs::IFS* f, const TempFolder& t) { return OpenFails(f, t.WPath("folder"), 2); }, os::kErrAccessDenied},
      {"open a path with a NUL",
       [](fs::IFS* f, const TempFolder& t) { return OpenFails(f, t.WPath("a") + std::wstring(1, L'\0') + L"b", 1); },
       os::kErrInvalidName},
      {"delete missing", [](fs::IFS* f, const TempFolder& t) { return !f->DeleteFile(t.WPath("nope")); },
       os::kErrFileNotFound},
      {"delete in missing folder",
       [](fs::IFS* f, const TempFolder& t) { return !f->DeleteFile(t.WPath("nodir/nope")); }, os::kErrPathNotFound},
      {"delete a folder", [](fs::IFS* f, const TempFolder& t) { return !f->DeleteFile(t.WPath("folder")); },
       os::kErrAccessDenied},
      {"copy missing",
       [](fs::IFS* f, const TempFolder& t) { return !f->CopyFile(t.WPath("nope"), t.WPath("to"), false); },
       os::kErrFileNotFound},
      {"copy onto existing with failIfExists",
       [](fs::IFS* f, const TempFolder& t) { return !f->CopyFile(t.WPath("file"), t.WPath("other"), true); },
       os::kErrFileExists},
      {"copy into missing folder",
       [](fs::IFS* f, const TempFolder& t) { return !f->CopyFile(t.WPath("file"), t.WPath("nodir/x"), false); },
       os::kErrPathNotFound},
      {"copy a folder",
       [](fs::IFS* f, const TempFolder& t) { return !f->CopyFile(t.WPath("folder"), t.WPath("f2"), false); },
       os::kErrAccessDenied},
      {"move onto existing without replace",
       [](fs::IFS* f, const TempFolder& t) { return !f->MoveFile(t.WPath("file"), t.WPath("other"), 0); },
       os::kErrAlreadyExists},
      {"move missing",
       [](fs::IFS* f, const TempFolder& t) { return !f->MoveFile(t.WPath("nope"), t.WPath("to"), 0); },
       os::kErrFileNotFound},
      {"move into missing folder",
       [](fs::IFS* f, const TempFolder& t) { return !f->MoveFile(t.WPath("file"), t.WPath("nodir/x"), 0); },
       os::kErrPathNotFound},
      {"move until reboot",
       [](fs::IFS* f, const TempFolder& t) {
         // The source exists and the target name is free, so the flag alone causes the refusal.
         // The move must not be carried out at once instead.
         return !f->MoveFile(t.WPath("file"), t.WPath("later"), fs::kMoveDelayUntilReboot);
       },
       os::kErrNotSupported},
      {"move a file over a folder",
       [](fs::IFS* f, const TempFolder& t) {
         // The replace flag lets a file take the place of another file, not of a folder.
         return !f->MoveFile(t.WPath("file"), t.WPath("folder"), fs::kMoveReplaceExisting);
       },
       os::kErrAccessDenied},
      {"create existing folder",
       [](fs::IFS* f, const TempFolder& t) { return !f->CreateDirectory(t.WPath("folder")); }, os::kErrAlreadyExists},
      {"create folder over a file",
       [](fs::IFS* f, const TempFolder& t) { return !f->CreateDirectory(t.WPath("file")); }, os::kErrAlreadyExists},
      {"create folder in missing folder",
       [](fs::IFS* f, const TempFolder& t) { return !f->CreateDirectory(t.WPath("nodir/sub")); },
       os::kErrPathNotFound},
      {"remove folder that is not empty",
       [](fs::IFS* f, const TempFolder& t) { return !f->RemoveDirectory(t.WPath("full")); }, os::kErrDirNotEmpty},
      {"remove missing folder",
       [](fs::IFS* f, const TempFolder& t) { return !f->RemoveDirectory(t.WPath("nope")); }, os::kErrFileNotFound},
      {"remove a file as folder",
       [](fs::IFS* f, const TempFolder& t) { return !f->RemoveDirectory(t.WPath("file")); }, os::kErrDirectory},
      {"attributes of missing",
       [](fs::IFS* f, const TempFolder& t) { return f->GetFileAttributes(t.WPath("nope")) == -1; },
       os::kErrFileNotFound},
      {"attributes in missing folder",
       [](fs::IFS* f, const TempFolder& t) { return f->GetFileAttributes(t.WPath("nodir/nope")) == -1; },
       os::kErrPathNotFound},
      {"set attributes of missing",
       [](fs::IFS* f, const TempFolder& t) { return !f->SetFileAttributes(t.WPath("nope"), 1); },
       os::kErrFileNotFound},
      {"search missing folder",
       [](fs::IFS* f, const TempFolder& t) {
         fs::FindDataW data;
         // The path names the folder to search, so when it is missing the error is
         // kErrPathNotFound, although GetFileAttributes reports kErrFileNotFound for the same
         // path.
         std::unique_ptr<fs::IFileFinder> finder(f->FindFirst(t.WPath("nope"), &data));
         return !finder;
       },
       os::kErrPathNotFound},
      {"search a file",
       [](fs::IFS* f, const TempFolder& t) {
         // The narrow path and FindDataA select the other FindFirst overload, so both are covered.
         // A file can't be searched and is reported like a missing folder.
         fs::FindDataA data;
         std::unique_ptr<fs::IFileFinder> finder(f->FindFirst(t.Path("file"), &data));
         return !finder;
       },
       os::kErrPathNotFound},
  };
  for (const FailureRow& row : rows) {
    // The call has to come first and nothing may use fsys before the next line, which reads the
    // error it left.
    EXPECT_TRUE(row.call(fsys, tmp)) << row.name;
    EXPECT_EQ(fsys->GetLastError(), row.error) << row.name;
  }
  // Nothing was lost on the way.
  EXPECT_EQ(tmp.ReadFile("file"), "content");
  // "other" was the target of a refused copy and a refused move, so neither may have overwritten
  // it.
  EXPECT_EQ(tmp.ReadFile("other"), "other");
}

// Like FailureRow, but for an open file. flags is the mode it is opened with, and the error is
// read from the file object, not from the file system.
struct FileFailureRow {
  const char* name;
  uint32_t flags;
  std::function<bool(fs::IFile*)> call;
  uint32_t error;
};

// Each row gets a new file and a new object, since a row may leave its object unusable, as the one
// that closes it does.
TEST(FsErrors, FileOperationFailures) {
  TempFolder tmp;
  ASSERT_TRUE(tmp.ok());
  cmn::SharedInstance<fs::implFS> holder;
  fs::IFS* fsys = holder.Get();
  const FileFailureRow rows[] = {
      {"read on a write-only file", 0x2,
       [](fs::IFile* f) {
         char b[2];
         uint32_t n;
         return !f->Read(b, 2, &n);
       },
       os::kErrAccessDenied},
      {"write on a read-only file", 0x1,
       [](fs::IFile* f) {
         uint32_t n;
         return !f->Write("ab", 2, &n);
       },
       os::kErrAccessDenied},
      {"seek before the start", 0x1,
       [](fs::IFile* f) {
         uint64_t pos = 0;
         // A failed seek must also set the position to all ones. It starts as 0, which would
         // otherwise look like a valid offset.
         return !f->Seek(-1, fs::kSeekBegin, &pos) && pos == ~uint64_t{0};
       },
       os::kErrNegativeSeek},
      {"seek with an unknown method", 0x1,
       [](fs::IFile* f) {
         // 3 is outside the known seek methods. The offset 0 is harmless, so only the method can
         // cause the error.
         uint64_t pos = 0;
         return !f->Seek(0, 3, &pos) && pos == ~uint64_t{0};
       },
       os::kErrInvalidParameter},
      {"unlock without lock", 0x3, [](fs::IFile* f) { return !f->Unlock(); }, os::kErrNotLocked},
      {"size after close", 0x1,
       [](fs::IFile* f) {
         // The object outlives Close(), so a later call must report an invalid handle and set the
         // size to all ones instead of leaving 0, which would read as an empty file.
         f->Close();
         uint64_t size = 0;
         return !f->GetSize(&size) && size == ~uint64_t{0};
       },
       os::kErrInvalidHandle},
  };
  int i = 0;
  for (const FileFailureRow& row : rows) {
    // The six rows use the files f0 to f5.
    const std::string name = "f" + std::to_string(i++);
    tmp.WriteFile(name, "data");
    std::unique_ptr<fs::IFile> file(fsys->Open(tmp.WPath(name), row.flags, 0));
    // Ends the test if the file didn't open, because the next lines use the pointer.
    ASSERT_TRUE(file) << row.name;
    EXPECT_TRUE(row.call(file.get())) << row.name;
    EXPECT_EQ(file->GetLastError(), row.error) << row.name;
    // Compares the bytes on disk, so a refused write that still stored "ab" would be noticed.
    EXPECT_EQ(tmp.ReadFile(name), "data") << row.name;
  }
}

}  // namespace
