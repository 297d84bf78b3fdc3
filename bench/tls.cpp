// TLS through the socket service (TcpSecureSock client and a TLS listening
// socket, both on loopback) against bare blocking OpenSSL on loopback with
// the same certificate, the way `openssl s_time` measures: handshakes per
// second (connect, full handshake, close) and encrypted throughput (1 MiB
// per iteration, client to server).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../subm_common/tests/support/TestCertificates.h"
#include "core/TextConv.h"
#include "sockets/INetManager.h"
#include "sockets/ITcpListenSock.h"
#include "sockets/ITcpSock.h"
#include "ssl/OpenSSLSessionImpl.h"

namespace {

constexpr size_t kPayload = 1 << 20;

// The bare reference writes on plain sockets: a peer that has closed must
// not end the program with SIGPIPE.
const bool kSigPipeIgnored = [] {
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}();
constexpr size_t kBlock = 16384;

// The certificate, made once per run in a folder of its own.
const TestSupport::TestCertificate& Certificate() {
  static const TestSupport::TestCertificate cert = [] {
    char pattern[] = "/tmp/vt-bench-tls-XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    TestSupport::TestCertificate c = TestSupport::MakeServerCertificate(folder);
    Network::OpenSSLSessionImpl::SetCertificateFolder(cmn::Utf8ToWide(folder));
    Network::OpenSSLSessionImpl::SetClientCaFile(cmn::Utf8ToWide(c.certPath));
    return c;
  }();
  return cert;
}

// Counts what reaches it; as listener owner it adopts every socket.
class Counter : public Network::ITcpSockManager,
                public Network::ITcpListenSockManager,
                public std::enable_shared_from_this<Counter> {
 public:
  void OnConnect(Network::ITcpSock*) override { connects.fetch_add(1); }
  void OnDataReceived(Network::ITcpSock*, const std::shared_ptr<Network::Packet>& data) override {
    bytes.fetch_add(static_cast<int64_t>(data->Size()), std::memory_order_release);
  }
  void OnError(Network::ITcpSock*, const ErrInfo& e) override { const_cast<ErrInfo&>(e).SetChecked(); }
  void OnClose(Network::ITcpSock*, const ErrInfo& e) override { const_cast<ErrInfo&>(e).SetChecked(); }
  std::weak_ptr<Network::ITcpSockManager> OnAccept(Network::ITcpListenSock*, std::shared_ptr<Network::ITcpSock> s) override {
    accepted.fetch_add(1);
    std::lock_guard<std::mutex> lock(mutex);
    held.push_back(std::move(s));
    return shared_from_this();
  }
  void OnListenError(Network::ITcpListenSock*, const ErrInfo&) override {}
  std::atomic<int64_t> connects{0}, accepted{0}, bytes{0};
  std::mutex mutex;
  std::vector<std::shared_ptr<Network::ITcpSock>> held;
};

struct ServiceTls {
  explicit ServiceTls(bool secure = true) : secure_(secure) {
    Certificate();
    counter = std::make_shared<Counter>();
    listener = net->CreateTcpListenSock();
    Network::TcpListenSockParams p;
    p.LocalAddr = Network::SockAddr(L"127.0.0.1", 0);
    p.Secure = secure;
    p.ListenManager = counter;
    ErrInfo ei = listener->Open(p);
    ei.SetChecked();
    at = listener->GetLocalAddr();
  }
  std::shared_ptr<Network::ITcpSock> Connect(const std::shared_ptr<Counter>& owner) {
    auto sock = secure_ ? clientNet->CreateTcpSecureSock() : clientNet->CreateTcpSock();
    Network::TcpSockInfo info;
    info.RemoteAddr = at;
    info.Manager = owner;
    ErrInfo ei = sock->Open(info);
    ei.SetChecked();
    return sock;
  }
  // Each end has its own service thread, as the bare reference has a thread
  // per end.
  std::shared_ptr<Network::INetManager> net = Network::INetManager::CreateShared(L"BenchTlsServer");
  std::shared_ptr<Network::INetManager> clientNet = Network::INetManager::CreateShared(L"BenchTlsClient");
  std::shared_ptr<Counter> counter;
  std::shared_ptr<Network::ITcpListenSock> listener;
  Network::SockAddr at;
  bool secure_;
};

void BM_ServiceTlsHandshake(benchmark::State& state) {
  ServiceTls tls;
  auto owner = std::make_shared<Counter>();
  int64_t expected = 0;
  for (auto _ : state) {
    auto sock = tls.Connect(owner);
    ++expected;
    while (owner->connects.load() < expected || tls.counter->accepted.load() < expected) std::this_thread::yield();
    sock->Close();
    std::lock_guard<std::mutex> lock(tls.counter->mutex);
    for (auto& s : tls.counter->held) s->Close();
    tls.counter->held.clear();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ServiceTlsHandshake)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ServiceTlsThroughput(benchmark::State& state) {
  ServiceTls tls(state.range(0) != 0);
  auto owner = std::make_shared<Counter>();
  auto sock = tls.Connect(owner);
  while (owner->connects.load() < 1 || tls.counter->accepted.load() < 1) std::this_thread::yield();
  std::vector<uint8_t> block(kBlock, 0x5A);
  int64_t expected = 0;
  for (auto _ : state) {
    for (size_t sent = 0; sent < kPayload; sent += kBlock) {
      ErrInfo ei = sock->Send(block.data(), block.size());
      ei.SetChecked();
    }
    expected += kPayload;
    while (tls.counter->bytes.load(std::memory_order_acquire) < expected) std::this_thread::yield();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kPayload));
  sock->Close();
}
// Argument 1: TLS; 0: the same path over plain TCP, to tell the socket
// service's share from the TLS socket's.
BENCHMARK(BM_ServiceTlsThroughput)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

// The reference: blocking sockets and plain SSL_connect / SSL_accept.
struct BareTls {
  BareTls() {
    const auto& cert = Certificate();
    server = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(server, cert.certPath.c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(server, cert.keyPath.c_str(), SSL_FILETYPE_PEM);
    client = SSL_CTX_new(TLS_client_method());
    SSL_CTX_load_verify_locations(client, cert.certPath.c_str(), nullptr);
    SSL_CTX_set_verify(client, SSL_VERIFY_PEER, nullptr);
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::listen(listener, 64);
    socklen_t len = sizeof(a);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    address = a;
  }
  ~BareTls() {
    ::close(listener);
    SSL_CTX_free(server);
    SSL_CTX_free(client);
  }
  // Accepts `connections` clients one after the other; reads each to its end.
  std::thread Serve(int64_t connections, std::atomic<int64_t>& bytes) {
    return std::thread([this, connections, &bytes] {
      std::vector<char> buffer(kBlock);
      for (int64_t i = 0; i < connections; ++i) {
        const int fd = ::accept(listener, nullptr, nullptr);
        SSL* ssl = SSL_new(server);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
          int n;
          while ((n = SSL_read(ssl, buffer.data(), static_cast<int>(buffer.size()))) > 0) {
            bytes.fetch_add(n, std::memory_order_release);
          }
        }
        SSL_free(ssl);
        ::close(fd);
      }
    });
  }
  SSL* Connect(int& fd) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    SSL* ssl = SSL_new(client);
    SSL_set_fd(ssl, fd);
    SSL_connect(ssl);
    return ssl;
  }
  SSL_CTX* server;
  SSL_CTX* client;
  int listener;
  sockaddr_in address;
};

