#pragma once
// The audio processor: takes the captured audio of the panel, the audio the
// computer plays at the same time and an output place, and delivers the
// captured audio cleaned of echo and noise. Callers push any number of
// milliseconds; the processor collects them into 10 ms frames and hands each
// full frame to its engine. The output of a frame reaches the caller while a
// later frame is pushed: one frame late with the synchronous processor, two
// with the asynchronous one; the first frames delivered are silence.
//
// Two variants: AudioProcessorSync processes each frame on the caller's
// thread, AudioProcessorAsync on a background worker. Both are made by
// AudioProcessorSettings::CreateProcessor. Engine types None and Bypass make
// processors that pass the capture audio through.
//
// Thread affinity: pushes (and the ProcessFrame they call) come from one
// thread at a time, normally the capture device's data thread. Configure,
// Stop and destruction may come from another thread but are serialised with
// the pushes by the caller.

#include <cstdint>
#include <memory>

#include "core/ErrInfo.h"

class DurationStatistics;

namespace media {
class AudioBuffer;
}

namespace Media::AudioProcessing {

struct AudioProcessorSettings;

class IAudioProcessor {
 public:
  virtual ~IAudioProcessor() = default;

  // Takes new formats and options; sets are rebuilt when a format changes.
  virtual ErrInfo Configure(const AudioProcessorSettings& settings) = 0;
  // Waits until no frame is in work.
  virtual void Stop() = 0;
  // Processes the frame collected so far; the processor calls it itself
  // when a frame is full.
  virtual void ProcessFrame() = 0;
  // Pushes up to `ms` milliseconds: capture and render are tables of
  // per-channel float arrays, output a table of per-channel arrays that
  // receive the processed audio. The tables hold one pointer per channel of
  // the configured formats (the counts given here are not used). Returns the
  // milliseconds taken, at most up to the end of the current frame; the
  // caller pushes the rest again, with its pointers moved past what was taken.
  virtual uint32_t PushSamples(const float* const* capture, uint32_t captureChannels, const float* const* render,
                               uint32_t renderChannels, float* const* output, uint32_t outputChannels,
                               uint32_t ms) = 0;
  // The same with audio buffers, read and written at their positions (time
  // stamp counts), which advance. The output may be the capture buffer.
  virtual uint32_t PushBuffers(const std::shared_ptr<media::AudioBuffer>& capture,
                               const std::shared_ptr<media::AudioBuffer>& render,
                               const std::shared_ptr<media::AudioBuffer>& output, uint32_t ms) = 0;
  // The delay of the echo in the capture audio behind the render audio, in
  // milliseconds, for the frames pushed from now on (the settings' echo
  // delay until then). Callers that learn the delay as they go hand it
  // before each push; the value is never taken to be above the true delay.
  virtual void SetEchoDelayMs(int32_t ms) = 0;
  // How far the delays handed may lie below the true delay, in
  // milliseconds: what the caller's estimate cannot see (the rest of a
  // playback period, a device's own latency). An engine that says when an
  // echo lies beyond what it cancels takes this as its margin.
  virtual void SetEchoDelayUnseenMs(int32_t ms) = 0;
  virtual const AudioProcessorSettings& GetSettings() const = 0;
  // The engine's processing-time statistics; null without an engine. Read
  // them while no frame is in work.
  virtual DurationStatistics* GetDurationStatistics() = 0;
};

}  // namespace Media::AudioProcessing
