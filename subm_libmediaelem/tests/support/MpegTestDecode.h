#pragma once
// Checks MPEG audio streams with our own header reader and decoder, for the
// tests of what an encoder, a node or a recorder made: frames laid end to
// end, and a whole stream decoded. Header-only; included by path.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/mpeg/MpegDecoder.h"
#include "media/mpeg/MpegFrameHeader.h"

namespace media_test {

// The frames of a stream laid end to end by our own header reader: their
// count, or -1 when the bytes do not start with a header or end inside a
// frame.
inline int64_t WholeFrames(const std::string& bytes) {
  int64_t frames = 0;
  size_t at = 0;
  while (at < bytes.size()) {
    MPEG::FrameHeader header;
    if (bytes.size() - at < 4 || !MPEG::ParseFrameHeader(reinterpret_cast<const uint8_t*>(bytes.data()) + at, &header))
      return -1;
    at += header.frameBytes;
    ++frames;
  }
  return at == bytes.size() ? frames : -1;
}

// The main-data back pointer of the stream's first frame (0 when the first
// frame takes nothing from before it); -1 when the bytes do not start with
// a header.
inline int64_t FirstMainDataBegin(const std::string& bytes) {
  MPEG::FrameHeader header;
  if (bytes.size() < 4 || !MPEG::ParseFrameHeader(reinterpret_cast<const uint8_t*>(bytes.data()), &header)) return -1;
  return MPEG::ReadMainDataBegin(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), header);
}

// Decodes a whole stream fed in pieces of `piece` bytes into F32 samples as
// the stream gives them (channels interleaved).
inline std::vector<float> DecodeAll(MPEG::Decoder& decoder, const std::string& stream, size_t piece = 4096,
                                    uint32_t room = 4096) {
  std::vector<float> all;
  std::vector<float> area(room);
  size_t at = 0;
  for (;;) {
    const size_t n = std::min(piece, stream.size() - at);
    uint32_t done = 0;
    const MPEG::Status status = decoder.DecodeF32(reinterpret_cast<const uint8_t*>(stream.data()) + at,
                                                  uint32_t(n), area.data(), room, &done);
    at += n;
    all.insert(all.end(), area.begin(), area.begin() + done);
    if (status == MPEG::Status::Fatal) break;
    if (status == MPEG::Status::NeedMore && at == stream.size()) break;
  }
  return all;
}

// The same with a new decoder.
inline std::vector<float> DecodeAll(const std::string& stream) {
  std::unique_ptr<MPEG::Decoder> decoder = MPEG::Decoder::Create();
  return DecodeAll(*decoder, stream);
}

}  // namespace media_test
