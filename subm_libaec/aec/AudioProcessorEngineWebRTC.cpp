/*
 * Runs 10 ms frames through a WebRTC audio-processing instance. Configure turns the settings into
 * stream shapes and a library configuration, and Process relies on both for each frame it does not
 * bypass: it replaces an instance whose interval has passed, sets the delay, feeds render and then
 * capture, and cleans the output of invalid samples. Configure and Process share this state, but
 * only Configure takes the mutex, so the two must not overlap. The echo delay and its margin are
 * atomics and may change between frames.
 */
#include "aec/AudioProcessorEngineWebRTC.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <cmath>

#include "aec/VastrelEchoControlFactory.h"
#include "core/FormatW.h"
#include "diag/StatisticsClock.h"

namespace Media::AudioProcessing {

std::wstring ErrorCodeToText(int code) {
  switch (code) {
    case -1: return L"Unspecified error";
    case -2: return L"Creation failed";
    case -3: return L"Unsupported component";
    case -4: return L"Unsupported function";
    case -5: return L"Null pointer";
    case -6: return L"Bad parameter";
    case -7: return L"Bad sample rate";
    case -8: return L"Bad data length";
    case -9: return L"Bad number channel";
    case -10: return L"File error";
    case -11: return L"Stream parameter not set";
    case -12: return L"Not enabled";
    case -13: return L"Bad stream parameter warning";
    default: return std::wstring();
  }
}

// An unusable rate or channel count stays 0 in the shape, and FitsStreams later refuses such a
// stream. 48000 Hz gives 480 samples a frame.
AudioProcessorEngineWebRTC::StreamShape AudioProcessorEngineWebRTC::ShapeOf(const media::AudioFormat& format) {
  StreamShape shape;
  // Rates and channel counts beyond int are no streams the library takes;
  // they are kept out of its int parameters.
  if (format.GetSampleFreq() <= uint32_t(INT32_MAX / 10)) shape.sampleRate = int(format.GetSampleFreq());
  shape.channels = format.GetNumChans() <= uint32_t(INT32_MAX) ? format.GetNumChans() : 0;
  shape.frames = size_t(shape.sampleRate) * 10 / 1000;
  return shape;
}

// The instance is made before Configure runs, because Configure refuses to work without one.
// Called from a constructor, the virtual Configure resolves to this class's version.
AudioProcessorEngineWebRTC::AudioProcessorEngineWebRTC(const AudioProcessorSettings& settings)
    : AudioProcessorEngineImpl(L"WebRTC_APM_" + settings.name, EngineType::WebRTC3, settings),
      capture_(ShapeOf(settings.captureFormat)),
      render_(ShapeOf(settings.renderFormat)) {
  libraryConfig_ = MakeLibraryConfig(settings);
  VastrelEchoControlFactory factory;
  apm_ = factory.Create();
  if (apm_) ApplyLibraryConfig(*apm_, libraryConfig_, nullptr);
  // A failure is logged when the unchecked result goes.
  Configure(settings);
}

// Defined here because the header only declares webrtc::AudioProcessing, and the unique_ptr needs
// the full type to delete it.
AudioProcessorEngineWebRTC::~AudioProcessorEngineWebRTC() = default;

ErrInfo AudioProcessorEngineWebRTC::Configure(const AudioProcessorSettings& settings) {
  ERRINFO(ei);
  std::lock_guard<std::mutex> lock(configureMutex_);
  capture_ = ShapeOf(settings.captureFormat);
  render_ = ShapeOf(settings.renderFormat);
  const StreamShape output = ShapeOf(settings.outputFormat);
  outputFitsCapture_ = output.sampleRate == capture_.sampleRate && output.channels >= capture_.channels;

  if (!apm_) return ei.SetAppError(ErrorCodeToText(webrtc::AudioProcessing::kCreationFailedError));
  webrtc::ProcessingConfig streams;
  streams.input_stream() = webrtc::StreamConfig(capture_.sampleRate, int(capture_.channels));
  streams.output_stream() = webrtc::StreamConfig(capture_.sampleRate, int(output.channels));
  streams.reverse_input_stream() = webrtc::StreamConfig(render_.sampleRate, int(render_.channels));
  streams.reverse_output_stream() = webrtc::StreamConfig(render_.sampleRate, int(output.channels));
  const int initCode = apm_->Initialize(streams);
  // After a refusal here the saved library configuration, the echo delay and the reset clock stay
  // as they were.
  if (initCode < 0) return ei.SetAppError(ErrorCodeToText(initCode));

  const WebRtcLibraryConfig config = MakeLibraryConfig(settings);
  // The result is held back until the end: the instance has already been initialised for the new
  // streams, so the saved state must follow it even when the options are refused.
  const int applyCode = ApplyLibraryConfig(*apm_, config, &streams);
  libraryConfig_ = config;
  SetEchoDelayMs(settings.echoDelayMs);
  // The initialised instance starts its far-end buffer afresh, so its next frame counts as a first
  // frame again. The range notice may also be given once more for the new settings.
  instanceStarted_ = false;
  delayLimitSaid_ = false;
  info_.name = settings.name;
  streamName_ = settings.streamName;
  info_.outputFormat = settings.outputFormat;
  info_.CopyProcessingOptions(settings);
  lastResetMs_ = diag::StatSteadyMs();
  if (applyCode < 0) return ei.SetAppError(ErrorCodeToText(applyCode));
  return ei;
}

// Capture and render counts must match exactly, while the output may have more channels: mono
// capture fits a stereo output, stereo capture does not fit a mono one.
bool AudioProcessorEngineWebRTC::FitsStreams(size_t captureChannels, size_t renderChannels,
                                             size_t outputChannels) const {
  return outputFitsCapture_ && capture_.channels != 0 && capture_.frames != 0 && render_.channels != 0 &&
         render_.frames != 0 && captureChannels == capture_.channels && renderChannels == render_.channels &&
         outputChannels >= capture_.channels;
}

void AudioProcessorEngineWebRTC::Process(const float* const* capture, size_t captureChannels,
                                         const float* const* render, size_t renderChannels, float* const* output,
                                         size_t outputChannels) {
  BeginMeasure();
  if (!TryBypass(capture, captureChannels, render, renderChannels, output, outputChannels)) {
    if (!apm_ || !FitsStreams(captureChannels, renderChannels, outputChannels)) {
      PassThrough(output, outputChannels, capture, captureChannels);
    } else {
      if (info_.resetIntervalSeconds > 0) {
        const uint64_t now = diag::StatSteadyMs();
        // The first test keeps the unsigned difference from wrapping if the clock reads earlier
        // than the last reset. Whole seconds are compared, so an interval of 60 replaces the
        // instance at 61,000 ms, not at 60,999.
        if (now >= lastResetMs_ && (now - lastResetMs_) / 1000 > uint64_t(info_.resetIntervalSeconds)) {
          ResetLibraryInstance();
          lastResetMs_ = now;
        }
      }
      const webrtc::StreamConfig captureShape(capture_.sampleRate, int(capture_.channels));
      const webrtc::StreamConfig renderShape(render_.sampleRate, int(render_.channels));
      const int32_t delay = GetStreamDelayMs();
      SayDelayBeyondRange();
      // A delay of 120 ms is handed over as 240 on the first frame and as 120 afterwards; 300 ms
      // would double to 600 and is cut to 499.
      apm_->set_stream_delay_ms(instanceStarted_ ? delay : std::min(2 * delay, kMaxEchoDelayMs));
      instanceStarted_ = true;
      // Render goes first so that the canceller knows this frame's far end before it sees the
      // capture. The output serves as its target only until ProcessStream writes the processed
      // capture over it, so the two calls must keep this order.
      int code = apm_->ProcessReverseStream(render, renderShape, captureShape, output);
      if (code < 0) LogLine(L"Failed to filter the audio: " + ErrorCodeToText(code) + L".", 0);
      code = apm_->ProcessStream(capture, captureShape, captureShape, output);
      if (code < 0) LogLine(L"Failed to process the audio: " + ErrorCodeToText(code) + L".", 0);
      // False means the instance has just been replaced. The new one has processed nothing, so it
      // is not asked for an echo decision; the measurement still has to be closed before leaving.
      if (!KeepFiniteSamples(output, capture_.channels, capture_.frames)) {
        EndMeasure();
        return;
      }
      // With the detector or canceller off, or in mobile mode, the library is not asked and the
      // decision is stored as false.
      const bool detecting = libraryConfig_.echoDetector && libraryConfig_.echoCanceller && !libraryConfig_.mobileMode;
      echoDetected_.store(detecting && apm_->echo_cancellation()->stream_has_echo(), std::memory_order_relaxed);
    }
  }
  EndMeasure();
}

// Two values are kept: 600 ms reaches the library as 499, while SayDelayBeyondRange still sees the
// 600 it has to report.
void AudioProcessorEngineWebRTC::SetEchoDelayMs(int32_t ms) {
  givenDelayMs_.store(ms, std::memory_order_relaxed);
  streamDelayMs_.store(std::clamp(ms, 0, kMaxEchoDelayMs), std::memory_order_relaxed);
}

void AudioProcessorEngineWebRTC::SetEchoDelayUnseenMs(int32_t ms) {
  unseenMs_.store(std::max(ms, 0), std::memory_order_relaxed);
}

// With a margin of 10 ms the limit is 350: a delay of 350 stays quiet and 351 is reported. With 40
// ms unseen, 321 is the first one reported.
void AudioProcessorEngineWebRTC::SayDelayBeyondRange() {
  if (delayLimitSaid_ || !libraryConfig_.echoCanceller || libraryConfig_.mobileMode) return;
  const int32_t given = givenDelayMs_.load(std::memory_order_relaxed);
  // The delay given runs below the true one by what its estimate cannot
  // see: an echo just past the range comes with a delay within it.
  if (int64_t(given) <= int64_t(kLongestCancelledEchoMs) - unseenMs_.load(std::memory_order_relaxed)) return;
  // Only Configure clears this flag, so replacing the instance does not repeat the notice.
  delayLimitSaid_ = true;
  const std::wstring of = streamName_.empty() ? std::wstring() : L" of the stream \"" + streamName_ + L"\"";
  LogNotice(cmn::FormatW(L"The echo delay%ls is about %d ms, near or past the %d ms the echo canceller covers: an "
                         L"echo longer than that is not removed.",
                         of, given, kLongestCancelledEchoMs),
            0);
}

// Leaves lastResetMs_ to its callers, which both set it so that the interval runs from the
// replacement. The old instance is released before the new one is created, so the two never exist
// side by side.
void AudioProcessorEngineWebRTC::ResetLibraryInstance() {
  if (!apm_) return;
  LogLine(info_.name + L"AEC Monitor: Triggering AUTO-RESET.", 3);
  apm_.reset();
  VastrelEchoControlFactory factory;
  apm_ = factory.Create();
  // The new instance takes its stream formats from the next frame.
  if (apm_) ApplyLibraryConfig(*apm_, libraryConfig_, nullptr);
  instanceStarted_ = false;
  resetCount_.fetch_add(1, std::memory_order_relaxed);
}

bool AudioProcessorEngineWebRTC::KeepFiniteSamples(float* const* channels, size_t count, size_t frames) {
  bool valid = true;
  for (size_t c = 0; c < count; ++c) {
    for (size_t i = 0; i < frames; ++i) {
      if (!std::isfinite(channels[c][i])) {
        // Only the invalid sample is silenced; its finite neighbours keep their values.
        channels[c][i] = 0.0f;
        valid = false;
      }
    }
  }
  if (valid) {
    invalidRun_ = 0;
    return true;
  }
  invalidFrames_.fetch_add(1, std::memory_order_relaxed);
  // The increment happens after the comparison, so only the first frame of a run is logged. The
  // 99th invalid frame in a row still returns true, and the 100th replaces the instance.
  if (invalidRun_++ == 0) LogLine(L"The library produced invalid samples; they are silenced.", 3);
  if (invalidRun_ < kStuckInvalidFrames) return true;
  LogLine(L"The library's output stayed invalid; the instance is replaced.", 0);
  ResetLibraryInstance();
  // Restarting the clock and the run gives the new instance its full interval and another 100
  // invalid frames before it is replaced in turn.
  lastResetMs_ = diag::StatSteadyMs();
  invalidRun_ = 0;
  return false;
}

}  // namespace Media::AudioProcessing
