#pragma once
// ITU-T G.726 ADPCM at 16, 24, 32 and 40 kbit/s (2 to 5 bits per code word)
// in the Recommendation's fixed-point arithmetic, with the G.711 companding it
// uses for µ-law and A-law external coding, and the packing of code words into
// bytes (one code word per byte, most significant bits first, or least
// significant bits first).
//
// A CodecState carries the adaptation state of one direction and the bits
// left over between calls; InitState resets it. The member names follow the
// Recommendation's variables (YL, YU, DMS, DML, AP, A1-A2, B1-B6, PK1-PK2,
// DQ1-DQ6, SR1-SR2, TD).
//
// Thread affinity: none; a state belongs to one coder used by one thread.

#include <cstddef>
#include <cstdint>

namespace g726 {

// External coding of the samples (the values of media::G726Encoding).
inline constexpr int32_t kCodingLinear = 1;
inline constexpr int32_t kCodingUlaw = 2;
inline constexpr int32_t kCodingAlaw = 3;

// Packing of code words (the values of media::G726Packing): 0 one code word
// per byte, 1 most significant bits first, anything else least significant
// bits first.
inline constexpr int32_t kPackingBytes = 0;
inline constexpr int32_t kPackingMsbFirst = 1;

struct PackingState {
  uint32_t buffer = 0;
  int32_t count = 0;  // bits waiting in the buffer
  int32_t lsbFirst = 0;
};

struct CodecState;

// Encodes one 14-bit linear sample; answers the code word and, when asked,
// the reconstructed signal as a 16-bit sample.
using EncodeRoutine = int (*)(int sample14, CodecState& state, int16_t* reconstructed);
// Decodes one code word; answers a 16-bit linear sample or, for µ-law and
// A-law coding, the adjusted 8-bit code.
using DecodeRoutine = int (*)(int code, CodecState& state);

struct CodecState {
  int32_t bitRate = 0;
  int32_t coding = kCodingLinear;
  int32_t bits = 0;
  int32_t packing = kPackingMsbFirst;
  int32_t yl = 0;                  // YL: locked scale factor
  int16_t yu = 0, dms = 0, dml = 0, ap = 0;  // YU, DMS, DML, AP
  int16_t a[2] = {};               // A1, A2: pole predictor coefficients
  int16_t b[6] = {};               // B1-B6: zero predictor coefficients
  int16_t pk[2] = {};              // PK1, PK2: signs of partial signal estimates
  int16_t dq[6] = {};              // DQ1-DQ6: quantized differences, floating format
  int16_t sr[2] = {};              // SR1, SR2: reconstructed signals, floating format
  int32_t td = 0;                  // TD: tone detector
  PackingState packingState;
  EncodeRoutine encoder = nullptr;
  DecodeRoutine decoder = nullptr;
};

// Resets `state` (a new one when null, to be deleted by the caller) for the
// bit rate, coding and packing; null for a bit rate other than 16000, 24000,
// 32000 or 40000 (a passed state is left as it was).
CodecState* InitState(CodecState* state, int32_t bitRate, int32_t coding, int32_t packing);

// Encodes `n` samples: 16-bit linear samples for linear coding, one µ-law or
// A-law byte per sample otherwise. Packs the code words into `dst` and
// answers the bytes written; bits that fill no byte wait in the state.
// `reconstructed`, when given, receives the encoder's reconstructed signal
// per sample as 16-bit linear samples. `dst` must hold MaxBytesForSamples.
size_t EncodeSamples(CodecState& state, uint8_t* dst, const void* src, size_t n, int16_t* reconstructed = nullptr);

// Decodes the code words of `n` bytes into at most `maxSamples` samples:
// one byte per sample for µ-law and A-law coding, 16-bit linear samples for
// any other coding. Bits that make no code word wait in the state. Answers
// the samples written.
size_t DecodeBytes(CodecState& state, void* dst, size_t maxSamples, const uint8_t* src, size_t n);

// The bytes EncodeSamples writes for `n` samples in this state.
uint64_t MaxBytesForSamples(const CodecState& state, uint64_t n);

// G.711 companding (16-bit linear samples).
uint8_t LinearToUlaw(int16_t sample);
int16_t UlawToLinear(uint8_t code);
uint8_t LinearToAlaw(int16_t sample);
int16_t AlawToLinear(uint8_t code);

}  // namespace g726
