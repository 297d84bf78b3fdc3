// Arbitrary RTP packets through the receive path's packet renderers: the
// first five bytes choose the stream's codec (Opus, compressed PCM, G.726,
// other) and rate, channel count, protocol version, reorder window and
// compressed-PCM frame length; then packets follow, each as a 16-bit length
// and its bytes, a length of 0 standing for a packet reported missing.
// Every packet goes through the fragmented renderer, whose output for
// compressed PCM goes on through the missed-packets renderer. A frame
// assembled from fragments must fit the stream's largest payload and carry
// no extension bit; a failure must be a counted drop; a silence frame must
// cover 1 to one packet's frames.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "media/AudioCodecParameters.h"
#include "rtp/renderers/RtpFragmentedPacketRenderer.h"
#include "rtp/renderers/RtpMissedPacketsRenderer.h"
#include "sockets/RtpHeader.h"

namespace {

constexpr media::AudioCodecType kCodecs[] = {media::AudioCodecType::OPUS, media::AudioCodecType::CompressedPCM,
                                             media::AudioCodecType::G726, media::AudioCodecType::AC_OTHER};

// What the "decoder" answers for a packet: a few frames from its size.
media::SampleCounter Decoded(const Network::Packet& packet) {
  return media::SampleCounter(int64_t(packet.Size() % 400), 16000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  Network::RtpReceiverInfo settings;
  const media::AudioCodecType codec = kCodecs[data[0] % 4];
  std::shared_ptr<media::CodecParameters> params;
  if (codec == media::AudioCodecType::CompressedPCM) {
    auto pcm = std::make_shared<media::CompressedPcmAudioCodecParameters>();
    pcm->frameLengthMs = data[4] % 12;  // 0: packets without frames
    params = pcm;
  }
  settings.Format.Set(codec, data[0] & 0x80 ? 48000 : 16000, 1 + data[1] % 8, params);
  settings.ProtocolVersion = data[2] % 6;
  settings.ReorderWindow = data[3] % 8;
  const uint64_t limit = uint64_t(settings.GetMaxPayloadSize()) + Network::kRtpHeaderSize;
  const uint64_t packetFrames = settings.GetPacketSizeSamples().value_or(0);
  const bool withGaps = codec == media::AudioCodecType::CompressedPCM;

  Network::RtpFragmentedPacketRenderer fragments(settings);
  Network::RtpMissedPacketsRenderer gaps(settings);
  bool fromFragment = false;
  const Network::Packet* handedToGaps = nullptr;

  auto afterGaps = [&](std::unique_ptr<Network::Packet> packet) {
    if (packet.get() == handedToGaps) return Decoded(*packet);
    const uint8_t* p = packet->Data();
    if (packet->Size() != Network::RtpMissedPacketsRenderer::kSilenceFrameSize || (p[12] & 3) != 3 ||
        p[13] != uint8_t(settings.Format.GetNumChans())) {
      __builtin_trap();
    }
    const uint32_t frames = uint32_t(p[14]) << 8 | p[15];
    if (frames == 0 || frames > packetFrames) __builtin_trap();
    return media::SampleCounter(frames, 16000);
  };
  auto afterFragments = [&](std::unique_ptr<Network::Packet> packet) {
    if (!packet || packet->Size() < Network::kRtpHeaderSize) __builtin_trap();
    if (Network::RtpHeader::GetExtension(packet->Data()) != 0) __builtin_trap();
    if (fromFragment && packet->Size() > limit) __builtin_trap();
    if (!withGaps) return Decoded(*packet);
    handedToGaps = packet.get();
    ErrInfo ei = gaps.Process(std::move(packet));
    ei.SetChecked();
    return media::SampleCounter(0, 16000);
  };
  ErrInfo ready = fragments.Init(afterFragments);
  ErrInfo readyGaps = gaps.Init(afterGaps);
  if (!ready.IsOk() || !readyGaps.IsOk()) __builtin_trap();

  size_t pos = 5;
  while (pos + 2 <= size) {
    const size_t length = std::min<size_t>(size_t(data[pos]) | size_t(data[pos + 1]) << 8, size - pos - 2);
    pos += 2;
    std::unique_ptr<Network::Packet> packet;
    if (length > 0) {
      packet = Network::Packet::Create(length);
      packet->Append(data + pos, length);
    }
    pos += length;
    fromFragment = packet && packet->Size() >= Network::kRtpHeaderSize &&
                   Network::RtpHeader::GetExtension(packet->Data()) != 0;
    const uint64_t droppedBefore = fragments.GetDroppedFragments();
    ErrInfo ei = fragments.Process(std::move(packet));
    ei.SetChecked();
    if (ei.IsOk() != (fragments.GetDroppedFragments() == droppedBefore)) __builtin_trap();
  }
  return 0;
}
