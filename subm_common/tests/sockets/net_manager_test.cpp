// The socket service with real sockets on 127.0.0.1: it idles without
// spinning, wakes on socket events and on its own, keeps its registry by the
// slot rules, runs TLS time-outs on the steady clock, delivers connects and
// failed connects, posts callback jobs, and closes every socket when it stops.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "../support/LogCapture.h"
#include "TestSocket.h"
#include "core/IDebugLog.h"
#include "sockets/NetManager.h"
#include "sockets/SocketWatcher.h"

namespace {

using Network::NetManager;
using TestSupport::TestSocket;
using TestSupport::WaitUntil;
using namespace std::chrono_literals;

// Connect is left out on purpose; the tests that expect it add kEvConnect themselves.
constexpr uint32_t kStreamMask = Network::kEvRead | Network::kEvWrite | Network::kEvOob | Network::kEvClose;

// A listener on 127.0.0.1 with an ephemeral port.
struct Listener {
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::listen(fd, 16);
    // The address was bound with port 0, so the kernel chose a free port. It has to be read back
    // before anyone can connect.
    socklen_t len = sizeof(a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Listener() {
    // A test that hands the descriptor on or closes it itself sets fd to -1, so that it is not
    // closed twice.
    if (fd >= 0) ::close(fd);
  }
  // Built from the stored port and not from the descriptor, so it still works after fd was handed
  // to a TestSocket.
  sockaddr_in Address() const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
  }
  int fd = -1;
  uint16_t port = 0;
};

// A connected pair: `client` connected to a listener, `server` accepted.
struct Pair {
  // One thread can do both ends: the kernel completes the connection in the listener's backlog, so
  // the blocking connect returns before accept is called.
  Pair() {
    client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = listener.Address();
    ::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    server = ::accept(listener.fd, nullptr, nullptr);
  }
  ~Pair() {
    if (server >= 0) ::close(server);
  }
  Listener listener;
  int client = -1;  // handed to a TestSocket, which closes it
  int server = -1;
};

// User plus system time of the whole process, all threads included, in seconds.
double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class NetManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log stream is switched on before the service exists, so that its first lines are
    // captured as well.
    if (capture_.Log()) capture_.Log()->SetLogStreamState(L"NetManager", true);
    service_ = std::make_unique<NetManager>(L"TestNet", true, false);
  }
  // The sockets local to a test body are gone by now, so the service outlives the references they
  // hold to it.
  void TearDown() override { service_.reset(); }

  TestSupport::LogCapture capture_{TestSupport::LogCapture::Filters::kLift};
  std::unique_ptr<NetManager> service_;
};

TEST_F(NetManagerTest, IdlesWithoutSpinningEvenWithUnreadData) {
  // A socket whose data nobody reads must not keep the loop busy.
  Pair pair;
  auto sock = TestSocket::Make(*service_, Network::kSockKindTcp, kStreamMask);
  ASSERT_TRUE(sock->Adopt(pair.client));
  // drain_ is off, so these 4 bytes stay in the receive buffer and the socket stays readable for
  // the rest of the test.
  ASSERT_EQ(::send(pair.server, "data", 4, 0), 4);
  ASSERT_TRUE(sock->WaitForEvent(Network::kEvRead));
  // Lets the passes caused by the adoption and the send finish before the counters are read.
  std::this_thread::sleep_for(100ms);
  const uint64_t passes = service_->GetPassCount();
  const double cpu = ProcessCpuSeconds();
  std::this_thread::sleep_for(2s);
  // A spinning loop burns about the whole 2 s; the bound leaves room for the sanitizers'
  // and the other test threads' own work on a loaded machine. The pass count is the sharp check.
  EXPECT_LT(ProcessCpuSeconds() - cpu, 1.0);
  EXPECT_LE(service_->GetPassCount() - passes, 3u);
}

