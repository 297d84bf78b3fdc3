/*
 * Creates the parameter object that matches a codec type and supplies the defaults for classes
 * that override nothing: each format is valid, JSON is neither written nor read, and the text is
 * empty.
 */
#include "media/CodecParameters.h"

#include <typeinfo>

#include "media/AudioCodecParameters.h"
#include "media/MpegCodecParameters.h"

namespace media {

std::shared_ptr<CodecParameters> CodecParameters::Create(AudioCodecType t) {
  switch (t) {
    case AudioCodecType::MP2:
      return std::make_shared<Mp2AudioCodecParameters>();
    case AudioCodecType::MP3:
      return std::make_shared<Mp3AudioCodecParameters>();
    case AudioCodecType::OPUS:
      return std::make_shared<OpusAudioCodecParameters>();
    case AudioCodecType::CompressedPCM:
      return std::make_shared<CompressedPcmAudioCodecParameters>();
    case AudioCodecType::G726:
      return std::make_shared<G726AudioCodecParameters>();
    // AudioFormat::FromJson takes null as a type without parameters, not as an error.
    default:
      return nullptr;
  }
}

// typeid compares the dynamic types, so Opus and G.726 parameters differ; field values need an
// override.
bool CodecParameters::IsEqual(const CodecParameters& other) const { return typeid(*this) == typeid(other); }

bool CodecParameters::IsValidFor(const AudioFormat&) const { return true; }

void CodecParameters::ToJson(JSON::Value&) const {}

bool CodecParameters::FromJson(const JSON::Value&) { return true; }

std::wstring CodecParameters::ToString() const { return std::wstring(); }

}  // namespace media
