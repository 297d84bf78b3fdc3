/*
 * Describes a video stream and derives from its codec type and size how a raw frame lies in
 * memory. The value constructor and FromJson fill the members first and then call
 * _ComputePlaneLayout, which combines them with the layout table into planes, plane count and
 * frame size. That step may also raise the width and height, so the getters, ToString and ToJson
 * give the raised size and not the one passed in. Compressed and undefined codec types end with an
 * empty layout.
 */
#include "media/video/VideoFormat.h"

#include <algorithm>
#include <cstdio>

#include "json/JsonValue.h"
#include "media/CodecParameters.h"

namespace media {

namespace {

// n / d rounded up, for d > 0.
int64_t DivideUp(int64_t n, int64_t d) { return (n + d - 1) / d; }

}  // namespace

VideoFormat::VideoFormat() : MediaFormat(MediaType::Video) {}

VideoFormat::VideoFormat(VideoCodecType codec, Rational period, int32_t width, int32_t height, ColorSpace colorSpace)
    : MediaFormat(MediaType::Video),
      codecType_(codec),
      framePeriod_(period),
      width_(width),
      height_(height),
      colorSpace_(colorSpace) {
  _ComputePlaneLayout();
}

std::shared_ptr<VideoFormat> VideoFormat::MakeShared(const VideoFormat& format) {
  return std::make_shared<VideoFormat>(format);
}

bool VideoFormat::IsValid() const {
  return mediaType_ == MediaType::Video && IsDefinedVideoCodec(codecType_) && width_ != 0 && height_ != 0 &&
         framePeriod_.num != 0 && framePeriod_.den != 0;
}

void VideoFormat::_ComputePlaneLayout() {
  // Cleared first, so that each early return below leaves an empty layout and not the one of
  // earlier values.
  frameSize_ = 0;
  planeCount_ = 0;
  for (PlaneLayout& plane : planes_) plane = PlaneLayout();
  if (mediaType_ != MediaType::Video || !IsRawVideoCodec(codecType_) || width_ == 0 || height_ == 0) return;
  const VideoLayoutInfo& layout = GetVideoLayoutInfo(codecType_);
  // Both planes_ and the table record hold four planes, so the count must not go past 4.
  const int32_t count = std::min(layout.planeCount, 4);
  if (count <= 0) return;
  int32_t horizontal = 1, vertical = 1;
  // The largest subsampling of any plane decides the rounding: 4 across and 2 down for YUV410P, 1
  // and 1 for YUV444P.
  for (int32_t i = 0; i < count; ++i) {
    horizontal = std::max(horizontal, layout.planes[i].horizontalSubsampling);
    vertical = std::max(vertical, layout.planes[i].verticalSubsampling);
  }
  // Whole chroma positions: the raster grows to a multiple of the
  // subsampling (a negative size stays as it is and gives no planes).
  if (horizontal > 1 && width_ > 0) width_ = int32_t(DivideUp(width_, horizontal) * horizontal);
  // In YUV420P a 641 x 481 raster becomes 642 x 482; in YUV410P it becomes 644 x 482.
  if (vertical > 1 && height_ > 0) height_ = int32_t(DivideUp(height_, vertical) * vertical);
  if (width_ <= 0 || height_ <= 0) return;
  planeCount_ = count;
  for (int32_t i = 0; i < count; ++i) {
    const VideoPlaneInfo& info = layout.planes[i];
    PlaneLayout& plane = planes_[i];
    // The width counts elements, not pixels: YUYV422 at 640 pixels has 320 elements of 4 bytes, a
    // stride of 1280.
    plane.width = info.horizontalSubsampling > 1 ? int32_t(DivideUp(width_, info.horizontalSubsampling)) : width_;
    plane.stride = int64_t(plane.width) * info.bytesPerElement;
    if (info.strideAlignment > 1) plane.stride = DivideUp(plane.stride, info.strideAlignment) * info.strideAlignment;
    plane.lines = info.verticalSubsampling > 1 ? int32_t(DivideUp(height_, info.verticalSubsampling)) : height_;
    // Stride and lines are positive here, so the product can only overflow upwards. BGRA32 at
    // 2147483647 each way would need about 1.8e19 bytes, more than the 9.2e18 an int64_t holds.
    if (__builtin_mul_overflow(plane.stride, int64_t(plane.lines), &plane.size) ||
        __builtin_add_overflow(frameSize_, uint64_t(plane.size), &frameSize_)) {
      // A size read from outside that no frame can have: no planes.
      frameSize_ = 0;
      planeCount_ = 0;
      // Planes before the failing one are already filled, so all four are wiped.
      for (PlaneLayout& cleared : planes_) cleared = PlaneLayout();
      return;
    }
  }
}

std::wstring VideoFormat::ToString() const {
  if (!IsDefinedVideoCodec(codecType_)) return std::wstring();
  std::wstring text = GetVideoCodecTypeName(codecType_) + L" " + std::to_wstring(width_) + L"x" +
                      std::to_wstring(height_) + L" ";
  if (framePeriod_.num != 0 && framePeriod_.den != 0) {
    if (framePeriod_.num == 1) {
      text += std::to_wstring(framePeriod_.den);
    } else {
      // Two significant digits, and the # flag keeps the decimal point: a period of 1001/30000 is
      // 29.97 frames a second and prints as "30.Hz".
      wchar_t fps[64];
      std::swprintf(fps, 64, L"%#.2g", double(framePeriod_.den) / double(framePeriod_.num));
      text += fps;
    }
    text += L"Hz ";
  } else {
    text += L"*invalid* FPS ";
  }
  const VideoLayoutInfo& layout = GetVideoLayoutInfo(codecType_);
  if (IsRgbVideoCodec(codecType_)) {
    text += L"RGB raster " + std::to_wstring(layout.planeCount) + L"planes " + std::to_wstring(layout.componentCount) +
            L"components ";
  } else if (IsYuvVideoCodec(codecType_)) {
    text += L"YUV raster " + GetChromaSubsamplingName(ChromaSubsampling(layout.chromaSubsampling)) + L" " +
            GetColorSpaceName(colorSpace_) + L" " +
            GetPlaneArrangementName(PlaneArrangement(layout.planeArrangement)) + L" " +
            std::to_wstring(layout.planeCount) + L"planes " + std::to_wstring(layout.componentCount) +
            L"components ";
  } else if (codecPars_) {
    const std::wstring pars = codecPars_->ToString();
    if (!pars.empty()) text += L": " + pars;
  }
  return text;
}

void VideoFormat::ToJson(JSON::Value& object) const {
  object.Item(L"CodecType").SetString(GetVideoCodecTypeName(codecType_));
  framePeriod_.ToJson(object.Item(L"FrameRate"));
  // The cast to unsigned is undone by the cast back in FromJson.
  object.Item(L"Width").SetUInt32(uint32_t(width_));
  object.Item(L"Height").SetUInt32(uint32_t(height_));
  object.Item(L"ColorsSp").SetString(GetColorSpaceName(colorSpace_));
  if (codecPars_) codecPars_->ToJson(object.Item(L"CodecPars"));
}

bool VideoFormat::FromJson(const JSON::Value& object) {
  codecType_ = VideoCodecTypeFromName(
      object.Get<std::wstring>(L"CodecType", GetVideoCodecTypeName(VideoCodecType::Undefined)));
  // Reset first, so that a missing "FrameRate" does not leave the former period in place.
  framePeriod_ = Rational();
  if (const JSON::Value* rate = object.FindItem(L"FrameRate")) framePeriod_.FromJson(*rate);
  width_ = int32_t(object.Get<uint32_t>(L"Width", 0));
  height_ = int32_t(object.Get<uint32_t>(L"Height", 0));
  colorSpace_ = ColorSpaceFromName(object.Get<std::wstring>(L"ColorsSp", GetColorSpaceName(ColorSpace::Undefined)));
  codecPars_.reset();
  // Comes last because it reads the codec type and size set above.
  _ComputePlaneLayout();
  return true;
}

}  // namespace media
