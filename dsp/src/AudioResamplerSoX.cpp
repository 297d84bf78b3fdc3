/*
 * Wraps a soxr stream behind a byte queue: Process pushes input through soxr and appends the
 * result, and Read, Peek and Discard take it from the front. Formats are set first, then Open
 * checks them and creates the handle, without which Process, Drain and Flush fail. The queue's
 * unread bytes start at head_; reading only advances that offset, and the next writer moves the
 * remainder to the front. At the end of a stream, Drain or Flush fetches the frames soxr still
 * holds back.
 */
#include "dsp/AudioResamplerSoX.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "SoxrRatio.h"
#include "dsp/PcmSample.h"

namespace dsp {
namespace {

constexpr uint32_t kDefaultBytes = 4;
constexpr uint32_t kDefaultType = SOXR_INT32_I;
// Bytes of silence fed to soxr per call when prefilling.
constexpr uint64_t kSilenceChunkBytes = 4096;
// Output room of one Process call beyond which the request is refused rather
// than allocated.
constexpr double kMaxRoomBytes = double(uint64_t(1) << 30);
// Output room of one call while flushing.
constexpr uint64_t kFlushRoomFrames = 1024;

}  // namespace

std::shared_ptr<IAudioResampler> CreateAudioResamplerSoX() {
  return std::make_shared<AudioResamplerSoX>();
}

AudioResamplerSoX::~AudioResamplerSoX() { DeleteHandle(); }

void AudioResamplerSoX::DeleteHandle() {
  if (handle_ != nullptr) {
    soxr_delete(handle_);
    handle_ = nullptr;
  }
}

void AudioResamplerSoX::EmptyQueue() {
  queue_.clear();
  head_ = 0;
}

// Moves the unread bytes to the front, so a pointer obtained from Peek no longer refers to the
// same frames afterwards.
void AudioResamplerSoX::CompactQueue() {
  if (head_ == 0) return;
  queue_.erase(queue_.begin(), queue_.begin() + int64_t(head_));
  head_ = 0;
}

uint64_t AudioResamplerSoX::InputFrameBytes() const {
  return uint64_t(in_channels_) * in_bytes_;
}

// Uses the input channel count for output too, which holds because Open refuses differing counts.
uint64_t AudioResamplerSoX::OutputFrameBytes() const {
  return uint64_t(in_channels_) * out_bytes_;
}

// Leaves io_ratio_ alone, so a later variable-rate Open applies the last accepted ratio again.
void AudioResamplerSoX::Close() {
  DeleteHandle();
  in_bytes_ = out_bytes_ = kDefaultBytes;
  in_type_ = out_type_ = kDefaultType;
  in_rate_ = out_rate_ = 0.0;
  in_channels_ = out_channels_ = 0;
  EmptyQueue();
}

// On an unsupported sample type the rate and channel count are still stored and the type falls
// back to 32-bit integers; only the return value tells the caller.
bool AudioResamplerSoX::SetFormat(uint32_t rate, uint32_t channels,
                                  uint32_t bits, bool is_float, bool split,
                                  uint32_t* bytes, uint32_t* type,
                                  double* stored_rate,
                                  uint32_t* stored_channels) {
  *bytes = kDefaultBytes;
  *type = kDefaultType;
  bool supported = true;
  // Widths above 64 are rejected before the cast, so a huge unsigned value cannot turn into
  // another signed width.
  const SampleType sample_type =
      bits > 64 ? SampleType::kInvalid : SampleTypeOf(int32_t(bits), is_float);
  switch (sample_type) {
    case SampleType::kFloat: *type = SOXR_FLOAT32_I; break;
    case SampleType::kDouble: *type = SOXR_FLOAT64_I; break;
    case SampleType::kInt16: *type = SOXR_INT16_I; break;
    case SampleType::kInt32: *type = SOXR_INT32_I; break;
    // Valid library types can end here too: soxr has no 8-bit or packed 24-bit type.
    default: supported = false; break;
  }
  if (supported) {
    if (split) *type += SOXR_SPLIT;
    *bytes = BytesPerSample(sample_type);
  }
  // Zero channels means keep the earlier count; Open replaces a count that is still zero with 2.
  if (channels != 0) *stored_channels = channels;
  *stored_rate = rate;
  return supported;
}

bool AudioResamplerSoX::SetInputFormat(uint32_t rate, uint32_t channels,
                                       uint32_t bits_per_sample, bool is_float,
                                       bool split) {
  return SetFormat(rate, channels, bits_per_sample, is_float, split, &in_bytes_,
                   &in_type_, &in_rate_, &in_channels_);
}

bool AudioResamplerSoX::SetOutputFormat(uint32_t rate, uint32_t channels,
                                        uint32_t bits_per_sample, bool is_float,
                                        bool split) {
  return SetFormat(rate, channels, bits_per_sample, is_float, split,
                   &out_bytes_, &out_type_, &out_rate_, &out_channels_);
}

// The checks before DeleteHandle leave an existing handle in place when they fail, though the
// queue is already emptied. If soxr_create fails, the old handle is gone as well.
bool AudioResamplerSoX::Open(uint64_t prefill_frames, bool variable_rate,
                             double headroom_factor) {
  if (in_channels_ == 0) in_channels_ = 2;
  if (out_channels_ == 0) out_channels_ = 2;
  EmptyQueue();
  if (out_channels_ != in_channels_) return false;
  // Every operation passes one flat buffer; soxr would read a planar type's
  // buffer as an array of channel pointers.
  if ((in_type_ & SOXR_SPLIT) != 0 || (out_type_ & SOXR_SPLIT) != 0) {
    return false;
  }
  // soxr accepts two zero rates, but no output room can be estimated for them.
  if (!(in_rate_ > 0.0) || !(out_rate_ > 0.0)) return false;

  DeleteHandle();
  headroom_ = headroom_factor;
  variable_rate_ = variable_rate;

  soxr_io_spec_t io = soxr_io_spec(soxr_datatype_t(in_type_),
                                   soxr_datatype_t(out_type_));
  // soxr seeds its dither from the clock; undithered output is repeatable.
  io.flags |= SOXR_NO_DITHER;
  const soxr_quality_spec_t q =
      soxr_quality_spec(SOXR_HQ, variable_rate ? SOXR_VR : 0);
  const soxr_runtime_spec_t rt = soxr_runtime_spec(1);
  soxr_error_t error = nullptr;
  handle_ = soxr_create(in_rate_, out_rate_, in_channels_, &error, &io, &q, &rt);
  if (handle_ == nullptr) return false;
  // Frame sizes are fixed with the handle, because a later format call changes in_bytes_ and
  // out_bytes_ but not the types soxr was created with.
  handle_in_frame_bytes_ = InputFrameBytes();
  handle_out_frame_bytes_ = OutputFrameBytes();
  if (variable_rate) SetIoRatio(io_ratio_, 0);
  // Read before the silence goes in, so the value GetDelay returns does not reflect the prefill.
  delay_ = soxr_delay(handle_);
  PushSilence(prefill_frames);
  return true;
}

int64_t AudioResamplerSoX::GetDelay() const { return int64_t(delay_); }

// Output is appended behind frames still unread. On failure, frames produced before the error stay
// in the queue.
bool AudioResamplerSoX::Process(const void* input, uint64_t frames) {
  if (frames == 0) return true;
  if (handle_ == nullptr) return false;

  double estimate = double(frames) * out_rate_ / in_rate_;
  if (variable_rate_) {
    // The ratio may differ from the rates' quotient; the headroom factor
    // bounds how much more output a block can give.
    if (io_ratio_ > 0.0) estimate = std::max(estimate, double(frames) / io_ratio_);
    // A headroom factor below 1 or NaN counts as 1, and one above 16 counts as 16.
    estimate *= std::clamp(headroom_ > 1.0 ? headroom_ : 1.0, 1.0, 16.0);
  }
  const uint64_t frame_bytes = handle_out_frame_bytes_;
  const uint64_t in_frame_bytes = handle_in_frame_bytes_;
  // Checked in double before the integer conversion, so an infinite or enormous estimate never
  // reaches the cast.
  if (!std::isfinite(estimate) ||
      (estimate + 1.0) * (17.0 / 16.0) * double(frame_bytes) > kMaxRoomBytes) {
    return false;
  }
  // Room is the estimate plus a sixteenth and 16 spare frames: 480 frames from 48000 to 44100 Hz
  // estimate 441, so e is 442 and room is 442 + 27 + 16 = 485.
  const uint64_t e = uint64_t(estimate + 1.0);
  uint64_t room = e + e / 16 + 16;

  CompactQueue();
  const uint64_t start = queue_.size();
  // Grown up front because soxr writes straight into the queue; the resize after the loop cuts off
  // the unused tail.
  queue_.resize(start + room * frame_bytes);

  const uint8_t* in = static_cast<const uint8_t*>(input);
  uint64_t remaining = frames;
  uint64_t produced = 0;
  bool ok = true;
  for (;;) {
    size_t used = 0;
    size_t done = 0;
    if (soxr_process(handle_, in, remaining, &used,
                     queue_.data() + start + produced * frame_bytes, room,
                     &done) != nullptr) {
      ok = false;
      break;
    }
    // Also protects the unsigned subtractions below, which would wrap around.
    if (done > room || used > remaining) {
      ok = false;  // "SoX resampler: internal processing error"
      break;
    }
    produced += done;
    if (used == remaining) break;
    // soxr takes no input once the output room is used up; the rest of the
    // block is not consumed.
    if (used == 0) {
      ok = false;
      break;
    }
    in += used * in_frame_bytes;
    remaining -= used;
    room -= done;
  }
  queue_.resize(start + produced * frame_bytes);
  return ok;
}

// The prefill runs through Process, so any output it causes is queued ahead of the real audio.
void AudioResamplerSoX::PushSilence(uint64_t frames) {
  if (frames == 0 || handle_ == nullptr) return;
  const uint64_t frame_bytes = handle_in_frame_bytes_;
  // With 8-byte frames a chunk is 512 frames; the minimum of 1 keeps the loop advancing when one
  // frame exceeds 4096 bytes.
  const uint64_t chunk = std::max<uint64_t>(kSilenceChunkBytes / frame_bytes, 1);
  // Zero bytes are silence for every type soxr takes.
  const std::vector<uint8_t> zeros(std::min(chunk, frames) * frame_bytes, 0);
  while (frames > 0) {
    const uint64_t n = std::min(chunk, frames);
    Process(zeros.data(), n);
    frames -= n;
  }
}

// The null input tells soxr that the stream has ended. On failure the queue returns to its
// previous unread content.
bool AudioResamplerSoX::CollectHeldBack(uint64_t room, uint64_t* done) {
  *done = 0;
  const uint64_t frame_bytes = handle_out_frame_bytes_;
  CompactQueue();
  const uint64_t start = queue_.size();
  queue_.resize(start + room * frame_bytes);
  size_t got = 0;
  if (soxr_process(handle_, nullptr, 0, nullptr, queue_.data() + start, room,
                   &got) != nullptr ||
      got > room) {
    queue_.resize(start);
    return false;
  }
  queue_.resize(start + got * frame_bytes);
  *done = got;
  return true;
}

// Makes a single pass into the vector's spare capacity, so the queue is not reallocated. Without
// spare room it succeeds and collects nothing; Flush instead grows the queue until soxr is empty.
bool AudioResamplerSoX::Drain() {
  if (handle_ == nullptr) return false;
  CompactQueue();
  const uint64_t room =
      (queue_.capacity() - queue_.size()) / handle_out_frame_bytes_;
  if (room == 0) return true;
  uint64_t done = 0;
  return CollectHeldBack(room, &done);
}

bool AudioResamplerSoX::Flush() {
  if (handle_ == nullptr) return false;
  // soxr hands its held-back frames out over as many calls as the room
  // asks for, and none once they are all out.
  for (uint64_t done = kFlushRoomFrames; done != 0;) {
    if (!CollectHeldBack(kFlushRoomFrames, &done)) return false;
    // A soxr that never stops would otherwise grow the queue without end.
    if (double(QueuedBytes()) > kMaxRoomBytes) return false;
  }
  return true;
}

uint64_t AudioResamplerSoX::AvailableFrames() const {
  const uint64_t frame_bytes = OutputFrameBytes();
  // No channel count is set before the first format call or after Close, and the division below
  // would be by zero.
  if (frame_bytes == 0) return 0;
  return QueuedBytes() / frame_bytes;
}

// All or nothing: a request for more than is queued copies nothing and consumes nothing. An empty
// queue fails even for zero frames.
bool AudioResamplerSoX::Read(void* destination, uint64_t frames) {
  const uint64_t available = AvailableFrames();
  if (available == 0 || available < frames) return false;
  std::memcpy(destination, queue_.data() + head_, frames * OutputFrameBytes());
  return Discard(frames);
}

// The pointer stays owned by the queue and is good only until a call that changes the queue, as
// growing may reallocate it.
const void* AudioResamplerSoX::Peek(uint64_t frames) const {
  const uint64_t available = AvailableFrames();
  if (available == 0 || available < frames) return nullptr;
  return queue_.data() + head_;
}

// Asking for more than is queued still drops everything but returns false: with 100 frames queued,
// 150 empties the queue and fails, while 100 empties it and succeeds.
bool AudioResamplerSoX::Discard(uint64_t frames) {
  const uint64_t available = AvailableFrames();
  if (available <= frames) {
    EmptyQueue();
    return available == frames;
  }
  head_ += frames * OutputFrameBytes();
  return true;
}

// Drops both the queued output and soxr's internal history but keeps the handle, so processing can
// go on without another Open.
void AudioResamplerSoX::Clear() {
  if (handle_ != nullptr) {
    soxr_clear(handle_);
    // soxr_clear returns to the creation rates' ratio.
    if (variable_rate_) soxr_set_io_ratio(handle_, io_ratio_, 0);
  }
  EmptyQueue();
}

// The ratio is input frames per output frame, so 2.0 halves the output. It is stored even without
// a handle, for Open to apply; a fixed-rate stream accepts it without changing speed.
bool AudioResamplerSoX::SetIoRatio(double ratio, uint64_t transition_frames) {
  if (!IsUsableSoxrIoRatio(ratio)) return false;
  io_ratio_ = ratio;
  if (variable_rate_ && handle_ != nullptr) {
    soxr_set_io_ratio(handle_, ratio, transition_frames);
  }
  return true;
}

}  // namespace dsp
