#pragma once
// Helpers of the media-file kind and factory tests: files opened through the
// file-system layer (optionally counting what is read), tags written around
// MPEG frames (ID3v2, ID3v1, Lyrics3 version 2, APE with or without its
// header), lame and twolame files, and a MPEG WAVE wrapper. Header-only.

#include <cstdint>
#include <memory>
#include <string>

#include "../support/MediaTestFiles.h"
#include "core/SharedInstance.h"
#include "core/TextConv.h"
#include "fs/implFS.h"

namespace kind_test {

inline std::unique_ptr<fs::IFile> OpenFile(const std::string& path) {
  cmn::SharedInstance<fs::implFS> fsys;
  return std::unique_ptr<fs::IFile>(fsys.Get()->Open(cmn::Utf8ToWide(path), fs::kOpenRead, 0));
}

// What a CountingFile read.
struct ReadCounts {
  int reads = 0;
  uint64_t bytes = 0;
  bool closed = false;
};

// A file object that passes everything to a real one and counts the reads.
class CountingFile : public fs::IFile {
 public:
  CountingFile(std::unique_ptr<fs::IFile> file, std::shared_ptr<ReadCounts> counts)
      : file_(std::move(file)), counts_(std::move(counts)) {}

  uint32_t GetLastError() override { return file_->GetLastError(); }
  void Close() override {
    counts_->closed = true;
    file_->Close();
  }
  bool Read(void* buffer, uint32_t count, uint32_t* read) override {
    const bool ok = file_->Read(buffer, count, read);
    ++counts_->reads;
    counts_->bytes += *read;
    return ok;
  }
  bool ReadAt(uint64_t offset, void* buffer, uint32_t count, uint32_t* read, bool restore) override {
    const bool ok = file_->ReadAt(offset, buffer, count, read, restore);
    ++counts_->reads;
    counts_->bytes += *read;
    return ok;
  }
  bool Write(const void* data, uint32_t count, uint32_t* written) override { return file_->Write(data, count, written); }
  bool WriteAt(uint64_t offset, const void* data, uint32_t count, uint32_t* written, bool restore) override {
    return file_->WriteAt(offset, data, count, written, restore);
  }
  bool Flush() override { return file_->Flush(); }
  bool Seek(int64_t distance, uint32_t method, uint64_t* at) override { return file_->Seek(distance, method, at); }
  bool Seek(int64_t distance, uint32_t method) override { return file_->Seek(distance, method); }
  bool Tell(uint64_t* position) override { return file_->Tell(position); }
  bool GetSize(uint64_t* size) override { return file_->GetSize(size); }
  bool Truncate() override { return file_->Truncate(); }
  bool Lock(bool exclusive) override { return file_->Lock(exclusive); }
  bool TryLock(bool exclusive) override { return file_->TryLock(exclusive); }
  bool Unlock() override { return file_->Unlock(); }
  fs::FileTime GetModifiedTime() override { return file_->GetModifiedTime(); }
  uint64_t GetModifiedTimeRaw() override { return file_->GetModifiedTimeRaw(); }
  bool GetTimes(fs::FileTime* c, fs::FileTime* a, fs::FileTime* w) override { return file_->GetTimes(c, a, w); }
  bool GetTimesRaw(uint64_t* c, uint64_t* a, uint64_t* w) override { return file_->GetTimesRaw(c, a, w); }

