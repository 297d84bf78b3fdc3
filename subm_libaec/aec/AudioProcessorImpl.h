#pragma once
// The part the synchronous and asynchronous audio processors share: the
// settings copy and the counting of pushed milliseconds into frames. A push
// takes at most what completes the current frame; a completed frame goes to
// ProcessFrame.
//
// Thread affinity: as IAudioProcessor.h; no lock here.

#include <cstdint>
#include <memory>

#include "aec/AudioProcessorSettings.h"
#include "aec/IAudioProcessor.h"

namespace Media::AudioProcessing {

class AudioProcessorBufferSet;
class IAudioProcessorEngine;

// A new engine for the type: the WebRTC engine for WebRTC3, made from the
// settings; null for every other type.
std::unique_ptr<IAudioProcessorEngine> CreateEngine(EngineType type, const AudioProcessorSettings& settings);

class AudioProcessorImpl : public IAudioProcessor {
 public:
  uint32_t PushSamples(const float* const* capture, uint32_t captureChannels, const float* const* render,
                       uint32_t renderChannels, float* const* output, uint32_t outputChannels,
                       uint32_t ms) override;
  uint32_t PushBuffers(const std::shared_ptr<media::AudioBuffer>& capture,
                       const std::shared_ptr<media::AudioBuffer>& render,
                       const std::shared_ptr<media::AudioBuffer>& output, uint32_t ms) override;
  const AudioProcessorSettings& GetSettings() const override { return settings_; }

  // Milliseconds of the current frame pushed so far.
  int32_t GetFillMs() const { return fillMs_; }
  int32_t GetFrameLengthMs() const { return frameLengthMs_; }

 protected:
  explicit AudioProcessorImpl(const AudioProcessorSettings& settings);

  // The set that takes the caller's pushes.
  virtual AudioProcessorBufferSet* FillSet() = 0;

  AudioProcessorSettings settings_;

 private:
  // Milliseconds of this push, counted into the frame; runs ProcessFrame
  // when the frame is full.
  uint32_t Take(uint32_t ms);
  void Count(uint32_t taken);

  int32_t fillMs_ = 0;
  const int32_t frameLengthMs_;
};

}  // namespace Media::AudioProcessing
