#pragma once
// Network::IRtpAudioReceiver and Network::RtpStretchReceiver: the receiving
// end of one RTP audio stream. Packets arrive over up to two UDP sockets or a
// packet pipe; each is checked (at least a fixed header, the stream's payload
// type), put back in order by the reorder queue, rebuilt by a packet renderer
// where the codec needs one (fragments, missed compressed-PCM packets),
// depacketised or decoded, and pushed into the stream's stretch buffer, from
// which the playback side pulls. Every delivered packet ticks the registered
// sync targets with the stream's sample position.
//
// Stream state: unknown after Init, OK (2) at the first packet the queue
// hands on, error (1) when a pull or IsStreamOk finds no packet for a second.
// Each change is logged once ("<name>: RTP STREAM OK (...)" / "RTP STREAM
// ERROR (...)", unless the log stream "RtpStreams" is switched off) and
// reported once to the stream-event function. With it goes a line of what
// came in: at the start the payload type, the packet size and the format's
// rate ("<name>: RTP receiving: payload type 80, 332-byte packets, 16000
// Hz"), at the stop how many packets in how long and their rate ("<name>:
// RTP stopped: 1400 packets in 14.0 s (100.0 a second), payload type 80,
// 332-byte packets", or "nothing received"). The stop line comes once per
// stream however it ends: at the time-out, or at EndStream (the owner
// stopped the stream) or Deinit when no time-out said it before.
//
// Life cycle: Create (shared, the sockets hold the receiver weakly); Init
// builds queue, stretch buffer, decoder and renderer and then starts
// reception (sockets opened, pipe joined); Deinit stops it; the destructor
// does Deinit's work. Init runs Deinit first.
//
// Failure promises: Init fails with the stretch buffer's, the decoder's or
// the renderer's reason, for a compressed stream whose packet size cannot be
// worked out, or when no socket opened. A datagram under 12 bytes or of
// another payload type is dropped and counted (GetRejectedPackets); a
// datagram longer than the stream's packets (LargestStreamDatagram) is
// refused by the socket, counted (GetRefusedDatagrams, the statistics'
// "rtp_refused") and, the first time after Init, logged ("<name>: RTP
// packet refused, it is longer than this stream takes (...)"); a packet
// that does not decode to its frame count pushes nothing; nothing on the
// packet path throws or stops the stream.
//
// Thread affinity: packets arrive on the network manager's thread (both
// sockets share it) or the pipe sender's; the queue, renderer, decoder and
// the push run there, one packet at a time. Pulls (Receive, ReceiveRaw,
// ReceiveChannel, IsStreamOk) run on the playback or sync thread; the
// stretch buffer guards the hand-over. The last-packet time and the stream
// state are atomics, so the stream-event function runs on either thread.
// Init, Deinit, the event functions and the sync targets are set while no
// packets flow.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "core/ComponentInfo.h"
#include "core/ErrInfo.h"
#include "core/IDebugLog.h"
#include "core/SyncInterfaces.h"
#include "media/AudioBuffer.h"
#include "media/codecs/AudioCodecSync.h"
#include "metrics/Registry.h"
#include "rtp/IRtpAudioStatsSource.h"
#include "rtp/RtpAudioReceiverMetrics.h"
#include "rtp/RtpStreamSettings.h"
#include "rtp/RtpStretchBufferMetrics.h"
#include "rtp/receivers/RtpPacketQueue.h"
#include "rtp/renderers/IRtpAudioPacketRenderer.h"
#include "sockets/INetManager.h"
#include "sockets/IUdpSock.h"
#include "sockets/PacketPipe.h"
#include "sockets/RefusedDatagrams.h"
#include "stretch_buf/ISyncStretchBuffer.h"

