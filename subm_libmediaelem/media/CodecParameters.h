#pragma once
// The codec parameters of a coded audio stream. An AudioFormat of a coded
// type holds one of these objects through a shared pointer; it clones,
// compares, prints and stores it ("CodecPars") only through the virtual
// operations below. Each codec has its own class (AudioCodecParameters.h);
// CodecParameters::Create makes the right one for a codec type.
//
// Life cycle: made by Create or Clone, held by std::shared_ptr, freed with
// the last holder. Nothing here fails except FromJson, which answers false
// for JSON that the class cannot take.
//
// Thread affinity: none; an object shared between threads is only read.

#include <memory>
#include <string>

#include "media/AudioCodecType.h"

namespace JSON {
class Value;
}

namespace media {

class AudioFormat;
class Mp2AudioCodecParameters;
class Mp3AudioCodecParameters;
class OpusAudioCodecParameters;
class CompressedPcmAudioCodecParameters;
class G726AudioCodecParameters;

class CodecParameters {
 public:
  virtual ~CodecParameters() = default;

  // A new default object for codec type t (MP2, MP3, Opus, compressed PCM,
  // G.726);
  // empty for a type without parameters.
  static std::shared_ptr<CodecParameters> Create(AudioCodecType t);

  // The base compares the dynamic types only.
  virtual bool IsEqual(const CodecParameters& other) const;
  // Whether the parameters can describe a stream of `format`; the base
  // accepts every format.
  virtual bool IsValidFor(const AudioFormat& format) const;
  virtual std::shared_ptr<CodecParameters> Clone() const = 0;
  // Writes the members into `object` (made an object when undefined).
  virtual void ToJson(JSON::Value& object) const;
  // Reads the members from `object`; false when the object cannot be read.
  virtual bool FromJson(const JSON::Value& object);
  // A short text for log lines; the base answers an empty text.
  virtual std::wstring ToString() const;

  // The object as its concrete class, or null.
  virtual Mp2AudioCodecParameters* AsMp2() { return nullptr; }
  virtual Mp3AudioCodecParameters* AsMp3() { return nullptr; }
  virtual OpusAudioCodecParameters* AsOpus() { return nullptr; }
  virtual CompressedPcmAudioCodecParameters* AsCompressedPcm() { return nullptr; }
  virtual G726AudioCodecParameters* AsG726() { return nullptr; }
  const Mp2AudioCodecParameters* AsMp2() const { return const_cast<CodecParameters*>(this)->AsMp2(); }
  const Mp3AudioCodecParameters* AsMp3() const { return const_cast<CodecParameters*>(this)->AsMp3(); }
  const OpusAudioCodecParameters* AsOpus() const { return const_cast<CodecParameters*>(this)->AsOpus(); }
  const CompressedPcmAudioCodecParameters* AsCompressedPcm() const {
    return const_cast<CodecParameters*>(this)->AsCompressedPcm();
  }
  const G726AudioCodecParameters* AsG726() const { return const_cast<CodecParameters*>(this)->AsG726(); }

 protected:
  CodecParameters() = default;
  CodecParameters(const CodecParameters&) = default;
  CodecParameters& operator=(const CodecParameters&) = default;
};

}  // namespace media
