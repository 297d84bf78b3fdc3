#include "media/nodes/CopyConvertMediaProcessor.h"

namespace media {

std::shared_ptr<CopyConvertMediaProcessor> CreateCopyConvertMediaProcessor() {
  return std::make_shared<CopyConvertMediaProcessor>();
}

void CopyConvertMediaProcessor::Reset() {
  source_.reset();
  outputFormat_.reset();
  stream_.Clear();
  outputType_ = AudioCodecType::PCM32Float;
}

AudioCodecType CopyConvertMediaProcessor::SetAudioType(AudioCodecType type, const MediaStreamDescPtr& stream) {
  if (type == AudioCodecType::Undefined) return stream_.Is(stream) ? outputType_ : AudioCodecType::Undefined;
  if (!IsPcmAudioCodec(type) || !AcceptStream(stream)) return AudioCodecType::Undefined;
  outputType_ = type;
  outputFormat_.reset();
  return type;
}

MediaBuffer CopyConvertMediaProcessor::GetMediaData() {
  if (!source_) return MediaBuffer();
  MediaBuffer in = source_->GetMediaData();
  if (!in.audio || !AcceptStream(in.stream)) return in;
  const std::shared_ptr<AudioFormat> inputFormat = in.audio->GetFormat();
  if (!inputFormat) return in;
  if (!outputFormat_)
    outputFormat_ = std::make_shared<AudioFormat>(outputType_, inputFormat->GetSampleFreq(), inputFormat->GetNumChans());
  // The output format stays as the first buffer made it; samples of another
  // rate or channel count would be delivered as something they are not.
  if (!inputFormat->IsPcm() || inputFormat->GetSampleFreq() != outputFormat_->GetSampleFreq() ||
      inputFormat->GetNumChans() != outputFormat_->GetNumChans())
    return MediaBuffer();
  const uint64_t frames = in.audio->GetSampleCount();
  AudioBufferPtr out = AudioBuffer::CreateSized(outputFormat_, frames);
  // CopySamplesFrom, unlike ConvertFrom, also changes the layout (planar
  // input to an interleaved output and back).
  if (!out || (frames != 0 && out->CopySamplesFrom(*in.audio, 0, 0, frames) != frames)) return MediaBuffer();
  out->SetTimestampRescaled(in.audio->GetTimestamp());
  return MediaBuffer(std::move(out), in.video, in.stream);
}

}  // namespace media
