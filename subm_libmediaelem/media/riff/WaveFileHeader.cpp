#include "media/riff/WaveFileHeader.h"

#include <algorithm>
#include <cstring>

#include "fs/IFS.h"

namespace RIFF {

namespace {

// The tail of the PCM sub-format GUIDs {xxxxxxxx-0000-0010-8000-00AA00389B71}
// as it lies in the file after Data1.
constexpr uint8_t kPcmSubFormatTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

bool IsId(const uint8_t* at, const char* id) { return std::memcmp(at, id, 4) == 0; }

void PutU16(uint8_t* at, uint16_t v) {
  at[0] = uint8_t(v);
  at[1] = uint8_t(v >> 8);
}

void PutU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

// What a writer leaves in the RIFF size until it closes the file: the
// size of the header up to and with the data chunk's header (the canonical
// 36), or nothing at all (0, 0xFFFFFFFF).
bool RiffSizeLeftUnwritten(uint32_t riffSize, uint64_t dataChunkPosition) {
  return riffSize == dataChunkPosition || riffSize == 0 || riffSize == UINT32_MAX;
}

}  // namespace

int WaveFileHeader::GetCodecKind() const {
  switch (GetFormatTag()) {
    case kWaveTagPcm:
    case kWaveTagFloat:
      return kWaveCodecPcm;
    case kWaveTagExtensible: {
      const uint32_t data1 = GetSubFormatData1();
      const bool pcmGuid = std::memcmp(bytes + 48, kPcmSubFormatTail, sizeof(kPcmSubFormatTail)) == 0;
      return pcmGuid && (data1 == 1 || data1 == 3) ? kWaveCodecPcm : kWaveCodecOther;
    }
    case kWaveTagMpeg:
      return GetMpegHeadLayer() == 4 ? kWaveCodecMpegLayer3 : kWaveCodecMpeg;
    case kWaveTagMpegLayer3:
      return kWaveCodecMpegLayer3;
    default:
      return kWaveCodecOther;
  }
}

bool WaveFileHeader::IsPcmTag() const {
  const uint16_t tag = GetFormatTag();
  if (tag == kWaveTagPcm || tag == kWaveTagFloat) return true;
  return tag == kWaveTagExtensible && (GetSubFormatData1() == 1 || GetSubFormatData1() == 3);
}

bool WaveFileHeader::IsFloat() const {
  const uint16_t tag = GetFormatTag();
  return tag == kWaveTagFloat || (tag == kWaveTagExtensible && GetSubFormatData1() == 3);
}

uint32_t WaveFileHeader::GetBytesPerFrame() const {
  return ((uint32_t(GetBitsPerSample()) + 7) / 8) * GetChannels();
}

bool ParseWaveHeader(WaveFileHeader& header, fs::IFile& file) {
  header.dataOffset = 0;
  header.dataSize = 0;
  header.dataSizeFromFile = false;
  header.declaredDataSize = 0;
  uint64_t fileSize = 0;
  if (!file.GetSize(&fileSize) || fileSize == 0) return false;
  if (!file.Seek(0, fs::kSeekBegin)) return false;
  uint32_t n = 0;
  if (!file.Read(header.bytes, kWaveHeaderBytes, &n)) return false;
  if (n < 12 || !IsId(header.bytes, "RIFF") || !IsId(header.bytes + 8, "WAVE")) return false;

  // A missing pad byte after an odd RIFF chunk is forgiven; at most 16 bytes
  // may follow the chunk.
  uint64_t riffSize = header.GetRiffSize();
  if ((riffSize & 1) != 0 && (fileSize & 1) == 0) ++riffSize;
  // Held against the file once the data chunk shows whether it was finished.
  const bool riffSizeFits = riffSize <= fileSize - 8 && riffSize + 16 >= fileSize - 8;

  if (n < 20 || !IsId(header.bytes + 12, "fmt ") || n < 36) return false;
  // No channels or no rate describe no sound at all. Whether a rate or a
  // channel count is one a stream can carry is for whoever opens a stream
  // from the file (the media file); the test audio player copies the data
  // bytes as they are, whatever the header says of them.
  if (header.GetChannels() == 0 || header.GetSampleRate() == 0) return false;
  const uint32_t fmtSize = header.GetFmtSize();
  switch (header.GetFormatTag()) {
    case kWaveTagPcm:
    case kWaveTagFloat:
      if (!(fmtSize == 16 || (fmtSize == 18 && header.GetExtensionSize() == 0))) return false;
      break;
    case kWaveTagMpeg:
    case kWaveTagExtensible:
      if (fmtSize != 40 || n < 60) return false;
      break;
    case kWaveTagMpegLayer3:
      if (fmtSize != 30 || n < 50) return false;
      break;
    default:
      return false;
  }

  // Each step moves past at least a chunk header, so the walk ends at the
  // end of the file at the latest.
  uint64_t position = uint64_t(fmtSize) + 20;
  for (;;) {
    position = (position + 1) & ~uint64_t(1);
    if (position >= fileSize) return false;
    if (!file.Seek(int64_t(position), fs::kSeekBegin)) return false;
    uint8_t chunk[8];
    uint32_t got = 0;
    if (!file.Read(chunk, sizeof(chunk), &got) || got != sizeof(chunk)) return false;
    const uint32_t size = uint32_t(chunk[4]) | uint32_t(chunk[5]) << 8 | uint32_t(chunk[6]) << 16 |
                          uint32_t(chunk[7]) << 24;
    if (IsId(chunk, "data")) {
      const uint64_t offset = position + 8;
      // Capped as a size field could say it.
      const uint64_t held = std::min<uint64_t>(fileSize - std::min(offset, fileSize), UINT32_MAX);
      // An empty data chunk is a finished file's as well (chunks or a
      // trailer may follow it): it is an unfinished writer's only where the
      // RIFF size was never written either.
      const bool riffStale = RiffSizeLeftUnwritten(header.GetRiffSize(), position);
      const bool unfinished = (size == 0 && held > 0 && riffStale) || size > held;
      if (!unfinished) {
        if (!riffSizeFits && !(size == 0 && riffStale)) return false;
        header.dataOffset = offset;
        header.dataSize = size;
        return true;
      }
      if (riffSize < position && !riffStale) return false;
      const uint32_t frameBytes = header.IsPcmTag() ? header.GetBytesPerFrame() : 1;
      header.dataOffset = offset;
      header.dataSize = frameBytes == 0 ? 0 : held - held % frameBytes;
      header.dataSizeFromFile = true;
      header.declaredDataSize = size;
      return true;
    }
    position += 8 + uint64_t(size);
  }
}

std::wstring DataSizeFromFileText(const WaveFileHeader& header) {
  return L"data chunk size " + std::to_wstring(header.declaredDataSize) +
         L" does not fit the file; read to its last whole frame: " + std::to_wstring(header.dataSize) + L" bytes";
}

void BuildWaveHeader(uint8_t* out, uint32_t totalSize, uint16_t channels, uint32_t sampleRate,
                     uint16_t bytesPerSample, uint16_t formatTag) {
  const uint16_t blockAlign = uint16_t(channels * bytesPerSample);
  std::memcpy(out, "RIFF", 4);
  PutU32(out + 4, totalSize - 8);
  std::memcpy(out + 8, "WAVEfmt ", 8);
  PutU32(out + 16, 16);
  PutU16(out + 20, formatTag);
  PutU16(out + 22, channels);
  PutU32(out + 24, sampleRate);
  PutU32(out + 28, uint32_t(blockAlign) * sampleRate);
  PutU16(out + 32, blockAlign);
  PutU16(out + 34, uint16_t(bytesPerSample * 8));
  std::memcpy(out + 36, "data", 4);
  PutU32(out + 40, totalSize - 44);
}

}  // namespace RIFF
