/*
 * Feeds PCM to the sender and reads the datagrams back from loopback sockets to see how frames are
 * cut into packets, numbered and stamped. A Listener must exist before Init, because its port goes
 * into the settings; afterwards the tests alternate between sending and receiving. Frames that
 * don't fill a packet wait in the sender for later calls, so several expectations depend on the
 * calls before them. A 16-bit stereo frame is 4 bytes, so the largest payload of 1420 bytes holds
 * 355 frames.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <vector>

#include "metrics/Registry.h"
#include "rtp/send/RtpAudioSenderPcm.h"
#include "rtp/send/RtpDistort.h"
#include "sockets/NetManager.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A plain UDP socket on 127.0.0.1 that collects what the sender sends.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, so the system picks a free one, and tests running side by side
    // don't collide. It can only be read back after the bind.
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Ten seconds, so a packet that never comes ends in a failed check and not in a hang.
    timeval generous{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &generous, sizeof generous);
  }
  ~Listener() { ::close(fd_); }

  uint16_t Port() const { return port_; }
  Network::SockAddr Addr() const {
    Network::SockAddr a;
    a.SetFromString(L"127.0.0.1:" + std::to_wstring(port_));
    return a;
  }
  std::optional<Bytes> Receive() {
    // Larger than the biggest expected datagram, 1432 bytes; recv would cut off anything beyond
    // the buffer.
    Bytes data(2048);
    const ssize_t n = ::recv(fd_, data.data(), data.size(), 0);
    // A timeout ends here. An empty datagram would return zero and come back as an empty vector
    // instead.
    if (n < 0) return std::nullopt;
    data.resize(size_t(n));
    return data;
  }
  // Whether a datagram is waiting, without blocking.
  bool Pending() {
    uint8_t b;
    // Peeking leaves the datagram queued for a later Receive, and one byte of room is enough,
    // since only success or failure counts.
    return ::recv(fd_, &b, 1, MSG_DONTWAIT | MSG_PEEK) >= 0;
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

uint16_t Sequence(const Bytes& d) { return uint16_t(d[2] << 8 | d[3]); }
// The bytes are widened to unsigned before the shift; promoted to int, a first byte of 0x80 or
// more would reach the sign bit.
uint32_t Timestamp(const Bytes& d) { return uint32_t(d[4]) << 24 | uint32_t(d[5]) << 16 | uint32_t(d[6]) << 8 | d[7]; }
uint32_t Ssrc(const Bytes& d) { return uint32_t(d[8]) << 24 | uint32_t(d[9]) << 16 | uint32_t(d[10]) << 8 | d[11]; }

class RtpSenderTest : public ::testing::Test {
 protected:
  void SetUp() override { net_ = std::make_shared<Network::NetManager>(L"RtpSenderTest", true, false); }

  std::unique_ptr<Network::RtpAudioSenderPcm> MakeSender() {
    return std::make_unique<Network::RtpAudioSenderPcm>(&registry_, metrics::LabelSet{{"device_id", "test"}},
                                                        L"Test", net_.get());
  }

  // Without a packet length, the sender follows the frame count of each call up to 355. No
  // destination is set, so a test that expects Init to succeed must add one.
  static Network::RtpSenderInfo StereoSettings(std::optional<uint32_t> packetMs) {
    Network::RtpSenderInfo info;
    info.Format.Set(media::AudioCodecType::PCM16Fixed, 48000, 2, nullptr);
    info.AudioDataLength = packetMs;
    return info;
  }

  // Frames of 16-bit stereo whose samples count up from `first`.
  static media::AudioBufferPtr Counting(uint64_t frames, uint16_t first = 0) {
    media::AudioFormat format;
    format.Set(media::AudioCodecType::PCM16Fixed, 48000, 2, nullptr);
    auto buffer = media::AudioBuffer::CreateForFormatSized(format, frames);
    auto* s = reinterpret_cast<uint16_t*>(buffer->GetData());
    // Left and right count on together: frame f holds first + 2f and first + 2f + 1, so a sample
    // value tells which frame it came from. Values wrap at 65536.
    for (uint64_t i = 0; i < frames * 2; ++i) s[i] = uint16_t(first + i);
    return buffer;
  }

  metrics::Registry registry_;
  std::shared_ptr<Network::NetManager> net_;
};

TEST_F(RtpSenderTest, CutsIntoNumberedPacketsForEveryDestination) {
  Listener first, second;
  auto info = StereoSettings(20);  // 960 frames, more than 1420 bytes hold
  info.Addr1 = first.Addr();
  info.Addr2 = second.Addr();
  auto sender = MakeSender();
  ErrInfo ei = sender->Init(info);
  ASSERT_TRUE(ei.IsOk()) << ei.ToString();

  // 1065 frames fill exactly three packets, so nothing waits at the end.
  auto input = Counting(355 * 3);
  sender->Send(*input);
  for (Listener* listener : {&first, &second}) {
    for (uint32_t k = 0; k < 3; ++k) {
      auto d = listener->Receive();
      ASSERT_TRUE(d.has_value()) << k;
      ASSERT_EQ(d->size(), 12u + 1420u);
      EXPECT_EQ((*d)[0], 0x80);
      // Compares the whole byte: payload type 80 with the marker bit clear.
      EXPECT_EQ((*d)[1], 80);
      EXPECT_EQ(Sequence(*d), k);
      EXPECT_EQ(Timestamp(*d), 355 * k);
      // Both destinations get the same SSRC, taken from the first one's port.
      EXPECT_EQ(Ssrc(*d), first.Port());
      const uint8_t* expected = input->GetData() + k * 1420;
      // The samples travel in the byte order they have in the buffer, so a plain memory comparison
      // is enough.
      EXPECT_EQ(0, std::memcmp(d->data() + 12, expected, 1420)) << k;
    }
  }
  sender->Deinit();
}

TEST_F(RtpSenderTest, CompletesAPartialPacketWithLaterCalls) {
  Listener listener;
  auto info = StereoSettings(2);  // 96 frames a packet
  info.Addr1 = listener.Addr();
  auto sender = MakeSender();
  ASSERT_TRUE(sender->Init(info).IsOk());
  sender->Send(*Counting(50));
  // 50 of the 96 frames are there, so nothing may have left yet.
  EXPECT_FALSE(listener.Pending());
  sender->Send(*Counting(50, 100));
  auto a = listener.Receive();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->size(), 12u + 96u * 4);
  EXPECT_EQ(Timestamp(*a), 0u);
  // The second call brought the total to 100, of which 96 left; the 4 that stayed and these 92
  // make exactly one more packet.
  sender->Send(*Counting(92, 200));
  auto b = listener.Receive();
  ASSERT_TRUE(b);
  EXPECT_EQ(Sequence(*b), 1u);
  EXPECT_EQ(Timestamp(*b), 96u);
  // The 4 frames left of the second call open the second packet.
  EXPECT_EQ((*b)[12] | (*b)[13] << 8, 100 + 92);
}

TEST_F(RtpSenderTest, APacketInProgressKeepsItsFrameCount) {
  Listener listener;
  auto info = StereoSettings(std::nullopt);  // each call's count, at most 355
  info.Addr1 = listener.Addr();
  auto sender = MakeSender();
  ASSERT_TRUE(sender->Init(info).IsOk());
  sender->Send(*Counting(400));  // one packet of 355, 45 frames wait
  auto a = listener.Receive();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->size(), 12u + 1420u);
  sender->Send(*Counting(10, 1000));  // a call smaller than the waiting packet ends
  EXPECT_FALSE(listener.Pending());
  // 45 + 10 + 300 = 355 fills the waiting packet to the last frame. Had the call of 10 reset the
  // packet's size, it would have left early and short.
  sender->Send(*Counting(300, 2000));
  auto b = listener.Receive();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->size(), 12u + 1420u);
  EXPECT_EQ(Timestamp(*b), 355u);
  // Frame 45 of the packet, right after the 45 that waited, is the first one of the small call;
  // frame 55 below is the first of the last call.
  EXPECT_EQ((*b)[12 + 45 * 4] | (*b)[13 + 45 * 4] << 8, 1000);
  EXPECT_EQ((*b)[12 + 55 * 4] | (*b)[13 + 55 * 4] << 8, 2000);
}

TEST_F(RtpSenderTest, RawInputOfTheWrongChannelCountIsDropped) {
  Listener listener;
  auto info = StereoSettings(std::nullopt);
  info.Addr1 = listener.Addr();
  auto sender = MakeSender();
  ASSERT_TRUE(sender->Init(info).IsOk());
  std::vector<float> plane(64, 0.25f);
  sender->SendRaw({plane.data()}, media::SampleCounter(64, 48000));
  // One plane for a two-channel format: the whole input is dropped and counted.
  EXPECT_EQ(sender->GetDroppedInputs(), 1u);
  sender->SendRaw({plane.data(), plane.data()}, media::SampleCounter(64, 48000));
  auto d = listener.Receive();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->size(), 12u + 256u);
  // The dropped input used up no sequence number.
  EXPECT_EQ(Sequence(*d), 0u);
  // Scaling by 32768 gives 8192 and by 32767 gives 8191.75, so the tolerance of 1 admits either.
  EXPECT_NEAR(int16_t((*d)[12] | (*d)[13] << 8), 8192, 1);  // 0.25 of full scale
}

TEST_F(RtpSenderTest, DroppingFilterLeavesSequenceGaps) {
  Listener listener;
  auto info = StereoSettings(std::nullopt);
  info.Addr1 = listener.Addr();
  auto distort = Network::RtpDistort::Create();
  distort->Init({true, 1, 1, 0});
  info.Distortion = distort;
  auto sender = MakeSender();
  ASSERT_TRUE(sender->Init(info).IsOk());
  // Each call of 10 frames leaves as a packet of its own, because no packet length is set.
  for (int i = 0; i < 5; ++i) sender->Send(*Counting(10));
  std::vector<uint16_t> seen;
  for (int i = 0; i < 3; ++i) {
    auto d = listener.Receive();
    ASSERT_TRUE(d);
    seen.push_back(Sequence(*d));
  }
  // The filter acts after numbering: packet 1 is gone, and its number isn't given to the next, so
  // a receiver can notice the loss.
  EXPECT_EQ(seen, (std::vector<uint16_t>{0, 2, 3}));
}

TEST_F(RtpSenderTest, InitFailures) {
  // The same sender goes through all three failures, so a failed Init must leave it fit for
  // another try.
  auto sender = MakeSender();
  ErrInfo none = sender->Init(StereoSettings(20));
  EXPECT_EQ(none.GetText(), L"Couldn't open any of the requested sockets");

  auto opus = StereoSettings(20);
  opus.Format.Set(media::AudioCodecType::OPUS, 48000, 2, nullptr);
  ErrInfo wrong = sender->Init(opus);
  EXPECT_EQ(wrong.GetText(), L"Can't init RtpAudioSenderPcm with the following codec: " + opus.Format.ToString());

  auto invalid = StereoSettings(20);
  invalid.Format.SetCodecType(media::AudioCodecType::Undefined);
  // The qualified name calls the base class's Init directly and bypasses the derived one, so the
  // text must come from the base's own check.
  ErrInfo bad = sender->Network::RtpAudioSenderBase::Init(invalid);
  EXPECT_EQ(bad.GetText(), L"Can't initialize RtpAudioSender: audio format is invalid");
}

}  // namespace
