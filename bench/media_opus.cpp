// Opus encode and decode of one 20 ms frame through our classes, each beside
// the bare libopus calls on the same frames with the same settings (mono,
// stereo, 6 channels as multistream).
#include <benchmark/benchmark.h>
#include <opus/opus.h>
#include <opus/opus_multistream.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "media/codecs/AudioDecoderSyncOpus.h"
#include "media/codecs/AudioEncoderSyncOpus.h"

namespace {

// Runs one second of synthetic sound round and round through Opus, so codec state carries on from
// frame to frame as in a live stream. Signal makes interleaved samples; FrameBuffers cuts them
// into buffers for the class encoder, while the bare encoder indexes into them directly. Both
// decode benchmarks take their input from Packets, which encodes the frames with the class encoder
// before timing starts. The bare versions use the single-stream API for up to two channels and the
// multistream API above that.
constexpr uint32_t kRate = 48000;
// Samples per channel in 20 ms at 48 kHz (48000 * 0.02); it has to agree with the Ms20 setting in
// Format.
constexpr int kFrame = 960;
constexpr int kFrames = 50;  // one second, cycled
constexpr int kMaxPacket = 1472;

std::vector<float> Signal(uint32_t channels) {
  std::vector<float> s(size_t(kFrame) * kFrames * channels);
  for (size_t f = 0; f < s.size() / channels; ++f) {
    for (uint32_t c = 0; c < channels; ++c) {
      const double t = double(f) / kRate;
      // Channel c gets a tone of 300 + 100 * c Hz, so six channels span 300 to 800 Hz, plus a 2500
      // Hz tone common to them all. All frequencies are whole numbers of Hz, so the one-second
      // signal joins up smoothly when the frame index wraps from 49 to 0. The peak can't exceed
      // 0.4.
      s[f * channels + c] = float(0.3 * std::sin(2 * M_PI * (300 + 100 * c) * t) + 0.1 * std::sin(2 * M_PI * 2500 * t));
    }
  }
  return s;
}

media::AudioFormat Format(uint32_t channels) {
  auto pars = std::make_shared<media::OpusAudioCodecParameters>();
  pars->frameSize = media::OpusFrameSize::Ms20;
  return media::AudioFormat(media::AudioCodecType::OPUS, kRate, channels, pars);
}

// The settings our encoder applies for default parameters.
template <class Ctl>
void ApplyDefaults(Ctl ctl) {
  // Each OPUS_SET macro expands to two arguments, a request number and its value. That is why ctl
  // is a callable taking both: the same list then serves the single-stream and the multistream
  // control functions.
  ctl(OPUS_SET_INBAND_FEC(0));
  ctl(OPUS_SET_PACKET_LOSS_PERC(0));
  ctl(OPUS_SET_SIGNAL(OPUS_AUTO));
  ctl(OPUS_SET_DTX(0));
  ctl(OPUS_SET_COMPLEXITY(9));
  ctl(OPUS_SET_BITRATE(OPUS_AUTO));
  ctl(OPUS_SET_VBR(1));
  ctl(OPUS_SET_VBR_CONSTRAINT(0));
}

// Builds the identity mapping, 0 to 5 for six channels. Used with as many streams as channels and
// no coupled ones, it codes each channel as a mono stream of its own.
std::vector<unsigned char> Mapping(uint32_t channels) {
  std::vector<unsigned char> m(channels);
  for (uint32_t i = 0; i < channels; ++i) m[i] = static_cast<unsigned char>(i);
  return m;
}

std::vector<media::AudioBufferPtr> FrameBuffers(const std::vector<float>& signal, uint32_t channels) {
  std::vector<media::AudioBufferPtr> frames;
  for (int i = 0; i < kFrames; ++i) {
    auto b = media::AudioBuffer::CreateForFormatSized(
        media::AudioFormat(media::AudioCodecType::PCM32Float, kRate, channels), kFrame);
    // Frame i begins i * 960 * channels floats into the signal; with six channels, frame 2 starts
    // at float 11520. The final 4 is the size of a float, giving 23040 bytes per six-channel
    // frame.
    std::memcpy(b->GetData(), signal.data() + size_t(i) * kFrame * channels, size_t(kFrame) * channels * 4);
    frames.push_back(b);
  }
  return frames;
}

void BM_EncodeOurs(benchmark::State& state) {
  const auto channels = uint32_t(state.range(0));
  const auto frames = FrameBuffers(Signal(channels), channels);
  media::AudioEncoderSyncOpus encoder;
  encoder.Init(Format(channels));
  uint64_t bytes = 0;
  // Encoded data arrives through this callback rather than from Encode's result, so it must be set
  // before the first Encode for the byte count to be complete.
  encoder.outputCallback = [&](unsigned char*, unsigned long long n, const media::SampleCounter&) { bytes += n; };
  auto out = std::make_shared<media::AlignedMemoryBuffer>();
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(encoder.Encode(out, *frames[size_t(i)], {}));
    i = (i + 1) % kFrames;
  }
  // The average packet size shows whether both encoders do the same job: clearly different values
  // here would mean that their settings have drifted apart and the times can't be compared.
  state.counters["bytes_per_frame"] = double(bytes) / double(state.iterations());
}

