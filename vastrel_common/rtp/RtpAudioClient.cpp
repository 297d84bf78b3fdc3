/*
 * Runs the client's end of an audio stream: it joins a capture and a playback device to one RTP
 * transceiver, with an optional audio processor. ResetRtp brings the stream's format and
 * transports, SetAudioParams the queue times and processing options; a device needs its share of
 * both before it can be initialised. InitCapture and InitPlayback build a device,
 * CheckStartCapture and CheckStartPlayback start it, and their results go out through Notify.
 * echoMutex_ guards the processor and its queue while they are exchanged. The RTP event callback
 * and the pipe manager should be set before ResetRtp, which passes them on.
 */
#include "vastrel_common/rtp/RtpAudioClient.h"

#include <algorithm>
#include <cmath>

#include "aec/IAudioProcessor.h"
#include "brain/BackgroundWorker.h"
#include "core/FormatW.h"
#include "core/HighResClock.h"
#include "core/SharedInstance.h"
#include "diag/Environment.h"
#include "rtp/RtpStretchTransceiver.h"
#include "sockets/INetManager.h"
#include "sockets/PacketPipe.h"

namespace Media {

namespace {

namespace ap = AudioProcessing;

// Two threads at the value 2, the reserved argument -10.
constexpr uint64_t kBgWorkerThreads = 2;
constexpr int kBgWorkerPriority = 2;
constexpr int kBgWorkerReserved = -10;

// Changes the sample type alone: a 16-bit stereo stream at 48000 Hz gives 32-bit float, stereo,
// 48000 Hz.
media::AudioFormat FloatCopyOf(const media::AudioFormat& format) {
  return media::AudioFormat(media::AudioCodecType::PCM32Float, format.GetSampleFreq(), format.GetNumChans());
}

// What a device is asked to take, in this order: the stream's rate and
// channels as 32-bit float, then as 16-bit integers.
std::vector<media::AudioFormat> DeviceCandidates(const media::AudioFormat& rtp) {
  // The order is relied on: index 0 equals the processing format, so a chosen index other than 0
  // means that samples must be converted.
  return {media::AudioFormat(media::AudioCodecType::PCM32Float, rtp.GetSampleFreq(), rtp.GetNumChans()),
          media::AudioFormat(media::AudioCodecType::PCM16Fixed, rtp.GetSampleFreq(), rtp.GetNumChans())};
}

// The chosen format, the period and the buffering of a device: an ASIO
// device takes the stream's channels and its driver's period; the others a
// packet a period and the queue (at least a period) as buffering.
void SizeDeviceSettings(media::AudioDeviceInitSettings& settings, const media::AudioFormat& chosen,
                        const media::AudioFormat& rtp, bool asio, const std::optional<uint64_t>& packet,
                        uint32_t queueMs) {
  settings.format = chosen;
  if (asio) {
    settings.format.SetNumChans(rtp.GetNumChans());
    settings.periodReqSizeSamples = 0;
  } else {
    settings.periodReqSizeSamples = uint32_t(packet.value_or(0));
    // The rate is divided first, in whole numbers: 48000 Hz and 20 ms give 48 * 20 = 960 samples,
    // while 44100 Hz gives 44 * 20 = 880. With a packet of 1920 samples the maximum raises 960 to
    // 1920.
    settings.bufferSizeSamples = std::max(rtp.GetSampleFreq() / 1000 * queueMs, settings.periodReqSizeSamples);
  }
}

ErrInfo Fail(ErrInfo& ei, const wchar_t* text) {
  ei.SetAppError(text);
  return ei;
}

}  // namespace

// rtpIo_ is created from *netManager_, and members are initialised in the order of their
// declaration, so the class has to declare netManager_ first.
RtpAudioClient::RtpAudioClient(metrics::Registry& registry)
    : log_([] {
        cmn::SharedInstance<EnvironmentCommon> environment;
        return environment.Get()->GetDebugLog();
      }()),
      netManager_(Network::INetManager::Create(L"RtpAudioClient", true, 0, false)),
      registry_(registry),
      rtpIo_(Network::RtpStretchTransceiver::Create(registry, *netManager_, std::wstring())) {
  media::AudioSystem* system = media::AudioSystem::GetInstance();
  captureRef_ = system->MakeDefaultDeviceRef(media::AudioDeviceType::Capture);
  playbackRef_ = system->MakeDefaultDeviceRef(media::AudioDeviceType::Playback);
  bgWorker_ = std::make_shared<os::BackgroundWorker>(L"RtpAudioClient.BgWorker.AsyncAudioProcessor");
  bgWorker_->Start(kBgWorkerThreads, kBgWorkerPriority, kBgWorkerReserved);
  processorSettings_.worker = bgWorker_;
  processingOptionsOn_.store(AnyProcessingOption(processorSettings_));
  // Microseconds per clock tick: a frequency of 10000000 gives 0.1. A frequency of zero gives 1.0
  // instead of a division by zero.
  const double scale = os::GetPerfFrequency() ? 1000000.0 / double(os::GetPerfFrequency()) : 1.0;
  for (DurationStatistics* stat : {&playbackDo_, &playbackWait_, &captureDo_, &captureWait_}) stat->Init(1, scale);
}

RtpAudioClient::~RtpAudioClient() {
  StopAll(true);
  // Devices first (their threads end with them), then the processor, the
  // transceiver and last the network manager its sockets belong to.
  captureDevice_.reset();
  playbackDevice_.reset();
  {
    std::lock_guard<std::mutex> lock(echoMutex_);
    audioProcessor_.reset();
  }
  // The worker stops after the processor is gone, since the processor was created from settings
  // that refer to it.
  if (bgWorker_) bgWorker_->Stop();
  rtpIo_.reset();
  netManager_.reset();
}

bool RtpAudioClient::HasRtpFormat() const { return params_ && params_->Format.IsValid(); }

bool RtpAudioClient::AnyProcessingOption(const ap::AudioProcessorInfo& info) const {
  return info.echoDetector || info.echoCanceller || info.noiseSuppression || info.gainController ||
         info.transientSuppression;
}

// The result tells just whether the parameters were accepted; a transceiver or device that does
// not start is reported through the callbacks and leaves it successful. Refused parameters are not
// stored, so params_ keeps the earlier ones.
ErrInfo RtpAudioClient::ResetRtp(const Vastrel::Core::ClientRtpParams& params) {
  ERRINFO(ei);
  // Compared before params_ is overwritten below; the first accepted call counts as a change.
  const bool changed = !params_ || *params_ != params;
  StopAudio();
  // A refused set-up stops the stream too, not only the devices: nothing
  // would be sent or played, and a window must not go on showing it active.
  if (!params.Format.IsValid()) {
    StopStream();
    return Fail(ei, L"Can't reset RTP: got incomplete ClientRtpParams from server");
  }
  if (!Network::IsStreamFormatWithinBounds(params.Format)) {
    StopStream();
    ei.SetAppError(cmn::FormatW(L"Can't reset RTP: the server's rate %u Hz or channel count %u is outside %u-%u Hz, "
                                L"%u-%u channels",
                                params.Format.GetSampleFreq(), params.Format.GetNumChans(),
                                media::kMinStreamSampleRate, media::kMaxStreamSampleRate, media::kMinStreamChannels,
                                media::kMaxStreamChannels));
    return ei;
  }
  params_ = params;
  const media::AudioFormat processing = FloatCopyOf(params.Format);
  processorSettings_.captureFormat = processing;
  processorSettings_.renderFormat = processing;
  processorSettings_.outputFormat = processing;
  const size_t channels = params.Format.GetNumChans();
  {
    std::lock_guard<std::mutex> lock(inputGainMutex_);
    // Gains already held survive a new set-up; where there are none, each channel starts at unity.
    if (inputGains_.empty()) inputGains_.assign(channels, 1.0f);
  }
  {
    std::lock_guard<std::mutex> lock(outputGainMutex_);
    if (outputGains_.empty()) outputGains_.assign(channels, 1.0f);
  }
  // A transceiver that does not come up leaves the devices running (on
  // silence); the stream is reported lost, so that nothing shows it as
  // running, and its failure is said once. Parameters without both
  // transports are no stream yet (the window at rest, a switch-on before a
  // server answered): nothing failed, and only a stream that ran before is
  // reported lost.
  const bool wasStarted = rtpIo_->IsStarted();
  bool noStream = false;
  ErrInfo rtp = ReconfigureRtp(noStream);
  if (!rtp.IsOk() && !noStream) {
    ReportStreamDown(rtp);
  } else if (!rtp.IsOk()) {
    rtp.SetChecked();
    WriteLog(log_, 2, L"RtpAudioClient: no RTP stream set up yet: " + rtp.GetText());
    if (wasStarted) ReportStreamLost();
  }

  // StopAudio above stopped the devices. With equal parameters their set-up still fits, so
  // starting them again is enough.
  if (!changed) {
    CheckStartCapture();
    CheckStartPlayback();
  } else if (captureQueueMs_ != 0 && playbackQueueMs_ != 0) {
    // New parameters can change the format, the period and the buffers, so both devices are built
    // anew. While a queue time is still zero this is left to SetAudioParams.
    StopAudio();
    if (InitPlayback().IsOk()) CheckStartPlayback();
    if (InitCapture().IsOk()) {
      // Comes after InitCapture, which sets the format and buffer size the processor is sized
      // from, and before the start, so that the first captured buffer finds the new processor.
      _ConfigureAudioProcessor();
      CheckStartCapture();
    }
  }
  return ei;
}

// Stores the settings first and applies them if a stream format and both queue times exist;
// otherwise a later ResetRtp uses the stored values. A null info keeps the stored options but
// switches processing off.
void RtpAudioClient::SetAudioParams(uint32_t captureQueueMs, uint32_t playbackQueueMs, ap::EngineType engineType,
                                    const ap::AudioProcessorInfo* info, ap::ProcessorMode mode) {
  const bool captureChanged = captureQueueMs != captureQueueMs_;
  captureQueueMs_ = captureQueueMs;
  const bool playbackChanged = playbackQueueMs != playbackQueueMs_;
  playbackQueueMs_ = playbackQueueMs;
  bool restart = captureChanged;

  // The cast compares the AudioProcessorInfo part alone, so what AudioProcessorSettings adds to it
  // has no influence; engine type and mode are compared beside it.
  if (info && (static_cast<const ap::AudioProcessorInfo&>(processorSettings_) != *info ||
               engineType != processorSettings_.engineType || mode != processorSettings_.mode)) {
    processorSettings_.engineType = engineType;
    processorSettings_.CopyProcessingOptions(*info);
    processorSettings_.mode = mode;
    processingOptionsOn_.store(AnyProcessingOption(processorSettings_));
    restart = true;
  }
  const bool active = info && AnyProcessingOption(*info) && processorSettings_.engineType != ap::EngineType::None;
  // Catches a switch between on and off even when the stored options stay equal, for example a
  // null info after one with the echo canceller on.
  if (active != processingActive_.load()) {
    processingActive_.store(active);
    restart = true;
  }

  if (!HasRtpFormat() || captureQueueMs_ == 0 || playbackQueueMs_ == 0) return;
  // Going from 20 ms for both to 40 ms capture and 20 ms playback stops both devices, starts
  // playback again as it was, and leaves capture to the last step, which builds it with the new
  // queue.
  if (restart) {
    StopAudio();
    _ConfigureAudioProcessor();
    if (!captureChanged) CheckStartCapture();
    if (playbackChanged) {
      if (InitPlayback().IsOk()) CheckStartPlayback();
    } else {
      CheckStartPlayback();
    }
  } else if (playbackChanged) {
    // A new playback queue alone rebuilds playback and leaves capture running.
    if (InitPlayback().IsOk()) CheckStartPlayback();
  }
  if (captureChanged) {
    if (InitCapture().IsOk()) CheckStartCapture();
  }
}

ErrInfo RtpAudioClient::SetCaptureDevice(const media::AudioDeviceRef& ref) {
  ERRINFO(ei);
  if (ref == captureRef_) return ei;
  // Kept even when the call then fails for want of a format, so that the next initialisation takes
  // this device.
  captureRef_ = ref;
  if (HasRtpFormat() && captureQueueMs_ != 0) {
    ErrInfo init = InitCapture();
    if (!init.IsOk()) return init;
    return CheckStartCapture();
  }
  return Fail(ei, L"SetCaptureDevice error: audio format is not specified yet");
}

ErrInfo RtpAudioClient::SetPlaybackDevice(const media::AudioDeviceRef& ref) {
  ERRINFO(ei);
  if (ref == playbackRef_) return ei;
  playbackRef_ = ref;
  if (HasRtpFormat() && playbackQueueMs_ != 0) {
    ErrInfo init = InitPlayback();
    if (!init.IsOk()) return init;
    return CheckStartPlayback();
  }
  return Fail(ei, L"SetPlaybackDevice error: audio format is not specified yet");
}

void RtpAudioClient::CheckStart() {
  // Failures go out through the state callbacks, so the results are marked as checked and dropped.
  CheckStartCapture().SetChecked();
  CheckStartPlayback().SetChecked();
}

// Rebuilds both devices even if nothing changed, unlike CheckStart, which starts what is already
// initialised.
void RtpAudioClient::RestartAudio() {
  if (!HasRtpFormat() || captureQueueMs_ == 0 || playbackQueueMs_ == 0) return;
  StopAudio();
  if (InitPlayback().IsOk()) CheckStartPlayback();
  if (InitCapture().IsOk()) {
    _ConfigureAudioProcessor();
    CheckStartCapture();
  }
}

ErrInfo RtpAudioClient::InitCapture() {
  ErrInfo result = InitCaptureSteps();
  // Set for every way out of InitCaptureSteps, since CheckStartCapture relies on it to leave a
  // device alone whose set-up failed.
  captureInitialized_ = result.IsOk();
  _NotifyCaptureState(result);
  return result;
}

ErrInfo RtpAudioClient::InitPlayback() {
  ErrInfo result = InitPlaybackSteps();
  playbackInitialized_ = result.IsOk();
  _NotifyPlaybackState(result);
  return result;
}

ErrInfo RtpAudioClient::InitCaptureSteps() {
  ERRINFO(ei);
  if (!HasRtpFormat()) return Fail(ei, L"InitCapture error: rtp audio format is not specified yet");
  if (captureQueueMs_ == 0) return Fail(ei, L"InitCapture error: capture buffer size not specified");
  const std::optional<uint64_t> packet = params_->GetPacketSizeSamples();
  const bool asio = captureRef_.driverType == media::AudioDriverType::ASIO;
  // Without a packet size there is no device period and no conversion
  // buffer size to choose.
  if (!asio && (!packet || *packet == 0)) return Fail(ei, L"InitCapture error: rtp packet size is not specified");
  ++captureInitCount_;

  media::AudioSystem* system = media::AudioSystem::GetInstance();
  captureDevice_.reset();
  captureDevice_ = system->CreateCaptureDevice(captureRef_.driverType);
  if (!captureDevice_) return Fail(ei, L"InitCapture error: capture device object not created");
  std::shared_ptr<media::AudioDeviceInitSettings> settings = system->CreateInitSettings(captureRef_.driverType);
  if (!settings) settings = std::make_shared<media::AudioDeviceInitSettings>();
  settings->name = captureRef_.name;
  // Shares the object with settings, so the sizes filled in below are also what
  // _ConfigureAudioProcessor reads.
  captureSettings_ = settings;
  InstallCaptureCallbacks();

  const media::AudioFormat& rtp = params_->Format;
  const std::vector<media::AudioFormat> candidates = DeviceCandidates(rtp);
  const int32_t chosen = system->CheckFormat(candidates, captureRef_);
  if (chosen < 0) {
    ei.SetAppErrorUtf8(
        "InitCapture error: capture device does not support any of the requested formats. Try using custom format "
        "in the config file.");
    return ei;
  }
  SizeDeviceSettings(*settings, candidates[size_t(chosen)], rtp, asio, packet, captureQueueMs_);
  captureProcessingFormat_ = FloatCopyOf(rtp);
  // Index 0 is the float format and needs no conversion. Index 1, 16-bit integers, does, and a
  // float buffer of one packet is made for it.
  captureConverts_ = chosen != 0;
  captureProcessingBuffer_ =
      captureConverts_ ? media::AudioBuffer::CreateForFormatSized(captureProcessingFormat_, packet.value_or(0))
                       : media::AudioBufferPtr();

  if (captureDevice_->IsStarted()) captureDevice_->Stop();
  captureDevice_->Deinit();
  ErrInfo init = captureDevice_->Init(*settings);
  if (!init.IsOk()) return init;
  // An ASIO driver may run at a rate of its own, so the rate is compared after Init: 44100 against
  // a stream of 48000 fails. The message divides by 1000, so 44100 reads as 44 kHz.
  if (asio && captureDevice_->GetSampleRate() != settings->format.GetSampleFreq()) {
    ei.SetAppError(cmn::FormatW(
        L"ASIO driver doesn't support sample rate %d kHz. You should either set server rate to %d kHz or use "
        L"resampler at server side",
        int(settings->format.GetSampleFreq() / 1000), int(captureDevice_->GetSampleRate() / 1000)));
    return ei;
  }
  return ei;
}

ErrInfo RtpAudioClient::InitPlaybackSteps() {
  ERRINFO(ei);
  if (!HasRtpFormat()) return Fail(ei, L"InitPlayback error: rtp audio format is not specified yet");
  if (playbackQueueMs_ == 0) return Fail(ei, L"InitPlayback error: playback buffer size not specified");
  const std::optional<uint64_t> packet = params_->GetPacketSizeSamples();
  const bool asio = playbackRef_.driverType == media::AudioDriverType::ASIO;
  if (!asio && (!packet || *packet == 0)) return Fail(ei, L"InitPlayback error: rtp packet size is not specified");
  ++playbackInitCount_;

  media::AudioSystem* system = media::AudioSystem::GetInstance();
  playbackDevice_.reset();
  playbackDevice_ = system->CreatePlaybackDevice(playbackRef_.driverType);
  if (!playbackDevice_) return Fail(ei, L"InitPlayback error: playback device object not created");
  std::shared_ptr<media::AudioDeviceInitSettings> settings = system->CreateInitSettings(playbackRef_.driverType);
  if (!settings) settings = std::make_shared<media::AudioDeviceInitSettings>();
  settings->name = playbackRef_.name;
  playbackSettings_ = settings;
  InstallPlaybackCallbacks();

  const media::AudioFormat& rtp = params_->Format;
  const std::vector<media::AudioFormat> candidates = DeviceCandidates(rtp);
  // An ASIO playback device is not asked: it takes index 0, float, and so has no conversion.
  // InitCaptureSteps asks for each driver type.
  const int32_t chosen = asio ? 0 : system->CheckFormat(candidates, playbackRef_);
  if (chosen < 0) {
    ei.SetAppErrorUtf8(
        "InitPlayback error: playback device does not support any of the requested formats. Try custom format in "
        "the device config file");
    return ei;
  }
  SizeDeviceSettings(*settings, candidates[size_t(chosen)], rtp, asio, packet, playbackQueueMs_);
  playbackProcessingFormat_ = FloatCopyOf(rtp);
  playbackConverts_ = chosen != 0;
  playbackProcessingBuffer_ =
      playbackConverts_ ? media::AudioBuffer::CreateForFormatSized(playbackProcessingFormat_, packet.value_or(0))
                        : media::AudioBufferPtr();

  if (playbackDevice_->IsStarted()) playbackDevice_->Stop();
  playbackDevice_->Deinit();
  return playbackDevice_->Init(*settings);
}

// Some drivers (the emulated devices) drop their callbacks when stopped, so
// they are given again before every start.
void RtpAudioClient::InstallCaptureCallbacks() {
  // The device calls back only while it exists, so it may be asked itself.
  media::IAudioCaptureDevice* device = captureDevice_.get();
  // The delay is stored before the data is handed on, so that it belongs to the buffer
  // _OnCaptureData is about to get. Relaxed order is enough for a single number that publishes no
  // other data.
  captureDevice_->SetDataCallback([this, device](unsigned char* data, unsigned long long bytes) {
    captureDelayFrames_.store(device->GetInputDelaySamples(), std::memory_order_relaxed);
    _OnCaptureData(data, bytes);
  });
  // State changes raised by the device take the same path as the results of Init and Start; the
  // state value is ignored and the reason decides.
  captureDevice_->SetStateCallback(
      [this](media::AudioDeviceState, const ErrInfo& reason) { _NotifyCaptureState(reason); });
}

void RtpAudioClient::InstallPlaybackCallbacks() {
  // The device calls back only while it exists, so it may be asked itself.
  media::IAudioPlaybackDevice* device = playbackDevice_.get();
  playbackDevice_->SetSourceCallback([this, device](unsigned char* data, unsigned long long bytes) {
    playbackDelayFrames_.store(device->GetOutputDelaySamples(), std::memory_order_relaxed);
    return _OnPlaybackData(data, bytes);
  });
  playbackDevice_->SetStateCallback(
      [this](media::AudioDeviceState, const ErrInfo& reason) { _NotifyPlaybackState(reason); });
}

// Can be called repeatedly: a device already running is left alone and reported as successful.
ErrInfo RtpAudioClient::CheckStartCapture() {
  ERRINFO(result);
  if (!captureDevice_) {
    Fail(result, L"CheckStartCapture error: capture device object not created");
  } else if (captureInitialized_) {
    if (!captureDevice_->IsStarted()) {
      InstallCaptureCallbacks();
      result = captureDevice_->Start();
    }
  } else {
    // The last initialisation failed: success, but its error stays reported.
    return result;
  }
  _NotifyCaptureState(result);
  return result;
}

ErrInfo RtpAudioClient::CheckStartPlayback() {
  ERRINFO(result);
  if (!playbackDevice_) {
    Fail(result, L"CheckStartPlayback error: playback device object not created");
  } else if (playbackInitialized_) {
    if (!playbackDevice_->IsStarted()) {
      InstallPlaybackCallbacks();
      result = playbackDevice_->Start();
    }
  } else {
    // Reporting success here would overwrite the initialisation error held in playbackReported_,
    // so the method returns without notifying.
    return result;
  }
  _NotifyPlaybackState(result);
  return result;
}

// Stops the devices but keeps them initialised, so that the CheckStart methods can start them
// again. The transceiver and the processor are not touched; StopAll stops those too.
void RtpAudioClient::StopAudio() {
  WriteLogText(log_, 2, L"RtpAudioClient::StopAudio()");
  if (captureDevice_) {
    captureDevice_->Stop();
    _UpdateCaptureStreamState(false);
  }
  if (playbackDevice_) {
    playbackDevice_->Stop();
    _UpdatePlaybackStreamState(false);
  }
}

void RtpAudioClient::StopAll(bool verbose) {
  auto note = [&](const wchar_t* text) {
    if (verbose) WriteLogText(log_, 2, text);
  };
  if (rtpIo_) {
    rtpIo_->Stop();
    note(L"_rtpIo has stopped");
  }
  if (captureDevice_) {
    captureDevice_->Stop();
    note(L"_captureDevice has stopped");
  }
  if (playbackDevice_) {
    playbackDevice_->Stop();
    note(L"_playbackDevice has stopped");
  }
  if (processingActive_.load()) {
    std::lock_guard<std::mutex> lock(echoMutex_);
    if (audioProcessor_) {
      audioProcessor_->Stop();
      note(L"_audioprocessor has stopped");
    }
  }
  _UpdateCaptureStreamState(false);
  _UpdatePlaybackStreamState(false);
}

// noStream tells a missing transport from a real failure: it becomes true if either side is
// invalid, and ResetRtp then reports a loss just for a stream that ran before.
ErrInfo RtpAudioClient::ReconfigureRtp(bool& noStream) {
  ERRINFO(ei);
  noStream = false;
  if (!params_) return Fail(ei, L"RTP params are not initialized");
  if (!params_->Format.IsValid()) return Fail(ei, L"RTP Audio format is not initialized");
  // The old stream ends before the new transports are looked at, so an invalid transport leaves
  // the transceiver stopped.
  rtpIo_->Stop();
  rtpIo_->Deinit();
  // The transceiver gets a copy: the held parameters stay as the server sent
  // them, so that the same parameters again compare equal.
  Vastrel::Core::ClientRtpParams p = *params_;
  if (p.UseTcp) {
    p.ServerTransport.SetPipe(pipeManager_.get(), p.ServerTransport.PipeId);
    p.ClientTransport.SetPipe(pipeManager_.get(), p.ClientTransport.PipeId);
  }
  noStream = !p.ServerTransport.IsValid() || !p.ClientTransport.IsValid();
  if (!p.ServerTransport.IsValid()) return Fail(ei, L"RTP sender transport params are not valid");
  if (!p.ClientTransport.IsValid()) return Fail(ei, L"RTP receiver transport params are not valid");
  // The server's queue delays come with the stream record; the receiver
  // reads them from its own transport.
  p.ClientTransport.RecvDelay = p.RecvDelay;
  p.ClientTransport.RecvDelayMax = p.RecvDelayMax;
  // These assignments replace whatever the server sent. They touch the copy, so they do not count
  // as a change at the next ResetRtp.
  p.ReceiveEnabled = 1;
  p.SendEnabled = 1;
  p.AutoReopen = 1;
  p.ReceivePull = 0;
  p.AltStretchMapping = 0;
  // Given before Init and Start, so that events raised during them can reach the callback.
  rtpIo_->SetEventCallback(rtpEventCallback_);
  ErrInfo init = rtpIo_->Init(p);
  if (!init.IsOk()) return init;
  return rtpIo_->Start();
}

void RtpAudioClient::ReportStreamDown(ErrInfo& failure) {
  failure.SetChecked();
  const std::wstring name = params_ && !params_->Name.empty() ? L" \"" + params_->Name + L"\"" : std::wstring();
  WriteLog(log_, 0, L"RtpAudioClient" + name + L": the RTP stream does not start: " + failure.GetText());
  ReportStreamLost();
}

void RtpAudioClient::ReportStreamLost() {
  if (rtpEventCallback_) rtpEventCallback_(Network::RtpInputEvent::StreamLost);
}

void RtpAudioClient::StopStream() {
  // A stream that did not run raises no event, so repeated refusals do not report the same loss
  // again.
  if (!rtpIo_->IsStarted()) return;
  rtpIo_->Stop();
  ReportStreamLost();
}

void RtpAudioClient::_ConfigureAudioProcessor() {
  if (!processingActive_.load() || !HasRtpFormat()) return;
  // Before a capture initialisation chose a device format there is nothing
  // to size the queue from; the processor waits for the next one.
  if (!captureProcessingFormat_.IsValid() || !captureSettings_) return;
  processorSettings_.captureFormat = captureProcessingFormat_;
  processorSettings_.renderFormat = captureProcessingFormat_;
  processorSettings_.outputFormat = captureProcessingFormat_;
  // Every capture buffer brings its own echo delay; until the first, the
  // processor is told the one delay that is never too much. The held
  // settings keep the echo delay they were given.
  ap::AudioProcessorSettings settings = processorSettings_;
  settings.echoDelayMs = 0;
  // The engine keeps its own name; its line about the echo's range names
  // the stream.
  settings.streamName = params_->Name;
  // Creation and configuration run outside echoMutex_, so the lock is held just for the exchange.
  std::unique_ptr<ap::IAudioProcessor> processor = settings.CreateProcessor();
  if (processor) processor->Configure(settings).SetChecked();
  // Declared outside the locked block: the former processor is destroyed when the method returns,
  // after the lock is released.
  std::unique_ptr<ap::IAudioProcessor> old;
  {
    std::lock_guard<std::mutex> lock(echoMutex_);
    old = std::move(audioProcessor_);
    audioProcessor_ = std::move(processor);
    echoQueue_.Clear();
    lastReferencePeriod_ = PlaybackPeriod();
    // Room for one capture buffer over all channels: 2 channels and 960 samples give 1920.
    echoCapacity_ = size_t(params_->Format.GetNumChans()) * captureSettings_->bufferSizeSamples;
    echoQueue_.Reserve(echoCapacity_);
  }
}

// Reports changes alone: a second success with the same text is silent, while a new text or a flip
// between success and failure runs the callback.
void RtpAudioClient::Notify(ReportedState& state, const ErrInfo& err) {
  StateCallback callback;
  bool ok = false;
  std::wstring text;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    ok = err.IsOk();
    const bool changed = ok != state.ok;
    state.ok = ok;
    const std::wstring& errText = err.GetText();
    if (errText != state.text) {
      state.text = errText;
    } else if (!changed) {
      return;
    }
    // Copied under the lock and called after it, so a callback may install another one through the
    // setter without blocking on the same mutex.
    callback = state.callback;
    text = state.text;
  }
  if (callback) callback(ok, text);
}

