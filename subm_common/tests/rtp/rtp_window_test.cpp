// The receive window of the RTP channel manager, driven packet by packet
// without sockets: LOCK and LOST with their numbers, sequence wrap, the ring
// of slots, duplicates and late packets, the sync ticks and the stream
// state lines; and the manager's argument and index errors.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/LogCapture.h"
#include "sockets/RtpHeader.h"
#include "sockets/RtpManager.h"

namespace {

using Network::Packet;
using Network::RtpManager;

// Keeps each tick as one entry in three parallel vectors, so index i in all of them belongs to the
// same OnSync call.
class TickRecorder : public Network::ISyncTarget {
 public:
  void OnSync(Network::ISyncSource* source, int64_t time, uint32_t rate) override {
    sources.push_back(source);
    times.push_back(time);
    rates.push_back(rate);
  }
  std::vector<Network::ISyncSource*> sources;
  std::vector<int64_t> times;
  std::vector<uint32_t> rates;
};

// Sets up a manager with one receive channel, and the tests play both sides: Deliver stands for
// the network and Tick for the reader. The delays stay at their defaults, 5 and 9, and the numbers
// in the tests follow from them.
class RtpWindowTest : public ::testing::Test {
 protected:
  RtpWindowTest() : capture_(TestSupport::LogCapture::Filters::kLift), manager_(ComponentInfo{L"Win"}, nullptr) {}

  void SetUp() override {
    Network::RtpManagerInfo info;
    info.SampleFreq = 48000;
    info.PacketSmplSize = 480;
    info.RecvChans.resize(1);  // no address: the channel has no socket
    ASSERT_TRUE(manager_.Init(info).IsOk());
    manager_.AddTarget(&ticks_);
    channel_ = manager_.GetRecvChan(0);
    ASSERT_NE(channel_, nullptr);
  }

  // Hands one packet to the manager as a socket would; returns its address
  // so that a test can find it again.
  Packet* Deliver(uint16_t seq, uint32_t ts) {
    // Four samples are enough, because the window goes by the sequence number and the timestamp.
    std::unique_ptr<Packet> packet = Network::RtpPacket::Create(110, 4);
    Network::RtpHeader::SetSequenceNumber(packet->Data(), seq);
    Network::RtpHeader::SetTimestamp(packet->Data(), ts);
    // The address is taken before the call, since the manager may move the packet out of the
    // pointer. It is good for comparing only: a dropped or replaced packet may already be gone.
    Packet* raw = packet.get();
    manager_.OnRtpPacket(channel_, packet);
    return raw;
  }

  // One GetRecvPackets call moves the read position on by one and yields one entry per receive
  // channel. The entry is null when no packet arrived for that position.
  Packet* Tick() {
    std::vector<std::shared_ptr<Packet>> packets;
    manager_.GetRecvPackets(packets);
    EXPECT_EQ(packets.size(), 1u);
    return packets.empty() ? nullptr : packets[0].get();
  }

  bool Logged(const std::wstring& text) {
    // The marker is written after the lines of interest, so once it is captured they are too. The
    // running number keeps a marker of an earlier call from being taken for this one.
    capture_.Flush(L"rtp window test marker " + std::to_wstring(++flushes_));
    return capture_.Count(text) > 0;
  }

  TestSupport::LogCapture capture_;
  RtpManager manager_;
  TickRecorder ticks_;
  Network::RtpRecvChan* channel_ = nullptr;
  int flushes_ = 0;
};

// The lock puts the read position 5 before the packet, 1000 - 5 = 995. Five ticks read the empty
// positions 995 to 999, the sixth reads 1000 and leaves the position at 1001.
TEST_F(RtpWindowTest, FirstPacketLocksAndIsReadAtTheSixthTick) {
  Packet* first = Deliver(1000, 48000);
  EXPECT_TRUE(Logged(L"Win: RTP sync LOCK: SeqNumPos=995, SeqNum=1000, PosInBuf=5"));
  EXPECT_TRUE(manager_.IsLocked());
  // A (re)lock ticks -1 first, then the timestamp.
  EXPECT_EQ(ticks_.times, std::vector<int64_t>({-1, 48000}));
  EXPECT_EQ(ticks_.rates, std::vector<uint32_t>({48000, 48000}));
  EXPECT_EQ(ticks_.sources[0], &manager_);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Tick(), nullptr) << "tick " << i;
  EXPECT_EQ(Tick(), first);
  EXPECT_EQ(manager_.GetSeqNumPos(), 1001);
}

