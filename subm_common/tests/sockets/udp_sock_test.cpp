// The UDP socket in a real socket service against plain UDP peers on
// 127.0.0.1: synchronous and queued sends, the fall-back to the default
// destination, the queue's bound, receiving into packets, oversized and empty
// datagrams, sockets that never read, multicast on the loopback interface,
// delivery through the post-process thread and the failures of closed
// sockets.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "../support/LogCapture.h"
#include "../support/UdpPeer.h"
#include "sockets/INetManager.h"
#include "sockets/IUdpSock.h"
#include "sockets/NetManager.h"
#include "sockets/UdpSock.h"

namespace {

using namespace std::chrono_literals;
using Network::SockAddr;
using Network::UdpSockParams;
using TestSupport::UdpPeer;
using TestSupport::UdpRecorder;

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

class UdpSockTest : public ::testing::Test {
 protected:
  // The first flag starts the service at once; the second, off here, would deliver through the
  // post-process thread.
  void SetUp() override { service_ = std::make_shared<Network::NetManager>(L"UdpTest", true, false); }
  void TearDown() override { service_.reset(); }

  // A socket bound to an ephemeral port of 127.0.0.1 that reports to `receiver`.
  std::shared_ptr<Network::IUdpSock> OpenBound(const std::shared_ptr<UdpRecorder>& receiver, bool synchronous = true) {
    auto sock = Network::CreateUdpSock(service_.get());
    UdpSockParams params;
    // Port 0 lets the system choose a free port, so tests do not collide. The chosen one is read
    // back with GetRecvAddr.
    params.RecvAddr = SockAddr(L"127.0.0.1", 0);
    params.Receiver = receiver;
    params.Synchronous = synchronous;
    ErrInfo opened = sock->Open(params);
    // An ASSERT cannot be used in a function that returns a value, so a failed open is recorded
    // here and the test goes on with the socket.
    EXPECT_TRUE(opened.IsOk()) << opened.ToString();
    return sock;
  }

  TestSupport::LogCapture capture_;
  std::shared_ptr<Network::NetManager> service_;
};

// The peer sees the bound address as the datagram's source, so it can answer to the same port the
// socket reads from.
TEST_F(UdpSockTest, SynchronousSendReachesThePeerFromTheBoundPort) {
  UdpPeer peer;
  auto receiver = std::make_shared<UdpRecorder>();
  auto sock = OpenBound(receiver);
  ASSERT_NE(sock->GetRecvAddr().Port(), 0) << "the bound port is known";
  EXPECT_EQ(sock->GetSock(), sock.get());
  EXPECT_EQ(sock->GetNetManager(), service_.get());

  ErrInfo sent = sock->Send("hello", 5, peer.Address());
  ASSERT_TRUE(sent.IsOk()) << sent.ToString();
  // Filled by Receive with the sender's address.
  SockAddr from;
  auto got = peer.Receive(10s, &from);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, "hello");
  EXPECT_EQ(from, sock->GetRecvAddr());

  // Unique and shared packets go the same way.
  auto unique = Network::Packet::Create(3);
  unique->Append("abc", 3);
  ASSERT_TRUE(sock->Send(std::move(unique), peer.Address()).IsOk());
  auto shared = std::make_shared<Network::Packet>(3);
  shared->Append("xyz", 3);
  ASSERT_TRUE(sock->Send(shared, peer.Address()).IsOk());
  EXPECT_EQ(peer.Receive().value_or(""), "abc");
  EXPECT_EQ(peer.Receive().value_or(""), "xyz");
}

// Twenty datagrams sent in one go must arrive as twenty separate entries, in order and each with
// the peer's address. A receive buffer shared between them would show up as mixed or repeated
// texts.
TEST_F(UdpSockTest, ReceivesEachDatagramIntoItsOwnPacketWithItsSource) {
  UdpPeer peer;
  auto receiver = std::make_shared<UdpRecorder>();
  auto sock = OpenBound(receiver);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(peer.SendTo(sock->GetRecvAddr(), "datagram-" + std::to_string(i)));
  ASSERT_TRUE(receiver->WaitForDatagrams(20));
  const auto datagrams = receiver->Datagrams();
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(datagrams[static_cast<size_t>(i)].bytes, "datagram-" + std::to_string(i));
    EXPECT_EQ(datagrams[static_cast<size_t>(i)].from, peer.Address());
  }
}

