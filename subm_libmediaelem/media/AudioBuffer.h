#pragma once
// The unit in which audio moves through the system: capture devices fill it,
// processors transform it, encoders turn it into coded packets (a packet is a
// buffer of a coded format), decoders and receivers produce it, playback and
// the recorder consume it. A buffer holds a time stamp, a shared AudioFormat
// and a shared AlignedMemoryBuffer with the data, and offers the sample-type,
// layout and channel-set conversions of the media path, done by the dsp
// converters in one pass straight into the destination.
//
// Data layout of PCM formats: interleaved types store frame after frame;
// planar types store one block per channel, block c at c x (size / channels)
// bytes. Frames = size / (bytes per sample x channels). A coded buffer holds
// one packet and has 0 frames. Channel masks have bit i for channel i and
// address channels 0 to 31.
//
// Life cycle: buffers are made only by the factories below and always held
// through AudioBufferPtr; the last handle deletes the buffer. Every handle
// keeps the media library started. Each buffer counts itself in the usage
// counter "AudioBuffer". Buffers over caller memory (the Wrap factories) must
// not outlive it; they never free, reallocate or grow it.
//
// Failures: nothing throws or logs. Factories answer the null buffer, queries
// 0, null or false, conversions 0 frames, size operations false; a failed
// resize leaves the data as it was. Growth keeps the block's capacity, so a
// buffer refilled with as many frames does not allocate again.
//
// Thread affinity: no lock. A buffer is handed from stage to stage and used
// by one thread at a time; a buffer shared between threads is only read.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "media/AlignedMemoryBuffer.h"
#include "media/AudioFormat.h"
#include "media/LibraryInitTerm.h"
#include "media/ObjectPool.h"
#include "media/SampleCounter.h"

namespace cmn {
class IUsageCounterManager;
}

namespace media {

class AudioBuffer;

// The shared handle of an audio buffer; a handle without a buffer is the null
// buffer. It keeps one use of the media library while it lives.
class AudioBufferPtr : private impl::LibraryInitTerm, public std::shared_ptr<AudioBuffer> {
 public:
  using Deleter = std::function<void(AudioBuffer*)>;

  AudioBufferPtr() = default;
  AudioBufferPtr(AudioBuffer* buffer, Deleter deleter)
      : std::shared_ptr<AudioBuffer>(buffer, std::move(deleter)) {}
  AudioBufferPtr(const AudioBufferPtr&) = default;
  AudioBufferPtr(AudioBufferPtr&&) noexcept = default;
  AudioBufferPtr& operator=(const AudioBufferPtr&) = default;
  AudioBufferPtr& operator=(AudioBufferPtr&&) noexcept = default;
};

// A writable region of a buffer's data.
struct AudioWriteRegion {
  uint8_t* data = nullptr;
  uint64_t bytes = 0;
};

class AudioBuffer {
 public:
  using FormatPtr = std::shared_ptr<AudioFormat>;

  virtual ~AudioBuffer();
  AudioBuffer(const AudioBuffer&) = delete;
  AudioBuffer& operator=(const AudioBuffer&) = delete;

  // --- factories ("valid" is AudioFormat::IsValid) ---------------------------
  // A handle without a buffer; made without allocating.
  static AudioBufferPtr CreateNull();
  // An empty buffer of a valid format.
  static AudioBufferPtr Create(const FormatPtr& format);
  // A valid PCM format holding `frames` frames (content not cleared).
  static AudioBufferPtr CreateSized(const FormatPtr& format, uint64_t frames);
  // A valid format holding `bytes` bytes, a whole number of frames for PCM.
  static AudioBufferPtr CreateWithBytes(const FormatPtr& format, uint64_t bytes);
  // Over caller memory, no copy. Capacity 0 means the size; size and capacity
  // must not both be 0 and the capacity must hold the size; a PCM size is a
  // whole number of frames.
  static AudioBufferPtr WrapBytes(const FormatPtr& format, void* memory, uint64_t size, uint64_t capacity);
  // Over caller samples of a valid PCM format whose bits and float flag are
  // these; frames or capacity (in frames, 0 = frames) must not be 0.
  static AudioBufferPtr WrapSamplesChecked(const FormatPtr& format, void* memory, int32_t bits, bool isFloat,
                                           uint64_t frames, uint64_t capacityFrames);
  // WrapSamplesChecked of 32-bit float samples.
  static AudioBufferPtr WrapSamples(const FormatPtr& format, float* samples, uint64_t frames,
                                    uint64_t capacityFrames);
  // The same taking a format value, of which they make a shared copy.
  static AudioBufferPtr CreateForFormat(const AudioFormat& format);
  static AudioBufferPtr CreateForFormatSized(const AudioFormat& format, uint64_t frames);
  static AudioBufferPtr CreateForFormatWithBytes(const AudioFormat& format, uint64_t bytes);
  static AudioBufferPtr WrapBytesForFormat(const AudioFormat& format, void* memory, uint64_t size,
                                           uint64_t capacity);
  // Puts a pooled buffer into a handle whose deleter gives it back.
  static AudioBufferPtr WrapPooled(AudioBuffer* buffer);

