// G.726 samples per second at each rate, encoding and decoding one default
// frame (2736 samples, MSB-first packing), beside a plain loop that cuts each
// sample to the code-word width and packs it the same way.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "media/AudioCodecParameters.h"
#include "media/codecs/AudioCodecSyncG726.h"

namespace {

constexpr uint64_t kFrame = 2736;

// The benchmark argument is the code-word width in bits, 2 to 5. At 8000 samples per second that
// gives 16, 24, 32 or 40 kbit/s.
media::AudioFormat Format(int bits) {
  auto pars = std::make_shared<media::G726AudioCodecParameters>();
  pars->bitrate = media::G726Bitrate(bits);
  return media::AudioFormat(media::AudioCodecType::G726, 8000, 1, pars);
}

media::AudioBufferPtr Speech() {
  auto b = media::AudioBuffer::CreateForFormatSized(media::AudioFormat(media::AudioCodecType::PCM16Fixed, 8000, 1),
                                                    kFrame);
  auto* s = reinterpret_cast<int16_t*>(b->GetData());
  for (uint64_t i = 0; i < kFrame; ++i) {
    // The two amplitudes add up to at most 8500, well inside the 16-bit range, so the cast cannot
    // overflow.
    s[i] = int16_t(6000 * std::sin(0.09 * double(i)) + 2500 * std::sin(0.71 * double(i)));
  }
  return b;
}

void BM_Encode(benchmark::State& state) {
  const int bits = int(state.range(0));
  media::AudioEncoderSyncG726 encoder;
  encoder.Init(Format(bits));
  auto in = Speech();
  auto out = std::make_shared<media::AlignedMemoryBuffer>();
  // One byte per sample is more than enough: at 5 bits a frame takes 2736 * 5 / 8 = 1710 bytes.
  // Reserving ahead of the loop keeps this out of the timing.
  out->Reserve(kFrame, false);
  for (auto _ : state) benchmark::DoNotOptimize(encoder.Encode(out, *in, {}));
  state.SetItemsProcessed(int64_t(state.iterations() * kFrame));
}

// One packet is encoded during setup and then decoded again and again by the same decoder, which
// is not initialized anew between iterations.
void BM_Decode(benchmark::State& state) {
  const int bits = int(state.range(0));
  media::AudioEncoderSyncG726 encoder;
  encoder.Init(Format(bits));
  auto packet = std::make_shared<media::AlignedMemoryBuffer>();
  packet->Reserve(kFrame, false);
  encoder.Encode(packet, *Speech(), {});
  media::AudioDecoderSyncG726 decoder;
  decoder.Init(Format(bits));
  auto out = media::AudioBuffer::CreateForFormatSized(media::AudioFormat(media::AudioCodecType::PCM16Fixed, 8000, 1),
                                                      kFrame);
  for (auto _ : state) benchmark::DoNotOptimize(decoder.Decode(packet, *out, {}));
  state.SetItemsProcessed(int64_t(state.iterations() * kFrame));
}

// The reference: every sample cut to its top `bits` bits and packed
// MSB-first, as the coder packs its code words.
void BM_CutAndPack(benchmark::State& state) {
  const int bits = int(state.range(0));
  auto in = Speech();
  const auto* s = reinterpret_cast<const int16_t*>(in->GetData());
  std::vector<uint8_t> out(kFrame);
  for (auto _ : state) {
    uint32_t buffer = 0;
    int count = 0;
    size_t written = 0;
    for (uint64_t i = 0; i < kFrame; ++i) {
      // The cast to uint16_t comes before the widening so that a negative sample does not spread
      // its sign bits. With 3 bits, -8192 is 0xE000, and shifted right by 13 it gives code 7.
      const uint32_t code = (uint32_t(uint16_t(s[i])) >> (16 - bits)) & ((1u << bits) - 1);
      // Bits already written are never cleared; they move up and out of the 32-bit word, and the
      // cast to uint8_t below cuts off those still present.
      buffer = (buffer << bits) | code;
      count += bits;
      // At most 7 bits wait here before a code of up to 5 is added, so count reaches 12 at most
      // and one byte per sample is enough. With 3 bits, the third code makes 9: the byte is buffer
      // >> 1 and one bit stays. As 2736 is a multiple of 8, no bits are left after the loop at any
      // width.
      if (count >= 8) {
        out[written++] = uint8_t(buffer >> (count - 8));
        count -= 8;
      }
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(written);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations() * kFrame));
}

}  // namespace

BENCHMARK(BM_Encode)->DenseRange(2, 5);
BENCHMARK(BM_Decode)->DenseRange(2, 5);
BENCHMARK(BM_CutAndPack)->DenseRange(2, 5);

BENCHMARK_MAIN();
