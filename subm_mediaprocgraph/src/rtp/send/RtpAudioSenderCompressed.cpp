/*
 * Turns PCM input into encoded RTP packets through a chain of callbacks that runs on the caller's
 * thread. _send and _sendRaw push samples into the partitioner, which calls _encodeFrame for each
 * encoder frame; the encoder answers through its output callback into _sendEncoded, which fills
 * packet_ and passes it to the base. One push can therefore send nothing, one packet or several.
 * The chain is built from the encoder back to the input and taken down from the input side, since
 * both callbacks hold a bare this.
 */
#include "rtp/send/RtpAudioSenderCompressed.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "core/FormatW.h"
#include "core/TextConv.h"
#include "media/AudioCodecParameters.h"
#include "media/CodecParameters.h"
#include "sockets/RtpHeader.h"

namespace Network {

namespace {

// Stores the low 16 bits, high byte first: 0x0123 becomes 01 23. Higher bits are lost, so callers
// keep the value at or below 0xFFFF.
void PutBigEndian16(uint8_t* p, uint64_t value) {
  p[0] = uint8_t((value >> 8) & 0xFF);
  p[1] = uint8_t(value & 0xFF);
}

// The extension header of every fragment: profile 1, length 0.
constexpr uint8_t kFragmentExtension[4] = {0x00, 0x01, 0x00, 0x00};
// The 8 bytes are the 4 extension bytes, a 2-byte index and a 2-byte count. With the 12-byte RTP
// header that makes 20, and 20 + 1452 fills the 1472-byte datagram exactly.
constexpr uint64_t kFragmentHeaderBytes = kRtpHeaderSize + 8;

}  // namespace

RtpAudioSenderCompressed::RtpAudioSenderCompressed(metrics::Registry* registry, const metrics::LabelSet& labels,
                                                   const std::wstring& name, INetManager* netManager)
    : RtpAudioSenderBase(registry, labels, name, netManager), outputBuffer_(media::AudioBuffer::CreateNull()) {}

// The channels renderer's clock calls _send: it stops before this part goes.
RtpAudioSenderCompressed::~RtpAudioSenderCompressed() {
  ReleaseChannelsRenderer();
  // The partitioner goes before the encoder because its callback leads there.
  partitioner_.reset();
  if (encoder_) encoder_->Terminate();
}

ErrInfo RtpAudioSenderCompressed::Init(const RtpSenderInfo& settings) {
  ERRINFO(ei);
  // Both codec checks come before the base is touched, so settings with a wrong codec leave the
  // current configuration as it was.
  const media::AudioCodecType codec = settings.Format.GetCodecType();
  if (!media::IsValidAudioCodec(codec)) {
    return ei.SetAppError(L"Can't initialize RtpAudioSender: audio format is invalid");
  }
  if (!media::IsCompressedAudioCodec(codec)) {
    return ei.SetAppError(L"Can't init RtpAudioSenderCompressed with the following codec: " +
                          settings.Format.ToString());
  }
  // Has to precede _initEncoder, which reads the payload limit from the settings_ that the base
  // fills in.
  ErrInfo base = RtpAudioSenderBase::Init(settings);
  if (!base.IsOk()) return base;
  ErrInfo encoder = _initEncoder(settings.Format);
  if (!encoder.IsOk()) return encoder;
  // Comes last because the renderer's clock may push input as soon as it runs, and that input
  // needs both encoder and partitioner.
  ErrInfo rendering = StartChannelsRenderer();
  if (!rendering.IsOk()) return rendering;
  return ei;
}

ErrInfo RtpAudioSenderCompressed::_initEncoder(const media::AudioFormat& format) {
  ERRINFO(ei);
  if (!format.IsValid() || !format.IsCompressed()) {
    return ei.SetAppError(L"Can't initialize encoder with non-compressed format");
  }
  if (!format.GetCodecParameters()) {
    return ei.SetAppError(L"Can't get codec parameters from compressed audio format.");
  }
  const media::AudioCodecType codec = format.GetCodecType();
  const std::wstring codecName = media::AudioCodecTypeName(codec);
  try {
    if (encoder_) encoder_->Terminate();
    encoder_ = media::CreateAudioEncoderSync(codec);
    const std::shared_ptr<media::AudioFormat> copy = media::AudioFormat::MakeShared(format);
    const std::shared_ptr<media::CodecParameters> params = copy->GetCodecParameters();
    // The encoder keeps every encoded frame within what the stream may send.
    if (media::OpusAudioCodecParameters* opus = params ? params->AsOpus() : nullptr) {
      opus->maxEncodedLength = settings_.GetMaxPayloadSize();
    } else if (media::CompressedPcmAudioCodecParameters* pcm = params ? params->AsCompressedPcm() : nullptr) {
      pcm->maxEncodedLength = settings_.GetMaxPayloadSize();
    }
    if (!encoder_) return ei.SetAppError(L"Encoder of requested type was not created: " + codecName);
    if (!encoder_->Init(*copy)) {
      WriteLog(log_, 0,
               cmn::FormatW(L"RtpAudioSender \"%ls\": Init: Encoder %ls setup failed", senderName_, codecName));
      return ei.SetAppError(cmn::FormatW(L"Init: Encoder %ls setup failed", codecName));
    }
    // Set only once the encoder has initialised. It captures this, so the encoder must not deliver
    // after this object is gone.
    encoder_->outputCallback = [this](unsigned char* data, unsigned long long bytes,
                                      const media::SampleCounter& frames) { _sendEncoded(data, bytes, frames); };
  } catch (const std::exception& e) {
    return ei.SetAppError(cmn::Utf8ToWide(e.what()));
  }

  media::AudioFormat floatFormat(media::AudioCodecType::PCM32Float, format.GetSampleFreq(), format.GetNumChans());
  const std::optional<media::SampleCounter> frameLength = encoder_->GetFrameLength();
  // Encoders that cut frames themselves (MPEG-1) report none: no partitioner
  // can feed them.
  if (!frameLength || frameLength->GetCount() <= 0) {
    return ei.SetAppError(cmn::FormatW(L"Init: Encoder %ls reports no frame length", codecName));
  }
  // A starting size only: _encodeFrame replaces the buffer when a frame may need more.
  outputBuffer_ = media::AudioBuffer::CreateForFormatWithBytes(format, settings_.GetMaxPayloadSize());
  // Built last, because _send and _sendRaw take a set partitioner_ as the sign that input can be
  // processed.
  partitioner_ = std::make_unique<media::AudioPartitionerPcm>(floatFormat, *frameLength);
  partitioner_->frameCallback = [this](const media::AudioBuffer& frame, const media::SampleCounter& position) {
    _encodeFrame(frame, position);
  };
  return ei;
}

void RtpAudioSenderCompressed::Deinit() {
  ReleaseChannelsRenderer();
  {
    std::lock_guard<std::mutex> lock(encodeMutex_);
    outputBuffer_ = media::AudioBuffer::CreateNull();
  }
  // Input is cut off before the encoder goes: without a partitioner, later pushes return at once.
  partitioner_.reset();
  encoder_.reset();
  RtpAudioSenderBase::Deinit();
}

void RtpAudioSenderCompressed::_newPacket(std::unique_ptr<Packet>& packet, uint64_t bytes) {
  uint8_t pt = Rtp::PayloadTypeForFormat(settings_.Format, settings_.ProtocolVersion);
  // Streams without a payload type of their own (G.726 from version 5 on)
  // travel under the configured one.
  if (pt == 0 && settings_.ProtocolVersion >= 5) pt = uint8_t(settings_.PayloadTypeOverride.value_or(0));
  // Room for a whole datagram, so that a kept packet serves every size.
  if (!packet) packet = Packet::Create(std::max(bytes, kDatagramBytes));
  PreparePacket(packet, bytes, pt);
}

// Duration of the input for the statistics. Multiplying before dividing keeps the precision: 1152
// frames at 48000 Hz give 24000 microseconds. A rate of 0 gives 0 instead of a division by zero.
int64_t RtpAudioSenderCompressed::InputMicroseconds(int64_t frames) const {
  const uint32_t rate = settings_.Format.GetSampleFreq();
  return rate == 0 ? 0 : frames * 1000000 / int64_t(rate);
}

void RtpAudioSenderCompressed::_sendRaw(const std::vector<float*>& channels, const media::SampleCounter& frames) {
  if (!partitioner_) return;
  OnInputStart();
  // The partitioner reads one array per channel of its format: a call with
  // fewer arrays (or a missing one) would send it past the caller's.
  const bool usable = channels.size() == settings_.Format.GetNumChans() &&
                      std::none_of(channels.begin(), channels.end(), [](const float* p) { return p == nullptr; });
  if (usable) partitioner_->PutFromSource(channels.data(), frames);
  // Reported for skipped input too, so that the OnInputStart above has its end; a negative count
  // becomes 0.
  OnInputEnd(InputMicroseconds(std::max<int64_t>(frames.GetCount(), 0)));
}

void RtpAudioSenderCompressed::_send(const media::AudioBuffer& buffer) {
  if (!partitioner_) return;
  OnInputStart();
  partitioner_->Put(buffer);
  OnInputEnd(InputMicroseconds(int64_t(buffer.GetSampleCount())));
}

void RtpAudioSenderCompressed::_encodeFrame(const media::AudioBuffer& frame, const media::SampleCounter& position) {
  if (!encoder_) return;
  OnEncodeStart();
  {
    std::lock_guard<std::mutex> lock(encodeMutex_);
    // One and a half times the encoder's own figure leaves headroom, and the payload limit is the
    // floor. With a limit of 1440, 1200 bytes per frame ask for 1800 and 800 bytes ask for 1440.
    const uint64_t needed =
        std::max<uint64_t>(encoder_->GetEncodedBytesPerFrame() * 3 / 2, settings_.GetMaxPayloadSize());
    // The buffer is replaced only when absent or too small, so it is reused from frame to frame.
    if (!outputBuffer_ || !outputBuffer_->GetMemory() || outputBuffer_->GetDataCapacity() < needed) {
      outputBuffer_ = media::AudioBuffer::CreateForFormatWithBytes(settings_.Format, needed);
    }
    // The output callback sends from inside this call, so encodeMutex_ also guards packet_.
    if (outputBuffer_ && outputBuffer_->GetMemory()) encoder_->Encode(outputBuffer_->GetMemory(), frame, position);
  }
  OnEncodeEnd();
}

void RtpAudioSenderCompressed::_sendEncoded(const uint8_t* data, uint64_t size, const media::SampleCounter& frames) {
  if (data == nullptr || size == 0) return;
  OnSendStart();
  // With 12 header bytes a frame of 1460 bytes still goes whole and one of 1461 is split, unless a
  // pipe carries the stream.
  if (size + kRtpHeaderSize <= kDatagramBytes || settings_.PipeManager != nullptr) {
    _newPacket(packet_, size + kRtpHeaderSize);
    // A kept packet may last have carried a fragment, whose extension bit must not remain.
    RtpHeader::SetExtension(packet_->Data(), 0);
    std::memcpy(packet_->Data() + kRtpHeaderSize, data, size);
    _sendPacket(packet_);
  } else {
    // 3000 bytes give 3000 / 1452 + 1 = 3 fragments of 1452, 1452 and 96 bytes. An exact multiple
    // ends in an empty fragment: 2904 bytes also give 3, the last with n = 0. The offset never
    // passes size, so the subtraction below cannot wrap.
    const uint64_t count = size / kFragmentPayload + 1;
    // The count travels in 16 bits; the encoder's output is bounded far
    // below that, but a frame that could not be described is not sent.
    if (count <= 0xFFFF) {
      for (uint64_t index = 0; index < count; ++index) {
        const uint64_t offset = kFragmentPayload * index;
        const uint64_t n = std::min(kFragmentPayload, size - offset);
        // Asked for again in every pass, since _sendPacket may have taken the packet. It starts at
        // full size and is cut to the bytes used once filled, 20 + 96 = 116 for the last one of
        // 3000 bytes.
        _newPacket(packet_, kDatagramBytes);
        uint8_t* bytes = packet_->Data();
        RtpHeader::SetExtension(bytes, 1);
        std::memcpy(bytes + kRtpHeaderSize, kFragmentExtension, sizeof kFragmentExtension);
        PutBigEndian16(bytes + 16, index);
        PutBigEndian16(bytes + 18, count);
        if (n > 0) std::memcpy(bytes + kFragmentHeaderBytes, data + offset, n);
        packet_->Resize(kFragmentHeaderBytes + n);
        _sendPacket(packet_);
      }
    }
  }
  // Counted once per encoded frame, by its bytes without headers, however many fragments it took.
  OnPacketSent(int64_t(size));
  // Moves on only after the last packet, so that all fragments carry the same timestamp; an
  // encoded frame of 960 frames adds 960.
  AdvanceTimestamp(uint64_t(std::max<int64_t>(frames.GetCount(), 0)));
}

}  // namespace Network
