#pragma once
// The audio-processor engine on the WebRTC audio-processing library: echo
// cancelling, echo detection, noise and transient suppression, gain control
// and the high-pass filter, one 10 ms frame at a time. The engine is named
// "WebRTC_APM_" + the settings' name (see AudioProcessorEngineImpl.h for the
// log lines and statistics that carry it).
//
// Life cycle: made by the processor from its settings (the engine configures
// itself once and the processor again), then called once per frame until the
// processor goes. With a reset interval, the library instance is replaced by
// a new one with the same configuration when the interval has passed.
//
// Failures: Configure returns the library's refusal of the stream formats or
// of the configuration as an application error with ErrorCodeToText's text.
// Processing errors are written to the debug log (when the "AudioProcessor"
// log is on) and the output holds what the library wrote. A frame whose
// channel counts or formats do not fit the configured streams is passed
// through, never handed to the library.
//
// Invalid output: library 0.3 writes NaN samples in two cases. An echo that
// is an exact copy of the render audio (a digital loopback, at 8 and 16 kHz)
// drives a suppression gain a hair below zero, and the gain raised to a
// fractional power spoils a few blocks at a time; the instance is sound and
// its next blocks are valid again. A render sample that is not finite
// poisons the echo filter instead: every later output is NaN. Invalid
// samples are therefore silenced (where the gain went below zero the library
// meant to remove everything), and the instance is replaced only once the
// output has stayed invalid for kStuckInvalidFrames frames in a row.
//
// Echo delay: the stream delay handed to the library with each frame is the
// settings' echo delay until SetEchoDelayMs gives a newer one, kept within
// 0..kMaxEchoDelayMs (library 0.3 takes 500 ms or more as bogus and falls
// back to 50 ms). Library 0.3 starts its far-end buffer at half the delay
// of an instance's first frame, to stay causal against systems that report
// too much; the delay given here never lies above the true one, so the
// first frame hands it doubled and the buffer starts at the delay itself.
// The canceller then finds echoes from there up to its filter length
// (128 ms) later; an echo that arrives before the start is lost.
//
// Delay range: library 0.3 cancels echoes from about 9 ms to about 363 ms;
// from about 364 ms on it removes next to nothing, whatever the delay it is
// told. The delay given is an estimate that lies below the true delay by
// what the estimate cannot see, which the caller tells
// (SetEchoDelayUnseenMs: the rest of a playback period, a device's own
// latency; kEchoDelayEstimateMarginMs until it does), so the line is
// decided with that margin: when the echo canceller is on and the echo
// delay given lies above kLongestCancelledEchoMs less the margin, the
// engine says so once (level 0, whether the "AudioProcessor" log is on or
// not), after its name ("WebRTC_APM_" + the settings' name): "The echo
// delay is about N ms, near or past the 360 ms the echo canceller covers:
// an echo longer than that is not removed.", with " of the stream "S""
// after "delay" when the settings name the stream S. An echo close below
// the limit may be said of and still removed; none that is dropped goes
// unsaid, unless more lies between loudspeaker and microphone than the
// caller could see (the air of a room: about 3 ms a metre).
//
// Thread affinity: see IAudioProcessorEngine.h. The echo decision, the
// reset and invalid-frame counts and the echo delay may be read from any
// thread; SetEchoDelayMs may come from any thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "aec/AudioProcessorEngineImpl.h"
#include "aec/WebRtcLibraryConfig.h"

namespace webrtc {
class AudioProcessing;
}

namespace Media::AudioProcessing {

// The text of a library error code (-1 "Unspecified error" to -13 "Bad
// stream parameter warning"); empty for 0 and every other code.
std::wstring ErrorCodeToText(int code);

class AudioProcessorEngineWebRTC : public AudioProcessorEngineImpl {
 public:
  explicit AudioProcessorEngineWebRTC(const AudioProcessorSettings& settings);
  ~AudioProcessorEngineWebRTC() override;

