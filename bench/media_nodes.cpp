// Media-node chains: the resampler node (48 to 16 kHz and 44.1 to 48 kHz,
// stereo 64-bit float, 1024-frame output buffers) pulling 480-frame buffers
// from a source, beside dsp's soxr resampler called directly on the same
// data; the 6-to-2 channel mixer (32-bit float) beside a memcpy of its
// output bytes ("allocs_per_call": the program's heap allocations per pull).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "../subm_common/tests/support/CountingNew.h"
#include "dsp/AudioResampler.h"
#include "media/nodes/AudioStreamChannelMixer.h"
#include "media/nodes/AudioStreamResamplerBySoXr.h"

namespace {

// Times how fast audio can be pulled through a chain of nodes. A LoopSource stands at the far end
// and answers each pull with the one buffer it filled at construction, so generating the signal
// costs nothing inside the timed loops. The node benchmarks wire stream, type, rates or channels
// and source first, then call GetMediaData once per iteration and let the node fetch the input it
// needs. The reference benchmarks do comparable work without nodes, and counters put both on the
// same scale of frames or bytes.
constexpr uint64_t kInFrames = 480;

// Hands out the same audio buffer again and again, time stamps running on.
class LoopSource : public media::IMediaSource {
 public:
  LoopSource(media::AudioCodecType type, uint32_t rate, uint32_t channels, media::MediaStreamDescPtr stream)
      : stream_(std::move(stream)) {
    auto format = std::make_shared<media::AudioFormat>(type, rate, channels);
    audio_ = media::AudioBuffer::CreateSized(format, kInFrames);
    std::vector<double> samples(kInFrames * channels);
    // The index runs over interleaved samples, not frames, so neighbouring channels hold
    // neighbouring points of one sine. With two channels there are 960 values, and the 0.5
    // amplitude stays well inside full scale.
    for (uint64_t i = 0; i < samples.size(); ++i) samples[i] = 0.5 * std::sin(double(i) * 0.01);
    // The samples are handed over as 64-bit float whatever the buffer's own type is; the mixer
    // benchmark uses this with a 32-bit float buffer.
    audio_->WritePcm(samples.data(), 64, true, kInFrames, channels, false);
  }
  media::MediaBuffer GetMediaData() override {
    // Stamps count frames: the pulls carry 0, 480, 960 and so on. The stamp is written to the
    // single shared buffer, so a consumer must not rely on an earlier result keeping its old
    // stamp.
    audio_->SetTimestamp(next_);
    next_ += int64_t(kInFrames);
    return media::MediaBuffer(audio_, media::VideoBufferPtr(), stream_);
  }
  // The format is fixed by the constructor, so a request to change it is answered with Undefined
  // and leaves the source as it was.
  media::AudioCodecType SetAudioType(media::AudioCodecType, const media::MediaStreamDescPtr&) override {
    return media::AudioCodecType::Undefined;
  }
  media::VideoCodecType SetVideoType(media::VideoCodecType, const media::MediaStreamDescPtr&) override {
    return media::VideoCodecType::Undefined;
  }
  int64_t SetBufferLength(int64_t, const media::MediaStreamDescPtr&) override { return 0; }
  // Gives the samples without moving the time stamp on, for callers that bypass the node
  // interface.
  const media::AudioBufferPtr& Audio() const { return audio_; }

