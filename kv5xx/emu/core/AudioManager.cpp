/*
 * Sends test audio as RTP, one packet per clock tick, and passes the state of the incoming stream
 * to the brain. Init turns the settings into a clock rate, a planar float buffer and one test
 * player per channel. Start brings up the transceiver and then the clock, whose ticks run OnSync:
 * fill, input gain, send. The gains are shared between threads under gainMutex_; the buffer and
 * players rely on Init refusing to run while the clock is started.
 */
#include "kv5xx/emu/core/AudioManager.h"

#include "brain/SyncManager.h"
#include "core/Event.h"
#include "core/IDebugLog.h"
#include "diag/Environment.h"
#include "kv5xx/emu/core/AudioEvents.h"
#include "kv5xx/emu/core/Brain.h"
#include "kv5xx/emu/core/GuiAudioManager.h"
#include "rtp/RtpStretchTransceiver.h"
#include "sockets/INetManager.h"
#include "vastrel_core/json/CoreEnums.h"

namespace Kv5xx {

// Leaves the capture buffer and the players to Init. The log switch is read once here, so a later
// change of the log settings does not reach this object.
AudioManagerBase::AudioManagerBase(Brain& brain)
    : brain_(brain),
      syncManager_(Network::CreateSyncManager(L"Emu.AudioManager.SyncMan", true)),
      netManager_(Network::INetManager::CreateShared(L"Emu.AudioManager.NetMan", true, 0, false)) {
  cmn::SharedInstance<EnvironmentCommon> environment;
  debugLog_ = environment.Get()->GetDebugLog();
  logEnabled_ = debugLog_ && debugLog_->IsLogEnabled(L"AudioManager");
  rtpIo_ = Network::RtpStretchTransceiver::Create(brain.GetMetricsRegistry(), *netManager_, std::wstring());
  // Set once, before any Init: the receiver of an earlier Init calls it on
  // its network thread, so replacing it at each start would race with it.
  SetInputEventCallback();
  inputGain_.SetGainDb(0.0f);
  outputGain_.SetGainDb(0.0f);
  syncManager_->AddTarget(this);
  Log(1, L"Created");
}

AudioManagerBase::~AudioManagerBase() {
  // Detaches from the clock before the players and the buffer go, because OnSync uses both without
  // a lock.
  syncManager_->DelTarget(this).SetChecked();
  Log(1, L"Destroyed");
  players_.clear();
  captureBuffer_ = media::AudioBufferPtr();
  rtpIo_.reset();
  netManager_.reset();
  syncManager_.reset();
}

void AudioManagerBase::Log(int level, const std::wstring& text) const {
  if (logEnabled_) WriteLog(debugLog_, level, logPrefix_ + text);
}

bool AudioManagerBase::IsStarted() const { return syncManager_->IsStarted(); }

void AudioManagerBase::SetInputGainDb(float dB) {
  std::lock_guard<std::mutex> lock(gainMutex_);
  inputGain_.SetGainDb(dB);
}

void AudioManagerBase::SetOutputGainDb(float dB) {
  std::lock_guard<std::mutex> lock(gainMutex_);
  outputGain_.SetGainDb(dB);
}

AudioManagerBase::ClockRate AudioManagerBase::ClockRateFor(int32_t deviceType, uint32_t samplesPerPacket,
                                                           uint32_t packetMs) {
  // At 20 ms, a KV513 with 320 samples gets 16000 / 320 = 50 ticks per second; another panel gets
  // 159970239 / 3200000, about 49.99. The product fits 32 bits because Init refuses lengths above
  // 1000 ms.
  if (deviceType == static_cast<int32_t>(Vastrel::Core::DeviceType::KV513)) return {16000, samplesPerPacket};
  return {kSlowClockTicks, packetMs * kSlowClockTicksPerMs};
}

ErrInfo AudioManagerBase::Init(const AudioManagerSettings& settings) {
  ERRINFO(ei);
  // The tick uses the buffer and the players without a lock.
  if (syncManager_->IsStarted()) return ei.SetAppError(L"Running: stop before Init");
  const std::optional<uint64_t> samples = settings.rtpParams.GetPacketSizeSamples();
  const uint32_t length = settings.rtpParams.AudioDataLength.value_or(0);
  // Checked so that settings made by hand give an error, not a clock of
  // nothing or a zero-length buffer.
  if (!samples || *samples == 0 || *samples > UINT32_MAX || length == 0 || length > 1000) {
    return ei.SetAppError(L"RTP packet length is not set or out of range");
  }
  const ClockRate rate = ClockRateFor(settings.deviceType, static_cast<uint32_t>(*samples), length);
  // No member is replaced before this succeeds, so a refused packet length or clock rate leaves
  // the settings, buffer and players of the previous Init in place.
  ErrInfo clock = syncManager_->SetSyncFreq(rate.frequency, rate.period);
  if (!clock.IsOk()) return clock;
  clock.SetChecked();

  settings_ = settings;
  channelCount_ = settings.rtpParams.Format.GetNumChans();
  samplesPerPacket_ = static_cast<uint32_t>(*samples);

  media::AudioFormat planar = settings.rtpParams.Format;
  planar.SetCodecType(media::AudioCodecType::PCM32FloatP);
  captureBuffer_ = media::AudioBuffer::CreateForFormatSized(planar, samplesPerPacket_);
  if (!captureBuffer_ || captureBuffer_->GetDataSize() == 0) {
    return ei.SetAppError(L"RTP audio format is not valid: " + settings.rtpParams.Format.ToString());
  }
  captureBuffer_->SetSilence(~0u);

  players_.clear();
  for (uint32_t channel = 0; channel < channelCount_; ++channel) {
    players_.push_back(std::make_unique<TestAudioPlayer>(settings.playbackFiles, samplesPerPacket_));
  }
  return ei;
}

void AudioManagerBase::OnSync(Network::ISyncSource*, int64_t, uint32_t) {
  media::AudioBuffer& buffer = *captureBuffer_;
  buffer.SetSilence(~0u);
  auto* samples = reinterpret_cast<float*>(buffer.GetData());
  const uint64_t frames = buffer.GetSampleCount();
  // Each channel is one run of `frames` floats: with 320 frames, channel 1 begins at float 320. A
  // channel without a player keeps the silence set above.
  for (uint32_t channel = 0; channel < channelCount_ && channel < players_.size(); ++channel) {
    players_[channel]->FillBlock(samples + channel * frames);
  }

  std::lock_guard<std::mutex> lock(gainMutex_);
  if (!rtpIo_->IsStarted()) return;
  // One adjuster for every channel: its ramp goes on from one to the next.
  for (uint32_t channel = 0; channel < channelCount_; ++channel) {
    float* block = samples + channel * frames;
    inputGain_.Process(block, block, samplesPerPacket_);
  }
  rtpIo_->Send(buffer);
  // The incoming stream's time-out is checked where its audio is pulled;
  // console mode pulls nothing, so the tick checks it: a server stream that
  // stops is reported ("RTP STREAM ERROR", event 8) within a second.
  rtpIo_->IsStreamOk();
}

void AudioManagerBase::SetInputEventCallback() {
  // The callback captures the brain, not this object, so it touches no member of the manager; the
  // brain has to outlive the transceiver.
  Brain& brain = brain_;
  rtpIo_->SetEventCallback([&brain](Network::RtpInputEvent event) {
    brain.PostEvent(std::make_shared<RtpInputStateEvent>(event));
  });
}

// The transceiver is initialised at each start, so this is where it receives the settings of the
// last Init. The clock comes last, so that ticks find the transceiver running and the hook's work
// done. When the clock fails, the transceiver is stopped before the undo hook runs.
ErrInfo AudioManagerBase::StartTransceiverAndClock(const std::function<ErrInfo()>& afterRtpStart,
                                                   const std::function<void()>& undoAfterRtpStart) {
  ErrInfo init = rtpIo_->Init(settings_.rtpParams);
  if (!init.IsOk()) return init;
  init.SetChecked();
  ErrInfo rtp = rtpIo_->Start();
  if (!rtp.IsOk()) return rtp;
  rtp.SetChecked();
  if (afterRtpStart) {
    ErrInfo after = afterRtpStart();
    if (!after.IsOk()) return after;
    after.SetChecked();
  }
  ErrInfo clock = syncManager_->Start();
  if (!clock.IsOk()) {
    rtpIo_->Stop();
    if (undoAfterRtpStart) undoAfterRtpStart();
    return clock;
  }
  clock.SetChecked();
  return clock;
}

bool AudioManagerBase::StopTransceiverAndClock() {
  if (!syncManager_->IsStarted()) return false;
  // The reverse of the start order: the clock that drives the sends is stopped before the
  // transceiver.
  syncManager_->Stop().SetChecked();
  rtpIo_->Stop();
  return true;
}

ConsoleAudioManager::ConsoleAudioManager(Brain& brain) : AudioManagerBase(brain) {}

// Needed because the base destructor does not stop the clock, and the base Stop is empty.
ConsoleAudioManager::~ConsoleAudioManager() { Stop(); }

ErrInfo ConsoleAudioManager::Init(const AudioManagerSettings& settings) {
  ERRINFO(ei);
  ErrInfo base = AudioManagerBase::Init(settings);
  if (!base.IsOk()) return base;
  base.SetChecked();
  Log(1, L"Initialized successfully");
  return ei;
}

ErrInfo ConsoleAudioManager::Start() {
  ERRINFO(ei);
  if (syncManager_->IsStarted()) return ei.SetAppError(L"Already started");
  // The capture buffer is made by Init, so a null one marks a manager that was not initialised.
  if (!captureBuffer_) return ei.SetAppError(L"Not initialized");
  ErrInfo started = StartTransceiverAndClock(nullptr, nullptr);
  if (!started.IsOk()) return started;
  started.SetChecked();
  Log(1, L"Started");
  return ei;
}

void ConsoleAudioManager::Stop() {
  if (StopTransceiverAndClock()) Log(1, L"Stopped");
}

std::unique_ptr<AudioManagerBase> CreateAudioManager(Brain& brain, bool console) {
  if (console) return std::make_unique<ConsoleAudioManager>(brain);
  return std::make_unique<GuiAudioManager>(brain);
}

}  // namespace Kv5xx
