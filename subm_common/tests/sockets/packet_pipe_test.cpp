// Packet pipes: packets reach their receivers in turn, the registry keeps a
// pipe while it has participants, and a pipe's last disconnect takes out its
// own entry only.

#include <gtest/gtest.h>

#include <vector>

#include "sockets/PacketPipe.h"

namespace {

using Network::Packet;
using Network::PacketPipeManager;

// Counts each offer, and moves the packet out only when `takes` is set. A declined packet stays in
// the caller's unique_ptr, which is how the pipe can tell that it has to offer it to the next
// receiver.
struct Receiver : Network::IPacketPipeReceiver {
  explicit Receiver(bool takes) : takes(takes) {}
  void OnPacket(std::unique_ptr<Packet>& packet) override {
    ++offered;
    if (takes) taken.push_back(std::move(packet));
  }
  bool takes;
  int offered = 0;
  std::vector<std::unique_ptr<Packet>> taken;
};

std::unique_ptr<Packet> MakePacket(uint8_t b) {
  auto p = Packet::Create(1);
  p->Append(&b, 1);
  return p;
}

TEST(PacketPipeTest, SendWithoutReceiversDestroysThePacket) {
  PacketPipeManager manager;
  int sender = 0;
  auto pipe = manager.Connect(L"A", &sender);
  auto packet = MakePacket(1);
  pipe->Send(packet);
  EXPECT_EQ(packet, nullptr);
}

// Each of the three packets is offered to `declines`, stays there, and is then moved out by
// `takes`, so `last` sees none of them.
TEST(PacketPipeTest, ReceiversAreOfferedInTurnUntilOneTakes) {
  PacketPipeManager manager;
  int a = 0, b = 0, c = 0;
  auto pipe = manager.Connect(L"A", &a);
  // The address of a local int serves as the participant's identity; its value is never used.
  manager.Connect(L"A", &b);
  manager.Connect(L"A", &c);
  Receiver declines(false), takes(true), last(true);
  pipe->AddReceiver(&a, &declines);
  pipe->AddReceiver(&b, &takes);
  pipe->AddReceiver(&c, &last);
  for (uint8_t i = 0; i < 3; ++i) {
    auto packet = MakePacket(i);
    pipe->Send(packet);
    EXPECT_EQ(packet, nullptr);
  }
  EXPECT_EQ(declines.offered, 3);
  ASSERT_EQ(takes.taken.size(), 3u);
  // The third packet was made with i == 2, so finding 2 at index 2 shows that the packets arrived
  // in sending order.
  EXPECT_EQ(takes.taken[2]->Data()[0], 2);
  EXPECT_EQ(last.offered, 0);
}

// A receiver counts only under a participant that has connected to the pipe. `stranger` never did,
// so AddReceiver leaves the count at 0 and Send finds nobody to offer to.
TEST(PacketPipeTest, ReceiverOfAStrangerIsIgnored) {
  PacketPipeManager manager;
  int member = 0, stranger = 0;
  auto pipe = manager.Connect(L"A", &member);
  Receiver r(true);
  pipe->AddReceiver(&stranger, &r);
  auto packet = MakePacket(1);
  pipe->Send(packet);
  EXPECT_EQ(r.offered, 0);
  EXPECT_EQ(pipe->GetReceiverCount(), 0u);
}

TEST(PacketPipeTest, PipeLivesWhileItHasParticipants) {
  PacketPipeManager manager;
  int a = 0, b = 0;
  auto first = manager.Connect(L"A", &a);
  manager.Connect(L"A", &b);
  first->Disconnect(&a);
  EXPECT_EQ(manager.Find(L"A"), first);
  first->Disconnect(&b);
  EXPECT_EQ(manager.Find(L"A"), nullptr);
  auto second = manager.Connect(L"A", &a);
  EXPECT_NE(second, first);
}

TEST(PacketPipeTest, DisconnectRemovesEveryEntryOfTheParticipant) {
  PacketPipeManager manager;
  int a = 0, b = 0;
  auto pipe = manager.Connect(L"A", &a);
  manager.Connect(L"A", &b);
  Receiver ra(true), rb(true);
  pipe->AddReceiver(&a, &ra);
  // The same pair added again makes a second entry: two for `a` and one for `b` give the 3 below,
  // and the one Disconnect has to remove both of the first.
  pipe->AddReceiver(&a, &ra);
  pipe->AddReceiver(&b, &rb);
  EXPECT_EQ(pipe->GetReceiverCount(), 3u);
  pipe->Disconnect(&a);
  EXPECT_EQ(pipe->GetReceiverCount(), 1u);
  auto packet = MakePacket(7);
  pipe->Send(packet);
  EXPECT_EQ(ra.offered, 0);
  EXPECT_EQ(rb.taken.size(), 1u);
}

TEST(PacketPipeTest, OldPipeLeavingDoesNotRemoveANewerPipeOfTheSameName) {
  PacketPipeManager manager;
  int a = 0, b = 0;
  auto old = manager.Connect(L"A", &a);
  old->Disconnect(&a);
  auto newer = manager.Connect(L"A", &b);
  ASSERT_NE(newer, old);
  // A late holder of the old, emptied pipe disconnects again.
  old->Disconnect(&a);
  // Removal by name alone would take out `newer` here, since both pipes are called "A"; the entry
  // may go only if it is the disconnecting pipe's own.
  EXPECT_EQ(manager.Find(L"A"), newer);
}

}  // namespace
