/*
 * Each pull works on a queue of frames kept inside the soxr resampler: it is answered from the
 * queue once a full buffer is there, and until then the source is pulled and its audio pushed in.
 * The setters for type, rates and source only store values and raise needsSetup_, and the next
 * pull runs Setup, which empties the queue and opens the resampler. A sample type and the rates
 * must both be set before anything can be delivered. Once the source has ended, flushed_ lets the
 * short remainder out, and ended_ is raised only when the queue is empty.
 */
#include "media/nodes/AudioStreamResamplerBySoXr.h"

#include <algorithm>

namespace media {

namespace {

// The widths soxr takes as the samples are held.
bool SoxrTakes(const PcmSampleInfo& info) {
  return info.isFloat ? (info.bitsPerSample == 32 || info.bitsPerSample == 64)
                      : (info.bitsPerSample == 16 || info.bitsPerSample == 32);
}

}  // namespace

std::shared_ptr<AudioStreamResamplerBySoXr> CreateAudioStreamResamplerBySoXr() {
  auto node = std::make_shared<AudioStreamResamplerBySoXr>();
  node->Reset();
  return node;
}

AudioStreamResamplerBySoXr::AudioStreamResamplerBySoXr() : resampler_(dsp::CreateAudioResamplerSoX()) {}

void AudioStreamResamplerBySoXr::Reset() {
  source_.reset();
  inputRate_ = 0;
  outputRate_ = 0;
  channels_ = 0;
  sampleType_ = AudioCodecType::PCM32Float;
  bufferLength_ = 1024;
  outputFormat_.reset();
  outputPosition_ = 0;
  stream_.Clear();
  resampler_ = dsp::CreateAudioResamplerSoX();
  // Zero bits make Setup fail until SetAudioType has been called again, even though sampleType_
  // already names a type.
  sampleBits_ = 0;
  sampleFloat_ = false;
  needsSetup_ = true;
  flushed_ = false;
  ended_ = false;
}

// Source, rates and sample type stay; frames still queued are thrown away by Setup at the next
// pull.
void AudioStreamResamplerBySoXr::ResetPosition() {
  outputPosition_ = 0;
  needsSetup_ = true;
  ended_ = false;
}

AudioCodecType AudioStreamResamplerBySoXr::SetAudioType(AudioCodecType type, const MediaStreamDescPtr& stream) {
  if (type == AudioCodecType::Undefined) return stream_.Is(stream) ? sampleType_ : AudioCodecType::Undefined;
  if (!IsPcmAudioCodec(type)) return AudioCodecType::Undefined;
  const PcmSampleInfo& info = GetPcmSampleInfo(type);
  if (info.isPlanar || info.isMsbFirst) {
    sampleType_ = AudioCodecType::Undefined;
    return AudioCodecType::Undefined;
  }
  // 8 and 24-bit samples would reach soxr as another width than it is told.
  if (!SoxrTakes(info) || !stream_.Accept(stream)) return AudioCodecType::Undefined;
  sampleType_ = type;
  sampleBits_ = uint32_t(info.bitsPerSample);
  sampleFloat_ = info.isFloat != 0;
  needsSetup_ = true;
  return type;
}

int64_t AudioStreamResamplerBySoXr::SetBufferLength(int64_t frames, const MediaStreamDescPtr& stream) {
  // A length of zero or less leaves the old one in force. No new setup is needed, as the length
  // only matters when frames are handed out.
  if (stream_.Accept(stream) && frames > 0) bufferLength_ = uint64_t(frames);
  return int64_t(bufferLength_);
}

bool AudioStreamResamplerBySoXr::SetRates(uint32_t channels, uint32_t inputRate, uint32_t outputRate) {
  if (channels == 0 || inputRate == 0 || outputRate == 0) return false;
  channels_ = channels;
  inputRate_ = inputRate;
  outputRate_ = outputRate;
  needsSetup_ = true;
  return true;
}

void AudioStreamResamplerBySoXr::SetSource(std::shared_ptr<IMediaSource> source) {
  // Setting the same source again must not restart the run, which would lose the queued frames.
  if (source == source_) return;
  const bool any = source != nullptr;
  source_ = std::move(source);
  if (any) needsSetup_ = true;
}

void AudioStreamResamplerBySoXr::SetStream(const MediaStreamDescPtr& stream, MediaType kind) {
  if (kind == MediaType::Audio) stream_.Set(stream);
}

// needsSetup_ is cleared only when every step has succeeded, so after a refusal the next pull
// tries again.
bool AudioStreamResamplerBySoXr::Setup() {
  resampler_->Clear();
  flushed_ = false;
  if (channels_ != 0 && sampleBits_ != 0 &&
      resampler_->SetInputFormat(inputRate_, channels_, sampleBits_, sampleFloat_, false) &&
      resampler_->SetOutputFormat(outputRate_, channels_, sampleBits_, sampleFloat_, false) &&
      resampler_->Open(0, false, 1.0)) {
    needsSetup_ = false;
    if (!outputFormat_) outputFormat_ = std::make_shared<AudioFormat>();
    outputFormat_->Set(sampleType_, outputRate_, channels_, nullptr);
  }
  return !needsSetup_;
}

MediaBuffer AudioStreamResamplerBySoXr::GetMediaData() {
  ended_ = false;
  if (!source_ || !resampler_) return MediaBuffer();
  bool newRun = false;
  if (needsSetup_) {
    if (!Setup()) return MediaBuffer();
    newRun = true;
  }
  for (;;) {
    const uint64_t available = resampler_->AvailableFrames();
    // With a length of 1024 and 1500 frames queued, 1024 go out and 476 stay; after the flush
    // those 476 go out alone, and the pull after that reports the end.
    if (available >= bufferLength_ || (flushed_ && available > 0))
      return Deliver(std::min<uint64_t>(available, bufferLength_));
    if (flushed_) {
      ended_ = true;
      return MediaBuffer();
    }
    MediaBuffer in = source_->GetMediaData();
    // An empty buffer alone is not the end: unless the source confirms it, the empty buffer is
    // returned below and the caller may pull again.
    if (in.IsEmpty() && source_->IsEndOfStream()) {
      // What a failed flush queued still goes out.
      resampler_->Flush();
      flushed_ = true;
      continue;
    }
    if (!in.audio || !stream_.Accept(in.stream)) return in;
    AudioBufferPtr audio = in.audio;
    if (audio->GetSampleType() != sampleType_) {
      // Only the sample type changes here; rate and channel count stay those of the input, so the
      // channel check below still sees the real count.
      auto format = std::make_shared<AudioFormat>(sampleType_, audio->GetSampleRate(), audio->GetChannelCount());
      AudioBufferPtr converted = AudioBuffer::CreateSized(format, audio->GetSampleCount());
      if (!converted || converted->ConvertFrom(*audio) != audio->GetSampleCount()) return MediaBuffer();
      converted->SetTimestampRescaled(audio->GetTimestamp());
      audio = converted;
    }
    const uint64_t frames = audio->GetSampleCount();
    if (audio->GetData() == nullptr || frames == 0) return MediaBuffer();
    // The resampler reads frames of its own channel count.
    if (audio->GetChannelCount() != channels_) return MediaBuffer();
    if (!resampler_->Process(audio->GetData(), frames)) return MediaBuffer();
    if (newRun) {
      // The time stamp is recounted at the output rate: 48000 at 48000 Hz becomes 16000 at 16000
      // Hz.
      SampleCounter position(0, outputRate_);
      position.AssignRescaled(audio->GetTimestamp());
      outputPosition_ = uint64_t(position.GetCount());
      newRun = false;
    }
  }
}

MediaBuffer AudioStreamResamplerBySoXr::Deliver(uint64_t frames) {
  AudioBufferPtr out = AudioBuffer::CreateSized(outputFormat_, frames);
  // The frames are only peeked at until the copy has succeeded, so a failure leaves them queued
  // for the next pull.
  const void* queued = resampler_->Peek(frames);
  if (!out || queued == nullptr || out->WritePcmAt(queued, int32_t(sampleBits_), sampleFloat_, 0, frames) != frames)
    return MediaBuffer();
  resampler_->Discard(frames);
  out->SetTimestamp(int64_t(outputPosition_));
  // Counted in output frames: a buffer of 1024 stamped 16000 is followed by one stamped 17024.
  outputPosition_ += frames;
  return MediaBuffer(std::move(out), VideoBufferPtr(), stream_.Get());
}

}  // namespace media