namespace Network {

enum class RtpStretchReceiverEvent : uint32_t { StreamError = 0, StreamOk = 1 };

class IRtpAudioReceiver : public IRtpAudioStatsSource {
 public:
  ~IRtpAudioReceiver() override = default;
  virtual ErrInfo Init(const RtpReceiverInfo& settings) = 0;
  virtual void Deinit() = 0;
  virtual bool IsStreamOk() = 0;
  // Fills a PCM buffer with as many frames as it holds.
  virtual void Receive(media::AudioBuffer& buffer) = 0;
  // `frames` frames into one float array per channel; a null array is
  // skipped.
  virtual void ReceiveRaw(float* const* channels, const uint64_t& frames) = 0;
  // One channel of a per-channel stretch buffer.
  virtual void ReceiveChannel(float* samples, uint64_t& frames, uint32_t channel) = 0;
};

class RtpStretchReceiver : public IRtpAudioReceiver,
                           public RtpAudioReceiverMetrics,
                           public IUdpReceiver,
                           public ISyncSource,
                           public IPacketPipeReceiver,
                           public std::enable_shared_from_this<RtpStretchReceiver> {
  struct Key {};

 public:
  using StreamEventFunction = std::function<void(RtpStretchReceiverEvent)>;
  using QueueEventFunction = std::function<void(RtpInQueueEvent)>;

  // Empty when the metrics registry refuses the receiver's families (written
  // to the debug log as "RtpStretchReceiver exception: ...").
  static std::shared_ptr<RtpStretchReceiver> Create(metrics::Registry& registry, const metrics::LabelSet& labels,
                                                    const ComponentInfo& component, INetManager& netManager);
  RtpStretchReceiver(Key, metrics::Registry& registry, const metrics::LabelSet& labels,
                     const ComponentInfo& component, INetManager& netManager);
  ~RtpStretchReceiver() override;
  RtpStretchReceiver(const RtpStretchReceiver&) = delete;
  RtpStretchReceiver& operator=(const RtpStretchReceiver&) = delete;

  bool ReportStats(std::wostream& out) override;
  ErrInfo Init(const RtpReceiverInfo& settings) override;
  void Deinit() override;
  bool IsStreamOk() override;
  void Receive(media::AudioBuffer& buffer) override;
  void ReceiveRaw(float* const* channels, const uint64_t& frames) override;
  void ReceiveChannel(float* samples, uint64_t& frames, uint32_t channel) override;
  // Builds the stream's stretch buffer and its statistics, replacing the
  // previous ones.
  virtual ErrInfo _initStretchBuffer(const RtpReceiverInfo& settings);

  // The UDP face: datagrams of either socket; error notices are discarded.
  void OnDataReceived(IUdpSock& sock, std::unique_ptr<Packet> packet, const SockAddr& from) override;
  void OnError(IUdpSock& sock, ErrInfo error) override;
  void OnClose(IUdpSock& sock, ErrInfo reason) override;
  // The pipe face: takes every packet offered.
  void OnPacket(std::unique_ptr<Packet>& packet) override;
  // The sync-source face: a target is entered once.
  void AddTarget(ISyncTarget* target) override;
  ErrInfo DelTarget(ISyncTarget* target) override;

  void OnSyncError();
  // The stretch buffer's io ratio; 1.0 without one.
  double GetStretchRatio();
  void SetStreamEventFunction(StreamEventFunction function) { streamEvent_ = std::move(function); }
  void SetQueueEventFunction(QueueEventFunction function) { queueEvent_ = std::move(function); }
  // The stream ends here (its owner stopped it): the stop line of what came
  // in, unless the time-out said it already. Reception goes on until
  // Deinit; a stream that starts again after a time-out has its own stop.
  void EndStream();

  // For tests and diagnostics.
  const std::wstring& GetName() const { return receiverName_; }
  uint64_t GetRejectedPackets() const { return rejected_.load(); }
  // Datagrams the sockets refused for being longer than the stream's packets
  // (LargestStreamDatagram).
  uint64_t GetRefusedDatagrams() const { return refused_.Count(); }
  uint32_t GetStreamState() const { return state_.load(); }
  // The address input i listens on (with the port the system chose); not
  // set without that socket.
  SockAddr GetInputAddress(uint32_t input) const;
  const std::shared_ptr<Media::ISyncStretchBuffer>& GetStretchBuffer() const { return stretchBuffer_; }
  RtpStretchBufferMetrics* GetStretchBufferMetrics() const { return stretchMetrics_.get(); }

 private:
  void _initPacketQueue(const RtpReceiverInfo& settings);
  ErrInfo _initTransport(const RtpReceiverInfo& settings);
  ErrInfo _initDecoder(const media::AudioFormat& format);
  ErrInfo InitCompressed(const RtpReceiverInfo& settings);

  void ProcessPacket(uint32_t input, std::unique_ptr<Packet> packet);
  bool Accepts(const Packet& packet) const;
  void MakeLossTemplate(const Packet& accepted);
  void OnQueueOutput(std::unique_ptr<Packet> packet);
  void OnQueueEvent(RtpInQueueEvent event);
  uint64_t Deliver(std::unique_ptr<Packet>& packet);
  void SetStreamState(uint32_t state);
  // The line of what came in, for a change to `state`.
  std::wstring ReceivedText(uint32_t state);
  void CheckTimeout();
  void CloseSockets();

  std::wstring receiverName_;
  std::shared_ptr<IDebugLog> log_;
  bool logSwitch_ = false;
  bool stateSwitch_ = false;
  bool traceSwitch_ = false;
  bool streamsSwitch_ = true;
  metrics::Registry& metricsRegistry_;
  std::unique_ptr<RtpStretchBufferMetrics> stretchMetrics_;
  RtpReceiverInfo settings_;
  INetManager& netManager_;
  std::shared_ptr<IUdpSock> sockets_[2];
  std::shared_ptr<PacketPipe> pipe_;
  RtpPacketQueue queue_;
  bool queueSubscribed_ = false;
  std::set<ISyncTarget*> targets_;
  std::unique_ptr<IRtpAudioPacketRenderer> renderer_;
  std::shared_ptr<Media::ISyncStretchBuffer> stretchBuffer_;
  StreamEventFunction streamEvent_;
  QueueEventFunction queueEvent_;
  std::shared_ptr<media::IAudioStreamDecoderSync> decoder_;
  std::atomic<uint64_t> lastPacket_{0};
  std::atomic<uint32_t> state_{0};
  // What came in: the last packet's payload type and size, the packets
  // handed on since Init, and those and the time at the stream's start.
  std::atomic<uint32_t> lastPayloadType_{0};
  std::atomic<uint32_t> lastPacketSize_{0};
  std::atomic<uint64_t> packetsIn_{0};
  std::atomic<uint64_t> packetsAtStart_{0};
  std::atomic<uint64_t> streamStart_{0};
  // Set by Init and by each stream start, taken by the line that says the
  // stream stopped: one stop line per stream, whichever way it ends.
  std::atomic<bool> stopUnsaid_{false};
  uint64_t timeout_ = 0;
  std::unique_ptr<Packet> lossTemplate_;
  uint64_t samplePosition_ = 0;
  media::AudioBufferPtr decodeBuffer_;
  media::AudioBufferPtr pullBuffer_;
  std::atomic<uint64_t> rejected_{0};
  // The first refusal since Init is logged, the rest only counted.
  RefusedDatagrams refused_;
};

}  // namespace Network