TEST_F(UdpSockTest, DestinationFallsBackToSendAddrAndFailsWithoutEither) {
  UdpPeer peer;
  auto sock = Network::CreateUdpSock(service_.get());
  UdpSockParams params;  // unbound: sends only
  ASSERT_TRUE(sock->Open(params).IsOk());

  // A default SockAddr means "no destination given", which makes Send use the socket's SendAddr.
  // Here neither is set, so there is nowhere to send to and the call fails.
  ErrInfo none = sock->Send("x", 1, SockAddr());
  EXPECT_FALSE(none.IsOk());
  EXPECT_TRUE(Contains(none.GetText(), L"UDP socket: send address undefined")) << none.GetText();
  none.SetChecked();

  // The default destination can be set after Open, and the same kind of call that failed above now
  // goes through.
  ASSERT_TRUE(sock->SetSendAddr(peer.Address()).IsOk());
  ASSERT_TRUE(sock->Send("to-default", 10, SockAddr()).IsOk());
  EXPECT_EQ(peer.Receive().value_or(""), "to-default");
}

// A socket is refused both before Open and after Close. In each state the failure comes back as an
// ErrInfo and the socket object stays usable: the one that refused the first send is then opened
// normally.
TEST_F(UdpSockTest, ClosedSocketRefusesSendsAndSetSendAddr) {
  UdpPeer peer;
  auto sock = Network::CreateUdpSock(service_.get());
  ErrInfo unopened = sock->Send("x", 1, peer.Address());
  EXPECT_TRUE(Contains(unopened.GetText(), L"Invalid socket")) << unopened.GetText();
  unopened.SetChecked();
  ErrInfo address = sock->SetSendAddr(peer.Address());
  EXPECT_EQ(address.GetText(), L"UDP socket: Invalid socket");
  address.SetChecked();
  // The service counts a socket from its creation, so this one is listed although it was never
  // opened.
  EXPECT_EQ(service_->GetNumSockets(), 1u);

  ASSERT_TRUE(sock->Open(UdpSockParams()).IsOk());
  sock->Close();
  EXPECT_EQ(service_->GetNumSockets(), 0u) << "a closed socket leaves its service";
  ErrInfo closed = sock->Send("x", 1, peer.Address());
  EXPECT_FALSE(closed.IsOk());
  closed.SetChecked();
}

// With the service stopped the queue can only fill, which makes its bound exact: five sends fit,
// the sixth is refused at once, and the five go out in order after Start.
TEST_F(UdpSockTest, QueuedSendsHoldAsyncQueueSizeAndGoOutWhenTheServiceRuns) {
  // A service that does not run yet: nothing empties the queue.
  auto idle = std::make_shared<Network::NetManager>(L"UdpIdle", false, false);
  UdpPeer peer;
  auto sock = Network::CreateUdpSock(idle.get());
  UdpSockParams params;
  params.Synchronous = false;
  params.AsyncQueueSize = 5;
  params.SendAddr = peer.Address();
  ASSERT_TRUE(sock->Open(params).IsOk());
  for (int i = 0; i < 5; ++i) {
    // The temporary string is gone when this statement ends, long before the datagram is sent, so
    // the queue has to hold its own copy of the bytes.
    ErrInfo queued = sock->Send(("q" + std::to_string(i)).data(), 2, SockAddr());
    ASSERT_TRUE(queued.IsOk()) << i << ": " << queued.ToString();
  }
  // The refusal concerns this datagram only; the five already queued stay as they are, as the
  // receives below show.
  ErrInfo overflow = sock->Send("q5", 2, SockAddr());
  EXPECT_TRUE(Contains(overflow.GetText(), L"UDP socket: Send buffer overflow")) << overflow.GetText();
  overflow.SetChecked();

  // From here the service's own thread empties the queue.
  ASSERT_TRUE(idle->Start());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(peer.Receive().value_or("none"), "q" + std::to_string(i));
  // Nothing signals that a datagram will not come, so its absence is shown by a short wait that
  // runs out.
  EXPECT_FALSE(peer.Receive(200ms).has_value()) << "the refused datagram never went";

  // Once sent, the queue takes more again; packets of either kind.
  auto shared = std::make_shared<Network::Packet>(2);
  shared->Append("s1", 2);
  ASSERT_TRUE(sock->Send(shared, SockAddr()).IsOk());
  EXPECT_EQ(peer.Receive().value_or("none"), "s1");
  sock->Close();
  idle->Stop();
}

