#pragma once
// The process file-system object as the key storage filer reaches it. One
// holder serves the filer's three source files (KeyStorageFiler.cpp,
// KeyStorageFiles.cpp, KeyStorageBackup.cpp). Callable from any thread.

#include "fs/IFS.h"

namespace Storage::detail {

fs::IFS* FileSystem();

}  // namespace Storage::detail
