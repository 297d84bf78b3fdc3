/*
 * Maps audio codec and media types to and from their names, PCM layouts and sampling rates. The
 * name functions read two heap tables that the Init steps build and the Term steps delete; outside
 * that span a lookup falls back to Undefined instead of failing. Layout and rate queries use
 * constant data and need no start step. The rate check and the log text both take their list from
 * GetCodecSampleRates, so a rate changed there reaches both.
 */
#include "media/AudioCodecType.h"

#include <algorithm>

#include "core/EnumNameTable.h"

namespace media {

namespace {

using CodecNames = cmn::EnumNameTable<AudioCodecType>;
using MediaNames = cmn::EnumNameTable<MediaType>;

// Written by the start and stop steps only, which the use count serialises;
// read while the library is up.
const CodecNames* g_codecNames = nullptr;
const MediaNames* g_mediaNames = nullptr;

constexpr wchar_t kUndefinedName[] = L"Undefined";


}  // namespace

AudioCodecType PcmCodecTypeFromSampleInfo(const PcmSampleInfo& info) {
  // Starts at 1 because entry 0 is the all-zero layout of Undefined. The index is the enum value:
  // {16, 2, 0, 1, 0} first matches at i = 5, which is PCM16FixedP.
  for (size_t i = 1; i < impl::kPcmSampleTable.size(); ++i) {
    if (impl::kPcmSampleTable[i] == info) return AudioCodecType(int32_t(i));
  }
  return AudioCodecType::Undefined;
}

AudioCodecType FloatPcmCodecTypeFor(AudioCodecType t) {
  switch (t) {
    case AudioCodecType::PCM8FixedU:
    case AudioCodecType::PCM16Fixed:
    case AudioCodecType::PCM24Fixed:
      // A 32-bit float has a 24-bit significand, which holds every 24-bit integer exactly but not
      // every 32-bit one, so PCM32Fixed falls to the default below.
      return AudioCodecType::PCM32Float;
    case AudioCodecType::PCM32Float:
    case AudioCodecType::PCM64Float:
      return t;
    default:
      return AudioCodecType::PCM64Float;
  }
}

std::span<const uint32_t> GetCodecSampleRates(AudioCodecType t) {
  // Static storage keeps the returned span valid after the call; it would dangle over a local
  // array.
  static constexpr uint32_t kOpus[] = {8000, 12000, 16000, 24000, 48000};
  static constexpr uint32_t kCompressedPcm[] = {16000, 48000};
  static constexpr uint32_t kG726[] = {8000};
  switch (t) {
    case AudioCodecType::OPUS:
      return kOpus;
    case AudioCodecType::CompressedPCM:
      return kCompressedPcm;
    case AudioCodecType::G726:
      return kG726;
    default:
      return {};
  }
}

bool CodecRunsAtSampleRate(AudioCodecType t, uint32_t rate) {
  const std::span<const uint32_t> rates = GetCodecSampleRates(t);
  // An empty list means no restriction, so MP3 and even Undefined pass at every rate, 0 included.
  return rates.empty() || std::find(rates.begin(), rates.end(), rate) != rates.end();
}

std::wstring CodecSampleRatesText(AudioCodecType t) {
  const std::span<const uint32_t> rates = GetCodecSampleRates(t);
  if (rates.empty()) return L"any rate";
  std::wstring text;
  for (size_t i = 0; i < rates.size(); ++i) {
    // The last separator is a word: compressed PCM gives "16000 or 48000 Hz", and G.726 with its
    // single rate gives "8000 Hz".
    if (i > 0) text += i + 1 == rates.size() ? L" or " : L", ";
    text += std::to_wstring(rates[i]);
  }
  return text + L" Hz";
}

std::wstring AudioCodecTypeName(AudioCodecType t) {
  const CodecNames* names = g_codecNames;
  return names ? names->GetName(t) : std::wstring(kUndefinedName);
}

AudioCodecType AudioCodecTypeFromName(std::wstring_view name) {
  const CodecNames* names = g_codecNames;
  return names ? names->GetValue(name, AudioCodecType::Undefined) : AudioCodecType::Undefined;
}

std::wstring MediaTypeName(MediaType t) {
  const MediaNames* names = g_mediaNames;
  return names ? names->GetName(t) : std::wstring(kUndefinedName);
}

MediaType MediaTypeFromName(std::wstring_view name) {
  const MediaNames* names = g_mediaNames;
  return names ? names->GetValue(name, MediaType::Undefined) : MediaType::Undefined;
}

namespace impl {

void InitMediaTypeNames() {
  // Frees a table left by an earlier call, so a repeated start does not leak; deleting null does
  // nothing.
  delete g_mediaNames;
  g_mediaNames = new MediaNames({
      {MediaType::Undefined, L"Undefined"},
      {MediaType::Audio, L"Audio"},
      {MediaType::Video, L"Video"},
  });
}

void TermMediaTypeNames() {
  delete g_mediaNames;
  // The null sends later lookups to their fallback instead of into the freed table.
  g_mediaNames = nullptr;
}

void InitAudioCodecTables() {
  using T = AudioCodecType;
  delete g_codecNames;
  // One table serves both directions. The texts are also the stored JSON form, so renaming one
  // makes formats saved under the old name read as Undefined.
  g_codecNames = new CodecNames({
      {T::Undefined, L"Undefined"},       {T::PCM8FixedU, L"PCM8FixedU"},
      {T::PCM8FixedUP, L"PCM8FixedUP"},   {T::PCM16Fixed, L"PCM16Fixed"},
      {T::PCM16FixedM, L"PCM16FixedM"},   {T::PCM16FixedP, L"PCM16FixedP"},
      {T::PCM16FixedPM, L"PCM16FixedPM"}, {T::PCM24Fixed, L"PCM24Fixed"},
      {T::PCM24FixedM, L"PCM24FixedM"},   {T::PCM24FixedP, L"PCM24FixedP"},
      {T::PCM24FixedPM, L"PCM24FixedPM"}, {T::PCM32Fixed, L"PCM32Fixed"},
      {T::PCM32FixedM, L"PCM32FixedM"},   {T::PCM32FixedP, L"PCM32FixedP"},
      {T::PCM32FixedPM, L"PCM32FixedPM"}, {T::PCM32Float, L"PCM32Float"},
      {T::PCM32FloatM, L"PCM32FloatM"},   {T::PCM32FloatP, L"PCM32FloatP"},
      {T::PCM32FloatPM, L"PCM32FloatPM"}, {T::PCM64Float, L"PCM64Float"},
      {T::PCM64FloatM, L"PCM64FloatM"},   {T::PCM64FloatP, L"PCM64FloatP"},
      {T::PCM64FloatPM, L"PCM64FloatPM"}, {T::MP2, L"MP2"},
      {T::MP3, L"MP3"},                   {T::AAC, L"AAC"},
      {T::AC3, L"AC3"},                   {T::OPUS, L"OPUS"},
      {T::CompressedPCM, L"CompressedPCM"}, {T::G726, L"G726"},
      {T::AC_OTHER, L"AC_OTHER"},
  });
  // The PCM sample table is constant data: nothing to fill.
}

void TermAudioCodecTables() {
  delete g_codecNames;
  g_codecNames = nullptr;
}

}  // namespace impl

}  // namespace media
