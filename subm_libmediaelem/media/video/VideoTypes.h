#pragma once
// Video codec types, colour spaces, chroma subsamplings and plane
// arrangements with their names, and the raster layout of each raw codec
// type. The names are the texts stored in JSON ("CodecType", "ColorsSp") and
// shown in log lines.
//
// The name tables and the colour matrices of the colour spaces are
// media-library state: they exist while the library is started (see
// LibraryInitTerm.h). While it is stopped the name lookups answer "Undefined"
// ("Unused" for plane arrangements), the value lookups 0 and GetColorMatrix
// null. The layout table is constant and always there.
//
// Thread affinity: every function may be called from any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "media/LibraryInitTerm.h"

namespace media {

class ColorMatrix;

enum class VideoCodecType : int32_t {
  Undefined = 0,
  BGR24 = 1,
  RGB24 = 2,
  BGRA32 = 3,
  RGBA32 = 4,
  YUV444P = 5,
  YUYV422 = 6,
  YUV422P = 7,
  YUV420P = 8,
  YUV411P = 9,
  YUV410P = 10,
  YUV420NV12 = 11,
  YUV420NV21 = 12,
  MPEG2 = 13,
  MPEG4P2 = 14,
  H264AVC = 15,
  H265HEVC = 16,
  VC_OTHER = 17,
};

enum class ColorSpace : int32_t {
  Undefined = 0,
  RGB = 1,
  BT_601 = 2,
  BT_709 = 3,
  BT_2020 = 4,
  FCC = 5,
  SMPTE240 = 6,
  JPEG = 7,
};

enum class ChromaSubsampling : int32_t { Undefined = 0, CS444 = 1, CS422 = 2, CS420 = 3, CS411 = 4, CS410 = 5 };

enum class PlaneArrangement : int32_t { Unused = 0, Single = 1, TwoLines = 2, Planar = 3 };

// Tests on the unsigned value, so negative values fail them.
inline bool IsRgbVideoCodec(VideoCodecType t) { return uint32_t(t) - 1u < 4u; }
inline bool IsYuvVideoCodec(VideoCodecType t) { return uint32_t(t) - 5u < 8u; }
inline bool IsRawVideoCodec(VideoCodecType t) { return uint32_t(t) - 1u < 12u; }
inline bool IsCompressedVideoCodec(VideoCodecType t) { return uint32_t(t) - 13u < 5u; }
inline bool IsDefinedVideoCodec(VideoCodecType t) { return uint32_t(t) - 1u < 17u; }

// One plane of a raster: an element is what one subsampled position takes.
struct VideoPlaneInfo {
  int32_t bytesPerElement;
  int32_t horizontalSubsampling;
  int32_t verticalSubsampling;
  int32_t strideAlignment;  // bytes
};

struct VideoLayoutInfo {
  int32_t chromaSubsampling;  // ChromaSubsampling
  int32_t planeArrangement;   // PlaneArrangement
  int32_t planeCount;
  int32_t componentCount;
  VideoPlaneInfo planes[4];
};

// The record of a raw codec type; the all-zero record for every other type.
const VideoLayoutInfo& GetVideoLayoutInfo(VideoCodecType t);

// Names; a value outside a table gives an empty text.
std::wstring GetVideoCodecTypeName(VideoCodecType t);
std::wstring GetColorSpaceName(ColorSpace c);
std::wstring GetChromaSubsamplingName(ChromaSubsampling c);
std::wstring GetPlaneArrangementName(PlaneArrangement a);
// The value of an exactly matching name; 0 for any other.
VideoCodecType VideoCodecTypeFromName(std::wstring_view name);
ColorSpace ColorSpaceFromName(std::wstring_view name);

// The colour matrices of BT_601, BT_709, BT_2020 and JPEG; null for the
// other colour spaces. Owned by the library.
const ColorMatrix* GetColorMatrix(ColorSpace c);

namespace impl {
// Start and stop steps of the media library.
void InitPixelFormatNames();
void TermPixelFormatNames();
void InitColorSpaces();  // the colour-space names and matrices
void TermColorSpaces();
void InitVideoLayoutNames();  // the subsampling and arrangement names
void TermVideoLayoutNames();
}  // namespace impl

}  // namespace media
