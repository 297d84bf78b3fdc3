#pragma once
// Media::RtpAudioClient: the emulated panel's audio path. It joins a capture
// device and a playback device of the process-wide audio system, an RTP
// transceiver (Network::RtpStretchTransceiver) that sends the captured audio
// to the server and delivers the received audio for playback, and an
// optional echo-cancelling audio processor that cleans the captured audio
// with the played audio as its echo reference. The emulator hands it
// devices, queue sizes, processor settings, mutes, gains and the RTP
// parameters the server sends; the client decides what to initialise,
// start, stop or restart when any of them change, and reports the state of
// each direction through the state callbacks.
//
// Life cycle: construction makes the network manager, the transceiver and
// the processor's background worker; nothing exists on the device side until
// ResetRtp (or a later setter) initialises a direction: none -> created and
// initialised (InitCapture / InitPlayback) -> started (CheckStart...) ->
// stopped (StopAudio, StopAll) -> started again or replaced by the next
// initialisation. Destruction runs StopAll(true) and releases the devices,
// the processor, the transceiver and then the network manager.
//
// Failure promises: fallible operations return ErrInfo application errors
// with fixed texts ("Can't reset RTP: got incomplete ClientRtpParams from
// server", "InitCapture error: ..."); the client logs none of them itself
// (the one failure it does not return, the transceiver's, is logged below).
// A direction whose initialisation failed reports the error through its state
// callback and keeps reporting it until an initialisation succeeds. A
// transceiver that fails to start (a codec at a rate it does not run at, a
// socket that does not open) leaves the devices running on silence and
// ResetRtp successful; the client writes that failure to the debug log once
// and reports RtpInputEvent::StreamLost through the RTP input event
// callback, so that a window does not show the stream as running.
// Parameters without a sender or a receiver transport are no stream (no
// server has set one up: the window at rest, a switch-on before a server
// answered): the devices run, nothing is written at level 0, and the stream
// is reported lost only when one ran before. A set-up that ResetRtp refuses
// (a format not valid or out of bounds) stops the devices and a running
// transceiver alike, and reports the stream lost.
//
// Echo delay: with every capture buffer the processor is told how far the
// echo in it lies behind the reference it is processed with, and never more
// than that: library 0.3 loses an echo that arrives earlier than it was
// told. The reference is what the playback path handed its device, queued
// until the capture path takes it; so the delay is what the playback device
// held ahead of its last period (the device says: ALSA's delay for a wave
// device, 0 where it cannot tell), plus the capture buffer's length (its
// first sample was heard that long before it was delivered), less the
// reference queued, less the time by which the last playback period is
// overdue. Leaving out what is still to be heard of the last period, the
// capture device's own latency and the room keeps the figure at or below
// the true delay. What it leaves out that the client can know (the last
// playback period, and what the capture device reports it held behind the
// buffer) goes with it as the margin by which the processor judges whether
// an echo lies beyond what it cancels; the room's air it cannot know. (The
// playback and capture queue sizes bound the buffering, not the delay:
// their sum, the delay given before, lay above the true delay by about a
// capture queue.) The processor's engine keeps its own name; its line on
// an echo beyond its range names the stream.
//
// Thread affinity: the control operations are called from one thread (the
// emulator's brain). The capture path runs on the capture device's thread,
// the playback path on the playback device's thread. The echo reference
// queue and the processor pointer are guarded by the echo mutex, each gain
// vector by its own mutex, each level callback by its meter's mutex, each
// direction's reported state by its state mutex; mutes are atomics. A device
// is stopped or destroyed (its thread joined) before the client changes
// what that device's path reads.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "aec/AudioProcessorSettings.h"
#include "audiodevs/AudioDeviceInitSettings.h"
#include "audiodevs/AudioDeviceRef.h"
#include "audiodevs/AudioSystem.h"
#include "audiodevs/IAudioDevice.h"
#include "core/ErrInfo.h"
#include "core/IDebugLog.h"
#include "diag/StatisticsDuration.h"
#include "diag/StatisticsPeriod.h"
#include "media/AudioBuffer.h"
#include "media/AudioBufferWrapper.h"
#include "metrics/Registry.h"
#include "rtp/IRtpIo.h"
#include "stretch_buf/SampleRingBuffer.h"
#include "vastrel_common/rtp/RtpLevelMeter.h"
#include "vastrel_core/json/ClientRtpParams.h"

