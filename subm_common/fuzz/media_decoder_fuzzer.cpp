// Feeds arbitrary packets to the compressed-PCM, G.726 and Opus decoders,
// into output buffers of arbitrary sample type, size and offset, owned or
// lent (so that they cannot grow). The first bytes choose the setup:
//
//   0  decoder: 0 compressed PCM, 1 G.726, 2 Opus (mod 3)
//   1  decoder settings (channels, widths, rate, packing, frame size)
//   2  output sample type
//   3  output frames / 4, 4 offset, 5 flags (bit 0 lent output, bit 1 output
//      channel count off by one, bit 2 conceal a lost packet first)
//   6  where the rest splits into two packets
//
// and the rest is the packets, decoded one after the other.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "media/AudioCodecParameters.h"
#include "media/codecs/AudioCodecSync.h"

namespace {

using media::AudioCodecType;

constexpr AudioCodecType kOutputTypes[] = {
    AudioCodecType::PCM16Fixed,  AudioCodecType::PCM32Float,  AudioCodecType::PCM24Fixed,
    AudioCodecType::PCM16FixedP, AudioCodecType::PCM8FixedU,  AudioCodecType::PCM64FloatP,
    AudioCodecType::PCM32Fixed,  AudioCodecType::PCM32FloatP,
};

media::AudioFormat CompressedPcmFormat(uint8_t settings) {
  auto pars = std::make_shared<media::CompressedPcmAudioCodecParameters>();
  const AudioCodecType widths[] = {AudioCodecType::PCM16Fixed, AudioCodecType::PCM24Fixed, AudioCodecType::PCM32Fixed,
                                   AudioCodecType::PCM32Float};
  pars->pcmCodecType = widths[settings & 3];
  const uint32_t channels = (settings & 0x80) ? 200u + (settings >> 2 & 31) : 1u + (settings >> 2 & 7);
  return media::AudioFormat(AudioCodecType::CompressedPCM, (settings & 0x40) ? 16000 : 48000, channels, pars);
}

media::AudioFormat G726Format(uint8_t settings) {
  auto pars = std::make_shared<media::G726AudioCodecParameters>();
  pars->bitrate = media::G726Bitrate(2 + (settings & 3));
  pars->packing = media::G726Packing(settings >> 2 & 3);
  pars->encoding = media::G726Encoding(settings >> 4 & 3);
  pars->frameSizeSamples = (settings & 0x40) ? 0 : 8;
  return media::AudioFormat(AudioCodecType::G726, 8000, 1, pars);
}

media::AudioFormat OpusFormat(uint8_t settings) {
  auto pars = std::make_shared<media::OpusAudioCodecParameters>();
  const uint32_t channels[] = {1, 2, 3, 6};
  pars->frameSize = media::OpusFrameSize(5001 + (settings >> 2 & 7));
  const uint32_t rates[] = {48000, 16000, 8000, 24000};
  return media::AudioFormat(AudioCodecType::OPUS, rates[settings >> 5 & 3], channels[settings & 3], pars);
}

std::shared_ptr<media::AlignedMemoryBuffer> Packet(const uint8_t* data, size_t size) {
  auto packet = std::make_shared<media::AlignedMemoryBuffer>();
  if (size > 0) packet->PutDataToBuffer(0, data, size);
  return packet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  const uint8_t which = data[0] % 3;
  const uint8_t settings = data[1];
  const AudioCodecType outType = kOutputTypes[data[2] % (sizeof(kOutputTypes) / sizeof(kOutputTypes[0]))];
  const uint64_t outFrames = uint64_t(data[3]) * 4;
  const uint64_t offset = data[4];
  const uint8_t flags = data[5];
  const size_t split = data[6];
  data += 7;
  size -= 7;

  const AudioCodecType types[] = {AudioCodecType::CompressedPCM, AudioCodecType::G726, AudioCodecType::OPUS};
  std::shared_ptr<media::IAudioStreamDecoderSync> decoder = media::CreateAudioDecoderSync(types[which]);
  const media::AudioFormat format =
      which == 0 ? CompressedPcmFormat(settings) : which == 1 ? G726Format(settings) : OpusFormat(settings);
  if (!decoder || !decoder->Init(format)) return 0;

  uint32_t channels = format.GetNumChans();
  if (flags & 2) channels += 1;
  const media::AudioFormat outFormat(outType, format.GetSampleFreq(), channels);
  std::vector<uint8_t> lentMemory;
  media::AudioBufferPtr out;
  if (flags & 1) {
    const uint64_t bytes = outFrames * outFormat.GetFrameBytes();
    lentMemory.assign(bytes == 0 ? 1 : bytes, 0);
    out = media::AudioBuffer::WrapBytesForFormat(outFormat, lentMemory.data(), bytes, bytes == 0 ? 1 : 0);
  } else {
    out = media::AudioBuffer::CreateForFormatSized(outFormat, outFrames);
  }
  if (!out) return 0;

  if (flags & 4) decoder->Decode(nullptr, *out, media::SampleCounter(int64_t(offset), format.GetSampleFreq()));
  const size_t first = split < size ? split : size;
  const std::pair<const uint8_t*, size_t> packets[] = {{data, first}, {data + first, size - first}};
  for (const auto& [bytes, length] : packets) {
    decoder->GetPacketSamples(length ? bytes : nullptr, length);
    decoder->GetPacketChannels(length ? bytes : nullptr, length);
    decoder->Decode(Packet(bytes, length), *out, media::SampleCounter(int64_t(offset), format.GetSampleFreq()));
  }
  return 0;
}