void RtpAudioClient::_NotifyCaptureState(const ErrInfo& err) { Notify(captureReported_, err); }
void RtpAudioClient::_NotifyPlaybackState(const ErrInfo& err) { Notify(playbackReported_, err); }

// Does not report the present state; the callback first runs at the next change.
void RtpAudioClient::SetCaptureStateCallback(StateCallback callback) {
  std::lock_guard<std::mutex> lock(captureReported_.mutex);
  captureReported_.callback = std::move(callback);
}

void RtpAudioClient::SetPlaybackStateCallback(StateCallback callback) {
  std::lock_guard<std::mutex> lock(playbackReported_.mutex);
  playbackReported_.callback = std::move(callback);
}

void RtpAudioClient::SetRtpInputEventCallback(std::function<void(Network::RtpInputEvent)> callback) {
  // Stored here and given to the transceiver by the next ReconfigureRtp, while ReportStreamLost
  // uses it at once.
  rtpEventCallback_ = std::move(callback);
}

void RtpAudioClient::SetPacketPipeManager(std::shared_ptr<Network::PacketPipeManager> manager) {
  // The shared pointer keeps the manager alive, since ReconfigureRtp gives the transports a plain
  // pointer.
  pipeManager_ = std::move(manager);
}

bool RtpAudioClient::HasAudioProcessor() {
  std::lock_guard<std::mutex> lock(echoMutex_);
  return audioProcessor_ != nullptr;
}

size_t RtpAudioClient::GetEchoQueueCapacity() {
  std::lock_guard<std::mutex> lock(echoMutex_);
  return echoCapacity_;
}

std::vector<float> RtpAudioClient::GetInputGains() {
  std::lock_guard<std::mutex> lock(inputGainMutex_);
  // A copy made under the lock, so later gain changes do not reach the caller's vector.
  return inputGains_;
}

std::vector<float> RtpAudioClient::GetOutputGains() {
  std::lock_guard<std::mutex> lock(outputGainMutex_);
  return outputGains_;
}

}  // namespace Media
