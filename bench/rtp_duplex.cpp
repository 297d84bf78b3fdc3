// One duplex Opus stream of the RTP audio client on the emulated devices:
// the client captures "Sinus" (1 kHz), plays into "Null" and sends Opus,
// 48 kHz mono, 20 ms frames, to its own receive port on 127.0.0.1, so that
// every frame is captured, encoded, sent, received, reordered, decoded,
// stretched and played by the one client.
//
// - BM_ClientDuplexOpus: the process's CPU time over the wall time while the
//   stream runs ("core_percent", one iteration per second of streaming;
//   "cpu_us_per_frame" is the same per 20 ms frame; "allocs_per_frame" the
//   program's heap allocations per 20 ms frame).
// - BM_EmulatedDevicesIdle: the same two emulated devices at the same
//   period with callbacks that do nothing: the share of the devices' own
//   clocks (each sleeps on a thread of its own until its next period),
//   which the client's figure includes.
// - BM_BareSleepLoopsIdle, its reference: two bare threads that sleep to
//   absolute CLOCK_MONOTONIC deadlines 20 ms apart, the least two clocks of
//   that period can cost (on a virtual machine a wake-up alone can take
//   100 us of CPU and more).
// - BM_BareUdpDuplexIdle: the least one duplex stream of 332-byte datagrams
//   every 10 ms (devemu's console stream of 16 kHz PCM in 10 ms packets) can
//   cost its two threads: one sleeps to absolute deadlines 10 ms apart and
//   sends a datagram each time, the other waits in epoll_wait and reads what
//   a far end (a thread not counted) sends at the same pace. "core_percent"
//   is the two threads' CPU time over the wall time; the reference of
//   bench/devemu_console_cpu.sh, which runs it beside devemu.
// - BM_BareOpusDuplexLoop, its reference: per 20 ms frame a bare libopus
//   encode, a sendto to a socket on 127.0.0.1, the recvfrom of it and the
//   decode, back to back; "core_percent" is its CPU time per frame at the
//   stream's 50 frames a second.
// - BM_ClickLatency: the input is muted until the output is silent, then let
//   through; the time from the first captured buffer with the tone (the
//   input level callback, on the capture thread) to the first played buffer
//   with it (the output level callback, on the playback thread). One
//   iteration per click, with 20 and 10 ms frames; "beyond_receive_delay_ms"
//   is the mean less the configured receive delay (the queue between the
//   two; the device queues lie before and after the two callbacks),
//   "beyond_delay_and_frame_ms" less one frame as well.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <opus/opus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "../subm_common/tests/support/CountingNew.h"
#include "BareOpus.h"
#include "LoopbackUdp.h"
#include "audiodevs/AudioSystem.h"
#include "media/AudioCodecParameters.h"
#include "metrics/Registry.h"
#include "vastrel_common/rtp/RtpAudioClient.h"

