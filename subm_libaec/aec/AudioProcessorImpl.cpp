/*
 * Cuts the caller's pushes at frame boundaries. Both push methods ask Take how much still fits,
 * hand that part to the fill set, then let Count advance the shared fill position and run
 * ProcessFrame once the frame is complete. PushSamples passes the position as its offset, so Count
 * must come after the set's call.
 */
#include "aec/AudioProcessorImpl.h"

#include <algorithm>

#include "aec/AudioProcessorBufferSet.h"
#include "aec/AudioProcessorEngineWebRTC.h"

namespace Media::AudioProcessing {

std::unique_ptr<IAudioProcessorEngine> CreateEngine(EngineType type, const AudioProcessorSettings& settings) {
  if (type == EngineType::WebRTC3) return std::make_unique<AudioProcessorEngineWebRTC>(settings);
  return nullptr;
}

AudioProcessorImpl::AudioProcessorImpl(const AudioProcessorSettings& settings)
    : settings_(settings), frameLengthMs_(AudioProcessing::GetFrameLengthMs(settings.engineType)) {}

uint32_t AudioProcessorImpl::Take(uint32_t ms) {
  // With 10 ms frames and 7 ms filled, a push of 5 takes 3 and leaves 2 for the caller's next
  // push.
  return std::min<uint32_t>(ms, uint32_t(frameLengthMs_ - fillMs_));
}

void AudioProcessorImpl::Count(uint32_t taken) {
  fillMs_ += int32_t(taken);
  if (fillMs_ >= frameLengthMs_) {
    // Cleared before ProcessFrame, so the derived class already sees an empty new frame.
    fillMs_ = 0;
    ProcessFrame();
  }
}

uint32_t AudioProcessorImpl::PushSamples(const float* const* capture, uint32_t, const float* const* render, uint32_t,
                                         float* const* output, uint32_t, uint32_t ms) {
  const uint32_t taken = Take(ms);
  if (taken == 0) return 0;
  if (AudioProcessorBufferSet* set = FillSet()) set->PushSamples(capture, render, output, uint32_t(fillMs_), taken);
  Count(taken);
  return taken;
}

uint32_t AudioProcessorImpl::PushBuffers(const std::shared_ptr<media::AudioBuffer>& capture,
                                         const std::shared_ptr<media::AudioBuffer>& render,
                                         const std::shared_ptr<media::AudioBuffer>& output, uint32_t ms) {
  const uint32_t taken = Take(ms);
  if (taken == 0) return 0;
  if (AudioProcessorBufferSet* set = FillSet()) set->PushBuffers(capture, render, output, taken);
  Count(taken);
  return taken;
}

}  // namespace Media::AudioProcessing
