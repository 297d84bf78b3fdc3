// The audio processor's cost per 10 ms frame, stereo at 48 kHz with every
// option on (high-pass filter, echo canceller and detector, noise
// suppression, gain control, transient suppression): our WebRTC engine, the
// synchronous processor around it (frame collection and pass-over), and a
// bypassed frame of long digital silence; beside them the bare library calls
// ProcessReverseStream + ProcessStream on the same frames with the same
// library set-up.
#include <benchmark/benchmark.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "aec/AudioProcessorEngineWebRTC.h"
#include "aec/AudioProcessorSync.h"

namespace {

using namespace Media::AudioProcessing;

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kFrame = kRate / 100;
constexpr int kFrames = 100;  // one second, cycled
// The echo offset built into Signal, echoDelayMs in AllOn and the bare library's first delay all
// come from this value, so the processors are told the delay the signal really has.
constexpr int kDelayMs = 40;

// Render noise, and capture holding its echo (delayed, halved), a near-end
// tone and faint microphone noise; planar, one block per channel per frame.
struct Signal {
  // Declared before render because the constructor sizes render from capture.size(), and members
  // initialise in declaration order. Each holds 100 * 2 * 480 = 96000 floats.
  std::vector<float> capture;
  std::vector<float> render;

  // The echo comes from one far-end track read at two offsets. The delay is 40 * 48000 / 1000 =
  // 1920 samples, so render at time t is far[t + 1920], while capture at t holds half of far[t],
  // which render played 1920 samples earlier. The leading zeros leave the first four capture
  // frames without echo. Both channels share the track, but each capture sample draws its own
  // microphone noise. The fixed seed repeats the same signal on every run.
  Signal() : capture(size_t(kFrames) * kChannels * kFrame), render(capture.size()) {
    std::mt19937 generator(3);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    const int delay = kDelayMs * kRate / 1000;
    std::vector<float> far(size_t(kFrames) * kFrame + delay, 0.0f);
    for (size_t i = delay; i < far.size(); ++i) far[i] = noise(generator);
    for (int f = 0; f < kFrames; ++f) {
      for (int c = 0; c < kChannels; ++c) {
        for (int i = 0; i < kFrame; ++i) {
          const size_t t = size_t(f) * kFrame + i;
          Render(f, c)[i] = far[t + delay];
          // Exactly 300 periods of the 300 Hz tone fit into the 48000 samples, so it runs on
          // without a jump when a benchmark goes from frame 99 back to frame 0.
          Capture(f, c)[i] = 0.5f * far[t] + 0.05f * float(std::sin(2 * M_PI * 300 * double(t) / kRate)) +
                             0.001f * noise(generator);
        }
      }
    }
  }
  // Frame 3, channel 1 starts at (3 * 2 + 1) * 480 = 3360. The pointer leads into the shared
  // vector itself, so a write through it would alter the input of later iterations and benchmarks.
  float* Capture(int frame, int channel) { return &capture[(size_t(frame) * kChannels + channel) * kFrame]; }
  float* Render(int frame, int channel) { return &render[(size_t(frame) * kChannels + channel) * kFrame]; }
  std::vector<float*> CaptureTable(int frame) { return {Capture(frame, 0), Capture(frame, 1)}; }
  std::vector<float*> RenderTable(int frame) { return {Render(frame, 0), Render(frame, 1)}; }
};

// Built once, on the first call. Callers fetch it ahead of their timed loops, so generating the
// noise stays out of the figures.
Signal& TheSignal() {
  static Signal signal;
  return signal;
}

AudioProcessorSettings AllOn() {
  AudioProcessorSettings settings;
  settings.name = L"bench";
  settings.mode = ProcessorMode::Sync;
  settings.captureFormat = settings.renderFormat = settings.outputFormat =
      media::AudioFormat(media::AudioCodecType::PCM32Float, kRate, kChannels);
  settings.echoDelayMs = kDelayMs;
  settings.highPassFilter = settings.echoCanceller = settings.echoDetector = true;
  settings.noiseSuppression = settings.gainController = settings.transientSuppression = true;
  settings.noiseSuppressionLevel = SuppressionLevel::High;
  return settings;
}

void BM_BareLibrary(benchmark::State& state) {
  Signal& signal = TheSignal();
  auto options = std::make_unique<webrtc::Config>();
  options->Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
  options->Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
  options->Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
  // Turns on the library's transient suppression, which has no Enable call among those below.
  options->Set<webrtc::ExperimentalNs>(new webrtc::ExperimentalNs(true));
  std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create(*options));
  webrtc::ProcessingConfig streams;
  for (int i = 0; i < webrtc::ProcessingConfig::kNumStreamNames; ++i) {
    streams.streams[i] = webrtc::StreamConfig(kRate, kChannels);
  }
  apm->Initialize(streams);
  apm->high_pass_filter()->Enable(true);
  apm->echo_cancellation()->Enable(true);
  apm->echo_cancellation()->enable_metrics(true);
  apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh);
  apm->noise_suppression()->Enable(true);
  apm->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
  apm->gain_control()->Enable(true);
  const webrtc::StreamConfig shape(kRate, kChannels);
  std::vector<float> out(size_t(kChannels) * kFrame);
  std::vector<float*> output = {out.data(), out.data() + kFrame};
  int frame = 0;
  int delay = kDelayMs;
  for (auto _ : state) {
    const std::vector<float*> capture = signal.CaptureTable(frame);
    const std::vector<float*> render = signal.RenderTable(frame);
    // With echo cancellation on, the library wants the delay set anew before each ProcessStream
    // call and returns an error otherwise.
    apm->set_stream_delay_ms(delay);
    // The render frame goes in first so that the canceller knows it before the capture frame is
    // processed. Both calls write to the same buffer; after the second it holds the processed
    // capture.
    apm->ProcessReverseStream(render.data(), shape, shape, output.data());
    apm->ProcessStream(capture.data(), shape, shape, output.data());
    delay = apm->stream_delay_ms();
    benchmark::DoNotOptimize(out.data());
    frame = (frame + 1) % kFrames;
  }
  // One item is one 10 ms frame, so 100 items per second would be real time.
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_BareLibrary)->Unit(benchmark::kMicrosecond);