  // --- accessors (0, null or false without format or memory) -----------------
  FormatPtr GetFormat() const { return format_; }
  std::shared_ptr<AlignedMemoryBuffer> GetMemory() const { return memory_; }
  AudioCodecType GetSampleType() const;
  uint32_t GetChannelCount() const;
  uint32_t GetSampleRate() const;
  // The memory is shared, not owned by the handle's constness.
  uint8_t* GetData() const;
  uint64_t GetDataSize() const;
  uint64_t GetDataCapacity() const;
  // Frames of a PCM buffer; 0 for coded formats.
  uint64_t GetSampleCount() const;
  bool IsPcm() const;
  bool IsCompressed() const;
  // A time-stamp rate and a valid format.
  bool IsValid() const;
  // The frame of an interleaved (or mono) PCM buffer; null for planar data or
  // an index at or beyond the end.
  uint8_t* GetFramePointer(uint64_t frame) const;
  // Makes the data at least offset + count frames long (never shorter) and
  // answers the offset frame and the bytes of count frames; {null, 0} for a
  // format that is not interleaved (or mono) PCM or when growing fails.
  AudioWriteRegion GetWriteRegion(uint64_t offset, uint64_t count);

  // --- time stamp -------------------------------------------------------------
  SampleCounter GetTimestamp() const { return timestamp_; }
  // The count only; the rate stays.
  void SetTimestamp(int64_t count) { timestamp_.SetCount(count); }
  void AdvanceTimestamp(int64_t frames) { timestamp_.SetCount(timestamp_.GetCount() + frames); }
  bool SetTimestampRescaled(const SampleCounter& counter) { return timestamp_.AssignRescaled(counter); }
  bool SetTimestampSeconds(double seconds) { return timestamp_.SetSeconds(seconds); }
  double GetTimestampSeconds() const { return timestamp_.ToSeconds(); }
  // The frames at the format's rate; zero without format or rate.
  SampleCounter GetDuration() const;
  // Time stamp + frames of a PCM buffer with a time-stamp rate; zero otherwise.
  SampleCounter GetEndTimestamp() const;

  // --- format and size --------------------------------------------------------
  // A valid format is shared, the time stamp becomes 0 at its rate (true). An
  // invalid one keeps the old format, clears the time stamp and the data
  // (false).
  bool SetFormat(const FormatPtr& format);
  // SetFormat, then a PCM buffer holds `frames` frames.
  bool SetFormatAndSize(const FormatPtr& format, uint64_t frames);
  // Planar data keeps each channel's leading samples in its moved block.
  bool ResizeBytes(uint64_t bytes, bool exact);
  bool ResizeSamples(uint64_t frames, bool exact);
  // Drops `frames` frames from the front of PCM data; answers the frames left.
  uint64_t DiscardFront(uint64_t frames);
  // Silences the channels of the mask (the whole data when it selects every
  // channel). Silence is zero bytes, 0x80 for 8-bit unsigned samples.
  void SetSilence(uint32_t mask);
  // Silences frames [offset, offset + count), cut at the end; a range over
  // the whole buffer silences the whole block up to its capacity.
  void SetSilenceRange(uint64_t offset, uint64_t count);

  // --- conversions --------------------------------------------------------------
  // Each needs this buffer to be of a valid PCM format (and, where it reads,
  // to hold memory and a frame) and answers the frames handled, 0 when a
  // requirement fails. The other side's samples are given as bits and a
  // float flag (8 unsigned, 16, 24, 32 integer; 32 or 64 float).

  // All frames into float samples; `channels` must be this buffer's.
  uint64_t ReadFloat(float* dst, uint32_t channels, bool planarOutput) const;
  // The channels of the mask, in order; `channels` = the channels it selects.
  uint64_t ReadFloatPlaced(float* dst, uint32_t channels, uint32_t mask, bool planarOutput) const;
  // One float array per channel; `channels` must be this buffer's.
  uint64_t ReadToChannels(float* const* dst, uint32_t channels) const;
  // `count` frames from `srcOffset` (cut at the end) into one array per
  // channel of the given type, from `dstIndex` on.
  uint64_t ReadToChannelsConverted(void* const* dst, int32_t bits, bool isFloat, uint64_t dstIndex, uint64_t count,
                                   uint64_t srcOffset) const;
  // All frames into a block of the given type and layout.
  uint64_t ReadPcm(void* dst, int32_t bits, bool isFloat, uint32_t channels, bool planarOutput) const;

