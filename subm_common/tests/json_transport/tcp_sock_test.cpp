// The TCP socket in a real socket service against raw peers on 127.0.0.1:
// connect, refused connect, sends in chunks, data that comes with the peer's
// close, an owner that stops the reading for lack of room, and the failures
// of Open and Send (a closed socket stays closed).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "../support/LogCapture.h"
#include "sockets/BaseSock.h"
#include "sockets/INetManager.h"
#include "sockets/ITcpSock.h"
#include "sockets/NetManager.h"
#include "core/SystemError.h"
#include "core/TextConv.h"

namespace {

using namespace std::chrono_literals;

struct RawListener {
  RawListener() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::listen(fd, 4);
    socklen_t len = sizeof(a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~RawListener() {
    if (fd >= 0) ::close(fd);
    if (peer >= 0) ::close(peer);
  }
  bool Accept() {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) != 1) return false;
    peer = ::accept(fd, nullptr, nullptr);
    return peer >= 0;
  }
  std::string ReadExactly(size_t n) {
    std::string out;
    char buf[8192];
    while (out.size() < n) {
      pollfd p{peer, POLLIN, 0};
      if (::poll(&p, 1, 10000) != 1) break;
      const ssize_t r = ::recv(peer, buf, std::min(sizeof(buf), n - out.size()), 0);
      if (r <= 0) break;
      out.append(buf, static_cast<size_t>(r));
    }
    return out;
  }
  Network::SockAddr Address() const { return Network::SockAddr(L"127.0.0.1", port); }
  int fd = -1;
  int peer = -1;
  uint16_t port = 0;
};

class Owner : public Network::ITcpSockManager {
 public:
  void OnConnect(Network::ITcpSock*) override {
    std::lock_guard<std::mutex> lock(mutex);
    ++connects;
    changed.notify_all();
  }
  void OnDataReceived(Network::ITcpSock*, const std::shared_ptr<Network::Packet>& data) override {
    std::lock_guard<std::mutex> lock(mutex);
    received.append(reinterpret_cast<const char*>(data->Data()), data->Size());
    maxChunk = std::max(maxChunk, data->Size());
    changed.notify_all();
  }
  void OnError(Network::ITcpSock*, const ErrInfo& error) override {
    std::lock_guard<std::mutex> lock(mutex);
    errors.push_back(error.GetText());
    changed.notify_all();
  }
  void OnClose(Network::ITcpSock*, const ErrInfo& reason) override {
    std::lock_guard<std::mutex> lock(mutex);
    closes.push_back(reason.GetText());
    closeCodes.push_back(reason.GetCode());
    receivedAtClose = received.size();
    changed.notify_all();
  }
  template <typename F>
  bool WaitFor(F f) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 10s, f);
  }
  std::mutex mutex;
  std::condition_variable changed;
  int connects = 0;
  std::string received;
  size_t maxChunk = 0;
  size_t receivedAtClose = 0;
  std::vector<std::wstring> errors;
  std::vector<std::wstring> closes;
  std::vector<uint32_t> closeCodes;
};

class TcpSockTest : public ::testing::Test {
 protected:
  std::shared_ptr<Network::INetManager> net_ = Network::INetManager::CreateShared(L"TcpTest");
  std::shared_ptr<Owner> owner_ = std::make_shared<Owner>();

  Network::TcpSockInfo InfoFor(const Network::SockAddr& remote) {
    Network::TcpSockInfo info;
    info.RemoteAddr = remote;
    info.Manager = owner_;
    return info;
  }
  // A socket of `owner`'s, connected to `listener` and accepted there;
  // null (with the step that failed) otherwise.
  std::shared_ptr<Network::ITcpSock> ConnectedSock(const std::shared_ptr<Owner>& owner, RawListener& listener) {
    auto sock = net_->CreateTcpSock();
    Network::TcpSockInfo info = InfoFor(listener.Address());
    info.Manager = owner;
    if (!sock || !sock->Open(info).IsOk()) {
      ADD_FAILURE() << "the socket did not open";
      return nullptr;
    }
    if (!listener.Accept() || !owner->WaitFor([&] { return owner->connects == 1; })) {
      ADD_FAILURE() << "the connection did not come up";
      return nullptr;
    }
    return sock;
  }
};