 private:
  std::unique_ptr<fs::IFile> file_;
  std::shared_ptr<ReadCounts> counts_;
};

inline std::unique_ptr<fs::IFile> OpenCounting(const std::string& path, std::shared_ptr<ReadCounts> counts) {
  return std::make_unique<CountingFile>(OpenFile(path), std::move(counts));
}

inline std::string U32(uint32_t v) {
  return std::string{char(v & 0xff), char(v >> 8 & 0xff), char(v >> 16 & 0xff), char(v >> 24 & 0xff)};
}
inline std::string U16(uint16_t v) { return std::string{char(v & 0xff), char(v >> 8)}; }

// An ID3v2.3 tag: its 10-byte header and `payload` bytes of padding.
inline std::string Id3v2(uint32_t payload) {
  std::string tag = "ID3";
  tag += {char(3), char(0), char(0)};
  for (int shift = 21; shift >= 0; shift -= 7) tag.push_back(char((payload >> shift) & 0x7f));
  return tag + std::string(payload, '\0');
}

inline std::string Id3v1() {
  std::string tag = "TAG" + std::string("a title");
  tag.resize(128, '\0');
  return tag;
}

// A Lyrics3 version 2 block; `size` replaces its six-digit size when given.
inline std::string Lyrics3(const std::string& size = "") {
  const std::string body = "LYRICSBEGININD00002" "10" "LYR00011" "hello world";
  char digits[8];
  std::snprintf(digits, sizeof(digits), "%06u", unsigned(body.size()));
  return body + (size.empty() ? std::string(digits) : size) + "LYRICS200";
}

// An APE version 2 tag with one item, with or without its header; `size`
// replaces the size field when not 0.
inline std::string Ape(bool withHeader, uint32_t size = 0) {
  const std::string item = U32(5) + U32(0) + "Title" + std::string(1, '\0') + "hello";
  const uint32_t declared = size != 0 ? size : uint32_t(item.size() + 32);
  auto block = [&](uint32_t flags) {
    return "APETAGEX" + U32(2000) + U32(declared) + U32(1) + U32(flags) + std::string(8, '\0');
  };
  const uint32_t hasHeader = withHeader ? 0x80000000u : 0;
  return (withHeader ? block(hasHeader | 0x20000000u) : std::string()) + item + block(hasHeader);
}

// The bytes of a lame file of a sweep; `options` go to lame.
inline std::string Lame(media_test::TempFolder& folder, const std::string& name, uint32_t rate, uint32_t channels,
                        double seconds, const std::string& options) {
  const std::string wav = folder.Path(name + ".wav"), mp3 = folder.Path(name + ".lame");
  EXPECT_TRUE(media_test::Run("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 " +
                              media_test::Quote(wav) + " synth " + std::to_string(seconds) +
                              " sine 200-2000 vol 0.4"));
  EXPECT_TRUE(
      media_test::Run("lame --quiet " + options + " " + media_test::Quote(wav) + " " + media_test::Quote(mp3)));
  return media_test::ReadBytes(mp3);
}

// The bytes of a twolame (Layer II) file of a sweep.
inline std::string TwoLame(media_test::TempFolder& folder, const std::string& name, double seconds) {
  const std::string wav = folder.Path(name + ".wav"), mp2 = folder.Path(name + ".twolame");
  EXPECT_TRUE(media_test::Run("sox -n -r 48000 -c 2 -b 16 " + media_test::Quote(wav) + " synth " +
                              std::to_string(seconds) + " sine 200-2000 vol 0.4"));
  EXPECT_TRUE(media_test::Run("twolame --quiet -b 192 " + media_test::Quote(wav) + " " + media_test::Quote(mp2)));
  return media_test::ReadBytes(mp2);
}

// A WAVE file holding MPEG frames: format tag 0x55 (Layer III, fmt size 30)
// or 0x50 (Layer II, fmt size 40) with the given rate and channels.
inline std::string MpegWave(const std::string& frames, bool layer3, uint32_t rate, uint16_t channels) {
  std::string fmt = U16(layer3 ? 0x55 : 0x50) + U16(channels) + U32(rate) + U32(16000) + U16(1) + U16(0);
  if (layer3) {
    fmt += U16(12) + U16(1) + U32(2) + U16(417) + U16(1) + U16(1393);
  } else {
    fmt += U16(22) + U16(2) + U32(192000) + U16(channels == 1 ? 8 : 1) + U16(1) + U16(0) + U16(0) + U32(0) + U32(0);
  }
  std::string body = "WAVEfmt " + U32(uint32_t(fmt.size())) + fmt + "data" + U32(uint32_t(frames.size())) + frames;
  if (frames.size() % 2 != 0) body.push_back('\0');
  return "RIFF" + U32(uint32_t(body.size())) + body;
}

}  // namespace kind_test