void BM_BareOpenSslHandshake(benchmark::State& state) {
  BareTls tls;
  std::atomic<int64_t> bytes{0};
  // The server expects exactly as many connections as the loop will make.
  const int64_t rounds = state.max_iterations;
  std::thread server = tls.Serve(rounds, bytes);
  for (auto _ : state) {
    int fd;
    SSL* ssl = tls.Connect(fd);
    // One byte makes sure the server has finished its side too.
    SSL_write(ssl, "x", 1);
    SSL_shutdown(ssl);
    SSL_free(ssl);
    ::close(fd);
  }
  server.join();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareOpenSslHandshake)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_BareOpenSslThroughput(benchmark::State& state) {
  BareTls tls;
  std::atomic<int64_t> bytes{0};
  std::thread server = tls.Serve(1, bytes);
  int fd;
  SSL* ssl = tls.Connect(fd);
  std::vector<uint8_t> block(kBlock, 0x5A);
  int64_t expected = 0;
  for (auto _ : state) {
    for (size_t sent = 0; sent < kPayload; sent += kBlock) SSL_write(ssl, block.data(), static_cast<int>(block.size()));
    expected += kPayload;
    while (bytes.load(std::memory_order_acquire) < expected) std::this_thread::yield();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kPayload));
  SSL_shutdown(ssl);
  SSL_free(ssl);
  ::close(fd);
  server.join();
}
BENCHMARK(BM_BareOpenSslThroughput)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
