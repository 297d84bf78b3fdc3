/*
 * Processes each frame inside the push that completes it. Pushes fill a single buffer set through
 * FillSet; ProcessFrame rewinds that set and runs the engine on it, or passes the audio through
 * when there is no engine. Configure replaces the set just when a format differs.
 */
#include "aec/AudioProcessorSync.h"

#include "aec/AudioProcessorBufferSet.h"
#include "aec/IAudioProcessorEngine.h"

namespace Media::AudioProcessing {

AudioProcessorSync::AudioProcessorSync(const AudioProcessorSettings& settings)
    : AudioProcessorSync(settings, CreateEngine(settings.engineType, settings)) {}

// Configure is virtual, but called from a constructor it runs this class's version; engine_ is
// already in place by then.
AudioProcessorSync::AudioProcessorSync(const AudioProcessorSettings& settings,
                                       std::unique_ptr<IAudioProcessorEngine> engine)
    : AudioProcessorImpl(settings), engine_(std::move(engine)) {
  // A failure is logged when the unchecked result goes.
  Configure(settings);
}

AudioProcessorSync::~AudioProcessorSync() = default;

ErrInfo AudioProcessorSync::Configure(const AudioProcessorSettings& settings) {
  ERRINFO(ei);
  // Without an engine, GetSettings keeps reporting the options given at construction, while the
  // set below still follows new formats.
  if (engine_) settings_.CopyProcessingOptions(settings);
  if (!set_ || !set_->IsBuiltFor(settings.captureFormat, settings.outputFormat, settings.renderFormat)) {
    set_ = std::make_unique<AudioProcessorBufferSet>(GetFrameLengthMs(), settings.captureFormat,
                                                     settings.outputFormat, settings.renderFormat);
  }
  if (engine_) return engine_->Configure(settings);
  return ei;
}

void AudioProcessorSync::ProcessFrame() {
  if (!set_) return;
  // PushBuffers gives the set no offset, so the set's own positions must go back before the next
  // frame is pushed.
  set_->ResetPositions();
  if (engine_) {
    set_->Process(*engine_);
  } else {
    set_->PassThrough();
  }
}

void AudioProcessorSync::SetEchoDelayMs(int32_t ms) {
  if (engine_) engine_->SetEchoDelayMs(ms);
}

void AudioProcessorSync::SetEchoDelayUnseenMs(int32_t ms) {
  if (engine_) engine_->SetEchoDelayUnseenMs(ms);
}

DurationStatistics* AudioProcessorSync::GetDurationStatistics() {
  return engine_ ? engine_->GetDurationStatistics() : nullptr;
}

}  // namespace Media::AudioProcessing
