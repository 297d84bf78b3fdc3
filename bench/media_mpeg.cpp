// MPEG coding: Layer III encoding through MPEG::Encoder beside the bare
// lame_encode_buffer_ieee_float call on the same samples with the same
// settings (48 kHz stereo, 128 kbit/s CBR, quality 5).
#include <benchmark/benchmark.h>
#include <lame/lame.h>

#include <cmath>
#include <vector>

#include "media/mpeg/MpegEncoder.h"

namespace {

constexpr int kRate = 48000;
constexpr uint32_t kChunk = 1152;
constexpr uint32_t kChunks = 40;

struct Signal {
  std::vector<float> left, right;
  Signal() : left(kChunk * kChunks), right(kChunk * kChunks) {
    for (size_t i = 0; i < left.size(); ++i) {
      left[i] = float(0.4 * std::sin(2 * M_PI * 1000 * double(i) / kRate));
      right[i] = float(0.3 * std::sin(2 * M_PI * 440 * double(i) / kRate));
    }
  }
};

const Signal& Samples() {
  static const Signal signal;
  return signal;
}

MPEG::EncoderParams Params() {
  MPEG::EncoderParams p;
  p.Init(3);
  p.sampleRate = kRate;
  p.bitrate = 128;
  p.quality = 5;
  p.flags = MPEG::kCbr;
  return p;
}

void BM_EncoderLayer3(benchmark::State& state) {
  std::unique_ptr<MPEG::Encoder> encoder = MPEG::Encoder::Create(Params());
  std::vector<uint8_t> out(encoder->GetMaxEncodedBytes(kChunk));
  const Signal& s = Samples();
  uint32_t chunk = 0;
  for (auto _ : state) {
    uint32_t written = 0;
    encoder->EncodePlanarF32(s.left.data() + chunk * kChunk, s.right.data() + chunk * kChunk, kChunk, out.data(),
                             uint32_t(out.size()), &written);
    benchmark::DoNotOptimize(written);
    chunk = (chunk + 1) % kChunks;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kChunk);
}
BENCHMARK(BM_EncoderLayer3);

void BM_BareLameIeeeFloat(benchmark::State& state) {
  lame_t lame = lame_init();
  lame_set_in_samplerate(lame, kRate);
  lame_set_out_samplerate(lame, kRate);
  lame_set_num_channels(lame, 2);
  lame_set_mode(lame, JOINT_STEREO);
  lame_set_brate(lame, 128);
  lame_set_quality(lame, 5);
  lame_set_VBR(lame, vbr_off);
  lame_set_bWriteVbrTag(lame, 0);
  lame_set_write_id3tag_automatic(lame, 0);
  lame_init_params(lame);
  std::vector<uint8_t> out(16384);
  const Signal& s = Samples();
  uint32_t chunk = 0;
  for (auto _ : state) {
    const int written = lame_encode_buffer_ieee_float(lame, s.left.data() + chunk * kChunk,
                                                      s.right.data() + chunk * kChunk, kChunk, out.data(),
                                                      int(out.size()));
    benchmark::DoNotOptimize(written);
    chunk = (chunk + 1) % kChunks;
  }
  lame_close(lame);
  state.SetItemsProcessed(int64_t(state.iterations()) * kChunk);
}
BENCHMARK(BM_BareLameIeeeFloat);

}  // namespace

BENCHMARK_MAIN();
