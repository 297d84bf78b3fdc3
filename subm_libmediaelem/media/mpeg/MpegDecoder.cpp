/*
 * Turns a queued MPEG audio byte stream into samples through LAME's hip decoder. The decoding
 * calls queue their input and drive Step, which goes from searching to a first header and then
 * stays locked to that stream. CompleteFrame takes a frame once it is whole, lets DecodeFrame
 * produce 16-bit samples and Convert write them in the caller's form. A call that ends for lack of
 * input goes on from the same state next time, and samples beyond the caller's room wait in
 * leftover_. FindSync runs the same steps over a copy of its buffer.
 */
#include "media/mpeg/MpegDecoder.h"

#include <lame/lame.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <new>

#include "core/SharedInstance.h"

namespace MPEG {

namespace {

// The largest output of one frame: 1152 frames of two channels.
constexpr uint32_t kMaxFrameSamples = 2304;

struct DecoderTablesUse {
  DecoderTablesUse() { implDecoder::InitTables(); }
  ~DecoderTablesUse() { implDecoder::TermTables(); }
};
[[maybe_unused]] const DecoderTablesUse kUnitTablesUse;

// The library reports to stderr unless told otherwise.
void Quiet(const char*, va_list) {}

uint32_t ElementBytes(implDecoder::Form form) {
  switch (form) {
    case implDecoder::Form::kF64:
    case implDecoder::Form::kStereoF64:
      return 8;
    case implDecoder::Form::kF32:
    case implDecoder::Form::kStereoF32:
    case implDecoder::Form::kS32:
    case implDecoder::Form::kStereoS32:
      return 4;
    default:
      return 2;
  }
}

bool IsStereoForm(implDecoder::Form form) {
  return form == implDecoder::Form::kStereoF64 || form == implDecoder::Form::kStereoF32 ||
         form == implDecoder::Form::kStereoS32 || form == implDecoder::Form::kStereoS16;
}

// Refuses a call made while another one on the same object is still running. A refused guard
// leaves the flag set when it goes, since the flag belongs to the call that entered first.
class BusyGuard {
 public:
  explicit BusyGuard(bool& flag) : flag_(flag), entered_(!flag) { flag_ = true; }
  ~BusyGuard() {
    if (entered_) flag_ = false;
  }
  bool Entered() const { return entered_; }

