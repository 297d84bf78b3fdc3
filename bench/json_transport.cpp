// Messages per second over one loopback JSON TCP connection against a raw
// loopback TCP echo of the same bytes. Both paths talk to the same echo
// thread: the JSON path posts a batch of messages and waits until its
// receiver has got every echoed message back (framing, parsing, message
// building, delivery); the reference writes the same bytes on a bare socket
// and reads them back.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "json/transport/JsonTcpManager.h"
#include "sockets/INetManager.h"

namespace {

// Both benchmarks move this many messages in one iteration and count items as iterations times
// this, so 10 iterations report 2560 messages on either path.
constexpr int kBatch = 256;

// Accepts connections on 127.0.0.1 and echoes every byte back.
class EchoServer {
 public:
  // The address keeps port 0, so the system picks a free port, and getsockname reads the chosen
  // one back for Port(). The thread starts last because Run() uses listener_ at once.
  EchoServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::listen(listener_, 4);
    socklen_t len = sizeof(a);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  // The order matters: Run() polls listener_, so the thread has to end before the socket is
  // closed. The join can wait for one poll timeout, as nothing wakes the thread early.
  ~EchoServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  uint16_t Port() const { return port_; }

 private:
  // One thread serves the listener and the connections. Entry 0 of fds is the listener throughout;
  // the entries after it are accepted sockets.
  void Run() {
    std::vector<pollfd> fds{{listener_, POLLIN, 0}};
    std::vector<char> buffer(1 << 16);
    while (!stop_) {
      // The 50 ms timeout bounds how long an idle thread takes to notice stop_. A timeout (0) and
      // a failed poll (-1) both go back to that check.
      if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
      // Looping by index matters, since accepting a connection appends to fds and may move its
      // storage. The new entry has revents 0, so this same pass skips it until the next poll fills
      // it in.
      for (size_t i = 0; i < fds.size(); ++i) {
        // POLLHUP and POLLERR arrive even though only POLLIN is requested. They go on to recv,
        // whose result of 0 or -1 then closes the socket.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        if (i == 0) {
          const int fd = ::accept(listener_, nullptr, nullptr);
          const int one = 1;
          ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
          fds.push_back({fd, POLLIN, 0});
          continue;
        }
        const ssize_t n = ::recv(fds[i].fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) {
          ::close(fds[i].fd);
          // Only marked here and erased after the pass, so that the indices of the remaining
          // entries do not shift while the loop runs.
          fds[i].fd = -1;
          continue;
        }
        for (ssize_t off = 0; off < n;) {
          // send may take only part of the data, so the loop goes on from off until n bytes are
          // out. MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a
          // SIGPIPE that would end the process.
          const ssize_t w = ::send(fds[i].fd, buffer.data() + off, static_cast<size_t>(n - off), MSG_NOSIGNAL);
          if (w <= 0) break;
          off += w;
        }
      }
      std::erase_if(fds, [](const pollfd& p) { return p.fd < 0; });
    }
    // Starts at 1 because the listener in entry 0 is closed by the destructor.
    for (size_t i = 1; i < fds.size(); ++i) ::close(fds[i].fd);
  }

  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Turns the callbacks into two atomics on which the benchmark thread spins: connected ends the
// setup, received ends each batch.
class CountingReceiver : public Network::IJsonTcpReceiver {
 public:
  void OnIncomingConnection(std::shared_ptr<Network::IJsonTcpConnect>) override {}
  void OnOutgoingConnected(std::shared_ptr<Network::IJsonTcpConnect>) override { connected = true; }
  void OnDisconnected(std::shared_ptr<Network::IJsonTcpConnect>) override {}
  void OnMessage(std::shared_ptr<Network::IJsonTcpConnect>, std::shared_ptr<Network::JsonMsg>) override {
    // The release pairs with the acquire load in the benchmark's wait loop.
    received.fetch_add(1, std::memory_order_release);
  }
  void OnError(std::shared_ptr<Network::IJsonTcpConnect>, ErrInfo e) override { e.SetChecked(); }
  std::atomic<bool> connected{false};
  std::atomic<int64_t> received{0};
};

// A message of the size the panel's messages typically have.
class BenchMsg : public Network::JsonMsg {
 public:
  BenchMsg() : JsonMsg(L"ping") {}
  // The base class writes its part first and the three fields are added to the same value. The
  // result is the base's alone, and the fields are set even if it reports an error.
  ErrInfo Serialize(JSON::Value& target) const override {
    ErrInfo ei = JsonMsg::Serialize(target);
    target.Item(L"device-name").SetString(L"panel-01");
    target.Item(L"sampling-rate").SetUInt32(48000);
    target.Item(L"chan-mask").SetUInt32(0xFF);
    return ei;
  }
};

// Server, manager and connection are set up before the timed loop, so an iteration covers posting
// one batch and waiting for its echoes.
void BM_JsonConnectionEcho(benchmark::State& state) {
  EchoServer echo;
  auto net = Network::INetManager::CreateShared(L"BenchJson");
  auto manager = Network::JsonTcpManager::Create(ComponentInfo{L"Bench"}, 0, *net, nullptr);
  CountingReceiver receiver;
  Network::JsonTcpManagerParams params;
  params.receiver = &receiver;
  manager->Init(params);
  manager->Start();
  std::shared_ptr<Network::IJsonTcpConnect> c;
  ErrInfo ei = manager->CreateClientConnect(c, Network::SockAddr(), Network::SockAddr(L"127.0.0.1", echo.Port()),
                                            L"bench", false);
  ei.SetChecked();
  while (!receiver.connected) std::this_thread::yield();
  BenchMsg msg;
  // A running total, because received is never reset: after the third iteration the loop waits for
  // 768 messages, not 256.
  int64_t expected = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      ErrInfo posted = c->Post(msg);
      posted.SetChecked();
    }
    expected += kBatch;
    while (receiver.received.load(std::memory_order_acquire) < expected) std::this_thread::yield();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  // The manager was given a plain pointer to receiver, and receiver, declared later, is destroyed
  // before manager. Stopping here comes before either goes away.
  manager->Stop();
}
// Wall-clock time is what counts here, since the echo runs on another thread and the benchmark
// thread's own CPU time would not show that work.
BENCHMARK(BM_JsonConnectionEcho)->UseRealTime();

void BM_RawTcpEcho(benchmark::State& state) {
  EchoServer echo;
  BenchMsg msg;
  Network::Packet packet;
  // The message is serialized once, outside the timing. The batch is this packet repeated, so
  // message i starts at i * packet.Size().
  msg.ToPacket(packet, false, 0);
  std::string batch;
  for (int i = 0; i < kBatch; ++i) batch.append(reinterpret_cast<const char*>(packet.Data()), packet.Size());
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(echo.Port());
  ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  std::vector<char> in(batch.size());
  for (auto _ : state) {
    // Each message written on its own, as the connection posts them.
    for (int i = 0; i < kBatch; ++i) {
      [[maybe_unused]] ssize_t w = ::send(fd, batch.data() + i * packet.Size(), packet.Size(), MSG_NOSIGNAL);
    }
    size_t got = 0;
    // TCP keeps no message borders, so echoes may come back joined or split. The loop therefore
    // counts bytes until the whole batch is back.
    while (got < batch.size()) {
      const ssize_t n = ::recv(fd, in.data() + got, in.size() - got, 0);
      // A closed or failed connection ends the wait; without this the loop would never reach the
      // batch size.
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  ::close(fd);
}
BENCHMARK(BM_RawTcpEcho)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
