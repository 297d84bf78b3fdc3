#include "media/nodes/AudioStreamChannelMixer.h"

#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#define MEDIA_MIXER_SSE2 1
#endif

namespace media {

namespace {

// The share of the centre (the mean of channels 2 to 4 of six) in each side
// of a 6-to-2 fold-down.
constexpr double kCentreGain = 0.707;

// The float type the mixing runs in for an output type.
AudioCodecType WorkingTypeFor(AudioCodecType output) {
  if (output == AudioCodecType::PCM32Float || output == AudioCodecType::PCM64Float) return output;
  return GetPcmSampleInfo(output).bitsPerSample <= 24 ? AudioCodecType::PCM32Float : AudioCodecType::PCM64Float;
}

// Channels [first, first + count) as a mask; masks address 32 channels.
uint32_t ChannelMask(uint32_t first, uint32_t count) {
  uint32_t mask = 0;
  for (uint32_t c = first; c < first + count && c < 32; ++c) mask |= 1u << c;
  return mask;
}

void SetFormat(std::shared_ptr<AudioFormat>& format, AudioCodecType type, uint32_t rate, uint32_t channels) {
  if (!format) format = std::make_shared<AudioFormat>();
  format->Set(type, rate, channels, nullptr);
}

// The fold-down of six interleaved float channels to two in one pass, for
// the common case of float input mixed in float: the same arithmetic, in
// the same order, as picking the front pair, averaging channels 2 to 4 into
// a centre and mixing it in at `centreGain` (so the result is the same to
// the bit), without the three steps' passes over working buffers. The front
// pair of a frame is widened to double, mixed and narrowed as one pair.
void FoldSixFloatToTwo(const uint8_t* src, float* dst, uint64_t frames, double centreGain) {
  // The input may lie at any address: each sample is read on its own.
  const auto sample = [](const uint8_t* frame, int channel) {
    float value;
    std::memcpy(&value, frame + channel * sizeof(float), sizeof value);
    return value;
  };
  const float third = 1.0f / 3.0f;
  for (uint64_t f = 0; f < frames; ++f, src += 6 * sizeof(float), dst += 2) {
    float sum = 0;
    sum += sample(src, 2);
    sum += sample(src, 3);
    sum += sample(src, 4);
    const double centre = double(sum * third) * centreGain;
#if defined(MEDIA_MIXER_SSE2)
    // 64-bit integer moves: no alignment asked, and no double read over floats.
    const __m128d front = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src))));
    const __m128 mixed = _mm_cvtpd_ps(_mm_add_pd(_mm_set1_pd(centre), front));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_castps_si128(mixed));
#else
    dst[0] = float(centre + double(sample(src, 0)));
    dst[1] = float(centre + double(sample(src, 1)));
#endif
  }
}

// Makes `buffer` a buffer of `format` holding `frames` frames: the same
// buffer again when nobody else holds it and its format is still `format`
// (its memory keeps its capacity), a new one otherwise. False when it cannot.
bool Reuse(AudioBufferPtr& buffer, const std::shared_ptr<AudioFormat>& format, uint64_t frames) {
  if (buffer && buffer.use_count() == 1 && buffer->GetFormat() == format && buffer->ResizeSamples(frames, false))
    return true;
  buffer = AudioBuffer::CreateSized(format, frames);
  return bool(buffer);
}

}  // namespace

std::shared_ptr<AudioStreamChannelMixer> CreateAudioStreamChannelMixer(int32_t kind) {
  if (kind != 1) return nullptr;
  auto mixer = std::make_shared<AudioStreamChannelMixer>();
  mixer->Reset();
  return mixer;
}

void AudioStreamChannelMixerBase::Reset() {
  source_.reset();
  inputChannels_ = 0;
  outputChannels_ = 0;
  sampleRate_ = 0;
  workingType_ = AudioCodecType::PCM32Float;
  outputType_ = AudioCodecType::PCM32Float;
  workingFormat_.reset();
  monoFormat_.reset();
  threeChannelFormat_.reset();
  outputFormat_.reset();
  stream_.Clear();
  needsSetup_ = true;
}

AudioCodecType AudioStreamChannelMixerBase::SetAudioType(AudioCodecType type, const MediaStreamDescPtr& stream) {
  if (type == AudioCodecType::Undefined) return stream_.Is(stream) ? outputType_ : AudioCodecType::Undefined;
  if (!IsPcmAudioCodec(type)) return AudioCodecType::Undefined;
  const PcmSampleInfo& info = GetPcmSampleInfo(type);
  if (info.isPlanar || info.isMsbFirst) {
    outputType_ = AudioCodecType::Undefined;
    workingType_ = AudioCodecType::Undefined;
    needsSetup_ = true;
    return AudioCodecType::Undefined;
  }
  if (!stream_.Accept(stream)) return AudioCodecType::Undefined;
  outputType_ = type;
  workingType_ = WorkingTypeFor(type);
  needsSetup_ = true;
  Setup();
  return outputType_;
}

int64_t AudioStreamChannelMixerBase::SetBufferLength(int64_t frames, const MediaStreamDescPtr& stream) {
  if (!stream_.Accept(stream) || !source_) return 0;
  return source_->SetBufferLength(frames, stream);
}

void AudioStreamChannelMixerBase::SetSource(std::shared_ptr<IMediaSource> source) {
  if (source != source_) source_ = std::move(source);
}

