/*
 * Pulls coded audio buffers from a source and hands out PCM blocks of a set length. The base class
 * owns the block, its timestamps and the end-of-stream state, and reaches the codec through
 * FeedInput, DecodeBlock, GetSupportedTypes and ResetDecoder, which the MPEG class supplies.
 * Samples are decoded in decodeType_, a type the codec can write, and converted to outputType_ on
 * delivery when the two differ. The formats are fixed by the first accepted audio buffer and hold
 * until a reset.
 */
#include "media/nodes/AudioDecoderMpeg1.h"

#include <stdexcept>

namespace media {

namespace {

// Bits of precision: a float type keeps 8 fewer than its width.
int32_t Precision(const PcmSampleInfo& info) { return info.bitsPerSample - (info.isFloat ? 8 : 0); }

// The order matters to ChooseDecodeType: the first entry is the fallback, and among several
// suitable entries the last one wins. Undefined ends the list.
constexpr AudioCodecType kMpegDecodeTypes[] = {AudioCodecType::PCM64Float, AudioCodecType::PCM32Float,
                                               AudioCodecType::PCM32Fixed, AudioCodecType::PCM16Fixed,
                                               AudioCodecType::Undefined};

}  // namespace

std::shared_ptr<AudioDecoderMpeg1> CreateAudioDecoderMpeg1() {
  auto node = std::make_shared<AudioDecoderMpeg1>();
  node->Reset();
  return node;
}

// An exact match is taken at once. Otherwise the last entry with the same layout and byte order
// and enough precision wins: for a 24-bit integer request that matches in both, 32-bit float
// qualifies with 32 - 8 = 24 bits, then 32-bit integer replaces it, and 16-bit fails. If nothing
// qualifies, the first entry is used whatever its layout. The list must hold at least one type
// before its end mark.
AudioCodecType AudioDecoderBase::ChooseDecodeType(AudioCodecType requested, const AudioCodecType* supported) {
  for (const AudioCodecType* t = supported; *t != AudioCodecType::Undefined; ++t)
    if (*t == requested) return requested;
  const PcmSampleInfo& r = GetPcmSampleInfo(requested);
  AudioCodecType pick = supported[0];
  for (const AudioCodecType* t = supported + 1; *t != AudioCodecType::Undefined; ++t) {
    const PcmSampleInfo& e = GetPcmSampleInfo(*t);
    if (e.isPlanar == r.isPlanar && e.isMsbFirst == r.isMsbFirst && (e.isFloat || !r.isFloat) &&
        Precision(e) >= r.bitsPerSample)
      pick = *t;
  }
  return pick;
}

AudioCodecType AudioDecoderBase::SetAudioType(AudioCodecType type, const MediaStreamDescPtr& stream) {
  // Undefined is a query: it changes nothing and answers the current output type for the node's
  // own stream.
  if (type == AudioCodecType::Undefined) return stream_.Is(stream) ? outputType_ : AudioCodecType::Undefined;
  // Once decodeFormat_ exists, blocks are laid out for the chosen type, so a change is refused
  // until a reset clears it.
  if (!IsPcmAudioCodec(type) || decodeFormat_ || !stream_.Accept(stream)) return AudioCodecType::Undefined;
  outputType_ = type;
  decodeType_ = ChooseDecodeType(type, GetSupportedTypes());
  return type;
}

// A length of zero or less, or a stream that is not accepted, leaves the setting alone; the answer
// is the length in force either way.
int64_t AudioDecoderBase::SetBufferLength(int64_t frames, const MediaStreamDescPtr& stream) {
  if (frames > 0 && stream_.Accept(stream)) blockFrames_ = frames;
  return blockFrames_;
}

void AudioDecoderBase::Reset() {
  source_.reset();
  decodeType_ = AudioCodecType::PCM32Float;
  outputType_ = AudioCodecType::PCM32Float;
  decodeFormat_.reset();
  outputFormat_.reset();
  block_.reset();
  stream_.Clear();
  blockFilled_ = 0;
  nextTimestamp_ = 0;
  ended_ = false;
  blockFrames_ = 4608;
}

// Keeps the source, the stream, the chosen types and the block length, unlike Reset. Dropping
// decodeFormat_ makes the next pull take rate, channels and start time from a fresh first buffer.
void AudioDecoderBase::ResetPosition() {
  decodeFormat_.reset();
  outputFormat_.reset();
  block_.reset();
  blockFilled_ = 0;
  nextTimestamp_ = 0;
  ended_ = false;
  ResetDecoder();
}

void AudioDecoderBase::SetSource(std::shared_ptr<IMediaSource> source) {
  // Setting the same source again must not lose the position or the partly filled block.
  if (source == source_) return;
  source_ = std::move(source);
  ResetPosition();
}

void AudioDecoderBase::SetStream(const MediaStreamDescPtr& stream, MediaType kind) {
  if (kind == MediaType::Audio) stream_.Set(stream);
}

// Runs until a block is full, the stream ends or a buffer arrives that is not for this node. Such
// a buffer is returned unchanged, while the partly filled block stays in place and the next call
// continues it.
MediaBuffer AudioDecoderBase::GetMediaData() {
  ended_ = false;
  if (!source_) return MediaBuffer();
  if (!decodeFormat_) {
    MediaBuffer first = source_->GetMediaData();
    if (!first.audio || !stream_.Accept(first.stream) || first.audio->GetChannelCount() == 0 ||
        first.audio->GetSampleRate() == 0) {
      // An empty buffer alone does not mean the end, as the source may just have nothing ready; it
      // must also report the end of its stream.
      ended_ = first.IsEmpty() && source_->IsEndOfStream();
      return first;
    }
    const uint32_t rate = first.audio->GetSampleRate(), channels = first.audio->GetChannelCount();
    decodeFormat_ = std::make_shared<AudioFormat>(decodeType_, rate, channels);
    outputFormat_.reset();
    // outputFormat_ stays null when no conversion is needed, which DeliverBlock relies on.
    if (outputType_ != decodeType_) outputFormat_ = std::make_shared<AudioFormat>(outputType_, rate, channels);
    nextTimestamp_ = uint64_t(first.audio->GetTimestamp().GetCount());
    FeedInput(*first.audio);
  }
  if (!block_) {
    block_ = AudioBuffer::CreateSized(decodeFormat_, uint64_t(blockFrames_));
    if (!block_) return MediaBuffer();
    block_->SetTimestamp(int64_t(nextTimestamp_));
    blockFilled_ = 0;
  }
  for (;;) {
    try {
      // Decoding comes before pulling, so input the codec already holds is used up first. If the
      // call throws, the addition does not happen and blockFilled_ still counts the frames of
      // earlier passes, which are then delivered.
      blockFilled_ += DecodeBlock(*block_, blockFilled_, blockFrames_ - blockFilled_, decodeType_);
    } catch (const std::exception&) {
      return DeliverBlock();
    }
    if (blockFilled_ >= blockFrames_) return DeliverBlock();
    MediaBuffer next = source_->GetMediaData();
    if (next.IsEmpty() && source_->IsEndOfStream()) {
      // The stream has ended and the codec has given all it could: what is
      // decoded goes out as a shorter last block.
      if (blockFilled_ > 0) return DeliverBlock();
      // The end is reported one call after the shorter last block, when nothing more could be
      // decoded.
      ended_ = true;
      return next;
    }
    if (!next.audio || !stream_.Accept(next.stream)) return next;
    FeedInput(*next.audio);
  }
}

MediaBuffer AudioDecoderBase::DeliverBlock() {
  // A block ended early holds only the frames decoded.
  block_->ResizeSamples(uint64_t(blockFilled_), false);
  // Time counts in frames and runs on from the first buffer's timestamp; later input timestamps
  // are not read. A block at 1000 with 4608 frames puts the next one at 5608.
  nextTimestamp_ = uint64_t(block_->GetTimestamp().GetCount() + blockFilled_);
  AudioBufferPtr out = block_;
  if (outputType_ != decodeType_ && outputFormat_) {
    out = AudioBuffer::CreateSized(outputFormat_, uint64_t(blockFilled_));
    if (out) {
      out->ConvertFrom(*block_);
      out->SetTimestamp(block_->GetTimestamp().GetCount());
    }
  }
  // Without conversion the caller now holds this same buffer, so the node must let go of it and
  // start a new one.
  block_.reset();
  blockFilled_ = 0;
  if (!out) return MediaBuffer();
  return MediaBuffer(std::move(out), VideoBufferPtr(), stream_.Get());
}

// --- MPEG ------------------------------------------------------------------------

void AudioDecoderMpeg1::ResetDecoder() {
  if (decoder_) decoder_->Reset(false);
}

const AudioCodecType* AudioDecoderMpeg1::GetSupportedTypes() const { return kMpegDecodeTypes; }

void AudioDecoderMpeg1::FeedInput(const AudioBuffer& audio) {
  const uint64_t bytes = audio.GetDataSize();
  // The decoder takes a 32-bit length, so larger buffers are skipped rather than cut by the cast.
  if (!decoder_ || audio.GetData() == nullptr || bytes == 0 || bytes > UINT32_MAX) return;
  decoder_->AddInput(audio.GetData(), uint32_t(bytes));
}

// Offset, count and result are in frames, while the decoder counts samples over all channels: 4608
// stereo frames make room for 9216 samples, and 2304 samples done are 1152 frames. A result of 0
// makes GetMediaData pull more input.
int64_t AudioDecoderMpeg1::DecodeBlock(AudioBuffer& block, int64_t offset, int64_t count, AudioCodecType type) {
  if (type != AudioCodecType::PCM16Fixed && type != AudioCodecType::PCM32Fixed && type != AudioCodecType::PCM32Float &&
      type != AudioCodecType::PCM64Float)
    throw std::invalid_argument("MPEG decoding cannot write this sample type");
  if (!decoder_ || count <= 0) return 0;
  const uint32_t channels = block.GetChannelCount();
  if (channels == 0) return 0;
  const AudioWriteRegion region = block.GetWriteRegion(uint64_t(offset), uint64_t(count));
  if (region.data == nullptr) return 0;
  const uint64_t room = uint64_t(count) * channels;
  if (room > UINT32_MAX) return 0;
  uint32_t done = 0, clipped = 0;
  MPEG::Status status = MPEG::Status::Fatal;
  switch (type) {
    case AudioCodecType::PCM16Fixed:
      // No input is passed here because FeedInput has already queued it in the decoder.
      status = decoder_->DecodeS16(nullptr, 0, reinterpret_cast<int16_t*>(region.data), uint32_t(room), &done, &clipped);
      break;
    case AudioCodecType::PCM32Fixed:
      status = decoder_->DecodeS32(nullptr, 0, reinterpret_cast<int32_t*>(region.data), uint32_t(room), &done, &clipped);
      break;
    case AudioCodecType::PCM32Float:
      status = decoder_->DecodeF32(nullptr, 0, reinterpret_cast<float*>(region.data), uint32_t(room), &done);
      break;
    // After the check at the top, only 64-bit float can arrive here.
    default:
      status = decoder_->DecodeF64(nullptr, 0, reinterpret_cast<double*>(region.data), uint32_t(room), &done);
      break;
  }
  // Any other status keeps its output, so a call that ran out of input part way still counts the
  // samples it wrote.
  if (status == MPEG::Status::Fatal || status == MPEG::Status::Error) return 0;
  return int64_t(done / channels);
}

}  // namespace media
