#include "aec/AudioProcessorAsync.h"

#include <chrono>
#include <utility>

#include "aec/AudioProcessorBufferSet.h"
#include "aec/IAudioProcessorEngine.h"
#include "brain/BackgroundWorker.h"

namespace Media::AudioProcessing {

namespace {

// How often a wait for the worker looks whether the worker still runs.
constexpr std::chrono::milliseconds kWorkerCheckPeriod{20};

// Whether the worker runs jobs: started, not stopped, and with threads (a
// pool started with none keeps its jobs queued). May block while the pool
// stops, so it is never asked with the gate's lock held: a stopping pool
// may be waiting for a job that waits for that lock.
bool WorkerRuns(const std::shared_ptr<os::BackgroundWorker>& worker) {
  return worker && worker->IsStarted() && worker->GetThreadCount() > 0;
}

}  // namespace

AudioProcessorAsync::AudioProcessorAsync(const AudioProcessorSettings& settings)
    : AudioProcessorAsync(settings, CreateEngine(settings.engineType, settings)) {}

AudioProcessorAsync::AudioProcessorAsync(const AudioProcessorSettings& settings,
                                         std::unique_ptr<IAudioProcessorEngine> engine)
    : AudioProcessorImpl(settings),
      fillSet_(std::make_unique<AudioProcessorBufferSet>(GetFrameLengthMs(), settings.captureFormat,
                                                         settings.outputFormat, settings.renderFormat)),
      workSet_(std::make_unique<AudioProcessorBufferSet>(GetFrameLengthMs(), settings.captureFormat,
                                                         settings.outputFormat, settings.renderFormat)),
      engine_(std::move(engine)) {}

AudioProcessorAsync::~AudioProcessorAsync() { Stop(); }

void AudioProcessorAsync::CancelJobLocked() {
  // The frame of the cancelled job still comes out, unprocessed.
  workSet_->PassThrough();
  gate_->activeJob = 0;
  idle_.store(true);
  gate_->idleChanged.notify_all();
}

void AudioProcessorAsync::WaitUntilIdle(std::unique_lock<std::mutex>& lock) {
  while (!idle_.load()) {
    if (gate_->idleChanged.wait_for(lock, kWorkerCheckPeriod, [this] { return idle_.load(); })) return;
    // A stopped worker keeps its queued jobs until it starts again.
    lock.unlock();
    const bool runs = WorkerRuns(settings_.worker);
    lock.lock();
    if (!runs && !idle_.load()) CancelJobLocked();
  }
}

void AudioProcessorAsync::SkipFrame() {
  fillSet_->PassThrough();
  settings_.worker->RegisterClient(L"BufferProcessingTimeout");
  skippedFrames_.fetch_add(1);
}

void AudioProcessorAsync::ProcessFrame() {
  fillSet_->ResetPositions();
  const std::shared_ptr<os::BackgroundWorker>& worker = settings_.worker;
  if (!worker || !engine_) {
    std::swap(fillSet_, workSet_);
    fillSet_->ResetPositions();
    workSet_->PassThrough();
    return;
  }

  if (settings_.skipFrameWhenBusy && !idle_.load()) {
    if (WorkerRuns(worker)) {
      SkipFrame();
      return;
    }
    // The worker stopped with the job in its queue; it will not run it.
    std::lock_guard<std::mutex> lock(gate_->mutex);
    if (!idle_.load()) CancelJobLocked();
  }

  std::unique_lock<std::mutex> lock(gate_->mutex);
  WaitUntilIdle(lock);
  std::swap(fillSet_, workSet_);
  fillSet_->ResetPositions();
  const uint64_t ticket = ++lastTicket_;
  gate_->activeJob = ticket;
  idle_.store(false);
  AudioProcessorBufferSet* const set = workSet_.get();
  // The job reaches the processor only while its ticket is active, which
  // the processor's Stop and destructor end under the same lock.
  const bool queued = worker->AddWorkflow(this, [gate = gate_, this, ticket, set] {
    std::lock_guard<std::mutex> jobLock(gate->mutex);
    if (gate->activeJob != ticket) return;
    set->Process(*engine_);
    gate->activeJob = 0;
    idle_.store(true);
    gate->idleChanged.notify_all();
  });
  if (!queued) {
    gate_->activeJob = 0;
    idle_.store(true);
    workSet_->PassThrough();
    refusedFrames_.fetch_add(1);
  }
}

ErrInfo AudioProcessorAsync::Configure(const AudioProcessorSettings& settings) {
  ERRINFO(ei);
  std::unique_lock<std::mutex> lock(gate_->mutex);
  WaitUntilIdle(lock);
  if (!workSet_->IsBuiltFor(settings.captureFormat, settings.outputFormat, settings.renderFormat)) {
    fillSet_ = std::make_unique<AudioProcessorBufferSet>(GetFrameLengthMs(), settings.captureFormat,
                                                         settings.outputFormat, settings.renderFormat);
    workSet_ = std::make_unique<AudioProcessorBufferSet>(GetFrameLengthMs(), settings.captureFormat,
                                                         settings.outputFormat, settings.renderFormat);
  }
  if (engine_) return engine_->Configure(settings);
  return ei;
}

void AudioProcessorAsync::Stop() {
  if (WorkerRuns(settings_.worker)) settings_.worker->Wait(this);
  std::lock_guard<std::mutex> lock(gate_->mutex);
  // Still busy only when the worker stopped before it ran the job.
  if (!idle_.load()) CancelJobLocked();
}

// The engine keeps the delay in an atomic: no need to wait for the frame in
// work.
void AudioProcessorAsync::SetEchoDelayMs(int32_t ms) {
  if (engine_) engine_->SetEchoDelayMs(ms);
}

void AudioProcessorAsync::SetEchoDelayUnseenMs(int32_t ms) {
  if (engine_) engine_->SetEchoDelayUnseenMs(ms);
}

DurationStatistics* AudioProcessorAsync::GetDurationStatistics() {
  return engine_ ? engine_->GetDurationStatistics() : nullptr;
}

}  // namespace Media::AudioProcessing
