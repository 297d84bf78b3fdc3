#pragma once
// Network::IRtpAudioSender and Network::RtpAudioSenderBase: turn captured
// audio into RTP packets and send them to one or two UDP destinations or
// through a packet pipe. The base holds what does not depend on the payload:
// the settings, the sockets or the pipe, the RTP header counters, the test
// distortion filter, the statistics and, in the Channels sync mode (3), the
// channels renderer that feeds it; derived senders make and fill the
// packets (_newPacket, _sendRaw, _send) and hand each one to _sendPacket.
//
// Life cycle: construct, Init (may be repeated to reconfigure), any number
// of sends, Deinit, destruction. Init fails with an ErrInfo and may leave
// sockets of the attempt, which the next Init or Deinit releases. Send paths
// never fail: without socket or pipe nothing goes out; socket results are
// dropped (sockets report their own errors).
//
// RTP header of every packet: version 2, marker 0, the payload type set by
// the derived sender; sequence number (+1 per packet handed to _sendPacket,
// also for packets the distortion filter drops), timestamp (in frames) and
// SSRC (the first destination's port) written by _sendPacket.
//
// Packets are reused: with synchronous sockets and no distortion filter the
// datagram is sent from the packet, which stays with the derived sender for
// the next one, so that a stream in steady state allocates nothing per
// packet. A packet pipe, asynchronous sockets and the filter take the packet
// over, and the next one is made anew.
//
// The channels renderer calls Send from its own clock thread, so it runs
// only while the sender is whole: Init releases an earlier renderer before
// it touches the settings, a derived sender's Init starts the new one
// (StartChannelsRenderer) once its own part is set up, and its Deinit and
// destructor release it (ReleaseChannelsRenderer) before they tear their
// own part down.
//
// Thread affinity: Init, Deinit and destruction come from the control side
// and never overlap the sends. Sends come from the audio-delivering thread
// and from the channels renderer's clock thread; _sendPacket holds the send
// lock while it numbers the packet and the sockets or the pipe deliver it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/ErrInfo.h"
#include "core/IDebugLog.h"
#include "media/AudioBuffer.h"
#include "media/SampleCounter.h"
#include "rtp/IRtpAudioStatsSource.h"
#include "rtp/RtpAudioSenderMetrics.h"
#include "rtp/RtpStreamSettings.h"
#include "sockets/INetManager.h"
#include "sockets/IUdpSock.h"
#include "sockets/PacketPipe.h"

namespace Network {

class RtpAudioChannelsRenderer;

class IRtpAudioSender : public IRtpAudioStatsSource {
 public:
  ~IRtpAudioSender() override = default;
  virtual ErrInfo Init(const RtpSenderInfo& settings) = 0;
  virtual void Deinit() = 0;
  virtual void SendRaw(const std::vector<float*>& channels, const media::SampleCounter& frames) = 0;
  virtual void Send(const media::AudioBuffer& buffer) = 0;
  virtual void SendChannel(const float* samples, const media::SampleCounter& frames, uint32_t channel) = 0;
};

class RtpAudioSenderBase : public IRtpAudioSender, public RtpAudioSenderMetrics {
 public:
  // The registry must not be null; the labels are the statistics' own.
  RtpAudioSenderBase(metrics::Registry* registry, const metrics::LabelSet& labels, const std::wstring& name,
                     INetManager* netManager);
  ~RtpAudioSenderBase() override;

  bool ReportStats(std::wostream& out) override;
  ErrInfo Init(const RtpSenderInfo& settings) override;
  void Deinit() override;
  void SendRaw(const std::vector<float*>& channels, const media::SampleCounter& frames) override;
  void Send(const media::AudioBuffer& buffer) override;
  // Only for the Channels sync mode: hands the samples to the channels
  // renderer; without one they are ignored.
  void SendChannel(const float* samples, const media::SampleCounter& frames, uint32_t channel) override;

  const std::wstring& GetSenderName() const { return senderName_; }
  // The Channels sync mode's renderer; null in the other modes.
  RtpAudioChannelsRenderer* GetChannelsRenderer() const { return channelsRenderer_.get(); }

 protected:
  // Makes `packet` a packet of `bytes` bytes with its RTP header, reusing
  // the one held there when there is one.
  virtual void _newPacket(std::unique_ptr<Packet>& packet, uint64_t bytes) = 0;
  virtual void _sendRaw(const std::vector<float*>& channels, const media::SampleCounter& frames) = 0;
  virtual void _send(const media::AudioBuffer& buffer) = 0;

  // Numbers the packet, passes it through the distortion filter when there
  // is one and sends it to every destination. The packet is left with the
  // caller for reuse when it went out as a copy (synchronous sockets, no
  // filter); otherwise it is taken and `packet` is empty on return.
  void _sendPacket(std::unique_ptr<Packet>& packet);
  // Gives `packet` (made when empty, else reused) `bytes` bytes, at least a
  // header's, and the fixed part of the RTP header: version 2, `payloadType`.
  static void PreparePacket(std::unique_ptr<Packet>& packet, uint64_t bytes, uint8_t payloadType);
  // Adds to the timestamp counter once a packet of `frames` frames is sent.
  void AdvanceTimestamp(uint64_t frames) { timestamp_ += frames; }
  bool LogSwitch() const { return logSwitch_; }
  // In the Channels sync mode (3), makes the channels renderer and starts
  // its clock (its Init failure is returned); the last step of a derived
  // sender's Init.
  ErrInfo StartChannelsRenderer();
  // Stops and destroys the channels renderer, if any.
  void ReleaseChannelsRenderer();

  std::wstring senderName_;
  RtpSenderInfo settings_;
  std::shared_ptr<IDebugLog> log_;

 private:
  void CloseSockets();
  void DeliverLocked(std::unique_ptr<Packet>& packet);

  metrics::Registry* registry_;
  metrics::LabelSet labels_;
  uint64_t sequence_ = 0;
  uint64_t timestamp_ = 0;
  uint64_t ssrc_ = 0;
  bool logSwitch_ = false;
  std::mutex sendMutex_;
  INetManager* netManager_;
  std::shared_ptr<IUdpSock> sockets_[2];
  std::shared_ptr<PacketPipe> pipe_;
  std::unique_ptr<RtpAudioChannelsRenderer> channelsRenderer_;
};

}  // namespace Network
