/*
 * Makes audio buffers, answers queries about them, and sizes, trims and silences their samples.
 * Each factory checks its arguments, takes an object from the process-wide pool and sets format
 * and memory on it; the handle's deleter later gives the object back to the pool, or deletes it
 * once the pool is gone. Sizes in frames become bytes in one overflow-checked helper and end in
 * ResizeBytes, which also moves the channel blocks of planar data. A format must be set before
 * frames can be counted or resized, because the frame size comes from it.
 */
#include "media/AudioBuffer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "diag/UsageCounters.h"
#include "dsp/PcmChannels.h"
#include "dsp/PcmSample.h"
#include "media/AudioBufferPool.h"
#include "media/InstanceCounter.h"

namespace media {

namespace {

// Never destroyed: buffers may die during static destruction.
impl::InstanceCounter& Counting() {
  static impl::InstanceCounter* const counting = new impl::InstanceCounter("AudioBuffer");
  return *counting;
}

// Null before InitAudioBufferPool and after TermAudioBufferPool, so every reader tests it. The
// pointer has no lock of its own.
ObjectPool<AudioBuffer>* g_audioBufferPool = nullptr;

// One byte value is enough to fill samples of any width with memset: 0x80 is the middle of the
// 8-bit unsigned range, and the other types are silent at all zero bytes.
uint8_t SilenceByteOf(const PcmSampleInfo& info) {
  return dsp::SilenceByte(dsp::SampleTypeOf(info.bitsPerSample, info.isFloat != 0));
}

// Every factory has a format, which holds the library (and so the pool).
AudioBufferPtr NewPooledBuffer() {
  // Without a pool the answer is the null buffer; the factories test for it before they touch the
  // object.
  ObjectPool<AudioBuffer>* pool = impl::GetAudioBufferPool();
  if (pool == nullptr) return AudioBuffer::CreateNull();
  return AudioBuffer::WrapPooled(pool->Acquire());
}

bool IsValidFormat(const AudioBuffer::FormatPtr& format) { return format && format->IsValid(); }

// frames x frameBytes, or false when it cannot be a block size.
bool FramesToBytes(uint64_t frames, uint64_t frameBytes, uint64_t* bytes) {
  // Dividing the limit instead of multiplying the frames keeps the test itself from overflowing.
  // With 8-byte frames (stereo float) the most accepted is 2^40 / 8 = 2^37 frames. On false,
  // *bytes is not written.
  if (frameBytes == 0) return false;
  if (frames > AlignedMemoryBuffer::kMaxCapacity / frameBytes) return false;
  *bytes = frames * frameBytes;
  return true;
}

}  // namespace

namespace impl {

ObjectPool<AudioBuffer>* GetAudioBufferPool() { return g_audioBufferPool; }

void InitAudioBufferPool() {
  // A repeated call replaces the old pool with an empty one; deleting null on the first call does
  // nothing.
  delete g_audioBufferPool;
  g_audioBufferPool = new ObjectPool<AudioBuffer>();
}

// Setting the pointer to null lets handles that outlive the pool delete their buffer directly, and
// makes a second call do nothing.
void TermAudioBufferPool() {
  delete g_audioBufferPool;
  g_audioBufferPool = nullptr;
}

}  // namespace impl

// The count follows construction and destruction, not the trips to and from the pool. The manager
// that Increment answers is kept so that the destructor takes the count back from the same one.
AudioBuffer::AudioBuffer() : usageCounters_(Counting().Increment()) {}

AudioBuffer::~AudioBuffer() { Counting().Decrement(usageCounters_); }

// --- factories ----------------------------------------------------------------

AudioBufferPtr AudioBuffer::WrapPooled(AudioBuffer* buffer) {
  // The pool is looked up when the last handle goes, not when it is made, so a buffer may outlive
  // the pool it came from. A shared_ptr built from a null pointer still runs its deleter, hence
  // the null test.
  return AudioBufferPtr(buffer, [](AudioBuffer* b) {
    if (b == nullptr) return;
    if (ObjectPool<AudioBuffer>* pool = impl::GetAudioBufferPool()) {
      pool->Release(b);
    } else {
      delete b;
    }
  });
}

AudioBufferPtr AudioBuffer::CreateNull() { return AudioBufferPtr(); }

AudioBufferPtr AudioBuffer::Create(const FormatPtr& format) {
  // The format is tested first so that a bad one takes nothing from the pool. On a later failure
  // the local handle goes out of scope and its deleter gives the buffer back.
  if (!IsValidFormat(format)) return CreateNull();
  AudioBufferPtr buffer = NewPooledBuffer();
  if (!buffer || !buffer->SetFormat(format)) return CreateNull();
  return buffer;
}

AudioBufferPtr AudioBuffer::CreateSized(const FormatPtr& format, uint64_t frames) {
  if (!IsValidFormat(format) || !format->IsPcm()) return CreateNull();
  AudioBufferPtr buffer = NewPooledBuffer();
  if (!buffer || !buffer->SetFormatAndSize(format, frames)) return CreateNull();
  return buffer;
}

AudioBufferPtr AudioBuffer::CreateWithBytes(const FormatPtr& format, uint64_t bytes) {
  if (!IsValidFormat(format)) return CreateNull();
  // A PCM size must end on a frame border: with 16-bit stereo (4 bytes a frame) 10 bytes leave 2
  // over and are refused. Coded formats take any byte count.
  if (format->IsPcm() && format->GetPartialFrameBytes(bytes) != 0) return CreateNull();
  AudioBufferPtr buffer = NewPooledBuffer();
  if (!buffer || !buffer->SetFormat(format) || !buffer->ResizeBytes(bytes, false)) return CreateNull();
  return buffer;
}

AudioBufferPtr AudioBuffer::WrapBytes(const FormatPtr& format, void* memory, uint64_t size, uint64_t capacity) {
  if (!IsValidFormat(format) || memory == nullptr) return CreateNull();
  // Size 0 with a capacity, say 4096, is accepted and gives an empty buffer that can be filled up
  // to the lent capacity.
  if (capacity == 0) capacity = size;
  if (capacity == 0 || capacity < size) return CreateNull();
  if (format->IsPcm() && format->GetPartialFrameBytes(size) != 0) return CreateNull();
  AudioBufferPtr buffer = NewPooledBuffer();
  if (!buffer || !buffer->SetFormat(format)) return CreateNull();
  // SetFormat has created memory_ by now, so it can be used without a test.
  buffer->memory_->AttachExternal(static_cast<uint8_t*>(memory), size, capacity);
  return buffer;
}

AudioBufferPtr AudioBuffer::WrapSamplesChecked(const FormatPtr& format, void* memory, int32_t bits, bool isFloat,
                                               uint64_t frames, uint64_t capacityFrames) {
  if (!IsValidFormat(format) || !format->IsPcm()) return CreateNull();
  const PcmSampleInfo& info = format->GetSampleInfo();
  // The caller's idea of the sample type must match the format exactly, since the memory is used
  // in place and no conversion takes place.
  if (info.bitsPerSample != bits || (info.isFloat != 0) != isFloat) return CreateNull();
  if (capacityFrames == 0) capacityFrames = frames;
  if (capacityFrames == 0 || capacityFrames < frames) return CreateNull();
  uint64_t size = 0;
  uint64_t capacity = 0;
  // Both counts go through the same checked product: 480 frames of stereo float become 3840 bytes.
  // WrapBytes then repeats the size checks in bytes and refuses null memory.
  if (!FramesToBytes(frames, format->GetFrameBytes(), &size) ||
      !FramesToBytes(capacityFrames, format->GetFrameBytes(), &capacity))
    return CreateNull();
  return WrapBytes(format, memory, size, capacity);
}

AudioBufferPtr AudioBuffer::WrapSamples(const FormatPtr& format, float* samples, uint64_t frames,
                                        uint64_t capacityFrames) {
  return WrapSamplesChecked(format, samples, 32, true, frames, capacityFrames);
}

AudioBufferPtr AudioBuffer::CreateForFormat(const AudioFormat& format) {
  // The shared copy passes through the same validity check as a format handed in by pointer.
  return Create(AudioFormat::MakeShared(format));
}

AudioBufferPtr AudioBuffer::CreateForFormatSized(const AudioFormat& format, uint64_t frames) {
  return CreateSized(AudioFormat::MakeShared(format), frames);
}

AudioBufferPtr AudioBuffer::CreateForFormatWithBytes(const AudioFormat& format, uint64_t bytes) {
  return CreateWithBytes(AudioFormat::MakeShared(format), bytes);
}

AudioBufferPtr AudioBuffer::WrapBytesForFormat(const AudioFormat& format, void* memory, uint64_t size,
                                               uint64_t capacity) {
  return WrapBytes(AudioFormat::MakeShared(format), memory, size, capacity);
}

// --- accessors ----------------------------------------------------------------

AudioCodecType AudioBuffer::GetSampleType() const {
  return format_ ? format_->GetCodecType() : AudioCodecType::Undefined;
}
uint32_t AudioBuffer::GetChannelCount() const { return format_ ? format_->GetNumChans() : 0; }
uint32_t AudioBuffer::GetSampleRate() const { return format_ ? format_->GetSampleFreq() : 0; }
uint8_t* AudioBuffer::GetData() const { return memory_ ? memory_->GetData() : nullptr; }
uint64_t AudioBuffer::GetDataSize() const { return memory_ ? memory_->GetSize() : 0; }
uint64_t AudioBuffer::GetDataCapacity() const { return memory_ ? memory_->GetCapacity() : 0; }

// Integer division leaves out an incomplete last frame: 1922 bytes of 16-bit stereo give 480
// frames. The count is derived from the byte size each time, so it follows each resize and format
// change.
uint64_t AudioBuffer::GetSampleCount() const {
  if (!format_ || !memory_ || !format_->IsPcm()) return 0;
  const uint64_t frameBytes = format_->GetFrameBytes();
  return frameBytes == 0 ? 0 : memory_->GetSize() / frameBytes;
}

// Looks at the codec type alone; PcmFormat also asks for a valid format and is what guards sample
// access.
bool AudioBuffer::IsPcm() const { return format_ && IsPcmAudioCodec(format_->GetCodecType()); }
bool AudioBuffer::IsCompressed() const { return format_ && IsCompressedAudioCodec(format_->GetCodecType()); }
bool AudioBuffer::IsValid() const { return timestamp_.GetRate() != 0 && IsValidFormat(format_); }

const AudioFormat* AudioBuffer::PcmFormat() const {
  return (format_ && format_->IsValid() && format_->IsPcm()) ? format_.get() : nullptr;
}

// With one channel the planar and interleaved layouts are the same bytes, so mono counts as
// frame-ordered whatever its type.
bool AudioBuffer::IsFrameOrdered() const {
  return format_ && (format_->IsInterleavedPcm() || format_->GetNumChans() == 1);
}

// A planar frame is spread over several blocks and has no single address, so it gets null.
uint8_t* AudioBuffer::GetFramePointer(uint64_t frame) const {
  if (!PcmFormat() || !memory_ || !IsFrameOrdered() || frame >= GetSampleCount()) return nullptr;
  return memory_->GetData() + frame * format_->GetFrameBytes();
}

AudioWriteRegion AudioBuffer::GetWriteRegion(uint64_t offset, uint64_t count) {
  if (!PcmFormat() || !IsFrameOrdered()) return {};
  // The first test keeps offset + count from wrapping to a small number that would pass as already
  // large enough. Growing may replace the block, so the data pointer is read only afterwards and
  // pointers taken earlier may be stale.
  if (offset > std::numeric_limits<uint64_t>::max() - count || !GrowToFrames(offset + count)) return {};
  const uint64_t frameBytes = format_->GetFrameBytes();
  return {memory_->GetData() + offset * frameBytes, count * frameBytes};
}

// --- time stamp ---------------------------------------------------------------

SampleCounter AudioBuffer::GetDuration() const {
  if (!format_ || format_->GetSampleFreq() == 0) return SampleCounter();
  return SampleCounter(int64_t(GetSampleCount()), format_->GetSampleFreq());
}

SampleCounter AudioBuffer::GetEndTimestamp() const {
  // A stamp of 96000 on a buffer of 480 frames ends at 96480.
  if (!IsPcm() || timestamp_.GetRate() == 0) return SampleCounter();
  return timestamp_ + int64_t(GetSampleCount());
}

// --- format and size ----------------------------------------------------------

bool AudioBuffer::EnsureMemory() {
  // An existing block is kept, so a reused buffer keeps its capacity. The answer is true in every
  // case.
  if (!memory_) memory_ = std::make_shared<AlignedMemoryBuffer>();
  return true;
}

bool AudioBuffer::SetFormat(const FormatPtr& format) {
  if (!IsValidFormat(format)) {
    timestamp_.Clear();
    if (memory_) memory_->SetSize(0);
    return false;
  }
  // Bytes already held stay, and are counted in frames of the new format until the next resize.
  format_ = format;
  EnsureMemory();
  timestamp_.Assign(0, format->GetSampleFreq());
  return true;
}

bool AudioBuffer::SetFormatAndSize(const FormatPtr& format, uint64_t frames) {
  if (!SetFormat(format)) return false;
  // For coded formats the frame count is ignored and the size left alone.
  return !format->IsPcm() || ResizeSamples(frames, false);
}

// Planar block positions depend on the total size, so a resize must move every channel but the
// first. Interleaved, mono and coded data keep their bytes in place.
bool AudioBuffer::ResizeBytes(uint64_t bytes, bool exact) {
  EnsureMemory();
  const uint64_t oldBytes = memory_->GetSize();
  const uint32_t channels = GetChannelCount();
  const bool movePlanes = PcmFormat() != nullptr && format_->IsPlanarPcm() && channels > 1;
  // Shrinking packs the blocks first, because an exact reservation keeps only the leading bytes.
  // Going from 4 to 2 frames of 16-bit stereo moves channel 1 from byte 8 to byte 4. Ascending
  // order writes only over blocks already moved or cut off; memmove is needed as a block may
  // overlap its new place.
  if (movePlanes && bytes < oldBytes) {
    const uint64_t newPlane = bytes / channels;
    const uint64_t oldPlane = oldBytes / channels;
    uint8_t* data = memory_->GetData();
    for (uint32_t c = 1; c < channels; ++c) std::memmove(data + c * newPlane, data + c * oldPlane, newPlane);
  }
  if (!memory_->Reserve(bytes, exact)) return false;
  // Growing spreads the blocks only after the room exists, and from the last channel down so that
  // no unmoved block is overwritten. From 2 to 4 frames of 16-bit stereo, channel 1 moves from
  // byte 4 to byte 8. The pointer is read again because Reserve may have replaced the block.
  if (movePlanes && bytes > oldBytes && oldBytes != 0) {
    const uint64_t newPlane = bytes / channels;
    const uint64_t oldPlane = oldBytes / channels;
    uint8_t* data = memory_->GetData();
    for (uint32_t c = channels - 1; c >= 1; --c) std::memmove(data + c * newPlane, data + c * oldPlane, oldPlane);
  }
  // The size changes last, since Reserve uses the old one to decide how much data to carry over.
  return memory_->SetSize(bytes);
}

bool AudioBuffer::ResizeSamples(uint64_t frames, bool exact) {
  if (!format_ || !format_->IsPcm()) return false;
  uint64_t bytes = 0;
  if (!FramesToBytes(frames, format_->GetFrameBytes(), &bytes)) return false;
  return ResizeBytes(bytes, exact);
}

bool AudioBuffer::GrowToFrames(uint64_t frames) {
  if (GetSampleCount() >= frames) return true;
  return ResizeSamples(frames, false);
}

// When growth fails, the write is cut to the current size, not the capacity: with 480 frames that
// cannot grow, offset 400 and count 200 give 80. An offset at or past the end gives 0. Callers
// must use the answered count.
uint64_t AudioBuffer::GrowForWrite(uint64_t offset, uint64_t count) {
  if (offset <= std::numeric_limits<uint64_t>::max() - count && GrowToFrames(offset + count)) return count;
  const uint64_t frames = GetSampleCount();
  return offset >= frames ? 0 : std::min(count, frames - offset);
}

// The time stamp is not moved; a caller that wants it to follow the data advances it separately.
uint64_t AudioBuffer::DiscardFront(uint64_t frames) {
  if (!PcmFormat() || !memory_) return 0;
  const uint64_t total = GetSampleCount();
  if (frames >= total) {
    memory_->SetSize(0);
    return 0;
  }
  const uint64_t left = total - frames;
  const uint32_t channels = format_->GetNumChans();
  if (IsFrameOrdered()) {
    memory_->DiscardFront(frames * format_->GetFrameBytes());
    return left;
  }
  // Each channel loses its own leading samples and the blocks close up. Dropping 1 of 4 frames of
  // 16-bit stereo moves channel 0 from byte 2 to 0 and channel 1 from byte 10 to 6, leaving 12
  // bytes. Ascending order keeps later channels intact until their turn.
  const uint64_t sampleBytes = uint64_t(format_->GetSampleInfo().bytesPerSample);
  const uint64_t oldPlane = total * sampleBytes;
  const uint64_t newPlane = left * sampleBytes;
  uint8_t* data = memory_->GetData();
  for (uint32_t c = 0; c < channels; ++c) {
    std::memmove(data + c * newPlane, data + c * oldPlane + frames * sampleBytes, newPlane);
  }
  memory_->SetSize(newPlane * channels);
  return left;
}

void AudioBuffer::SetSilence(uint32_t mask) {
  if (!PcmFormat() || !memory_ || memory_->GetData() == nullptr) return;
  const PcmSampleInfo& info = format_->GetSampleInfo();
  const uint32_t channels = format_->GetNumChans();
  // A full mask needs no layout: one fill covers the data in either order.
  if (dsp::IsFullChannelMask(channels, mask)) {
    std::memset(memory_->GetData(), SilenceByteOf(info), memory_->GetSize());
    return;
  }
  const uint64_t frames = GetSampleCount();
  if (IsFrameOrdered()) {
    dsp::ClearChannelsInterleaved(memory_->GetData(), info.bitsPerSample, info.isFloat != 0, frames, channels, mask);
  } else {
    dsp::ClearChannelsPlanar(memory_->GetData(), info.bitsPerSample, info.isFloat != 0, frames, channels, mask);
  }
}

void AudioBuffer::SetSilenceRange(uint64_t offset, uint64_t count) {
  if (!PcmFormat() || !memory_ || memory_->GetData() == nullptr) return;
  const uint64_t frames = GetSampleCount();
  if (offset >= frames) return;
  // The offset is below the frame count here, so the subtraction cannot wrap.
  count = std::min(count, frames - offset);
  const PcmSampleInfo& info = format_->GetSampleInfo();
  // Clearing up to the capacity means that frames gained by later growth inside the block start
  // silent too.
  if (offset == 0 && count == frames) {
    std::memset(memory_->GetData(), SilenceByteOf(info), memory_->GetCapacity());
    return;
  }
  const uint32_t channels = format_->GetNumChans();
  // The total frame count goes along with the range, because in planar data it sets the distance
  // between channel blocks.
  if (IsFrameOrdered()) {
    dsp::ClearFramesInterleaved(memory_->GetData(), info.bitsPerSample, info.isFloat != 0, offset, count, frames,
                                channels);
  } else {
    dsp::ClearFramesPlanar(memory_->GetData(), info.bitsPerSample, info.isFloat != 0, offset, count, frames,
                           channels);
  }
}

}  // namespace media
