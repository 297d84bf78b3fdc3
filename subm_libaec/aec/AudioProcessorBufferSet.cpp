/*
 * Holds one frame of capture, render and output audio as planar float, and moves samples between
 * it and the caller. A push writes capture and render in and reads output out at the same stretch
 * of the frame, so what the caller receives was put there by an earlier Process or PassThrough.
 * Each stream uses its buffer's timestamp as a cursor in samples, which ResetPositions must rewind
 * before the frame is filled again through PushBuffers. No lock is taken here, so the owner must
 * keep pushes and processing of one set apart.
 */
#include "aec/AudioProcessorBufferSet.h"

#include <algorithm>

#include "aec/AudioProcessorSettings.h"
#include "aec/IAudioProcessorEngine.h"

namespace Media::AudioProcessing {

// The requested format is kept even when no buffer can be built, because IsBuiltFor compares it
// later. Samples per channel are rounded down: 10 ms at 44100 Hz gives 441, at 11025 Hz 110. With
// zero frames or channels the stream stays without channel pointers.
void AudioProcessorBufferSet::Stream::Build(int32_t frameLengthMs, const media::AudioFormat& format) {
  sourceFormat = format;
  rate = format.GetSampleFreq();
  frames = frameLengthMs > 0 ? uint64_t(frameLengthMs) * rate / 1000 : 0;
  const uint32_t channelCount = format.GetNumChans();
  if (frames == 0 || channelCount == 0) {
    frames = 0;
    return;
  }
  buffer = media::AudioBuffer::CreateForFormatSized(
      media::AudioFormat(media::AudioCodecType::PCM32FloatP, rate, channelCount), frames);
  // The channel pointers below are spaced by the frame count, so a buffer of another size cannot
  // be used.
  if (!buffer || buffer->GetSampleCount() != frames) {
    buffer = media::AudioBuffer::CreateNull();
    frames = 0;
    return;
  }
  buffer->SetSilenceRange(0, frames);
  buffer->SetTimestamp(0);
  float* data = reinterpret_cast<float*>(buffer->GetData());
  channels.resize(channelCount);
  // Planar layout: with 480 frames, channel 1 starts at float 480. These raw pointers are valid
  // only while the buffer keeps its memory.
  for (uint32_t c = 0; c < channelCount; ++c) channels[c] = data + c * frames;
}

uint64_t AudioProcessorBufferSet::Stream::Position() const {
  if (!buffer) return 0;
  const int64_t count = buffer->GetTimestamp().GetCount();
  return count > 0 ? uint64_t(count) : 0;
}

void AudioProcessorBufferSet::Stream::SetPosition(uint64_t position) {
  if (buffer) buffer->SetTimestamp(int64_t(position));
}

AudioProcessorBufferSet::AudioProcessorBufferSet(int32_t frameLengthMs, const media::AudioFormat& captureFormat,
                                                 const media::AudioFormat& outputFormat,
                                                 const media::AudioFormat& renderFormat)
    : frameLengthMs_(frameLengthMs) {
  capture_.Build(frameLengthMs, captureFormat);
  output_.Build(frameLengthMs, outputFormat);
  render_.Build(frameLengthMs, renderFormat);
}

// The place in the frame comes from fillMs, not from the cursor. At 48000 Hz with a 480-sample
// frame, fillMs 4 and countMs 10 give offset 192 and a count cut from 480 to 288. A null source
// leaves its stream untouched.
void AudioProcessorBufferSet::PushSamples(const float* const* capture, const float* const* render,
                                          float* const* output, uint32_t fillMs, uint32_t countMs) {
  // Offset and length of `stream` for this push, cut at the frame's end.
  const auto span = [&](const Stream& stream, uint64_t& offset, uint64_t& count) {
    const uint64_t perMs = stream.rate / 1000;
    offset = std::min<uint64_t>(uint64_t(fillMs) * perMs, stream.frames);
    count = std::min<uint64_t>(uint64_t(countMs) * perMs, stream.frames - offset);
  };
  uint64_t offset = 0;
  uint64_t count = 0;
  for (auto [stream, source] : {std::pair{&capture_, capture}, std::pair{&render_, render}}) {
    if (!stream->buffer || source == nullptr) continue;
    span(*stream, offset, count);
    const uint64_t written = count == 0 ? 0
                                        : stream->buffer->WriteFromChannelsAt(
                                              offset, reinterpret_cast<const void* const*>(source), 32, true, 0, count);
    stream->SetPosition(offset + written);
  }
  if (output_.buffer && output != nullptr) {
    span(output_, offset, count);
    if (count != 0) {
      output_.buffer->ReadToChannelsConverted(reinterpret_cast<void* const*>(output), 32, true, 0, count, offset);
    }
  }
}

// Both cursors advance by the number really copied, so a short copy keeps source and stream in
// step. With 480 frames at 48000 Hz and the cursor at 384, a push of 4 ms asks for 192 samples and
// is cut to 96.
void AudioProcessorBufferSet::CopyIn(Stream& stream, media::AudioBuffer& source, uint32_t countMs) {
  if (!stream.buffer) return;
  const int64_t sourcePosition = source.GetTimestamp().GetCount();
  const uint64_t position = stream.Position();
  if (sourcePosition < 0 || position >= stream.frames) return;
  // Never past the frame: the set's buffers must not grow.
  const uint64_t count = std::min<uint64_t>(uint64_t(countMs) * stream.rate / 1000, stream.frames - position);
  if (count == 0) return;
  const uint64_t copied = stream.buffer->CopySamplesFrom(source, position, uint64_t(sourcePosition), count);
  stream.SetPosition(position + copied);
  source.AdvanceTimestamp(int64_t(copied));
}

void AudioProcessorBufferSet::PushBuffers(const std::shared_ptr<media::AudioBuffer>& capture,
                                          const std::shared_ptr<media::AudioBuffer>& render,
                                          const std::shared_ptr<media::AudioBuffer>& output, uint32_t countMs) {
  // Taken before the copies in, since capture and output may be one buffer whose timestamp CopyIn
  // advances. Reading the input first also lets the output overwrite it in place.
  const int64_t outputPosition = output ? output->GetTimestamp().GetCount() : 0;
  if (capture) CopyIn(capture_, *capture, countMs);
  if (render) CopyIn(render_, *render, countMs);
  if (!output || !output_.buffer) return;
  // The output is the capture buffer: it is written where it was read.
  if (output->GetTimestamp().GetCount() != outputPosition) output->SetTimestamp(outputPosition);
  const uint64_t position = output_.Position();
  if (outputPosition < 0 || position >= output_.frames) return;
  const uint64_t count = std::min<uint64_t>(uint64_t(countMs) * output_.rate / 1000, output_.frames - position);
  if (count == 0) return;
  const uint64_t copied = output->CopySamplesFrom(*output_.buffer, uint64_t(outputPosition), position, count);
  output_.SetPosition(position + copied);
  output->AdvanceTimestamp(int64_t(copied));
}

void AudioProcessorBufferSet::PassThrough() {
  const std::vector<float*>& in = capture_.channels;
  const std::vector<float*>& out = output_.channels;
  const uint64_t frames = std::min(capture_.frames, output_.frames);
  if (in.empty() || out.empty() || frames == 0) return;
  if (capture_.buffer->GetMemory() == output_.buffer->GetMemory()) return;
  if (in.size() == out.size()) {
    for (size_t c = 0; c < out.size(); ++c) std::copy_n(in[c], frames, out[c]);
  } else if (out.size() == 1) {
    const float scale = 1.0f / float(in.size());
    for (uint64_t i = 0; i < frames; ++i) {
      float sum = 0.0f;
      for (const float* channel : in) sum += channel[i];
      out[0][i] = sum * scale;
    }
  } else if (in.size() == 1) {
    for (float* channel : out) std::copy_n(in[0], frames, channel);
  }
}

void AudioProcessorBufferSet::Process(IAudioProcessorEngine& engine) {
  // The engine reads and writes whole frames of the formats it was
  // configured with; a set of other formats (after a refused Configure)
  // is passed through rather than overrun.
  const AudioProcessorInfo& engineFormats = engine.GetSettings();
  if (!IsBuiltFor(engineFormats.captureFormat, engineFormats.outputFormat, engineFormats.renderFormat)) {
    PassThrough();
    return;
  }
  // Clears the previous frame's output, so that samples the engine leaves unwritten are silent and
  // not old audio.
  if (output_.buffer) output_.buffer->SetSilenceRange(0, output_.frames);
  engine.ProcessVectors(capture_.channels, render_.channels, output_.channels);
}

// Only the cursors move; the samples stay, so finished output can still be read while new input is
// pushed.
void AudioProcessorBufferSet::ResetPositions() {
  capture_.SetPosition(0);
  output_.SetPosition(0);
  render_.SetPosition(0);
}

std::shared_ptr<media::AudioFormat> AudioProcessorBufferSet::GetCaptureFormat() const {
  return capture_.buffer ? capture_.buffer->GetFormat() : nullptr;
}

std::shared_ptr<media::AudioFormat> AudioProcessorBufferSet::GetOutputFormat() const {
  return output_.buffer ? output_.buffer->GetFormat() : nullptr;
}

std::shared_ptr<media::AudioFormat> AudioProcessorBufferSet::GetRenderFormat() const {
  return render_.buffer ? render_.buffer->GetFormat() : nullptr;
}

// Compares the formats asked for, not those of the buffers, which are always planar float and
// would not equal, say, a 16-bit request.
bool AudioProcessorBufferSet::IsBuiltFor(const media::AudioFormat& captureFormat,
                                         const media::AudioFormat& outputFormat,
                                         const media::AudioFormat& renderFormat) const {
  return capture_.sourceFormat == captureFormat && output_.sourceFormat == outputFormat &&
         render_.sourceFormat == renderFormat;
}

}  // namespace Media::AudioProcessing
