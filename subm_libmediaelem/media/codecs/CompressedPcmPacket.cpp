/*
 * Reads the headers of compressed PCM packets into a PacketView and writes the silence header,
 * with two opposite switches mapping sample types to width codes. The view points into the packet,
 * so it is valid only as long as the packet bytes are.
 */
#include "media/codecs/CompressedPcmPacket.h"

namespace media {

namespace cpcm {

uint8_t WidthCodeOf(AudioCodecType type) {
  switch (type) {
    case AudioCodecType::PCM16Fixed: return 1;
    case AudioCodecType::PCM24Fixed: return 2;
    case AudioCodecType::PCM32Fixed: return 3;
    case AudioCodecType::PCM32Float: return 4;
    default: return 0;
  }
}

AudioCodecType TypeOfWidthCode(uint8_t code) {
  switch (code) {
    case 1: return AudioCodecType::PCM16Fixed;
    case 2: return AudioCodecType::PCM24Fixed;
    case 3: return AudioCodecType::PCM32Fixed;
    case 4: return AudioCodecType::PCM32Float;
    default: return AudioCodecType::Undefined;
  }
}

// On false the view may still hold the fields read before the failure.
bool ReadPacket(const uint8_t* data, size_t bytes, PacketView* view) {
  *view = PacketView();
  if (data == nullptr || bytes < 2) return false;
  view->kind = data[0] & 0x03;
  view->type = TypeOfWidthCode((data[0] >> 2) & 0x07);
  view->channels = data[1];
  if (view->kind == 0 || view->type == AudioCodecType::Undefined) return false;
  view->sampleBytes = uint32_t(GetPcmSampleInfo(view->type).bytesPerSample);
  switch (view->kind) {
    case kCompressedPcmFull: {
      view->headerBytes = 2;
      if (bytes <= 2 || view->channels == 0) return false;
      view->samples = data + 2;
      // A remainder is dropped: 965 bytes of stereo PCM24Fixed leave 963, which is 160 frames of 6
      // bytes and 3 bytes unused.
      view->frames = (bytes - 2) / (uint64_t(view->channels) * view->sampleBytes);
      return true;
    }
    case kCompressedPcmMasked: {
      view->headerBytes = 2 + (view->channels + 7) / 8;
      if (bytes < view->headerBytes) return false;
      view->mask = data + 2;
      // Bits beyond the channel count do not count.
      for (uint32_t i = 0; i < view->channels; ++i) {
        if (view->mask[i / 8] & (1u << (i % 8))) ++view->setChannels;
      }
      // Also keeps the division below from dividing by zero.
      if (view->setChannels == 0) return false;
      view->samples = data + view->headerBytes;
      view->frames = (bytes - view->headerBytes) / (uint64_t(view->setChannels) * view->sampleBytes);
      return true;
    }
    default: {
      view->headerBytes = 4;
      if (bytes != 4) return false;
      view->frames = (uint64_t(data[2]) << 8) | data[3];
      return true;
    }
  }
}

}  // namespace cpcm

void WriteCompressedPcmHeader(uint8_t* header, AudioCodecType pcmType, uint32_t channels, uint32_t frames) {
  // PCM24Fixed on a zeroed header gives 2 << 2 | 3 = 0x0B.
  header[0] = uint8_t((header[0] & 0xE0) | (cpcm::WidthCodeOf(pcmType) << 2) | kCompressedPcmSilence);
  header[1] = uint8_t(channels);
  // The count below gets two bytes, so frames must not exceed 65535.
  header[2] = uint8_t(frames >> 8);
  header[3] = uint8_t(frames);
}

}  // namespace media
