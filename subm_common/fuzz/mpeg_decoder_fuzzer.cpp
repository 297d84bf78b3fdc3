// Feeds arbitrary bytes to the MPEG decoder: the sync search, frame-by-frame
// parsing and one decoding form with small output areas. The first byte
// chooses the form and the sizes:
//
//   0  bits 0-2 output form, bits 3-4 input piece size, bits 5-7 area size
//
// and the rest is the stream.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/mpeg/MpegDecoder.h"

namespace {

MPEG::Status DecodeOnce(MPEG::Decoder& decoder, int form, const uint8_t* data, uint32_t bytes,
                        std::vector<uint8_t>& area, uint32_t count) {
  uint32_t done = 0, clipped = 0;
  switch (form) {
    case 0: return decoder.DecodeF64(data, bytes, reinterpret_cast<double*>(area.data()), count, &done);
    case 1: return decoder.DecodeF32(data, bytes, reinterpret_cast<float*>(area.data()), count, &done);
    case 2: return decoder.DecodeS32(data, bytes, reinterpret_cast<int32_t*>(area.data()), count, &done, &clipped);
    case 3: return decoder.DecodeS16(data, bytes, reinterpret_cast<int16_t*>(area.data()), count, &done, &clipped);
    case 4: return decoder.DecodeStereoF64(data, bytes, reinterpret_cast<double*>(area.data()), count, &done);
    case 5: return decoder.DecodeStereoF32(data, bytes, reinterpret_cast<float*>(area.data()), count, &done);
    case 6:
      return decoder.DecodeStereoS32(data, bytes, reinterpret_cast<int32_t*>(area.data()), count, &done, &clipped);
    default:
      return decoder.DecodeStereoS16(data, bytes, reinterpret_cast<int16_t*>(area.data()), count, &done, &clipped);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int form = data[0] & 7;
  const uint32_t pieces[] = {1, 100, 1000, 65536};
  const uint32_t piece = pieces[(data[0] >> 3) & 3];
  const uint32_t counts[] = {1, 3, 100, 577, 1152, 2304, 4608, 10000};
  const uint32_t count = counts[data[0] >> 5];
  ++data;
  --size;

  std::unique_ptr<MPEG::Decoder> decoder = MPEG::Decoder::Create();
  uint32_t offset = 0;
  decoder->FindSync(data, uint32_t(size), &offset, 3);
  decoder->FindSync(data, uint32_t(size), &offset, 1 + (size & 7));

  // Parse only, in pieces.
  for (size_t at = 0; at < size; at += piece) {
    const uint32_t n = uint32_t(std::min<size_t>(piece, size - at));
    MPEG::Status status = decoder->ParseFrame(data + at, n);
    while (status == MPEG::Status::Ok || status == MPEG::Status::FirstHeader || status == MPEG::Status::TagFrame ||
           status == MPEG::Status::Error)
      status = decoder->ParseFrame(nullptr, 0);
  }
  (void)decoder->GetReservoirSpan();
  decoder->Reset(true);

  // Decode in one form, into areas of `count` units (16 bytes a unit at most).
  std::vector<uint8_t> area(size_t(count) * 16);
  for (size_t at = 0; at < size; at += piece) {
    const uint32_t n = uint32_t(std::min<size_t>(piece, size - at));
    MPEG::Status status = DecodeOnce(*decoder, form, data + at, n, area, count);
    for (int round = 0; round < 64 && status == MPEG::Status::Ok; ++round)
      status = DecodeOnce(*decoder, form, nullptr, 0, area, count);
  }
  // A second form without a reset is refused.
  DecodeOnce(*decoder, (form + 1) & 7, nullptr, 0, area, count);
  return 0;
}
