#pragma once
// The raw file sink of the recorder: the bytes it is given go to a file made
// anew at construction (an existing file is replaced). Without a file
// (creation failed) every write and flush fails.
//
// Thread affinity: one thread at a time.

#include <cstdint>
#include <memory>
#include <string>

#include "fs/IFS.h"

#include "media/FileDestination.h"

namespace media {

class FileWriter : public cmn::IFileDestination {
 public:
  explicit FileWriter(const std::wstring& path);
  ~FileWriter() override;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  bool Write(const void* data, uint64_t byteCount) override;
  bool Flush() override;

  bool IsOpen() const { return file_ != nullptr; }
  uint64_t GetByteCount() const { return byteCount_; }

 private:
  std::unique_ptr<fs::IFile> file_;
  uint64_t byteCount_ = 0;
};

}  // namespace media
