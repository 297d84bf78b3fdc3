#pragma once
// Network::RtpAudioPacketView: an audio buffer laid over the payload of one
// RTP packet (the bytes after the 12-byte fixed header), without copying, in
// the stream's format with a most-significant-byte-first PCM type replaced by
// its least-significant-byte-first twin: multi-byte samples travel least
// significant byte first. The one exception is kept for older peers: below
// payload-protocol version 2, interleaved 3-byte samples travel most
// significant byte first, so the packetizer and the depacketizer reverse
// them (Reverse24BitSamples).
//
// The view does not own the packet: it refers to the caller's holder, which
// must outlive it and keep the packet's size while the view lives. Only whole
// frames are laid over a PCM payload; a trailing partial frame is not read.
// A header-only packet gives a view without a buffer (HasAudio false).
//
// The interfaces IRtpAudioPacketizer and IRtpAudioDepacketizer are the faces
// the sender and the receiver use.
//
// Thread affinity: none; a view is used by the thread that holds its packet.

#include <cstdint>
#include <memory>

#include "media/AudioBuffer.h"
#include "sockets/Packet.h"
#include "vastrel_core/json/RtpIoInfo.h"

namespace Network {

class RtpAudioPacketView {
 public:
  RtpAudioPacketView(std::unique_ptr<Packet>& packet, const RtpTransportContext* settings);
  virtual ~RtpAudioPacketView();
  virtual bool HasAudio() const;

  const media::AudioBufferPtr& GetViewBuffer() const { return view_; }
  const media::AudioFormat& GetViewFormat() const { return *viewFormat_; }

 protected:
  // Whether the 24-bit byte order rule applies to this stream.
  bool NeedsSampleReversal() const;
  // Reverses the bytes of each 3-byte sample of frames [first, first + count)
  // of the view buffer when the rule applies.
  void Reverse24BitSamples(uint64_t firstFrame, uint64_t frames);
  // A PCM view format least significant byte first, at least 16 bits wide.
  bool IsWideLsbFirstPcm() const;

  std::unique_ptr<Packet>& packet_;
  const RtpTransportContext* settings_;
  std::shared_ptr<media::AudioFormat> viewFormat_;
  media::AudioBufferPtr view_;
};

class IRtpAudioPacketizer {
 public:
  virtual const RtpTransportContext* GetContext() const = 0;
  virtual uint64_t WriteRange(const media::AudioBuffer& source, uint64_t frames, uint64_t sourceOffset) = 0;
  virtual uint64_t Write(const media::AudioBuffer& source) = 0;
  virtual uint64_t WritePlanes(const float* const* planes, uint32_t channels, uint64_t frames,
                               uint64_t sourceOffset) = 0;

 protected:
  ~IRtpAudioPacketizer() = default;
};

class IRtpAudioDepacketizer {
 public:
  virtual ~IRtpAudioDepacketizer() = default;
  virtual const RtpTransportContext* GetContext() const = 0;
  virtual uint32_t GetChannelCount() const = 0;
  virtual uint64_t GetFrameCount() const = 0;
  // Up to `frames` frames from `sourceOffset` as float, one array per
  // channel, written from `targetOffset` on; answers the frames read.
  virtual uint64_t ReadPlanes(float* const* planes, uint64_t frames, uint64_t sourceOffset,
                              uint64_t targetOffset) = 0;
  virtual uint64_t ReadInto(media::AudioBuffer& target, uint64_t frames, uint64_t sourceOffset,
                            uint64_t targetOffset) = 0;
  // One channel's frames as float; `frames` 0 reads to the end. Answers the
  // frames read.
  virtual uint64_t ReadChannel(float* out, uint32_t channel, uint64_t firstFrame, uint64_t frames) {
    (void)out, (void)channel, (void)firstFrame, (void)frames;
    return 0;
  }
};

}  // namespace Network