TEST_F(TcpSockTest, ConnectsOnceSendsInChunksAndReceives) {
  RawListener listener;
  auto sock = net_->CreateTcpSock();
  ASSERT_NE(sock, nullptr);
  ErrInfo notYet = sock->Send("x", 1);
  EXPECT_EQ(notYet.GetText(), L"TCP send failure : Socket is not open");
  ASSERT_TRUE(sock->Open(InfoFor(listener.Address())).IsOk());
  ErrInfo early = sock->Send("x", 1);
  // The connect may already be through; otherwise the send is refused.
  if (!early.IsOk()) {
    EXPECT_EQ(early.GetText(), L"TCP send failure : Socket is not connected yet");
  }
  ASSERT_TRUE(listener.Accept());
  if (early.IsOk()) {
    EXPECT_EQ(listener.ReadExactly(1), "x");
  }
  ASSERT_TRUE(owner_->WaitFor([&] { return owner_->connects == 1; }));
  EXPECT_EQ(sock->GetState(), Network::Connected);

  std::string big(20000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  ASSERT_TRUE(sock->Send(big.data(), big.size()).IsOk());
  EXPECT_EQ(listener.ReadExactly(big.size()), big);

  std::string reply(50000, 'r');
  ASSERT_EQ(::send(listener.peer, reply.data(), reply.size(), 0), static_cast<ssize_t>(reply.size()));
  ASSERT_TRUE(owner_->WaitFor([&] { return owner_->received.size() == reply.size(); }));
  EXPECT_LE(owner_->maxChunk, 8192u);
  EXPECT_EQ(owner_->connects, 1);
  sock->Close();
  EXPECT_EQ(sock->GetState(), Network::Disconnected);
  EXPECT_FALSE(sock->IsOpen());
}

// The own address is taken when the connection comes up and stays with the
// socket: the owner reads it in its connect callback, and it is the same
// after the close (no look-up on a socket number that may be reused by
// then). Bound or left to the system, it is where the peer sees the
// connection come from.
TEST_F(TcpSockTest, TheOwnAddressIsTakenWhenTheConnectionComesUpAndKept) {
  for (const bool bound : {false, true}) {
    SCOPED_TRACE(bound ? "bound to 127.0.0.5" : "left to the system");
    RawListener listener;
    auto sock = net_->CreateTcpSock();
    EXPECT_FALSE(sock->GetLocalAddr().IsValid()) << "none before a connection";
    Network::TcpSockInfo info = InfoFor(listener.Address());
    if (bound) info.LocalAddr = Network::SockAddr(L"127.0.0.5", 0);
    ASSERT_TRUE(sock->Open(info).IsOk());
    ASSERT_TRUE(listener.Accept());
    ASSERT_TRUE(owner_->WaitFor([&] { return owner_->connects == 1; }));
    sockaddr_in seen{};
    socklen_t length = sizeof(seen);
    ASSERT_EQ(::getpeername(listener.peer, reinterpret_cast<sockaddr*>(&seen), &length), 0);
    const Network::SockAddr local = sock->GetLocalAddr();
    EXPECT_EQ(local.AddressNetOrder(), seen.sin_addr.s_addr) << cmn::WideToUtf8(local.ToString());
    EXPECT_EQ(local.Port(), ntohs(seen.sin_port));
    if (bound) {
      EXPECT_EQ(local.AddressToString(), L"127.0.0.5");
    }
    sock->Close();
    EXPECT_EQ(sock->GetLocalAddr(), local) << "kept after the close";
    owner_ = std::make_shared<Owner>();
  }
}

// A receive buffer asked for is set before the connect and stays (the
// system doubles what it is given and stops sizing it by itself); none
// asked for leaves the system's own.
TEST_F(TcpSockTest, TheReceiveBufferAskedForIsSetBeforeTheConnect) {
  int defaultSize = 0;
  for (const uint32_t asked : {0u, 40000u}) {
    SCOPED_TRACE(asked);
    RawListener listener;
    auto sock = net_->CreateTcpSock();
    Network::TcpSockInfo info = InfoFor(listener.Address());
    info.RecvBufferBytes = asked;
    ASSERT_TRUE(sock->Open(info).IsOk());
    auto* base = dynamic_cast<Network::BaseSock*>(sock.get());
    ASSERT_NE(base, nullptr);
    int size = 0;
    socklen_t length = sizeof(size);
    {
      NAMED_MUTEX_GUARD(guard, base->GetMutex(), 5, L"test");
      ASSERT_TRUE(base->IsOpen());
      ASSERT_EQ(::getsockopt(static_cast<int>(base->GetHandle()), SOL_SOCKET, SO_RCVBUF, &size, &length), 0);
    }
    if (asked == 0) {
      defaultSize = size;
    } else {
      EXPECT_EQ(size, 2 * static_cast<int>(asked)) << "the system's own: " << defaultSize;
    }
    ASSERT_TRUE(listener.Accept());
    ASSERT_TRUE(owner_->WaitFor([&] { return owner_->connects == 1; }));
    sock->Close();
    owner_ = std::make_shared<Owner>();
  }
}

// A peer that sends without pause, faster than the owner handles what
// arrives: the owner's own send still goes out while the peer sends (a
// pass reads a bounded amount; the writes come between passes).
TEST_F(TcpSockTest, APeerThatNeverPausesDoesNotHoldUpTheSends) {
  struct SlowOwner : Owner {
    void OnDataReceived(Network::ITcpSock* sock, const std::shared_ptr<Network::Packet>& data) override {
      std::this_thread::sleep_for(1ms);
      Owner::OnDataReceived(sock, data);
    }
  };
  auto owner = std::make_shared<SlowOwner>();
  RawListener listener;
  std::shared_ptr<Network::ITcpSock> sock = ConnectedSock(owner, listener);
  ASSERT_TRUE(sock);
  std::atomic<bool> flooding{true};
  std::thread flooder([&] {
    const std::string chunk(8192, 'f');
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (flooding && std::chrono::steady_clock::now() < end) {
      if (::send(listener.peer, chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0) break;
    }
  });
  ASSERT_TRUE(owner->WaitFor([&] { return owner->received.size() > 100000; }));
  ASSERT_TRUE(sock->Send("ping", 4).IsOk());
  const std::string got = listener.ReadExactly(4);  // within 10 s, the flood going on
  flooding = false;
  flooder.join();
  EXPECT_EQ(got, "ping");
  sock->Close();
}

// An owner without room: the socket reads nothing, asks again only when
// its service has a pass for it (no busy loop), and still sends; once the
// owner resumes the reading, everything arrives in order.
TEST_F(TcpSockTest, AnOwnerWithoutRoomStopsTheReadingUntilItResumesIt) {
  struct FullOwner : Owner {
    bool MayReceive(Network::ITcpSock*) override {
      ++asked;
      return room.load();
    }
    std::atomic<bool> room{false};
    std::atomic<int> asked{0};
  };
  auto owner = std::make_shared<FullOwner>();
  RawListener listener;
  std::shared_ptr<Network::ITcpSock> sock = ConnectedSock(owner, listener);
  ASSERT_TRUE(sock);
  std::string sent(20000, '\0');
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>('a' + i % 26);
  ASSERT_EQ(::send(listener.peer, sent.data(), sent.size(), MSG_NOSIGNAL), static_cast<ssize_t>(sent.size()));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (owner->asked == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
  ASSERT_GT(owner->asked.load(), 0);
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(sock->Send("ping", 4).IsOk());
  EXPECT_EQ(listener.ReadExactly(4), "ping") << "the socket sends while its reading is stopped";
  const int askedWhileFull = owner->asked.load();
  {
    std::lock_guard<std::mutex> lock(owner->mutex);
    EXPECT_TRUE(owner->received.empty());
  }
  EXPECT_LE(askedWhileFull, 5) << "asked again without a pass of its own";
  owner->room = true;
  sock->ResumeReceive();
  ASSERT_TRUE(owner->WaitFor([&] { return owner->received.size() == sent.size(); })) << owner->received.size();
  {
    std::lock_guard<std::mutex> lock(owner->mutex);
    EXPECT_EQ(owner->received, sent);
  }
  sock->Close();
}

TEST_F(TcpSockTest, RefusedConnectClosesWithoutConnect) {
  uint16_t deadPort;
  {
    RawListener gone;
    deadPort = gone.port;
  }
  auto sock = net_->CreateTcpSock();
  ErrInfo opened = sock->Open(InfoFor(Network::SockAddr(L"127.0.0.1", deadPort)));
  opened.SetChecked();
  if (opened.IsOk()) {
    ASSERT_TRUE(owner_->WaitFor([&] { return !owner_->closes.empty(); }));
    EXPECT_EQ(owner_->closes[0], L"TCP socket disconnected");
    // The close says why: the connect's own code.
    EXPECT_EQ(owner_->closeCodes[0], static_cast<uint32_t>(os::kErrWsaEconnrefused));
  }
  EXPECT_EQ(owner_->connects, 0);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (sock->IsOpen() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
  EXPECT_FALSE(sock->IsOpen());
}

TEST_F(TcpSockTest, DataSentWithThePeersCloseIsDeliveredFirst) {
  for (int round = 0; round < 30; ++round) {
    RawListener listener;
    auto owner = std::make_shared<Owner>();
    auto sock = net_->CreateTcpSock();
    Network::TcpSockInfo info = InfoFor(listener.Address());
    info.Manager = owner;
    ASSERT_TRUE(sock->Open(info).IsOk());
    ASSERT_TRUE(listener.Accept());
    ASSERT_TRUE(owner->WaitFor([&] { return owner->connects == 1; })) << round << " state " << sock->GetState() << " open " << sock->IsOpen() << " closes " << owner->closes.size() << cmn::WideToUtf8(owner->closes.empty() ? std::wstring() : owner->closes[0]);
    const std::string last(30000, 'L');
    ::send(listener.peer, last.data(), last.size(), 0);
    if (round % 3 == 0) {
      ::close(listener.peer);  // orderly close
    } else if (round % 3 == 1) {
      ::shutdown(listener.peer, SHUT_WR);
    } else {
      // An abortive close right behind the data: hang-up and data together.
      linger l{1, 0};
      ::setsockopt(listener.peer, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
      ::close(listener.peer);
    }
    if (round % 3 != 1) listener.peer = -1;
    ASSERT_TRUE(owner->WaitFor([&] { return !owner->closes.empty(); })) << round;
    EXPECT_EQ(owner->receivedAtClose, last.size()) << round;
  }
}

TEST_F(TcpSockTest, OpenFailures) {
  auto sock = net_->CreateTcpSock();
  Network::TcpSockInfo info;
  ErrInfo noAddress = sock->Open(info);
  EXPECT_EQ(noAddress.GetText(), L"outgoing TCP connection: undefined address");
  RawListener listener;
  auto open = net_->CreateTcpSock();
  ASSERT_TRUE(open->Open(InfoFor(listener.Address())).IsOk());
  ErrInfo twice = open->Open(InfoFor(listener.Address()));
  EXPECT_EQ(twice.GetText(), L"outgoing TCP connection: can not open socket");
  // A socket whose open failed early leaves its service.
  const uint64_t before = net_->GetNumSockets();
  sock->Close();
  EXPECT_EQ(net_->GetNumSockets(), before - 1);
}

// A socket closed by its owner (or by another thread while its opener had
// not opened it yet) stays closed: the open fails and nothing is dialled.
TEST_F(TcpSockTest, ClosedSocketIsNotOpenedAgain) {
  RawListener listener;
  struct Case {
    const char* what;
    std::function<void(Network::ITcpSock&)> close;
  };
  const Case cases[] = {
      {"closed before its first open", [](Network::ITcpSock& sock) { sock.Close(); }},
      {"closed after a connection", [&](Network::ITcpSock& sock) {
         ASSERT_TRUE(sock.Open(InfoFor(listener.Address())).IsOk());
         ASSERT_TRUE(listener.Accept());
         ASSERT_TRUE(owner_->WaitFor([&] { return owner_->connects == 1; }));
         sock.Close();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto sock = net_->CreateTcpSock();
    c.close(*sock);
    const uint64_t sockets = net_->GetNumSockets();
    ErrInfo reopened = sock->Open(InfoFor(listener.Address()));
    EXPECT_EQ(reopened.GetText(), L"outgoing TCP connection: the socket has been closed");
    EXPECT_FALSE(sock->IsOpen());
    EXPECT_EQ(sock->GetState(), Network::Disconnected);
    EXPECT_EQ(net_->GetNumSockets(), sockets) << "a closed socket is not served again";
  }
  pollfd p{listener.fd, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 200), 0) << "nothing dialled the listener again";
}

}  // namespace
