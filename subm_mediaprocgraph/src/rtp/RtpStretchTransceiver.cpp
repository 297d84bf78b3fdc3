/*
 * Keeps one stretch receiver and one sender, both built from the same stream description, and
 * passes audio to whichever of them exists while the started flag is set. Init tears down what was
 * there, checks the format and the codec's rate, then sets up the receiver before the sender. The
 * two directions meet in CoupleRatio, which SendRaw and Send call to steer the sender's resampling
 * by the receiver's current ratio. The factories at the end choose sender and renderer classes
 * from the format.
 */
#include "rtp/RtpStretchTransceiver.h"

#include "core/TextConv.h"
#include "rtp/MediaGraphLabels.h"
#include "rtp/renderers/RtpFragmentedPacketRenderer.h"
#include "rtp/renderers/RtpMissedPacketsRenderer.h"
#include "rtp/send/RtpAudioSenderCompressed.h"
#include "rtp/send/RtpAudioSenderPcm.h"

namespace Network {

namespace {

// The sync scheme bit that marks PtpOff_KV5XX.
constexpr uint32_t kKv5xxSyncBit = 8;

// Receiver and sender settings both take their kind from here, so the two directions cannot end up
// with different mappings of one sync scheme.
uint32_t StretchKindOf(const RtpIoInfo& info) {
  return info.AltStretchMapping ? StretchKindFromSyncSchemeAlt(info.SyncScheme)
                                : StretchKindFromSyncScheme(info.SyncScheme);
}

// Only the pipe of a packet-pipe transport, otherwise only its addresses.
void CopyEndpoints(const RtpTransportInfo& from, RtpTransportInfo& to) {
  if (from.UseTcp) {
    to.UseTcp = true;
    to.PipeManager = from.PipeManager;
    to.PipeId = from.PipeId;
    to.Addr1 = SockAddr();
    to.Addr2 = SockAddr();
  } else {
    // UseTcp and the pipe fields are not cleared on this branch, so the target has to be freshly
    // built, as it is in both callers.
    to.Addr1 = from.Addr1;
    to.Addr2 = from.Addr2;
  }
  to.RecvDelay = from.RecvDelay;
  to.RecvDelayMax = from.RecvDelayMax;
}

// Empty or compressed buffers make Receive and Send return without an error. The format pointer is
// tested before IsValid is called through it.
bool UsablePcm(const media::AudioBuffer& buffer) {
  return buffer.GetDataSize() != 0 && buffer.IsPcm() && buffer.GetFormat() && buffer.GetFormat()->IsValid();
}

}  // namespace

std::shared_ptr<RtpStretchTransceiver> RtpStretchTransceiver::Create(metrics::Registry& registry,
                                                                     INetManager& netManager,
                                                                     const std::wstring& name) {
  // Shared ownership matters beyond convenience: _initReceiver uses weak_from_this, which stays
  // empty for an object no shared_ptr owns, and stream events would then never reach the callback.
  return std::make_shared<RtpStretchTransceiver>(Key{}, registry, netManager, name);
}

RtpStretchTransceiver::RtpStretchTransceiver(Key, metrics::Registry& registry, INetManager& netManager,
                                             const std::wstring& name)
    : component_{name.empty() ? std::wstring(L"RtpStretchTransceiver") : name},
      netManager_(netManager),
      registry_(registry) {}

// The last shared reference is gone by now, so the weak pointer in the receiver's event function
// no longer locks and no event can enter a half-destroyed object.
RtpStretchTransceiver::~RtpStretchTransceiver() {
  started_ = false;
  ReleaseSender();
  TearDownReceiver();
}

bool RtpStretchTransceiver::ReportStats(std::wostream& out) {
  if (!started_) return false;
  bool report = false;
  if (receiver_) report = receiver_->ReportStats(out);
  // The sender is asked whatever the receiver answered, so one silent side does not hide the
  // other's report.
  if (sender_ && sender_->ReportStats(out)) report = true;
  return report;
}

ErrInfo RtpStretchTransceiver::Init(const RtpIoInfo& info) {
  ERRINFO(ei);
  // Runs before the checks, so a refused Init has still ended the previous stream.
  Deinit();
  if (!IsStreamFormatWithinBounds(info.Format)) {
    return ei.SetAppError(L"Not a valid stream format (1-128 channels, 1000-384000 Hz): " +
                          info.Format.ToString());
  }
  // libopus and compressed PCM run at a few rates only: a stream at another
  // would neither send nor play. The refusal names the rates that would do,
  // rather than being the decoder's and the encoder's bare setup failures.
  const media::AudioCodecType codec = info.Format.GetCodecType();
  if (!media::CodecRunsAtSampleRate(codec, info.Format.GetSampleFreq())) {
    return ei.SetAppError(media::AudioCodecTypeName(codec) + L" does not run at " +
                          std::to_wstring(info.Format.GetSampleFreq()) + L" Hz, only at " +
                          media::CodecSampleRatesText(codec) + L": the stream neither sends nor plays");
  }
  if (info.ReceiveEnabled) {
    ErrInfo failed = _initReceiver(info);
    if (!failed.IsOk()) return failed;
  }
  if (info.SendEnabled) {
    ErrInfo failed = _initSender(info);
    if (!failed.IsOk()) return failed;
  }
  // Reached only when every enabled direction was set up; until then GetInfo goes on answering the
  // earlier settings.
  info_ = info;
  initialized_ = true;
  return ei;
}

void RtpStretchTransceiver::Deinit() {
  // Stop comes first so that EndStream reaches the receiver before it is shut down.
  Stop();
  ReleaseSender();
  TearDownReceiver();
  initialized_ = false;
}

ErrInfo RtpStretchTransceiver::Start() {
  ERRINFO(ei);
  started_ = true;
  return ei;
}

// Deinit calls this too, so after an explicit Stop the same receiver gets EndStream a second time.
void RtpStretchTransceiver::Stop() {
  started_ = false;
  // The receiver goes on receiving until Deinit, but the stream has ended:
  // its log says so now, not at the next Init.
  if (receiver_) receiver_->EndStream();
}

// While stopped, or without a receiver, the caller's planes are left as they were; no silence is
// written.
void RtpStretchTransceiver::ReceiveRaw(float* const* channels, const uint64_t& frames) {
  if (started_ && receiver_) receiver_->ReceiveRaw(channels, frames);
}

void RtpStretchTransceiver::Receive(media::AudioBuffer& buffer) {
  if (started_ && UsablePcm(buffer) && receiver_) receiver_->Receive(buffer);
}

void RtpStretchTransceiver::ReceiveChannel(float* samples, uint64_t& frames, uint32_t channel) {
  if (started_ && receiver_) receiver_->ReceiveChannel(samples, frames, channel);
}

void RtpStretchTransceiver::SendRaw(const std::vector<float*>& channels, const media::SampleCounter& frames) {
  if (!started_ || !sender_) return;
  // Set just before the audio is handed over, so this block already uses the receiver's latest
  // ratio. SendChannel leaves the ratio as it was last set.
  CoupleRatio();
  sender_->SendRaw(channels, frames);
}

void RtpStretchTransceiver::Send(media::AudioBuffer& buffer) {
  if (!started_ || !UsablePcm(buffer) || !sender_) return;
  CoupleRatio();
  sender_->Send(buffer);
}

void RtpStretchTransceiver::SendChannel(const float* samples, const media::SampleCounter& frames,
                                        uint32_t channel) {
  if (started_ && sender_) sender_->SendChannel(samples, frames, channel);
}

bool RtpStretchTransceiver::IsStreamOk() { return started_ && receiver_ && receiver_->IsStreamOk(); }

void RtpStretchTransceiver::OnSyncError() {
  if (started_ && receiver_) receiver_->OnSyncError();
}

// The sender gets the reciprocal because its audio runs the opposite way: a receive ratio of
// 0.99981399375 becomes about 1.000186. Without a receiver it is 1.0. For schemes that have no
// stretch sender the call does nothing.
void RtpStretchTransceiver::CoupleRatio() {
  if (stretchSender_ == nullptr) return;
  const double receiveRatio = receiver_ ? receiver_->GetStretchRatio() : 1.0;
  // A receiver without a stretch buffer answers 1.0; a zero would only come
  // from a broken buffer and must not turn into an infinite ratio.
  stretchSender_->SetRatio(receiveRatio > 0.0 ? 1.0 / receiveRatio : 1.0);
}

// The event functions are detached before Deinit so that shutting down cannot report a stream
// event to the owner. The receiver object itself is kept until _initReceiver replaces it. One Init
// can come through here twice, by way of Deinit and of _initReceiver, so the receiver's Deinit has
// to bear repetition.
void RtpStretchTransceiver::TearDownReceiver() {
  if (!receiver_) return;
  receiver_->SetStreamEventFunction(nullptr);
  receiver_->SetQueueEventFunction(nullptr);
  receiver_->Deinit();
}

void RtpStretchTransceiver::ReleaseSender() {
  // This pointer refers to the object sender_ owns, so it is cleared before that object goes;
  // otherwise CoupleRatio could call into freed memory.
  stretchSender_ = nullptr;
  if (sender_) sender_->Deinit();
  sender_.reset();
}

ErrInfo RtpStretchTransceiver::_initReceiver(const RtpIoInfo& info) {
  ERRINFO(ei);
  TearDownReceiver();

  RtpReceiverInfo settings;
  CopyEndpoints(info.ClientTransport, settings);
  settings.ProtocolVersion = info.ProtocolVersion;
  settings.Format = info.Format;
  settings.AudioDataLength = info.AudioDataLength;
  settings.PayloadTypeOverride = info.PayloadTypeOverride;
  settings.SyncScheme = info.SyncScheme;
  settings.ResamplerType = info.ResamplerType;
  settings.StretchKind = StretchKindOf(info);
  settings.SoxrOnPull = info.ReceivePull != 0;
  settings.Name = info.Name;
  // Only the one bit is tested: schemes 8 and 12 both start from the special ratio, scheme 7
  // starts from 1.0. The same bit makes _initSender choose the stretch sender, and the two tests
  // must stay in step for the coupling to make sense.
  settings.InitialRatio = (info.SyncScheme & kKv5xxSyncBit) ? kKv5xxInitialRatio : 1.0;
  settings.ReorderWindow = 2;
  settings.ResyncThreshold = 200;
  settings.AutoReopenSockets = info.AutoReopen != 0;

  metrics::LabelSet labels = Media::MakeLabels({Media::kCompReceiver});
  labels.emplace(Media::kDeviceIdKey, cmn::WideToUtf8(info.Name));
  std::shared_ptr<RtpStretchReceiver> receiver =
      RtpStretchReceiver::Create(registry_, labels, component_, netManager_);
  if (!receiver) return ei.SetAppError(L"Can't create the RTP receiver");
  receiver_ = std::move(receiver);

  // The transceiver owns the receiver and the receiver keeps this function, so a shared pointer
  // captured here would form a cycle that frees neither. Locking it keeps the transceiver alive
  // while the callback runs. The callback is looked up at each event, so one set after Init is
  // used as well.
  std::weak_ptr<RtpStretchTransceiver> weak = weak_from_this();
  receiver_->SetStreamEventFunction([weak](RtpStretchReceiverEvent event) {
    std::shared_ptr<RtpStretchTransceiver> self = weak.lock();
    if (!self || !self->callback_) return;
    // Any event other than StreamOk is passed on as a lost stream.
    self->callback_(event == RtpStretchReceiverEvent::StreamOk ? RtpInputEvent::StreamActive
                                                               : RtpInputEvent::StreamLost);
  });

  // The event function is already in place here, because the receiver may receive, and so change
  // state, from its Init on.
  ErrInfo failed = receiver_->Init(settings);
  if (!failed.IsOk()) return ei.SetAppError(L"Receiver initialisation failed: " + failed.ToShortString());
  return ei;
}

ErrInfo RtpStretchTransceiver::_initSender(const RtpIoInfo& info) {
  ERRINFO(ei);
  ReleaseSender();

  metrics::LabelSet labels = Media::MakeLabels({Media::kCompRtpSender});
  labels.emplace(Media::kDeviceIdKey, cmn::WideToUtf8(info.Name));
  if (info.SyncScheme & kKv5xxSyncBit) {
    auto stretch = std::make_unique<RtpSoxrStretchSender>(&registry_, labels, info.Name, &netManager_);
    // The plain pointer has to be taken before the move, which leaves the unique_ptr empty. In the
    // other branch stretchSender_ stays null, which is what switches CoupleRatio off.
    stretchSender_ = stretch.get();
    sender_ = std::move(stretch);
  } else {
    sender_ = CreateRtpAudioSender(registry_, labels, info.Format, info.Name, netManager_);
  }
  // Only the factory can leave this empty; make_unique throws instead of returning null.
  if (!sender_) {
    return ei.SetAppError(L"Can't create the RTP sender: no sender for the format " + info.Format.ToString());
  }

  RtpSenderInfo settings;
  CopyEndpoints(info.ServerTransport, settings);
  settings.Synchronous = info.SendSynchronous;
  settings.AsyncQueueSize = info.SendAsyncQueueSize;
  settings.ProtocolVersion = info.ProtocolVersion;
  settings.Format = info.Format;
  settings.AudioDataLength = info.AudioDataLength;
  settings.PayloadTypeOverride = info.PayloadTypeOverride;
  settings.SyncMode = static_cast<int32_t>(StretchKindOf(info));
  settings.SenderOption = info.SenderOption;
  settings.Name = info.Name;
  // The sender aims at the server transport but takes the client transport's addresses as its
  // local ones. They are copied even when a pipe is used, unlike the endpoints that CopyEndpoints
  // fills in.
  settings.LocalAddr1 = info.ClientTransport.Addr1;
  settings.LocalAddr2 = info.ClientTransport.Addr2;
  settings.AutoReopenSockets = info.AutoReopen != 0;
  settings.Distortion = info.Distortion;

  ErrInfo failed = sender_->Init(settings);
  if (!failed.IsOk()) return ei.SetAppError(L"Sender initialisation failed: " + failed.ToShortString());
  return ei;
}

std::unique_ptr<RtpAudioSenderBase> CreateRtpAudioSender(metrics::Registry& registry, const metrics::LabelSet& labels,
                                                         const media::AudioFormat& format, const std::wstring& name,
                                                         INetManager& netManager) {
  if (!format.IsValid()) return nullptr;
  // Works on a copy, since the caller's set is const. An existing component id wins, so a caller
  // can have its sender counted under its own component.
  metrics::LabelSet senderLabels = labels;
  if (senderLabels.find(Media::kCompIdKey) == senderLabels.end()) {
    senderLabels.emplace(Media::kCompRtpSender.first, Media::kCompRtpSender.second);
  }
  if (format.IsPcm()) return std::make_unique<RtpAudioSenderPcm>(&registry, senderLabels, name, &netManager);
  if (format.IsCompressed()) {
    return std::make_unique<RtpAudioSenderCompressed>(&registry, senderLabels, name, &netManager);
  }
  // A valid format that is neither PCM nor compressed ends here, and _initSender turns the null
  // into an error naming the format.
  return nullptr;
}

std::unique_ptr<RtpAudioChannelsRenderer> CreateRtpAudioChannelsRenderer(metrics::Registry& registry,
                                                                         const metrics::LabelSet& labels,
                                                                         const std::wstring& name,
                                                                         RtpAudioSenderBase* sender,
                                                                         std::shared_ptr<IDebugLog> log) {
  return std::make_unique<RtpAudioChannelsRenderer>(&registry, labels, name, sender, std::move(log));
}

std::unique_ptr<IRtpAudioPacketRenderer> CreateRtpPacketRenderer(const RtpReceiverInfo& settings) {
  switch (settings.Format.GetCodecType()) {
    case media::AudioCodecType::OPUS:
    case media::AudioCodecType::G726:
    case media::AudioCodecType::AC_OTHER:
      return std::make_unique<RtpFragmentedPacketRenderer>(settings);
    case media::AudioCodecType::CompressedPCM: return std::make_unique<RtpMissedPacketsRenderer>(settings);
    // Plain PCM types land here, so null is an ordinary answer and callers have to test for it.
    default: return nullptr;
  }
}

}  // namespace Network