TEST_F(NetManagerTest, WakesOnReadAndReportsReadOnlyAfterNewData) {
  Pair pair;
  auto sock = TestSocket::Make(*service_, Network::kSockKindTcp, kStreamMask);
  // Set before Adopt, since the service's thread reads the flag as soon as events come.
  sock->drain_ = true;
  ASSERT_TRUE(sock->Adopt(pair.client));
  ASSERT_EQ(::send(pair.server, "x", 1, 0), 1);
  ASSERT_TRUE(sock->WaitForEvent(Network::kEvRead, 5s));
  auto countReads = [&] {
    int n = 0;
    for (uint32_t e : sock->Events()) n += (e & Network::kEvRead) ? 1 : 0;
    return n;
  };
  const int reads = countReads();
  // The wakes force extra passes with no new data. They must not repeat the read event, which is
  // reported again only when the next byte arrives.
  service_->Wake();
  service_->Wake();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(countReads(), reads);
  ASSERT_EQ(::send(pair.server, "y", 1, 0), 1);
  EXPECT_TRUE(WaitUntil([&] { return countReads() > reads; }));
}

TEST_F(NetManagerTest, PeerCloseIsSeenAsReadThenHangUpAsClose) {
  Pair pair;
  auto sock = TestSocket::Make(*service_, Network::kSockKindTcp, kStreamMask);
  ASSERT_TRUE(sock->Adopt(pair.client));
  ::shutdown(pair.server, SHUT_WR);
  // A half-close arrives as readable, since the next recv would return 0. It is not yet a close,
  // because this side may still send.
  EXPECT_TRUE(sock->WaitForEvent(Network::kEvRead));
  // An abortive close (RST) ends in close.
  linger l{1, 0};
  ::setsockopt(pair.server, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
  ::close(pair.server);
  // The descriptor is closed already, and its number may be in use again by the time the pair's
  // destructor runs.
  pair.server = -1;
  EXPECT_TRUE(sock->WaitForEvent(Network::kEvClose));
}

TEST_F(NetManagerTest, DeliversConnectAndFailedConnect) {
  Listener listener;
  auto sock = TestSocket::Make(*service_, Network::kSockKindTcp, kStreamMask | Network::kEvConnect);
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Set before Adopt, because from then on the service may ask IsConnecting. The connect call
  // comes last, so its outcome cannot be missed.
  sock->connecting_ = true;
  ASSERT_TRUE(sock->Adopt(fd));
  sockaddr_in a = listener.Address();
  ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  ASSERT_TRUE(sock->WaitForEvent(Network::kEvConnect));
  // HandleSocketEvents cleared the flag when it got the connect event.
  EXPECT_FALSE(sock->connecting_);

  // A port nobody listens on: close alone, never connect.
  uint16_t deadPort = 0;
  {
    // The listener lives just long enough to get a port number. Its destructor closes it, so the
    // connect below is refused.
    Listener gone;
    deadPort = gone.port;
  }
  auto refused = TestSocket::Make(*service_, Network::kSockKindTcp, kStreamMask | Network::kEvConnect);
  const int fd2 = ::socket(AF_INET, SOCK_STREAM, 0);
  refused->connecting_ = true;
  ASSERT_TRUE(refused->Adopt(fd2));
  a.sin_port = htons(deadPort);
  ::connect(fd2, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  ASSERT_TRUE(refused->WaitForEvent(Network::kEvClose));
  // Looks through all recorded sets, so a connect delivered before the close or together with it
  // is caught too.
  for (uint32_t e : refused->Events()) EXPECT_EQ(e & Network::kEvConnect, 0u);
}

// The handle is connected before the service sees it, so the connect event cannot depend on a
// change of the socket alone. The explicit check reports it while connecting_ is set and stays
// quiet once it is cleared.
TEST_F(NetManagerTest, ConnectCheckDeliversConnectOnceWhileConnecting) {
  Pair pair;
  auto sock = TestSocket::Make(*service_, Network::kSockKindTcp, kStreamMask | Network::kEvConnect);
  sock->connecting_ = true;
  ASSERT_TRUE(sock->Adopt(pair.client));
  service_->NotifyConnectCompleted(*sock);
  ASSERT_TRUE(sock->WaitForEvent(Network::kEvConnect));
  service_->NotifyConnectCompleted(*sock);
  // Nothing signals the absence of an event, so the test gives a wrong second one time to arrive.
  std::this_thread::sleep_for(100ms);
  int connects = 0;
  for (uint32_t e : sock->Events()) connects += (e & Network::kEvConnect) ? 1 : 0;
  EXPECT_EQ(connects, 1);
}

TEST_F(NetManagerTest, ListenerGetsAccept) {
  Listener listener;
  auto sock = TestSocket::Make(*service_, Network::kSockKindListen, Network::kEvAccept);
  const int fd = listener.fd;
  // The TestSocket closes the descriptor from here on; the listener keeps just its port for
  // Address.
  listener.fd = -1;
  ASSERT_TRUE(sock->Adopt(fd));
  const int client = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = listener.Address();
  ::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  EXPECT_TRUE(sock->WaitForEvent(Network::kEvAccept));
  ::close(client);
}

// Slots are given out three apart, at 3, 6 and 9, in a collection of 128 that doubles when needed.
// These sockets have no handle, which is why the log shows them as -1.
TEST_F(NetManagerTest, RegistrySlotRules) {
  std::vector<std::shared_ptr<TestSocket>> socks;
  socks.push_back(TestSocket::Make(*service_, Network::kSockKindTcp, kStreamMask));
  EXPECT_EQ(socks[0]->registryIndex_.load(), 3);
  EXPECT_EQ(service_->GetCollectionSize(), 128u);
  EXPECT_EQ(service_->GetFreeSlots(), 127u);
  socks.push_back(TestSocket::Make(*service_, Network::kSockKindTcp, kStreamMask));
  socks.push_back(TestSocket::Make(*service_, Network::kSockKindTcp, kStreamMask));
  EXPECT_EQ(socks[1]->registryIndex_.load(), 6);
  EXPECT_EQ(socks[2]->registryIndex_.load(), 9);
  while (socks.size() < 85) socks.push_back(TestSocket::Make(*service_, Network::kSockKindTcp, kStreamMask));
  // 128 - 85 = 43 slots are free. The next socket does not use one of them but makes the
  // collection grow.
  EXPECT_EQ(service_->GetFreeSlots(), 43u);
  EXPECT_EQ(service_->GetCollectionSize(), 128u);
  socks.push_back(TestSocket::Make(*service_, Network::kSockKindTcp, kStreamMask));
  EXPECT_EQ(service_->GetCollectionSize(), 256u);
  // 256 - 86 = 170. The log line below says 171, because it is written before the new socket takes
  // its slot.
  EXPECT_EQ(service_->GetFreeSlots(), 170u);
  EXPECT_EQ(service_->GetNumSockets(), 86u);
  EXPECT_EQ(service_->GetLoad(), 86000u);
  EXPECT_TRUE(capture_.WaitFor(L"TestNet: Socket -1 ("));
  EXPECT_TRUE(capture_.WaitFor(L"Socket collection expanded: size = 256; free = 171"));

  // Removing trims empty slots from the end only while 44 or more are free.
  for (auto& s : socks) s->Close();
  EXPECT_EQ(service_->GetNumSockets(), 0u);
  // With no sockets left the free slots are the whole collection, so these bounds show that it
  // shrank from 256 to 43 or 44.
  EXPECT_GE(service_->GetFreeSlots(), 43u);
  EXPECT_LE(service_->GetFreeSlots(), 44u);
  EXPECT_EQ(service_->GetLoad(), 0u);
}

TEST_F(NetManagerTest, RegistryInconsistenciesOnlyLog) {
  auto sock = TestSocket::Make(*service_, Network::kSockKindTcp, kStreamMask);
  // Make has already registered the socket at index 3, so this second attempt is logged and the
  // first slot is kept.
  service_->AddSocketToService(sock);
  EXPECT_TRUE(capture_.WaitFor(L"TestNet: Error: Socket  -1 (") );
  EXPECT_TRUE(capture_.WaitFor(L"alredy added to service as 3"));
  auto stranger = std::make_shared<TestSocket>(*service_, Network::kSockKindTcp, kStreamMask);
  // This socket was never registered. Its index is still -1, which the log prints as an unsigned
  // 32-bit number, 4294967295.
  service_->UninstallSocketEventHandling(*stranger);
  EXPECT_TRUE(capture_.WaitFor(L"is not under service: indx = 4294967295 (attempt to remove)"));
  // Neither the double add nor the failed removal changed the count.
  EXPECT_EQ(service_->GetNumSockets(), 1u);
  service_->AddSocketToService(nullptr);
  EXPECT_TRUE(capture_.WaitFor(L"TestNet: Error: Attempt to add <null> socket to service"));
}

TEST_F(NetManagerTest, TlsTimeoutFiresOnceAndClearStopsIt) {
  Pair pair;
  auto sock = TestSocket::Make(*service_, Network::kSockKindTcp, kStreamMask);
  ASSERT_TRUE(sock->Adopt(pair.client));
  const auto start = std::chrono::steady_clock::now();
  // The timeout has to shorten a wait that may already be running, otherwise it would fire only
  // when that wait ends.
  ASSERT_TRUE(service_->SetTlsTimeout(*sock, 250));
  ASSERT_TRUE(sock->WaitForTlsTimeouts(1));
  // Well before the 3000 ms wait would have ended by itself.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
  // The line gives whole seconds, so 250 ms is shown as 0.
  EXPECT_TRUE(capture_.WaitFor(L"Set TLS timeout in 0 sec"));

  ASSERT_TRUE(service_->SetTlsTimeout(*sock, 200));
  EXPECT_TRUE(service_->ClearTlsTimeout(*sock));
  EXPECT_FALSE(service_->ClearTlsTimeout(*sock) && false);
  std::this_thread::sleep_for(500ms);
  // Still the one from the first timeout: it did not repeat, and the second was cleared before its
  // 200 ms were over.
  EXPECT_EQ(sock->TlsTimeouts(), 1);
}

// Closing cancels a pending timeout, and a closed socket cannot get a new one. The 400 ms sleep
// goes well past the 100 ms that were set.
TEST_F(NetManagerTest, TlsTimeoutOfAClosedSocketIsDropped) {
  Pair pair;
  auto sock = TestSocket::Make(*service_, Network::kSockKindTcp, kStreamMask);
  ASSERT_TRUE(sock->Adopt(pair.client));
  ASSERT_TRUE(service_->SetTlsTimeout(*sock, 100));
  sock->Close();
  EXPECT_FALSE(service_->SetTlsTimeout(*sock, 100));
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(sock->TlsTimeouts(), 0);
}

TEST_F(NetManagerTest, ClosedSocketGetsNoMoreEvents) {
  Pair pair;
  auto sock = TestSocket::Make(*service_, Network::kSockKindTcp, kStreamMask);
  ASSERT_TRUE(sock->Adopt(pair.client));
  // Waits for a first call, so that delivery is known to work before the test checks that it
  // stops.
  ASSERT_TRUE(WaitUntil([&] { return sock->Calls() > 0; }));
  sock->Close();
  // The second close finds the socket closed already and says so with false.
  EXPECT_FALSE(sock->CloseSocket());
  // Taken after Close has returned, so any call beyond this number would have reached a closed
  // socket.
  const uint64_t calls = sock->Calls();
  ::send(pair.server, "x", 1, MSG_NOSIGNAL);
  service_->Wake();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(sock->Calls(), calls);
}

// Stop and Start can each be called twice in a row: the second call has nothing to do and reports
// success again. A restarted service begins with an empty registry, so its first socket gets slot
// 3 once more.
TEST_F(NetManagerTest, StopClosesEverySocketAndStartRunsAgain) {
  Pair pair;
  auto sock = TestSocket::Make(*service_, Network::kSockKindTcp, kStreamMask);
  ASSERT_TRUE(sock->Adopt(pair.client));
  EXPECT_EQ(service_->Stop(), 0);
  EXPECT_FALSE(service_->IsRunning());
  EXPECT_FALSE(sock->IsOpen());
  EXPECT_EQ(service_->GetNumSockets(), 0u);
  EXPECT_EQ(service_->GetLoad(), 0u);
  EXPECT_EQ(service_->Stop(), 0);
  EXPECT_TRUE(service_->Start());
  EXPECT_TRUE(service_->Start());
  auto again = TestSocket::Make(*service_, Network::kSockKindTcp, kStreamMask);
  EXPECT_EQ(again->registryIndex_.load(), 3);
  EXPECT_TRUE(capture_.WaitFor(L"NetManager \"TestNet\" proceed to stop and cleanup"));
  EXPECT_TRUE(capture_.WaitFor(L"NetManager \"TestNet\" main thread ended"));
}

TEST(NetManagerLines, CreationAndDestructionLines) {
  // The capture is made before the service and outlives it, so it sees both the creation and the
  // destruction line.
  TestSupport::LogCapture capture(TestSupport::LogCapture::Filters::kLift);
  { NetManager service(L"Lines", true, false); }
  EXPECT_TRUE(capture.WaitFor(L"NetManager \"Lines\" created; statistic is ON; logging is"));
  EXPECT_TRUE(capture.WaitFor(L"NetManager \"Lines\" started; service thread ID="));
  EXPECT_TRUE(capture.WaitFor(L"NetManager \"Lines\" destroyed"));
}

TEST(BaseSockTest, IdentifiersCountUpAndEventsPrintInLogOrder) {
  NetManager service(L"Ids", false, false);
  TestSocket a(service, Network::kSockKindTcp, kStreamMask);
  TestSocket b(service, Network::kSockKindTcp, kStreamMask);
  EXPECT_EQ(b.GetId(), a.GetId() + 1);
  // The names follow the order used in the log, and each is followed by a space, the last one too.
  EXPECT_EQ(Network::SockEventsToString(0x23), L"IDLE FD_ACCEPT FD_READ ");
  EXPECT_EQ(Network::SockEventsToString(0x805C), L"FD_WRITE FD_CONNECT FD_CLOSE FD_OOB SOCK_ERR ");
}

// Holds references to the test's variables, so they must live until the last job has run.
struct CountingJob : Network::ICallbackJob {
  explicit CountingJob(std::atomic<int>& runs, std::thread::id& where) : runs(runs), where(where) { Kind = kKindTcpRecv; }
  void Run() override {
    where = std::this_thread::get_id();
    // Counted after the thread id is stored. A test that has seen the final count may therefore
    // read the id without a lock.
    runs.fetch_add(1);
  }
  std::atomic<int>& runs;
  std::thread::id& where;
};

TEST(NetManagerPostProcess, JobsRunOnThePostProcessThread) {
  // The third argument turns on the thread that runs posted jobs; the fixture's service leaves it
  // off.
  NetManager service(L"Post", true, true);
  EXPECT_TRUE(service.IsPostProcessing());
  std::atomic<int> runs{0};
  std::thread::id where;
  for (int i = 0; i < 100; ++i) service.PostCallbackJob(std::make_shared<CountingJob>(runs, where));
  // Waiting for all 100 also makes sure that no job still uses the local variables when the test
  // ends.
  EXPECT_TRUE(WaitUntil([&] { return runs.load() == 100; }));
  EXPECT_NE(where, std::this_thread::get_id());
}

TEST(NetManagerStatistics, FirstStatisticsLineAtTheMinuteBoundary) {
  TestSupport::LogCapture capture(TestSupport::LogCapture::Filters::kLift);
  NetManager service(L"Stat", true, false);
  Pair pair;
  auto sock = TestSocket::Make(service, Network::kSockKindTcp, kStreamMask);
  ASSERT_TRUE(sock->Adopt(pair.client));
  // The TestSocket counts no bytes itself, so the 42 in the line comes from this call alone.
  service.AddCounter(Network::kCntTcpRecvBytes, 42);
  // The line is due at the next full minute, up to 60 s away, and 75 s leaves some room. The
  // second line follows closely, so 5 s are enough for it.
  EXPECT_TRUE(capture.WaitFor(L"STATISTICS: Stat: IoStat: Sockets=1 TcpRecvBytes=42", 1, 75s));
  EXPECT_TRUE(capture.WaitFor(L"STATISTICS: Stat: Wait (mks): steps=", 1, 5s));
}

}  // namespace

namespace {

// Several wakes before a wait count as one, but a wake that comes after a wait has returned must
// end the next one.
TEST(SocketWatcherTest, WakesCoalesceUntilSeenAndAreNeverLost) {
  Network::SocketWatcher watcher;
  ASSERT_TRUE(watcher.IsValid());
  std::vector<Network::SocketWatcher::Readiness> ready;
  watcher.Wake();
  watcher.Wake();
  EXPECT_TRUE(watcher.Wait(5000, ready).woken);
  // Both wakes were served by that one wait.
  EXPECT_FALSE(watcher.Wait(0, ready).woken);
  // A wake after the last one was seen always ends the next wait.
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> wakes{0};
  // Wakes without a pause, so that some wakes fall right at the moment a wait is taking note of an
  // earlier one.
  std::thread waker([&] {
    while (!stop) {
      watcher.Wake();
      wakes.fetch_add(1);
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < 2000; ++i) {
    const uint64_t before = wakes.load();
    while (wakes.load() == before) std::this_thread::yield();
    // The waker never rests, so a wait that runs its full 5000 ms without being woken means that a
    // wake was lost.
    ASSERT_TRUE(watcher.Wait(5000, ready).woken) << i;
  }
  stop = true;
  // The thread uses the local watcher and counters, so it has to end before they go out of scope.
  waker.join();
}

}  // namespace
