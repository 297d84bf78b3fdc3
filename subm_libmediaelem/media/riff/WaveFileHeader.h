#pragma once
// The header of a RIFF WAVE file: the first 60 bytes of the file as they lie
// on disk (the canonical form uses 44 of them), the offset of the data
// chunk's body and its declared size. ParseWaveHeader reads and checks it
// from an open file; the WAVE reader, the WAVE media file and the media-file
// factory's probe share it. BuildWaveHeader makes the canonical 44 bytes the
// writers put at the start of a file.
//
// Every number of the file is little-endian. Sizes come from the file, so
// every one is checked against the file before it moves a read position; the
// data size is taken as declared and reads are clamped to it. A data chunk
// that runs past the end of the file, or whose size is 0 in a RIFF chunk
// whose size was never written either (it ends at the data chunk's header,
// or is 0 or 0xFFFFFFFF), is the mark of a writer that never came to correct
// its sizes (a recording that was killed, a copy cut short): such a chunk is
// read to the file's last whole frame, as common tools do. An empty data
// chunk inside a RIFF size that takes in more (a LIST chunk after it) is a
// finished file without sound, and whatever follows it is not read as sound.
// A header whose rate or channel count no stream carries is refused.
//
// Thread affinity: none; plain values.

#include <cstdint>
#include <string>

namespace fs {
class IFile;
}

namespace RIFF {

inline constexpr uint16_t kWaveTagPcm = 0x0001;
inline constexpr uint16_t kWaveTagFloat = 0x0003;
inline constexpr uint16_t kWaveTagMpeg = 0x0050;
inline constexpr uint16_t kWaveTagMpegLayer3 = 0x0055;
inline constexpr uint16_t kWaveTagExtensible = 0xFFFE;

inline constexpr uint32_t kWaveHeaderBytes = 60;
inline constexpr uint32_t kCanonicalHeaderBytes = 44;

// Codec kinds of a header.
inline constexpr int kWaveCodecOther = 0;
inline constexpr int kWaveCodecPcm = 1;
inline constexpr int kWaveCodecMpeg = 2;        // layers 1 and 2
inline constexpr int kWaveCodecMpegLayer3 = 3;

struct WaveFileHeader {
  uint8_t bytes[kWaveHeaderBytes] = {};
  uint64_t dataOffset = 0;  // of the data chunk's body in the file
  uint64_t dataSize = 0;    // the data chunk's size field, or what the file holds (below)
  // The data chunk's size field was 0 or ran past the end of the file, and
  // the data size is the bytes from the chunk's body to the file's last
  // whole frame; the size field as it was.
  bool dataSizeFromFile = false;
  uint32_t declaredDataSize = 0;

  uint32_t GetRiffSize() const { return U32(4); }
  uint32_t GetFmtSize() const { return U32(16); }
  uint16_t GetFormatTag() const { return U16(20); }
  uint16_t GetChannels() const { return U16(22); }
  uint32_t GetSampleRate() const { return U32(24); }
  uint32_t GetByteRate() const { return U32(28); }
  uint16_t GetBlockAlign() const { return U16(32); }
  uint16_t GetBitsPerSample() const { return U16(34); }
  uint16_t GetExtensionSize() const { return U16(36); }
  // MPEG: 1 layer 1, 2 layer 2, 4 layer 3.
  uint16_t GetMpegHeadLayer() const { return U16(38); }
  uint32_t GetChannelMask() const { return U32(40); }
  uint32_t GetSubFormatData1() const { return U32(44); }

  // kWaveCodec*: PCM for tags 1 and 3 and for the extensible tag with the
  // integer or float PCM sub-format; MPEG by tag and head layer.
  int GetCodecKind() const;
  // Tags 1 and 3, or extensible with sub-format 1 or 3.
  bool IsPcmTag() const;
  // Tag 3, or extensible with sub-format 3.
  bool IsFloat() const;
  // ((bits + 7) / 8) x channels.
  uint32_t GetBytesPerFrame() const;

  uint16_t U16(uint32_t offset) const { return uint16_t(bytes[offset] | bytes[offset + 1] << 8); }
  uint32_t U32(uint32_t offset) const {
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
  }
};

// Reads the header of `file` and finds its data chunk. True when the file is
// an acceptable WAVE file; data offset and size are 0 unless it is. The file
// position is left where the check stopped.
//
// A data chunk that runs past the end of the file, or whose size is 0 (with
// bytes after it) while the RIFF size ends at the data chunk's header or is
// 0 or 0xFFFFFFFF, is taken to the file's last whole frame (PCM) or to its
// end (MPEG), at most 4 GiB less one byte; such a file passes when its RIFF
// size is one of those unwritten ones or takes in at least the data chunk's
// header. Every other check holds as for a whole file; a header of 0
// channels or 0 Hz fails. Rates and channel counts are not bounded here:
// the media file refuses a stream outside media::IsWithinStreamBounds.
bool ParseWaveHeader(WaveFileHeader& header, fs::IFile& file);

// The debug-log text of a header whose data size came from the file:
// "data chunk size <declared> does not fit the file; read to its last whole
// frame: <data size> bytes".
std::wstring DataSizeFromFileText(const WaveFileHeader& header);

// The canonical 44-byte header of a file of `totalSize` bytes.
void BuildWaveHeader(uint8_t* out, uint32_t totalSize, uint16_t channels, uint32_t sampleRate,
                     uint16_t bytesPerSample, uint16_t formatTag);

}  // namespace RIFF
