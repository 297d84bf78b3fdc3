/*
 * Implements the PCM and MPEG readers behind a WAVE file, plus the shared steps for adding and
 * finding its stream. Each Init checks the header's values, works out the stream's length and ends
 * in AddStream, which stores the index that Stream() needs. The PCM part computes byte offsets and
 * reads the file itself, keeping position_ beside the stream's own read position. The MPEG part
 * leaves framing and position to its parser and copies the parser's position to the stream after a
 * read. Seeks here move only the part; the file object updates the stream's position afterwards.
 */
#include "media/files/RiffWaveCodecParts.h"

#include <algorithm>
#include <limits>

#include "media/files/RiffWaveAudioFile.h"

namespace media {

// --- common ---------------------------------------------------------------------------

bool RiffWaveCodecSpecificPart::AddStream(const std::shared_ptr<AudioFormat>& format, uint64_t length) {
  streamIndex_ = file_->AddAudioStream(format);
  if (streamIndex_ < 0) return false;
  // The channel can be looked up only once streamIndex_ is set, so the length is filled in after
  // the stream is added.
  Stream()->OriginLength() = SampleCounter(int64_t(length), format->GetSampleFreq());
  return true;
}

_MediaFile_AudioChannel_Impl* RiffWaveCodecSpecificPart::Stream() {
  return streamIndex_ < 0 ? nullptr : file_->AudioChannel(uint64_t(streamIndex_));
}

uint64_t RiffWaveCodecSpecificPart::ReadLength(const _MediaFile_AudioChannel_Impl& stream) const {
  // Friendship with RiffWaveAudioFile belongs to the base class and is not inherited, so derived
  // parts reach the file's steps through helpers like this.
  return file_->ReadLengthOf(stream);
}

// --- PCM ------------------------------------------------------------------------------

bool RiffWavePcmSpecificPart::Init() {
  const RIFF::WaveFileHeader& header = file_->GetHeader();
  sampleRate_ = header.GetSampleRate();
  channels_ = header.GetChannels();
  frameSize_ = header.GetBytesPerFrame();
  position_ = 0;
  if (sampleRate_ == 0 || channels_ == 0 || frameSize_ == 0) return false;
  // The division drops a partial frame at the end: 1003 bytes of 4-byte frames make 250 frames.
  // The zero check above must come first.
  totalFrames_ = file_->GetDataSize() / frameSize_;
  const int32_t bits = header.GetBitsPerSample();
  // Bits are rounded up to whole bytes per sample, so 16 bits take 2 bytes and 24 take 3.
  sample_ = PcmSampleInfo{bits, (bits + 7) / 8, uint8_t(header.IsFloat() ? 1 : 0), 0, 0};
  const AudioCodecType type = PcmCodecTypeFromSampleInfo(sample_);
  if (type == AudioCodecType::Undefined) return false;
  return AddStream(std::make_shared<AudioFormat>(type, sampleRate_, channels_), totalFrames_);
}

AudioBufferPtr RiffWavePcmSpecificPart::ReadNext() {
  _MediaFile_AudioChannel_Impl* stream = Stream();
  if (!file_->IsOpen() || stream == nullptr || !stream->GetOriginFormat()) return AudioBufferPtr();
  const int64_t remaining = stream->OriginLength().GetCount() - stream->OriginReadPosition().GetCount();
  if (remaining <= 0) return AudioBufferPtr();
  // One read moves at most what a 32-bit size can say.
  const uint64_t most = std::numeric_limits<uint32_t>::max() / frameSize_;
  const uint64_t frames = std::min({uint64_t(remaining), ReadLength(*stream), most});
  AudioBufferPtr buffer = AudioBuffer::CreateSized(stream->GetOriginFormat(), frames);
  if (!buffer || buffer->GetData() == nullptr) return AudioBufferPtr();
  uint32_t got = 0;
  bool ok = false;
  {
    FileReaderLock lock(*file_);
    // The offset is computed afresh from position_, so a read does not depend on where the shared
    // file position was left. With data at 44, frame 100 of 4 bytes starts at 444.
    ok = file_->Seek(int64_t(file_->GetDataOffset() + position_ * frameSize_), 0, nullptr) &&
         file_->Read(buffer->GetData(), uint32_t(frames * frameSize_), &got);
  }
  // The file may have shrunk since it was opened: hand out the whole frames
  // that came.
  const uint64_t delivered = got / frameSize_;
  if (!ok || delivered == 0) return AudioBufferPtr();
  if (delivered < frames && !buffer->ResizeSamples(delivered, true)) return AudioBufferPtr();
  // The timestamp is the buffer's first frame, so it must be taken before the read position
  // advances.
  buffer->SetTimestamp(stream->OriginReadPosition().GetCount());
  stream->OriginReadPosition().SetCount(stream->OriginReadPosition().GetCount() + int64_t(delivered));
  position_ += delivered;
  return buffer;
}

bool RiffWavePcmSpecificPart::Seek(uint64_t frame) {
  // The last valid target is totalFrames_ - 1; a seek to the very end is refused.
  if (!file_->IsOpen() || frameSize_ == 0 || frame >= totalFrames_) return false;
  position_ = frame;
  return true;
}

uint64_t RiffWavePcmSpecificPart::GetPosition() { return file_->IsOpen() ? position_ : 0; }

// --- MPEG -----------------------------------------------------------------------------

bool RiffWaveMpeg1SpecificPart::Init() {
  const RIFF::WaveFileHeader& header = file_->GetHeader();
  sampleRate_ = header.GetSampleRate();
  channels_ = header.GetChannels();
  const int kind = header.GetCodecKind();
  codecType_ = kind == RIFF::kWaveCodecMpeg        ? AudioCodecType::MP2
               : kind == RIFF::kWaveCodecMpegLayer3 ? AudioCodecType::MP3
                                                    : AudioCodecType::Undefined;
  if (sampleRate_ == 0 || channels_ == 0 || codecType_ == AudioCodecType::Undefined) return false;
  parser_ = Mpeg1AudioStreamParser::Create(file_, file_->GetDataOffset(), file_->GetDataSize());
  // The frames must agree with the header on layer, channels and rate, because the format below is
  // built from the header's values.
  if (!parser_->Open(1) || parser_->GetCodecType() != codecType_ || parser_->GetChannels() != channels_ ||
      parser_->GetSampleRate() != sampleRate_) {
    parser_.reset();
    return false;
  }
  return AddStream(std::make_shared<AudioFormat>(codecType_, sampleRate_, channels_, parser_->GetCodecParameters()),
                   parser_->GetTotalSamples());
}

bool RiffWaveMpeg1SpecificPart::Ready() { return parser_ && file_->IsOpen() && Stream() != nullptr; }

bool RiffWaveMpeg1SpecificPart::Prepare() { return Ready() && parser_->Seek(0); }

bool RiffWaveMpeg1SpecificPart::Seek(uint64_t sample) { return Ready() && parser_->Seek(sample); }

AudioBufferPtr RiffWaveMpeg1SpecificPart::ReadNext() {
  if (!Ready()) return AudioBufferPtr();
  AudioBufferPtr frame = parser_->ReadFrame();
  // The position is taken from the parser even when no frame came back, so the stream follows
  // wherever the parser stopped.
  Stream()->OriginReadPosition().SetCount(int64_t(parser_->GetPosition()));
  return frame;
}

double RiffWaveMpeg1SpecificPart::GetPrerollSeconds() {
  if (!parser_ || sampleRate_ == 0) return 0.0;
  return double(parser_->GetPrerollSamples()) / double(sampleRate_);
}

uint64_t RiffWaveMpeg1SpecificPart::GetPosition() { return parser_ ? parser_->GetPosition() : 0; }

// Without a parser the answer is 1, the same unit as PCM, rather than 0.
uint32_t RiffWaveMpeg1SpecificPart::GetFramesPerUnit() { return parser_ ? parser_->GetSamplesPerFrame() : 1; }

}  // namespace media
