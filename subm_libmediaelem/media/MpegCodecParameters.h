#pragma once
// The codec parameters of MPEG audio streams: codec type 23 ("MP2", Layer II)
// and 24 ("MP3", Layer III). Both classes keep the fields of an MPEG frame
// header in Mpeg1AudioCodecParameters and differ only in their default layer
// and in the type accessor that answers. The stream parser fills them from a
// file's first frame, the MPEG encoder node takes bit rate, mode and flags
// from them, the recorder the bit rate of its ".mp3" files.
//
// The five name tables of the header fields (version, layer, mode, emphasis,
// flags) are media-library state: built by InitMpegHeaderNames and freed by
// TermMpegHeaderNames (see LibraryInitTerm.h). While they are missing a value
// reads as "Undefined" (version, layer), "Stereo" (mode), "None" (emphasis)
// or the empty text (flag).
//
// Thread affinity: none (see CodecParameters.h).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "media/CodecParameters.h"

namespace media {

// Header flag bits ("Flags").
inline constexpr uint16_t kMpegFlagCopyright = 0x1;
inline constexpr uint16_t kMpegFlagOriginal = 0x2;
inline constexpr uint16_t kMpegFlagCrcProtected = 0x4;
inline constexpr uint16_t kMpegFlagPrivate = 0x8;

struct Mpeg1AudioCodecParameters {
  uint32_t bitrate = 0;  // kbit/s
  uint16_t padding = 0;  // bytes
  uint16_t flags = 0;    // kMpegFlag* bits
  uint8_t version = 0;   // 0 Undefined, 1 MPEG-1, 2 MPEG-2, 3 MPEG-2.5
  uint8_t layer = 0;     // 0 Undefined, 1, 2, 3
  uint8_t mode = 0;      // 0 Stereo, 1 JointStereo, 2 DualChannel, 3 SingleChannel
  uint8_t emphasis = 0;  // 0 None, 1 50/15 ms, 2 reserved, 3 CCITT J.17

  // "BitRate", "PaddingBytes", the names of version, layer, mode and
  // emphasis, and "Flags" (an array of names) when a flag bit is set.
  void WriteJson(JSON::Value& object) const;
  // Reads every field but the layer, which must match `ownLayer` by name;
  // false for another layer, a "Flags" that is not an array or an unknown
  // flag name. A flag element that is not a text raises the JSON access
  // error.
  bool ReadJson(const JSON::Value& object, uint8_t ownLayer);
  // "MPEG V1 Layer3 128Kbps JointStereo no padding no emphasis flags[ Original ]".
  std::wstring Describe() const;
};

class Mp2AudioCodecParameters : public CodecParameters, public Mpeg1AudioCodecParameters {
 public:
  Mp2AudioCodecParameters() { layer = 2; }

  std::shared_ptr<CodecParameters> Clone() const override;
  void ToJson(JSON::Value& object) const override { WriteJson(object); }
  bool FromJson(const JSON::Value& object) override { return ReadJson(object, 2); }
  std::wstring ToString() const override { return Describe(); }
  Mp2AudioCodecParameters* AsMp2() override { return this; }
};

class Mp3AudioCodecParameters : public CodecParameters, public Mpeg1AudioCodecParameters {
 public:
  Mp3AudioCodecParameters() { layer = 3; }

  std::shared_ptr<CodecParameters> Clone() const override;
  void ToJson(JSON::Value& object) const override { WriteJson(object); }
  bool FromJson(const JSON::Value& object) override { return ReadJson(object, 3); }
  std::wstring ToString() const override { return Describe(); }
  Mp3AudioCodecParameters* AsMp3() override { return this; }
};

// Names of the header fields and their values (0 for an unknown name or
// while the tables are missing).
std::wstring MpegVersionName(uint8_t version);
std::wstring MpegLayerName(uint8_t layer);
std::wstring MpegModeName(uint8_t mode);
std::wstring MpegEmphasisName(uint8_t emphasis);
// The name of one flag bit.
std::wstring MpegFlagName(uint16_t flag);
uint8_t MpegVersionFromName(std::wstring_view name);
uint8_t MpegLayerFromName(std::wstring_view name);
uint8_t MpegModeFromName(std::wstring_view name);
uint8_t MpegEmphasisFromName(std::wstring_view name);
uint16_t MpegFlagFromName(std::wstring_view name);

namespace impl {
// Start and stop steps of the library (see LibraryInitTerm.h).
void InitMpegHeaderNames();
void TermMpegHeaderNames();
}  // namespace impl

}  // namespace media