namespace Network {
class INetManager;
class PacketPipeManager;
}  // namespace Network
namespace os {
class BackgroundWorker;
}
namespace Media::AudioProcessing {
class IAudioProcessor;
}

namespace Media {

class RtpAudioClient {
 public:
  using StateCallback = std::function<void(bool ok, const std::wstring& text)>;

  explicit RtpAudioClient(metrics::Registry& registry);
  ~RtpAudioClient();
  RtpAudioClient(const RtpAudioClient&) = delete;
  RtpAudioClient& operator=(const RtpAudioClient&) = delete;

  // Applies the server's RTP parameters: stops the devices, reconfigures the
  // transceiver, and starts the devices again; when the parameters changed
  // (and both queue sizes are set) both directions are initialised anew.
  // A format that is not valid, or outside 1-128 channels and 1000-384000
  // Hz (the error names the rate and channels), leaves audio stopped and the
  // held parameters unchanged.
  ErrInfo ResetRtp(const Vastrel::Core::ClientRtpParams& params);
  // Queue sizes in milliseconds (0 = not set), the processor's engine,
  // options (may be null) and mode. Before ResetRtp only stores them.
  void SetAudioParams(uint32_t captureQueueMs, uint32_t playbackQueueMs, AudioProcessing::EngineType engineType,
                      const AudioProcessing::AudioProcessorInfo* info, AudioProcessing::ProcessorMode mode);
  ErrInfo SetCaptureDevice(const media::AudioDeviceRef& ref);
  ErrInfo SetPlaybackDevice(const media::AudioDeviceRef& ref);

  void CheckStart();
  // Starts an initialised direction's device; success without a start when
  // the last initialisation failed (the state callback keeps that error).
  ErrInfo CheckStartCapture();
  ErrInfo CheckStartPlayback();
  // Initialises and starts both directions again.
  void RestartAudio();
  // Stops both devices; they stay initialised.
  void StopAudio();
  // Stops the transceiver, both devices and the processor.
  void StopAll(bool verbose);

  void SetInputMuted(bool muted) { inputMuted_.store(muted); }
  void SetOutputMuted(bool muted) { outputMuted_.store(muted); }
  // Per-channel gains, dB (linear false) or factors; entries beyond the
  // held channel count are ignored.
  void SetInputGain(const std::vector<float>& values, bool linear);
  void SetOutputGain(const std::vector<float>& values, bool linear);

  void SetCaptureStateCallback(StateCallback callback);
  void SetPlaybackStateCallback(StateCallback callback);
  // Called once per device buffer with the buffer's peak (1.0 = full scale).
  void SetInputLevelCallback(std::function<void(float)> callback) { captureLevel_.SetCallback(std::move(callback)); }
  void SetOutputLevelCallback(std::function<void(float)> callback) { playbackLevel_.SetCallback(std::move(callback)); }
  void SetRtpInputEventCallback(std::function<void(Network::RtpInputEvent)> callback);
  void SetPacketPipeManager(std::shared_ptr<Network::PacketPipeManager> manager);

