#pragma once
// Network::RtpAudioSenderCompressed: the RTP sender of encoded streams
// (MP2, MP3, AAC, AC3, Opus, compressed PCM, G.726, other). The incoming PCM
// is cut into the encoder's frames (a partitioner over 32-bit float), each
// frame is encoded and every encoded frame leaves as one RTP packet, or, when
// it does not fit one UDP datagram, as a series of fragments:
//
//   bytes 0-11   RTP fixed header with the extension bit set; every fragment
//                of a frame has the frame's timestamp and its own number
//   bytes 12-15  00 01 00 00 (an extension header: profile 1, length 0)
//   bytes 16-17  fragment index, big-endian
//   bytes 18-19  fragment count = frame bytes / 1452 + 1, big-endian
//   bytes 20-    up to 1452 bytes of the frame, in order
//
// A frame of S bytes is one packet when S + 12 <= 1472 or the stream goes
// through a packet pipe. Destinations, numbering, distortion and statistics
// are the base's.
//
// Life cycle: Init (re)creates encoder, output buffer and partitioner;
// Deinit releases them, and input pushed afterwards is ignored. A failed
// Init names what is missing and may leave an encoder of the attempt until
// the next Init or Deinit.
//
// Thread affinity: the pushing thread (capture, processing or the channels
// renderer's sync thread) runs the partitioner, which serialises input under
// its own lock and calls the encoder under the encoding lock; the encoder's
// output goes through the base's send lock. Lock order: partitioner,
// encoding, send. Init and Deinit never overlap the pushes.

#include <memory>
#include <mutex>

#include "media/codecs/AudioCodecSync.h"
#include "media/codecs/AudioPartitionerPcm.h"
#include "rtp/send/RtpAudioSenderBase.h"

namespace Network {

class RtpAudioSenderCompressed : public RtpAudioSenderBase {
 public:
  // Frame bytes a fragment carries at most, and a datagram's size.
  static constexpr uint64_t kFragmentPayload = 1452;
  static constexpr uint64_t kDatagramBytes = 1472;

  RtpAudioSenderCompressed(metrics::Registry* registry, const metrics::LabelSet& labels, const std::wstring& name,
                           INetManager* netManager);
  ~RtpAudioSenderCompressed() override;

  ErrInfo Init(const RtpSenderInfo& settings) override;
  void Deinit() override;

 protected:
  void _newPacket(std::unique_ptr<Packet>& packet, uint64_t bytes) override;
  void _sendRaw(const std::vector<float*>& channels, const media::SampleCounter& frames) override;
  void _send(const media::AudioBuffer& buffer) override;
  // The encoder's output: one encoded frame of `frames` frames, sent whole or
  // in fragments.
  void _sendEncoded(const uint8_t* data, uint64_t size, const media::SampleCounter& frames);

 private:
  ErrInfo _initEncoder(const media::AudioFormat& format);
  void _encodeFrame(const media::AudioBuffer& frame, const media::SampleCounter& position);
  int64_t InputMicroseconds(int64_t frames) const;

  std::shared_ptr<media::IAudioStreamEncoderSync> encoder_;
  std::unique_ptr<media::AudioPartitionerPcm> partitioner_;
  media::AudioBufferPtr outputBuffer_;
  // The packet last sent as a copy, filled again for the next one (under
  // the encoding lock: the encoder's output callback sends).
  std::unique_ptr<Packet> packet_;
  std::mutex encodeMutex_;
};

}  // namespace Network
