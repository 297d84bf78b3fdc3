#pragma once
// Media types, audio codec types and the PCM sample table.
//
// An audio codec type names either a PCM sample type (1 to 22: bit width,
// float or fixed, interleaved or planar, byte order) or a coded format (23 to
// 30). The sample table gives the layout of each PCM type; the predicates
// sort types into PCM, coded, float, interleaved and planar. The names are the
// texts stored in JSON ("CodecType") and shown in log lines.
//
// The name tables are part of the media library's state: they exist while
// the library is started (see LibraryInitTerm.h). While it is stopped the
// value lookups answer "Undefined" and the name lookups 0. The sample table is
// constant and always there.
//
// Thread affinity: every function may be called from any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "media/LibraryInitTerm.h"

namespace media {

enum class MediaType : int32_t {
  Undefined = 0,
  Audio = 1,
  Video = 2,
};

enum class AudioCodecType : int32_t {
  Undefined = 0,
  PCM8FixedU = 1,
  PCM8FixedUP = 2,
  PCM16Fixed = 3,
  PCM16FixedM = 4,
  PCM16FixedP = 5,
  PCM16FixedPM = 6,
  PCM24Fixed = 7,
  PCM24FixedM = 8,
  PCM24FixedP = 9,
  PCM24FixedPM = 10,
  PCM32Fixed = 11,
  PCM32FixedM = 12,
  PCM32FixedP = 13,
  PCM32FixedPM = 14,
  PCM32Float = 15,
  PCM32FloatM = 16,
  PCM32FloatP = 17,
  PCM32FloatPM = 18,
  PCM64Float = 19,
  PCM64FloatM = 20,
  PCM64FloatP = 21,
  PCM64FloatPM = 22,
  MP2 = 23,
  MP3 = 24,
  AAC = 25,
  AC3 = 26,
  OPUS = 27,
  CompressedPCM = 28,
  G726 = 29,
  AC_OTHER = 30,
};

// The layout of one PCM sample type. 24-bit samples take 3 bytes.
struct PcmSampleInfo {
  int32_t bitsPerSample;
  int32_t bytesPerSample;
  uint8_t isFloat;
  uint8_t isPlanar;
  uint8_t isMsbFirst;

  friend bool operator==(const PcmSampleInfo&, const PcmSampleInfo&) = default;
};

constexpr bool IsValidAudioCodec(AudioCodecType t) {
  return int32_t(t) >= 1 && int32_t(t) <= 30;
}
constexpr bool IsPcmAudioCodec(AudioCodecType t) {
  return int32_t(t) >= 1 && int32_t(t) <= 22;
}
constexpr bool IsCompressedAudioCodec(AudioCodecType t) {
  return int32_t(t) >= 23 && int32_t(t) <= 30;
}
constexpr bool IsFloatPcmAudioCodec(AudioCodecType t) {
  return int32_t(t) >= 15 && int32_t(t) <= 22;
}
namespace impl {
// Indexed by codec type 0 to 22.
inline constexpr std::array<PcmSampleInfo, 23> kPcmSampleTable = {{
    {0, 0, 0, 0, 0},
    {8, 1, 0, 0, 0},   // PCM8FixedU
    {8, 1, 0, 1, 0},   // PCM8FixedUP
    {16, 2, 0, 0, 0},  // PCM16Fixed
    {16, 2, 0, 0, 1},  // PCM16FixedM
    {16, 2, 0, 1, 0},  // PCM16FixedP
    {16, 2, 0, 1, 1},  // PCM16FixedPM
    {24, 3, 0, 0, 0},  // PCM24Fixed
    {24, 3, 0, 0, 1},  // PCM24FixedM
    {24, 3, 0, 1, 0},  // PCM24FixedP
    {24, 3, 0, 1, 1},  // PCM24FixedPM
    {32, 4, 0, 0, 0},  // PCM32Fixed
    {32, 4, 0, 0, 1},  // PCM32FixedM
    {32, 4, 0, 1, 0},  // PCM32FixedP
    {32, 4, 0, 1, 1},  // PCM32FixedPM
    {32, 4, 1, 0, 0},  // PCM32Float
    {32, 4, 1, 0, 1},  // PCM32FloatM
    {32, 4, 1, 1, 0},  // PCM32FloatP
    {32, 4, 1, 1, 1},  // PCM32FloatPM
    {64, 8, 1, 0, 0},  // PCM64Float
    {64, 8, 1, 0, 1},  // PCM64FloatM
    {64, 8, 1, 1, 0},  // PCM64FloatP
    {64, 8, 1, 1, 1},  // PCM64FloatPM
}};
}  // namespace impl

// The table entry of t; the all-zero entry of 0 for a type above 22 or below 0.
constexpr const PcmSampleInfo& GetPcmSampleInfo(AudioCodecType t) {
  const int32_t i = int32_t(t);
  return (i >= 0 && i < int32_t(impl::kPcmSampleTable.size())) ? impl::kPcmSampleTable[size_t(i)]
                                                                : impl::kPcmSampleTable[0];
}
// Types 1, 3, 4, 7, 8, 11, 12, 15, 16, 19 and 20.
constexpr bool IsInterleavedPcmAudioCodec(AudioCodecType t) {
  return IsPcmAudioCodec(t) && GetPcmSampleInfo(t).isPlanar == 0;
}
// Types 2, 5, 6, 9, 10, 13, 14, 17, 18, 21 and 22.
constexpr bool IsPlanarPcmAudioCodec(AudioCodecType t) {
  return IsPcmAudioCodec(t) && GetPcmSampleInfo(t).isPlanar != 0;
}
// The first PCM type whose entry equals `info` in all five fields; 0 when none.
AudioCodecType PcmCodecTypeFromSampleInfo(const PcmSampleInfo& info);
// The float interleaved type that carries t without loss: PCM32Float for the
// 8-, 16- and 24-bit interleaved LSB-first types, the type itself for
// PCM32Float and PCM64Float, PCM64Float for everything else.
AudioCodecType FloatPcmCodecTypeFor(AudioCodecType t);

// The sampling rates at which the coded type t runs, lowest first; empty for
// a type that runs at any rate (every PCM type). libopus runs at 8, 12, 16,
// 24 and 48 kHz, compressed PCM at 16 and 48 kHz, G.726 at 8 kHz.
std::span<const uint32_t> GetCodecSampleRates(AudioCodecType t);
// Whether t runs at `rate`: always for a type without a list of rates.
bool CodecRunsAtSampleRate(AudioCodecType t, uint32_t rate);
// "8000, 12000, 16000, 24000 or 48000 Hz": the rates of t for a log line;
// "any rate" for a type without a list.
std::wstring CodecSampleRatesText(AudioCodecType t);

// The name of t; empty when t has none, "Undefined" while the library is
// stopped.
std::wstring AudioCodecTypeName(AudioCodecType t);
inline std::wstring AudioCodecTypeName(int32_t t) { return AudioCodecTypeName(AudioCodecType(t)); }
// Exact, case-sensitive lookup; 0 for an unknown name or while stopped.
AudioCodecType AudioCodecTypeFromName(std::wstring_view name);

// "Undefined", "Audio", "Video"; empty for another value, "Undefined" while
// the library is stopped.
std::wstring MediaTypeName(MediaType t);
// 0 for an unknown name or while stopped.
MediaType MediaTypeFromName(std::wstring_view name);

namespace impl {
// Start and stop steps of the library (see LibraryInitTerm.h).
void InitMediaTypeNames();
void TermMediaTypeNames();
void InitAudioCodecTables();
void TermAudioCodecTables();
}  // namespace impl

}  // namespace media