void BM_Engine(benchmark::State& state) {
  Signal& signal = TheSignal();
  AudioProcessorEngineWebRTC engine(AllOn());
  std::vector<float> out(size_t(kChannels) * kFrame);
  const std::vector<float*> output = {out.data(), out.data() + kFrame};
  int frame = 0;
  for (auto _ : state) {
    engine.ProcessVectors(signal.CaptureTable(frame), signal.RenderTable(frame), output);
    benchmark::DoNotOptimize(out.data());
    frame = (frame + 1) % kFrames;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_Engine)->Unit(benchmark::kMicrosecond);

void BM_SyncProcessor(benchmark::State& state) {
  Signal& signal = TheSignal();
  AudioProcessorSync processor(AllOn());
  std::vector<float> out(size_t(kChannels) * kFrame);
  const std::vector<float*> output = {out.data(), out.data() + kFrame};
  int frame = 0;
  for (auto _ : state) {
    const std::vector<float*> capture = signal.CaptureTable(frame);
    const std::vector<float*> render = signal.RenderTable(frame);
    // These two vectors of const pointers come on top of the tables BM_Engine builds too, so their
    // cost is part of the difference between the two figures.
    const std::vector<const float*> in(capture.begin(), capture.end());
    const std::vector<const float*> ren(render.begin(), render.end());
    processor.PushSamples(in.data(), kChannels, ren.data(), kChannels, output.data(), kChannels, 10);
    benchmark::DoNotOptimize(out.data());
    frame = (frame + 1) % kFrames;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_SyncProcessor)->Unit(benchmark::kMicrosecond);

void BM_EngineBypassedSilence(benchmark::State& state) {
  // A new engine has seen no silence yet, so the warm-up of 101 frames, or 1.01 s, has to run
  // again each time this function is called.
  AudioProcessorEngineWebRTC engine(AllOn());
  std::vector<float> zeros(size_t(kChannels) * kFrame, 0.0f);
  std::vector<float> out(zeros.size());
  const std::vector<float*> silent = {zeros.data(), zeros.data() + kFrame};
  const std::vector<float*> output = {out.data(), out.data() + kFrame};
  // Past the detection period: every further silent frame is bypassed.
  for (int i = 0; i < 101; ++i) engine.ProcessVectors(silent, silent, output);
  for (auto _ : state) {
    engine.ProcessVectors(silent, silent, output);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_EngineBypassedSilence)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
