// MPEG coding: Layer III encoding through MPEG::Encoder beside the bare
// lame_encode_buffer_ieee_float call on the same samples with the same
// settings (48 kHz stereo, 128 kbit/s CBR, quality 5); decoding of a 60 s
// 128 kbit/s stream through MPEG::Decoder to S16 and F32 beside a bare
// hip_decode1 loop over the same bytes.
#include <benchmark/benchmark.h>
#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "media/mpeg/MpegDecoder.h"
#include "media/mpeg/MpegEncoder.h"

namespace {

constexpr int kRate = 48000;
constexpr uint32_t kChunk = 1152;
// The chunks make 40 * 1152 = 46080 samples, or 0.96 s, which the benchmarks repeat in a circle.
constexpr uint32_t kChunks = 40;

struct Signal {
  std::vector<float> left, right;
  Signal() : left(kChunk * kChunks), right(kChunk * kChunks) {
    for (size_t i = 0; i < left.size(); ++i) {
      // 1000 Hz fits 960 whole periods into the 0.96 s, so the left channel repeats without a
      // jump. The 440 Hz on the right makes 422.4 periods and does jump at the wrap.
      left[i] = float(0.4 * std::sin(2 * M_PI * 1000 * double(i) / kRate));
      right[i] = float(0.3 * std::sin(2 * M_PI * 440 * double(i) / kRate));
    }
  }
};

// Built at the first call and shared afterwards. The benchmarks call it before their timed loops,
// so building it is not measured.
const Signal& Samples() {
  static const Signal signal;
  return signal;
}

// Shared by the encoder benchmark and the stream for the decoders. Init comes first and the fields
// are then set over what it leaves.
MPEG::EncoderParams Params() {
  MPEG::EncoderParams p;
  p.Init(3);
  p.sampleRate = kRate;
  p.bitrate = 128;
  p.quality = 5;
  p.flags = MPEG::kCbr;
  return p;
}

// One encoder runs through the whole loop, so each chunk continues the same stream. It is not
// flushed, and the output area is overwritten on each call.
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
  // An item is one sample per channel, 1152 per iteration; the bare lame case counts the same way.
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
  // Switching off the information frame here and the ID3 tags below leaves lame with only audio
  // frames to write.
  lame_set_bWriteVbrTag(lame, 0);
  lame_set_write_id3tag_automatic(lame, 0);
  // Puts the settings above into effect, so it has to follow the setters and come before the first
  // encode call.
  lame_init_params(lame);
  // Lame's worst case for a call is 1.25 * samples + 7200 bytes, here 1.25 * 1152 + 7200 = 8640,
  // so this is ample.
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

// 60 s of the signal above, encoded once.
const std::vector<uint8_t>& Stream60s() {
  // The lambda runs once, at the first call, and the decoding benchmarks then share the stream.
  // They fetch it before their timed loops.
  static const std::vector<uint8_t> stream = [] {
    std::unique_ptr<MPEG::Encoder> encoder = MPEG::Encoder::Create(Params());
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> out(encoder->GetMaxEncodedBytes(kChunk));
    const Signal& s = Samples();
    // Divides evenly: 60 * 48000 / 1152 = 2500 chunks, with the 40 signal chunks reused in turn.
    const uint32_t chunks = 60 * kRate / kChunk;
    for (uint32_t i = 0; i < chunks; ++i) {
      const uint32_t chunk = i % kChunks;
      uint32_t written = 0;
      encoder->EncodePlanarF32(s.left.data() + chunk * kChunk, s.right.data() + chunk * kChunk, kChunk, out.data(),
                               uint32_t(out.size()), &written);
      // Only the bytes reported as written belong to the stream; the rest of out is left over from
      // earlier calls.
      bytes.insert(bytes.end(), out.begin(), out.begin() + written);
    }
    uint32_t written = 0;
    // The flush hands over what the encoder still holds back, which is not bounded by one chunk,
    // so the area is grown to at least 64 KB first.
    out.resize(std::max<size_t>(out.size(), 65536));
    encoder->Flush(out.data(), uint32_t(out.size()), &written);
    bytes.insert(bytes.end(), out.begin(), out.begin() + written);
    return bytes;
  }();
  return stream;
}

// Input goes in 4096-byte pieces, output into areas of 4608 samples.
constexpr uint32_t kPiece = 4096;
// Room for two frames in two channels: 2 * 1152 * 2 = 4608 samples.
constexpr uint32_t kArea = 4608;

// Feeds the stream piece by piece through decode, which hides the sample type's own method. After
// each piece it calls again without input until the status is no longer Ok, and only then moves on
// to the next piece.
template <class Sample, class DecodeCall>
void DecodeStream(benchmark::State& state, DecodeCall decode) {
  const std::vector<uint8_t>& stream = Stream60s();
  std::unique_ptr<MPEG::Decoder> decoder = MPEG::Decoder::Create();
  std::vector<Sample> area(kArea);
  uint64_t samples = 0;
  for (auto _ : state) {
    // Each iteration decodes the stream from its start, so nothing may remain from the pass
    // before.
    decoder->Reset(false);
    for (size_t at = 0; at < stream.size(); at += kPiece) {
      const uint32_t n = uint32_t(std::min<size_t>(kPiece, stream.size() - at));
      uint32_t done = 0;
      MPEG::Status status = decode(*decoder, stream.data() + at, n, area.data(), &done);
      samples += done;
      // One piece holds more than the area takes at once: a frame here is 144 * 128000 / 48000 =
      // 384 bytes, so 4096 bytes carry over ten frames against room for two. Without these calls,
      // output would pile up in the decoder.
      while (status == MPEG::Status::Ok) {
        status = decode(*decoder, nullptr, 0, area.data(), &done);
        // Added whatever the status was, so decode has to set done on the last call too, when
        // there may be nothing to give.
        samples += done;
      }
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
  state.counters["samples"] = double(samples) / double(state.iterations());
}

void BM_DecoderS16(benchmark::State& state) {
  DecodeStream<int16_t>(state, [](MPEG::Decoder& d, const uint8_t* data, uint32_t bytes, int16_t* area,
                                  uint32_t* done) {
    uint32_t clipped = 0;
    return d.DecodeS16(data, bytes, area, kArea, done, &clipped);
  });
}
BENCHMARK(BM_DecoderS16)->Unit(benchmark::kMillisecond);

void BM_DecoderF32(benchmark::State& state) {
  DecodeStream<float>(state, [](MPEG::Decoder& d, const uint8_t* data, uint32_t bytes, float* area, uint32_t* done) {
    return d.DecodeF32(data, bytes, area, kArea, done);
  });
}
BENCHMARK(BM_DecoderF32)->Unit(benchmark::kMillisecond);

void BM_BareHipDecode1(benchmark::State& state) {
  const std::vector<uint8_t>& stream = Stream60s();
  // hip_decode1 returns at most one frame per call, up to 1152 samples per channel, so four times
  // that is ample.
  std::vector<short> left(1152 * 4), right(1152 * 4);
  uint64_t samples = 0;
  for (auto _ : state) {
    // A new decoder for each pass plays the part that Reset has in DecodeStream; creating and
    // closing it is inside the timing.
    hip_t hip = hip_decode_init();
    for (size_t at = 0; at < stream.size(); at += kPiece) {
      const size_t n = std::min<size_t>(kPiece, stream.size() - at);
      int got = hip_decode1(hip, const_cast<uint8_t*>(stream.data()) + at, n, left.data(), right.data());
      // A result of 0 asks for more input and -1 is an error; both end the inner loop, and the
      // next piece follows.
      while (got > 0) {
        // The result counts samples per channel, so it is doubled for stereo to give the total
        // over both channels.
        samples += uint64_t(got) * 2;
        got = hip_decode1(hip, nullptr, 0, left.data(), right.data());
      }
    }
    hip_decode_exit(hip);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
  state.counters["samples"] = double(samples) / double(state.iterations());
}
BENCHMARK(BM_BareHipDecode1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
