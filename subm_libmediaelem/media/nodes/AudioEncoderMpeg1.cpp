/*
 * Pulls PCM from a source, converts it when its sample type differs from the one chosen for the
 * codec, and hands out coded data one buffer per call. SetOutputFormat opens the codec and fixes
 * that type from what SetAudioType announced, so the announcement has to come first. GetMediaData
 * then walks each input through EncodeFrom, which gathers bytes in pendingOutput_, and TakeOutput,
 * which releases them for the queue. position_ links those two: it stamps a pending buffer when it
 * is made and advances when the buffer is taken.
 */
#include "media/nodes/AudioEncoderMpeg1.h"

#include <algorithm>

#include "media/MpegCodecParameters.h"

namespace media {

namespace {

// A flat 8 bits come off float types so that they compare with integer ones: 32-bit float counts
// as 24, 64-bit float as 56.
int32_t Precision(const PcmSampleInfo& info) { return info.bitsPerSample - (info.isFloat ? 8 : 0); }

// The closing Undefined stops the loops in ChooseEncodeType, and each type listed needs its own
// branch in EncodeFrom.
constexpr AudioCodecType kMpegEncodeTypes[] = {AudioCodecType::PCM64Float, AudioCodecType::PCM16Fixed,
                                               AudioCodecType::Undefined};

}  // namespace

// Reset reaches the virtual CloseEncoder, so it runs on the finished object rather than in a base
// constructor.
std::shared_ptr<AudioEncoderMpeg1> CreateAudioEncoderMpeg1() {
  auto node = std::make_shared<AudioEncoderMpeg1>();
  node->Reset();
  return node;
}

// An exact match wins, then the least precise type that still covers the input, then the most
// precise one there is. With the MPEG list, 32-bit float (24) takes PCM64Float because 16 falls
// short, while an input of precision 8 moves on from 56 to 16.
AudioCodecType AudioEncoderBase::ChooseEncodeType(AudioCodecType input, const AudioCodecType* supported) {
  if (supported[0] == AudioCodecType::Undefined) return AudioCodecType::Undefined;
  if (input == AudioCodecType::Undefined) {
    AudioCodecType best = supported[0];
    for (const AudioCodecType* t = supported + 1; *t != AudioCodecType::Undefined; ++t)
      if (Precision(GetPcmSampleInfo(*t)) > Precision(GetPcmSampleInfo(best))) best = *t;
    return best;
  }
  for (const AudioCodecType* t = supported; *t != AudioCodecType::Undefined; ++t)
    if (*t == input) return input;
  const int32_t wanted = Precision(GetPcmSampleInfo(input));
  AudioCodecType pick = supported[0];
  for (const AudioCodecType* t = supported + 1; *t != AudioCodecType::Undefined; ++t) {
    const int32_t p = Precision(GetPcmSampleInfo(pick)), e = Precision(GetPcmSampleInfo(*t));
    if ((p >= wanted && e >= wanted && e < p) || (p < wanted && e > p)) pick = *t;
  }
  return pick;
}

// Only records the announcement: encodeType_ stays as it is until the next SetOutputFormat.
// Undefined asks for the recorded type.
AudioCodecType AudioEncoderBase::SetAudioType(AudioCodecType type, const MediaStreamDescPtr& stream) {
  if (stream_.IsSet() && !stream_.Is(stream)) return AudioCodecType::Undefined;
  if (type == AudioCodecType::Undefined) return inputType_;
  if (!IsPcmAudioCodec(type)) return AudioCodecType::Undefined;
  inputType_ = type;
  return type;
}

// The old format is cleared first, so a refusal leaves outputFormat_ null and GetMediaData
// delivers nothing.
bool AudioEncoderBase::SetOutputFormat(const std::shared_ptr<AudioFormat>& format) {
  outputFormat_.reset();
  encodeType_ = AudioCodecType::Undefined;
  if (!format || !OpenEncoder(*format)) return false;
  encodeType_ = ChooseEncodeType(inputType_, GetSupportedTypes());
  if (encodeType_ == AudioCodecType::Undefined) return false;
  outputFormat_ = format;
  return true;
}

void AudioEncoderBase::Reset() {
  CloseEncoder();
  source_.reset();
  inputType_ = AudioCodecType::Undefined;
  encodeType_ = AudioCodecType::Undefined;
  outputFormat_.reset();
  stream_.Clear();
  conversionBuffer_.reset();
  position_ = 0;
  outputQueue_.clear();
}

// Source, format and types survive; the codec is made anew so that no samples from before the jump
// reach the output, and timestamps restart at 0.
void AudioEncoderBase::ResetPosition() {
  ReopenEncoder();
  position_ = 0;
  outputQueue_.clear();
  conversionBuffer_.reset();
}

void AudioEncoderBase::SetSource(std::shared_ptr<IMediaSource> source) {
  // Setting the same source again must not restart the codec and the timeline.
  if (source == source_) return;
  source_ = std::move(source);
  ResetPosition();
}

void AudioEncoderBase::SetStream(const MediaStreamDescPtr& stream, MediaType kind) {
  if (kind == MediaType::Audio) stream_.Set(stream);
}

MediaBuffer AudioEncoderBase::GetMediaData() {
  if (!source_ || !outputFormat_) return MediaBuffer();
  // An input may yield no bytes yet, so pulling goes on until something is queued; an empty buffer
  // from the source leaves through the pass-through return.
  while (outputQueue_.empty()) {
    MediaBuffer in = source_->GetMediaData();
    if (!in.audio || !in.audio->IsPcm() || !stream_.Accept(in.stream)) return in;
    const AudioBuffer* audio = in.audio.get();
    // The codec reads frames of the channels it was opened with.
    if (audio->GetChannelCount() != outputFormat_->GetNumChans()) return MediaBuffer();
    const uint64_t frames = audio->GetSampleCount();
    if (audio->GetSampleType() != encodeType_) {
      if (!conversionBuffer_ || conversionBuffer_->GetSampleRate() != audio->GetSampleRate() ||
          conversionBuffer_->GetChannelCount() != audio->GetChannelCount())
        conversionBuffer_ = AudioBuffer::CreateSized(
            std::make_shared<AudioFormat>(encodeType_, audio->GetSampleRate(), audio->GetChannelCount()), 0);
      // Any layout converts: the codec takes interleaved frames.
      if (!conversionBuffer_ || !conversionBuffer_->ResizeSamples(frames, false) ||
          conversionBuffer_->CopySamplesFrom(*audio, 0, 0, frames) != frames)
        return MediaBuffer();
      conversionBuffer_->SetTimestampRescaled(audio->GetTimestamp());
      audio = conversionBuffer_.get();
    }
    for (uint64_t s = 0; s < frames;) {
      const uint64_t used = EncodeFrom(*audio, s);
      // A step that consumes nothing would loop for ever, so it gives up the rest of this input.
      s += used == 0 ? frames - s : used;
      while (AudioBufferPtr out = TakeOutput()) outputQueue_.push_back(std::move(out));
    }
  }
  // Outputs left in the queue serve the next calls before the source is pulled again.
  AudioBufferPtr next = std::move(outputQueue_.front());
  outputQueue_.pop_front();
  return MediaBuffer(std::move(next), VideoBufferPtr(), stream_.Get());
}

// --- MPEG ------------------------------------------------------------------------

const AudioCodecType* AudioEncoderMpeg1::GetSupportedTypes() const { return kMpegEncodeTypes; }

void AudioEncoderMpeg1::CloseEncoder() {
  encoder_.reset();
  frameSamples_ = 0;
  pendingOutput_.reset();
}

// The encoder is stored only once every check has passed, so a failure at any point leaves the
// node closed.
bool AudioEncoderMpeg1::OpenEncoder(const AudioFormat& format) {
  CloseEncoder();
  MPEG::EncoderParams params;
  params.Init(2);
  params.sampleRate = int32_t(format.GetSampleFreq());
  params.outSampleRate = format.GetSampleFreq();
  if (!params.IsSampleRateAllowed()) return false;
  params.channels = int32_t(format.GetNumChans());
  const Mpeg1AudioCodecParameters* pars = nullptr;
  const std::shared_ptr<CodecParameters> codecPars = format.GetCodecParameters();
  if (format.GetCodecType() == AudioCodecType::MP2) {
    params.layer = 2;
    if (codecPars) pars = codecPars->AsMp2();
  } else if (format.GetCodecType() == AudioCodecType::MP3) {
    params.layer = 3;
    if (codecPars) pars = codecPars->AsMp3();
  } else {
    return false;
  }
  // Without codec parameters the defaults are no header flags, 192 and joint stereo; a single
  // channel forces mono whatever the mode says.
  const uint32_t headerFlags = pars ? pars->flags : 0;
  const uint32_t bitrate = pars ? pars->bitrate : 192;
  const uint32_t m = pars ? pars->mode : 1;
  params.bitrate = params.RoundBitrate(bitrate);
  params.flags = (headerFlags & 0xF) | MPEG::kCbr;
  params.maxBitrate = 0;
  params.mode = format.GetNumChans() == 1 ? MPEG::kModeMono
                : m == 2                  ? MPEG::kModeDualChannel
                : m == 0                  ? MPEG::kModeStereo
                                          : MPEG::kModeJointStereo;
  if (!params.Validate()) return false;
  std::unique_ptr<MPEG::Encoder> encoder = MPEG::Encoder::Create(params);
  if (!encoder) return false;
  encoder_ = std::move(encoder);
  // Layer III frames halve below 32000 Hz: MP3 at 44100 gives 1152 samples, at 22050 it gives 576,
  // while Layer II keeps 1152.
  frameSamples_ = params.layer == 2 || params.sampleRate >= 32000 ? 1152 : 576;
  return true;
}

void AudioEncoderMpeg1::ReopenEncoder() {
  pendingOutput_.reset();
  if (!encoder_) return;
  encoder_ = MPEG::Encoder::Create(encoder_->GetParams());
  // A zero frame length makes EncodeFrom skip its input.
  if (!encoder_) frameSamples_ = 0;
}

uint64_t AudioEncoderMpeg1::EncodeFrom(const AudioBuffer& audio, uint64_t startFrame) {
  const uint64_t frames = audio.GetSampleCount();
  if (!encoder_ || frameSamples_ == 0 || startFrame >= frames) return frames - std::min(startFrame, frames);
  // At most one codec frame goes in per call: 2000 frames at 1152 are taken as 1152, then 848.
  const uint64_t n = std::min(frames - startFrame, frameSamples_);
  if (!pendingOutput_) {
    pendingOutput_ = AudioBuffer::CreateWithBytes(outputFormat_, encoder_->GetMaxEncodedBytes(frameSamples_));
    if (!pendingOutput_) return frames - startFrame;
    pendingOutput_->SetTimestamp(int64_t(position_));
    pendingOutput_->ResizeBytes(0, false);
  }
  const uint64_t used = pendingOutput_->GetDataSize();
  const uint64_t room = pendingOutput_->GetDataCapacity() - used;
  const uint8_t* input = audio.GetFramePointer(startFrame);
  // The size is raised to the full capacity before the codec writes and cut back to the bytes
  // really written afterwards; the codec takes the room as 32 bits.
  if (input == nullptr || room > UINT32_MAX || !pendingOutput_->ResizeBytes(used + room, false)) {
    pendingOutput_.reset();
    return frames - startFrame;
  }
  uint8_t* out = pendingOutput_->GetData() + used;
  uint32_t written = 0;
  MPEG::Status status = MPEG::Status::Fatal;
  if (encodeType_ == AudioCodecType::PCM16Fixed) {
    status = encoder_->EncodeInterleavedS16(reinterpret_cast<const int16_t*>(input), uint32_t(n), out, uint32_t(room),
                                            &written);
  } else if (encodeType_ == AudioCodecType::PCM64Float) {
    status = encoder_->EncodeInterleavedF64(reinterpret_cast<const double*>(input), uint32_t(n), out, uint32_t(room),
                                            &written);
  } else {
    pendingOutput_->ResizeBytes(used, false);
    return frames;
  }
  // Bytes gathered by earlier calls go too. position_ has not moved, so the next buffer gets the
  // same timestamp.
  if (status != MPEG::Status::Ok) {
    pendingOutput_.reset();
    return frames - startFrame;
  }
  pendingOutput_->ResizeBytes(used + written, false);
  return n;
}

AudioBufferPtr AudioEncoderMpeg1::TakeOutput() {
  // An empty buffer stays pending, and the next EncodeFrom goes on filling it under its first
  // timestamp.
  if (!pendingOutput_ || pendingOutput_->GetDataSize() == 0) return AudioBufferPtr();
  AudioBufferPtr out = std::move(pendingOutput_);
  pendingOutput_.reset();
  position_ += frameSamples_;
  return out;
}

}  // namespace media
