#pragma once
// The asynchronous audio processor: each full frame goes to a background
// worker while the caller fills a second frame, so the caller's thread (an
// audio device's data thread) never runs the engine. The output of a frame
// reaches the caller two frames (20 ms) late.
//
// Two buffer sets alternate: the fill set takes the caller's pushes, the
// work set holds the frame in work. At a frame boundary, an idle processor
// exchanges them and hands the work set to the worker. A processor whose
// worker is still busy either waits for it (skipFrameWhenBusy false) or
// passes the new frame through unprocessed in the fill set and counts a
// "BufferProcessingTimeout" on the worker; the frame in work is delivered
// when the worker is done, so every frame comes out once, processed or
// passed through (a skipped frame before the one that was in work).
//
// Without a worker or an engine every frame is passed through. A frame the
// worker refuses (it is stopped or stopping) is passed through and the
// processor stays idle. A job left queued in a worker that stopped before
// running it is cancelled (its frame is passed through): waits for the
// worker end when it has stopped, and the job does nothing if it runs later
// (even after the processor has gone). A pool started without threads
// counts as stopped. Nothing here waits for ever on a worker that does not
// run.
//
// Failures: Configure returns the engine's failure.
//
// Thread affinity: pushes and ProcessFrame come from one thread at a time;
// Configure, Stop and destruction may come from another thread but not
// during a push. The mutex guards the idle flag, the exchange of the sets
// and the hand-over; the worker's job holds it while it processes, so
// Configure never changes sets or the engine while a frame is in work.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "aec/AudioProcessorImpl.h"

namespace Media::AudioProcessing {

class AudioProcessorAsync : public AudioProcessorImpl {
 public:
  explicit AudioProcessorAsync(const AudioProcessorSettings& settings);
  // With the engine given by the caller (null for none) in place of the one
  // the settings' engine type makes.
  AudioProcessorAsync(const AudioProcessorSettings& settings, std::unique_ptr<IAudioProcessorEngine> engine);
  // Waits for the worker's jobs of this processor (as Stop).
  ~AudioProcessorAsync() override;

  ErrInfo Configure(const AudioProcessorSettings& settings) override;
  // Returns when the worker has no job of this processor, or has stopped.
  void Stop() override;
  void ProcessFrame() override;
  void SetEchoDelayMs(int32_t ms) override;
  void SetEchoDelayUnseenMs(int32_t ms) override;
  DurationStatistics* GetDurationStatistics() override;

  IAudioProcessorEngine* GetEngine() const { return engine_.get(); }
  // True while no frame is in work.
  bool IsIdle() const { return idle_.load(); }
  // Frames passed through because the worker was busy, and because it
  // refused them.
  uint64_t GetSkippedFrameCount() const { return skippedFrames_.load(); }
  uint64_t GetRefusedFrameCount() const { return refusedFrames_.load(); }

 protected:
  AudioProcessorBufferSet* FillSet() override { return fillSet_.get(); }

 private:
  // The part the worker's jobs share with the processor: a job outlives it
  // when a stopped worker keeps it queued. `activeJob` is the ticket of the
  // job in work (0 for none); a job whose ticket is no longer active does
  // nothing.
  struct JobGate {
    std::mutex mutex;
    std::condition_variable idleChanged;
    uint64_t activeJob = 0;
  };

  // Waits, holding the gate's lock, until no frame is in work. When the
  // worker has stopped (or is gone) meanwhile, its job is cancelled.
  void WaitUntilIdle(std::unique_lock<std::mutex>& lock);
  // Marks the processor idle and the job in work cancelled; its frame is
  // passed through. Lock held.
  void CancelJobLocked();
  // The frame just filled is passed through in the fill set.
  void SkipFrame();

  std::atomic<bool> idle_{true};
  const std::shared_ptr<JobGate> gate_ = std::make_shared<JobGate>();
  uint64_t lastTicket_ = 0;  // guarded by the gate's mutex
  std::unique_ptr<AudioProcessorBufferSet> fillSet_;
  std::unique_ptr<AudioProcessorBufferSet> workSet_;
  std::unique_ptr<IAudioProcessorEngine> engine_;
  std::atomic<uint64_t> skippedFrames_{0};
  std::atomic<uint64_t> refusedFrames_{0};
};

}  // namespace Media::AudioProcessing
