/*
 * Implements the audio stream description: copying, comparison, byte arithmetic, log text and JSON
 * form. The codec type steers the work: PCM types take their sizes from the sample table, and a
 * CodecParameters object, when present, handles its own part of comparison, text and JSON. The
 * JSON methods of AudioFormat replace those of MediaFormat without calling them, so
 * AudioFormat::ToJson writes no MediaType.
 */
#include "media/AudioFormat.h"

#include "json/JsonValue.h"
#include "media/CodecParameters.h"

namespace media {

namespace {

std::shared_ptr<CodecParameters> CloneOf(const std::shared_ptr<CodecParameters>& pars) {
  return pars ? pars->Clone() : nullptr;
}

}  // namespace

void MediaFormat::ToJson(JSON::Value& object) const {
  object.Item(L"MediaType").SetString(MediaTypeName(mediaType_));
}

bool MediaFormat::FromJson(const JSON::Value& object) {
  const std::wstring name = object.Get<std::wstring>(L"MediaType", L"Undefined");
  // A missing member and an unknown name both read as Undefined, which an audio or video format
  // rejects.
  return MediaTypeFromName(name) == mediaType_;
}

AudioFormat::AudioFormat() : MediaFormat(MediaType::Audio) {}

AudioFormat::AudioFormat(AudioCodecType codec, uint32_t rate, uint32_t chans, std::shared_ptr<CodecParameters> pars)
    : MediaFormat(MediaType::Audio), codecType_(codec), sampleFreq_(rate), numChans_(chans),
      codecPars_(std::move(pars)) {}

AudioFormat::AudioFormat(const AudioFormat& other)
    : MediaFormat(other), codecType_(other.codecType_), sampleFreq_(other.sampleFreq_), numChans_(other.numChans_),
      codecPars_(CloneOf(other.codecPars_)) {}

AudioFormat& AudioFormat::operator=(const AudioFormat& other) {
  // Returning early on self-assignment keeps the current parameter object, which holders of the
  // shared pointer still refer to, instead of swapping in a clone.
  if (this == &other) return *this;
  mediaType_ = other.mediaType_;
  codecType_ = other.codecType_;
  sampleFreq_ = other.sampleFreq_;
  numChans_ = other.numChans_;
  codecPars_ = CloneOf(other.codecPars_);
  return *this;
}

AudioFormat::~AudioFormat() = default;

std::shared_ptr<AudioFormat> AudioFormat::MakeShared(const AudioFormat& format) {
  return std::make_shared<AudioFormat>(format);
}

bool AudioFormat::operator==(const AudioFormat& other) const {
  if (mediaType_ != other.mediaType_ || codecType_ != other.codecType_ || sampleFreq_ != other.sampleFreq_ ||
      numChans_ != other.numChans_)
    return false;
  // Past this line both pointers are set, so the dereferences below are valid.
  if (!codecPars_ || !other.codecPars_) return !codecPars_ && !other.codecPars_;
  return codecPars_->IsEqual(*other.codecPars_);
}

void AudioFormat::Set(AudioCodecType codec, uint32_t rate, uint32_t chans, std::shared_ptr<CodecParameters> pars) {
  codecType_ = codec;
  sampleFreq_ = rate;
  numChans_ = chans;
  codecPars_ = std::move(pars);
}

uint64_t AudioFormat::GetBytesForDurationMs(uint64_t ms) const {
  if (!IsPcmAudioCodec(codecType_)) return 0;
  // The 64-bit operands keep the product from wrapping at 32 bits, and dividing last loses less
  // than one byte. The result can end inside a frame: 3 ms of 16-bit stereo at 44100 Hz is 529.2,
  // giving 529, and GetPartialFrameBytes(529) is 1.
  return ms * uint64_t(GetSampleInfo().bytesPerSample) * numChans_ * sampleFreq_ / 1000;
}

uint64_t AudioFormat::GetPartialFrameBytes(uint64_t bytes) const {
  const uint64_t frame = GetFrameBytes();
  // Coded types and formats without channels have frame size 0, which must not reach the modulo.
  return frame == 0 ? 0 : bytes % frame;
}

std::wstring AudioFormat::ToString() const {
  if (!IsValidAudioCodec(codecType_)) return std::wstring();
  std::wstring text;
  if (IsPcmAudioCodec(codecType_)) {
    const PcmSampleInfo& info = GetSampleInfo();
    text = L"PCM " + std::to_wstring(info.bitsPerSample) + L"bit ";
    text += info.isFloat ? L"float" : L"fixed";
    text += info.isMsbFirst ? L" MSB-first" : L" LSB-first";
    text += info.isPlanar ? L" planar" : L" interleaved";
  } else {
    text = AudioCodecTypeName(codecType_) + L" ";
  }
  text += L" " + std::to_wstring(sampleFreq_) + L"Hz ";
  if (numChans_ == 1) {
    text += L"mono";
  } else if (numChans_ == 2) {
    text += L"stereo";
  } else {
    text += std::to_wstring(numChans_) + L" chans";
  }
  if (codecPars_) {
    const std::wstring pars = codecPars_->ToString();
    if (!pars.empty()) text += L": " + pars;
  }
  return text;
}

void AudioFormat::ToJson(JSON::Value& object) const {
  object.Item(L"CodecType").SetString(AudioCodecTypeName(codecType_));
  object.Item(L"SampleFreq").SetUInt32(sampleFreq_);
  object.Item(L"NumChans").SetUInt32(numChans_);
  if (codecPars_) codecPars_->ToJson(object.Item(L"CodecPars"));
}

bool AudioFormat::FromJson(const JSON::Value& object) {
  // The codec type must be read first, because it selects the parameter class created below.
  codecType_ = AudioCodecTypeFromName(object.Get<std::wstring>(L"CodecType", L"Undefined"));
  sampleFreq_ = object.Get<uint32_t>(L"SampleFreq", 0);
  numChans_ = object.Get<uint32_t>(L"NumChans", 0);
  // Drops old parameters so they cannot survive a load that brings none.
  codecPars_.reset();
  const JSON::Value* pars = object.FindItem(L"CodecPars");
  if (pars == nullptr) return true;
  std::shared_ptr<CodecParameters> created = CodecParameters::Create(codecType_);
  // A CodecPars object for a type without a parameter class, such as AAC, is ignored and the load
  // still succeeds.
  if (!created) return true;
  // Stored before it is parsed, so after a false result the format still holds the new object.
  codecPars_ = std::move(created);
  return codecPars_->FromJson(*pars);
}

}  // namespace media