void BM_EncodeBare(benchmark::State& state) {
  const auto channels = uint32_t(state.range(0));
  const std::vector<float> signal = Signal(channels);
  int error = 0;
  OpusEncoder* single = nullptr;
  OpusMSEncoder* multi = nullptr;
  // Exactly one of the two pointers gets set, and the timed loop and the clean-up choose their
  // calls by testing which one it is.
  if (channels <= 2) {
    single = opus_encoder_create(kRate, int(channels), OPUS_APPLICATION_VOIP, &error);
    ApplyDefaults([&](int request, auto value) { opus_encoder_ctl(single, request, value); });
  } else {
    const auto mapping = Mapping(channels);
    // The repeated channel count is the number of streams and the 0 the number of coupled pairs;
    // the decoder below has to be created with the same layout.
    multi = opus_multistream_encoder_create(kRate, int(channels), int(channels), 0, mapping.data(),
                                            OPUS_APPLICATION_VOIP, &error);
    ApplyDefaults([&](int request, auto value) { opus_multistream_encoder_ctl(multi, request, value); });
  }
  std::vector<unsigned char> packet(kMaxPacket);
  uint64_t bytes = 0;
  int i = 0;
  for (auto _ : state) {
    const float* pcm = signal.data() + size_t(i) * kFrame * channels;
    const int n = single ? opus_encode_float(single, pcm, kFrame, packet.data(), kMaxPacket)
                         : opus_multistream_encode_float(multi, pcm, kFrame, packet.data(), kMaxPacket);
    bytes += uint64_t(n);
    benchmark::DoNotOptimize(packet.data());
    i = (i + 1) % kFrames;
  }
  state.counters["bytes_per_frame"] = double(bytes) / double(state.iterations());
  if (single) opus_encoder_destroy(single);
  if (multi) opus_multistream_encoder_destroy(multi);
}

std::vector<std::shared_ptr<media::AlignedMemoryBuffer>> Packets(uint32_t channels) {
  const auto frames = FrameBuffers(Signal(channels), channels);
  media::AudioEncoderSyncOpus encoder;
  encoder.Init(Format(channels));
  std::vector<std::shared_ptr<media::AlignedMemoryBuffer>> packets;
  encoder.outputCallback = [&](unsigned char* data, unsigned long long n, const media::SampleCounter&) {
    // Each packet gets a buffer of its own, since out is passed again to the next Encode.
    auto p = std::make_shared<media::AlignedMemoryBuffer>();
    p->PutDataToBuffer(0, data, n);
    packets.push_back(p);
  };
  auto out = std::make_shared<media::AlignedMemoryBuffer>();
  for (const auto& f : frames) encoder.Encode(out, *f, {});
  return packets;
}

void BM_DecodeOurs(benchmark::State& state) {
  const auto channels = uint32_t(state.range(0));
  const auto packets = Packets(channels);
  media::AudioDecoderSyncOpus decoder;
  decoder.Init(Format(channels));
  auto out = media::AudioBuffer::CreateForFormatSized(
      media::AudioFormat(media::AudioCodecType::PCM32Float, kRate, channels), kFrame);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(decoder.Decode(packets[i], *out, {}));
    // Wraps at the number of packets actually collected, not at kFrames, so the index stays valid
    // even if the encoder delivered a different number.
    i = (i + 1) % packets.size();
  }
}

void BM_DecodeBare(benchmark::State& state) {
  const auto channels = uint32_t(state.range(0));
  const auto packets = Packets(channels);
  int error = 0;
  OpusDecoder* single = channels <= 2 ? opus_decoder_create(kRate, int(channels), &error) : nullptr;
  const auto mapping = Mapping(channels);
  // Streams, coupling and mapping describe how the class encoder packed the channels, because its
  // packets are what gets decoded here.
  OpusMSDecoder* multi = channels > 2 ? opus_multistream_decoder_create(kRate, int(channels), int(channels), 0,
                                                                         mapping.data(), &error)
                                      : nullptr;
  std::vector<float> pcm(size_t(kFrame) * channels);
  size_t i = 0;
  for (auto _ : state) {
    const auto& p = packets[i];
    // kFrame is the room in pcm per channel, not in total, and the closing 0 asks for normal
    // decoding instead of recovery from in-band error correction data.
    const int n = single ? opus_decode_float(single, p->GetData(), opus_int32(p->GetSize()), pcm.data(), kFrame, 0)
                         : opus_multistream_decode_float(multi, p->GetData(), opus_int32(p->GetSize()), pcm.data(),
                                                         kFrame, 0);
    benchmark::DoNotOptimize(n);
    i = (i + 1) % packets.size();
  }
  if (single) opus_decoder_destroy(single);
  if (multi) opus_multistream_decoder_destroy(multi);
}

}  // namespace

// The argument is the channel count: 1 and 2 take the single-stream path, 6 the multistream one.
BENCHMARK(BM_EncodeOurs)->Arg(1)->Arg(2)->Arg(6);
BENCHMARK(BM_EncodeBare)->Arg(1)->Arg(2)->Arg(6);
BENCHMARK(BM_DecodeOurs)->Arg(1)->Arg(2)->Arg(6);
BENCHMARK(BM_DecodeBare)->Arg(1)->Arg(2)->Arg(6);

BENCHMARK_MAIN();
