// The RTP PCM payload path: packetizing and depacketizing 20 ms of 48 kHz
// stereo (16, 24 and 32-bit) in bytes per second beside a memcpy of the same
// bytes, and the PCM sender's packets per second to 127.0.0.1 beside a bare
// sendto loop of datagrams of the same size.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "LoopbackUdp.h"
#include "metrics/Registry.h"
#include "rtp/packet/RtpAudioDepacketizerPcm.h"
#include "rtp/packet/RtpAudioPacketizerPcm.h"
#include "rtp/send/RtpAudioSenderPcm.h"
#include "sockets/NetManager.h"
#include "sockets/RtpHeader.h"

namespace {

constexpr uint64_t kFrames = 960;

// Any width other than 16 or 24 is taken as 32 bits.
media::AudioCodecType TypeOf(int64_t bits) {
  return bits == 16 ? media::AudioCodecType::PCM16Fixed
                    : bits == 24 ? media::AudioCodecType::PCM24Fixed : media::AudioCodecType::PCM32Fixed;
}

Network::RtpTransportContext Stream(int64_t bits) {
  Network::RtpTransportContext s;
  s.Format.Set(TypeOf(bits), 48000, 2, nullptr);
  return s;
}

// A packet with its header set and room for 960 frames of the stream's format: at 16-bit stereo
// 960 * 4 = 3840 bytes after the header. The payload is left for the caller.
std::unique_ptr<Network::Packet> NewPacket(const Network::RtpTransportContext& s) {
  auto packet = Network::Packet::Create(Network::kRtpHeaderSize + kFrames * s.Format.GetFrameBytes());
  packet->Resize(packet->Capacity());
  Network::RtpHeader::Init(packet->Data(), 2);
  Network::RtpHeader::SetPayloadType(packet->Data(), 80);
  return packet;
}

void BM_Packetize(benchmark::State& state) {
  const auto settings = Stream(state.range(0));
  auto source = media::AudioBuffer::CreateForFormatSized(settings.Format, kFrames);
  std::memset(source->GetData(), 0x5A, source->GetDataSize());
  auto packet = NewPacket(settings);
  for (auto _ : state) {
    // Made anew over the same packet in each iteration, so its construction is part of the
    // measured time.
    Network::RtpAudioPacketizerPcm packetizer(packet, &settings);
    benchmark::DoNotOptimize(packetizer.Write(*source));
  }
  // Counts the audio bytes without the RTP header, to compare with the plain copy in BM_Memcpy.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source->GetDataSize()));
}

void BM_Depacketize(benchmark::State& state) {
  const auto settings = Stream(state.range(0));
  auto packet = NewPacket(settings);
  auto target = media::AudioBuffer::CreateForFormatSized(settings.Format, kFrames);
  for (auto _ : state) {
    // As in BM_Packetize, a new object per iteration reads the same packet, and its construction
    // is timed too.
    Network::RtpAudioDepacketizerPcm depacketizer(packet, &settings);
    benchmark::DoNotOptimize(depacketizer.ReadInto(*target, kFrames, 0, 0));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(target->GetDataSize()));
}

void BM_Memcpy(benchmark::State& state) {
  // 960 frames of two channels: 3840 bytes at 16 bits, 5760 at 24 and 7680 at 32.
  const size_t bytes = kFrames * 2 * size_t(state.range(0) / 8);
  std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    // Makes the compiler treat memory as read and changed here, so it can't drop the repeated
    // copies.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// 355 frames of 16-bit stereo: a 1432-byte datagram per call.
void BM_SenderPackets(benchmark::State& state) {
  bench::LoopbackSink sink;
  auto net = std::make_shared<Network::NetManager>(L"BenchSender", true, false);
  metrics::Registry registry;
  // The sender gets plain pointers to the registry and the network service. Both are declared
  // before it, so they are destroyed after it; keep that order.
  Network::RtpAudioSenderPcm sender(&registry, {{"device_id", "bench"}}, L"Bench", net.get());
  Network::RtpSenderInfo info;
  info.Format.Set(media::AudioCodecType::PCM16Fixed, 48000, 2, nullptr);
  // The sink's own port, so the sink has to exist before the address is built.
  info.Addr1.SetFromString(L"127.0.0.1:" + std::to_wstring(sink.Port()));
  if (!sender.Init(info).IsOk()) {
    state.SkipWithError("Init failed");
    return;
  }
  auto input = media::AudioBuffer::CreateForFormatSized(info.Format, 355);
  for (auto _ : state) sender.Send(*input);
  // One item per Send call, which holds only while 355 frames fit one datagram; a larger input
  // would need another count.
  state.SetItemsProcessed(int64_t(state.iterations()));
  // Stops the sender while the service, the registry and the sink still exist.
  sender.Deinit();
}

void BM_BareSendto(benchmark::State& state) {
  bench::LoopbackSink sink;
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  // Header and payload sizes of the sender's datagram, 12 + 355 * 4 = 1432 bytes, so the two rates
  // differ by the sender's own work and not by size.
  std::vector<uint8_t> datagram(12 + 1420, 0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(::sendto(fd, datagram.data(), datagram.size(), 0,
                                      reinterpret_cast<const sockaddr*>(&sink.addr), sizeof sink.addr));
  }
  // Counts calls, not arrivals: UDP may drop a datagram without telling the sender.
  state.SetItemsProcessed(int64_t(state.iterations()));
  ::close(fd);
}

}  // namespace

// The argument is the sample width in bits. The three benchmarks take the same widths so that
// their rows can be compared pair by pair.
BENCHMARK(BM_Packetize)->Arg(16)->Arg(24)->Arg(32);
BENCHMARK(BM_Depacketize)->Arg(16)->Arg(24)->Arg(32);
BENCHMARK(BM_Memcpy)->Arg(16)->Arg(24)->Arg(32);
BENCHMARK(BM_SenderPackets);
BENCHMARK(BM_BareSendto);

BENCHMARK_MAIN();
