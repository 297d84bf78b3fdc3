/*
 * Decodes the 4 header bytes of an MPEG audio frame into a record of sizes and rates, and reads
 * two things that lie further inside a Layer III frame: the back pointer and the VBR tag.
 * ParseFrameHeader comes first, because the other two take its result to learn the layer, the
 * version, the CRC flag and the side-information length. All three work on the caller's bytes and
 * keep no state. The output records are written only on success.
 */
#include "media/mpeg/MpegFrameHeader.h"

#include <cstring>

namespace MPEG {

namespace {

// kbit/s by [MPEG-1 or not][layer - 1][index]; index 0 (free) and 15 unused.
constexpr uint16_t kBitrates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};

// Three rates for each version, in the order of the header's rate bits; each group is half the one
// before, as in 44100, 22050, 11025.
constexpr uint32_t kSampleRates[9] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};

// The bytes are widened to unsigned before shifting, since a first byte of 0x80 or more shifted by
// 24 would not fit a signed int.
int32_t BigEndian32(const uint8_t* at) {
  return int32_t(uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]));
}

}  // namespace

bool ParseFrameHeader(const uint8_t* b, FrameHeader* h) {
  if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return false;
  const uint32_t versionBits = (b[1] >> 3) & 3;
  const uint32_t layerBits = (b[1] >> 1) & 3;
  const uint32_t bitrateIndex = b[2] >> 4;
  const uint32_t rateBits = (b[2] >> 2) & 3;
  // These refusals also keep the arithmetic below in range: the layer comes out as 1 to 3, the
  // rate index as 0 to 8, and the divisor is never zero.
  if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateBits == 3) return false;
  FrameHeader r;
  r.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 3;
  r.layer = uint16_t(4 - layerBits);
  r.bitrateIndex = bitrateIndex;
  r.bitrate = kBitrates[r.version == 1 ? 0 : 1][r.layer - 1][bitrateIndex];
  // Version 2 with rate bits 1 gives 1 * 3 + 1 = 4, which is 24000 Hz.
  r.sampleRateIndex = (r.version - 1) * 3 + rateBits;
  r.sampleRate = kSampleRates[r.sampleRateIndex];
  r.paddingBit = (b[2] >> 1) & 1;
  r.privateBit = b[2] & 1;
  r.mode = (b[3] >> 6) & 3;
  r.modeExtension = (b[3] >> 4) & 3;
  // The protection bit is inverted in the stream: 0 means that a CRC follows the header.
  r.flags = ((b[3] >> 3) & 1) | (((b[3] >> 2) & 1) << 1) | ((b[1] & 1) == 0 ? 0x4 : 0);
  r.emphasis = b[3] & 3;
  r.channels = r.mode == 3 ? 1 : 2;
  const uint32_t bitsPerSecond = r.bitrate * 1000;
  if (r.layer == 1) {
    r.samplesPerFrame = 384;
    r.frameBytes = (12 * bitsPerSecond / r.sampleRate + r.paddingBit) * 4;
    r.paddingBytes = uint16_t(4 * r.paddingBit);
  } else {
    const bool lsfLayer3 = r.layer == 3 && r.version != 1;
    r.samplesPerFrame = lsfLayer3 ? 576 : 1152;
    // MPEG-1 Layer III with 128 kbit/s at 44100 Hz gives 144 * 128000 / 44100 = 417 bytes, or 418
    // with padding.
    r.frameBytes = (lsfLayer3 ? 72 : 144) * bitsPerSecond / r.sampleRate + r.paddingBit;
    r.paddingBytes = uint16_t(r.paddingBit);
  }
  if (r.layer == 3) r.sideInfoBytes = r.version == 1 ? (r.channels == 1 ? 17 : 32) : (r.channels == 1 ? 9 : 17);
  *h = r;
  return true;
}

uint32_t ReadMainDataBegin(const uint8_t* frame, size_t available, const FrameHeader& header) {
  if (header.layer != 3) return 0;
  const size_t at = 4 + (header.HasCrc() ? 2 : 0);
  if (available < at + 2) return 0;
  // 9 bits for MPEG-1, 8 for the others.
  return header.version == 1 ? uint32_t(frame[at]) << 1 | frame[at + 1] >> 7 : frame[at];
}

bool ParseVbrTag(const uint8_t* frame, size_t available, const FrameHeader& header, VbrRecord* record) {
  if (header.layer != 3) return false;
  // The tag follows the side information; readers look for it there also
  // when the frame carries a CRC, writers may put it after the CRC.
  const size_t limit = available < header.frameBytes ? available : header.frameBytes;
  auto isTagAt = [&](size_t at) {
    // The 8 bytes cover the name and the flags word, so the flags can be read below without
    // another check.
    return at + 8 <= limit && (std::memcmp(frame + at, "Xing", 4) == 0 || std::memcmp(frame + at, "Info", 4) == 0);
  };
  size_t at = 4 + header.sideInfoBytes;
  if (!isTagAt(at)) {
    if (!header.HasCrc() || !isTagAt(at + 2)) return false;
    at += 2;
  }
  auto room = [&](size_t bytes) { return at + bytes <= limit; };
  VbrRecord r;
  r.mpegId = header.version == 1 ? 1 : 0;
  r.sampleRate = int32_t(header.sampleRate);
  at += 4;
  r.flags = BigEndian32(frame + at);
  at += 4;
  // Optional fields follow in this fixed order and take no space when their flag is clear, so each
  // one present must move the position on. A field that is announced but cut off refuses the whole
  // tag.
  if (r.flags & 1) {
    if (!room(4)) return false;
    r.frames = BigEndian32(frame + at);
    at += 4;
  }
  if (r.flags & 2) {
    if (!room(4)) return false;
    r.bytes = BigEndian32(frame + at);
    at += 4;
  }
  if (r.flags & 4) {
    if (!room(100)) return false;
    std::memcpy(r.toc, frame + at, 100);
    at += 100;
  }
  r.vbrScale = -1;
  if (r.flags & 8) {
    if (!room(4)) return false;
    r.vbrScale = BigEndian32(frame + at);
    at += 4;
  }
  r.headerSize = int32_t(header.frameBytes);
  // The encoder's delay and padding sit 21 bytes further, 12 bits each.
  r.encoderDelay = -1;
  r.encoderPadding = -1;
  at += 21;
  // A tag too short for these 3 bytes is still accepted, with both values left at -1. The bytes
  // 0x24 0x04 0x80 give a delay of 0x240 = 576 and a padding of 0x480 = 1152.
  if (room(3)) {
    const int32_t delay = int32_t(frame[at]) << 4 | frame[at + 1] >> 4;
    const int32_t padding = int32_t(frame[at + 1] & 0x0F) << 8 | frame[at + 2];
    r.encoderDelay = delay <= 3000 ? delay : -1;
    r.encoderPadding = padding <= 3000 ? padding : -1;
  }
  *record = r;
  return true;
}

}  // namespace MPEG