// A datagram above MaxDatagramSize is reported to the receiver as an error, not delivered cut
// short, and the socket stays open for the next one.
TEST_F(UdpSockTest, OversizedDatagramIsAReceiveErrorAndReadingGoesOn) {
  UdpPeer peer;
  auto receiver = std::make_shared<UdpRecorder>();
  auto sock = Network::CreateUdpSock(service_.get());
  UdpSockParams params;
  params.RecvAddr = SockAddr(L"127.0.0.1", 0);
  params.Receiver = receiver;
  params.MaxDatagramSize = 16;
  ASSERT_TRUE(sock->Open(params).IsOk());

  // One byte above the limit of 16, followed by one of exactly 16: the limit itself is still
  // accepted.
  ASSERT_TRUE(peer.SendTo(sock->GetRecvAddr(), std::string(17, 'L')));
  ASSERT_TRUE(peer.SendTo(sock->GetRecvAddr(), std::string(16, 'S')));
  ASSERT_TRUE(receiver->WaitForErrors(1));
  EXPECT_TRUE(Contains(receiver->Errors()[0], L"UDP socket: recv failed")) << receiver->Errors()[0];
  ASSERT_TRUE(receiver->WaitForDatagrams(1)) << "the datagram after the long one is read";
  EXPECT_EQ(receiver->Datagrams()[0].bytes, std::string(16, 'S'));
}

TEST_F(UdpSockTest, EmptyDatagramsAreDroppedAndUnboundSocketsNeverRead) {
  UdpPeer peer;
  auto receiver = std::make_shared<UdpRecorder>();
  auto sock = OpenBound(receiver);
  // The empty datagram goes first, so by the time "after" has arrived it has already been passed
  // over.
  ASSERT_TRUE(peer.SendTo(sock->GetRecvAddr(), ""));
  ASSERT_TRUE(peer.SendTo(sock->GetRecvAddr(), "after"));
  ASSERT_TRUE(receiver->WaitForDatagrams(1));
  // Leaves time for a further datagram to show up before the count is taken.
  std::this_thread::sleep_for(100ms);
  ASSERT_EQ(receiver->Datagrams().size(), 1u);
  EXPECT_EQ(receiver->Datagrams()[0].bytes, "after");

  // A socket opened without RecvAddr sends, and an answer to it is not read.
  auto silent = std::make_shared<UdpRecorder>();
  auto unbound = Network::CreateUdpSock(service_.get());
  UdpSockParams params;
  // Setting a receiver is not enough to make a socket read; without a RecvAddr it stays silent.
  params.Receiver = silent;
  ASSERT_TRUE(unbound->Open(params).IsOk());
  ASSERT_TRUE(unbound->Send("ping", 4, peer.Address()).IsOk());
  SockAddr from;
  // Sending gave the unbound socket a port of its own. Taking it from the received datagram lets
  // the answer go to a real, open port, so the silence below is not due to a wrong address.
  ASSERT_TRUE(peer.Receive(10s, &from).has_value());
  ASSERT_TRUE(peer.SendTo(from, "answer"));
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(silent->Datagrams().empty());
}