void AudioStreamChannelMixerBase::SetStream(const MediaStreamDescPtr& stream, MediaType kind) {
  if (kind == MediaType::Audio) stream_.Set(stream);
}

bool AudioStreamChannelMixerBase::SetChannels(uint32_t inputChannels, uint32_t outputChannels, uint32_t sampleRate) {
  if (inputChannels != 0) inputChannels_ = inputChannels;
  if (outputChannels != 0) outputChannels_ = outputChannels;
  if (sampleRate != 0) sampleRate_ = sampleRate;
  needsSetup_ = true;
  Setup();
  return outputChannels_ != 0;
}

bool AudioStreamChannelMixerBase::Setup() {
  // A type refused by SetAudioType leaves no format to make.
  if (inputChannels_ == 0 || sampleRate_ == 0 || outputChannels_ == 0 || outputType_ == AudioCodecType::Undefined)
    return false;
  SetFormat(workingFormat_, workingType_, sampleRate_, outputChannels_);
  SetFormat(monoFormat_, workingType_, sampleRate_, 1);
  SetFormat(threeChannelFormat_, workingType_, sampleRate_, 3);
  if (outputType_ == workingType_) {
    outputFormat_ = workingFormat_;
  } else {
    if (outputFormat_ == workingFormat_) outputFormat_.reset();
    SetFormat(outputFormat_, outputType_, sampleRate_, outputChannels_);
  }
  needsSetup_ = false;
  return true;
}

MediaBuffer AudioStreamChannelMixerBase::GetMediaData() {
  if (!source_) return MediaBuffer();
  MediaBuffer in = source_->GetMediaData();
  if (!in.audio || !stream_.Accept(in.stream)) return in;
  const AudioBuffer& audio = *in.audio;
  if (sampleRate_ == 0) {
    sampleRate_ = audio.GetSampleRate();
    needsSetup_ = true;
  }
  if (inputChannels_ == 0) {
    inputChannels_ = audio.GetChannelCount();
    needsSetup_ = true;
  }
  if (needsSetup_ && !Setup()) return MediaBuffer();
  // The formats were made for these; other input would be mixed wrongly.
  if (audio.GetChannelCount() != inputChannels_ || audio.GetSampleRate() != sampleRate_) return MediaBuffer();
  AudioBufferPtr out = Mix(audio);
  if (!out) return MediaBuffer();
  out->SetTimestampRescaled(audio.GetTimestamp());
  return MediaBuffer(std::move(out), VideoBufferPtr(), stream_.Get());
}

AudioBufferPtr AudioStreamChannelMixer::Mix(const AudioBuffer& input) {
  if (!outputFormat_) return AudioBuffer::CreateNull();
  const uint64_t frames = input.GetSampleCount();
  const uint32_t inChannels = input.GetChannelCount();
  if (!Reuse(output_, outputFormat_, frames)) return AudioBuffer::CreateNull();
  AudioBuffer* out = output_.get();
  bool done = false;
  if (outputChannels_ == 1) {
    if (outputType_ == workingType_) {
      done = out->DownmixToMonoFrom(input, 0, 0, frames) == frames;
    } else {
      done = Reuse(mono_, monoFormat_, frames) && mono_->DownmixToMonoFrom(input, 0, 0, frames) == frames &&
             out->ConvertFrom(*mono_) == frames;
    }
  } else if (inChannels == 1) {
    done = true;
    for (uint32_t c = 0; c < outputChannels_ && c < 32; ++c) done = done && out->PlaceChannelsFrom(input, 1u << c) == frames;
  } else if (inChannels == outputChannels_) {
    done = out->ConvertFrom(input) == frames;
  } else if (inChannels < outputChannels_) {
    done = out->PlaceChannelsFrom(input, ChannelMask(0, inChannels)) == frames;
    out->SetSilence(ChannelMask(inChannels, outputChannels_ - inChannels));
  } else if (inChannels == 6 && outputChannels_ == 2 && input.GetSampleType() == AudioCodecType::PCM32Float &&
             workingType_ == AudioCodecType::PCM32Float) {
    // Straight into the output when it is the working type.
    AudioBuffer* front = out;
    if (outputType_ != workingType_) front = Reuse(front_, workingFormat_, frames) ? front_.get() : nullptr;
    if (front != nullptr) {
      FoldSixFloatToTwo(input.GetData(), reinterpret_cast<float*>(front->GetData()), frames, kCentreGain);
      done = front == out || out->ConvertFrom(*front) == frames;
    }
  } else if (inChannels == 6 && outputChannels_ == 2) {
    done = Reuse(front_, workingFormat_, frames) && Reuse(rest_, threeChannelFormat_, frames) &&
           Reuse(centre_, monoFormat_, frames) && front_->PickChannelsFrom(input, 0b11) == frames &&
           rest_->PickChannelsFrom(input, 0b11100) == frames &&
           centre_->DownmixToMonoFrom(*rest_, 0, 0, frames) == frames;
    for (uint32_t c = 0; done && c < 2; ++c)
      done = front_->MixMaskedChannelsFrom(*centre_, 1u << c, 0, 0, frames, 1.0, kCentreGain) == frames;
    done = done && out->ConvertFrom(*front_) == frames;
  } else {
    done = out->PickChannelsFrom(input, ChannelMask(0, outputChannels_)) == frames;
  }
  return done || frames == 0 ? output_ : AudioBuffer::CreateNull();
}

}  // namespace media
