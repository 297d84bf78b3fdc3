/*
 * Writes PCM WAVE files around a 44-byte header image kept in memory, from which the block align
 * and format accessors are read back. Opening writes that header, frames are then appended at the
 * file position, and destruction rewrites the sizes from the frame count. A second, path-bound
 * writer turns byte counts into frames and forwards them.
 */
#include "media/riff/WaveFileWriter.h"

#include <limits>

#include "core/TextConv.h"
#include "fs/IFS.h"
#include "media/riff/WaveFileHeader.h"

namespace RIFF {

WaveFileWriterPcm::~WaveFileWriterPcm() {
  if (!file_) return;
  // The sizes have to be corrected while the file is still open, so this comes before the flush
  // and the close.
  UpdateHeader();
  file_->Flush();
  file_->Close();
}

uint32_t WaveFileWriterPcm::BlockAlign() const { return uint32_t(header_[32]) | uint32_t(header_[33]) << 8; }

bool WaveFileWriterPcm::Open(const std::string& utf8Path, uint32_t sampleRate, uint32_t channels,
                             uint32_t bitsPerSample, bool isFloat, uint32_t initialFrames) {
  // Rounded up to whole bytes: 20 bits take 3 bytes, and the header then says 24 bits.
  const uint32_t bytesPerSample = (bitsPerSample + 7) / 8;
  // The header has 16 bits for the channels, the block align and the bits.
  if (channels == 0 || bytesPerSample == 0 || uint64_t(channels) * bytesPerSample > 0xFFFF) return false;
  if (file_) {
    file_->Close();
    file_.reset();
  }
  cmn::SharedInstance<fs::implFS> fsHolder;
  std::unique_ptr<fs::IFile> file(fsHolder.Get()->Open(utf8Path, fs::kOpenWrite | fs::kOpenCreateAlways, 0));
  if (!file) return false;
  file_ = std::move(file);
  BuildWaveHeader(header_, kCanonicalHeaderBytes, uint16_t(channels), sampleRate, uint16_t(bytesPerSample),
                  isFloat ? kWaveTagFloat : kWaveTagPcm);
  // Set for UpdateHeader, which derives the sizes from it: 1000 frames of 4 bytes give a data size
  // of 4000 and a RIFF size of 4036. It returns to 0 below because no frame has been written yet.
  frameCount_ = initialFrames;
  if (uint64_t(initialFrames) * BlockAlign() > kMaxDataBytes || !UpdateHeader()) {
    file_->Close();
    file_.reset();
    return false;
  }
  frameCount_ = 0;
  // WriteFrames writes at the current position without seeking, so the position must be at the end
  // when Open returns.
  return file_->Seek(0, fs::kSeekEnd);
}

bool WaveFileWriterPcm::UpdateHeader() {
  const uint64_t dataSize = frameCount_ * BlockAlign();
  const uint32_t written = uint32_t(header_[40]) | uint32_t(header_[41]) << 8 | uint32_t(header_[42]) << 16 |
                           uint32_t(header_[43]) << 24;
  // A size of 0 does not count as up to date: BuildWaveHeader leaves 0 here at Open, and the
  // header must still reach the file.
  if (written != 0 && written == dataSize) return true;
  // Besides the data, the RIFF size covers 4 bytes of WAVE, 24 of the fmt chunk and 8 of the data
  // chunk's header.
  const uint32_t riffSize = uint32_t(dataSize) + 36;
  for (int i = 0; i < 4; ++i) {
    header_[40 + i] = uint8_t(uint32_t(dataSize) >> (8 * i));
    header_[4 + i] = uint8_t(riffSize >> (8 * i));
  }
  if (!file_->Seek(0, fs::kSeekBegin)) return false;
  uint32_t done = 0;
  return file_->Write(header_, kCanonicalHeaderBytes, &done) && done == kCanonicalHeaderBytes;
}

bool WaveFileWriterPcm::WriteFrames(const void* data, uint64_t frameCount) {
  if (!file_ || (data == nullptr && frameCount != 0)) return false;
  const uint64_t bytes = frameCount * BlockAlign();
  // The limit takes in the frames already written: with 4-byte frames a file holds at most
  // 1073741814.
  if ((frameCount_ + frameCount) * BlockAlign() > kMaxDataBytes) return false;
  uint32_t done = 0;
  if (!file_->Write(data, uint32_t(bytes), &done) || done != bytes) return false;
  frameCount_ += frameCount;
  return true;
}

bool WaveFileWriterPcm::Flush() { return file_ && file_->Flush(); }

uint32_t WaveFileWriterPcm::GetChannels() const { return uint32_t(header_[22]) | uint32_t(header_[23]) << 8; }

uint32_t WaveFileWriterPcm::GetSampleRate() const {
  return uint32_t(header_[24]) | uint32_t(header_[25]) << 8 | uint32_t(header_[26]) << 16 |
         uint32_t(header_[27]) << 24;
}

uint32_t WaveFileWriterPcm::GetBitsPerSample() const { return uint32_t(header_[34]) | uint32_t(header_[35]) << 8; }

bool WaveFileWriterPcm::IsFloat() const { return header_[20] == kWaveTagFloat && header_[21] == 0; }

WaveFileWriter2::WaveFileWriter2(const std::wstring& path)
    : path_(cmn::WideToUtf8(path)), writer_(std::make_shared<WaveFileWriterPcm>()) {}

bool WaveFileWriter2::Write(const void* data, uint64_t byteCount) {
  if (channels_ == 0 || bitsPerSample_ == 0) return false;
  // For 16-bit stereo this is 4, so 4099 bytes give 1024 frames and the last 3 bytes are not kept
  // for the next call.
  const uint64_t frameBytes = uint64_t(channels_) * (bitsPerSample_ / 8);
  if (frameBytes == 0) return false;
  return WriteFrames(data, byteCount / frameBytes);
}

bool WaveFileWriter2::Flush() {
  if (!writer_) return false;
  writer_->Flush();
  return true;
}

bool WaveFileWriter2::Open(uint32_t sampleRate, uint32_t channels, uint32_t bitsPerSample, bool isFloat) {
  if (!writer_ || !writer_->Open(path_, sampleRate, channels, bitsPerSample, isFloat, 0)) return false;
  sampleRate_ = sampleRate;
  channels_ = channels;
  bitsPerSample_ = bitsPerSample;
  isFloat_ = isFloat;
  return true;
}

bool WaveFileWriter2::WriteFrames(const void* data, uint64_t frameCount) {
  return writer_ && writer_->WriteFrames(data, frameCount);
}

std::unique_ptr<IWaveFileWriter2> CreateWaveFileWriter2(const std::wstring& path) {
  return std::make_unique<WaveFileWriter2>(path);
}

}  // namespace RIFF
