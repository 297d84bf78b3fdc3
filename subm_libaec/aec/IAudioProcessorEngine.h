#pragma once
// The signal processing of one 10 ms frame for the audio processor. The
// processor calls its engine once per frame with three tables of per-channel
// 32-bit float sample pointers: capture (the near-end audio), render (the
// audio played at the same time, the echo reference) and output (where the
// cleaned capture audio goes). Each channel holds one frame: capture rate x
// frame length / 1000 samples.
//
// The family: AudioProcessorEngineImpl implements what every engine shares
// (settings copy, pass-through, silence bypass, processing-time statistics);
// AudioProcessorEngineWebRTC processes on the WebRTC audio-processing
// library. The processor makes its engine with CreateEngine
// (AudioProcessorImpl.h); tests give a processor engines of their own.
//
// Failures: Configure returns ErrInfo; processing errors are logged, never
// returned, and the output then holds what the engine wrote.
//
// Thread affinity: Configure may come from any thread and is serialised by
// the engine. Process, TryBypass and the pass-through run on the thread of
// the owning processor and must not overlap Configure; the processors make
// sure of that.

#include <cstddef>
#include <vector>

#include "core/ErrInfo.h"

class DurationStatistics;

namespace Media::AudioProcessing {

struct AudioProcessorInfo;
struct AudioProcessorSettings;

class IAudioProcessorEngine {
 public:
  virtual ~IAudioProcessorEngine() = default;

  // Takes the formats and options of `settings`.
  virtual ErrInfo Configure(const AudioProcessorSettings& settings) = 0;
  // Copies the input (capture) channels to the output channels without
  // processing: equal counts channel by channel, one input into two outputs,
  // two inputs averaged into one output; other pairs leave the output as it
  // is. Nothing happens in place (same first pointer) or without channels.
  virtual void PassThroughVectors(const std::vector<float*>& output, const std::vector<float*>& input) = 0;
  virtual void PassThrough(float* const* output, size_t outputChannels, const float* const* input,
                           size_t inputChannels) = 0;
  // Process with the vectors' data and sizes.
  virtual void ProcessVectors(const std::vector<float*>& capture, const std::vector<float*>& render,
                              const std::vector<float*>& output) = 0;
  // Cleans one frame of capture audio into the output, with the render
  // audio as the echo reference.
  virtual void Process(const float* const* capture, size_t captureChannels, const float* const* render,
                       size_t renderChannels, float* const* output, size_t outputChannels) = 0;
  // The processing time per frame in microseconds; counted only while the
  // "AudioProcessor" log is on. Read it while no frame is in work.
  virtual DurationStatistics* GetDurationStatistics() = 0;
  // True when the frame needs no processing and the engine has produced the
  // output itself (a pass-through).
  virtual bool TryBypass(const float* const* capture, size_t captureChannels, const float* const* render,
                         size_t renderChannels, float* const* output, size_t outputChannels) = 0;
  virtual bool TryBypassVectors(const std::vector<float*>& capture, const std::vector<float*>& render,
                                const std::vector<float*>& output) = 0;
  // The echo delay for the frames processed from now on (see
  // IAudioProcessor::SetEchoDelayMs); may come from the pushing thread while
  // a frame is in work on another.
  virtual void SetEchoDelayMs(int32_t ms) = 0;
  // See IAudioProcessor::SetEchoDelayUnseenMs; any thread.
  virtual void SetEchoDelayUnseenMs(int32_t ms) = 0;
  // The formats and options the engine works with.
  virtual const AudioProcessorInfo& GetSettings() const = 0;
};

}  // namespace Media::AudioProcessing
