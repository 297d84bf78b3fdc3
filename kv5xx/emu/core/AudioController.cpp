/*
 * Turns stored work-state, audio, network and device records into calls on one of two audio
 * engines, chosen once from the brain mode: a console audio manager or an RTP client. Storage
 * notifications enter through three handlers, which compare the old and new record, let the Decide
 * functions list the actions and then carry them out in list order. Parameters are built afresh
 * from the records for a start or reset, so both engines follow what is stored. In window mode
 * OnBrainStarted must run before the client has callbacks, devices and a pipe manager. Device
 * states, RTP events and levels flow back to the brain.
 */
#include "kv5xx/emu/core/AudioController.h"

#include <cstdint>

#include "core/IDebugLog.h"
#include "diag/Environment.h"
#include "dsp/LevelTools.h"
#include "kv5xx/emu/core/AudioEvents.h"
#include "kv5xx/emu/core/EmuStorageKeys.h"
#include "kv5xx/emu/core/ServerMessageController.h"
#include "rtp/send/RtpDistort.h"
#include "storage/TypedValue.h"
#include "vastrel_common/rtp/RtpAudioClient.h"
#include "vastrel_core/json/CoreEnums.h"

namespace Kv5xx {

namespace {

// The line of a connection on which the console audio does not start: the
// connection's data lacks the own address (the line says no more), or the
// record gives no own RTP port (the line says so after it).
std::wstring NoConnectionDataLine(const EmuWorkState& state) {
  // Both reasons for the missing data end in this one line: with port 0 the second part is added
  // even when the address is missing too, and with a valid port the line stays short.
  std::wstring line = L"Connected but not received server connection data";
  if (state.ClientRtpPort == 0) line += L": no own RTP port (\"RtpPort\" of the network record is 0)";
  return line;
}

// The id belongs to the entry of DeviceInfo for the configured device type. A type without an
// entry gives an empty name, and find() keeps the lookup from adding one.
std::wstring DeviceIdOf(const EmuConfig& config) {
  const auto it = config.DeviceInfo.find(config.DeviceType);
  return it == config.DeviceInfo.end() ? std::wstring() : it->second.DeviceId;
}

bool UsesTcp(const EmuNetConfig& net) { return net.Protocol == Vastrel::Core::StreamingProtocol::RtpOverTcp; }

// The pipes of the server connection: to server A or B, and from either.
void SetTcpPipes(Network::RtpIoInfo& info, const EmuWorkState& state, Network::PacketPipeManager* pipes) {
  // Only role 1 selects server 1; every other value of RedundancyRole falls back to server 0. The
  // receiving pipe below needs no such choice, as its name carries no server number.
  const uint32_t server = state.RedundancyRole == 1 ? 1 : 0;
  info.ServerTransport.SetPipe(pipes,
                               Vastrel::Core::MakeToTcpStreamName(ServerMessageController::kTcpAudioStreamName, server));
  info.ClientTransport.SetPipe(pipes, Vastrel::Core::MakeFromTcpStreamName(ServerMessageController::kTcpAudioStreamName));
}

// Milliseconds of `packets` packets of `packetMs`; a product that does not
// fit stops at the largest signed 32-bit number (the delays are read as
// such further on) instead of wrapping round.
uint32_t PacketsToMs(uint32_t packets, uint32_t packetMs) {
  // Widening one factor first makes the product 64-bit, which two 32-bit factors cannot overflow.
  // 5 packets of 20 ms give 100; 3000000000 packets of 2 ms give 6000000000, which is returned as
  // 2147483647.
  const uint64_t ms = uint64_t(packets) * packetMs;
  return ms > uint64_t(INT32_MAX) ? uint32_t(INT32_MAX) : uint32_t(ms);
}

// Shared by both parameter builders, so window and console mode take the scheme and the resampler
// from the same fields. DecideConsoleAudio compares these two fields to notice that a running
// stream needs a restart.
void SetSync(Network::RtpIoInfo& info, const EmuWorkState& state) {
  info.SyncScheme = static_cast<uint32_t>(state.RtpIoSyncParams.scheme);
  info.ResamplerType = static_cast<uint32_t>(state.RtpIoSyncParams.resamplerType);
}

}  // namespace

// A pure function of its arguments: it reads no storage and starts nothing. OnWorkStateChanged
// relies on this when it builds one set for the old state and one for the new and compares them,
// so a work-state field copied here also becomes a reason to reset the client.
Vastrel::Core::ClientRtpParams MakeClientRtpParams(const EmuWorkState& workState, const EmuNetConfig& netConfig,
                                                   const EmuAudioConfig& audioConfig, const EmuConfig& emuConfig,
                                                   Network::PacketPipeManager* pipes) {
  Vastrel::Core::ClientRtpParams params;
  params.Name = DeviceIdOf(emuConfig);
  params.Format = workState.RtpAudioFormat;
  // Must follow the copy of the format, which would otherwise overwrite the frequency set from
  // SamplingRate.
  params.Format.SetSampleFreq(workState.SamplingRate);
  params.UseTcp = UsesTcp(netConfig);
  // Over TCP the addresses and ports of the work state are not used at all; the pipes take their
  // place in both directions.
  if (params.UseTcp) {
    SetTcpPipes(params, workState, pipes);
  } else {
    params.ServerTransport.SetUdp(workState.ActiveServerIpAddr1, workState.ActiveServerIpAddr2,
                                  static_cast<int32_t>(workState.ActiveServerRtpPort));
    params.ClientTransport.SetUdp(workState.ClientIpAddr1, workState.ClientIpAddr2,
                                  static_cast<int32_t>(workState.ClientRtpPort));
  }
  // The stream's own queue delays too: the RTP client hands those to its
  // receiver (left at their defaults, 5 and 9 ms, the receive buffer could
  // not serve one 10 ms device period and played silence).
  for (Network::RtpTransportInfo* transport : {static_cast<Network::RtpTransportInfo*>(&params),
                                               &params.ClientTransport, &params.ServerTransport}) {
    transport->RecvDelay = audioConfig.RtpQueueParams.recvDelay;
    transport->RecvDelayMax = audioConfig.RtpQueueParams.recvDelayMax;
  }
  params.AudioDataLength = workState.RtpAudioDataLengthMs;
  SetSync(params, workState);
  params.SyncProtocolVersion = static_cast<uint32_t>(workState.RtpSyncProtocolVer);
  params.ProtocolVersion = static_cast<uint32_t>(netConfig.RtpProtocolVersion);
  params.ReceivePull = 1;
  params.SenderOption = 0;
  return params;
}

// Unlike MakeClientRtpParams this ignores the work state's audio format and sampling rate and
// describes a fixed 16-bit mono stream at 16000 Hz. The addresses, the server port, the packet
// length and the sync parameters still come from the work state, which is why a change of those
// leads to a restart.
AudioManagerSettings MakeConsoleAudioSettings(const EmuWorkState& workState, const EmuNetConfig& netConfig,
                                              const EmuAudioConfig& audioConfig, const EmuConfig& emuConfig,
                                              Network::PacketPipeManager* pipes,
                                              std::shared_ptr<Network::IRtpDistort> distortion) {
  AudioManagerSettings settings;
  Network::RtpIoInfo& rtp = settings.rtpParams;
  rtp.Name = DeviceIdOf(emuConfig);
  rtp.Format.Set(media::AudioCodecType::PCM16Fixed, 16000, 1, nullptr);
  rtp.ProtocolVersion = static_cast<uint32_t>(netConfig.RtpProtocolVersion);
  rtp.SyncProtocolVersion = 0;
  rtp.AudioDataLength = workState.RtpAudioDataLengthMs;
  SetSync(rtp, workState);
  rtp.ReceivePull = 1;
  rtp.SenderOption = 0;
  if (UsesTcp(netConfig)) {
    SetTcpPipes(rtp, workState, pipes);
  } else {
    // The own port is taken from the network record here, whereas window mode takes ClientRtpPort
    // from the work state. The second address of each side stays empty, so one address per side is
    // used.
    rtp.ClientTransport.SetUdp(workState.ClientIpAddr1, std::wstring(), static_cast<int32_t>(netConfig.RtpPort));
    rtp.ServerTransport.SetUdp(workState.ActiveServerIpAddr1, std::wstring(),
                               static_cast<int32_t>(workState.ActiveServerRtpPort));
  }
  // The queue of the audio record is counted in packets of the stream.
  rtp.ClientTransport.RecvDelay = PacketsToMs(audioConfig.RtpQueueParams.recvDelay, workState.RtpAudioDataLengthMs);
  // Both limits are scaled by the same packet length: with 20 ms packets, a recvDelayMax of 9
  // becomes 180 ms. A new packet length therefore changes the delays although the audio record
  // stays the same.
  rtp.ClientTransport.RecvDelayMax =
      PacketsToMs(audioConfig.RtpQueueParams.recvDelayMax, workState.RtpAudioDataLengthMs);
  // The pointer was passed by value, so moving it here gives up only this function's share; the
  // controller keeps its own in rtpDistort_.
  rtp.Distortion = std::move(distortion);

  settings.playbackFiles = audioConfig.PlaybackFiles;
  settings.playbackQueueSizeMs = static_cast<int32_t>(audioConfig.PlaybackQueueSizeMs);
  settings.outputAudioDevice = audioConfig.OutputAudioDevice;
  settings.deviceType = static_cast<int32_t>(emuConfig.DeviceType);
  settings.recordQueueSizeMs = static_cast<int32_t>(audioConfig.RecordQueueSizeMs);
  settings.inputAudioDevice = audioConfig.InputAudioDevice;
  return settings;
}

// Creates the engine for the mode and leaves the other pointer null; the handlers later tell the
// modes apart by testing these pointers, not brainMode_. The engine is created before the
// subscriptions, so a notification finds it in place. Without a storage nothing is subscribed.
AudioController::AudioController(Brain& brain, BrainMode mode)
    : Controller(brain, ControllerId::AudioController), brainMode_(mode) {
  cmn::SharedInstance<EnvironmentCommon> environment;
  debugLog_ = environment.Get()->GetDebugLog();
  // Read once, so switching the log on or off later does not affect this controller's Log().
  logEnabled_ = debugLog_ && debugLog_->IsLogEnabled(L"AudioController");
  if (mode == BrainMode::Console) {
    audioManager_ = CreateAudioManager(brain, true);
  } else {
    rtpClient_ = std::make_unique<Media::RtpAudioClient>(brain.GetMetricsRegistry());
  }

  const std::shared_ptr<Storage::IKeyStorage>& storage = brain.GetStorage();
  if (storage) {
    // Kept through the brain's stop (the server link's stopping handler
    // stores the dropped connection, which stops the audio); the brain's
    // Deinit cancels them.
    AddStorageSubscription(storage->SubscribeKey(
        EmuWorkStateKey(), [this](const std::vector<Storage::NotifyStruct>& n) { OnWorkStateChanged(n); }));
    AddStorageSubscription(storage->SubscribeKey(
        EmuAudioConfigKey(), [this](const std::vector<Storage::NotifyStruct>& n) { OnAudioConfigChanged(n); }));
    AddStorageSubscription(storage->SubscribeKey(
        EmuNetConfigKey(), [this](const std::vector<Storage::NotifyStruct>& n) { OnNetConfigChanged(n); }));
  }
  Log(1, L"Created");
}

// The subscriptions go first because their lambdas hold this object: a notification arriving later
// would reach an engine that is being taken down. The engines are then stopped while still alive,
// and released last.
AudioController::~AudioController() {
  CancelStorageSubscriptions();
  if (audioManager_) audioManager_->Stop();
  if (rtpClient_) rtpClient_->StopAll(false);
  Log(1, L"Destroyed");
  audioManager_.reset();
  rtpClient_.reset();
}

// Only messages sent through here depend on logEnabled_. The failure lines elsewhere in the class
// call WriteLog directly with level 0 and so are not held back by that flag.
void AudioController::Log(int level, const std::wstring& text) const {
  if (logEnabled_) WriteLog(debugLog_, level, logPrefix_ + text);
}

// Device states and RTP input events are posted as events, so their handling moves to the brain's
// queue instead of running inside the client's callback. These lambdas hold only the brain, while
// the two level callbacks hold this controller, so the client must not outlive it; the destructor
// releases it in time.
void AudioController::SetClientCallbacks() {
  Brain& brain = GetBrain();
  rtpClient_->SetCaptureStateCallback([&brain](bool ok, const std::wstring& text) {
    brain.PostEvent(std::make_shared<CaptureDeviceStateEvent>(std::make_pair(ok, text)));
  });
  rtpClient_->SetPlaybackStateCallback([&brain](bool ok, const std::wstring& text) {
    brain.PostEvent(std::make_shared<PlaybackDeviceStateEvent>(std::make_pair(ok, text)));
  });
  rtpClient_->SetInputLevelCallback([this](float level) { OnClientInputLevel(level); });
  rtpClient_->SetOutputLevelCallback([this](float level) { OnClientOutputLevel(level); });
  rtpClient_->SetRtpInputEventCallback([&brain](Network::RtpInputEvent event) {
    brain.PostEvent(std::make_shared<RtpInputStateEvent>(event));
  });
}

// Console mode has nothing to configure here, since its manager gets complete settings at each
// start. For the client, callbacks, mutes, devices, the pipe manager and the audio parameters are
// set before the first ResetRtp, so a stream that starts at once finds them in place.
void AudioController::OnBrainStarted() {
  Log(1, L"Initialized");
  if (!rtpClient_) return;
  SetClientCallbacks();

  const std::shared_ptr<Storage::IKeyStorage>& storage = GetBrain().GetStorage();
  auto audio = Storage::GetValue<EmuAudioConfig>(storage, EmuAudioConfigKey());
  // On a first run no audio record exists. The default is stored as well as used, because
  // BuildParams and StartAudioManager read the record from storage and give up without it.
  if (!audio) {
    audio = Storage::CreateValue<EmuAudioConfig>();
    if (!audio) return;
    audio->Record() = MakeDefaultEmuAudioConfig();
    Storage::StoreValue(storage, EmuAudioConfigKey(), audio,
                        Storage::MakeSystemOperationInfo(L"AudioController::CreateNewEmuAudioConfig"));
  }
  const EmuAudioConfig& a = audio->Record();
  rtpClient_->SetInputMuted(a.InputMuted);
  rtpClient_->SetOutputMuted(a.OutputMuted);
  rtpClient_->SetCaptureDevice(a.InputAudioDevice);
  rtpClient_->SetPlaybackDevice(a.OutputAudioDevice);
  rtpClient_->SetPacketPipeManager(GetBrain().GetPacketPipeManager());
  rtpClient_->SetAudioParams(a.RecordQueueSizeMs, a.PlaybackQueueSizeMs, a.AudioProcEngine, &a.AudioProcessorInfo,
                             a.AudioProcMode);

  const auto state = Storage::GetValue<EmuWorkState>(storage, EmuWorkStateKey());
  Vastrel::Core::ClientRtpParams params;
  // Covers a work state that already has its stream on when the brain starts: the handlers react
  // to changes only, so no notification would start it. The order of the conditions matters, as
  // params is filled only once BuildParams has returned true.
  if (state && BuildParams(state->Record(), nullptr, params) && state->RtpStreamState) rtpClient_->ResetRtp(params);
}

// Leaves params untouched when it returns false, so callers must check the result before using
// them. The audio and device records always come from storage.
bool AudioController::BuildParams(const EmuWorkState& state, const EmuNetConfig* net,
                                  Vastrel::Core::ClientRtpParams& params) {
  const std::shared_ptr<Storage::IKeyStorage>& storage = GetBrain().GetStorage();
  const auto audio = Storage::GetValue<EmuAudioConfig>(storage, EmuAudioConfigKey());
  const auto stored = Storage::GetValue<EmuNetConfig>(storage, EmuNetConfigKey());
  const auto config = Storage::GetValue<EmuConfig>(storage, EmuConfigKey());
  // A record passed in by the caller makes the stored network record unnecessary, so its absence
  // counts only when net is null.
  if (!audio || !config || (!net && !stored)) return false;
  params = MakeClientRtpParams(state, net ? *net : stored->Record(), audio->Record(), config->Record(),
                               GetBrain().GetPacketPipeManager().get());
  return true;
}

void AudioController::OnClientInputLevel(float level) { GetBrain().SetCaptureLevel(dsp::LevelToDb(level)); }

void AudioController::OnClientOutputLevel(float level) { GetBrain().SetPlaybackLevel(dsp::LevelToDb(level)); }

void AudioController::ShowSilence() {
  GetBrain().SetCaptureLevel(dsp::kSilenceDb);
  GetBrain().SetPlaybackLevel(dsp::kSilenceDb);
}

// Looks at the first notification alone and needs both an old and a new record, so the very first
// store of a work state starts nothing. Equal records are dropped early, which keeps a repeated
// store from disturbing running audio.
void AudioController::OnWorkStateChanged(const std::vector<Storage::NotifyStruct>& notifications) {
  if (notifications.empty()) return;
  const Storage::NotifyStruct& change = notifications.front();
  const auto after = Storage::CastValue<EmuWorkState>(change.NewValue);
  const auto before = Storage::CastValue<EmuWorkState>(change.OldValue);
  if (!after || !before) return;
  if (change.OldValue == change.NewValue || before->Record() == after->Record()) return;
  if (!GetBrain().IsKv5xxDevice()) return;
  if (audioManager_) ApplyConsole(DecideConsoleAudio(before->Record(), after->Record()), after->Record());
  if (!rtpClient_) return;
  Vastrel::Core::ClientRtpParams oldParams;
  Vastrel::Core::ClientRtpParams newParams;
  // Both sets use the records as stored now, so only work-state fields can make them differ. A
  // packet length going from 20 to 40 ms does; a new gain does not, since gains are not part of
  // the parameters.
  if (!BuildParams(before->Record(), nullptr, oldParams) || !BuildParams(after->Record(), nullptr, newParams)) return;
  ApplyWindow(DecideWindowAudio(before->Record(), after->Record(), oldParams != newParams), after->Record(),
              newParams);
}

// Runs the actions first and sets changed gains afterwards. params are those of the new state and
// serve ResetRtp only; actions meant for console mode fall through to the default and do nothing.
void AudioController::ApplyWindow(const AudioDecision& decision, const EmuWorkState& state,
                                  const Vastrel::Core::ClientRtpParams& params) {
  for (AudioAction action : decision.actions) {
    switch (action) {
      case AudioAction::ResetRtp:
        rtpClient_->ResetRtp(params);
        break;
      case AudioAction::StopAll:
        rtpClient_->StopAll(false);
        // Comes after the stop, as a level reported by a still running device would replace the
        // silence again.
        ShowSilence();
        break;
      case AudioAction::CheckStart:
        rtpClient_->CheckStart();
        break;
      case AudioAction::StopAudio:
        rtpClient_->StopAudio();
        ShowSilence();
        break;
      default:
        break;
    }
  }
  // The same dB value for both channels.
  if (decision.inputGain) rtpClient_->SetInputGain({state.InputGain, state.InputGain}, false);
  if (decision.outputGain) rtpClient_->SetOutputGain({state.OutputGain, state.OutputGain}, false);
}

// Sets changed gains before the actions, the reverse of ApplyWindow. The actions run strictly in
// order, so a stop followed by a start is a restart with the settings of the new state.
void AudioController::ApplyConsole(const AudioDecision& decision, const EmuWorkState& state) {
  if (decision.inputGain) audioManager_->SetInputGainDb(state.InputGain);
  if (decision.outputGain) audioManager_->SetOutputGainDb(state.OutputGain);
  for (AudioAction action : decision.actions) {
    switch (action) {
      case AudioAction::StartManager:
        StartAudioManager(state);
        break;
      case AudioAction::StopManager:
        audioManager_->Stop();
        break;
      case AudioAction::LogNoConnectionData:
        WriteLog(debugLog_, 0, logPrefix_ + NoConnectionDataLine(state));
        break;
      default:
        break;
    }
  }
}

// In window mode each differing setting is passed on by itself, and a missing old record counts as
// a difference in all of them. Console mode reacts to the receive queue alone; other fields of the
// record are picked up at the next start.
void AudioController::OnAudioConfigChanged(const std::vector<Storage::NotifyStruct>& notifications) {
  if (notifications.empty()) return;
  const Storage::NotifyStruct& change = notifications.front();
  const auto after = Storage::CastValue<EmuAudioConfig>(change.NewValue);
  if (!after) return;
  const auto before = Storage::CastValue<EmuAudioConfig>(change.OldValue);
  if (rtpClient_) {
    const EmuAudioConfig& a = after->Record();
    const EmuAudioConfig* b = before ? &before->Record() : nullptr;
    for (AudioAction action : DecideWindowAudioConfig(b, a, change.OldValue == change.NewValue)) {
      switch (action) {
        case AudioAction::SetInputMuted:
          rtpClient_->SetInputMuted(a.InputMuted);
          break;
        case AudioAction::SetOutputMuted:
          rtpClient_->SetOutputMuted(a.OutputMuted);
          break;
        case AudioAction::SetCaptureDevice:
          rtpClient_->SetCaptureDevice(a.InputAudioDevice);
          break;
        case AudioAction::SetPlaybackDevice:
          rtpClient_->SetPlaybackDevice(a.OutputAudioDevice);
          break;
        case AudioAction::SetAudioParams:
          rtpClient_->SetAudioParams(a.RecordQueueSizeMs, a.PlaybackQueueSizeMs, a.AudioProcEngine,
                                     &a.AudioProcessorInfo, a.AudioProcMode);
          break;
        case AudioAction::RestartAudio:
          rtpClient_->RestartAudio();
          break;
        default:
          break;
      }
    }
    return;
  }
  if (audioManager_) {
    if (before && before->RtpQueueParams == after->RtpQueueParams) return;
    const auto state = Storage::GetValue<EmuWorkState>(GetBrain().GetStorage(), EmuWorkStateKey());
    if (!state) return;
    // StartAudioManager stops the manager too, but only after it has found all its records.
    // Stopping here ends the audio with the old queue even when that call returns early.
    audioManager_->Stop();
    StartAudioManager(state->Record());
  }
}

// Window mode only, and only a new Protocol counts, because it swaps the transports between UDP
// and the TCP pipes. Other network fields take effect when parameters are next built for a reset.
void AudioController::OnNetConfigChanged(const std::vector<Storage::NotifyStruct>& notifications) {
  if (notifications.empty() || !rtpClient_) return;
  const auto after = Storage::CastValue<EmuNetConfig>(notifications.front().NewValue);
  if (!after) return;
  const auto before = Storage::CastValue<EmuNetConfig>(notifications.front().OldValue);
  if (before && before->Protocol == after->Protocol) return;
  const auto state = Storage::GetValue<EmuWorkState>(GetBrain().GetStorage(), EmuWorkStateKey());
  Vastrel::Core::ClientRtpParams params;
  // The new record is handed over directly, so the parameters follow this notification and not
  // whatever network record the storage holds at the moment.
  if (!state || !BuildParams(state->Record(), &after->Record(), params)) return;
  if (state->ConnectedToServer) rtpClient_->ResetRtp(params);
}

// Also serves as a restart: it reads the records, builds the settings, stops the manager and then
// initializes and starts it. A missing record ends the call before anything is touched, so a
// running manager goes on. Failures are logged and not returned, so callers cannot tell whether
// audio runs.
void AudioController::StartAudioManager(const EmuWorkState& workState) {
  if (!audioManager_) return;
  const std::shared_ptr<Storage::IKeyStorage>& storage = GetBrain().GetStorage();
  const auto config = Storage::GetValue<EmuConfig>(storage, EmuConfigKey());
  const auto net = Storage::GetValue<EmuNetConfig>(storage, EmuNetConfigKey());
  const auto audio = Storage::GetValue<EmuAudioConfig>(storage, EmuAudioConfigKey());
  if (!config || !net || !audio) {
    WriteLog(debugLog_, 0, logPrefix_ + L"Couldn't start AudioManager: internal storage error");
    return;
  }
  // Each start gets a new filter or none: with distortion switched off the pointer stays null and
  // the settings carry no filter from an earlier start.
  rtpDistort_.reset();
  if (config->DistortRtpCfg.On) {
    rtpDistort_ = Network::RtpDistort::Create();
    rtpDistort_->Init(config->DistortRtpCfg);
  }
  AudioManagerSettings settings = MakeConsoleAudioSettings(workState, net->Record(), audio->Record(), config->Record(),
                                                           GetBrain().GetPacketPipeManager().get(), rtpDistort_);
  // The brain's playback hook is for the RTP client's blocks and is empty
  // in this program; the console manager plays nothing out.
  settings.audioWriterEnabled = GetBrain().GetRtpIoFlag();

  // Init must not meet a manager that is still running from an earlier start. If Init then fails,
  // the return below skips Start and the manager stays stopped until another change triggers a
  // start.
  audioManager_->Stop();
  ErrInfo init = audioManager_->Init(settings);
  if (!init.IsOk()) {
    init.SetChecked();
    WriteLog(debugLog_, 0, logPrefix_ + L"Couldn't initialize AudioManager: " + init.GetText());
    return;
  }
  ErrInfo start = audioManager_->Start();
  if (!start.IsOk()) {
    start.SetChecked();
    WriteLog(debugLog_, 0, logPrefix_ + L"Couldn't start AudioManager: " + start.GetText());
  }
}

}  // namespace Kv5xx
