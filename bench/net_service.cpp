// Wake-to-handler latency of the socket service against a bare epoll_wait
// loop. One byte is in flight: the benchmark thread writes it into one end
// of a loopback TCP connection and spins until the handler on the other end
// has read it. The service path adds its pass (registry copy, per-socket
// event translation, the handler call); the reference is a thread blocked in
// epoll_wait that reads the byte itself.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>

#include "core/MyThread.h"
#include "core/RealtimePriority.h"
#include "sockets/BaseSock.h"
#include "sockets/NetManager.h"

namespace {

// A connected loopback TCP pair.
struct TcpPair {
  TcpPair() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::listen(listener, 1);
    socklen_t len = sizeof(a);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    writer = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(writer, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    reader = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    const int one = 1;
    ::setsockopt(writer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  }
  ~TcpPair() {
    if (writer >= 0) ::close(writer);
    if (reader >= 0) ::close(reader);
  }
  int writer = -1;
  int reader = -1;
};

class CountingSock : public Network::BaseSock {
 public:
  explicit CountingSock(Network::INetManagerImpl& service) : BaseSock(service, L"BenchSock") {}
  ~CountingSock() override { CloseSocket(); }
  bool Adopt(int fd) {
    SetHandle(fd);
    return GetService()->InstallSocketEventHandling(*this);
  }
  void Close() override { CloseSocket(); }
  uint32_t GetKind() override { return Network::kSockKindTcp; }
  uint32_t GetEventMask() override { return Network::kEvRead | Network::kEvClose; }
  uint32_t GetLoadWeight() override { return 1000; }
  void NotifyError(ErrInfo& e) override { e.SetChecked(); }
  void NotifyClose(ErrInfo& e) override { e.SetChecked(); }
  bool HandleSocketEvents(uint32_t events) override {
    if (!(events & Network::kEvRead)) return false;
    char buffer[256];
    ssize_t n;
    while ((n = ::recv(static_cast<int>(GetHandle()), buffer, sizeof(buffer), 0)) > 0) {
      seen.fetch_add(n, std::memory_order_release);
    }
    return true;
  }
  std::atomic<int64_t> seen{0};
};

void SendAndWait(int fd, std::atomic<int64_t>& seen, int64_t expected) {
  const char byte = 'x';
  [[maybe_unused]] ssize_t n = ::send(fd, &byte, 1, MSG_NOSIGNAL);
  while (seen.load(std::memory_order_acquire) < expected) {
  }
}

void BM_ServiceWakeToHandler(benchmark::State& state) {
  Network::NetManager service(L"Bench", true, false);
  TcpPair pair;
  auto sock = std::make_shared<CountingSock>(service);
  service.RegisterNewSocket(sock, L"bench socket");
  const int fd = pair.reader;
  pair.reader = -1;
  sock->Adopt(fd);
  // Sockets the pass visits besides the one that has data.
  std::vector<std::shared_ptr<CountingSock>> idle;
  for (int64_t i = 0; i < state.range(0); ++i) {
    idle.push_back(std::make_shared<CountingSock>(service));
    service.RegisterNewSocket(idle.back(), L"bench socket");
  }
  int64_t expected = 0;
  for (auto _ : state) SendAndWait(pair.writer, sock->seen, ++expected);
  sock->Close();
  for (auto& s : idle) s->Close();
}
BENCHMARK(BM_ServiceWakeToHandler)->Arg(0)->Arg(16)->UseRealTime();

void BM_BareEpollWakeToHandler(benchmark::State& state) {
  TcpPair pair;
  const int epfd = ::epoll_create1(0);
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLET;
  ev.data.fd = pair.reader;
  ::epoll_ctl(epfd, EPOLL_CTL_ADD, pair.reader, &ev);
  std::atomic<int64_t> seen{0};
  std::atomic<bool> stop{false};
  std::thread loop([&] {
    // The same priority the service thread takes.
    os::RaiseCurrentThreadPriority(os::kThreadPriorityTimeCritical, 0, "bench", __FILE__, __LINE__);
    epoll_event out[16];
    char buffer[256];
    while (!stop.load(std::memory_order_acquire)) {
      const int n = ::epoll_wait(epfd, out, 16, 100);
      for (int i = 0; i < n; ++i) {
        ssize_t r;
        while ((r = ::recv(out[i].data.fd, buffer, sizeof(buffer), MSG_DONTWAIT)) > 0) {
          seen.fetch_add(r, std::memory_order_release);
        }
      }
    }
  });
  int64_t expected = 0;
  for (auto _ : state) SendAndWait(pair.writer, seen, ++expected);
  stop.store(true);
  loop.join();
  ::close(epfd);
}
BENCHMARK(BM_BareEpollWakeToHandler)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
