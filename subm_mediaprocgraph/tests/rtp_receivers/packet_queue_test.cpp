/*
 * Checks how a queue puts RTP packets back in order by sequence number. The fixture pushes
 * header-only packets and records what the queue hands on and which events it raises, and the
 * tests compare both lists in order. The expected packet goes straight out, one slightly ahead is
 * held, a larger step skips a gap, and a far one in either direction restarts the queue at its
 * number. `Expect` has to come before the pushes when a test needs a known starting number.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../../../subm_common/tests/support/LogCapture.h"
#include "rtp/receivers/RtpPacketQueue.h"
#include "sockets/RtpHeader.h"

namespace {

using Network::RtpInQueueEvent;
using Event = RtpInQueueEvent;

// Lies outside the 16-bit sequence numbers, so both can share one list of ints.
constexpr int kMissing = -1;

std::unique_ptr<Network::Packet> Numbered(uint16_t sequence) {
  auto packet = Network::Packet::Create(Network::kRtpHeaderSize);
  packet->Resize(Network::kRtpHeaderSize);
  Network::RtpHeader::Init(packet->Data(), 2);
  Network::RtpHeader::SetSequenceNumber(packet->Data(), sequence);
  return packet;
}

// A queue with W = 2 and R = 200 and a record of what it hands on (a
// sequence number, or kMissing) and raises.
class PacketQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  // A new queue named "rx", recorded from here on.
  void Fresh() {
    queue_ = std::make_unique<Network::RtpPacketQueue>(L"rx");
    queue_->Init(2, 200);
    queue_->SetOutput([this](std::unique_ptr<Network::Packet> p) {
      // The queue hands on a null packet in place of one that never came.
      out_.push_back(p ? int(Network::RtpHeader::GetSequenceNumber(p->Data())) : kMissing);
    });
    queue_->AddEventHandler([this](Event e) { events_.push_back(e); });
    out_.clear();
    events_.clear();
  }
  // Brings a fresh queue to expect `expected` and forgets what that took.
  void Expect(uint16_t expected) {
    Fresh();
    // Far ahead, then far behind: two resyncs, the second on expected - 1.
    queue_->Push(Numbered(uint16_t(expected + 30000)));
    // For `expected` = 10 the first push is 30010, after which 30011 is expected; 9 lies 30002
    // behind that, so the queue restarts there and expects 10.
    queue_->Push(Numbered(uint16_t(expected - 1)));
    out_.clear();
    events_.clear();
    ASSERT_EQ(queue_->GetExpected() & 0xFFFF, expected);
  }
  void Push(const std::vector<uint16_t>& sequence) {
    for (uint16_t s : sequence) queue_->Push(Numbered(s));
  }

  std::unique_ptr<Network::RtpPacketQueue> queue_;
  std::vector<int> out_;
  std::vector<Event> events_;
};

// With 10 expected, 11 and 12 fit the window and are held, 13 skips the gap, and 15 is far enough
// to resynchronise. Backwards, 9 is dropped without an event, 65346 is 200 behind and merely late,
// and 65345, at 201 behind, restarts the queue.
TEST_F(PacketQueueTest, PushesFromExpectedTen) {
  struct Case {
    const char* name;
    std::vector<uint16_t> pushes;
    std::vector<int> out;
    std::vector<Event> events;
    uint64_t expected;
    uint32_t held;
  } cases[] = {
      {"in order", {10, 11}, {10, 11}, {}, 12, 0},
      {"reordered within the window", {12, 11, 10}, {10, 11, 12}, {Event::HeldReleased}, 13, 0},
      {"release stops at a hole", {12, 10}, {10}, {}, 11, 1},
      {"held packets move down", {12, 10, 11}, {10, 11, 12}, {Event::HeldReleased}, 13, 0},
      {"two released", {11, 12, 10, 13}, {10, 11, 12, 13}, {Event::HeldReleased}, 14, 0},
      {"gap skipped",
       {13},
       {kMissing, kMissing, kMissing, 13},
       {Event::GapSkipped, Event::PacketMissing, Event::PacketMissing, Event::PacketMissing},
       14,
       0},
      {"gap skipped with a held packet",
       {12, 14},
       {kMissing, kMissing, 12, kMissing, 14},
       {Event::GapSkipped, Event::PacketMissing, Event::PacketMissing, Event::PacketMissing},
       15,
       0},
      {"resync forward", {15}, {15}, {Event::ResyncForward}, 16, 0},
      {"resync forward drops held packets", {11, 15}, {15}, {Event::ResyncForward, Event::HeldDropped}, 16, 0},
      {"repeat of the last", {9}, {}, {}, 10, 0},
      {"late", {8, 65346}, {}, {Event::LatePacket, Event::LatePacket}, 10, 0},
      {"resync backward", {65345}, {65345}, {Event::ResyncBackward}, 65346, 0},
      {"one slot twice", {11, 11}, {}, {}, 10, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Expect(10);
    Push(c.pushes);
    EXPECT_EQ(out_, c.out);
    // A release raises one HeldReleased however many packets leave, while a skipped gap raises one
    // PacketMissing for each number given up.
    EXPECT_EQ(events_, c.events);
    EXPECT_EQ(queue_->GetExpected(), c.expected);
    EXPECT_EQ(queue_->GetHeldCount(), c.held);
  }
}

TEST_F(PacketQueueTest, HeldPacketsWaitForTheExpectedOne) {
  Expect(10);
  Push({12, 11});
  EXPECT_TRUE(out_.empty());
  EXPECT_EQ(queue_->GetHeldCount(), 2u);
  Push({10});
  EXPECT_EQ(out_, (std::vector<int>{10, 11, 12}));
}

TEST_F(PacketQueueTest, ResyncWritesTheResetLine) {
  TestSupport::LogCapture log(TestSupport::LogCapture::Filters::kLift);
  ASSERT_TRUE(log.HasLog());
  Expect(10);
  Push({11, 15});
  ASSERT_TRUE(log.WaitFor(L"rx: RTP stream sync RESET: ExpectedSeqNum=10,"));
  // `Expect` causes resyncs of its own, so the search names the expected number 10. The count of 1
  // is packet 11, still held when the line is made up.
  EXPECT_EQ(log.Matching(L"ExpectedSeqNum=10,").back(),
            L"rx: RTP stream sync RESET: ExpectedSeqNum=10, seq_num=15, seq_num_hdr=15, PacketQueueNonEmptyCount=1");
}

TEST_F(PacketQueueTest, SequenceNumbersWrap) {
  Expect(65535);
  Push({0});
  EXPECT_TRUE(out_.empty());
  Push({65535});
  EXPECT_EQ(out_, (std::vector<int>{65535, 0}));
  // The counter runs on past 16 bits: the packet numbered 0 is taken as 65536, so 65537 comes
  // next.
  EXPECT_EQ(queue_->GetExpected(), 65537u);
}

// Steps are signed 16-bit distances from 0, so 32767 is ahead but 32768 already counts as behind.
// 65535 is the number just before 0 and passes as a silent repeat, although nothing has arrived
// yet.
TEST_F(PacketQueueTest, AFreshQueueExpectsZero) {
  struct Case {
    uint16_t first;
    std::vector<int> out;
    std::vector<Event> events;
  } cases[] = {
      {65336, {}, {Event::LatePacket}},    {65534, {}, {Event::LatePacket}}, {65535, {}, {}},
      {1, {}, {}},                         {2, {}, {}},                      {5, {5}, {Event::ResyncForward}},
      {32767, {32767}, {Event::ResyncForward}}, {32768, {32768}, {Event::ResyncBackward}},
      {65335, {65335}, {Event::ResyncBackward}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    Fresh();
    Push({c.first});
    EXPECT_EQ(out_, c.out);
    EXPECT_EQ(events_, c.events);
  }
}

TEST_F(PacketQueueTest, WithoutOutputEventsStillCome) {
  Network::RtpPacketQueue queue(L"quiet");
  queue.Init(2, 200);
  std::vector<Event> events;
  queue.AddEventHandler([&](Event e) { events.push_back(e); });
  // Gives up 0, 1 and 2 and moves on to expect 4, which makes the following 1 late.
  queue.Push(Numbered(3));
  queue.Push(Numbered(1));
  EXPECT_EQ(events, (std::vector<Event>{Event::GapSkipped, Event::PacketMissing, Event::PacketMissing,
                                        Event::PacketMissing, Event::LatePacket}));
}

TEST_F(PacketQueueTest, ReleaseDropsHeldPacketsAndKeepsTheExpectedNumber) {
  Expect(10);
  Push({11});
  queue_->Release();
  EXPECT_EQ(queue_->GetHeldCount(), 0u);
  // Without slots nothing is held: a packet ahead resynchronises.
  Push({11});
  EXPECT_EQ(out_, std::vector<int>{11});
  queue_->Init(2, 200);
  // Init brings the slots back but does not reset the counter, which still follows the resync on
  // 11.
  EXPECT_EQ(queue_->GetExpected(), 12u);
}

}  // namespace
