#include "rtp/renderers/RtpFragmentedPacketRenderer.h"

#include "core/FormatW.h"
#include "sockets/RtpHeader.h"

namespace Network {

namespace {

uint16_t ReadBigEndian16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

}  // namespace

RtpFragmentedPacketRenderer::RtpFragmentedPacketRenderer(const RtpTransportContext& settings)
    : context_(settings) {}

RtpFragmentedPacketRenderer::~RtpFragmentedPacketRenderer() = default;

void RtpFragmentedPacketRenderer::Reset() {
  frame_.reset();
  timestamp_ = 0;
  indexSum_ = 0;
}

ErrInfo RtpFragmentedPacketRenderer::Init(RtpPacketOutput output) {
  ERRINFO(ei);
  const std::wstring problem = PacketRendererInitProblem(L"RtpFragmentedPacketRenderer", context_.Format, output);
  if (!problem.empty()) return ei.SetAppError(problem);
  output_ = std::move(output);
  return ei;
}

ErrInfo RtpFragmentedPacketRenderer::Process(std::unique_ptr<Packet> packet) {
  ERRINFO(ei);
  if (!packet) {
    DropFrame();
    return ei;
  }
  if (!output_) return ei.SetAppError(L"RtpPacketRenderer: Can't process packet - not initialized yet");
  auto whole = Assemble(std::move(packet), ei);
  if (whole) output_(std::move(whole));
  return ei;
}

void RtpFragmentedPacketRenderer::DropFrame() {
  // The indexes of the dropped fragments go with their bytes, so that the
  // fragments still to come cannot complete a frame that lacks them.
  if (frame_) indexSum_ = 0;
  frame_.reset();
}

void RtpFragmentedPacketRenderer::Drop(ErrInfo& error, const std::wstring& reason) {
  DropFrame();
  dropped_.fetch_add(1);
  error.SetAppError(L"RtpFragmentedPacketRenderer: Can't process packet - " + reason);
}

std::unique_ptr<Packet> RtpFragmentedPacketRenderer::Assemble(std::unique_ptr<Packet> packet, ErrInfo& error) {
  if (packet->Size() < kRtpHeaderSize) {
    Drop(error, cmn::FormatW(L"%u bytes are no RTP packet", uint32_t(packet->Size())));
    return nullptr;
  }
  const uint8_t* header = packet->Data();
  if (RtpHeader::GetExtension(header) == 0) return packet;

  const uint32_t timestamp = RtpHeader::GetTimestamp(header);
  // Timestamps are compared modulo 2^32, so that frames go on assembling
  // across the wrap. A fragment of an older frame than the one in assembly
  // is late: it is left out rather than joined to the wrong frame.
  const int32_t age = RtpHeader::TimestampDistance(timestamp_, timestamp);
  if (age > 0) Reset();
  if (age < 0 && frame_) return nullptr;
  if (packet->Size() < kFragmentHeaderSize) {
    Drop(error, cmn::FormatW(L"a fragment of %u bytes has no fragment header", uint32_t(packet->Size())));
    return nullptr;
  }
  const uint32_t index = ReadBigEndian16(header + 16);
  const uint32_t count = ReadBigEndian16(header + 18);
  if (count == 0 || index >= count) {
    Drop(error, cmn::FormatW(L"fragment index %u of count %u", index, count));
    return nullptr;
  }
  const size_t capacity = size_t(context_.GetMaxPayloadSize()) + kRtpHeaderSize;
  const size_t share = packet->Size() - kFragmentHeaderSize;
  if (!frame_) {
    frame_ = Packet::Create(capacity);
    frame_->Append(header, kRtpHeaderSize);
    RtpHeader::SetExtension(frame_->Data(), 0);
    timestamp_ = timestamp;
  }
  if (share > capacity - frame_->Size()) {
    Drop(error, cmn::FormatW(L"the frame outgrows %u bytes", uint32_t(capacity)));
    return nullptr;
  }
  frame_->Append(header + kFragmentHeaderSize, share);
  indexSum_ += index + 1;
  if (index + 1 < count) return nullptr;

  // The last fragment: the frame is whole when every index came.
  if (indexSum_ == count * (count + 1) / 2) {
    indexSum_ = 0;
  } else {
    frame_->Resize(kRtpHeaderSize);
  }
  return std::move(frame_);
}

}  // namespace Network
