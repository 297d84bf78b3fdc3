#pragma once
// EmuTest::RtpPeer: the RTP end of the stand-in server. It takes the
// panel's RTP packets (16-bit mono PCM at 16000 Hz, least significant byte
// first) from its own UDP socket or from whatever hands them over (the
// binary frames of the server connection), keeps their samples, and sends
// the panel a tone in 10 ms packets through a function it is given (a UDP
// destination or the server connection).
//
// Life cycle: construct -> OpenUdp (optional) -> StartTone/StopTone any
// number of times -> destroy (threads joined, socket closed).
//
// Thread affinity: its receive thread (UDP) and tone thread are its own;
// OnRtp may be called from any thread; every public call may come from any
// thread. One mutex guards the received samples and the tone's sender.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sockets/SockAddr.h"

namespace EmuTest {

class RtpPeer {
 public:
  static constexpr uint32_t kRate = 16000;
  static constexpr uint32_t kPacketFrames = 160;  // 10 ms
  // The payload-protocol version whose payload type the tone carries (the
  // panel's default).
  static constexpr uint32_t kProtocolVersion = 5;
  using PacketSink = std::function<void(const uint8_t* data, size_t size)>;

  RtpPeer() = default;
  ~RtpPeer();
  RtpPeer(const RtpPeer&) = delete;
  RtpPeer& operator=(const RtpPeer&) = delete;

  // A UDP port on 127.0.0.1 that was free a moment ago.
  static uint16_t FreeUdpPort();

  // Binds a UDP socket (port 0: an ephemeral one) and starts receiving on it.
  bool OpenUdp(const std::wstring& address, uint16_t port);
  uint16_t UdpPort() const { return udpPort_; }

  // One received RTP packet.
  void OnRtp(const uint8_t* data, size_t size);

  // Sends a tone of `hz` at half scale, one packet every 10 ms, through
  // `sink` (replacing an earlier tone).
  void StartTone(double hz, PacketSink sink);
  // The same to a UDP destination, from the peer's own socket.
  void StartToneUdp(double hz, const Network::SockAddr& to);
  void StopTone();
  size_t TonePacketsSent() const { return tonePackets_.load(); }

  size_t Packets();
  bool WaitPackets(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // The received samples, scaled to -1..1.
  std::vector<float> Samples();
  // The frequency of the tone in the received samples (0 without one),
  // measured inside each packet so that a lost packet does not bias it.
  double ReceivedToneFrequency();

 private:
  void ReceiveLoop();

  int fd_ = -1;
  uint16_t udpPort_ = 0;
  std::atomic<bool> stop_{false};
  std::thread receiver_;

  std::thread tone_;
  std::atomic<bool> toneStop_{false};
  std::atomic<size_t> tonePackets_{0};

  std::mutex mutex_;
  std::condition_variable changed_;
  size_t packets_ = 0;
  std::vector<int16_t> samples_;
};

}  // namespace EmuTest
