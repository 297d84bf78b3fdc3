#pragma once
// The packet format of compressed PCM (codec type 28), the system's own
// low-delay RTP payload for multichannel PCM:
//
//   byte 0   bits 1-0 kind: 1 full, 2 masked, 3 silence (0 is no packet)
//            bits 4-2 sample width: 1 PCM16Fixed, 2 PCM24Fixed (packed),
//                     3 PCM32Fixed, 4 PCM32Float; bits 7-5 reserved (0)
//   byte 1   the stream's channel count n (at most 255)
//   full     f frames of n samples                       2 + f x n x B bytes
//   masked   ceil(n / 8) mask bytes, then f frames of the samples of the
//            channels whose bit is set (bit i in byte i / 8 at i mod 8)
//                                                        2 + ceil(n / 8) + f x k x B
//   silence  bytes 2-3: f silent frames, big-endian      4 bytes
//
// Header numbers are big-endian, samples little-endian. A channel whose mask
// bit is clear is silent for the whole packet.
//
// Thread affinity: stateless; any thread.

#include <cstddef>
#include <cstdint>

#include "media/AudioCodecType.h"

namespace media {

inline constexpr uint8_t kCompressedPcmFull = 1;
inline constexpr uint8_t kCompressedPcmMasked = 2;
inline constexpr uint8_t kCompressedPcmSilence = 3;

// Fills a silence header: keeps bits 7-5 of byte 0, sets the width code of
// the PCM type (0 for a type without one), kind 3, the channel count and the
// frame count. Callers pass a zeroed header.
void WriteCompressedPcmHeader(uint8_t* header, AudioCodecType pcmType, uint32_t channels, uint32_t frames);

namespace cpcm {

// The width code of a packet sample type; 0 for a type packets do not carry.
uint8_t WidthCodeOf(AudioCodecType type);
// The sample type of a width code; Undefined for a code outside 1 to 4.
AudioCodecType TypeOfWidthCode(uint8_t code);

// What the first bytes of a packet say, read with every length checked.
struct PacketView {
  uint8_t kind = 0;
  AudioCodecType type = AudioCodecType::Undefined;
  uint32_t sampleBytes = 0;  // B
  uint32_t channels = 0;     // n
  uint32_t headerBytes = 0;  // 2, 2 + ceil(n / 8) or 4
  uint32_t setChannels = 0;  // k of a masked packet: mask bits among the n channels
  const uint8_t* mask = nullptr;
  uint64_t frames = 0;       // f as the decoder counts it
  const uint8_t* samples = nullptr;
};

// Reads the header of `bytes` bytes at `data`. False when the packet is not
// one the decoder can take: no header, kind 0, a bad width code, a full packet
// without samples, a masked packet without a set mask bit or shorter than its
// mask, a silence packet that is not 4 bytes long. Frames count whole frames.
bool ReadPacket(const uint8_t* data, size_t bytes, PacketView* view);

}  // namespace cpcm

}  // namespace media
