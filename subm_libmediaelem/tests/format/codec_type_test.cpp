// Codec-type names, predicates and the PCM sample table.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "media/AudioCodecType.h"

namespace {

using media::AudioCodecType;
using media::PcmSampleInfo;

// The type is kept as a plain number, so the table fixes the numeric values as well as the names.
struct TypeRow {
  int32_t type;
  const wchar_t* name;
  // The entry holds bits, bytes, then flags for float, planar and MSB-first. PCM32FloatPM is {32,
  // 4, 1, 1, 1}; types without a fixed sample size have zeros throughout.
  PcmSampleInfo info;
};

// Every codec type with its name and sample-table entry.
const TypeRow kTypes[] = {
    {0, L"Undefined", {0, 0, 0, 0, 0}},      {1, L"PCM8FixedU", {8, 1, 0, 0, 0}},
    {2, L"PCM8FixedUP", {8, 1, 0, 1, 0}},    {3, L"PCM16Fixed", {16, 2, 0, 0, 0}},
    {4, L"PCM16FixedM", {16, 2, 0, 0, 1}},   {5, L"PCM16FixedP", {16, 2, 0, 1, 0}},
    {6, L"PCM16FixedPM", {16, 2, 0, 1, 1}},  {7, L"PCM24Fixed", {24, 3, 0, 0, 0}},
    {8, L"PCM24FixedM", {24, 3, 0, 0, 1}},   {9, L"PCM24FixedP", {24, 3, 0, 1, 0}},
    {10, L"PCM24FixedPM", {24, 3, 0, 1, 1}}, {11, L"PCM32Fixed", {32, 4, 0, 0, 0}},
    {12, L"PCM32FixedM", {32, 4, 0, 0, 1}},  {13, L"PCM32FixedP", {32, 4, 0, 1, 0}},
    {14, L"PCM32FixedPM", {32, 4, 0, 1, 1}}, {15, L"PCM32Float", {32, 4, 1, 0, 0}},
    {16, L"PCM32FloatM", {32, 4, 1, 0, 1}},  {17, L"PCM32FloatP", {32, 4, 1, 1, 0}},
    {18, L"PCM32FloatPM", {32, 4, 1, 1, 1}}, {19, L"PCM64Float", {64, 8, 1, 0, 0}},
    {20, L"PCM64FloatM", {64, 8, 1, 0, 1}},  {21, L"PCM64FloatP", {64, 8, 1, 1, 0}},
    {22, L"PCM64FloatPM", {64, 8, 1, 1, 1}}, {23, L"MP2", {0, 0, 0, 0, 0}},
    {24, L"MP3", {0, 0, 0, 0, 0}},           {25, L"AAC", {0, 0, 0, 0, 0}},
    {26, L"AC3", {0, 0, 0, 0, 0}},           {27, L"OPUS", {0, 0, 0, 0, 0}},
    {28, L"CompressedPCM", {0, 0, 0, 0, 0}}, {29, L"G726", {0, 0, 0, 0, 0}},
    {30, L"AC_OTHER", {0, 0, 0, 0, 0}},
};

TEST(AudioCodecType, NamesAndSampleTableGoBothWays) {
  for (const TypeRow& row : kTypes) {
    SCOPED_TRACE(row.type);
    const auto t = AudioCodecType(row.type);
    EXPECT_EQ(media::AudioCodecTypeName(t), row.name);
    EXPECT_EQ(media::AudioCodecTypeFromName(row.name), t);
    EXPECT_EQ(media::GetPcmSampleInfo(t), row.info);
    // The reverse lookup is checked for PCM types only. Undefined and the compressed types share
    // the same zero entry, so it cannot lead back to one type.
    if (row.type >= 1 && row.type <= 22) {
      EXPECT_EQ(media::PcmCodecTypeFromSampleInfo(row.info), t);
    }
  }
}

TEST(AudioCodecType, UnknownValuesAndNames) {
  EXPECT_EQ(media::AudioCodecTypeName(31), L"");
  EXPECT_EQ(media::AudioCodecTypeName(-1), L"");
  EXPECT_EQ(media::AudioCodecTypeFromName(L"opus"), AudioCodecType::Undefined);
  EXPECT_EQ(media::AudioCodecTypeFromName(L""), AudioCodecType::Undefined);
  // Codes beyond either end must give the zero entry. The value has to be range-checked before it
  // can serve as a table index, and a negative one needs its own check.
  EXPECT_EQ(media::GetPcmSampleInfo(AudioCodecType(31)), (PcmSampleInfo{0, 0, 0, 0, 0}));
  EXPECT_EQ(media::GetPcmSampleInfo(AudioCodecType(-5)), (PcmSampleInfo{0, 0, 0, 0, 0}));
  EXPECT_EQ(media::PcmCodecTypeFromSampleInfo({16, 2, 0, 1, 1}), AudioCodecType::PCM16FixedPM);
  // The whole entry has to match. 16 bits in 3 bytes is no row of the table, so the result is
  // Undefined and not the nearest type.
  EXPECT_EQ(media::PcmCodecTypeFromSampleInfo({16, 3, 0, 0, 0}), AudioCodecType::Undefined);
  EXPECT_EQ(media::MediaTypeName(media::MediaType::Video), L"Video");
  EXPECT_EQ(media::MediaTypeName(media::MediaType(7)), L"");
  EXPECT_EQ(media::MediaTypeFromName(L"Audio"), media::MediaType::Audio);
  // Names are case-sensitive here too, as with the codec names above.
  EXPECT_EQ(media::MediaTypeFromName(L"audio"), media::MediaType::Undefined);
}

TEST(AudioCodecType, PredicatesSortEveryType) {
  // The two sets are disjoint and together cover the 22 PCM types, so each PCM type is either
  // interleaved or planar.
  const std::set<int> interleaved = {1, 3, 4, 7, 8, 11, 12, 15, 16, 19, 20};
  const std::set<int> planar = {2, 5, 6, 9, 10, 13, 14, 17, 18, 21, 22};
  // Starts one below the first code and ends one above the last, so that off-by-one errors at the
  // range ends are caught. Undefined (0) must fail each predicate.
  for (int t = -1; t <= 31; ++t) {
    SCOPED_TRACE(t);
    const auto type = AudioCodecType(t);
    EXPECT_EQ(media::IsValidAudioCodec(type), t >= 1 && t <= 30);
    EXPECT_EQ(media::IsPcmAudioCodec(type), t >= 1 && t <= 22);
    EXPECT_EQ(media::IsCompressedAudioCodec(type), t >= 23 && t <= 30);
    EXPECT_EQ(media::IsFloatPcmAudioCodec(type), t >= 15 && t <= 22);
    EXPECT_EQ(media::IsInterleavedPcmAudioCodec(type), interleaved.count(t) == 1);
    EXPECT_EQ(media::IsPlanarPcmAudioCodec(type), planar.count(t) == 1);
  }
}

// A 32-bit float has 24 significant bits and holds 8, 16 and 24-bit samples exactly, but 32-bit
// fixed samples need a 64-bit float. Planar, MSB-first and compressed inputs also give PCM64Float,
// even where the samples would fit, as PCM16FixedP shows.
TEST(AudioCodecType, FloatTypeThatCarriesEachType) {
  const struct {
    AudioCodecType in;
    AudioCodecType out;
  } rows[] = {
      {AudioCodecType::PCM8FixedU, AudioCodecType::PCM32Float},
      {AudioCodecType::PCM16Fixed, AudioCodecType::PCM32Float},
      {AudioCodecType::PCM24Fixed, AudioCodecType::PCM32Float},
      {AudioCodecType::PCM32Float, AudioCodecType::PCM32Float},
      {AudioCodecType::PCM64Float, AudioCodecType::PCM64Float},
      {AudioCodecType::PCM32Fixed, AudioCodecType::PCM64Float},
      {AudioCodecType::PCM16FixedP, AudioCodecType::PCM64Float},
      {AudioCodecType::PCM16FixedM, AudioCodecType::PCM64Float},
      {AudioCodecType::OPUS, AudioCodecType::PCM64Float},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(int(row.in));
    EXPECT_EQ(media::FloatPcmCodecTypeFor(row.in), row.out);
  }
}

}  // namespace