  // For tests and diagnostics; read them from the control thread.
  bool IsCaptureInitialized() const { return captureInitialized_; }
  bool IsPlaybackInitialized() const { return playbackInitialized_; }
  bool IsCaptureConverting() const { return captureConverts_; }
  bool IsPlaybackConverting() const { return playbackConverts_; }
  bool IsProcessingActive() const { return processingActive_.load(); }
  bool HasAudioProcessor();
  media::IAudioCaptureDevice* GetCaptureDevice() const { return captureDevice_.get(); }
  media::IAudioPlaybackDevice* GetPlaybackDevice() const { return playbackDevice_.get(); }
  const media::AudioDeviceInitSettings* GetCaptureSettings() const { return captureSettings_.get(); }
  const media::AudioDeviceInitSettings* GetPlaybackSettings() const { return playbackSettings_.get(); }
  const std::optional<Vastrel::Core::ClientRtpParams>& GetRtpParams() const { return params_; }
  Network::IRtpIo& GetRtpIo() { return *rtpIo_; }
  size_t GetEchoQueueCapacity();
  std::vector<float> GetInputGains();
  std::vector<float> GetOutputGains();
  // How many times each direction was initialised (InitCapture / InitPlayback
  // calls that got past their checks).
  uint32_t GetCaptureInitCount() const { return captureInitCount_; }
  uint32_t GetPlaybackInitCount() const { return playbackInitCount_; }
  // Capture buffers processed against the echo reference, and those that
  // went out unprocessed for want of reference samples.
  uint64_t GetEchoProcessedCount() const { return echoProcessed_.load(); }
  uint64_t GetEchoSkippedCount() const { return echoSkipped_.load(); }
  // The echo delay handed to the processor with the last processed buffer,
  // and how far below the true delay it may lie (what it cannot see).
  int32_t GetEchoDelayHintMs() const { return echoDelayHintMs_.load(); }
  int32_t GetEchoDelayUnseenMs() const { return echoDelayUnseenMs_.load(); }

 private:
  // `noStream`: the parameters lack a sender or a receiver transport, so
  // there is no stream to start (no server has set one up).
  ErrInfo ReconfigureRtp(bool& noStream);
  // A transceiver that did not start: its failure is written to the debug
  // log (level 0) and the stream reported lost through the RTP input event
  // callback.
  void ReportStreamDown(ErrInfo& failure);
  void ReportStreamLost();
  // Stops a started transceiver and reports its stream lost.
  void StopStream();
  ErrInfo InitCapture();
  ErrInfo InitPlayback();
  ErrInfo InitCaptureSteps();
  ErrInfo InitPlaybackSteps();
  void _ConfigureAudioProcessor();
  void _NotifyCaptureState(const ErrInfo& err);
  void _NotifyPlaybackState(const ErrInfo& err);
  void _UpdateCaptureStreamState(bool run);
  void _UpdatePlaybackStreamState(bool run);
  // The per-buffer paths (RtpAudioClientPaths.cpp).
  void _OnCaptureData(unsigned char* bytes, unsigned long long length);
  unsigned long long _OnPlaybackData(unsigned char* bytes, unsigned long long length);
  void _ProcessCapture(unsigned char* bytes, unsigned long long length);
  bool _FillPlayback(unsigned char* bytes, unsigned long long length);
  void ProcessEcho(const media::AudioBufferPtr& capture);

  // RTP parameters held, with a valid format.
  bool HasRtpFormat() const;
  bool AnyProcessingOption(const AudioProcessing::AudioProcessorInfo& info) const;
  void InstallCaptureCallbacks();
  void InstallPlaybackCallbacks();

  struct ReportedState {
    std::mutex mutex;
    bool ok = false;
    std::wstring text;
    StateCallback callback;
  };
  void Notify(ReportedState& state, const ErrInfo& err);
  struct StreamState {
    std::mutex mutex;
    StateDebouncer debouncer{false};
  };
  void UpdateStreamState(StreamState& state, bool run, const wchar_t* runText, const wchar_t* stopText);
  static void SetGains(std::mutex& mutex, std::vector<float>& gains, const std::vector<float>& values, bool linear);
  static void ApplyGains(std::mutex& mutex, const std::vector<float>& gains, media::AudioBuffer& buffer);

