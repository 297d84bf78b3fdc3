// The UDP socket's answers to a full send buffer. Loopback never fills one,
// so this program puts its own sendto in front of the C library's: while a
// test asks for it, sends to the chosen port report "would block" a given
// number of times before they go through.

#include <dlfcn.h>
#include <errno.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "../support/LogCapture.h"
#include "../support/UdpPeer.h"
#include "TestSocket.h"
#include "sockets/IUdpSock.h"
#include "sockets/NetManager.h"

namespace {

// Port in host byte order whose sends are held back. -1 switches this off, because no 16-bit port
// equals it.
std::atomic<int> g_blockedPort{-1};
// Number of sends still to be refused. 0 lets sends through; a negative value is never counted
// down and would refuse without end.
std::atomic<int> g_blocksLeft{0};
std::atomic<int> g_blocksSeen{0};

}  // namespace

// Having the C library's name and signature, this definition is found first when the socket code
// calls sendto. Sends to other ports, and those once the count is used up, pass on unchanged.
extern "C" ssize_t sendto(int fd, const void* data, size_t size, int flags, const sockaddr* to, socklen_t length) {
  using RealSendto = ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t);
  // RTLD_NEXT searches behind this program's own definition; an ordinary lookup could return this
  // very function and recurse. The static keeps the result after the first call.
  static const RealSendto real = reinterpret_cast<RealSendto>(dlsym(RTLD_NEXT, "sendto"));
  // The pointer, length and family are tested before the cast, so only a complete IPv4 destination
  // is read as a sockaddr_in.
  if (to != nullptr && length >= sizeof(sockaddr_in) && to->sa_family == AF_INET &&
      ntohs(reinterpret_cast<const sockaddr_in*>(to)->sin_port) == g_blockedPort.load()) {
    int left = g_blocksLeft.load();
    while (left != 0) {
      // A failed exchange loads the current value into `left` and the loop tests it again. With
      // one block left and two threads sending, only one is refused; the other sees 0 and goes on
      // to the real call.
      if (g_blocksLeft.compare_exchange_weak(left, left > 0 ? left - 1 : left)) {
        g_blocksSeen.fetch_add(1);
        errno = EAGAIN;
        return -1;
      }
    }
  }
  return real(fd, data, size, flags, to, length);
}

namespace {

using namespace std::chrono_literals;
using Network::SockAddr;
using Network::UdpSockParams;
using TestSupport::UdpPeer;
using TestSupport::UdpRecorder;

class UdpBlockedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = std::make_shared<Network::NetManager>(L"UdpBlocked", true, false);
    g_blockedPort = peer_.Port();
    g_blocksSeen = 0;
  }
  // The blocking ends before the service is released, so sends during its shutdown are not refused
  // and the next test starts with the counters at rest.
  void TearDown() override {
    g_blockedPort = -1;
    g_blocksLeft = 0;
    service_.reset();
  }

  TestSupport::LogCapture capture_;
  UdpPeer peer_;
  std::shared_ptr<Network::NetManager> service_;
};

TEST_F(UdpBlockedTest, SynchronousSendWaitsAndRetriesWhileBlocked) {
  auto sock = Network::CreateUdpSock(service_.get());
  ASSERT_TRUE(sock->Open(UdpSockParams()).IsOk());
  g_blocksLeft = 3;
  ErrInfo sent = sock->Send("late", 4, peer_.Address());
  EXPECT_TRUE(sent.IsOk()) << sent.ToString();
  // A single Send leads to four calls of sendto: three refused ones and the one that delivers.
  EXPECT_EQ(g_blocksSeen.load(), 3);
  EXPECT_EQ(peer_.Receive().value_or(""), "late");
}

TEST_F(UdpBlockedTest, SynchronousSendThatDropsReportsTheDrop) {
  auto sock = Network::CreateUdpSock(service_.get());
  UdpSockParams params;
  params.WaitWhenBlocked = false;
  ASSERT_TRUE(sock->Open(params).IsOk());
  g_blocksLeft = 1;
  ErrInfo dropped = sock->Send("lost", 4, peer_.Address());
  ASSERT_FALSE(dropped.IsOk()) << "the caller learns its datagram did not go";
  // 10035 is the Windows Sockets number for "would block", which the socket reports in place of
  // the EAGAIN set above.
  EXPECT_EQ(dropped.GetCode(), 10035u);
  dropped.SetChecked();
  EXPECT_FALSE(peer_.Receive(200ms).has_value());
  // The next datagram goes.
  ASSERT_TRUE(sock->Send("next", 4, peer_.Address()).IsOk());
  EXPECT_EQ(peer_.Receive().value_or(""), "next");
}

// A queued Send succeeds as soon as the datagram is in the queue. The refusal comes later, when
// the service sends it, so it can reach the owner only through the receiver, and the socket is
// closed with it.
TEST_F(UdpBlockedTest, QueuedSendThatCannotWaitClosesTheSocket) {
  auto receiver = std::make_shared<UdpRecorder>();
  auto sock = Network::CreateUdpSock(service_.get());
  UdpSockParams params;
  params.Synchronous = false;
  params.WaitWhenBlocked = false;
  params.Receiver = receiver;
  ASSERT_TRUE(sock->Open(params).IsOk());
  g_blocksLeft = 1;
  ASSERT_TRUE(sock->Send("lost", 4, peer_.Address()).IsOk());
  ASSERT_TRUE(receiver->WaitForErrors(1));
  EXPECT_NE(receiver->Errors()[0].find(L"Can't send UDP data"), std::wstring::npos) << receiver->Errors()[0];
  // The service's count may drop a little after the error is reported, hence the wait in place of
  // a direct check.
  EXPECT_TRUE(TestSupport::WaitUntil([&] { return service_->GetNumSockets() == 0; }));
}

}  // namespace
