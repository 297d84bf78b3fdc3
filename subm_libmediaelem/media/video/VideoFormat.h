#pragma once
// The description of a video stream: a raw raster (RGB or YUV, with its
// plane layout and colour space) or a compressed stream, with its frame
// period and size. Media files describe their video streams with it and
// video buffers carry it; nothing in the system produces video yet.
//
// The plane layout (plane widths, lines, strides, sizes and the frame size)
// is derived: the constructor from values and FromJson compute it, and they
// may raise the width and height to multiples of the largest chroma
// subsampling. Copies (copy construction, MakeShared) share the codec
// parameters; no video codec parameters exist, so they stay empty.
//
// Every format holds one use of the media library (through MediaFormat), so
// the name tables exist while a format exists. Nothing here reports errors:
// IsValid detects invalid formats, unknown names read as 0.
//
// Thread affinity: none; a format shared between threads is only read.

#include <cstdint>
#include <memory>
#include <string>

#include "media/AudioFormat.h"
#include "media/SampleCounter.h"
#include "media/video/VideoTypes.h"

namespace media {

class VideoFormat : public MediaFormat {
 public:
  struct PlaneLayout {
    int32_t width = 0;   // elements per line
    int32_t lines = 0;
    int64_t stride = 0;  // bytes
    int64_t size = 0;    // bytes
  };

  // Video, codec type 0, no frame period, no size.
  VideoFormat();
  // `period` is seconds per frame (25 frames a second is 1/25).
  VideoFormat(VideoCodecType codec, Rational period, int32_t width, int32_t height,
              ColorSpace colorSpace = ColorSpace::Undefined);

  static std::shared_ptr<VideoFormat> MakeShared(const VideoFormat& format);

  VideoFormat* AsVideoFormat() override { return this; }

  // Video, a defined codec type, width, height and both parts of the frame
  // period not 0.
  bool IsValid() const;
  bool IsCompressed() const { return mediaType_ == MediaType::Video && IsCompressedVideoCodec(codecType_); }
  bool IsRaw() const { return mediaType_ == MediaType::Video && IsRawVideoCodec(codecType_); }

  VideoCodecType GetCodecType() const { return codecType_; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  uint64_t GetFrameSize() const { return frameSize_; }
  Rational GetFramePeriod() const { return framePeriod_; }
  ColorSpace GetColorSpace() const { return colorSpace_; }
  std::shared_ptr<CodecParameters> GetCodecParameters() const { return codecPars_; }
  int32_t GetPlaneCount() const { return planeCount_; }
  // Planes 0 to 3; all zero past the plane count.
  const PlaneLayout& GetPlane(int index) const { return planes_[index & 3]; }

  // "YUV420P 642x482 25Hz YUV raster 4:2:0 BT_601 Planar 3planes 3components";
  // empty for an undefined codec type.
  std::wstring ToString() const;

  // "CodecType", "FrameRate" ([num, den] of the period), "Width", "Height",
  // "ColorsSp" and, with parameters, "CodecPars". The media type is not
  // written.
  void ToJson(JSON::Value& object) const override;
  // Missing or unreadable members read as 0 ("FrameRate" as 0/0); the codec
  // parameters are emptied and the layout recomputed. Always true.
  bool FromJson(const JSON::Value& object) override;

 private:
  void _ComputePlaneLayout();

  VideoCodecType codecType_ = VideoCodecType::Undefined;
  Rational framePeriod_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  ColorSpace colorSpace_ = ColorSpace::Undefined;
  std::shared_ptr<CodecParameters> codecPars_;
  uint64_t frameSize_ = 0;
  PlaneLayout planes_[4];
  int32_t planeCount_ = 0;
};

}  // namespace media