// Two ways for delivery to end: the receiver is released while its socket is still open, or the
// socket is closed while its receiver still lives.
TEST_F(UdpSockTest, ReleasedReceiverAndClosedSocketGetNothing) {
  UdpPeer peer;
  auto receiver = std::make_shared<UdpRecorder>();
  auto sock = OpenBound(receiver);
  const SockAddr address = sock->GetRecvAddr();
  // Watches the receiver without keeping it alive.
  std::weak_ptr<UdpRecorder> watch = receiver;
  receiver.reset();
  ASSERT_TRUE(peer.SendTo(address, "nobody"));
  std::this_thread::sleep_for(100ms);
  // The socket is still open here, so this shows that it holds no owning reference: whoever opens
  // a socket has to keep the receiver alive for as long as it wants datagrams.
  EXPECT_TRUE(watch.expired());

  auto second = std::make_shared<UdpRecorder>();
  auto other = OpenBound(second);
  // Read before Close, while the socket still has its bound address.
  const SockAddr closedAddress = other->GetRecvAddr();
  other->Close();
  // The result is left unchecked, since nothing listens on that port any more; what matters is
  // that `second` gets nothing.
  peer.SendTo(closedAddress, "closed");
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(second->Datagrams().empty());
}

// The peer already holds the port, so bind fails. The text has to name the address, because the
// code alone would not tell the reader which one is in use.
TEST_F(UdpSockTest, BindFailureNamesTheAddress) {
  UdpPeer occupied;
  auto sock = Network::CreateUdpSock(service_.get());
  UdpSockParams params;
  params.RecvAddr = occupied.Address();
  ErrInfo failed = sock->Open(params);
  ASSERT_FALSE(failed.IsOk());
  EXPECT_EQ(failed.GetCode(), 10048u) << "address in use, as the Windows Sockets number";
  EXPECT_TRUE(Contains(failed.GetText(), L"bind() has failed to \"" + occupied.Address().ToString() + L"\""))
      << failed.GetText();
  failed.SetChecked();
  // A failed Open also takes the socket off the service's list, where it had been since its
  // creation.
  EXPECT_EQ(service_->GetNumSockets(), 0u);
}

// Joins a group on a port chosen by the system and sends to it from a second socket. Whether
// multicast works on loopback depends on the machine, so a failed join or a datagram that is not
// looped back skips the test instead of failing it.
TEST_F(UdpSockTest, MulticastBindsTheGroupPortOnTheLoopbackInterface) {
  auto receiver = std::make_shared<UdpRecorder>();
  auto member = Network::CreateUdpSock(service_.get());
  UdpSockParams params;
  params.Multicast = true;
  params.RecvAddr = SockAddr(L"239.255.77.11", 0);
  params.Receiver = receiver;
  ErrInfo joined = member->Open(params);
  if (!joined.IsOk()) {
    joined.SetChecked();
    GTEST_SKIP() << "no multicast on the loopback interface here: " << joined.ToString();
  }
  // The group address with the port that was actually bound; the sender needs this port, as 0 was
  // asked for.
  const SockAddr group = member->GetRecvAddr();
  ASSERT_NE(group.Port(), 0);

  auto sender = Network::CreateUdpSock(service_.get());
  UdpSockParams out;
  out.Multicast = true;  // outgoing interface 127.0.0.1
  ASSERT_TRUE(sender->Open(out).IsOk());
  ASSERT_TRUE(sender->Send("group", 5, group).IsOk());
  // A shorter wait than usual would do no harm to a working setup, while machines without loopback
  // multicast are not held up for long.
  if (!receiver->WaitForDatagrams(1, 3s)) GTEST_SKIP() << "multicast is not looped back here";
  EXPECT_EQ(receiver->Datagrams()[0].bytes, "group");
}

// Stands outside the fixture because it needs a service created with the post-process thread
// switched on. The receiver must see the same bytes as with direct delivery.
TEST(UdpSockPostProcessTest, DeliversThroughThePostProcessThread) {
  TestSupport::LogCapture capture;
  auto service = std::make_shared<Network::NetManager>(L"UdpPost", true, true);
  UdpPeer peer;
  auto receiver = std::make_shared<UdpRecorder>();
  auto sock = Network::CreateUdpSock(service.get());
  UdpSockParams params;
  params.RecvAddr = SockAddr(L"127.0.0.1", 0);
  params.Receiver = receiver;
  ASSERT_TRUE(sock->Open(params).IsOk());
  ASSERT_TRUE(peer.SendTo(sock->GetRecvAddr(), "job"));
  ASSERT_TRUE(receiver->WaitForDatagrams(1));
  EXPECT_EQ(receiver->Datagrams()[0].bytes, "job");
  sock->Close();
  service->Stop();
}

}  // namespace
