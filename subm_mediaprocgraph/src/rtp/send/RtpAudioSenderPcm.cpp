/*
 * Packs PCM input straight into RTP packets. _send and _sendRaw differ only in how their source is
 * read: each gives Packetize a small writer function, and Packetize fills packet_ through
 * packetizer_, sends it when full and goes on with the rest of the input. Packet, packetizer and
 * packetFrames_ belong together, outlive the call while a packet is part full, and are guarded by
 * packetMutex_.
 */
#include "rtp/send/RtpAudioSenderPcm.h"

#include <algorithm>

#include "sockets/RtpHeader.h"

namespace Network {

namespace {

// Multiplies first to keep the precision: 480 frames at 48000 Hz are 10000 microseconds.
int64_t InputMicroseconds(int64_t frames, uint32_t rate) {
  return rate == 0 ? 0 : frames * 1000000 / static_cast<int64_t>(rate);
}

}  // namespace

RtpAudioSenderPcm::RtpAudioSenderPcm(metrics::Registry* registry, const metrics::LabelSet& labels,
                                     const std::wstring& name, INetManager* netManager)
    : RtpAudioSenderBase(registry, labels, name, netManager) {}

// The renderer's clock calls _send: it stops before this part goes.
RtpAudioSenderPcm::~RtpAudioSenderPcm() { ReleaseChannelsRenderer(); }

ErrInfo RtpAudioSenderPcm::Init(const RtpSenderInfo& settings) {
  ERRINFO(ei);
  if (!media::IsPcmAudioCodec(settings.Format.GetCodecType())) {
    return ei.SetAppError(L"Can't init RtpAudioSenderPcm with the following codec: " + settings.Format.ToString());
  }
  {
    // Packet and view were laid out for the earlier settings.
    std::lock_guard<std::mutex> lock(packetMutex_);
    // The packetizer goes first, being a view into the packet.
    packetizer_.reset();
    packet_.reset();
  }
  ErrInfo base = RtpAudioSenderBase::Init(settings);
  if (!base.IsOk()) return base;
  // Follows the base Init, as the clock it starts leads to _send, which reads settings_.
  ErrInfo rendering = StartChannelsRenderer();
  if (!rendering.IsOk()) return rendering;
  return ei;
}

void RtpAudioSenderPcm::_newPacket(std::unique_ptr<Packet>& packet, uint64_t bytes) {
  PreparePacket(packet, bytes, Rtp::PayloadTypeForFormat(settings_.Format, settings_.ProtocolVersion));
}

void RtpAudioSenderPcm::_send(const media::AudioBuffer& buffer) {
  OnInputStart();
  const uint64_t frames = buffer.GetSampleCount();
  // A lambda without captures converts to the plain Writer pointer; the buffer travels as the
  // untyped input and is read only during this call.
  Packetize(frames, &buffer, [](const void* input, RtpAudioPacketizerPcm& packetizer, uint64_t count,
                                uint64_t offset) {
    return packetizer.WriteRange(*static_cast<const media::AudioBuffer*>(input), count, offset);
  });
  OnInputEnd(InputMicroseconds(static_cast<int64_t>(frames), settings_.Format.GetSampleFreq()));
}

void RtpAudioSenderPcm::_sendRaw(const std::vector<float*>& channels, const media::SampleCounter& frames) {
  OnInputStart();
  const int64_t count = std::max<int64_t>(frames.GetCount(), 0);
  const bool usable = settings_.Format.IsPcm() && channels.size() == settings_.Format.GetNumChans() &&
                      std::none_of(channels.begin(), channels.end(), [](const float* p) { return p == nullptr; });
  if (!usable) {
    // Counts calls, not frames, and an empty call is no drop.
    if (count > 0) droppedInputs_.fetch_add(1);
  } else {
    Packetize(static_cast<uint64_t>(count), &channels,
              [](const void* input, RtpAudioPacketizerPcm& packetizer, uint64_t n, uint64_t offset) {
                const auto& planes = *static_cast<const std::vector<float*>*>(input);
                return packetizer.WritePlanes(planes.data(), static_cast<uint32_t>(planes.size()), n, offset);
              });
  }
  OnInputEnd(InputMicroseconds(count, settings_.Format.GetSampleFreq()));
}

void RtpAudioSenderPcm::Packetize(uint64_t inputFrames, const void* input, Writer writer) {
  const media::AudioFormat& format = settings_.Format;
  const uint64_t channels = format.GetNumChans();
  if (channels == 0 || !format.IsPcm()) return;
  const uint64_t frameBytes = channels * static_cast<uint64_t>(format.GetSampleInfo().bytesPerSample);
  // Integer division admits whole frames only: stereo 24-bit takes 6 bytes a frame, so a payload
  // limit of 1000 bytes allows 166 frames.
  const uint64_t limit = settings_.GetMaxPayloadSize() / frameBytes;
  uint64_t perPacket = settings_.GetPacketSizeSamples().value_or(inputFrames);
  perPacket = std::min(perPacket, limit);

  uint64_t consumed = 0;
  uint64_t remaining = inputFrames;
  while (remaining > 0) {
    // Held for one pass at a time; progress through the input is kept in locals.
    std::lock_guard<std::mutex> lock(packetMutex_);
    // A kept packet that nothing was written to yet serves only the same
    // frame count.
    if (packetizer_ && packetizer_->GetFillPosition() == 0 && packetFrames_ != perPacket) {
      packetizer_.reset();
      packet_.reset();
    }
    if (!packetizer_) {
      // Not even one frame fits the payload, so there is no packet to make.
      if (perPacket == 0) return;
      _newPacket(packet_, frameBytes * perPacket + kRtpHeaderSize);
      packetizer_ = std::make_unique<RtpAudioPacketizerPcm>(packet_, &settings_);
      packetFrames_ = perPacket;
    }
    // A packet begun by an earlier call keeps its own frame count: it is
    // filled to that and sent, whatever this call's count.
    const uint64_t count = std::min(packetizer_->GetRoom(), remaining);
    OnEncodeStart();
    const uint64_t written = count == 0 ? 0 : writer(input, *packetizer_, count, consumed);
    OnEncodeEnd();
    consumed += written;
    remaining -= written;
    if (packetizer_->GetFillPosition() >= packetFrames_) {
      _sendPacket(packet_);
      // A packet that stayed here is refilled through the same view; one that was taken over
      // leaves the view without its packet, so both are made anew.
      if (packet_) {
        packetizer_->Rewind();
      } else {
        packetizer_.reset();
      }
      // Follows the send, because _sendPacket writes the timestamp that belongs to the packet's
      // first frame.
      AdvanceTimestamp(packetFrames_);
    }
    if (written == 0) return;
  }
}

}  // namespace Network
