// The KV514 front-panel link: the frame parser's bytes per second over a
// mixed stream of screen regions and small frames, beside memcpy of the
// same bytes, with the parser's allocations per byte counted (none); and a
// 0x21 frame from the front-panel peer's send to the GPO stored by the
// emulator brain's front-panel controller, beside a bare round trip of
// the same bytes between two sockets on 127.0.0.1 (send, the other side's
// thread reads and answers two bytes, read).
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../subm_common/tests/support/CountingNew.h"
#include "FrontPanelPeer.h"
#include "core/TextConv.h"
#include "kv5xx/emu/core/Brain.h"
#include "kv5xx/emu/core/EmuConfig.h"
#include "kv5xx/emu/core/EmuNetConfig.h"
#include "kv5xx/emu/core/EmuStorageKeys.h"
#include "kv5xx/emu/core/EmuWorkState.h"
#include "kv5xx/emu/core/RecordUpdate.h"
#include "storage/TypedValue.h"
#include "subm_devavivov/FrontPanelProtoParser.h"

namespace {

using Bytes = std::vector<uint8_t>;

// About 64 KiB of what a board sends: full and small screen regions
// between GPO, tapped-channel, query and acknowledgement frames, with a
// little noise.
Bytes MixedStream() {
  Bytes screen = {0xAA, 0x01, 0, 0, 0, 128, 64};
  for (int i = 0; i < 1024; ++i) screen.push_back(uint8_t(i * 13));
  Bytes small = {0xAA, 0x01, 0, 8, 16, 32, 16};
  for (int i = 0; i < 64; ++i) small.push_back(uint8_t(i * 5));
  const Bytes frames[] = {
      screen,
      {0xAA, 0x21, 1, 0, 1, 1},
      small,
      {0x55, 0x20},
      {0xAA, 0x30, 1, 2, 3, 4, 5, 6, 7, 8},
      {0xAA, 0x0E, 0},
      {0x13, 0x00},
      {0xAA, 0x13, 1, 2, 3, 4},
      {0xAA, 0x20, 0, 1, 0, 1},
  };
  Bytes stream;
  while (stream.size() < 64 * 1024) {
    for (const Bytes& frame : frames) stream.insert(stream.end(), frame.begin(), frame.end());
  }
  return stream;
}

void BM_ParserMixedStream(benchmark::State& state) {
  const Bytes stream = MixedStream();
  DevAvivov::FrontPanelProtoParser parser;
  DevAvivov::FillKv514Tables(parser);
  std::vector<uint8_t> out(DevAvivov::FrontPanelProtoParser::kBufferSize);
  uint64_t frames = 0;
  long allocations = 0;
  {
    TestSupport::ThreadAllocationCount count;
    for (auto _ : state) {
      for (uint8_t byte : stream) {
        uint64_t length = 0;
        if (parser.Parse(byte, out.data(), &length)) {
          ++frames;
          benchmark::DoNotOptimize(out.data());
        }
      }
    }
    allocations = count.Count();
  }
  const double bytes = double(state.iterations()) * double(stream.size());
  state.counters["allocations_per_byte"] = double(allocations) / bytes;
  state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(int64_t(bytes));
}

void BM_MemcpyMixedStream(benchmark::State& state) {
  const Bytes stream = MixedStream();
  std::vector<uint8_t> out(stream.size());
  for (auto _ : state) {
    std::memcpy(out.data(), stream.data(), stream.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations() * stream.size()));
}

// A brain playing a KV514 whose front panel is the peer; the stored GPO is
// watched through the storage's change notifications.
class Kv514Brain {
 public:
  explicit Kv514Brain(uint16_t port) {
    char pattern[] = "/tmp/bench_front_panel_XXXXXX";
    folder_ = ::mkdtemp(pattern) ? pattern : "/tmp/bench_front_panel";
    brain_ = std::make_unique<Kv5xx::Brain>(Kv5xx::BrainMode::Console, cmn::Utf8ToWide(folder_));
    if (!brain_->Init().IsOk()) return;
    Storage::IKeyStorage& storage = *brain_->GetStorage();
    const auto net = [port](Kv5xx::EmuNetConfig& config) {
      config.ServerAIpAddrMain.clear();
      config.ServerBIpAddrMain.clear();
      config.ServerAIpAddrReserve.clear();
      config.ServerBIpAddrReserve.clear();
      config.DeviceFPIpAddr = L"127.0.0.1";
      config.DeviceFPPort = port;
    };
    Kv5xx::ModifyRecord<Kv5xx::EmuNetConfig>(storage, Kv5xx::EmuNetConfigKey(), Kv5xx::StoreWhen::Always, net,
                                             L"bench");
    Kv5xx::ModifyRecord<Kv5xx::EmuConfig>(
        storage, Kv5xx::EmuConfigKey(), Kv5xx::StoreWhen::Always,
        [](Kv5xx::EmuConfig& c) { c.DeviceType = Vastrel::Core::DeviceType::KV514; }, L"bench");
    brain_->GetStorage()->SubscribeKey(Kv5xx::EmuWorkStateKey(), [this](const std::vector<Storage::NotifyStruct>& n) {
      if (n.empty()) return;
      auto state = Storage::CastValue<Kv5xx::EmuWorkState>(n.front().NewValue);
      if (!state) return;
      std::lock_guard<std::mutex> lock(mutex_);
      gpo_ = state->GPO;
      connected_ = state->ConnectedToServer;
      changed_.notify_all();
    });
    started_ = brain_->Start().IsOk();  // console mode switches the panel on
  }
  ~Kv514Brain() {
    if (started_) brain_->Stop();
    if (brain_) brain_->Deinit();
    brain_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  bool WaitConnected() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return connected_; });
  }
  bool WaitGpo(uint64_t gpo) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return gpo_ == gpo; });
  }

 private:
  std::string folder_;
  std::unique_ptr<Kv5xx::Brain> brain_;
  bool started_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t gpo_ = 0;
  bool connected_ = false;
};

