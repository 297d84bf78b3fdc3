/*
 * Collects PCM samples from incoming RTP packets and generates a sine tone as outgoing ones, with
 * one thread for each direction. Packets from the UDP loop or from an outside caller meet in
 * OnRtp, which appends their samples under the mutex and wakes WaitPackets. The tone thread builds
 * its packets alone and passes them to a sink, sharing only atomics and, for UDP, the receiving
 * socket. Both threads must be joined before that socket is closed.
 */
#include "RtpPeer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>

#include "FakeAmbrelinkUnit.h"
#include "media/AudioFormat.h"
#include "rtp/RtpStreamSettings.h"
#include "sockets/RtpHeader.h"

namespace EmuTest {

namespace {

constexpr size_t kHeader = 12;

}  // namespace

// Binding to port 0 lets the system choose, and getsockname reads the choice back. The result is 0
// if a step fails. The socket is closed before returning, so another process can take the port
// before the caller binds it.
uint16_t RtpPeer::FreeUdpPort() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  Network::SockAddr any(L"127.0.0.1", 0);
  Network::SockAddr bound;
  socklen_t length = Network::SockAddr::RawSize();
  uint16_t port = 0;
  if (fd >= 0 && ::bind(fd, any.Raw(), Network::SockAddr::RawSize()) == 0 &&
      ::getsockname(fd, bound.Raw(), &length) == 0) {
    port = bound.Port();
  }
  if (fd >= 0) ::close(fd);
  return port;
}

// The tone goes first because its sink may be sending on fd_. The receiver notices stop_ within
// one 50 ms poll, so the join is short.
RtpPeer::~RtpPeer() {
  StopTone();
  stop_.store(true);
  if (receiver_.joinable()) receiver_.join();
  if (fd_ >= 0) ::close(fd_);
}

bool RtpPeer::OpenUdp(const std::wstring& address, uint16_t port) {
  if (fd_ >= 0) return false;
  fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd_ < 0) return false;
  Network::SockAddr at(address.c_str(), port);
  Network::SockAddr bound;
  socklen_t length = Network::SockAddr::RawSize();
  if (::bind(fd_, at.Raw(), Network::SockAddr::RawSize()) != 0 || ::getsockname(fd_, bound.Raw(), &length) != 0) {
    ::close(fd_);
    // Back to -1, so a later OpenUdp can try again and the destructor does not close the
    // descriptor twice.
    fd_ = -1;
    return false;
  }
  udpPort_ = bound.Port();
  receiver_ = std::thread([this] { ReceiveLoop(); });
  return true;
}

void RtpPeer::ReceiveLoop() {
  std::vector<uint8_t> buffer(65536);
  while (!stop_.load()) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const ssize_t got = ::recv(fd_, buffer.data(), buffer.size(), 0);
    if (got > 0) OnRtp(buffer.data(), static_cast<size_t>(got));
  }
}

void RtpPeer::OnRtp(const uint8_t* data, size_t size) {
  if (size < kHeader) return;
  std::lock_guard<std::mutex> lock(mutex_);
  ++packets_;
  // Samples start right after the fixed 12-byte header. A 332-byte packet yields 160 of them,
  // bytes 0x34 0x12 become 0x1234, and an odd last byte is dropped.
  for (size_t at = kHeader; at + 1 < size; at += 2) {
    samples_.push_back(static_cast<int16_t>(static_cast<uint16_t>(data[at] | (data[at + 1] << 8))));
  }
  changed_.notify_all();
}

void RtpPeer::StartTone(double hz, PacketSink sink) {
  StopTone();
  toneStop_.store(false);
  tone_ = std::thread([this, hz, sink = std::move(sink)] {
    std::vector<uint8_t> packet(kHeader + 2 * kPacketFrames);
    const uint8_t payloadType = Network::Rtp::PayloadTypeForFormat(
        media::AudioFormat(media::AudioCodecType::PCM16Fixed, kRate, 1), kProtocolVersion);
    uint16_t sequence = 0;
    // Runs on across packets, so the sine has no phase jump at packet borders; it also supplies
    // the RTP timestamp, which grows by 160 a packet.
    uint64_t frame = 0;
    auto next = std::chrono::steady_clock::now();
    while (!toneStop_.load()) {
      Network::RtpHeader::Init(packet.data(), 2);
      Network::RtpHeader::SetPayloadType(packet.data(), payloadType);
      Network::RtpHeader::SetSequenceNumber(packet.data(), sequence++);
      Network::RtpHeader::SetTimestamp(packet.data(), static_cast<uint32_t>(frame));
      Network::RtpHeader::SetSsrc(packet.data(), 0x5EC0DE);
      for (uint32_t i = 0; i < kPacketFrames; ++i, ++frame) {
        const auto value = static_cast<int16_t>(std::lround(16383.0 * std::sin(2.0 * M_PI * hz * frame / kRate)));
        packet[kHeader + 2 * i] = static_cast<uint8_t>(value & 0xFF);
        packet[kHeader + 2 * i + 1] = static_cast<uint8_t>((static_cast<uint16_t>(value) >> 8) & 0xFF);
      }
      sink(packet.data(), packet.size());
      tonePackets_.fetch_add(1);
      // The deadline advances from the previous deadline, not from the current time, so a late
      // wake-up does not slow the average rate.
      next += std::chrono::milliseconds(10);
      std::this_thread::sleep_until(next);
    }
  });
}

void RtpPeer::StartToneUdp(double hz, const Network::SockAddr& to) {
  // Without an open socket the sink sends nothing, though the tone still runs and its packets are
  // counted.
  const int fd = fd_;
  StartTone(hz, [fd, to](const uint8_t* data, size_t size) {
    if (fd >= 0) ::sendto(fd, data, size, 0, to.Raw(), Network::SockAddr::RawSize());
  });
}

// Harmless when no tone runs. It must not be called from within a sink, since the tone thread
// would then join itself.
void RtpPeer::StopTone() {
  toneStop_.store(true);
  if (tone_.joinable()) tone_.join();
}

size_t RtpPeer::Packets() {
  std::lock_guard<std::mutex> lock(mutex_);
  return packets_;
}

bool RtpPeer::WaitPackets(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return packets_ >= count; });
}

std::vector<float> RtpPeer::Samples() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<float> out(samples_.size());
  for (size_t i = 0; i < samples_.size(); ++i) out[i] = samples_[i] / 32768.0f;
  return out;
}

double RtpPeer::ReceivedToneFrequency() {
  return TestSupport::FakeAmbrelinkUnit::ToneFrequency(Samples(), kRate, kPacketFrames);
}

}  // namespace EmuTest
