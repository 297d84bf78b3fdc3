#pragma once
// One frame of the audio processor's three streams (capture, render,
// output) in the engines' layout: 32-bit float planar buffers ("PCM32FloatP")
// holding one frame each, with a table of channel pointers into each buffer
// (channel i starts at sample i x frame samples). A buffer's position (the
// count of its time stamp) is where the next pushed samples go while a frame
// is collected.
//
// Each buffer holds frame length x its own stream's rate / 1000 samples per
// channel; the processor runs every stream at the capture rate. The buffers
// never change size after construction, so the channel tables stay valid: a
// set is rebuilt, not resized, when a format changes. A format that cannot
// make a buffer (invalid, or too large) leaves that stream without channels;
// pushes then take nothing from it.
//
// Thread affinity: none. The processor hands a set to one thread at a time.

#include <cstdint>
#include <memory>
#include <vector>

#include "media/AudioBuffer.h"
#include "media/AudioFormat.h"

namespace Media::AudioProcessing {

class IAudioProcessorEngine;

class AudioProcessorBufferSet {
 public:
  // Builds the three buffers and their channel tables and silences them.
  AudioProcessorBufferSet(int32_t frameLengthMs, const media::AudioFormat& captureFormat,
                          const media::AudioFormat& outputFormat, const media::AudioFormat& renderFormat);
  AudioProcessorBufferSet(const AudioProcessorBufferSet&) = delete;
  AudioProcessorBufferSet& operator=(const AudioProcessorBufferSet&) = delete;

  // Writes `countMs` of capture and render samples at `fillMs` from tables
  // of per-channel float arrays (one pointer per channel of the set's
  // format), and reads `countMs` of output samples at `fillMs` into the
  // output table. Offsets and lengths are milliseconds x (rate / 1000,
  // rounded down). The capture and render positions end after what was
  // written. A null table skips its stream.
  void PushSamples(const float* const* capture, const float* const* render, float* const* output, uint32_t fillMs,
                   uint32_t countMs);
  // Copies `countMs` of capture and render audio from the callers' buffers
  // at their positions into the set at its positions, then `countMs` of
  // output audio from the set into the caller's output buffer at its
  // position (growing it when needed), converting sample type and layout;
  // every position advances by the frames copied. The output buffer may be
  // the capture buffer itself: its output then lands where its capture was
  // read, and its position advances once. A null buffer skips its stream.
  void PushBuffers(const std::shared_ptr<media::AudioBuffer>& capture,
                   const std::shared_ptr<media::AudioBuffer>& render,
                   const std::shared_ptr<media::AudioBuffer>& output, uint32_t countMs);

  // Fills the output from the capture without processing: equal channel
  // counts copy, a mono output gets the mean of the capture channels, a mono
  // capture goes to every output channel; other counts leave the output.
  void PassThrough();
  // Silences the output, then lets the engine process the frame. A set
  // built for other formats than the engine's is passed through instead.
  void Process(IAudioProcessorEngine& engine);
  void ResetPositions();

  // The formats of the three buffers (float planar).
  std::shared_ptr<media::AudioFormat> GetCaptureFormat() const;
  std::shared_ptr<media::AudioFormat> GetOutputFormat() const;
  std::shared_ptr<media::AudioFormat> GetRenderFormat() const;
  // Whether the set was built from these stream formats.
  bool IsBuiltFor(const media::AudioFormat& captureFormat, const media::AudioFormat& outputFormat,
                  const media::AudioFormat& renderFormat) const;

  int32_t GetFrameLengthMs() const { return frameLengthMs_; }
  const std::vector<float*>& GetCaptureChannels() const { return capture_.channels; }
  const std::vector<float*>& GetOutputChannels() const { return output_.channels; }
  const std::vector<float*>& GetRenderChannels() const { return render_.channels; }

 private:
  struct Stream {
    media::AudioFormat sourceFormat;
    media::AudioBufferPtr buffer;
    std::vector<float*> channels;
    uint64_t frames = 0;
    uint32_t rate = 0;

    void Build(int32_t frameLengthMs, const media::AudioFormat& format);
    uint64_t Position() const;
    void SetPosition(uint64_t position);
  };

  // Copies `countMs` of the caller's buffer at its position into the set's
  // stream at its position; advances both by the frames copied.
  static void CopyIn(Stream& stream, media::AudioBuffer& source, uint32_t countMs);

  int32_t frameLengthMs_;
  Stream capture_;
  Stream output_;
  Stream render_;
};

}  // namespace Media::AudioProcessing