void BM_GpoFrameToStoredValue(benchmark::State& state) {
  EmuTest::FrontPanelPeer peer({});
  if (!peer.Start().IsOk()) {
    state.SkipWithError("the peer does not listen");
    return;
  }
  Kv514Brain brain(peer.Port());
  if (!brain.WaitConnected() || !peer.WaitAccepted(1)) {
    state.SkipWithError("the panel did not connect");
    return;
  }
  // GPO 13 and 2 by turns, so that every frame changes the stored value.
  const Bytes frames[2] = {{0xAA, 0x21, 1, 0, 1, 1}, {0xAA, 0x21, 0, 1, 0, 0}};
  const uint64_t values[2] = {13, 2};
  size_t turn = 0;
  for (auto _ : state) {
    peer.Send(frames[turn]);
    if (!brain.WaitGpo(values[turn])) {
      state.SkipWithError("the GPO was not stored");
      break;
    }
    turn ^= 1;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

// Two connected TCP sockets on 127.0.0.1 with Nagle off; the other side's
// thread answers each six bytes with two.
void BM_BareLoopbackRoundTrip(benchmark::State& state) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  ::listen(listener, 1);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const int client = ::socket(AF_INET, SOCK_STREAM, 0);
  if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    state.SkipWithError("no loopback connection");
    return;
  }
  const int server = ::accept(listener, nullptr, nullptr);
  const int on = 1;
  ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  std::thread echo([server] {
    uint8_t in[64];
    const uint8_t ack[2] = {0x55, 0x21};
    for (;;) {
      size_t got = 0;
      while (got < 6) {
        const ssize_t n = ::recv(server, in + got, 6 - got, 0);
        if (n <= 0) return;
        got += size_t(n);
      }
      if (::send(server, ack, 2, MSG_NOSIGNAL) != 2) return;
    }
  });
  const uint8_t frame[6] = {0xAA, 0x21, 1, 0, 1, 1};
  uint8_t in[2];
  for (auto _ : state) {
    ::send(client, frame, sizeof(frame), MSG_NOSIGNAL);
    size_t got = 0;
    while (got < 2) {
      const ssize_t n = ::recv(client, in + got, 2 - got, 0);
      if (n <= 0) break;
      got += size_t(n);
    }
  }
  ::shutdown(client, SHUT_RDWR);
  echo.join();
  ::close(client);
  ::close(server);
  ::close(listener);
  state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

BENCHMARK(BM_ParserMixedStream);
BENCHMARK(BM_MemcpyMixedStream);
BENCHMARK(BM_GpoFrameToStoredValue)->UseRealTime();
BENCHMARK(BM_BareLoopbackRoundTrip)->UseRealTime();

BENCHMARK_MAIN();
