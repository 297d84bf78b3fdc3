/*
 * Serves sample bytes from a WAVE file at positions the caller picks. The header is parsed once at
 * construction, and its verdict gates later reads. Frame reads become byte reads, and each byte
 * read is clamped to the data chunk and seeks anew, so calls share no file position.
 */
#include "media/riff/WaveFileReader.h"

#include <limits>

#include "fs/IFS.h"
#include "media/MediaEnvironment.h"

namespace RIFF {

WaveFileReader::WaveFileReader(std::unique_ptr<fs::IFile> file) : file_(std::move(file)) {
  if (file_) accepted_ = ParseWaveHeader(header_, *file_);
}

WaveFileReader::~WaveFileReader() {
  if (file_) file_->Close();
}

uint64_t WaveFileReader::GetFrameCount() const {
  const uint32_t frameBytes = header_.GetBytesPerFrame();
  // Bytes per frame is 0 when the header gives 0 bits per sample, so this test also guards the
  // division below.
  if (!accepted_ || !header_.IsPcmTag() || frameBytes == 0) return 0;
  return header_.dataSize / frameBytes;
}

uint64_t WaveFileReader::ReadFrames(uint64_t framePosition, void* buffer, uint64_t frameCount) {
  const uint64_t frameBytes = header_.GetBytesPerFrame();
  if (!accepted_ || frameBytes == 0) return 0;
  // The data size is 32 bits wide, so no read of a real file passes these.
  const uint64_t limit = std::numeric_limits<uint32_t>::max() / frameBytes;
  if (framePosition > limit) return 0;
  if (frameCount > limit) frameCount = limit;
  // A frame cut off by the end of the data is not counted, though its bytes may be in the buffer:
  // with 4-byte frames and 10 data bytes, frame 2 yields 2 bytes and a result of 0.
  return ReadData(framePosition * frameBytes, buffer, frameCount * frameBytes) / frameBytes;
}

uint64_t WaveFileReader::ReadData(uint64_t bytePosition, void* buffer, uint64_t byteCount) {
  // The position test also keeps the subtraction below from wrapping.
  if (!file_ || !accepted_ || header_.dataSize == 0 || bytePosition >= header_.dataSize || buffer == nullptr)
    return 0;
  uint64_t count = header_.dataSize - bytePosition;
  if (byteCount < count) count = byteCount;
  if (count > std::numeric_limits<uint32_t>::max()) count = std::numeric_limits<uint32_t>::max();
  if (!file_->Seek(int64_t(header_.dataOffset + bytePosition), fs::kSeekBegin)) return 0;
  uint32_t got = 0;
  if (!file_->Read(buffer, uint32_t(count), &got)) return 0;
  return got;
}

std::unique_ptr<IWaveFileReader> CreateWaveFileReader(const std::wstring& path) {
  cmn::SharedInstance<fs::implFS> fsHolder;
  std::unique_ptr<fs::IFile> file(fsHolder.Get()->Open(path, fs::kOpenRead, 0));
  if (!file) return nullptr;
  auto reader = std::make_unique<WaveFileReader>(std::move(file));
  if (reader->IsHeaderAccepted() && reader->GetHeader().dataSizeFromFile)
    media::impl::WriteToDebugLog(L"WaveFileReader: " + DataSizeFromFileText(reader->GetHeader()) + L" : \"" + path +
                                 L"\"");
  return reader;
}

}  // namespace RIFF
