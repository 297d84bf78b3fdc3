// Compressed-PCM encode and decode of one packet (8 channels, 48 kHz, 1 ms
// frames of 16-bit samples, every channel loud, so full packets), each beside
// memcpy of the packet's bytes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "media/AudioCodecParameters.h"
#include "media/codecs/AudioCodecSyncCompressedPcm.h"

namespace {

constexpr uint32_t kChannels = 8;
constexpr uint32_t kRate = 48000;
// Sample frames per buffer; with 8 channels a buffer holds 48 * 8 = 384 floats.
constexpr uint64_t kFrame = 48;
constexpr int kFrames = 100;  // cycled

// Encoder and decoder are both initialized from this one function, so their settings agree.
media::AudioFormat Format() {
  auto pars = std::make_shared<media::CompressedPcmAudioCodecParameters>();
  return media::AudioFormat(media::AudioCodecType::CompressedPCM, kRate, kChannels, pars);
}

// Builds the input before any timing. The sine's phase runs on from buffer to buffer: frame 5 of
// buffer 2 is sample 2 * 48 + 5 = 101, so there is no jump at a buffer border until the cycle
// wraps.
std::vector<media::AudioBufferPtr> Frames() {
  std::vector<media::AudioBufferPtr> frames;
  for (int i = 0; i < kFrames; ++i) {
    auto b = media::AudioBuffer::CreateForFormatSized(
        media::AudioFormat(media::AudioCodecType::PCM32Float, kRate, kChannels), kFrame);
    auto* s = reinterpret_cast<float*>(b->GetData());
    for (uint64_t f = 0; f < kFrame; ++f) {
      for (uint32_t c = 0; c < kChannels; ++c) {
        // Samples are interleaved: frame 2 of channel 3 lands at index 2 * 8 + 3 = 19. The factor
        // c + 1 gives each channel its own frequency.
        s[f * kChannels + c] = float(0.3 * std::sin(0.05 * double(uint64_t(i) * kFrame + f) * (c + 1)));
      }
    }
    frames.push_back(b);
  }
  return frames;
}

void BM_Encode(benchmark::State& state) {
  const auto frames = Frames();
  media::AudioEncoderSyncCompressedPcm encoder;
  encoder.Init(Format());
  uint64_t bytes = 0;
  // The encoder reports its output through this callback, which only adds up the sizes; the
  // average per iteration becomes packet_bytes.
  encoder.outputCallback = [&](unsigned char*, unsigned long long n, const media::SampleCounter&) { bytes += n; };
  auto out = std::make_shared<media::AlignedMemoryBuffer>();
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(encoder.Encode(out, *frames[size_t(i)], {}));
    i = (i + 1) % kFrames;
  }
  state.counters["packet_bytes"] = double(bytes) / double(state.iterations());
}

// Collects what the encoder passes to its callback while it works through the frames. The callback
// refers to the local packets by reference, which holds because the encoder is a local too and
// ends with this function.
std::vector<std::shared_ptr<media::AlignedMemoryBuffer>> Packets() {
  const auto frames = Frames();
  media::AudioEncoderSyncCompressedPcm encoder;
  encoder.Init(Format());
  std::vector<std::shared_ptr<media::AlignedMemoryBuffer>> packets;
  encoder.outputCallback = [&](unsigned char* d, unsigned long long n, const media::SampleCounter&) {
    // A new buffer for each packet, since out is handed to every Encode call and cannot keep them
    // apart.
    auto p = std::make_shared<media::AlignedMemoryBuffer>();
    p->PutDataToBuffer(0, d, n);
    packets.push_back(p);
  };
  auto out = std::make_shared<media::AlignedMemoryBuffer>();
  for (const auto& f : frames) encoder.Encode(out, *f, {});
  return packets;
}

void BM_Decode(benchmark::State& state) {
  const auto packets = Packets();
  media::AudioDecoderSyncCompressedPcm decoder;
  decoder.Init(Format());
  auto out = media::AudioBuffer::CreateForFormatSized(
      media::AudioFormat(media::AudioCodecType::PCM32Float, kRate, kChannels), kFrame);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(decoder.Decode(packets[i], *out, {}));
    // Wraps at the number of packets collected, which is set by the callback's calls and not by
    // kFrames. At least one packet is needed, or the modulo would divide by zero.
    i = (i + 1) % packets.size();
  }
  state.counters["packet_bytes"] = double(packets[0]->GetSize());
}

void BM_MemcpyOfThePacket(benchmark::State& state) {
  const auto packets = Packets();
  // Sized by the first packet, and that length is copied from each one, so no packet may be
  // shorter than the first.
  std::vector<uint8_t> dst(packets[0]->GetSize());
  size_t i = 0;
  for (auto _ : state) {
    std::memcpy(dst.data(), packets[i]->GetData(), dst.size());
    benchmark::DoNotOptimize(dst.data());
    // Makes the compiler assume that the copied bytes are read, so it cannot drop the memcpy.
    benchmark::ClobberMemory();
    i = (i + 1) % packets.size();
  }
  state.counters["packet_bytes"] = double(dst.size());
}

}  // namespace

BENCHMARK(BM_Encode);
BENCHMARK(BM_Decode);
BENCHMARK(BM_MemcpyOfThePacket);

BENCHMARK_MAIN();