  ErrInfo Configure(const AudioProcessorSettings& settings) override;
  void Process(const float* const* capture, size_t captureChannels, const float* const* render,
               size_t renderChannels, float* const* output, size_t outputChannels) override;

  // Whether the echo detector found echo in the last processed frame (false
  // while the detector is off).
  bool IsEchoDetected() const { return echoDetected_.load(std::memory_order_relaxed); }
  // How often the library instance has been replaced (by the reset interval
  // or because its output stayed invalid).
  uint64_t GetResetCount() const { return resetCount_.load(std::memory_order_relaxed); }
  // Frames in which the library wrote samples that are not finite.
  uint64_t GetInvalidFrameCount() const { return invalidFrames_.load(std::memory_order_relaxed); }

  // Output invalid for this many frames in a row (a second) means a poisoned
  // instance. The exact-echo fault spoils at most a few tenths of a second
  // in a row.
  static constexpr uint32_t kStuckInvalidFrames = 100;
  // The largest stream delay library 0.3 trusts.
  static constexpr int32_t kMaxEchoDelayMs = 499;
  // The longest echo delay library 0.3 cancels (measured: 20 dB and more up
  // to 363 ms, 4-11 dB from 364 ms on).
  static constexpr int32_t kLongestCancelledEchoMs = 360;
  // How far the echo delay given may lie below the true one until the
  // caller says (SetEchoDelayUnseenMs): a delay above
  // kLongestCancelledEchoMs less the margin is said to be out of range.
  static constexpr int32_t kEchoDelayEstimateMarginMs = 10;

  void SetEchoDelayMs(int32_t ms) override;
  // Negative values count as 0.
  void SetEchoDelayUnseenMs(int32_t ms) override;
  int32_t GetEchoDelayUnseenMs() const { return unseenMs_.load(std::memory_order_relaxed); }
  // The stream delay handed to the library with the next frame (the first
  // frame of an instance hands it doubled).
  int32_t GetStreamDelayMs() const { return streamDelayMs_.load(std::memory_order_relaxed); }

 private:
  struct StreamShape {
    int sampleRate = 0;
    size_t channels = 0;
    size_t frames = 0;
  };
  static StreamShape ShapeOf(const media::AudioFormat& format);

  // Whether a frame of these channel counts can go to the library.
  bool FitsStreams(size_t captureChannels, size_t renderChannels, size_t outputChannels) const;
  // Silences the output samples that are not finite; false when the output
  // has now stayed invalid long enough that the instance was replaced.
  bool KeepFiniteSamples(float* const* channels, size_t count, size_t frames);
  // Replaces the library instance by a new one with the saved configuration.
  void ResetLibraryInstance();
  // Logs, once, an echo delay beyond what the canceller covers.
  void SayDelayBeyondRange();

  std::unique_ptr<webrtc::AudioProcessing> apm_;
  WebRtcLibraryConfig libraryConfig_;
  StreamShape capture_;
  StreamShape render_;
  // The library writes the output in the capture stream's shape: the output
  // format must have the capture rate and at least its channels.
  bool outputFitsCapture_ = false;
  std::atomic<int32_t> streamDelayMs_{0};
  // The echo delay as given, before it is kept within the library's range.
  std::atomic<int32_t> givenDelayMs_{0};
  // How far the given delay may lie below the true one.
  std::atomic<int32_t> unseenMs_{kEchoDelayEstimateMarginMs};
  // Whether the delay beyond the canceller's range has been logged.
  bool delayLimitSaid_ = false;
  // The stream that line names (the settings' streamName; set by Configure).
  std::wstring streamName_;
  // Whether the library instance has processed a frame since it was made or
  // initialised (its start-up takes the first frame's delay).
  bool instanceStarted_ = false;
  uint64_t lastResetMs_ = 0;
  std::atomic<bool> echoDetected_{false};
  std::atomic<uint64_t> resetCount_{0};
  std::atomic<uint64_t> invalidFrames_{0};
  uint32_t invalidRun_ = 0;
};

}  // namespace Media::AudioProcessing