 private:
  media::MediaStreamDescPtr stream_;
  media::AudioBufferPtr audio_;
  int64_t next_ = 0;
};

media::MediaStreamDescPtr Stream() {
  media::MediaStreamDescPtr stream;
  media::MakeNamedStreamDesc(stream, L"bench");
  return stream;
}

void BM_ResamplerNode(benchmark::State& state) {
  const uint32_t inRate = uint32_t(state.range(0)), outRate = uint32_t(state.range(1));
  const auto stream = Stream();
  auto source = std::make_shared<LoopSource>(media::AudioCodecType::PCM64Float, inRate, 2, stream);
  auto node = media::CreateAudioStreamResamplerBySoXr();
  node->SetStream(stream, media::MediaType::Audio);
  node->SetAudioType(media::AudioCodecType::PCM64Float, stream);
  node->SetRates(2, inRate, outRate);
  node->SetSource(source);
  uint64_t frames = 0;
  for (auto _ : state) {
    media::MediaBuffer out = node->GetMediaData();
    // The count comes from the buffer actually returned, so the rate stays right even if a pull
    // yields a different number of frames.
    frames += out.audio->GetSampleCount();
  }
  state.counters["out_frames"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
// Each pair is input rate, then output rate. For 1024 output frames the first pair needs 3072
// input frames, about 6.4 source buffers; the second needs about 941, just under two.
BENCHMARK(BM_ResamplerNode)->Args({48000, 16000})->Args({44100, 48000});

// The same resampler pushed the same 480-frame pieces and read in 1024-frame
// pieces, without the node around it.
void BM_BareSoxrResampler(benchmark::State& state) {
  const uint32_t inRate = uint32_t(state.range(0)), outRate = uint32_t(state.range(1));
  // No stream is needed here because only Audio() is used and GetMediaData is never called.
  LoopSource source(media::AudioCodecType::PCM64Float, inRate, 2, nullptr);
  std::shared_ptr<dsp::IAudioResampler> resampler = dsp::CreateAudioResamplerSoX();
  resampler->SetInputFormat(inRate, 2, 64, true, false);
  resampler->SetOutputFormat(outRate, 2, 64, true, false);
  resampler->Open(0, false, 1.0);
  std::vector<double> out(1024 * 2);
  uint64_t frames = 0;
  // Input is pushed only while fewer than 1024 frames are ready, and what is left over serves the
  // next iteration. From 48 to 16 kHz a piece yields about 160 frames, so iterations take turns
  // between roughly six and seven pushes.
  for (auto _ : state) {
    while (resampler->AvailableFrames() < 1024) resampler->Process(source.Audio()->GetData(), kInFrames);
    resampler->Read(out.data(), 1024);
    frames += 1024;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["out_frames"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareSoxrResampler)->Args({48000, 16000})->Args({44100, 48000});

void BM_MixerSixToTwo(benchmark::State& state) {
  const auto stream = Stream();
  auto source = std::make_shared<LoopSource>(media::AudioCodecType::PCM32Float, 48000, 6, stream);
  auto mixer = media::CreateAudioStreamChannelMixer(1);
  mixer->SetStream(stream, media::MediaType::Audio);
  mixer->SetAudioType(media::AudioCodecType::PCM32Float, stream);
  mixer->SetChannels(6, 2, 48000);
  mixer->SetSource(source);
  // Read after the set-up, so building the chain is not counted. Anything the mixer allocates on
  // its first pull is counted, and is spread over all iterations.
  const uint64_t allocations = TestSupport::g_programAllocations.load();
  for (auto _ : state) {
    media::MediaBuffer out = mixer->GetMediaData();
    benchmark::DoNotOptimize(out.audio->GetData());
  }
  state.counters["allocs_per_call"] =
      double(TestSupport::g_programAllocations.load() - allocations) / double(state.iterations());
  // Both mixer benchmarks report 480 * 2 * 4 = 3840 output bytes per iteration, which makes their
  // throughput directly comparable; the six-channel input is not counted.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kInFrames * 2 * sizeof(float)));
}
BENCHMARK(BM_MixerSixToTwo);

void BM_MemcpyMixerOutput(benchmark::State& state) {
  std::vector<float> from(kInFrames * 2, 0.25f), to(kInFrames * 2);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), to.size() * sizeof(float));
    benchmark::DoNotOptimize(to.data());
    // Makes the compiler treat the copied bytes as observed, so the memcpy can't be dropped as a
    // dead store.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kInFrames * 2 * sizeof(float)));
}
BENCHMARK(BM_MemcpyMixerOutput);

}  // namespace

BENCHMARK_MAIN();