  std::shared_ptr<IDebugLog> log_;
  std::shared_ptr<Network::PacketPipeManager> pipeManager_;
  std::unique_ptr<Network::INetManager> netManager_;
  metrics::Registry& registry_;
  std::shared_ptr<Network::IRtpIo> rtpIo_;
  std::optional<Vastrel::Core::ClientRtpParams> params_;
  uint32_t captureQueueMs_ = 0;
  uint32_t playbackQueueMs_ = 0;
  std::shared_ptr<media::AudioDeviceInitSettings> captureSettings_;
  std::shared_ptr<media::AudioDeviceInitSettings> playbackSettings_;
  media::impl::AudioSystemInitTerm audioSystemUse_;
  media::AudioDeviceRef captureRef_;
  media::AudioDeviceRef playbackRef_;
  std::unique_ptr<media::IAudioCaptureDevice> captureDevice_;
  std::unique_ptr<media::IAudioPlaybackDevice> playbackDevice_;
  media::AudioFormat captureProcessingFormat_;
  media::AudioFormat playbackProcessingFormat_;
  ReportedState captureReported_;
  ReportedState playbackReported_;
  bool captureInitialized_ = false;
  bool playbackInitialized_ = false;
  AudioProcessing::AudioProcessorSettings processorSettings_;
  std::atomic<bool> processingActive_{false};
  // Any of the five processing options of the held settings is on; read by
  // the device threads.
  std::atomic<bool> processingOptionsOn_{false};
  std::mutex echoMutex_;
  std::unique_ptr<AudioProcessing::IAudioProcessor> audioProcessor_;  // guarded by echoMutex_
  SampleRingBuffer echoQueue_;                                         // guarded by echoMutex_
  size_t echoCapacity_ = 0;                                            // guarded by echoMutex_
  std::atomic<bool> inputMuted_{false};
  std::atomic<bool> outputMuted_{false};
  bool captureConverts_ = false;
  bool playbackConverts_ = false;
  media::AudioBufferPtr captureProcessingBuffer_;
  media::AudioBufferPtr playbackProcessingBuffer_;
  // The buffers laid over each period's device memory, on the capture and
  // the playback thread.
  media::AudioBufferWrapper captureWrap_;
  media::AudioBufferWrapper playbackWrap_;
  std::function<void(Network::RtpInputEvent)> rtpEventCallback_;
  std::shared_ptr<os::BackgroundWorker> bgWorker_;
  StreamState captureStream_;
  StreamState playbackStream_;
  std::mutex inputGainMutex_;
  std::vector<float> inputGains_;
  std::mutex outputGainMutex_;
  std::vector<float> outputGains_;
  DurationStatistics playbackDo_{L"STATISTICS: RtpAudioClient: Playback DO"};
  DurationStatistics playbackWait_{L"STATISTICS: RtpAudioClient: Playback WAIT"};
  DurationStatistics captureDo_{L"STATISTICS: RtpAudioClient: Capture DO"};
  DurationStatistics captureWait_{L"STATISTICS: RtpAudioClient: Capture WAIT"};
  PeriodTrigger captureTrigger_{1};
  PeriodTrigger playbackTrigger_{1};
  uint64_t lastCaptureEnd_ = 0;
  uint64_t lastPlaybackEnd_ = 0;
  RtpLevelMeter captureLevel_;
  RtpLevelMeter playbackLevel_;
  uint32_t captureInitCount_ = 0;
  uint32_t playbackInitCount_ = 0;
  std::atomic<uint64_t> echoProcessed_{0};
  std::atomic<uint64_t> echoSkipped_{0};
  std::atomic<int32_t> echoDelayHintMs_{0};
  std::atomic<int32_t> echoDelayUnseenMs_{0};
  // What the capture device said it held behind the period it handed on.
  std::atomic<uint32_t> captureDelayFrames_{0};
  // What the playback device said it held ahead of the period it is asking
  // for, handed from its callback to the playback path.
  std::atomic<uint32_t> playbackDelayFrames_{0};
  // The last period the playback path fed to the echo reference: the delay
  // ahead of it, its frames and when it was asked for (performance counter).
  struct PlaybackPeriod {
    uint64_t delayFrames = 0;
    uint64_t frames = 0;
    uint64_t time = 0;
  };
  PlaybackPeriod lastReferencePeriod_;  // guarded by echoMutex_
};

}  // namespace Media
