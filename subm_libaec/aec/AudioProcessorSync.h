#pragma once
// The synchronous audio processor: each full frame is processed at once on
// the caller's thread, so the output of a frame reaches the caller while the
// next frame is pushed (one frame, 10 ms, late).
//
// Life cycle: made from settings (it makes its engine and configures itself
// once), configured again when formats or options change, fed by pushes,
// destroyed. Stop does nothing.
//
// Failures: Configure returns the engine's failure; the frames are then
// processed with whatever configuration the engine kept. Without an engine
// every frame is passed through.
//
// Thread affinity: no lock; the caller serialises Configure, pushes, Stop
// and destruction.

#include <memory>

#include "aec/AudioProcessorImpl.h"

namespace Media::AudioProcessing {

class AudioProcessorSync : public AudioProcessorImpl {
 public:
  explicit AudioProcessorSync(const AudioProcessorSettings& settings);
  // With the engine given by the caller (null for none) in place of the one
  // the settings' engine type makes.
  AudioProcessorSync(const AudioProcessorSettings& settings, std::unique_ptr<IAudioProcessorEngine> engine);
  ~AudioProcessorSync() override;

  ErrInfo Configure(const AudioProcessorSettings& settings) override;
  void Stop() override {}
  void ProcessFrame() override;
  void SetEchoDelayMs(int32_t ms) override;
  void SetEchoDelayUnseenMs(int32_t ms) override;
  DurationStatistics* GetDurationStatistics() override;

  IAudioProcessorEngine* GetEngine() const { return engine_.get(); }

 protected:
  AudioProcessorBufferSet* FillSet() override { return set_.get(); }

 private:
  std::unique_ptr<AudioProcessorBufferSet> set_;
  std::unique_ptr<IAudioProcessorEngine> engine_;
};

}  // namespace Media::AudioProcessing
