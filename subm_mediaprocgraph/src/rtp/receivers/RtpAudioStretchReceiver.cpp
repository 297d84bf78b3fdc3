/*
 * Receives one RTP audio stream and keeps its audio in a stretch buffer until a consumer pulls it.
 * Packets come from two UDP inputs or a pipe into ProcessPacket, which filters them into queue_;
 * the queue's output goes to Deliver, directly or through renderer_, and Deliver decodes or reads
 * the packet and pushes its frames. Receive, ReceiveRaw and ReceiveChannel take audio out and also
 * drive the time-out. Init must succeed before audio can flow, and it opens the transport last.
 * The stream state and packet counts are atomics because packets and pulls may run on different
 * threads.
 */
#include "rtp/receivers/RtpAudioStretchReceiver.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <sstream>

#include "core/FormatW.h"
#include "core/HighResClock.h"
#include "core/SystemError.h"
#include "core/TextConv.h"
#include "diag/Environment.h"
#include "rtp/MediaGraphLabels.h"
#include "rtp/RtpStretchTransceiver.h"
#include "rtp/packet/RtpAudioDepacketizerCompressed.h"
#include "rtp/packet/RtpAudioDepacketizerPcm.h"
#include "rtp/packet/RtpDepacketizerReader.h"
#include "rtp/receivers/ReceiveStretchBufferSetup.h"
#include "sockets/RtpHeader.h"
#include "sockets/UdpSockAuto.h"