  // Replace the content with `frames` frames; nothing is written (0) when the
  // memory cannot hold them.
  uint64_t WritePcm(const void* src, int32_t bits, bool isFloat, uint64_t frames, uint32_t channels,
                    bool planarInput);
  uint64_t WriteFloat(const float* src, uint64_t frames, uint32_t channels, bool planarInput);
  uint64_t WriteFromChannels(const void* const* src, int32_t bits, bool isFloat, uint64_t frames,
                             uint32_t channels);

  // Write at a frame offset. The data grows to offset + count frames first;
  // when it cannot grow the count is cut to the frames that exist after the
  // offset. Frames added between the old end and the offset keep whatever
  // the memory holds.
  // Interleaved input with this buffer's channels; this buffer must be mono or
  // interleaved.
  uint64_t WritePcmAt(const void* src, int32_t bits, bool isFloat, uint64_t offset, uint64_t count);
  uint64_t WriteFromChannelsAt(uint64_t offset, const void* const* src, int32_t bits, bool isFloat,
                               uint64_t srcIndex, uint64_t count);

  // Frames of another PCM buffer of any type and layout, from `srcOffset` to
  // `dstOffset`; count 0 copies every frame after `srcOffset`. Common channels
  // are converted, further destination channels silenced, further source
  // channels left out. When the data cannot grow to take them, nothing is
  // copied (0).
  uint64_t CopySamplesFrom(const AudioBuffer& src, uint64_t dstOffset, uint64_t srcOffset, uint64_t count);
  // Replaces the content with all source frames; the channel counts and the
  // layouts must match.
  uint64_t ConvertFrom(const AudioBuffer& src);

  // The source's channels go, in order, to the channels the mask selects; the
  // data is resized to the source's frames and the other channels keep what
  // the memory holds.
  uint64_t PlaceChannelsFrom(const AudioBuffer& src, uint32_t mask);
  uint64_t PlaceChannels(const void* src, int32_t bits, bool isFloat, uint64_t frames, uint32_t srcChannels,
                         uint32_t mask, bool planarInput);
  // This buffer receives, in order, the source channels the mask selects.
  uint64_t PickChannelsFrom(const AudioBuffer& src, uint32_t mask);
  uint64_t PickChannels(const void* src, int32_t bits, bool isFloat, uint64_t frames, uint32_t srcChannels,
                        uint32_t mask, bool planarInput);

  // d = d x dstGain + s x srcGain in the channels the mask selects, the
  // source giving one interleaved sample per selected channel and frame. This
  // buffer must be mono or interleaved float. Frames added by growth are
  // silenced first.
  uint64_t MixMaskedChannelsFrom(const AudioBuffer& src, uint32_t mask, uint64_t srcOffset, uint64_t dstOffset,
                                 uint64_t count, double dstGain, double srcGain);
  uint64_t MixMaskedChannels(const void* src, int32_t bits, bool isFloat, uint32_t mask, uint64_t dstOffset,
                             uint64_t count, double dstGain, double srcGain);
  // The mean of the source channels of each frame into this mono float
  // buffer; the source is interleaved or mono.
  uint64_t DownmixToMonoFrom(const AudioBuffer& src, uint64_t srcOffset, uint64_t dstOffset, uint64_t count);
  uint64_t DownmixToMono(const void* src, uint32_t srcChannels, int32_t bits, bool isFloat, uint64_t dstOffset,
                         uint64_t count);

 private:
  friend class ObjectPool<AudioBuffer>;
  AudioBuffer();

  // The valid PCM format of this buffer, or null.
  const AudioFormat* PcmFormat() const;
  // Whether the data is laid out frame after frame (interleaved or mono).
  bool IsFrameOrdered() const;
  // A valid PCM format, memory and at least one frame.
  bool IsReadablePcm() const;
  // The dsp layout code of the data.
  uint32_t Layout() const;
  bool EnsureMemory();
  // Grows the data to `frames` frames when it is shorter; false when it
  // cannot.
  bool GrowToFrames(uint64_t frames);
  // The count of frames an at-offset write may touch after the growth rule.
  uint64_t GrowForWrite(uint64_t offset, uint64_t count);

  SampleCounter timestamp_;
  FormatPtr format_;
  std::shared_ptr<AlignedMemoryBuffer> memory_;
  std::shared_ptr<cmn::IUsageCounterManager> usageCounters_;
};

}  // namespace media
