#pragma once
// Our own reader of MPEG audio frame headers (the 4 bytes that start every
// frame) and of the VBR information frame ("Xing" or "Info") that encoders
// put first in a Layer III stream. The decoder locates, measures and checks
// every frame with it before any byte reaches the decoding library.
//
// A header is accepted when it has the 11-bit sync word, a known version and
// layer, a bit-rate index of 1 to 14 and a known sampling-rate index. Free
// format (bit-rate index 0) is not accepted: its frame length cannot be
// known from the header.
//
// Thread affinity: none; pure functions over the caller's bytes.

#include <cstddef>
#include <cstdint>

namespace MPEG {

struct FrameHeader {
  uint16_t version = 0;          // 1 MPEG-1, 2 MPEG-2, 3 MPEG-2.5
  uint16_t layer = 0;            // 1, 2 or 3
  uint32_t bitrateIndex = 0;
  uint32_t bitrate = 0;          // kbit/s
  uint32_t sampleRateIndex = 0;  // 0-8: 44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000
  uint32_t sampleRate = 0;
  uint16_t mode = 0;             // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  uint16_t modeExtension = 0;
  uint16_t emphasis = 0;
  uint32_t flags = 0;            // 0x1 copyright, 0x2 original, 0x4 CRC-protected
  uint32_t privateBit = 0;
  uint32_t paddingBit = 0;
  uint32_t channels = 0;
  uint32_t frameBytes = 0;       // the 4 header bytes included
  uint32_t samplesPerFrame = 0;
  uint16_t paddingBytes = 0;     // 4 x the padding bit for Layer I, the bit otherwise
  uint32_t sideInfoBytes = 0;    // Layer III side information; 0 for the other layers

  bool HasCrc() const { return (flags & 0x4) != 0; }
  // Same layer, channel count, version and sampling rate: a frame of the
  // same stream.
  bool SameStreamAs(const FrameHeader& other) const {
    return layer == other.layer && channels == other.channels && version == other.version &&
           sampleRate == other.sampleRate;
  }
};

// Reads the 4 header bytes at `bytes`; false when they are no header.
bool ParseFrameHeader(const uint8_t* bytes, FrameHeader* header);

// The main-data back pointer of a Layer III frame (its first side-
// information field); 0 for other layers or when the bytes are too few.
uint32_t ReadMainDataBegin(const uint8_t* frame, size_t available, const FrameHeader& header);

// The content of a VBR information frame, laid out as LAME's VBR tag data.
struct VbrRecord {
  int32_t mpegId = 0;  // 1 for MPEG-1, 0 otherwise
  int32_t sampleRate = 0;
  int32_t flags = 0;   // 1 frames, 2 bytes, 4 table of contents, 8 VBR scale
  int32_t frames = 0;
  int32_t bytes = 0;
  int32_t vbrScale = 0;
  uint8_t toc[100] = {};
  int32_t headerSize = 0;
  int32_t encoderDelay = 0;    // -1 when the tag holds none that makes sense
  int32_t encoderPadding = 0;
};
static_assert(sizeof(VbrRecord) == 136);

// The bytes from the frame start that a VBR tag check needs at most.
inline constexpr size_t kVbrTagCheckBytes = 194;

// True when the Layer III frame at `frame` (with `available` bytes of it) is
// a VBR information frame; `record` is filled from it. Every field read is
// checked against `available`.
bool ParseVbrTag(const uint8_t* frame, size_t available, const FrameHeader& header, VbrRecord* record);

}  // namespace MPEG