namespace {

using namespace std::chrono_literals;
namespace ap = Media::AudioProcessing;

constexpr int kRate = 48000;
constexpr int kFrame = 960;  // 20 ms
constexpr uint32_t kRecvDelayMs = 40;
constexpr uint32_t kCaptureQueueMs = 40;
constexpr uint32_t kPlaybackQueueMs = 60;

double ProcessCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Sleeps to absolute CLOCK_MONOTONIC deadlines `periodNs` apart until `stop`,
// calling `tick` after each.
template <typename Tick>
void PacedLoop(const std::atomic<bool>& stop, long periodNs, Tick tick) {
  timespec due{};
  ::clock_gettime(CLOCK_MONOTONIC, &due);
  while (!stop.load()) {
    due.tv_nsec += periodNs;
    if (due.tv_nsec >= 1'000'000'000L) {
      due.tv_nsec -= 1'000'000'000L;
      ++due.tv_sec;
    }
    ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
    tick();
  }
}

double ThreadCpuSeconds(pthread_t thread) {
  clockid_t id{};
  timespec t{};
  if (::pthread_getcpuclockid(thread, &id) != 0 || ::clock_gettime(id, &t) != 0) return 0;
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The client, sending to itself, with level callbacks the benchmarks read.
class LoopedClient {
 public:
  explicit LoopedClient(media::OpusFrameSize frameSize = media::OpusFrameSize::Ms20) : client_(registry_) {
    client_.SetInputLevelCallback([this](float level) {
      if (armedInput_.load() && level > 0.1f) {
        inputOnset_.store(NowNs());
        armedInput_.store(false);
      }
    });
    client_.SetOutputLevelCallback([this](float level) {
      lastOutput_.store(level);
      if (level > 0.05f) played_.fetch_add(1);
      if (armedOutput_.load() && level > 0.05f && inputOnset_.load() != 0) {
        outputOnset_.store(NowNs());
        armedOutput_.store(false);
      }
    });
    auto pars = std::make_shared<media::OpusAudioCodecParameters>();
    pars->frameSize = frameSize;
    Vastrel::Core::ClientRtpParams p;
    p.Format = media::AudioFormat(media::AudioCodecType::OPUS, kRate, 1, pars);
    p.RecvDelay = kRecvDelayMs;
    p.RecvDelayMax = 500;
    // A port that was free a moment ago.
    const Network::SockAddr self(L"127.0.0.1", bench::LoopbackSink().Port());
    p.ClientTransport.Addr1 = self;
    p.ServerTransport.Addr1 = self;
    client_.SetAudioParams(kCaptureQueueMs, kPlaybackQueueMs, ap::EngineType::None, nullptr, ap::ProcessorMode::Sync);
    ok_ = client_.ResetRtp(p).IsOk();
    const media::AudioDeviceRef sinus{L"Sinus", media::AudioDeviceType::Capture, media::AudioDriverType::Emulation};
    const media::AudioDeviceRef null{L"Null", media::AudioDeviceType::Playback, media::AudioDriverType::Emulation};
    ok_ = client_.SetCaptureDevice(sinus).IsOk() && ok_;
    ok_ = client_.SetPlaybackDevice(null).IsOk() && ok_;
  }
  ~LoopedClient() { client_.StopAll(false); }

  // The tone played back within a few seconds.
  bool Flowing() {
    for (int i = 0; i < 300 && played_.load() < 20; ++i) std::this_thread::sleep_for(10ms);
    return ok_ && played_.load() >= 20;
  }
  // One click's latency in seconds, or a negative value when none arrived.
  double Click() {
    client_.SetInputMuted(true);
    int quiet = 0;
    for (int i = 0; i < 300 && quiet < 20; ++i) {
      std::this_thread::sleep_for(10ms);
      quiet = lastOutput_.load() < 0.01f ? quiet + 1 : 0;
    }
    inputOnset_.store(0);
    outputOnset_.store(0);
    armedOutput_.store(true);
    armedInput_.store(true);
    client_.SetInputMuted(false);
    for (int i = 0; i < 1000 && outputOnset_.load() == 0; ++i) std::this_thread::sleep_for(2ms);
    armedInput_.store(false);
    armedOutput_.store(false);
    if (outputOnset_.load() == 0 || inputOnset_.load() == 0) return -1;
    return double(outputOnset_.load() - inputOnset_.load()) * 1e-9;
  }

 private:
  metrics::Registry registry_;
  Media::RtpAudioClient client_;
  bool ok_ = false;
  std::atomic<int64_t> played_{0};
  std::atomic<float> lastOutput_{0};
  std::atomic<bool> armedInput_{false};
  std::atomic<bool> armedOutput_{false};
  std::atomic<int64_t> inputOnset_{0};
  std::atomic<int64_t> outputOnset_{0};
};

// Seconds of running, one per iteration: the CPU time `cpuSeconds` counts
// meanwhile and the wall time.
struct CpuAndWall {
  double cpu = 0;
  double wall = 0;
};
template <typename CpuClock>
CpuAndWall MeasureSeconds(benchmark::State& state, CpuClock cpuSeconds) {
  CpuAndWall total;
  for (auto _ : state) {
    const double cpu0 = cpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(1s);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    total.cpu += cpuSeconds() - cpu0;
    total.wall += seconds;
    state.SetIterationTime(seconds);
  }
  return total;
}

// Seconds of streaming, one per iteration; the process's CPU share.
void MeasureCoreShare(benchmark::State& state) {
  const uint64_t allocations = TestSupport::g_programAllocations.load();
  const auto [cpu, wall] = MeasureSeconds(state, ProcessCpuSeconds);
  state.counters["core_percent"] = 100.0 * cpu / wall;
  state.counters["cpu_us_per_frame"] = 1e6 * cpu / (wall * 50.0);
  state.counters["allocs_per_frame"] = double(TestSupport::g_programAllocations.load() - allocations) / (wall * 50.0);
}

void BM_ClientDuplexOpus(benchmark::State& state) {
  LoopedClient client;
  if (!client.Flowing()) {
    state.SkipWithError("the looped stream did not play");
    return;
  }
  std::this_thread::sleep_for(1s);  // past the start
  MeasureCoreShare(state);
}

void BM_EmulatedDevicesIdle(benchmark::State& state) {
  media::impl::AudioSystemInitTerm use;
  media::AudioSystem* system = media::AudioSystem::GetInstance();
  std::unique_ptr<media::IAudioCaptureDevice> capture = system->CreateCaptureDevice(media::AudioDriverType::Emulation);
  std::unique_ptr<media::IAudioPlaybackDevice> playback =
      system->CreatePlaybackDevice(media::AudioDriverType::Emulation);
  const auto settings = [&](const wchar_t* name, uint32_t queueMs) {
    std::shared_ptr<media::AudioDeviceInitSettings> s = system->CreateInitSettings(media::AudioDriverType::Emulation);
    s->name = name;
    s->format = media::AudioFormat(media::AudioCodecType::PCM32Float, kRate, 1);
    s->periodReqSizeSamples = kFrame;  // as the client sizes them for 20 ms frames
    s->bufferSizeSamples = kRate / 1000 * queueMs;
    return s;
  };
  capture->SetDataCallback([](unsigned char*, unsigned long long) {});
  playback->SetDataCallback([](unsigned char* data, unsigned long long bytes) {
    std::memset(data, 0, size_t(bytes));
    return bytes;
  });
  if (!capture->Init(*settings(L"Sinus", kCaptureQueueMs)).IsOk() ||
      !playback->Init(*settings(L"Null", kPlaybackQueueMs)).IsOk() || !capture->Start().IsOk() ||
      !playback->Start().IsOk()) {
    state.SkipWithError("the emulated devices did not start");
    return;
  }
  std::this_thread::sleep_for(1s);
  MeasureCoreShare(state);
  capture->Stop();
  playback->Stop();
}

void BM_BareSleepLoopsIdle(benchmark::State& state) {
  std::atomic<bool> stop{false};
  const auto loop = [&stop] { PacedLoop(stop, 1'000'000'000L / (kRate / kFrame), [] {}); };
  std::thread capture(loop);
  std::thread playback(loop);
  std::this_thread::sleep_for(1s);
  MeasureCoreShare(state);
  stop.store(true);
  capture.join();
  playback.join();
}

void BM_BareOpusDuplexLoop(benchmark::State& state) {
  OpusEncoder* encoder = bench::MakeBareOpusEncoder(kRate, 1);
  int error = 0;
  OpusDecoder* decoder = opus_decoder_create(kRate, 1, &error);
  bench::LoopbackSink rx;  // read here, by the loop itself
  const int tx = ::socket(AF_INET, SOCK_DGRAM, 0);
  // The emulated device's tone: 1 kHz at -6 dB.
  std::vector<float> pcm(kFrame);
  for (int i = 0; i < kFrame; ++i) pcm[size_t(i)] = float(0.5 * std::sin(2 * M_PI * 1000.0 * i / kRate));
  std::vector<unsigned char> out(1472), in(1472);
  std::vector<float> decoded(kFrame);
  const double cpu0 = ProcessCpuSeconds();
  for (auto _ : state) {
    const int n = opus_encode_float(encoder, pcm.data(), kFrame, out.data() + 12, 1460);
    ::sendto(tx, out.data(), size_t(12 + std::max(n, 0)), 0, reinterpret_cast<const sockaddr*>(&rx.addr),
             sizeof rx.addr);
    const ssize_t got = ::recvfrom(rx.fd, in.data(), in.size(), 0, nullptr, nullptr);
    benchmark::DoNotOptimize(
        opus_decode_float(decoder, in.data() + 12, opus_int32(std::max<ssize_t>(got - 12, 0)), decoded.data(),
                          kFrame, 0));
  }
  const double perFrame = (ProcessCpuSeconds() - cpu0) / double(state.iterations());
  state.counters["core_percent"] = 100.0 * perFrame * 50.0;
  state.counters["cpu_us_per_frame"] = 1e6 * perFrame;
  opus_decoder_destroy(decoder);
  opus_encoder_destroy(encoder);
  ::close(tx);
}

void BM_BareUdpDuplexIdle(benchmark::State& state) {
  constexpr long kPacketNs = 10'000'000L;
  std::vector<unsigned char> datagram(332, 0x55);
  bench::LoopbackSink near, far;  // the stream's two ends; each drains its own
  std::atomic<bool> stop{false};
  const auto sendTo = [&datagram](int fd, const sockaddr_in& to) {
    ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  };
  std::thread sender([&] { PacedLoop(stop, kPacketNs, [&] { sendTo(near.fd, far.addr); }); });
  std::thread receiver([&] {
    const int poller = ::epoll_create1(0);
    epoll_event watch{};
    watch.events = EPOLLIN;
    ::epoll_ctl(poller, EPOLL_CTL_ADD, near.fd, &watch);
    std::vector<unsigned char> in(1472);
    while (!stop.load()) {
      epoll_event ready[4];
      if (::epoll_wait(poller, ready, 4, 100) <= 0) continue;
      while (::recv(near.fd, in.data(), in.size(), MSG_DONTWAIT) > 0) {
      }
    }
    ::close(poller);
  });
  std::thread farEnd([&] {
    std::vector<unsigned char> in(1472);
    PacedLoop(stop, kPacketNs, [&] {
      sendTo(far.fd, near.addr);
      while (::recv(far.fd, in.data(), in.size(), MSG_DONTWAIT) > 0) {
      }
    });
  });
  const auto nearCpu = [&] {
    return ThreadCpuSeconds(sender.native_handle()) + ThreadCpuSeconds(receiver.native_handle());
  };
  std::this_thread::sleep_for(1s);
  const auto [cpu, wall] = MeasureSeconds(state, nearCpu);
  stop.store(true);
  sender.join();
  receiver.join();
  farEnd.join();
  state.counters["core_percent"] = 100.0 * cpu / wall;
  state.counters["cpu_us_per_packet"] = 1e6 * cpu / (wall * 1e9 / double(kPacketNs));
}

// Argument: the frame length in ms (the devices' period follows it).
void BM_ClickLatency(benchmark::State& state) {
  LoopedClient client(state.range(0) == 10 ? media::OpusFrameSize::Ms10 : media::OpusFrameSize::Ms20);
  if (!client.Flowing()) {
    state.SkipWithError("the looped stream did not play");
    return;
  }
  std::vector<double> latencies;
  for (auto _ : state) {
    const double latency = client.Click();
    if (latency < 0) {
      state.SkipWithError("a click did not arrive");
      return;
    }
    latencies.push_back(latency);
    state.SetIterationTime(latency);
  }
  std::sort(latencies.begin(), latencies.end());
  double sum = 0;
  for (double l : latencies) sum += l;
  const double mean = sum / double(latencies.size());
  state.counters["median_ms"] = 1e3 * latencies[latencies.size() / 2];
  state.counters["min_ms"] = 1e3 * latencies.front();
  state.counters["max_ms"] = 1e3 * latencies.back();
  state.counters["receive_delay_ms"] = kRecvDelayMs;
  state.counters["beyond_receive_delay_ms"] = 1e3 * mean - kRecvDelayMs;
  // Less one frame as well: a frame that arrives just after the playback
  // device's pull waits a period.
  state.counters["beyond_delay_and_frame_ms"] = 1e3 * mean - kRecvDelayMs - double(state.range(0));
}

}  // namespace

BENCHMARK(BM_ClientDuplexOpus)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmulatedDevicesIdle)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSleepLoopsIdle)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareOpusDuplexLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareUdpDuplexIdle)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClickLatency)->Arg(20)->Arg(10)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
