/*
 * Gives engines their shared frame handling: copying capture to output, deciding whether a frame
 * needs processing at all, and timing it. An engine's Process asks TryBypass first; true means the
 * output is already dealt with, false leaves the work to the engine. The silence count carries
 * over from frame to frame, so TryBypass belongs once in each frame. The vector versions only
 * unpack their tables and call the virtual pointer versions.
 */
#include "aec/AudioProcessorEngineImpl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/HighResClock.h"
#include "core/IDebugLog.h"
#include "diag/Environment.h"

namespace Media::AudioProcessing {

namespace {

std::shared_ptr<IDebugLog> ProcessDebugLog() {
  cmn::SharedInstance<EnvironmentCommon> environment;
  return environment.Get()->GetDebugLog();
}

// A counter of 10,000,000 ticks a second gives 0.1. A frequency of 0 gives 1.0 instead of a
// division by zero.
double MicrosecondsPerTick() {
  const uint64_t frequency = os::GetPerfFrequency();
  return frequency != 0 ? 1'000'000.0 / static_cast<double>(frequency) : 1.0;
}

// A channel is digital silence when its first sample truncates to 0 and
// every sample equals the first bit for bit: one comparison of the channel
// against itself shifted by one sample. (A NaN or infinite first sample is
// sound, not silence.)
bool IsSilentChannel(const float* samples, size_t count) {
  // The check for an empty channel also keeps count - 1 below from wrapping to a huge length.
  if (samples == nullptr || count == 0) return false;
  // Written as a negated "less than" because a comparison with NaN is false: NaN leaves here as
  // sound, which "fabs >= 1" would let through. A channel holding 0.5 throughout still counts as
  // silent.
  if (!(std::fabs(samples[0]) < 1.0f)) return false;
  return std::memcmp(samples, samples + 1, (count - 1) * sizeof(float)) == 0;
}

}  // namespace

// Members are initialised in the order the header declares them, so frameLengthMs_ must stay
// declared before silentFrameLimit_, which divides by it. A detection period of 1000 ms with 10 ms
// frames gives a limit of 100 frames.
AudioProcessorEngineImpl::AudioProcessorEngineImpl(const std::wstring& engineName, EngineType engineType,
                                                   const AudioProcessorInfo& info)
    : info_(info),
      engineName_(engineName),
      prefix_(engineName + L": "),
      debugLog_(ProcessDebugLog()),
      durationStatistics_(L"STATISTICS: " + engineName + L".Dur (mks)"),
      frameLengthMs_(GetFrameLengthMs(engineType)),
      silentFrameLimit_(frameLengthMs_ > 0 ? info.detectionPeriodMs / frameLengthMs_ : 0) {
  logEnabled_ = debugLog_ && debugLog_->IsLogEnabled(L"AudioProcessor");
  durationStatistics_.Init(1, MicrosecondsPerTick());
}

AudioProcessorEngineImpl::~AudioProcessorEngineImpl() = default;

ErrInfo AudioProcessorEngineImpl::Configure(const AudioProcessorSettings&) {
  ERRINFO(ei);
  return ei.SetAppError(L"Audio processor engine is not implemented");
}

// The product is formed in 64 bits and divided last, so 44100 Hz at 10 ms gives exactly 441; 11025
// Hz gives 110, rounded down.
size_t AudioProcessorEngineImpl::FrameSamples(const media::AudioFormat& format) const {
  // The engine type's frame length, not the settings' field: the processor
  // sizes its buffers by it.
  const int64_t samples = int64_t(format.GetSampleFreq()) * frameLengthMs_ / 1000;
  return samples > 0 ? size_t(samples) : 0;
}

// The output comes first here, unlike in ProcessVectors. Both parameters have the same type, so
// swapped arguments would compile and overwrite the capture.
void AudioProcessorEngineImpl::PassThroughVectors(const std::vector<float*>& output,
                                                  const std::vector<float*>& input) {
  PassThrough(output.data(), output.size(), input.data(), input.size());
}

void AudioProcessorEngineImpl::PassThrough(float* const* output, size_t outputChannels, const float* const* input,
                                           size_t inputChannels) {
  // Each stream's buffers hold a frame at their own rate.
  const size_t frames = std::min(FrameSamples(info_.captureFormat), FrameSamples(info_.outputFormat));
  if (outputChannels == 0 || inputChannels == 0 || frames == 0 || output == nullptr || input == nullptr) return;
  // Only the first channel pointers are compared, so a caller working in place must share every
  // channel.
  if (output[0] == input[0]) return;  // processing in place
  // Stereo folds to the mean: 0.6 and 0.2 give 0.4. A pair not listed here, such as 6 to 2, leaves
  // the output as it was.
  if (outputChannels == inputChannels) {
    for (size_t c = 0; c < outputChannels; ++c) std::copy_n(input[c], frames, output[c]);
  } else if (outputChannels == 2 && inputChannels == 1) {
    std::copy_n(input[0], frames, output[0]);
    std::copy_n(input[0], frames, output[1]);
  } else if (outputChannels == 1 && inputChannels == 2) {
    for (size_t i = 0; i < frames; ++i) output[0][i] = (input[0][i] + input[1][i]) * 0.5f;
  }
}

void AudioProcessorEngineImpl::ProcessVectors(const std::vector<float*>& capture, const std::vector<float*>& render,
                                              const std::vector<float*>& output) {
  Process(capture.data(), capture.size(), render.data(), render.size(), output.data(), output.size());
}

void AudioProcessorEngineImpl::Process(const float* const*, size_t, const float* const*, size_t, float* const*,
                                       size_t) {}

bool AudioProcessorEngineImpl::TryBypass(const float* const* capture, size_t captureChannels, const float* const*,
                                         size_t, float* const* output, size_t outputChannels) {
  if (!info_.echoDetector && !info_.echoCanceller && !info_.noiseSuppression && !info_.gainController &&
      !info_.transientSuppression) {
    PassThrough(output, outputChannels, capture, captureChannels);
    return true;
  }
  if (!info_.silenceDetector) return false;

  const size_t frames = FrameSamples(info_.captureFormat);
  // One silent channel is enough to make the frame count as silent, so the search stops at the
  // first.
  bool anySilent = false;
  for (size_t c = 0; c < captureChannels && capture != nullptr && !anySilent; ++c) {
    anySilent = IsSilentChannel(capture[c], frames);
  }
  // A single frame with sound restarts the count, so processing resumes with that very frame.
  if (!anySilent) {
    silentFrames_ = 0;
    return false;
  }
  ++silentFrames_;
  // With a limit of 100, the first 100 silent frames are still processed and the 101st is the
  // first one bypassed.
  if (int64_t(silentFrames_) > silentFrameLimit_) {
    PassThrough(output, outputChannels, capture, captureChannels);
    return true;
  }
  return false;
}

bool AudioProcessorEngineImpl::TryBypassVectors(const std::vector<float*>& capture,
                                                const std::vector<float*>& render,
                                                const std::vector<float*>& output) {
  return TryBypass(capture.data(), capture.size(), render.data(), render.size(), output.data(), output.size());
}

void AudioProcessorEngineImpl::BeginMeasure() {
  if (logEnabled_) durationStatistics_.SetTimePoint(int64_t(os::GetPerfCounter()));
}

void AudioProcessorEngineImpl::EndMeasure() {
  if (!logEnabled_) return;
  // The time is added before the minute is checked, so the frame that crosses into a new minute
  // still belongs to the statistics written then.
  durationStatistics_.AddTimePoint(int64_t(os::GetPerfCounter()));
  if (minuteTrigger_.IsNewPeriod()) durationStatistics_.LogAndReset();
}

void AudioProcessorEngineImpl::LogLine(const std::wstring& text, int level) {
  if (logEnabled_ && debugLog_) debugLog_->WriteLevel(prefix_ + text, level);
}

// The log pointer needs its own check here, because logEnabled_, which is false without a log, is
// not consulted.
void AudioProcessorEngineImpl::LogNotice(const std::wstring& text, int level) {
  if (debugLog_) debugLog_->WriteLevel(prefix_ + text, level);
}

}  // namespace Media::AudioProcessing
