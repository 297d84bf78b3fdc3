/*
 * Turns MPEG audio header fields into names, JSON and log text, and reads them back from JSON. The
 * name tables live in process-wide pointers that InitMpegHeaderNames fills and TermMpegHeaderNames
 * empties; the small name functions are the only way the parameter classes reach them. WriteJson
 * and ReadJson go through the same tables, so a name written by one is understood by the other.
 * While the tables are down, lookups answer fixed fallbacks instead of failing.
 */
#include "media/MpegCodecParameters.h"

#include "core/EnumNameTable.h"
#include "json/JsonValue.h"

namespace media {

namespace {

using ByteNames = cmn::EnumNameTable<uint8_t>;
using FlagNames = cmn::EnumNameTable<uint16_t>;

// Written by the start and stop steps only, which the use count serialises.
const ByteNames* g_versionNames = nullptr;
const ByteNames* g_layerNames = nullptr;
const ByteNames* g_modeNames = nullptr;
const FlagNames* g_flagNames = nullptr;
const ByteNames* g_emphasisNames = nullptr;

// The order here is the order in which flag names appear in the JSON list and in the log text.
constexpr uint16_t kFlagBits[] = {kMpegFlagCopyright, kMpegFlagOriginal, kMpegFlagCrcProtected, kMpegFlagPrivate};

// The fallbacks passed in are the names the tables give to value 0, so an unset field reads the
// same with or without tables.
std::wstring NameOr(const ByteNames* table, uint8_t value, const wchar_t* fallback) {
  return table ? table->GetName(value) : std::wstring(fallback);
}

// Answers 0 both for an unknown name and for a missing table, so a caller cannot tell these from
// the name that really stands for 0.
uint8_t ValueOf(const ByteNames* table, std::wstring_view name) { return table ? table->GetValue(name, 0) : 0; }

}  // namespace

std::wstring MpegVersionName(uint8_t version) { return NameOr(g_versionNames, version, L"Undefined"); }
std::wstring MpegLayerName(uint8_t layer) { return NameOr(g_layerNames, layer, L"Undefined"); }
std::wstring MpegModeName(uint8_t mode) { return NameOr(g_modeNames, mode, L"Stereo"); }
std::wstring MpegEmphasisName(uint8_t emphasis) { return NameOr(g_emphasisNames, emphasis, L"None"); }
std::wstring MpegFlagName(uint16_t flag) { return g_flagNames ? g_flagNames->GetName(flag) : std::wstring(); }
uint8_t MpegVersionFromName(std::wstring_view name) { return ValueOf(g_versionNames, name); }
uint8_t MpegLayerFromName(std::wstring_view name) { return ValueOf(g_layerNames, name); }
uint8_t MpegModeFromName(std::wstring_view name) { return ValueOf(g_modeNames, name); }
uint8_t MpegEmphasisFromName(std::wstring_view name) { return ValueOf(g_emphasisNames, name); }
uint16_t MpegFlagFromName(std::wstring_view name) { return g_flagNames ? g_flagNames->GetValue(name, 0) : 0; }

void Mpeg1AudioCodecParameters::WriteJson(JSON::Value& object) const {
  object.Item(L"BitRate").SetUInt32(bitrate);
  object.Item(L"PaddingBytes").SetUInt16(padding);
  object.Item(L"Version").SetString(MpegVersionName(version));
  object.Item(L"Layer").SetString(MpegLayerName(layer));
  object.Item(L"Mode").SetString(MpegModeName(mode));
  object.Item(L"Emphasis").SetString(MpegEmphasisName(emphasis));
  // With no flag set the list is left out; ReadJson takes a missing list as no flags.
  if ((flags & 0xF) == 0) return;
  JSON::Value& list = object.Item(L"Flags");
  list.Clear();
  list.MakeArray();
  size_t n = 0;
  for (uint16_t bit : kFlagBits) {
    // The index advances only for flags that are set, so the list has no gaps: Original and
    // Private together become elements 0 and 1.
    if (flags & bit) list.Element(n++).SetString(MpegFlagName(bit));
  }
}

// Fills the fields even when it answers false, so the caller must heed the result before using
// them. The layer is only checked against ownLayer, never stored: with ownLayer 3 the text must be
// "MP3".
bool Mpeg1AudioCodecParameters::ReadJson(const JSON::Value& object, uint8_t ownLayer) {
  bool result = object.Get<std::wstring>(L"Layer", std::wstring()) == MpegLayerName(ownLayer);
  bitrate = object.Get<uint32_t>(L"BitRate", 0) & 0xFFFF;
  padding = uint16_t(object.Get<uint32_t>(L"PaddingBytes", 0));
  version = MpegVersionFromName(object.Get<std::wstring>(L"Version", std::wstring()));
  mode = MpegModeFromName(object.Get<std::wstring>(L"Mode", std::wstring()));
  emphasis = MpegEmphasisFromName(object.Get<std::wstring>(L"Emphasis", std::wstring()));
  flags = 0;
  const JSON::Value* list = object.FindItem(L"Flags");
  if (list == nullptr) return result;
  // By now the other fields are already read and the flags are 0.
  if (!list->IsArray()) return false;
  for (size_t i = 0; i < list->Size(); ++i) {
    const uint16_t bit = MpegFlagFromName(list->At(i).AsWString());
    if (bit == 0) {
      // An unknown flag name spoils the result but does not stop the loop; the known names around
      // it are still collected.
      result = false;
    } else {
      flags |= bit;
    }
  }
  return result;
}

// Version 1, layer 3, bit rate 128, mode 1 and nothing else set give "MPEG V1 Layer3 128Kbps
// JointStereo no padding no emphasis". With the Original flag, " flags[ Original ]" follows.
std::wstring Mpeg1AudioCodecParameters::Describe() const {
  std::wstring text = L"MPEG " + MpegVersionName(version) + L" Layer" + std::to_wstring(layer) + L" " +
                      std::to_wstring(bitrate) + L"Kbps " + MpegModeName(mode);
  text += padding != 0 ? L" padding " + std::to_wstring(padding) : std::wstring(L" no padding");
  text += emphasis != 0 ? L" emphasis " + MpegEmphasisName(emphasis) : std::wstring(L" no emphasis");
  if (flags & 0xF) {
    text += L" flags[ ";
    for (uint16_t bit : kFlagBits) {
      if (flags & bit) text += MpegFlagName(bit) + L" ";
    }
    text += L"]";
  }
  return text;
}

std::shared_ptr<CodecParameters> Mp2AudioCodecParameters::Clone() const {
  return std::make_shared<Mp2AudioCodecParameters>(*this);
}

std::shared_ptr<CodecParameters> Mp3AudioCodecParameters::Clone() const {
  return std::make_shared<Mp3AudioCodecParameters>(*this);
}

namespace impl {

void InitMpegHeaderNames() {
  // Frees the tables of an earlier start, so calling this twice does not leak; on the first call
  // the pointers are null and deleting them does nothing.
  TermMpegHeaderNames();
  g_versionNames = new ByteNames({{0, L"Undefined"}, {1, L"V1"}, {2, L"V2"}, {3, L"V25"}});
  g_layerNames = new ByteNames({{0, L"Undefined"}, {1, L"MP1"}, {2, L"MP2"}, {3, L"MP3"}});
  g_modeNames = new ByteNames({{0, L"Stereo"}, {1, L"JointStereo"}, {2, L"DualChannel"}, {3, L"SingleChannel"}});
  g_flagNames = new FlagNames({{kMpegFlagCopyright, L"Copyright"},
                               {kMpegFlagOriginal, L"Original"},
                               {kMpegFlagCrcProtected, L"CrcProtected"},
                               {kMpegFlagPrivate, L"Private"}});
  g_emphasisNames = new ByteNames({{0, L"None"}, {1, L"50/15_ms"}, {2, L"Reserved_2"}, {3, L"CCITT_J.17"}});
}

void TermMpegHeaderNames() {
  delete g_versionNames;
  delete g_layerNames;
  delete g_modeNames;
  delete g_flagNames;
  delete g_emphasisNames;
  // The null pointers send the name functions to their fallbacks and make a second stop harmless.
  g_versionNames = g_layerNames = g_modeNames = g_emphasisNames = nullptr;
  g_flagNames = nullptr;
}

}  // namespace impl

}  // namespace media