 private:
  bool& flag_;
  bool entered_;
};

}  // namespace

std::unique_ptr<Decoder> Decoder::Create() {
  try {
    return std::make_unique<implDecoder>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void implDecoder::InitTables() { DecoderTables().Acquire([] {}); }
void implDecoder::TermTables() { DecoderTables().Release([] {}); }

implDecoder::implDecoder() { InitTables(); }

implDecoder::~implDecoder() {
  ResetLibrary();
  TermTables();
}

// --- input queue -----------------------------------------------------------------

bool implDecoder::Queue(const uint8_t* data, uint32_t bytes) {
  if (data == nullptr || bytes == 0) return true;
  try {
    // The used-up front is erased only once it makes up half the queue, which keeps the moving of
    // bytes rare: with 1000 bytes held, 500 consumed ones are dropped, 499 are not. Pointers into
    // the queue do not outlive this call.
    if (head_ > 0 && head_ >= queue_.size() / 2) {
      queue_.erase(queue_.begin(), queue_.begin() + std::ptrdiff_t(head_));
      head_ = 0;
    }
    queue_.insert(queue_.end(), data, data + bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void implDecoder::Consume(size_t bytes) {
  bytes = std::min(bytes, Available());
  head_ += bytes;
  // The head's position counted from the last reset. Frame offsets are taken from it, so it must
  // move together with head_.
  consumed_ += int64_t(bytes);
  // FindSync walks one copy of its buffer from several starts.
  if (head_ == queue_.size() && !exactWalk_) {
    queue_.clear();
    head_ = 0;
  }
}

Status implDecoder::AddInput(const uint8_t* data, uint32_t bytes) {
  BusyGuard busy(busy_);
  if (!busy.Entered()) return Status::Fatal;
  return Queue(data, bytes) ? Status::Ok : Status::Fatal;
}

// --- state -----------------------------------------------------------------------

void implDecoder::ResetLibrary() {
  if (hip_ != nullptr) hip_decode_exit(hip_);
  hip_ = nullptr;
  primed_ = false;
}

void implDecoder::FullReset() {
  queue_.clear();
  head_ = 0;
  consumed_ = 0;
  sync_ = Sync::kSearching;
  stream_ = FrameHeader();
  info_ = FrameInfo{};
  vbr_ = VbrRecord();
  lastMainDataBegin_ = 0;
  lastMainDataBytes_ = 0;
  form_ = Form::kNone;
  leftoverBytes_ = 0;
  ResetLibrary();
}

void implDecoder::Reset(bool keepFormat) {
  if (!keepFormat || stream_.layer == 0) {
    FullReset();
    return;
  }
  queue_.clear();
  head_ = 0;
  consumed_ = 0;
  sync_ = Sync::kLocked;  // headers must match the stream kept
  // The next Decode call may pick another form, so samples left over in the old one are dropped as
  // well.
  form_ = Form::kNone;
  leftoverBytes_ = 0;
  ResetLibrary();
}

// Tells how many earlier frames the last one reaches back into for its main data, taking them to
// be of its own size and rounding up: 500 bytes back with 400 per frame gives (500 + 399) / 400 =
// 2, and 0 bytes back gives 0.
uint32_t implDecoder::GetReservoirSpan() const {
  if (info_.layer != 3 || lastMainDataBytes_ == 0) return 0;
  return (lastMainDataBegin_ + lastMainDataBytes_ - 1) / lastMainDataBytes_;
}

void implDecoder::SetInfo(const FrameHeader& h, int64_t offset) {
  info_.sampleRate = h.sampleRate;
  info_.sampleRateIndex = h.sampleRateIndex;
  info_.channels = h.channels;
  info_.frameBytes = h.frameBytes;
  info_.samplesPerFrame = h.samplesPerFrame;
  info_.version = h.version;
  info_.layer = h.layer;
  info_.mode = h.mode;
  info_.modeExtension = h.modeExtension;
  info_.flags = h.flags;
  info_.bitrate = h.bitrate;
  info_.bitrateIndex = h.bitrateIndex;
  info_.privateBit = h.privateBit;
  info_.emphasis = h.emphasis;
  info_.paddingBytes = h.paddingBytes;
  info_.frameOffset = offset;
}

// --- the frame machine -----------------------------------------------------------

int implDecoder::Step(Output* out, Form form) {
  FrameHeader header;
  switch (sync_) {
    case Sync::kSearching: {
      size_t skip = 0;
      while (Available() - skip >= 4 && !ParseFrameHeader(Head() + skip, &header)) ++skip;
      if (Available() - skip < 4) {
        // Keep the last bytes: they may begin a header.
        Consume(Available() > 3 ? Available() - 3 : 0);
        return int(Status::NeedMore);
      }
      // Bytes before the header go for good, so after a NeedMore below the next call finds the
      // same header at the head.
      Consume(skip);
      // Enough of the frame to tell a VBR information frame.
      if (Available() < std::min<size_t>(kVbrTagCheckBytes, header.frameBytes)) return int(Status::NeedMore);
      VbrRecord record;
      if (ParseVbrTag(Head(), Available(), header, &record)) {
        if (Available() < header.frameBytes) return int(Status::NeedMore);
        vbr_ = record;
        // The offset must be taken before Consume moves consumed_ past the frame.
        SetInfo(header, consumed_);
        info_.firstFrameOffset = consumed_;
        info_.vbrFrames = record.frames;
        info_.encoderDelay = uint32_t(std::max(record.encoderDelay, 0));
        info_.encoderPadding = uint32_t(std::max(record.encoderPadding, 0));
        stream_ = header;
        sync_ = Sync::kLocked;
        Consume(header.frameBytes);
        return int(Status::TagFrame);
      }
      SetInfo(header, consumed_);
      info_.firstFrameOffset = consumed_;
      stream_ = header;
      // The frame itself stays queued; the next step completes it.
      sync_ = Sync::kFirstHeaderGiven;
      return int(Status::FirstHeader);
    }
    case Sync::kFirstHeaderGiven:
      if (Available() < 4 || !ParseFrameHeader(Head(), &header)) {
        sync_ = Sync::kSearching;
        return int(Status::NeedMore);
      }
      return CompleteFrame(header, out, form);
    case Sync::kLocked: {
      if (exactWalk_) {
        if (Available() < 4) return int(Status::NeedMore);
        // In a FindSync walk the next frame must begin exactly here; on a mismatch nothing is
        // consumed.
        if (!ParseFrameHeader(Head(), &header) || !header.SameStreamAs(stream_)) return kMismatch;
      } else {
        size_t skip = 0;
        // Outside such a walk, foreign bytes are skipped until a header of the locked stream turns
        // up, so a chance header pattern with other settings is passed over.
        while (Available() - skip >= 4 &&
               !(ParseFrameHeader(Head() + skip, &header) && header.SameStreamAs(stream_)))
          ++skip;
        if (Available() - skip < 4) {
          Consume(Available() > 3 ? Available() - 3 : 0);
          return int(Status::NeedMore);
        }
        Consume(skip);
      }
      SetInfo(header, consumed_);
      return CompleteFrame(header, out, form);
    }
  }
  return int(Status::Fatal);
}

int implDecoder::CompleteFrame(const FrameHeader& header, Output* out, Form form) {
  if (Available() < header.frameBytes) return int(Status::NeedMore);
  const uint32_t crcBytes = header.HasCrc() ? 2 : 0;
  // Checked before the subtraction below, which would otherwise wrap round in unsigned arithmetic.
  if (header.layer == 3 && header.frameBytes < 4 + crcBytes + header.sideInfoBytes) {
    // No real frame is this short: drop the header and look anew.
    ResetLibrary();
    sync_ = Sync::kSearching;
    Consume(1);
    return int(Status::Error);
  }
  lastMainDataBegin_ = ReadMainDataBegin(Head(), Available(), header);
  // For example, a 417-byte frame with a CRC and 32 bytes of side information leaves 417 - 4 - 2 -
  // 32 = 379. The 0 of other layers makes GetReservoirSpan answer 0.
  lastMainDataBytes_ = header.layer == 3 ? header.frameBytes - 4 - crcBytes - header.sideInfoBytes : 0;
  if (out != nullptr) {
    const int frames = DecodeFrame(header);
    if (frames < 0) {
      // State from before the error is not carried on: the next frame gets a new library handle.
      // Dropping one byte keeps the search from finding this same header again.
      ResetLibrary();
      sync_ = Sync::kSearching;
      Consume(1);
      return int(Status::Error);
    }
    const uint32_t channels = IsStereoForm(form) ? 2 : header.channels;
    const uint64_t bytes = uint64_t(frames) * channels * ElementBytes(form);
    if (bytes <= out->room - out->written)
      out->written += Convert(form, header.channels, frames, out->dst + out->written, &out->clipped);
  }
  Consume(header.frameBytes);
  sync_ = Sync::kLocked;
  return int(Status::Ok);
}

// Decodes the frame at the queue's head into left_ and right_. Answers the samples per channel,
// which is the frame's full length up to 1152 even when the library gave fewer, or -1 on failure.
int implDecoder::DecodeFrame(const FrameHeader& header) {
  mp3data_struct data;
  std::memset(&data, 0, sizeof(data));
  int delay = 0, padding = 0;
  if (hip_ == nullptr) {
    hip_ = hip_decode_init();
    if (hip_ == nullptr) return -1;
    hip_set_errorf(hip_, &Quiet);
    hip_set_debugf(hip_, &Quiet);
    hip_set_msgf(hip_, &Quiet);
    primed_ = false;
  }
  if (!primed_) {
    // The library holds back its first frame until it has seen 194 bytes (a
    // VBR tag check of its own). A silent frame of the same stream at the
    // highest bit rate, long enough for that check, goes first; its output
    // is dropped.
    uint8_t head[4];
    std::memcpy(head, Head(), 4);
    // The mask keeps the sample-rate index and the private bit, so 0x96 becomes 0xE4.
    head[2] = uint8_t(0xE0 | (head[2] & 0x0D));  // bit-rate index 14, no padding
    FrameHeader primeHeader;
    if (!ParseFrameHeader(head, &primeHeader)) return -1;
    std::vector<uint8_t> prime(primeHeader.frameBytes, 0);
    std::memcpy(prime.data(), head, 4);
    hip_decode1_headersB(hip_, prime.data(), prime.size(), left_, right_, &data, &delay, &padding);
    // Drains what the silent frame still gives, so that none of it is taken for sound of the
    // stream.
    while (hip_decode1_headersB(hip_, nullptr, 0, left_, right_, &data, &delay, &padding) > 0) {
    }
    primed_ = true;
  }
  int got = hip_decode1_headersB(hip_, const_cast<uint8_t*>(Head()), header.frameBytes, left_, right_, &data,
                                 &delay, &padding);
  // Zero means no samples came out yet; asking again without input fetches what the library may
  // still hold.
  if (got == 0) got = hip_decode1_headersB(hip_, nullptr, 0, left_, right_, &data, &delay, &padding);
  if (got < 0) return -1;
  const int whole = int(std::min<uint32_t>(header.samplesPerFrame, 1152));
  if (got < whole) {
    // Accepted but not (wholly) decodable: after a seek the bit reservoir
    // of the first frames lies before the start, and the library gives
    // nothing or one granule. Silence in front of what it gave keeps every
    // frame at its full length, so sample positions match frame positions.
    const size_t missing = size_t(whole - got);
    // With 576 of 1152 samples given, they move to 576..1151 and zeros fill 0..575. It has to be
    // memmove, as the two ranges overlap when more than half was given.
    std::memmove(left_ + missing, left_, size_t(got) * sizeof(left_[0]));
    std::memmove(right_ + missing, right_, size_t(got) * sizeof(right_[0]));
    std::memset(left_, 0, missing * sizeof(left_[0]));
    std::memset(right_, 0, missing * sizeof(right_[0]));
    got = whole;
  }
  return std::min(got, whole);
}

uint64_t implDecoder::Convert(Form form, uint32_t channels, int frames, uint8_t* target, uint32_t* clipped) const {
  // Plain forms follow the stream's channel count; stereo forms give two channels even for mono,
  // where left_ serves both.
  const uint32_t outChannels = IsStereoForm(form) ? 2 : channels;
  uint64_t n = 0;
  for (int i = 0; i < frames; ++i) {
    for (uint32_t c = 0; c < outChannels; ++c, ++n) {
      const int16_t s = (c == 0 || channels == 1) ? left_[i] : right_[i];
      // A sample at either 16-bit limit counts as clipped, but only the integer forms report it.
      const bool full = s == 32767 || s == -32768;
      switch (form) {
        case Form::kF64:
        case Form::kStereoF64: {
          const double v = double(s) / 32768.0;
          std::memcpy(target + n * 8, &v, 8);
          break;
        }
        case Form::kF32:
        case Form::kStereoF32: {
          const float v = float(s) / 32768.0f;
          std::memcpy(target + n * 4, &v, 4);
          break;
        }
        case Form::kS32:
        case Form::kStereoS32: {
          // Scales to the 32-bit range without overflow: 32767 becomes 2147418112 and -32768
          // becomes -2147483648.
          const int32_t v = int32_t(s) * 65536;
          std::memcpy(target + n * 4, &v, 4);
          if (full) ++*clipped;
          break;
        }
        default:
          std::memcpy(target + n * 2, &s, 2);
          if (full) ++*clipped;
          break;
      }
    }
  }
  return n * ElementBytes(form);
}

// --- calls -------------------------------------------------------------------------

Status implDecoder::Decode(Form form, const uint8_t* data, uint32_t bytes, void* dstVoid, uint64_t roomBytes,
                          uint32_t unitBytes, uint32_t* done, uint32_t* clipped) {
  *done = 0;
  if (clipped) *clipped = 0;
  BusyGuard busy(busy_);
  if (!busy.Entered()) return Status::Fatal;
  // The first call after a reset fixes the form. Leftover samples are stored in it, so another
  // form is refused until the next reset.
  if (form_ == Form::kNone) form_ = form;
  if (form_ != form) return Status::Fatal;
  auto* dst = static_cast<uint8_t*>(dstVoid);
  if (dst == nullptr) roomBytes = 0;
  uint64_t written = 0;
  uint64_t room = roomBytes;
  // Turns bytes into the caller's unit: one sample in the plain forms, a left and right pair in
  // the stereo forms.
  auto finish = [&](Status status) {
    *done = uint32_t(written / unitBytes);
    return status;
  };
  // Samples left from an earlier frame come first to keep their order. If some still remain
  // afterwards, room is 0 and the call returns before a new frame could overwrite them.
  if (leftoverBytes_ > 0 && room > 0) {
    const uint64_t n = std::min<uint64_t>(leftoverBytes_, room);
    std::memcpy(dst, leftover_, n);
    std::memmove(leftover_, leftover_ + n, leftoverBytes_ - n);
    leftoverBytes_ -= uint32_t(n);
    written += n;
    room -= n;
  }
  if (!Queue(data, bytes)) return finish(Status::Fatal);
  if (room == 0) return finish(Status::Ok);
  const uint64_t largest = uint64_t(ElementBytes(form)) * kMaxFrameSamples;
  for (;;) {
    Output out;
    // With room for the largest frame the samples go straight to the target; otherwise they pass
    // through leftover_, which is empty at this point.
    const bool direct = room >= largest;
    out.dst = direct ? dst + written : leftover_;
    out.room = direct ? room : sizeof(leftover_);
    const int status = Step(&out, form);
    switch (Status(status)) {
      // Output already delivered, leftovers included, makes the answer Ok here and for NeedMore.
      case Status::Error:
        return finish(written != 0 ? Status::Ok : Status::Error);
      case Status::NeedMore:
        return finish(written != 0 ? Status::Ok : Status::NeedMore);
      case Status::TagFrame:
        continue;
      case Status::Ok:
      case Status::FirstHeader:
        break;
      default:
        return finish(Status::Fatal);
    }
    if (out.written > 0) {
      uint64_t taken = out.written;
      if (!direct) {
        // A 4608-byte frame with 1000 bytes of room gives 1000 now and keeps 3608 for the next
        // call.
        taken = std::min(out.written, room);
        std::memcpy(dst + written, leftover_, taken);
        std::memmove(leftover_, leftover_ + taken, out.written - taken);
        leftoverBytes_ = uint32_t(out.written - taken);
      }
      written += taken;
      room -= taken;
      // Counts the whole frame at once, including samples that stay in leftover_; the call that
      // delivers those does not count them again.
      if (clipped) *clipped += out.clipped;
    }
    if (room == 0) return finish(Status::Ok);
  }
}

Status implDecoder::DecodeF64(const uint8_t* data, uint32_t bytes, double* dst, uint32_t count, uint32_t* done) {
  return Decode(Form::kF64, data, bytes, dst, uint64_t(count) * 8, 8, done, nullptr);
}
Status implDecoder::DecodeF32(const uint8_t* data, uint32_t bytes, float* dst, uint32_t count, uint32_t* done) {
  return Decode(Form::kF32, data, bytes, dst, uint64_t(count) * 4, 4, done, nullptr);
}
Status implDecoder::DecodeS32(const uint8_t* data, uint32_t bytes, int32_t* dst, uint32_t count, uint32_t* done,
                              uint32_t* clipped) {
  return Decode(Form::kS32, data, bytes, dst, uint64_t(count) * 4, 4, done, clipped);
}
Status implDecoder::DecodeS16(const uint8_t* data, uint32_t bytes, int16_t* dst, uint32_t count, uint32_t* done,
                              uint32_t* clipped) {
  return Decode(Form::kS16, data, bytes, dst, uint64_t(count) * 2, 2, done, clipped);
}
// Here count is in pairs: 100 pairs take 1600 bytes, and done answers pairs too.
Status implDecoder::DecodeStereoF64(const uint8_t* data, uint32_t bytes, double* dst, uint32_t count,
                                   uint32_t* done) {
  return Decode(Form::kStereoF64, data, bytes, dst, uint64_t(count) * 16, 16, done, nullptr);
}
Status implDecoder::DecodeStereoF32(const uint8_t* data, uint32_t bytes, float* dst, uint32_t count,
                                   uint32_t* done) {
  return Decode(Form::kStereoF32, data, bytes, dst, uint64_t(count) * 8, 8, done, nullptr);
}
Status implDecoder::DecodeStereoS32(const uint8_t* data, uint32_t bytes, int32_t* dst, uint32_t count,
                                   uint32_t* done, uint32_t* clipped) {
  return Decode(Form::kStereoS32, data, bytes, dst, uint64_t(count) * 8, 8, done, clipped);
}
Status implDecoder::DecodeStereoS16(const uint8_t* data, uint32_t bytes, int16_t* dst, uint32_t count,
                                   uint32_t* done, uint32_t* clipped) {
  return Decode(Form::kStereoS16, data, bytes, dst, uint64_t(count) * 4, 4, done, clipped);
}

// Queues the input and makes one step without decoding, so repeated calls with empty input walk on
// through the queue one result at a time. The output form stays open.
Status implDecoder::ParseFrame(const uint8_t* data, uint32_t bytes) {
  BusyGuard busy(busy_);
  if (!busy.Entered()) return Status::Fatal;
  if (!Queue(data, bytes)) return Status::Fatal;
  const int status = Step(nullptr, Form::kNone);
  return status == kMismatch ? Status::Error : Status(status);
}

// Finds where a run of frames starts in which each begins exactly where the one before ended. Past
// the busy check, each exit leaves the decoder fully reset, so input queued earlier is lost.
Status implDecoder::FindSync(const uint8_t* buffer, uint32_t bytes, uint32_t* offset, uint32_t frames) {
  *offset = 0;
  BusyGuard busy(busy_);
  if (!busy.Entered()) return Status::Fatal;
  FullReset();
  if (buffer == nullptr || bytes == 0) return Status::NeedMore;
  const uint32_t needed = frames < 2 ? 3 : frames;
  if (!Queue(buffer, bytes)) return Status::Fatal;
  exactWalk_ = true;
  auto finish = [&](Status status) {
    exactWalk_ = false;
    FullReset();
    return status;
  };
  // Each pass starts at `start` with the decoder as after a full reset; the
  // positions it reports count from there.
  uint64_t start = 0;
  for (;;) {
    // Going back works because Consume does not clear the queue during an exact walk. stream_
    // needs no reset, as the search replaces it.
    head_ = size_t(start);
    consumed_ = 0;
    sync_ = Sync::kSearching;
    info_ = FrameInfo{};
    uint32_t accepted = 0;
    int64_t runStart = 0, runLength = 0, firstLength = 0;
    const uint64_t remaining = bytes - (start + 1);  // after start + 1
    uint64_t next = 0;                                // 0: the pass goes on
    bool restart = false;
    while (!restart) {
      const int status = Step(nullptr, Form::kNone);
      // Neither result counts towards the run; after a VBR information frame the offset found is
      // that of the frame behind it.
      if (status == int(Status::FirstHeader) || status == int(Status::TagFrame)) continue;
      if (status == int(Status::Ok) && info_.sampleRate != 0 && info_.bitrate != 0 && info_.frameBytes != 0) {
        if (accepted == 0) {
          runStart = info_.frameOffset;
          runLength = info_.frameBytes;
          firstLength = info_.frameBytes;
        } else {
          runLength += info_.frameBytes;
        }
        if (++accepted == needed) {
          *offset = uint32_t(start + uint64_t(runStart));
          return finish(Status::Ok);
        }
        continue;
      }
      if (status == kMismatch) {
        // The next frame does not follow the run: try again after its start.
        if (remaining <= uint64_t(runStart)) return finish(Status::NeedMore);
        next = start + uint64_t(runStart) + 1;
        restart = true;
      } else if (status == int(Status::Ok) || status == int(Status::Error)) {
        // A damaged frame: no header lies before it, so the next pass can
        // begin just after the one that failed.
        if (remaining == 0) return finish(Status::NeedMore);
        next = std::max<uint64_t>(start + 1, start + uint64_t(info_.frameOffset) + 1);
        restart = true;
      } else if (status == int(Status::NeedMore)) {
        if (accepted == 0) return finish(Status::NeedMore);
        // The buffer's end cut the run short if one more frame like the first would not fit;
        // otherwise a header asked for a longer frame than is there, and the run is dropped. With
        // 1999 bytes remaining, four frames of 417 give 1668 + 417 = 2085, so more input is
        // needed.
        if (uint64_t(runStart + runLength + firstLength) >= remaining) return finish(Status::NeedMore);
        next = start + uint64_t(runStart) + 1;
        restart = true;
      } else {
        return finish(Status::Fatal);
      }
    }
    if (next >= bytes) return finish(Status::NeedMore);
    // Each new start lies at least one byte after the last, so the passes come to an end.
    start = next;
  }
}

}  // namespace MPEG
