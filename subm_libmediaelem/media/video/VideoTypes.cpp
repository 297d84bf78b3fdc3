/*
 * Holds the tables behind the video types: names and colour matrices that live from library start
 * to stop, and constant raster layouts. The Init functions allocate the tables into file-level
 * pointers, and the Term functions delete them and set the pointers to null. A lookup tests its
 * pointer or index first and falls back to a default, so it also answers while the library is
 * stopped. Lookups take no lock, so a caller must keep the library started for as long as one
 * runs.
 */
#include "media/video/VideoTypes.h"

#include <array>

#include "core/EnumNameTable.h"
#include "media/video/ColorMatrix.h"

namespace media {

namespace {

// Written by the start and stop steps only, which the use count serialises;
// read while the library is up.
const cmn::EnumNameTable<VideoCodecType>* g_codecNames = nullptr;
const cmn::EnumNameTable<ColorSpace>* g_colorSpaceNames = nullptr;
const cmn::EnumNameTable<ChromaSubsampling>* g_subsamplingNames = nullptr;
const cmn::EnumNameTable<PlaneArrangement>* g_arrangementNames = nullptr;
std::array<const ColorMatrix*, 8> g_colorMatrices{};

constexpr wchar_t kUndefinedName[] = L"Undefined";

// Packed single-plane rasters and the planar YUV ones; plane cells are bytes
// per element, horizontal and vertical subsampling, stride alignment.
constexpr VideoPlaneInfo kNoPlane{0, 0, 0, 0};
// One byte at every raster position, as in the first plane of each layout that has several.
constexpr VideoPlaneInfo kFull{1, 1, 1, 1};
// Indexed by the codec type's value, so the rows must keep the order of the enum. The leading
// numbers are chroma subsampling, plane arrangement, plane count and component count: YUV420P, row
// 8, has {3, 3, 3, 3} for CS420, Planar, 3 planes and 3 components.
constexpr std::array<VideoLayoutInfo, 13> kLayouts{{
    {0, 0, 0, 0, {kNoPlane, kNoPlane, kNoPlane, kNoPlane}},
    {0, 1, 1, 3, {{3, 1, 1, 1}, kNoPlane, kNoPlane, kNoPlane}},                // BGR24
    {0, 1, 1, 3, {{3, 1, 1, 1}, kNoPlane, kNoPlane, kNoPlane}},                // RGB24
    {0, 1, 1, 4, {{4, 1, 1, 1}, kNoPlane, kNoPlane, kNoPlane}},                // BGRA32
    {0, 1, 1, 4, {{4, 1, 1, 1}, kNoPlane, kNoPlane, kNoPlane}},                // RGBA32
    {1, 3, 3, 3, {kFull, kFull, kFull, kNoPlane}},                             // YUV444P
    {2, 1, 1, 1, {{4, 2, 1, 1}, kNoPlane, kNoPlane, kNoPlane}},                // YUYV422
    {2, 3, 3, 3, {kFull, {1, 2, 1, 1}, {1, 2, 1, 1}, kNoPlane}},               // YUV422P
    {3, 3, 3, 3, {kFull, {1, 2, 2, 1}, {1, 2, 2, 1}, kNoPlane}},               // YUV420P
    {4, 3, 3, 3, {kFull, {1, 4, 1, 1}, {1, 4, 1, 1}, kNoPlane}},               // YUV411P
    {5, 3, 3, 3, {kFull, {1, 4, 2, 1}, {1, 4, 2, 1}, kNoPlane}},               // YUV410P
    {3, 3, 2, 3, {kFull, {2, 2, 2, 1}, kNoPlane, kNoPlane}},                   // YUV420NV12
    {3, 3, 2, 3, {kFull, {2, 2, 2, 1}, kNoPlane, kNoPlane}},                   // YUV420NV21
}};

// The missing text stands in for an absent table only; a value that an existing table lacks is
// answered by the table itself.
template <class E>
std::wstring NameOf(const cmn::EnumNameTable<E>* table, E value, const wchar_t* missing) {
  return table ? table->GetName(value) : std::wstring(missing);
}

}  // namespace

const VideoLayoutInfo& GetVideoLayoutInfo(VideoCodecType t) {
  // As unsigned, -1 becomes 4294967295 and fails the range test like any value too large. H264AVC
  // is 15 and there are 13 rows, so it gets row 0 too.
  const uint32_t index = uint32_t(t);
  return index < kLayouts.size() ? kLayouts[index] : kLayouts[0];
}

std::wstring GetVideoCodecTypeName(VideoCodecType t) { return NameOf(g_codecNames, t, kUndefinedName); }
std::wstring GetColorSpaceName(ColorSpace c) { return NameOf(g_colorSpaceNames, c, kUndefinedName); }
std::wstring GetChromaSubsamplingName(ChromaSubsampling c) { return NameOf(g_subsamplingNames, c, kUndefinedName); }
std::wstring GetPlaneArrangementName(PlaneArrangement a) { return NameOf(g_arrangementNames, a, L"Unused"); }

VideoCodecType VideoCodecTypeFromName(std::wstring_view name) {
  // Read once, so that the test and the lookup use the same pointer.
  const auto* names = g_codecNames;
  return names ? names->GetValue(name, VideoCodecType::Undefined) : VideoCodecType::Undefined;
}

ColorSpace ColorSpaceFromName(std::wstring_view name) {
  const auto* names = g_colorSpaceNames;
  return names ? names->GetValue(name, ColorSpace::Undefined) : ColorSpace::Undefined;
}

const ColorMatrix* GetColorMatrix(ColorSpace c) {
  const uint32_t index = uint32_t(c);
  // A colour space inside the range can still give null: the slot of RGB, for one, is never
  // filled.
  return index < g_colorMatrices.size() ? g_colorMatrices[index] : nullptr;
}

namespace impl {

void InitPixelFormatNames() {
  using T = VideoCodecType;
  delete g_codecNames;
  // VideoFormat stores these texts in JSON and VideoCodecTypeFromName matches them exactly, so a
  // changed text makes stored formats read back as Undefined.
  g_codecNames = new cmn::EnumNameTable<T>({
      {T::Undefined, L"Undefined"}, {T::BGR24, L"BGR24"},           {T::RGB24, L"RGB24"},
      {T::BGRA32, L"BGRA32"},       {T::RGBA32, L"RGBA32"},         {T::YUV444P, L"YUV444P"},
      {T::YUYV422, L"YUYV422"},     {T::YUV422P, L"YUV422P"},       {T::YUV420P, L"YUV420P"},
      {T::YUV411P, L"YUV411P"},     {T::YUV410P, L"YUV410P"},       {T::YUV420NV12, L"YUV420NV12"},
      {T::YUV420NV21, L"YUV420NV21"}, {T::MPEG2, L"MPEG2"},         {T::MPEG4P2, L"MPEG4P2"},
      {T::H264AVC, L"H264AVC"},     {T::H265HEVC, L"H265HEVC"},     {T::VC_OTHER, L"VC_OTHER"},
  });
}

void TermPixelFormatNames() {
  delete g_codecNames;
  g_codecNames = nullptr;
}

void InitColorSpaces() {
  using C = ColorSpace;
  delete g_colorSpaceNames;
  g_colorSpaceNames = new cmn::EnumNameTable<C>({
      {C::Undefined, L"Undefined"},
      {C::RGB, L"RGB"},
      {C::BT_601, L"BT_601"},
      {C::BT_709, L"BT_709"},
      {C::BT_2020, L"BT_2020"},
      {C::FCC, L"FCC"},
      {C::SMPTE240, L"SMPTE240"},
      {C::JPEG, L"JPEG"},
  });
  // The loop variable refers to the slot itself, so the slot is set to null and not a copy. Slots
  // that get no matrix below must be null, because GetColorMatrix returns them as they are.
  for (const ColorMatrix*& matrix : g_colorMatrices) {
    delete matrix;
    matrix = nullptr;
  }
  g_colorMatrices[size_t(C::BT_601)] = new ColorMatrix(0.299, 0.114, false);
  g_colorMatrices[size_t(C::BT_709)] = new ColorMatrix(0.2126, 0.0722, false);
  g_colorMatrices[size_t(C::BT_2020)] = new ColorMatrix(0.2627, 0.0593, false);
  // Has the same two numbers as BT_601; the flag alone tells the two matrices apart.
  g_colorMatrices[size_t(C::JPEG)] = new ColorMatrix(0.299, 0.114, true);
}

void TermColorSpaces() {
  for (const ColorMatrix*& matrix : g_colorMatrices) {
    delete matrix;
    // With the slot at null, GetColorMatrix answers null after the stop and the next start has
    // nothing to delete twice.
    matrix = nullptr;
  }
  delete g_colorSpaceNames;
  g_colorSpaceNames = nullptr;
}

// These names are only shown, by VideoFormat::ToString; unlike the codec and colour-space names
// they have no lookup from text back to value.
void InitVideoLayoutNames() {
  using S = ChromaSubsampling;
  using A = PlaneArrangement;
  delete g_subsamplingNames;
  g_subsamplingNames = new cmn::EnumNameTable<S>({
      {S::Undefined, L"Undefined"},
      {S::CS444, L"4:4:4"},
      {S::CS422, L"4:2:2"},
      {S::CS420, L"4:2:0"},
      {S::CS411, L"4:1:1"},
      {S::CS410, L"4:1:0"},
  });
  delete g_arrangementNames;
  g_arrangementNames = new cmn::EnumNameTable<A>({
      {A::Unused, L"Unused"},
      {A::Single, L"Single"},
      {A::TwoLines, L"TwoLines"},
      {A::Planar, L"Planar"},
  });
}

void TermVideoLayoutNames() {
  delete g_subsamplingNames;
  g_subsamplingNames = nullptr;
  delete g_arrangementNames;
  g_arrangementNames = nullptr;
}

}  // namespace impl

}  // namespace media
