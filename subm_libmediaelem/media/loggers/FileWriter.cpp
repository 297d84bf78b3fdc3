/*
 * Passes blocks to a newly created file and counts the bytes written, with each failure returned
 * to the caller as false.
 */
#include "media/loggers/FileWriter.h"

#include <algorithm>

#include "fs/IFS.h"

namespace media {

FileWriter::FileWriter(const std::wstring& path) {
  cmn::SharedInstance<fs::implFS> fsHolder;
  file_.reset(fsHolder.Get()->Open(path, fs::kOpenWrite | fs::kOpenCreateAlways, 0));
}

FileWriter::~FileWriter() {
  if (file_) file_->Close();
}

bool FileWriter::Write(const void* data, uint64_t byteCount) {
  if (!file_ || (data == nullptr && byteCount != 0)) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The file layer writes at most 4 GiB - 1 per call.
  while (byteCount > 0) {
    // Pieces of at most 1 GiB stay below that limit.
    const uint32_t piece = uint32_t(std::min<uint64_t>(byteCount, 0x40000000));
    uint32_t done = 0;
    // A short write counts as failure; pieces written before it remain in the file and in the
    // count.
    if (!file_->Write(bytes, piece, &done) || done != piece) return false;
    byteCount_ += piece;
    bytes += piece;
    byteCount -= piece;
  }
  return true;
}

bool FileWriter::Flush() { return file_ && file_->Flush(); }

}  // namespace media
