/*
 * Paces sending with a clock: SendChannel pushes samples into the stretch buffer, and each OnSync
 * pulls one frame buffer from it and passes that to the sender's Send. Init stops the clock first
 * and starts it last, so a check that fails in between leaves it stopped. The two paths share only
 * the stretch buffer. sender_ is atomic because the control side clears it in Deinit while the
 * sync thread reads it.
 */
#include "rtp/renderers/RtpAudioChannelsRenderer.h"

#include "brain/SyncManager.h"
#include "core/FormatW.h"
#include "rtp/receivers/ReceiveStretchBufferSetup.h"
#include "rtp/send/RtpAudioSenderBase.h"

namespace Network {

namespace {

// A switch is on when the log enables either this sender's own name or the *.Sender wildcard with
// the same suffix; without a log it is off.
bool Enabled(const std::shared_ptr<IDebugLog>& log, const std::wstring& name, const wchar_t* suffix) {
  return log && (log->IsLogEnabled(name + suffix) || log->IsLogEnabled(std::wstring(L"*.Sender") + suffix));
}

}  // namespace

// Members initialise in declaration order, so name_ and log_ have to stay declared ahead of the
// switches and syncManager_, which read them; the log parameter is already moved from by then.
RtpAudioChannelsRenderer::RtpAudioChannelsRenderer(metrics::Registry* registry, const metrics::LabelSet& labels,
                                                   const std::wstring& name, RtpAudioSenderBase* sender,
                                                   std::shared_ptr<IDebugLog> log)
    : name_(name),
      sender_(sender),
      log_(std::move(log)),
      logSwitch_(Enabled(log_, name_, L".Log")),
      stateSwitch_(Enabled(log_, name_, L".State")),
      traceSwitch_(Enabled(log_, name_, L".Trace")),
      registry_(registry),
      labels_(labels),
      syncManager_(CreateSyncManager(name_ + L".SyncMan", log_ && log_->IsLogEnabled(L"RtpChannelsRenderer"))),
      frameBuffer_(media::AudioBuffer::CreateNull()) {}

// The owner has usually called Deinit already, so it must bear a second call. The sync manager
// then goes explicitly, while the members a tick would use still exist.
RtpAudioChannelsRenderer::~RtpAudioChannelsRenderer() {
  Deinit();
  syncManager_.reset();
}

// 960 frames at 48000 Hz give 2 * 960 / 48 = 40 ticks, which is 20 ms. Both divisions truncate: 20
// frames at 48000 Hz give 40 / 48 = 0, which Init refuses.
uint32_t RtpAudioChannelsRenderer::TickPeriod(uint64_t frames, uint32_t rate) {
  const uint32_t framesPerMs = rate / 1000;
  if (framesPerMs == 0) return 0;
  return uint32_t(2 * frames / framesPerMs);
}

void RtpAudioChannelsRenderer::_createStretchBuffer(const RtpSenderInfo& settings) {
  RtpReceiverInfo info;
  static_cast<RtpTransportContext&>(info) = settings;
  info.StretchKind = uint32_t(settings.SyncMode);
  info.SoxrOnPull = settings.SenderOption != 0;
  info.Name = name_ + L".StretchBuffer";
  info.LogSwitch = logSwitch_;
  info.StateSwitch = stateSwitch_;
  info.TraceSwitch = traceSwitch_;
  info.InitialRatio = settings.InitialRatio;
  info.RealRatioEstimation = settings.RealRatioEstimation;

  stretchBuffer_ = registry_ ? CreateChannelsStretchBuffer(*registry_, info) : nullptr;
  // Points into the object stretchBuffer_ owns, so both are replaced together. Without a registry
  // both are null, and SendChannel and OnSync then do nothing.
  channels_ = dynamic_cast<Media::IAsyncStretchBuffer*>(stretchBuffer_.get());
  if (stretchBuffer_) {
    // The callback captures its own share of the log rather than this, because GetStretchBuffer
    // lets others keep the buffer after the renderer is gone.
    stretchBuffer_->SetErrorCallback([log = log_](const std::wstring& text) { WriteLog(log, 0, text); });
  }
}

ErrInfo RtpAudioChannelsRenderer::Init(const RtpSenderInfo& settings) {
  ERRINFO(ei);
  // A clock left running by an earlier Init would pull from the buffers
  // replaced below.
  ErrInfo stopped = syncManager_->Stop();
  stopped.SetChecked();
  ErrInfo removed = syncManager_->DelTarget(this);
  removed.SetChecked();

  _createStretchBuffer(settings);
  settings_ = settings;

  const std::optional<uint64_t> packetFrames = settings_.GetPacketSizeSamples();
  if (!packetFrames || *packetFrames == 0) {
    return ei.SetAppError(cmn::FormatW(L"RtpAudioChannelsRenderer: Can't initialize - no packet size for %ls",
                                       settings_.ToString()));
  }
  const uint32_t channels = settings_.Format.GetNumChans();
  if (*packetFrames * channels > kMaxPacketSamples) {
    return ei.SetAppError(cmn::FormatW(
        L"RtpAudioChannelsRenderer: Can't initialize - a packet of %llu frames of %u channels is too large",
        static_cast<unsigned long long>(*packetFrames), channels));
  }
  tickPeriod_ = TickPeriod(*packetFrames, settings_.Format.GetSampleFreq());
  if (tickPeriod_ == 0) {
    return ei.SetAppError(cmn::FormatW(
        L"RtpAudioChannelsRenderer: Can't initialize - no tick period for packets of %llu frames at %u Hz",
        static_cast<unsigned long long>(*packetFrames), settings_.Format.GetSampleFreq()));
  }

  media::AudioFormat format(media::AudioCodecType::PCM32FloatP, settings_.Format.GetSampleFreq(), channels);
  // The buffer's size sets how much each tick pulls, so it must match the packet size tickPeriod_
  // was computed from.
  frameBuffer_ = media::AudioBuffer::CreateForFormatSized(format, *packetFrames);

  ErrInfo step = syncManager_->SetSyncType(ISyncManager::kDriveOwnThread);
  step.SetChecked();
  syncManager_->AddTarget(this);
  step = syncManager_->SetSyncFreq(kTickFrequency, tickPeriod_);
  step.SetChecked();
  ErrInfo started = syncManager_->Start();
  if (!started.IsOk()) return started;
  return ei;
}

void RtpAudioChannelsRenderer::Deinit() {
  // Cleared before the clock stops, so a tick that begins from here on returns without sending.
  // Only the constructor sets sender_, so after Deinit a new renderer is needed to send again.
  sender_.store(nullptr);
  ErrInfo stopped = syncManager_->Stop();
  stopped.SetChecked();
  ErrInfo removed = syncManager_->DelTarget(this);
  removed.SetChecked();
  frameBuffer_ = media::AudioBuffer::CreateNull();
}

void RtpAudioChannelsRenderer::SendChannel(const float* samples, const media::SampleCounter& frames,
                                           uint32_t channel) {
  if (frames.GetCount() <= 0 || samples == nullptr || channels_ == nullptr) return;
  size_t count = size_t(frames.GetCount());
  channels_->PushChannel(channel, samples, &count);
}

bool RtpAudioChannelsRenderer::ReportStats(std::wostream& out) {
  RtpAudioSenderBase* sender = sender_.load();
  return sender != nullptr && sender->ReportStats(out);
}

void RtpAudioChannelsRenderer::OnSync(ISyncSource* source, int64_t position, uint32_t frequency) {
  (void)source, (void)position, (void)frequency;
  RtpAudioSenderBase* sender = sender_.load();
  if (sender == nullptr || !frameBuffer_ || !stretchBuffer_) return;
  stretchBuffer_->PullBuffer(frameBuffer_);
  sender->Send(*frameBuffer_);
}

}  // namespace Network
