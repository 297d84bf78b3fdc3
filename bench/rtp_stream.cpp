// RTP streams end to end.
//
// Packets per second and process CPU per packet from the PCM sender over
// 127.0.0.1 into the stretch receiver (queue, depacketizer, stretch buffer)
// and out of the stretch buffer by a pull, beside a bare sendto / recvfrom
// pair of the same datagrams with a reader thread. Both keep at most four
// packets in flight, so the figure is the cost of the whole road per packet.
//
// The compressed sender per 20 ms frame of 48 kHz stereo Opus to 127.0.0.1
// (partitioner, encoder, packet, send) beside the bare libopus encode with
// the same settings and a sendto of its bytes.

#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <opus/opus.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "BareOpus.h"
#include "LoopbackUdp.h"
#include "media/AudioCodecParameters.h"
#include "metrics/Registry.h"
#include "rtp/receivers/RtpAudioStretchReceiver.h"
#include "rtp/send/RtpAudioSenderCompressed.h"
#include "rtp/send/RtpAudioSenderPcm.h"
#include "sockets/NetManager.h"

namespace {

// Measures two finished paths against bare socket or codec loops doing the same job. Buffers,
// sockets and encoders are set up before each timed loop, so an iteration holds only the
// per-packet or per-frame work. In the stream case one thread sends and pulls, while an atomic
// counter fed by the receiver's sync callback tells it how many packets have arrived; that count
// both limits the packets in flight and marks the end of the run. Process CPU time is read before
// the loop and again after the last packet is counted.
constexpr uint32_t kRate = 48000;
constexpr uint32_t kChannels = 2;
constexpr int kFrame = 960;
constexpr int kFrames = 50;  // one second, cycled

// Builds one second of interleaved samples, 96000 floats. The tones are 300 Hz on channel 0, 400
// Hz on channel 1 and 2500 Hz on both. Each completes whole cycles in a second, so going from
// frame 49 back to frame 0 makes no jump for the encoder. The amplitudes add up to at most 0.4,
// well inside full scale.
std::vector<float> Signal() {
  std::vector<float> s(size_t(kFrame) * kFrames * kChannels);
  for (size_t f = 0; f < s.size() / kChannels; ++f) {
    const double t = double(f) / kRate;
    for (uint32_t c = 0; c < kChannels; ++c) {
      s[f * kChannels + c] = float(0.3 * std::sin(2 * M_PI * (300 + 100 * c) * t) + 0.1 * std::sin(2 * M_PI * 2500 * t));
    }
  }
  return s;
}

// The 20 ms frame size has to agree with kFrame: 48000 * 0.020 = 960 samples per channel.
media::AudioFormat OpusFormat() {
  auto pars = std::make_shared<media::OpusAudioCodecParameters>();
  pars->frameSize = media::OpusFrameSize::Ms20;
  return media::AudioFormat(media::AudioCodecType::OPUS, kRate, kChannels, pars);
}

void BM_CompressedSenderOpus(benchmark::State& state) {
  bench::LoopbackSink sink;
  // Declared ahead of the sender, which gets only a raw pointer, so it is destroyed after the
  // sender.
  auto net = std::make_shared<Network::NetManager>(L"BenchCompressed", true, false);
  metrics::Registry registry;
  Network::RtpAudioSenderCompressed sender(&registry, {{"device_id", "bench"}}, L"Bench", net.get());
  Network::RtpSenderInfo info;
  info.Format = OpusFormat();
  info.Addr1 = Network::SockAddr(L"127.0.0.1", sink.Port());
  if (!sender.Init(info).IsOk()) {
    state.SkipWithError("Init failed");
    return;
  }
  const std::vector<float> signal = Signal();
  std::vector<media::AudioBufferPtr> frames;
  for (int i = 0; i < kFrames; ++i) {
    auto b = media::AudioBuffer::CreateForFormatSized(
        media::AudioFormat(media::AudioCodecType::PCM32Float, kRate, kChannels), kFrame);
    // Copies 960 * 2 * 4 = 7680 bytes; frame i starts at float i * 1920.
    std::memcpy(b->GetData(), signal.data() + size_t(i) * kFrame * kChannels, size_t(kFrame) * kChannels * 4);
    frames.push_back(b);
  }
  int i = 0;
  for (auto _ : state) {
    sender.Send(*frames[size_t(i)]);
    i = (i + 1) % kFrames;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  sender.Deinit();
}

void BM_BareOpusSendto(benchmark::State& state) {
  bench::LoopbackSink sink;
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  OpusEncoder* encoder = bench::MakeBareOpusEncoder(int(kRate), int(kChannels));
  const std::vector<float> signal = Signal();
  // 12 bytes in front, the length of a fixed RTP header, plus up to 1460 bytes of Opus data.
  std::vector<unsigned char> datagram(1472);
  int i = 0;
  for (auto _ : state) {
    const float* pcm = signal.data() + size_t(i) * kFrame * kChannels;
    const int n = opus_encode_float(encoder, pcm, kFrame, datagram.data() + 12, 1460);
    // A negative n is an Opus error code; clamping it to 0 keeps the size_t conversion from
    // producing a huge length.
    benchmark::DoNotOptimize(::sendto(fd, datagram.data(), size_t(12 + std::max(n, 0)), 0,
                                      reinterpret_cast<const sockaddr*>(&sink.addr), sizeof sink.addr));
    i = (i + 1) % kFrames;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  opus_encoder_destroy(encoder);
  ::close(fd);
}

constexpr uint32_t kPacketFrames = 240;  // 5 ms of 16-bit stereo: 972-byte datagrams
constexpr int64_t kInFlight = 4;

// Sums the CPU time of all threads in the process, so work done on receiving threads is counted
// along with the caller's.
double ProcessCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Counts the packets the receiver delivers into its stretch buffer.
class Delivered : public Network::ISyncTarget {
 public:
  // Adds one per call whatever the arguments; the release pairs with the acquire loads in
  // BM_SenderToReceiver.
  void OnSync(Network::ISyncSource*, int64_t, uint32_t) override { count.fetch_add(1, std::memory_order_release); }
  std::atomic<int64_t> count{0};
};

void BM_SenderToReceiver(benchmark::State& state) {
  auto net = std::make_shared<Network::NetManager>(L"BenchStreamRecv", true, false);
  metrics::Registry registry;
  const media::AudioFormat format(media::AudioCodecType::PCM16Fixed, kRate, kChannels);
  auto receiver = Network::RtpStretchReceiver::Create(registry, {{"device_id", "rx"}}, {L"rx"}, *net);
  Network::RtpReceiverInfo in;
  in.Name = L"rx";
  in.Format = format;
  in.StretchKind = Network::kStretchKindBypass;
  in.RecvDelay = 20;
  in.RecvDelayMax = 200;
  in.ReorderWindow = 2;
  // Port 0 lets the system pick a free port, which is why the sender's address is read from the
  // receiver after Init.
  in.Addr1 = Network::SockAddr(L"127.0.0.1", 0);
  Delivered delivered;
  // Added before anything is sent, since an uncounted packet would keep the in-flight figure one
  // too high for the rest of the run.
  if (receiver) receiver->AddTarget(&delivered);
  if (!receiver || !receiver->Init(in).IsOk()) {
    state.SkipWithError("receiver Init failed");
    return;
  }
  Network::RtpAudioSenderPcm sender(&registry, {{"device_id", "tx"}}, L"tx", net.get());
  Network::RtpSenderInfo out;
  out.Format = format;
  out.Addr1 = receiver->GetInputAddress(0);
  if (!sender.Init(out).IsOk()) {
    state.SkipWithError("sender Init failed");
    return;
  }
  auto input = media::AudioBuffer::CreateForFormatSized(format, kPacketFrames);
  std::vector<float> left(kPacketFrames), right(kPacketFrames);
  // ReceiveRaw writes one separate array per channel, unlike the interleaved input.
  float* planes[] = {left.data(), right.data()};
  int64_t sent = 0;
  const double cpu = ProcessCpuSeconds();
  for (auto _ : state) {
    // With 10 sent and 6 delivered the difference is 4 and the loop spins; the seventh delivery
    // lets the next packet go.
    while (sent - delivered.count.load(std::memory_order_acquire) >= kInFlight) {
    }
    sender.Send(*input);
    ++sent;
    // Pulls as many frames as one packet carries, so input and output stay balanced over the run.
    receiver->ReceiveRaw(planes, kPacketFrames);
  }
  // Waits for the packets still in flight, so that their CPU cost falls inside the reading below.
  while (delivered.count.load(std::memory_order_acquire) < sent) {
  }
  state.counters["cpu_us_per_packet"] = (ProcessCpuSeconds() - cpu) * 1e6 / double(state.iterations());
  state.SetItemsProcessed(state.iterations());
  receiver->Deinit();
  // The target is declared after the receiver and so is destroyed first; it has to be removed
  // before the function ends.
  receiver->DelTarget(&delivered).SetChecked();
  sender.Deinit();
}

void BM_BareSendtoRecvfrom(benchmark::State& state) {
  // 12 + 240 * 2 * 2 = 972 bytes, the datagram size of the PCM stream.
  bench::BareUdpLoop loop(12 + kPacketFrames * kChannels * 2);
  const double cpu = ProcessCpuSeconds();
  for (auto _ : state) loop.Send(kInFlight);
  loop.WaitUntilRead();
  state.counters["cpu_us_per_packet"] = (ProcessCpuSeconds() - cpu) * 1e6 / double(state.iterations());
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

// Wall time is used for the rates because part of the work runs on threads other than the
// benchmark's own.
BENCHMARK(BM_SenderToReceiver)->UseRealTime();
BENCHMARK(BM_BareSendtoRecvfrom)->UseRealTime();
BENCHMARK(BM_CompressedSenderOpus)->UseRealTime();
BENCHMARK(BM_BareOpusSendto)->UseRealTime();

BENCHMARK_MAIN();
