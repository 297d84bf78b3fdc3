/*
 * Finds compressed MPEG audio frames in a region of a file and hands them out whole, stamped in
 * samples. Open drives the scans: ScanFrames feeds chunks to the decoder, AccumulateFrame records
 * what it finds, and ScanStream derives the frame count and the way positions are found. ReadFrame
 * then copies frames by table or by following the decoder, from the point Seek has set. All of
 * them share one decoder, so Open, Seek and each scan pass reset it before new input. Stream
 * positions count from the first frame: add firstFrameOffset_ for the region, and start_ for the
 * file.
 */
#include "media/files/Mpeg1AudioStreamParser.h"

#include <algorithm>
#include <cstring>

#include "media/MpegCodecParameters.h"

namespace media {

namespace {

constexpr uint64_t kChunk = 16384;
constexpr uint64_t kNoEarlyStop = ~uint64_t(0);
constexpr uint64_t kEarlyStopFrames = 100;
// Limit on parses in a row that ask for more data. The fiftieth counts as a failure, so a pass
// gives up after at most 50 chunks, or 819200 bytes, without any other answer.
constexpr int kNeedMoreLimit = 50;

}  // namespace

// What one ScanFrames pass covers. takeFormat marks the pass whose first frame sets the stream's
// format; a tail pass is checked against that format instead.
struct Mpeg1AudioStreamParser::ScanSettings {
  uint64_t start = 0;
  uint64_t length = 0;
  // Tested only when the decoder asks for more data, so a pass can accept more frames than this
  // before it stops.
  uint64_t minFrames = kNoEarlyStop;
  bool collectOffsets = false;
  bool takeFormat = false;
};

// Positions are stream positions (from the first frame as far as it is
// known when the scan runs); `lastEnd` counts from the region start.
struct Mpeg1AudioStreamParser::ScanResult {
  // Bytes given up at the front by restarted passes. It must survive a restart, since it is what
  // moves the next pass forward.
  uint64_t skipped = 0;
  uint32_t accepted = 0;
  uint32_t shortest = 0;
  uint32_t longest = 0;
  uint64_t firstPosition = 0;
  uint32_t firstLength = 0;
  uint64_t lastStart = 0;
  uint64_t lastEnd = 0;
  uint32_t largestGap = 0;
  uint32_t lastPadding = 0;
  uint32_t firstBitrate = 0;
  bool bitrateChanged = false;
};

std::shared_ptr<Mpeg1AudioStreamParser> Mpeg1AudioStreamParser::Create(IAbstractFileReader* reader, uint64_t start,
                                                                       uint64_t length) {
  return std::make_shared<Mpeg1AudioStreamParser>(reader, start, length);
}

// A decoder that could not be created is not reported here; Open tests for it and answers false.
Mpeg1AudioStreamParser::Mpeg1AudioStreamParser(IAbstractFileReader* reader, uint64_t start, uint64_t length)
    : reader_(reader), start_(start), length_(length), decoder_(MPEG::Decoder::Create()) {
  Close();
}

Mpeg1AudioStreamParser::~Mpeg1AudioStreamParser() { Close(); }

// The zeros are what marks the parser closed: IsReadable refuses them, and Open looks at
// sampleRate_ to tell whether an earlier scan must be forgotten. pendingData_ points into
// readBuffer_, so both are cleared together.
void Mpeg1AudioStreamParser::Close() {
  version_ = 0;
  layer_ = 0;
  sampleRate_ = 0;
  samplesPerFrame_ = 0;
  channels_ = 0;
  frameSizeMode_ = MpegFrameSizeMode::Undefined;
  bitrate_ = 0;
  frameBytes_ = 0;
  firstFrameOffset_ = 0;
  codecParameters_.reset();
  codecType_ = AudioCodecType::Undefined;
  format_.reset();
  frameCount_ = 0;
  totalSamples_ = 0;
  frameIndex_ = 0;
  decoderOrigin_ = 0;
  bufferOrigin_ = 0;
  readPosition_ = 0;
  readBuffer_.SetSize(0);
  bufferConsumed_ = 0;
  pendingData_ = nullptr;
  pendingBytes_ = 0;
  ended_ = false;
}

// Layer 3 needs three frames and layers 1 and 2 need two: with 1152 samples per frame that is 3456
// or 2304 samples.
uint32_t Mpeg1AudioStreamParser::GetPrerollSamples() const {
  if (ended_) return 0;
  if (layer_ == 1 || layer_ == 2) return 2 * samplesPerFrame_;
  if (layer_ == 3) return 3 * samplesPerFrame_;
  return 0;
}

uint64_t Mpeg1AudioStreamParser::ChunkAt(uint64_t position) const {
  // With start_ 100 and both offsets 0 this gives 16284, so the next read starts on a boundary and
  // gets a full 16384.
  return kChunk - (start_ + firstFrameOffset_ + position) % kChunk;
}

// --- opening -------------------------------------------------------------------------

bool Mpeg1AudioStreamParser::Open(uint32_t mode) {
  bool reachable = false;
  if (reader_ != nullptr && reader_->IsOpen() && firstFrameOffset_ <= length_ && length_ != 0 && decoder_) {
    FileReaderLock lock(*reader_);
    reachable = reader_->Seek(int64_t(start_ + firstFrameOffset_), 0, nullptr);
  }
  if (!reachable) {
    Close();
    return false;
  }
  openMode_ = mode;
  // The first pass must run with firstFrameOffset_ at 0, because ScanFrames adds it to every
  // position it reads.
  if (sampleRate_ != 0) Close();
  decoder_->Reset(false);
  if (!ScanStream() || !SeekSource(0)) {
    Close();
    return false;
  }
  frameIndex_ = readPosition_ = bufferOrigin_ = decoderOrigin_ = bufferConsumed_ = 0;
  readBuffer_.SetSize(0);
  pendingData_ = nullptr;
  pendingBytes_ = 0;
  ended_ = false;
  // The scan has fed this decoder. It must count frame offsets from 0 again to agree with
  // decoderOrigin_.
  decoder_->Reset(false);
  format_ = std::make_shared<AudioFormat>();
  format_->Set(codecType_, sampleRate_, channels_, codecParameters_);
  return true;
}

// Scans the head, then in modes 0 and 1 a tail if the stream looks longer than 100 frames, and
// chooses the frame size mode from the lengths and bit rates seen. A changed bit rate rules out
// any computed position, so it needs the full table, which mode 0 refuses to build.
bool Mpeg1AudioStreamParser::ScanStream() {
  ScanResult result;
  ScanSettings first;
  first.start = 0;
  first.length = length_;
  first.minFrames = openMode_ == 2 ? kNoEarlyStop : kEarlyStopFrames;
  first.collectOffsets = openMode_ == 2;
  first.takeFormat = true;
  if (!ScanFrames(first, result)) return false;
  // From here on the positions of later passes, tail.start and full.start included, count from the
  // first frame instead of the region start.
  firstFrameOffset_ = result.skipped + result.firstPosition;
  if (firstFrameOffset_ >= length_) return false;
  bool collected = first.collectOffsets;

  ScanSettings full;
  full.start = 0;
  full.length = length_;
  full.collectOffsets = true;

  bool irregular = result.bitrateChanged;
  if (!irregular && openMode_ != 2) {
    const uint64_t lengths = uint64_t(result.shortest) + result.longest;
    // One frame alone leaves no lengths to estimate with.
    const uint64_t estimate = lengths != 0 ? 2 * length_ / lengths : 0;
    if (estimate > kEarlyStopFrames) {
      // At least 100 frames are skipped, so the tail does not repeat the head. For 1000000 bytes
      // of 400-byte frames the estimate is 2500; 2400 frames or 960000 bytes are skipped and the
      // last 40000 scanned. For 60000 bytes the estimate is 150, so 100 frames are skipped and 50
      // remain. Where lengths differ, the bit rate gives the bytes to skip.
      const uint64_t skipFrames = std::max(estimate - kEarlyStopFrames, kEarlyStopFrames);
      const uint64_t skipBytes =
          result.shortest < result.longest && sampleRate_ != 0
              ? uint64_t(bitrate_) * 1000 * samplesPerFrame_ * skipFrames / sampleRate_ / 8
              : uint64_t(result.shortest) * skipFrames;
      const uint64_t tailBytes = kEarlyStopFrames * result.shortest;
      uint64_t tailStart = tailBytes + skipBytes < length_ ? length_ - tailBytes : skipBytes;
      // Most frames padded: the count estimated from the shortest and the
      // longest frame is too high, and so is the bit rate's estimate of
      // where its last frames start; then the tail is the last frames.
      if (tailStart >= length_ && tailBytes < length_) tailStart = length_ - tailBytes;
      ScanSettings tail;
      tail.start = tailStart;
      tail.length = tailStart < length_ ? length_ - tailStart : 0;
      tail.minFrames = kEarlyStopFrames;
      const bool tailScanned = tail.length != 0;
      const bool tailOk = tailScanned && ScanFrames(tail, result);
      // Mode 1 falls back to a full scan only when the tail gave no frame at all. Frames followed
      // by a decoder failure make Open fail.
      if (!tailOk) {
        // What the first scan accepted says nothing about a tail not scanned.
        if ((tailScanned && result.accepted != 0) || openMode_ == 0) return false;
        if (!ScanFrames(full, result)) return false;
        collected = true;
      }
      irregular = result.bitrateChanged;
    }
  }
  if (irregular) {
    if (openMode_ == 0) return false;
    frameSizeMode_ = MpegFrameSizeMode::Irregular;
    // Neither value is used to compute positions here; they are nonzero because IsReadable refuses
    // zero.
    bitrate_ = 1;
    frameBytes_ = 1;
    if (!collected && !ScanFrames(full, result)) return false;
    return FramesFromTable();
  }

  // Bytes after the last frame found are cut off, so they do not add to the frame count computed
  // below.
  if (result.lastEnd != 0 && result.lastEnd < length_) length_ = result.lastEnd;
  frameSizeMode_ = result.shortest < result.longest ? MpegFrameSizeMode::Variable
                   : result.lastPadding != 0        ? MpegFrameSizeMode::FixedPadded
                                                    : MpegFrameSizeMode::Fixed;
  frameBytes_ = result.shortest;
  if (collected) return FramesFromTable();
  const uint64_t data = length_ - std::min(length_, firstFrameOffset_);
  if (frameSizeMode_ == MpegFrameSizeMode::Variable) {
    // This is the bytes per frame times the sample rate, which keeps the division exact until the
    // end. At 128 kbit/s, 1152 samples and 44100 Hz it is 18432000; 1000 frames take 417959 whole
    // bytes, and 44100 * 417960 / 18432000 gives 1000. Without the added 1 the result would be
    // 999.
    const uint64_t bytesPerFrame = uint64_t(bitrate_) * samplesPerFrame_ / 8 * 1000;
    frameCount_ = bytesPerFrame != 0 ? uint64_t(sampleRate_) * (data + 1) / bytesPerFrame : 0;
  } else {
    frameCount_ = frameBytes_ != 0 ? data / frameBytes_ : 0;
  }
  totalSamples_ = frameCount_ * samplesPerFrame_;
  return true;
}

// The table holds one entry more than there are frames: the last entry is the end of the last
// frame, which also bounds the length.
bool Mpeg1AudioStreamParser::FramesFromTable() {
  if (frameOffsets_.empty()) return false;
  frameCount_ = frameOffsets_.size() - 1;
  totalSamples_ = frameCount_ * samplesPerFrame_;
  length_ = std::min(length_, frameOffsets_.back() + firstFrameOffset_);
  return true;
}

// Feeds the region to the decoder chunk by chunk and hands each frame to AccumulateFrame. Answers
// true if at least one frame was accepted; a decoder failure answers false even after accepted
// frames, and drops a table being collected.
bool Mpeg1AudioStreamParser::ScanFrames(const ScanSettings& settings, ScanResult& result) {
  if (!decoder_ || !reader_) return false;
  // Table entries are measured from the first frame, so a table is built only by a pass over the
  // whole region.
  if (settings.collectOffsets && (settings.start != 0 || settings.length != length_)) return false;
  result.skipped = 0;
  const uint64_t scanEnd = settings.start + settings.length;
  std::vector<uint8_t> area(kChunk);
// A restart reads again from `skipped`, which AccumulateFrame has raised, and forgets the frames
// accepted so far.
restart:
  decoder_->Reset(false);
  if (settings.collectOffsets) frameOffsets_.clear();
  result.accepted = 0;
  result.firstPosition = 0;
  result.firstLength = 0;
  result.lastStart = 0;
  result.lastEnd = 0;
  result.largestGap = 0;
  // Other passes keep these values: the tail widens the extremes found by the head and compares
  // its bit rates with the head's first one.
  if (settings.takeFormat) {
    result.shortest = result.longest = 0;
    result.lastPadding = 0;
    result.firstBitrate = 0;
    result.bitrateChanged = false;
  }
  uint64_t bytesRead = 0;
  int needMore = 0;
  while (bytesRead < settings.length) {
    const uint64_t position = result.skipped + settings.start + bytesRead;
    if (position >= scanEnd) break;
    const uint32_t chunk = uint32_t(std::min(ChunkAt(position), scanEnd - position));
    uint32_t got = 0;
    {
      FileReaderLock lock(*reader_);
      if (firstFrameOffset_ + position > length_ || !reader_->IsOpen()) break;
      // A failed seek or read ends the pass like the end of the data, and the frames accepted so
      // far still count.
      if (!reader_->Seek(int64_t(start_ + firstFrameOffset_ + position), 0, nullptr) ||
          !reader_->Read(area.data(), chunk, &got))
        got = 0;
    }
    if (got == 0) break;
    bytesRead += got;
    MPEG::Status status = decoder_->ParseFrame(area.data(), got);
    // One chunk can hold many frames. Parsing goes on without new input until the decoder asks for
    // more, and only then is the next chunk read.
    for (;;) {
      if (status == MPEG::Status::NeedMore) {
        if (++needMore >= kNeedMoreLimit) status = MPEG::Status::Fatal;
      }
      if (status == MPEG::Status::Fatal) {
        if (settings.collectOffsets) frameOffsets_.clear();
        return false;
      }
      if (status == MPEG::Status::NeedMore) {
        if (!settings.collectOffsets && result.accepted >= settings.minFrames) return true;
        break;
      }
      needMore = 0;
      if (status == MPEG::Status::Ok) {
        const MPEG::FrameInfo& info = *decoder_->GetFrameInfo();
        if (info.sampleRate != 0 && info.bitrate != 0 && info.frameBytes != 0) {
          if (AccumulateFrame(info, settings, result)) goto restart;
          // One change of bit rate settles the question for a quick scan; a collecting pass must
          // go on to complete the table.
          if (result.bitrateChanged && !settings.collectOffsets) return true;
        }
      }
      status = decoder_->ParseFrame(nullptr, 0);
    }
  }
  const bool ok = result.accepted >= 1;
  if (settings.collectOffsets) {
    // Closes the table with the end of the last frame, so the length of frame i is entry i + 1
    // minus entry i.
    if (ok)
      frameOffsets_.push_back(result.lastEnd - firstFrameOffset_ - result.firstPosition);
    else
      frameOffsets_.clear();
  }
  return ok;
}

bool Mpeg1AudioStreamParser::AccumulateFrame(const MPEG::FrameInfo& info, const ScanSettings& settings,
                                             ScanResult& result) {
  // Where this frame lies: the pass read from skipped + settings start on,
  // and the decoder counts from there.
  const uint64_t begin = result.skipped + settings.start + uint64_t(info.frameOffset);
  if (result.accepted == 0) {
    if (!settings.takeFormat && !settings.collectOffsets &&
        (info.layer != layer_ || info.sampleRate != sampleRate_ || info.channels != channels_)) {
      // The decoder found no frame before this one: the next pass starts
      // just after it, not one byte after this pass's start (which would
      // find it again, read its chunk again, for every byte up to it).
      result.skipped += uint64_t(info.frameOffset) + 1;
      return true;
    }
    result.firstPosition = uint64_t(info.frameOffset);
    result.firstLength = info.frameBytes;
    if (settings.takeFormat) {
      version_ = int16_t(info.version);
      layer_ = info.layer;
      sampleRate_ = info.sampleRate;
      bitrate_ = info.bitrate;
      samplesPerFrame_ = info.samplesPerFrame;
      channels_ = info.channels;
      frameCount_ = info.vbrFrames > 0 ? uint64_t(info.vbrFrames) : 0;
      result.firstBitrate = info.bitrate;
      MakeCodecParameters(info);
    }
  } else {
    // A real first frame is followed directly by the second. If the first lies at 10 with 417
    // bytes, the second must lie at 427; otherwise the first is taken for a chance match and the
    // next pass starts at 11. Collecting passes tolerate gaps.
    if (result.accepted == 1 && settings.start == 0 && !settings.collectOffsets &&
        uint64_t(info.frameOffset) != result.firstPosition + result.firstLength) {
      result.skipped += result.firstPosition + 1;
      return true;
    }
    // The first frame's length is left out of the extremes; the second one starts them.
    if (result.accepted == 1 && settings.takeFormat) result.shortest = result.longest = info.frameBytes;
    result.shortest = std::min(result.shortest, info.frameBytes);
    result.longest = std::max(result.longest, info.frameBytes);
    if (info.bitrate != result.firstBitrate) {
      result.bitrateChanged = true;
      if (!settings.collectOffsets) return false;
    }
    const uint64_t previousEnd = result.lastEnd - firstFrameOffset_;
    if (begin > previousEnd) result.largestGap = uint32_t(std::max<uint64_t>(result.largestGap, begin - previousEnd));
  }
  result.lastPadding = info.paddingBytes;
  result.accepted += 1;
  // Kept from the region start, so the end can cut the region's length.
  result.lastStart = firstFrameOffset_ + begin;
  result.lastEnd = result.lastStart + info.frameBytes;
  if (settings.collectOffsets) frameOffsets_.push_back(begin - result.firstPosition);
  return false;
}

// Layer 1 gets no codec type and no parameters, yet the stream can still be opened and read.
void Mpeg1AudioStreamParser::MakeCodecParameters(const MPEG::FrameInfo& info) {
  if (info.layer != 2 && info.layer != 3) return;
  codecType_ = info.layer == 2 ? AudioCodecType::MP2 : AudioCodecType::MP3;
  codecParameters_ = CodecParameters::Create(codecType_);
  if (!codecParameters_) return;
  Mpeg1AudioCodecParameters* fields = codecParameters_->AsMp2();
  if (fields == nullptr) fields = codecParameters_->AsMp3();
  if (fields == nullptr) return;
  fields->layer = uint8_t(info.layer);
  fields->bitrate = info.bitrate;
  fields->padding = info.paddingBytes;
  fields->flags = uint16_t(info.flags & (kMpegFlagCopyright | kMpegFlagOriginal | kMpegFlagCrcProtected));
  // Values out of range leave the field as CodecParameters::Create made it.
  if (info.version >= 1 && info.version <= 3) fields->version = uint8_t(info.version);
  if (info.mode <= 3) fields->mode = uint8_t(info.mode);
  if (info.emphasis <= 3) fields->emphasis = uint8_t(info.emphasis);
}

// --- reading -----------------------------------------------------------------------------

bool Mpeg1AudioStreamParser::SeekSource(uint64_t position) {
  // Only the range is judged when there is no open reader, so callers that go on to read test the
  // reader themselves.
  if (length_ < position + firstFrameOffset_) return false;
  if (reader_ == nullptr || !reader_->IsOpen()) return true;
  return reader_->Seek(int64_t(start_ + firstFrameOffset_ + position), 0, nullptr);
}

uint32_t Mpeg1AudioStreamParser::ReadSource(void* area, uint32_t bytes) {
  uint32_t got = 0;
  if (reader_ == nullptr || !reader_->IsOpen() || !reader_->Read(area, bytes, &got)) return 0;
  return got;
}

// Replaces the buffer's contents with the next chunk, so callers must first copy what they still
// need. The new bytes are also set as pending input for the decoder.
bool Mpeg1AudioStreamParser::FillBuffer() {
  bufferConsumed_ = 0;
  bufferOrigin_ = readPosition_;
  uint64_t wanted = 0;
  if (readPosition_ < length_) wanted = std::min(ChunkAt(readPosition_), length_ - readPosition_);
  readPosition_ += wanted;
  if (wanted == 0 || !readBuffer_.SetSize(wanted)) {
    readBuffer_.SetSize(0);
    return false;
  }
  uint32_t got = 0;
  {
    FileReaderLock lock(*reader_);
    if (length_ >= firstFrameOffset_ + bufferOrigin_ && reader_->IsOpen() && SeekSource(bufferOrigin_))
      got = ReadSource(readBuffer_.GetData(), uint32_t(wanted));
  }
  // After a short read the position steps back to the end of what arrived, so the next fill leaves
  // no hole.
  if (got < wanted) {
    readPosition_ = bufferOrigin_ + got;
    readBuffer_.SetSize(got);
  }
  if (got == 0) return false;
  pendingData_ = readBuffer_.GetData();
  pendingBytes_ = got;
  return true;
}

// Moves as much of the frame as the buffer holds and updates both counts. For a 417-byte frame
// with 100 bytes left, copied becomes 100 and remaining 317; the caller refills and calls again.
// False means the frame's memory could not be had, not that data is lacking.
bool Mpeg1AudioStreamParser::CopyFromBuffer(AudioBuffer& frame, uint64_t& copied, uint64_t& remaining) {
  if (!frame.ResizeBytes(copied + remaining, false) || frame.GetData() == nullptr) return false;
  const uint64_t available = readBuffer_.GetSize() - std::min(readBuffer_.GetSize(), bufferConsumed_);
  const uint64_t n = std::min(remaining, available);
  if (n != 0) std::memcpy(frame.GetData() + copied, readBuffer_.GetData() + bufferConsumed_, n);
  bufferConsumed_ += n;
  copied += n;
  remaining -= n;
  return true;
}

bool Mpeg1AudioStreamParser::IsReadable() const {
  return reader_ != nullptr && reader_->IsOpen() && length_ != 0 && decoder_ && samplesPerFrame_ != 0 &&
         frameBytes_ != 0 && sampleRate_ != 0 && channels_ != 0 && bitrate_ != 0 &&
         frameSizeMode_ != MpegFrameSizeMode::Undefined;
}

AudioBufferPtr Mpeg1AudioStreamParser::ReadFrame() {
  if (!IsReadable() || ended_) return AudioBufferPtr();
  // A table of N frames has N + 1 entries and is used; without one, the decoder must find each
  // frame.
  return frameOffsets_.size() < frameCount_ ? ReadSequential() : ReadIndexed();
}

AudioBufferPtr Mpeg1AudioStreamParser::EndWithDamage() {
  ended_ = true;
  return AudioBufferPtr();
}

AudioBufferPtr Mpeg1AudioStreamParser::ReadIndexed() {
  if (frameOffsets_.empty() || frameIndex_ >= frameOffsets_.size() - 1) return AudioBufferPtr();
  const uint64_t begin = frameOffsets_[frameIndex_], end = frameOffsets_[frameIndex_ + 1];
  if (end <= begin) return EndWithDamage();
  const int64_t timestamp = int64_t(uint64_t(samplesPerFrame_) * frameIndex_);
  // Advanced before the data is read, so after a failed read the next call goes on with the
  // following frame.
  frameIndex_ += 1;
  AudioBufferPtr frame = AudioBuffer::CreateWithBytes(format_, end - begin);
  if (!frame) return AudioBufferPtr();
  frame->SetTimestamp(timestamp);
  // The frame lies at `begin`: the read buffer holds it when the reads ran
  // on from the previous frame; otherwise start reading there.
  if (bufferOrigin_ + bufferConsumed_ != begin) {
    readPosition_ = begin;
    readBuffer_.SetSize(0);
    bufferConsumed_ = 0;
    bufferOrigin_ = begin;
  }
  // Indexed reads bypass the decoder, so nothing may stay pending for it; FillBuffer sets these
  // again, hence the same step in the loop.
  pendingData_ = nullptr;
  pendingBytes_ = 0;
  uint64_t copied = 0, remaining = end - begin;
  if (!CopyFromBuffer(*frame, copied, remaining)) return EndWithDamage();
  while (remaining != 0) {
    if (!FillBuffer()) return AudioBufferPtr();
    pendingData_ = nullptr;
    pendingBytes_ = 0;
    if (!CopyFromBuffer(*frame, copied, remaining)) return EndWithDamage();
  }
  return frame;
}

// Lets the decoder find the next frame, then copies its bytes from the read buffer. The decoder
// runs ahead of the copying, so the frame may begin in a chunk that has already been replaced;
// those bytes are carried over in `frame`.
AudioBufferPtr Mpeg1AudioStreamParser::ReadSequential() {
  AudioBufferPtr frame = AudioBuffer::CreateWithBytes(format_, uint64_t(frameBytes_) + 1);
  if (!frame) return AudioBufferPtr();
  uint64_t copied = 0;
  MPEG::Status status = decoder_->ParseFrame(pendingData_, pendingBytes_);
  pendingData_ = nullptr;
  pendingBytes_ = 0;
  while (status != MPEG::Status::Ok) {
    if (status == MPEG::Status::FirstHeader) {
      status = decoder_->ParseFrame(nullptr, 0);
      continue;
    }
    if (status != MPEG::Status::NeedMore) return EndWithDamage();
    // The unfinished frame may start in these bytes, and FillBuffer is about to drop them.
    if (bufferConsumed_ < readBuffer_.GetSize()) {
      uint64_t rest = readBuffer_.GetSize() - bufferConsumed_;
      if (!CopyFromBuffer(*frame, copied, rest)) return EndWithDamage();
    }
    if (!FillBuffer()) return AudioBufferPtr();
    status = decoder_->ParseFrame(pendingData_, pendingBytes_);
    pendingData_ = nullptr;
    pendingBytes_ = 0;
  }
  const MPEG::FrameInfo& info = *decoder_->GetFrameInfo();
  // The decoder counts from its last reset, and decoderOrigin_ is the stream position where that
  // happened.
  const uint64_t frameStart = decoderOrigin_ + uint64_t(info.frameOffset);
  const uint64_t nextUncopied = bufferOrigin_ + bufferConsumed_;
  const uint64_t frameLength = info.frameBytes;
  uint64_t skip = 0, remaining = frameLength;
  if (copied == 0) {
    if (frameStart < nextUncopied) return EndWithDamage();
    skip = frameStart - nextUncopied;
  } else if (frameStart >= nextUncopied) {
    // What was copied lies before the frame.
    frame->ResizeBytes(0, false);
    copied = 0;
    skip = frameStart - nextUncopied;
  } else {
    // The frame starts inside the carried bytes. With 417-byte frames and chunks ending at 16384,
    // a frame at 16263 has 121 bytes carried over: back is 121, anything carried before them is
    // discarded, and 296 remain to be copied.
    const uint64_t back = nextUncopied - frameStart;
    if (back > copied) return EndWithDamage();
    if (!frame->GetMemory() || !frame->GetMemory()->DiscardFront(copied - back)) return EndWithDamage();
    copied = back;
    if (frameLength < copied) return EndWithDamage();
    remaining = frameLength - copied;
  }
  bufferConsumed_ += skip;
  if (!CopyFromBuffer(*frame, copied, remaining)) return EndWithDamage();
  // The new bytes stay pending: the decoder has not seen them yet.
  while (remaining != 0) {
    if (!FillBuffer() || !CopyFromBuffer(*frame, copied, remaining)) return EndWithDamage();
  }
  frame->SetTimestamp(int64_t(uint64_t(samplesPerFrame_) * frameIndex_));
  frameIndex_ += 1;
  return frame;
}

// --- positioning ---------------------------------------------------------------------

bool Mpeg1AudioStreamParser::Seek(uint64_t sample) {
  if (!IsReadable()) return false;
  // Sample 48000 at 1152 samples per frame lies in frame 41, whose time stamp is 47232. With a
  // table, the end itself maps to the closing entry, from which reads answer empty.
  sample = std::min(sample, totalSamples_);
  const uint64_t frame = sample / samplesPerFrame_;
  if (frame == frameIndex_) return true;
  uint64_t position = 0;
  const bool fromTable = frameOffsets_.size() >= frameCount_ && frame < frameOffsets_.size();
  if (fromTable) {
    position = frameOffsets_[frame];
  } else if (frameSizeMode_ == MpegFrameSizeMode::Variable) {
    position = uint64_t(bitrate_) * 1000 * samplesPerFrame_ * frame / sampleRate_ / 8;
    // Starts a little early, since FindFramePos only searches forward and a start past the header
    // would find the next frame. At 128 kbit/s and 44100 Hz, frame 41 is computed at 17136 and
    // searched from 17036.
    position -= std::min<uint64_t>(position, std::min<uint64_t>(frameBytes_ / 2, 100));
  } else if (frameSizeMode_ == MpegFrameSizeMode::FixedPadded || frameSizeMode_ == MpegFrameSizeMode::Fixed) {
    position = uint64_t(frameBytes_) * frame;
  } else {
    return false;
  }
  if (position > length_) return false;
  if (!fromTable && !FindFramePos(position)) return false;
  // The decoder is reset below and will count from 0, so its origin must move along with the read
  // position.
  bufferOrigin_ = readPosition_ = decoderOrigin_ = position;
  frameIndex_ = frame;
  readBuffer_.SetSize(0);
  bufferConsumed_ = 0;
  pendingData_ = nullptr;
  pendingBytes_ = 0;
  ended_ = false;
  decoder_->Reset(false);
  return true;
}

// Moves a computed position forward to the next frame start the decoder confirms; on failure Seek
// leaves its own state as it was.
bool Mpeg1AudioStreamParser::FindFramePos(uint64_t& position) {
  if (reader_ == nullptr || !reader_->IsOpen() || length_ == 0 || !decoder_ || frameBytes_ == 0) return false;
  if (position == length_) return true;
  // Room for eight of the shortest frames, but at least 16384 bytes: 417-byte frames get 16384,
  // 2100-byte frames 16800.
  const uint64_t window = std::max<uint64_t>(8 * uint64_t(frameBytes_), kChunk);
  const uint64_t available = position + window <= length_ ? window : length_ - position;
  // Too close to the end to find three frames: the computed position
  // stands (the reads find the frame from there), so the last frames can
  // still be reached.
  if (available < 3 * uint64_t(frameBytes_)) return true;
  AlignedMemoryBuffer bytes;
  if (!bytes.SetSize(available)) return false;
  uint32_t got = 0;
  {
    FileReaderLock lock(*reader_);
    if (!SeekSource(position)) return false;
    got = ReadSource(bytes.GetData(), uint32_t(available));
  }
  uint32_t offset = 0;
  if (decoder_->FindSync(bytes.GetData(), got, &offset, 3) != MPEG::Status::Ok) return false;
  position += offset;
  return true;
}

}  // namespace media
