/*
 * Tracks where the stream's time line should continue and fills the distance to the next packet
 * with silence before delivering it. expected_ and expectedKnown_ are the stream state kept
 * between Process calls: each delivered packet sets them, and Reset clears the flag. Init must
 * succeed first, since Process refuses packets without output_.
 */
#include "rtp/renderers/RtpMissedPacketsRenderer.h"

#include <algorithm>

#include "core/FormatW.h"
#include "media/AudioCodecParameters.h"
#include "media/codecs/CompressedPcmPacket.h"
#include "sockets/RtpHeader.h"

namespace Network {

namespace {

// The silence header holds a 16-bit frame count.
constexpr uint64_t kMaxSilenceFrames = 0xFFFF;

}  // namespace

RtpMissedPacketsRenderer::RtpMissedPacketsRenderer(const RtpReceiverInfo& settings)
    : context_(settings), gapFactor_(2 * settings.ReorderWindow) {}

RtpMissedPacketsRenderer::~RtpMissedPacketsRenderer() = default;

// expected_ may keep its old value, because it is read only while the flag is set. The output
// function stays, so no new Init is needed.
void RtpMissedPacketsRenderer::Reset() { expectedKnown_ = false; }

ErrInfo RtpMissedPacketsRenderer::Init(RtpPacketOutput output) {
  ERRINFO(ei);
  const std::wstring problem = PacketRendererInitProblem(L"RtpMissedPacketsRenderer", context_.Format, output);
  if (!problem.empty()) return ei.SetAppError(problem);
  output_ = std::move(output);
  return ei;
}

std::unique_ptr<Packet> RtpMissedPacketsRenderer::MakeSilenceFrame(uint32_t frames) const {
  auto packet = Packet::Create(kSilenceFrameSize);
  packet->Resize(kSilenceFrameSize);
  uint8_t* data = packet->Data();
  RtpHeader::Init(data, 2);
  RtpHeader::SetPayloadType(data, Rtp::PayloadTypeForFormat(context_.Format, context_.ProtocolVersion));
  media::AudioCodecType pcmType = media::AudioCodecType::Undefined;
  const auto params = context_.Format.GetCodecParameters();
  if (params && params->AsCompressedPcm()) pcmType = params->AsCompressedPcm()->pcmCodecType;
  media::WriteCompressedPcmHeader(data + kRtpHeaderSize, pcmType, context_.Format.GetNumChans(), frames);
  return packet;
}

ErrInfo RtpMissedPacketsRenderer::Process(std::unique_ptr<Packet> packet) {
  ERRINFO(ei);
  // Nothing to do for a missing packet: the next real one shows the gap in its timestamp.
  if (!packet) return ei;
  if (!output_) return ei.SetAppError(L"RtpPacketRenderer: Can't process packet - not initialized yet");
  if (packet->Size() < kRtpHeaderSize) {
    return ei.SetAppError(cmn::FormatW(L"RtpMissedPacketsRenderer: Can't process packet - %u bytes are no RTP packet",
                                       uint32_t(packet->Size())));
  }
  const uint32_t timestamp = RtpHeader::GetTimestamp(packet->Data());
  if (expectedKnown_) {
    const std::optional<uint64_t> packetFrames = context_.GetPacketSizeSamples();
    // Unsigned subtraction carries across the wrap: expected 0xFFFFFFF0 and timestamp 0x90 give
    // 160.
    uint32_t gap = timestamp - expected_;
    if (!packetFrames) {
      ei.SetAppError(L"Couldn't calculate frame size, RtpContext is corrupted");
    } else if (uint64_t(gap) > uint64_t(gapFactor_) * *packetFrames) {
      ei.SetAppError(cmn::FormatW(L"Too many missed samples: %u", gap));
    } else {
      // A packet size of 0 never reaches the loop with a gap to fill, since the limit above is
      // then 0 too; a zero step would not end.
      const uint64_t step = std::min(*packetFrames, kMaxSilenceFrames);
      // With 160-frame packets, a gap of 400 goes out as 160, 160 and 80.
      while (gap > 0) {
        const auto frames = uint32_t(std::min<uint64_t>(step, gap));
        output_(MakeSilenceFrame(frames));
        gap -= frames;
      }
    }
  }
  const media::SampleCounter decoded = output_(std::move(packet));
  expected_ = timestamp + uint32_t(decoded.GetCount());
  expectedKnown_ = true;
  return ei;
}

}  // namespace Network
