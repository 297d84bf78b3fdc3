#pragma once
// The synchronous codec interfaces of the RTP media path: the caller hands
// over samples or one packet and gets the result in the same call, on its own
// thread. The factories pick the class by codec type:
//
//   MP2, MP3        AudioEncoderSyncMpeg1 / AudioDecoderSyncMpeg1 (code nothing)
//   OPUS            AudioEncoderSyncOpus / AudioDecoderSyncOpus
//   CompressedPCM   AudioEncoderSyncCompressedPcm / AudioDecoderSyncCompressedPcm
//   G726            AudioEncoderSyncG726 / AudioDecoderSyncG726
//
// and answer an empty pointer for any other type.
//
// The compressed RTP sender makes its encoder, sets the packet size it can
// carry as maxEncodedLength of Opus and compressed-PCM parameters, calls
// Init, sets outputCallback, asks GetFrameLength and cuts its audio into
// frames of that length (AudioPartitionerPcm) whose callback calls Encode.
// The receiver makes its decoder, calls Init and then, per packet,
// GetPacketChannels, GetPacketSamples and Decode.
//
// Counts and offsets are sample frames at the stream's rate. Failures are
// values: Init answers false (the object stays usable for another Init),
// Encode and Decode answer 0 frames (the Opus decoder -1).
//
// Thread affinity: no lock. An object is used by one thread at a time (the RTP
// sender under its own lock); outputCallback runs on the thread that called
// Encode, before Encode returns.

#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "media/AlignedMemoryBuffer.h"
#include "media/AudioBuffer.h"
#include "media/AudioFormat.h"
#include "media/SampleCounter.h"

namespace media {

class IAudioStreamEncoderSync {
 public:
  // Called once for every packet made: the packet's bytes (inside the output
  // buffer given to Encode), its length and the frames it carries.
  using OutputCallback =
      std::function<void(unsigned char* data, unsigned long long bytes, const SampleCounter& samples)>;

  OutputCallback outputCallback;

  virtual ~IAudioStreamEncoderSync() = default;

  // Back to the state before Init.
  virtual void Terminate() = 0;
  // A new stream with the same configuration.
  virtual void Reset() = 0;
  // Destroys the codec instance.
  virtual void Close() = 0;
  // Configures the encoder for a format of its codec type; an earlier
  // instance is destroyed first. False when the format or its parameters are
  // not acceptable or the instance cannot be made.
  virtual bool Init(const AudioFormat& format) = 0;
  // Resets the codec's adaptive state, keeping the configuration.
  virtual void ResetCodecState() = 0;
  // The PCM sample types taken without conversion; empty for none.
  virtual std::span<const AudioCodecType> GetInputCodecTypes() const = 0;
  // Whether Encode can run on `in` from `offset`; prepares the conversion
  // buffer and the room in `out`.
  virtual bool PrepareEncode(const std::shared_ptr<AlignedMemoryBuffer>& out, const AudioBuffer& in,
                             const SampleCounter& offset) = 0;
  virtual std::optional<SampleCounter> GetFrameLength() const = 0;
  virtual std::optional<SampleCounter> GetLookahead() const = 0;
  // Encodes the frames of `in` from `offset` on into packets; answers the
  // frames consumed (0 when nothing was encoded).
  virtual SampleCounter Encode(const std::shared_ptr<AlignedMemoryBuffer>& out, const AudioBuffer& in,
                               const SampleCounter& offset) = 0;
  // The codec's result code; -1 when not supported.
  virtual int SetBitrate(int bitsPerSecond) = 0;
  // Bit/s; -1 when not supported.
  virtual int GetBitrate() const = 0;
  // One encoded frame's size in bytes as the codec expects it.
  virtual unsigned long long GetEncodedBytesPerFrame() const = 0;
  virtual IAudioStreamEncoderSync* GetInterface() { return this; }
};

class IAudioStreamDecoderSync {
 public:
  virtual ~IAudioStreamDecoderSync() = default;

  virtual void Terminate() = 0;
  virtual bool Init(const AudioFormat& format) = 0;
  // A new stream.
  virtual void Reset() = 0;
  // The PCM sample types written without conversion; empty for none.
  virtual std::span<const AudioCodecType> GetOutputCodecTypes() const = 0;
  // The frames a packet decodes to; for 0 bytes (a lost packet) the frames
  // that concealment produces. 0 for a packet that cannot be decoded.
  virtual SampleCounter GetPacketSamples(const unsigned char* data, size_t bytes) const = 0;
  virtual int GetPacketChannels(const unsigned char* data, size_t bytes) const = 0;
  virtual SampleCounter GetFrameLength() const = 0;
  // Decodes one packet into `out` from frame `offset` on; answers the frames
  // written. Never reads beyond the packet or writes beyond `out`.
  virtual SampleCounter Decode(const std::shared_ptr<AlignedMemoryBuffer>& packet, AudioBuffer& out,
                               const SampleCounter& offset) = 0;
  virtual IAudioStreamDecoderSync* GetInterface() { return this; }
};

// A new, not yet initialised encoder or decoder for the codec type; empty for
// a type without one.
std::shared_ptr<IAudioStreamEncoderSync> CreateAudioEncoderSync(AudioCodecType type);
std::shared_ptr<IAudioStreamDecoderSync> CreateAudioDecoderSync(AudioCodecType type);

}  // namespace media