namespace Network {

namespace {

// The state stays unknown from Init until the first packet leaves the queue or the time-out
// passes, whichever comes first.
constexpr uint32_t kStateUnknown = 0;
constexpr uint32_t kStateError = 1;
constexpr uint32_t kStateOk = 2;

}  // namespace

// Turns a constructor exception into a log line and an empty pointer, so callers must test the
// result. The receiver has to be held by a shared_ptr, because _initTransport calls
// shared_from_this.
std::shared_ptr<RtpStretchReceiver> RtpStretchReceiver::Create(metrics::Registry& registry,
                                                               const metrics::LabelSet& labels,
                                                               const ComponentInfo& component,
                                                               INetManager& netManager) {
  try {
    return std::make_shared<RtpStretchReceiver>(Key{}, registry, labels, component, netManager);
  } catch (const std::exception& e) {
    cmn::SharedInstance<EnvironmentCommon> environment;
    WriteLog(environment.Get()->GetDebugLog(), 0,
             cmn::FormatW(L"RtpStretchReceiver exception: %ls", cmn::Utf8ToWide(e.what())));
    return nullptr;
  }
}

RtpStretchReceiver::RtpStretchReceiver(Key, metrics::Registry& registry, const metrics::LabelSet& labels,
                                       const ComponentInfo& component, INetManager& netManager)
    : RtpAudioReceiverMetrics(registry, labels),
      receiverName_(component.name + L".Receiver"),
      metricsRegistry_(registry),
      netManager_(netManager),
      queue_(component.name),
      decodeBuffer_(media::AudioBuffer::CreateNull()),
      pullBuffer_(media::AudioBuffer::CreateNull()) {
  cmn::SharedInstance<EnvironmentCommon> environment;
  log_ = environment.Get()->GetDebugLog();
  if (log_) {
    auto enabled = [this](const wchar_t* suffix) {
      // A switch is on when it is enabled for this receiver's own name or for the wildcard that
      // covers all receivers.
      return log_->IsLogEnabled(receiverName_ + suffix) || log_->IsLogEnabled(std::wstring(L"*.Receiver") + suffix);
    };
    logSwitch_ = enabled(L".Log");
    stateSwitch_ = enabled(L".State");
    traceSwitch_ = enabled(L".Trace");
    streamsSwitch_ = log_->GetLogStreamState(L"RtpStreams") != 1;
  }
  // One second in ticks of the performance counter, the same unit as lastPacket_.
  timeout_ = os::GetPerfFrequency();
}

RtpStretchReceiver::~RtpStretchReceiver() { Deinit(); }

ErrInfo RtpStretchReceiver::Init(const RtpReceiverInfo& settings) {
  ERRINFO(ei);
  // Stops the previous run before the counters below are cleared, so that its closing log line
  // still shows its own packet counts.
  Deinit();
  state_.store(kStateUnknown);
  // Counts from now, so a new stream has a full second to bring its first packet before
  // CheckTimeout reports an error.
  lastPacket_.store(os::GetPerfCounter());
  packetsIn_.store(0);
  packetsAtStart_.store(0);
  refused_.Rearm();
  streamStart_.store(0);
  timeout_ = os::GetPerfFrequency();
  _initPacketQueue(settings);
  ErrInfo buffer = _initStretchBuffer(settings);
  if (!buffer.IsOk()) return buffer;
  // Everything the packet path reads is in place before the first packet
  // can arrive: the transport opens last.
  renderer_.reset();
  decoder_.reset();
  if (settings.Format.IsCompressed()) {
    ErrInfo compressed = InitCompressed(settings);
    if (!compressed.IsOk()) return compressed;
  }
  // Accepts and Deliver read settings_, so it must be set before the transport can bring a packet.
  // The earlier steps take the settings as an argument because settings_ still holds the old ones
  // there.
  settings_ = settings;
  // The template has the old stream's size and payload type; ProcessPacket makes a new one from an
  // accepted packet of this stream.
  lossTemplate_.reset();
  samplePosition_ = 0;
  ErrInfo transport = _initTransport(settings);
  if (!transport.IsOk()) return transport;
  // A stream set up and stopped before anything came says so too.
  stopUnsaid_.store(true);
  return ei;
}

void RtpStretchReceiver::_initPacketQueue(const RtpReceiverInfo& settings) {
  queue_.Init(settings.ReorderWindow, settings.ResyncThreshold);
  queue_.SetOutput([this](std::unique_ptr<Packet> packet) { OnQueueOutput(std::move(packet)); });
  // One subscription for the receiver's life, however often it is set up.
  if (!queueSubscribed_) queue_.AddEventHandler([this](RtpInQueueEvent event) { OnQueueEvent(event); });
  queueSubscribed_ = true;
}

ErrInfo RtpStretchReceiver::_initStretchBuffer(const RtpReceiverInfo& settings) {
  ErrInfo ei("Network::RtpStretchReceiver::_initStretchBuffer", __FILE__, __LINE__);
  // Only the buffer and its statistics see the adapted delays and switches; settings_ later keeps
  // the caller's values.
  const RtpReceiverInfo adapted =
      AdaptStretchBufferSettings(settings, ReceiverLogSwitches{logSwitch_, stateSwitch_, traceSwitch_});
  // The old statistics measure the old buffer: both go together.
  stretchMetrics_.reset();
  stretchBuffer_ = adapted.StretchKind == kStretchKindChannels
                       ? CreateChannelsStretchBuffer(metricsRegistry_, adapted)
                       : CreateAndInitSyncStretchBuffer(metricsRegistry_, adapted);
  if (!stretchBuffer_) {
    return ei.SetAppError(L"Can't create stretch buffer. CreateAndInitSyncStretchBuffer returned null");
  }
  metrics::LabelSet labels;
  labels.emplace(Media::kDeviceIdKey, cmn::WideToUtf8(adapted.Name));
  try {
    // The statistics hold a raw pointer to the buffer, which is why they are dropped before
    // stretchBuffer_ is replaced.
    stretchMetrics_ = std::make_unique<RtpStretchBufferMetrics>(
        metricsRegistry_, labels, cmn::WideToUtf8(receiverName_ + L".StretchBuffer"), adapted, stretchBuffer_.get());
  } catch (const std::exception& e) {
    // A registry that refuses the families costs the statistics only.
    WriteLog(log_, 0, cmn::FormatW(L"RtpStretchBuffer exception: %ls", cmn::Utf8ToWide(e.what())));
  }
  std::shared_ptr<IDebugLog> log = log_;
  // Captures the log by shared pointer and not this receiver, so the callback stays valid even if
  // the buffer outlives the receiver.
  stretchBuffer_->SetErrorCallback([log](const std::wstring& text) { WriteLog(log, 0, text); });
  return ei;
}

// Prepares the compressed path in the order the data needs it: a buffer for decoded audio, the
// decoder, then a renderer if the settings give one. Any failure makes Init return before the
// transport opens.
ErrInfo RtpStretchReceiver::InitCompressed(const RtpReceiverInfo& settings) {
  ErrInfo ei("Network::RtpStretchReceiver::Init", __FILE__, __LINE__);
  const std::optional<uint64_t> packetSamples = settings.GetPacketSizeSamples();
  const uint32_t rate = settings.Format.GetSampleFreq();
  // More than a second a packet is no stream's: refused before it sizes the
  // decode buffer.
  if (!packetSamples || *packetSamples == 0 || *packetSamples > rate) {
    return ei.SetAppError(L"Init: the samples per packet of " + settings.Format.ToString() +
                          L" cannot be worked out");
  }
  media::AudioFormat decoded = settings.Format;
  // The per-channel buffer is fed planar floats and the other kinds interleaved ones; the codec
  // parameters are dropped because the decoded audio is plain PCM.
  decoded.Set(settings.StretchKind == kStretchKindChannels ? media::AudioCodecType::PCM32FloatP
                                                           : media::AudioCodecType::PCM32Float,
              rate, settings.Format.GetNumChans(), nullptr);
  decodeBuffer_ = media::AudioBuffer::CreateForFormatSized(decoded, *packetSamples);
  if (!decodeBuffer_) {
    decodeBuffer_ = media::AudioBuffer::CreateNull();
    return ei.SetAppError(L"Init: no decode buffer for " + settings.Format.ToString());
  }
  ErrInfo decoder = _initDecoder(settings.Format);
  if (!decoder.IsOk()) return decoder;
  renderer_ = CreateRtpPacketRenderer(settings);
  if (renderer_) {
    // The renderer decides when a packet is played and calls back into Deliver, which answers the
    // frames pushed; the counter pairs them with the stream's rate. The callback holds a bare
    // this, so it must not run after the receiver is gone.
    ErrInfo rendering = renderer_->Init([this, rate](std::unique_ptr<Packet> packet) {
      return media::SampleCounter(int64_t(Deliver(packet)), rate);
    });
    if (!rendering.IsOk()) return rendering;
  }
  return ei;
}

// Makes and sets up the decoder for the stream's codec. No decoder for the codec, a refused set-up
// and an exception all come back as an application error, so Init has one case to handle.
ErrInfo RtpStretchReceiver::_initDecoder(const media::AudioFormat& format) {
  ErrInfo ei("Network::RtpStretchReceiver::_initDecoder", __FILE__, __LINE__);
  const std::wstring codecName = media::AudioCodecTypeName(format.GetCodecType());
  try {
    if (decoder_) decoder_->Terminate();
    decoder_ = media::CreateAudioDecoderSync(format.GetCodecType());
    if (!decoder_) {
      const std::wstring text = cmn::FormatW(L"Init: Can't create Decoder %ls", codecName);
      WriteLog(log_, 0, cmn::FormatW(L"RtpStretchReceiver \"%ls\": %ls", receiverName_, text));
      return ei.SetAppError(text);
    }
    if (!decoder_->Init(format)) {
      WriteLog(log_, 0,
               cmn::FormatW(L"RtpStretchReceiver \"%ls\": Init: Decoder %ls setup failed", receiverName_, codecName));
      return ei.SetAppError(cmn::FormatW(L"Init: Decoder %ls setup failed", codecName));
    }
  } catch (const std::exception& e) {
    return ei.SetAppError(cmn::Utf8ToWide(e.what()));
  }
  return ei;
}

ErrInfo RtpStretchReceiver::_initTransport(const RtpReceiverInfo& settings) {
  ErrInfo ei("Network::RtpStretchReceiver::_initTransport", __FILE__, __LINE__);
  if (settings.UseTcp) {
    if (settings.PipeManager != nullptr && !settings.PipeId.empty()) {
      // With UseTcp a pipe takes the place of both sockets. Its packets arrive through OnPacket
      // and are counted as input 0.
      pipe_ = settings.PipeManager->Connect(settings.PipeId, this);
      if (pipe_) pipe_->AddReceiver(this, static_cast<IPacketPipeReceiver*>(this));
    }
    return ei;
  }
  pipe_.reset();
  CloseSockets();
  const SockAddr* addresses[2] = {&settings.Addr1, &settings.Addr2};
  UdpSockParams params[2];
  // Both sockets exist before either opens: a datagram on one must not meet
  // the other being made.
  for (uint32_t i = 0; i < 2; ++i) {
    params[i].RecvAddr = *addresses[i];
    // A weak pointer, so the sockets do not keep the receiver alive while the receiver owns the
    // sockets.
    params[i].Receiver = std::weak_ptr<IUdpReceiver>(shared_from_this());
    params[i].MaxDatagramSize = int(LargestStreamDatagram(settings));
    params[i].LoadWeight = 1000;
    params[i].Synchronous = true;
    params[i].AsyncQueueSize = 100;
    params[i].WaitWhenBlocked = true;
    // An unset address just leaves its slot empty, which is how a stream with a single input is
    // set up.
    if (!addresses[i]->IsValid()) continue;
    WriteLog(log_, 2,
             cmn::FormatW(L"%ls: Init: RTP %ls input #%u at %ls, delay=%d, delay_max=%d", receiverName_,
                          media::AudioCodecTypeName(settings.Format.GetCodecType()), i, addresses[i]->ToString(),
                          int(settings.RecvDelay), int(settings.RecvDelayMax)));
    sockets_[i] = settings.AutoReopenSockets ? std::make_shared<UdpSockAuto>(&netManager_)
                                             : netManager_.CreateUdpSock();
  }
  uint32_t opened = 0;
  for (uint32_t i = 0; i < 2; ++i) {
    if (!sockets_[i]) continue;
    // A failure writes itself to the debug log when its result dies.
    ErrInfo opening = sockets_[i]->Open(params[i]);
    if (opening.IsOk()) ++opened;
  }
  // One open socket is enough to run. Only when neither opened is the set-up undone and an error
  // returned.
  if (opened == 0) {
    Deinit();
    return ei.SetAppError(L"Can't initialize RTP receiver. None of sockets could be opened");
  }
  return ei;
}

void RtpStretchReceiver::CloseSockets() {
  // Both sockets are closed before either pointer is cleared, because OnDataReceived reads
  // sockets_[1] for a datagram from either one.
  for (auto& sock : sockets_) {
    if (sock) sock->Close();
  }
  for (auto& sock : sockets_) sock.reset();
}

// Stops the inputs first, then closes the stream's log entry, then releases the queue and the
// audio buffers. It may run repeatedly: Init, a failed transport and the destructor all call it.
// The stretch buffer and its statistics stay until the next Init replaces them.
void RtpStretchReceiver::Deinit() {
  CloseSockets();
  if (pipe_) pipe_->Disconnect(this);
  pipe_.reset();
  // Nothing more arrives: the counts are final.
  EndStream();
  queue_.Release();
  decodeBuffer_ = media::AudioBuffer::CreateNull();
  pullBuffer_ = media::AudioBuffer::CreateNull();
  // This is the decoder's own Reset, not the pointer's: the decoder object stays until the next
  // Init drops it.
  if (decoder_) decoder_->Reset();
}

SockAddr RtpStretchReceiver::GetInputAddress(uint32_t input) const {
  if (input > 1 || !sockets_[input]) return SockAddr();
  // A self-reopening socket answers the address it was asked to bind; the
  // socket it holds open knows the port the system chose.
  IUdpSock* open = sockets_[input]->GetSock();
  return open ? open->GetRecvAddr() : sockets_[input]->GetRecvAddr();
}

// --- packet path -------------------------------------------------------------

void RtpStretchReceiver::OnDataReceived(IUdpSock& sock, std::unique_ptr<Packet> packet, const SockAddr& from) {
  (void)from;
  uint32_t input = 0;
  // A self-reopening socket may report itself or the socket it holds inside, so both are compared.
  // Whatever does not match the second input counts as the first.
  if (sockets_[1] && (&sock == sockets_[1].get() || &sock == sockets_[1]->GetSock())) input = 1;
  ProcessPacket(input, std::move(packet));
}

void RtpStretchReceiver::OnError(IUdpSock& sock, ErrInfo error) {
  (void)sock;
  // An unchecked failure writes itself to the log when it is destroyed; marking it here keeps
  // repeated socket errors from flooding the log.
  error.SetChecked();
  if (!RefusedDatagrams::IsRefusal(error)) return;
  // Every refused datagram is counted, but only the first after Init rearmed the flag gets a log
  // line.
  const bool first = refused_.Take();
  OnDatagramRefused();
  if (first) WriteLog(log_, 0, RefusedDatagrams::Line(receiverName_, L"stream", error));
}

void RtpStretchReceiver::OnClose(IUdpSock& sock, ErrInfo reason) { (void)sock, (void)reason; }

void RtpStretchReceiver::OnPacket(std::unique_ptr<Packet>& packet) { ProcessPacket(0, std::move(packet)); }

void RtpStretchReceiver::ProcessPacket(uint32_t input, std::unique_ptr<Packet> packet) {
  if (!packet) return;
  // Counted before the filter, so the input's figures include packets that are then rejected. The
  // size is read here because the packet is moved away below.
  OnPacketReceived(input, int64_t(packet->Size()));
  if (Accepts(*packet)) {
    // Has to come before Push, which takes the packet. Type 82 packets do not serve as a model;
    // the template waits for an accepted packet of another type.
    if (!lossTemplate_ && RtpHeader::GetPayloadType(packet->Data()) != 82) MakeLossTemplate(*packet);
    queue_.Push(std::move(packet));
  } else {
    rejected_.fetch_add(1);
  }
  OnPacketProcessed(input);
}

// Decides whether a packet belongs to this stream. The size test comes first because the payload
// type is read from the header. An override type is then the sole test; without one the type must
// match the stream's format.
bool RtpStretchReceiver::Accepts(const Packet& packet) const {
  if (packet.Size() < kRtpHeaderSize) return false;
  const uint8_t pt = RtpHeader::GetPayloadType(packet.Data());
  if (settings_.PayloadTypeOverride) return pt == *settings_.PayloadTypeOverride;
  if (pt != Rtp::PayloadTypeForFormat(settings_.Format, settings_.ProtocolVersion)) return false;
  // For these three types the stream's own format has to be valid; for other types the format
  // looked up from the payload type has to be.
  if (pt == 80 || pt == 81 || pt == 82) return settings_.Format.IsValid();
  return Rtp::FormatForPayloadType(pt)->IsValid();
}

// Builds the packet that OnQueueOutput delivers in place of a lost one when there is no renderer.
// Other codecs than those below get no template, so their gaps deliver nothing.
void RtpStretchReceiver::MakeLossTemplate(const Packet& accepted) {
  const media::AudioCodecType codec = settings_.Format.GetCodecType();
  size_t size = 0;
  if (codec == media::AudioCodecType::OPUS || codec == media::AudioCodecType::G726) {
    // A header without payload tells the compressed reader that there is no data to decode.
    size = kRtpHeaderSize;
  } else if (settings_.Format.IsPcm()) {
    // Same size as a real packet, so a gap takes up as many frames: a 972-byte packet, 12 of
    // header and 960 of samples, gives a 972-byte template.
    size = accepted.Size();
  } else {
    return;
  }
  lossTemplate_ = Packet::Create(size);
  lossTemplate_->Resize(size);
  RtpHeader::Init(lossTemplate_->Data(), 2);
  RtpHeader::SetPayloadType(lossTemplate_->Data(),
                            Rtp::PayloadTypeForFormat(settings_.Format, settings_.ProtocolVersion));
}

// Takes the queue's packets in order; an empty pointer stands for a packet that did not come. A
// gap does not touch lastPacket_, so a run of gaps still ends in a time-out.
void RtpStretchReceiver::OnQueueOutput(std::unique_ptr<Packet> packet) {
  if (packet) {
    lastPacket_.store(os::GetPerfCounter());
    // The queue hands on accepted packets only: each has a whole header.
    lastPayloadType_.store(RtpHeader::GetPayloadType(packet->Data()), std::memory_order_relaxed);
    lastPacketSize_.store(uint32_t(packet->Size()), std::memory_order_relaxed);
    packetsIn_.fetch_add(1, std::memory_order_relaxed);
    // Must follow the stores above: on a change to OK it takes the start time from lastPacket_ and
    // the start count from packetsIn_.
    SetStreamState(kStateOk);
    if (renderer_) {
      renderer_->Process(std::move(packet)).SetChecked();
    } else {
      Deliver(packet);
    }
    return;
  }
  if (renderer_) {
    renderer_->Process(nullptr).SetChecked();
  } else if (lossTemplate_) {
    // Deliver takes the packet by reference and does not keep it, so the same template serves
    // every later gap.
    Deliver(lossTemplate_);
  }
}

// Turns one packet into frames in the stretch buffer and answers their number, or 0 when nothing
// could be read. Once OnDecodeStart has run, each way out calls OnDecodeEnd, and new returns must
// keep that pairing.
uint64_t RtpStretchReceiver::Deliver(std::unique_ptr<Packet>& packet) {
  if (!packet || packet->Size() < kRtpHeaderSize) return 0;
  const uint32_t rate = settings_.Format.GetSampleFreq();
  // Targets get the position of this packet's first frame, before it is added: for the third
  // packet of 480 frames that is 960.
  for (ISyncTarget* target : targets_) target->OnSync(this, int64_t(samplePosition_), rate);
  OnDecodeStart();
  const uint8_t pt = RtpHeader::GetPayloadType(packet->Data());
  const bool compressed = settings_.Format.IsCompressed();
  // Made in place for this packet: nothing of it lives on.
  std::optional<RtpAudioDepacketizerCompressed> compressedReader;
  std::optional<RtpAudioDepacketizerPcm> pcmReader;
  IRtpAudioDepacketizer* depacketizer = nullptr;
  // The payload type chooses the reader and the stream's format must agree with it; otherwise no
  // reader is made and the packet gives no frames.
  if (pt == 81 || pt == 82 || settings_.PayloadTypeOverride) {
    if (compressed) depacketizer = &compressedReader.emplace(packet, &settings_, decoder_);
  } else if ((pt == 72 || pt == 74 || pt == 80 || pt >= 84) && settings_.Format.IsPcm()) {
    depacketizer = &pcmReader.emplace(packet, &settings_);
  }
  if (!depacketizer || !stretchBuffer_) {
    OnDecodeEnd(0);
    return 0;
  }
  const uint64_t frames = depacketizer->GetFrameCount();
  const int64_t start = os::GetTimeUs();
  bool pushed = false;
  // Compressed audio is decoded into decodeBuffer_ and then pushed, and a short read drops the
  // whole packet. PCM skips that copy: the stretch buffer pulls the samples straight from the
  // packet during PushFrom, while the reader on this stack frame is still alive.
  if (compressed) {
    // The buffer holds exactly this packet's frames, whatever the last held.
    if (!decodeBuffer_ || !decodeBuffer_->ResizeSamples(frames, false) ||
        depacketizer->ReadInto(*decodeBuffer_, frames, 0, 0) != frames || frames == 0) {
      OnDecodeEnd(0);
      return 0;
    }
    pushed = stretchBuffer_->PushBuffer(decodeBuffer_);
  } else {
    size_t count = size_t(frames);
    pushed = stretchBuffer_->PushFrom(MakeDepacketizerReader(*depacketizer, settings_.Format), &count);
  }
  if (stretchMetrics_) stretchMetrics_->OnPush(start, pushed);
  // Moves on by the packet's frames even if the push was refused, so the position given to the
  // targets follows the stream and not the buffer's fill.
  samplePosition_ += frames;
  // Playing time in microseconds: 480 frames at 48000 Hz give 10000. The rate is tested first to
  // avoid dividing by zero.
  OnDecodeEnd(rate == 0 ? 0 : uint32_t(frames * 1000000 / rate));
  return frames;
}

void RtpStretchReceiver::OnQueueEvent(RtpInQueueEvent event) {
  if (queueEvent_) queueEvent_(event);
  switch (event) {
    case RtpInQueueEvent::ResyncBackward:
    case RtpInQueueEvent::ResyncForward:
      // After a jump in the stream the old position means nothing, so counting restarts and the
      // renderer and the stretch buffer are told to start afresh too.
      samplePosition_ = 0;
      if (renderer_) renderer_->Reset();
      OnStreamError();
      if (stretchBuffer_) stretchBuffer_->OnSyncError();
      break;
    case RtpInQueueEvent::PacketMissing:
      // Only counted here; the replacement audio comes through OnQueueOutput with an empty packet.
      if (stretchMetrics_) stretchMetrics_->OnPacketDropped();
      OnPacketDropped();
      break;
    default: break;
  }
}

// --- stream state --------------------------------------------------------------

void RtpStretchReceiver::SetStreamState(uint32_t state) {
  // The atomic exchange lets just one thread act on a change and makes the call for each further
  // packet cheap. A repeated state ends here without log or event.
  if (state_.exchange(state) == state) return;
  if (state == kStateOk) {
    // The packet that starts the stream is counted already.
    packetsAtStart_.store(packetsIn_.load() - 1);
    streamStart_.store(lastPacket_.load());
  }
  if (streamsSwitch_) {
    WriteLog(log_, 2,
             cmn::FormatW(state == kStateOk ? L"%ls: RTP STREAM OK (%ls)" : L"%ls: RTP STREAM ERROR (%ls)",
                          receiverName_, settings_.ToString()));
    if (state == kStateOk) WriteLog(log_, 2, ReceivedText(state));
  }
  if (state == kStateOk) {
    // Arms the closing log line again, so a stream that recovers after a time-out also reports its
    // next end.
    stopUnsaid_.store(true);
  } else {
    EndStream();
  }
  // Comes last, so a handler finds the state, start values and log lines already in place.
  if (streamEvent_) {
    streamEvent_(state == kStateOk ? RtpStretchReceiverEvent::StreamOk : RtpStretchReceiverEvent::StreamError);
  }
}

std::wstring RtpStretchReceiver::ReceivedText(uint32_t state) {
  const uint32_t payloadType = lastPayloadType_.load(std::memory_order_relaxed);
  const uint32_t size = lastPacketSize_.load(std::memory_order_relaxed);
  if (state == kStateOk) {
    return cmn::FormatW(L"%ls: RTP receiving: payload type %u, %u-byte packets, %u Hz", receiverName_, payloadType,
                        size, settings_.Format.GetSampleFreq());
  }
  // A start of 0 means that no packet has brought the stream to OK since Init.
  const uint64_t start = streamStart_.load();
  if (start == 0) return cmn::FormatW(L"%ls: RTP stopped: nothing received", receiverName_);
  const uint64_t packets = packetsIn_.load() - packetsAtStart_.load();
  // Measured up to the last packet, so the silent second before a time-out does not lower the
  // rate.
  const double seconds = double(lastPacket_.load() - start) / double(os::GetPerfFrequency());
  // Intervals between the first packet and the last.
  const double rate = seconds > 0 && packets > 1 ? double(packets - 1) / seconds : 0.0;
  return cmn::FormatW(L"%ls: RTP stopped: %llu packets in %.1f s (%.1f a second), payload type %u, %u-byte packets",
                      receiverName_, static_cast<unsigned long long>(packets), seconds, rate, payloadType, size);
}

void RtpStretchReceiver::EndStream() {
  // The time-out (on the pulling thread) and the owner's stop may meet:
  // whichever takes the flag says it.
  if (stopUnsaid_.exchange(false) && streamsSwitch_) WriteLog(log_, 2, ReceivedText(kStateError));
}

// The one place that moves the stream to the error state. It runs on pulls and from IsStreamOk, so
// a stream that nobody pulls or asks about keeps its last state.
void RtpStretchReceiver::CheckTimeout() {
  if (os::GetPerfCounter() >= lastPacket_.load() + timeout_) SetStreamState(kStateError);
}

bool RtpStretchReceiver::IsStreamOk() {
  CheckTimeout();
  return state_.load() == kStateOk;
}

// --- pulls ---------------------------------------------------------------------

void RtpStretchReceiver::Receive(media::AudioBuffer& buffer) {
  if (buffer.IsPcm() && buffer.GetSampleCount() > 0 && stretchBuffer_) {
    // A handle over the caller's buffer; it owns nothing.
    const media::AudioBufferPtr target(&buffer, [](media::AudioBuffer*) {});
    const int64_t start = os::GetTimeUs();
    const bool pulled = stretchBuffer_->PullBuffer(target);
    if (stretchMetrics_) stretchMetrics_->OnPull(start, pulled);
  }
  CheckTimeout();
}

// Pulls planar floats through pullBuffer_ and copies them to the caller's channel arrays. The
// count of channels comes from the stream's format, so the array must have that many entries; an
// entry may be null to skip its channel.
void RtpStretchReceiver::ReceiveRaw(float* const* channels, const uint64_t& frames) {
  if (frames == 0) return;
  const uint32_t count = settings_.Format.GetNumChans();
  if (channels != nullptr && stretchBuffer_ && count != 0) {
    // Made at the first pull and again whenever the frame count changes.
    if (!pullBuffer_ || pullBuffer_->GetSampleCount() != frames) {
      const media::AudioFormat planar(media::AudioCodecType::PCM32FloatP, settings_.Format.GetSampleFreq(), count);
      pullBuffer_ = media::AudioBuffer::CreateForFormatSized(planar, frames);
      if (!pullBuffer_) pullBuffer_ = media::AudioBuffer::CreateNull();
    }
    if (pullBuffer_) {
      const int64_t start = os::GetTimeUs();
      const bool pulled = stretchBuffer_->PullBuffer(pullBuffer_);
      if (stretchMetrics_) stretchMetrics_->OnPull(start, pulled);
      const auto* planes = reinterpret_cast<const float*>(pullBuffer_->GetData());
      const uint64_t held = std::min<uint64_t>(pullBuffer_->GetSampleCount(), frames);
      for (uint32_t c = 0; c < count; ++c) {
        // The planes lie one after another: with 480 frames, channel 1 starts at float 480.
        if (channels[c] != nullptr) std::memcpy(channels[c], planes + uint64_t(c) * held, held * sizeof(float));
      }
    }
  }
  CheckTimeout();
}

// Pulls one channel on its own, which works only with a stretch buffer that offers the per-channel
// interface. With another kind the samples and the frame count are left as they were.
void RtpStretchReceiver::ReceiveChannel(float* samples, uint64_t& frames, uint32_t channel) {
  if (samples == nullptr || frames == 0) return;
  if (auto* perChannel = dynamic_cast<Media::IAsyncStretchBuffer*>(stretchBuffer_.get())) {
    size_t count = size_t(frames);
    const int64_t start = os::GetTimeUs();
    const bool pulled = perChannel->PullChannel(channel, samples, &count);
    // Hands back the count that PullChannel left, so callers must read frames again after the
    // call.
    frames = count;
    if (stretchMetrics_) stretchMetrics_->OnPull(start, pulled);
  }
  CheckTimeout();
}

// --- the rest ------------------------------------------------------------------

bool RtpStretchReceiver::ReportStats(std::wostream& out) {
  const bool result = WriteStatistics(out);
  // DumpStatistics needs a string stream. If the caller passed one it is used directly; otherwise
  // the text is collected in a temporary stream and copied to out.
  auto* text = dynamic_cast<std::wostringstream*>(&out);
  if (stretchMetrics_ && stateSwitch_) {
    stretchMetrics_->WriteStatistics(out);
    // Logs the stream's whole text so far, including whatever the caller had written before this
    // call.
    if (text) WriteLog(log_, 0, text->str());
  }
  if (stretchBuffer_) {
    if (text) {
      stretchBuffer_->DumpStatistics(*text);
    } else {
      std::wostringstream dump;
      stretchBuffer_->DumpStatistics(dump);
      out << dump.str();
    }
  }
  return result;
}

// Handles a sync error reported from outside by counting it and passing it to the buffer;
// samplePosition_ and the renderer are left alone, unlike in a queue resync.
void RtpStretchReceiver::OnSyncError() {
  OnStreamError();
  if (stretchBuffer_) stretchBuffer_->OnSyncError();
}

// Without a buffer nothing is stretched, so the neutral ratio 1.0 is answered.
double RtpStretchReceiver::GetStretchRatio() { return stretchBuffer_ ? stretchBuffer_->GetIoRatio() : 1.0; }

void RtpStretchReceiver::AddTarget(ISyncTarget* target) {
  // Kept as a bare pointer that Deliver calls for each packet, so a target must be taken out with
  // DelTarget before it is destroyed.
  if (target != nullptr) targets_.insert(target);
}

ErrInfo RtpStretchReceiver::DelTarget(ISyncTarget* target) {
  ERRINFO(ei);
  // Removing a target that was not added is reported as an error and changes nothing.
  if (targets_.erase(target) == 0) return ei.SetAppError(L"Sync target not found");
  return ei;
}

}  // namespace Network
