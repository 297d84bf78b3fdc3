#pragma once
// Decodes a whole MPEG audio stream with our own decoder, for the tests that
// check what an encoder, a node or a recorder made. Header-only; included by
// path.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/mpeg/MpegDecoder.h"

namespace media_test {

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
