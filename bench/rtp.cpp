// Packets per second through two RTP channel managers over loopback (one
// send channel into one receive channel, each manager on its own socket
// service) against a bare sendto / recvfrom pair on a thread of its own.
// Both paths keep at most four packets in flight, so the figure is the
// per-packet cost of the whole road rather than the socket buffer's depth:
// for the managers the stamp and send, the service's read, the receive
// window and the tick that takes the packet out again.

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <vector>

#include "LoopbackUdp.h"
#include "sockets/NetManager.h"
#include "sockets/RtpHeader.h"
#include "sockets/RtpManager.h"

namespace {

constexpr uint8_t kPayloadType = 95;  // 16-bit stereo, 48 kHz
constexpr uint32_t kFrames = 240;     // 5 ms: 972 bytes
constexpr int64_t kInFlight = 4;

// The receiving device: every tick takes the packets out of the window.
class Drain : public Network::ISyncTarget {
 public:
  explicit Drain(Network::RtpManager& manager) : manager_(manager) {}
  void OnSync(Network::ISyncSource*, int64_t time, uint32_t) override {
    if (time < 0) return;
    manager_.GetRecvPackets(packets_);
    ticks.fetch_add(1, std::memory_order_release);
  }
  std::atomic<int64_t> ticks{0};

 private:
  Network::RtpManager& manager_;
  std::vector<std::shared_ptr<Network::Packet>> packets_;
};

void BM_RtpManagers(benchmark::State& state) {
  Network::NetManager sendService(L"BenchRtpSend", true, false);
  Network::NetManager recvService(L"BenchRtpRecv", true, false);
  Network::RtpManager receiver(ComponentInfo{L"BenchRecv"}, &recvService);
  Network::RtpManager sender(ComponentInfo{L"BenchSend"}, &sendService);
  Network::RtpManagerInfo info;
  info.SampleFreq = 48000;
  info.PacketSmplSize = kFrames;
  Network::RtpRecvChanInfo recv;
  recv.Addr1 = Network::SockAddr(L"127.0.0.1", 0);
  recv.PayloadType = kPayloadType;
  info.RecvChans.push_back(recv);
  receiver.Init(info).SetChecked();
  Drain drain(receiver);
  receiver.AddTarget(&drain);
  info.RecvChans.clear();
  Network::RtpSendChanInfo send;
  send.PayloadType = kPayloadType;
  send.Addr1 = receiver.GetRecvChan(0)->GetBoundAddr(0);
  info.SendChans.push_back(send);
  sender.Init(info).SetChecked();

  std::vector<std::shared_ptr<Network::Packet>> packets(1);
  int64_t sent = 0;
  for (auto _ : state) {
    while (sent - drain.ticks.load(std::memory_order_acquire) >= kInFlight) {
    }
    packets[0] = std::shared_ptr<Network::Packet>(Network::RtpPacket::Create(kPayloadType, kFrames));
    sender.SendPackets(packets);
    ++sent;
  }
  while (drain.ticks.load(std::memory_order_acquire) < sent) {
  }
  state.SetItemsProcessed(state.iterations());
  receiver.Stop();
  receiver.DelTarget(&drain).SetChecked();
  sender.Stop();
}
BENCHMARK(BM_RtpManagers)->UseRealTime();

// The reference: the same datagrams between two bare sockets.
void BM_BareSendtoRecvfrom(benchmark::State& state) {
  bench::BareUdpLoop loop(Network::kRtpHeaderSize + kFrames * 4);
  for (auto _ : state) loop.Send(kInFlight);
  loop.WaitUntilRead();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareSendtoRecvfrom)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