// Sequence numbers are 16 bits on the wire but are counted on inside: after 65535 the wire values
// 0 and 1 become 65536 and 65537. Without that the step back to 0 would look like a loss.
TEST_F(RtpWindowTest, SequenceWrapContinuesTheNumbering) {
  Deliver(65534, 1000);
  Packet* p65535 = Deliver(65535, 1480);
  Packet* p0 = Deliver(0, 1960);
  Packet* p1 = Deliver(1, 2440);
  EXPECT_EQ(manager_.GetSeqNum(), 65537);
  EXPECT_TRUE(manager_.IsLocked());
  EXPECT_FALSE(Logged(L"RTP sync LOST"));
  EXPECT_EQ(ticks_.times, std::vector<int64_t>({-1, 1000, 1480, 1960, 2440}));
  // The positions 65529 to 65533 are empty, because the lock started 5 before 65534.
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_NE(Tick(), nullptr);  // 65534
  EXPECT_EQ(Tick(), p65535);
  EXPECT_EQ(Tick(), p0);
  EXPECT_EQ(Tick(), p1);
}

TEST_F(RtpWindowTest, TimestampWrapKeepsTicking) {
  Deliver(10, 0xFFFFFF00u);
  Deliver(11, 0x00000100u);  // 512 ahead across the wrap
  ASSERT_EQ(ticks_.times.size(), 3u);
  // The timestamp is extended to 64 bits by its 32-bit difference: 0xFFFFFF00 + 0x200 =
  // 0x100000100.
  EXPECT_EQ(ticks_.times[2], int64_t{0x100000100});
}

// With the read position at 995 and a RecvDelayMax of 9, number 1004 is the first one outside the
// window. The packet is not thrown away: it becomes the start of a new lock at 1004 - 5 = 999.
TEST_F(RtpWindowTest, PacketAtTheWindowsEndIsLostAndLocksAnew) {
  Deliver(1000, 0);
  Packet* beyond = Deliver(1004, 4 * 480);  // e = SeqNumPos + RecvDelayMax
  EXPECT_TRUE(Logged(L"Win: RTP sync LOST: SeqNumPos=995, SeqNum=1004, seq_num=1004, old_seq_num=1000, PosInBuf=9"));
  EXPECT_TRUE(Logged(L"Win: RTP sync LOCK: SeqNumPos=999, SeqNum=1004, PosInBuf=5"));
  EXPECT_EQ(manager_.GetSeqNumPos(), 999);
  // The loss ticks -1; the advanced timestamp ticks after the lock.
  EXPECT_EQ(ticks_.times, std::vector<int64_t>({-1, 0, -1, 1920}));
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_EQ(Tick(), beyond);
}

// Seven ticks move the position from 995 to 1002. Packet 1001 is newer than the last one but
// already behind the reader, at 1001 - 1002 = -1, so the manager locks anew at 996.
TEST_F(RtpWindowTest, ReaderOvertakingTheStreamIsLost) {
  Deliver(1000, 0);
  for (int i = 0; i < 7; ++i) Tick();
  EXPECT_EQ(manager_.GetSeqNumPos(), 1002);
  Deliver(1001, 480);
  EXPECT_TRUE(Logged(L"Win: RTP sync LOST: SeqNumPos=1002, SeqNum=1001, seq_num=1001, old_seq_num=1000, PosInBuf=-1"));
  EXPECT_TRUE(Logged(L"Win: RTP sync LOCK: SeqNumPos=996, SeqNum=1001, PosInBuf=5"));
  EXPECT_EQ(manager_.GetSeqNumPos(), 996);
}

TEST_F(RtpWindowTest, DuplicateReplacesItsSlotAndLatePacketIsDropped) {
  Packet* first = Deliver(1000, 0);
  Deliver(1001, 480);
  Packet* again = Deliver(1001, 480);
  EXPECT_EQ(ticks_.times, std::vector<int64_t>({-1, 0, 480})) << "a repeated timestamp does not tick";
  Tick();                // SeqNumPos 996
  // This packet is also one behind the reader, but it is older than the newest one, 1001. That
  // makes it merely late, and the lock is kept.
  Deliver(995, 0);       // older than the read position: dropped
  EXPECT_TRUE(manager_.IsLocked());
  std::vector<Packet*> read;
  // The nine ticks read 996 to 1004. The second copy of 1001 comes out in place of the first, and
  // the late packet turns up at none of the positions.
  for (int i = 0; i < 9; ++i) read.push_back(Tick());
  EXPECT_EQ(read, std::vector<Packet*>({nullptr, nullptr, nullptr, nullptr, first, again, nullptr, nullptr, nullptr}));
}

TEST_F(RtpWindowTest, StreamStateLinesOnlyOnChange) {
  Deliver(1000, 0);
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_FALSE(manager_.IsRecvStreamOk(0));
  EXPECT_FALSE(Logged(L"Win.Recv[0]: Stream ERROR")) << "the state starts as not OK";
  // The sixth tick reads packet 1000, the first one found, and turns the state to OK. The two
  // ticks after it find 1001 and 1002 missing and turn it back.
  Tick();
  EXPECT_TRUE(manager_.IsRecvStreamOk(0));
  EXPECT_TRUE(Logged(L"Win.Recv[0]: Stream OK"));
  Tick();
  Tick();
  EXPECT_FALSE(manager_.IsRecvStreamOk(0));
  EXPECT_TRUE(Logged(L"Win.Recv[0]: Stream ERROR"));
  EXPECT_EQ(capture_.Count(L"Win.Recv[0]: Stream ERROR"), 1u);
  EXPECT_FALSE(manager_.IsRecvStreamOk(5)) << "an index past the channels";
}

// Four bytes cannot hold the 12-byte header, so the packet has to be refused before any field is
// read. It must neither lock nor tick.
TEST_F(RtpWindowTest, ShortDatagramIsIgnored) {
  auto packet = std::make_unique<Packet>(4);
  packet->Append("abcd", 4);
  manager_.OnRtpPacket(channel_, packet);
  EXPECT_FALSE(manager_.IsLocked());
  EXPECT_TRUE(ticks_.times.empty());
}

TEST_F(RtpWindowTest, ArgumentAndIndexErrors) {
  Network::RtpManagerInfo bad;
  bad.PacketSmplSize = 480;
  EXPECT_EQ(manager_.Init(bad).GetText(), L"SampleFreq con not be 0");
  EXPECT_EQ(manager_.GetRecvChanCount(), 1u) << "a refused Init keeps the channels";
  // The fixture's setup has no send channels, so even index 0 is out of range.
  EXPECT_EQ(manager_.SetSendChanAddr(0, Network::SockAddr()).GetText(), L"Incorrect channel index");
  EXPECT_EQ(manager_.SetSendChanAddr2(0, Network::SockAddr()).GetText(), L"Incorrect channel index");
  EXPECT_EQ(manager_.SetPayloadType(0, 95).GetText(), L"Incorrect channel index");
  TickRecorder stranger;
  EXPECT_EQ(manager_.DelTarget(&stranger).GetText(), L"Sync target not found");
  // The registered recorder can be removed, which shows that the failed call for the other one
  // left the list as it was.
  EXPECT_TRUE(manager_.DelTarget(&ticks_).IsOk());

  Network::RtpSendChan channel(ComponentInfo{L"S"}, nullptr, Network::RtpSendChanInfo{}, false);
  EXPECT_EQ(channel.SetSendAddr(2, Network::SockAddr()).GetText(), L"Invalid socket index");
  EXPECT_EQ(channel.Send(nullptr).GetText(), L"Can not send empty packet");
  EXPECT_TRUE(channel.Send(std::make_shared<Packet>(12)).IsOk()) << "no socket: nothing to send, no failure";
}

TEST_F(RtpWindowTest, SendPacketsStampsEveryChannelAlike) {
  // A second Init replaces the fixture's receive setup by two send channels.
  Network::RtpManagerInfo info;
  info.SampleFreq = 48000;
  info.PacketSmplSize = 480;
  info.SendChans.resize(2);  // no destinations
  ASSERT_TRUE(manager_.Init(info).IsOk());
  EXPECT_TRUE(manager_.Start().IsOk());
  EXPECT_TRUE(manager_.IsStarted());
  for (uint32_t call = 0; call < 3; ++call) {
    std::vector<std::shared_ptr<Packet>> packets{std::shared_ptr<Packet>(Network::RtpPacket::Create(110, 480)),
                                                 std::shared_ptr<Packet>(Network::RtpPacket::Create(95, 480))};
    // The result counts samples per channel, not bytes or packets: the two packets have payloads
    // of 960 and 1920 bytes, yet the call returns 480.
    EXPECT_EQ(manager_.SendPackets(packets), 480u);
    for (const auto& packet : packets) {
      // Both packets of a call carry the same numbers despite their different types. The sequence
      // number grows by 1 per call and the timestamp by 480, so the third call has 2 and 960.
      EXPECT_EQ(Network::RtpHeader::GetSequenceNumber(packet->Data()), call);
      EXPECT_EQ(Network::RtpHeader::GetTimestamp(packet->Data()), call * 480);
    }
  }
  manager_.Stop();
  EXPECT_FALSE(manager_.IsStarted());
  // Stop also drops the channels, so a manager needs another Init before it can send again.
  EXPECT_EQ(manager_.GetSendChanCount(), 0u);
  EXPECT_TRUE(Logged(L"RtpManager \"Win\": Stopped"));
}

}  // namespace
