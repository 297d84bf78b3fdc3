// The conversions of AudioBuffer: each one checks its requirements, sizes the
// destination by the rules in AudioBuffer.h and hands the samples to one dsp
// converter, which writes straight into the destination memory.
#include <algorithm>
#include <cstring>
#include <limits>

#include "dsp/PcmChannelArrays.h"
#include "dsp/PcmChannels.h"
#include "dsp/PcmInterleave.h"
#include "dsp/PcmPick.h"
#include "dsp/PcmPlace.h"
#include "dsp/PcmRange.h"
#include "dsp/PcmSample.h"
#include "media/AudioBuffer.h"

namespace media {

namespace {

// The sample type in the form the dsp converters take it, as bits plus a float flag.
struct SampleKind {
  int32_t bits;
  bool isFloat;
};

// The format's float flag is a number, so it is turned into a bool here once for all conversions.
SampleKind KindOf(const AudioFormat& format) {
  const PcmSampleInfo& info = format.GetSampleInfo();
  return {info.bitsPerSample, info.isFloat != 0};
}

}  // namespace

// The gate for a buffer that is read from. After it, format_, memory_ and the data pointer can be
// used without further tests. A destination is checked with PcmFormat alone, because it may still
// be empty and gets its memory when it is resized.
bool AudioBuffer::IsReadablePcm() const {
  return PcmFormat() != nullptr && memory_ && memory_->GetData() != nullptr && GetSampleCount() > 0;
}

// Mono data reports the interleaved code even when its format type is planar, in line with
// IsFrameOrdered.
uint32_t AudioBuffer::Layout() const {
  return IsFrameOrdered() ? dsp::kPcmLayoutInterleaved : dsp::kPcmLayoutPlanar;
}

// --- reads --------------------------------------------------------------------

uint64_t AudioBuffer::ReadFloat(float* dst, uint32_t channels, bool planarOutput) const {
  // The channel count is asked for only to confirm what the caller expects; dst needs room for
  // frames x channels floats, which cannot be checked here.
  if (!IsReadablePcm() || dst == nullptr || channels != GetChannelCount()) return 0;
  const SampleKind kind = KindOf(*format_);
  const uint64_t frames = GetSampleCount();
  const uint8_t* src = GetData();
  bool ok;
  // True when both sides have the same layout: a planar buffer with planar output compares false
  // with false. The samples are then converted in their stored order. Mono with planar output
  // fails the comparison, so the channel test catches it.
  if (IsFrameOrdered() == !planarOutput || channels == 1) {
    ok = dsp::ConvertToFloat(dst, src, frames, channels, kind.bits, kind.isFloat);
  } else if (planarOutput) {
    // The layouts differ from here on, so planar output means that the buffer is interleaved, and
    // the last branch means the reverse.
    ok = dsp::DeinterleaveToFloat(dst, src, frames, channels, kind.bits, kind.isFloat);
  } else {
    ok = dsp::InterleaveToFloat(dst, src, frames, channels, kind.bits, kind.isFloat);
  }
  return ok ? frames : 0;
}

uint64_t AudioBuffer::ReadFloatPlaced(float* dst, uint32_t channels, uint32_t mask, bool planarOutput) const {
  if (!IsReadablePcm() || dst == nullptr) return 0;
  const uint32_t bufferChannels = GetChannelCount();
  // The mask is counted against this buffer's channels. For a buffer of 6 channels, mask 0x0C
  // selects channels 2 and 3, so the caller must pass 2, and channel 2 becomes the first output
  // channel.
  if (channels != dsp::CountMaskedChannels(bufferChannels, mask)) return 0;
  const SampleKind kind = KindOf(*format_);
  const uint64_t frames = GetSampleCount();
  const uint8_t* src = GetData();
  bool ok;
  // Source layout and output layout are independent, which gives four converters; each picks and
  // converts in one pass.
  if (IsFrameOrdered()) {
    ok = planarOutput ? dsp::PickChannelsInterleavedToPlanarFloat(dst, src, frames, bufferChannels, mask, kind.bits,
                                                                  kind.isFloat)
                      : dsp::PickChannelsInterleavedToFloat(dst, src, frames, bufferChannels, mask, kind.bits,
                                                            kind.isFloat);
  } else {
    ok = planarOutput
             ? dsp::PickChannelsPlanarToPlanarFloat(dst, src, frames, bufferChannels, mask, kind.bits, kind.isFloat)
             : dsp::PickChannelsPlanarToFloat(dst, src, frames, bufferChannels, mask, kind.bits, kind.isFloat);
  }
  return ok ? frames : 0;
}

uint64_t AudioBuffer::ReadToChannels(float* const* dst, uint32_t channels) const {
  if (!IsReadablePcm() || dst == nullptr || channels != GetChannelCount()) return 0;
  const SampleKind kind = KindOf(*format_);
  const uint64_t frames = GetSampleCount();
  // The last argument of the planar call is the buffer's total frame count, which sets the
  // distance between its channel blocks.
  const bool ok = IsFrameOrdered()
                      ? dsp::InterleavedToFloatChannels(dst, 0, GetData(), kind.bits, kind.isFloat, 0, frames, channels)
                      : dsp::PlanarToFloatChannels(dst, 0, GetData(), kind.bits, kind.isFloat, 0, frames, channels,
                                                   frames);
  return ok ? frames : 0;
}

uint64_t AudioBuffer::ReadToChannelsConverted(void* const* dst, int32_t bits, bool isFloat, uint64_t dstIndex,
                                              uint64_t count, uint64_t srcOffset) const {
  if (!IsReadablePcm() || dst == nullptr || !dsp::IsValidSampleType(bits, isFloat)) return 0;
  const uint64_t frames = GetSampleCount();
  // Testing the offset first keeps the subtraction from wrapping. With 1000 frames, offset 900 and
  // count 480, 100 frames are read.
  if (srcOffset >= frames) return 0;
  count = std::min(count, frames - srcOffset);
  if (count == 0) return 0;
  const SampleKind kind = KindOf(*format_);
  const uint32_t channels = GetChannelCount();
  // The planar call takes both the frames to copy and the total: the blocks lie a total apart,
  // however few frames are read. Each destination array needs room for dstIndex + count samples,
  // as its length is not known here.
  const bool ok = IsFrameOrdered() ? dsp::InterleavedToChannelArrays(dst, bits, isFloat, dstIndex, GetData(),
                                                                     kind.bits, kind.isFloat, srcOffset, count,
                                                                     channels)
                                   : dsp::PlanarToChannelArrays(dst, bits, isFloat, dstIndex, GetData(), kind.bits,
                                                                kind.isFloat, srcOffset, count, channels, frames);
  return ok ? count : 0;
}

uint64_t AudioBuffer::ReadPcm(void* dst, int32_t bits, bool isFloat, uint32_t channels, bool planarOutput) const {
  if (!IsReadablePcm() || dst == nullptr || channels != GetChannelCount()) return 0;
  // Only the caller's type needs this test; the buffer's own type comes from a format already
  // found valid.
  if (!dsp::IsValidSampleType(bits, isFloat)) return 0;
  const SampleKind kind = KindOf(*format_);
  const uint64_t frames = GetSampleCount();
  const uint8_t* src = GetData();
  bool ok;
  // The same layout rule as in ReadFloat: equal layouts or mono need conversion only, the rest
  // also reorders.
  if (IsFrameOrdered() == !planarOutput || channels == 1) {
    ok = dsp::ConvertPcm(dst, bits, isFloat, src, kind.bits, kind.isFloat, frames, channels);
  } else if (planarOutput) {
    ok = dsp::ConvertPcmDeinterleave(dst, bits, isFloat, src, frames, channels, kind.bits, kind.isFloat);
  } else {
    ok = dsp::ConvertPcmInterleave(dst, bits, isFloat, src, frames, channels, kind.bits, kind.isFloat);
  }
  return ok ? frames : 0;
}

// --- whole-content writes -----------------------------------------------------

uint64_t AudioBuffer::WritePcm(const void* src, int32_t bits, bool isFloat, uint64_t frames, uint32_t channels,
                               bool planarInput) {
  if (!PcmFormat() || src == nullptr || channels != GetChannelCount()) return 0;
  // The order matters: an unsupported type leaves the content alone, while a count of 0 still
  // resizes, so it empties the buffer and answers 0. The source must not lie in this buffer's own
  // block, since a resize may replace that block before the samples are read.
  if (!dsp::IsValidSampleType(bits, isFloat) || !ResizeSamples(frames, false) || frames == 0) return 0;
  const SampleKind kind = KindOf(*format_);
  // Read after the resize, which may have moved the data.
  uint8_t* dst = GetData();
  bool ok;
  if (IsFrameOrdered() == !planarInput || channels == 1) {
    ok = dsp::ConvertPcm(dst, kind.bits, kind.isFloat, src, bits, isFloat, frames, channels);
  } else if (planarInput) {
    // Here planarInput describes the source, so the directions are the reverse of ReadPcm: planar
    // input reaching this branch goes into an interleaved buffer.
    ok = dsp::ConvertPcmInterleave(dst, kind.bits, kind.isFloat, src, frames, channels, bits, isFloat);
  } else {
    ok = dsp::ConvertPcmDeinterleave(dst, kind.bits, kind.isFloat, src, frames, channels, bits, isFloat);
  }
  return ok ? frames : 0;
}

uint64_t AudioBuffer::WriteFloat(const float* src, uint64_t frames, uint32_t channels, bool planarInput) {
  if (!PcmFormat() || src == nullptr || channels != GetChannelCount()) return 0;
  // There is no sample type to check, as the source is float by its signature. A count of 0
  // empties the buffer, as in WritePcm.
  if (!ResizeSamples(frames, false) || frames == 0) return 0;
  const SampleKind kind = KindOf(*format_);
  uint8_t* dst = GetData();
  bool ok;
  if (IsFrameOrdered() == !planarInput || channels == 1) {
    ok = dsp::ConvertFromFloat(dst, kind.bits, kind.isFloat, src, frames, channels);
  } else if (planarInput) {
    ok = dsp::InterleaveFromFloat(dst, kind.bits, kind.isFloat, src, frames, channels);
  } else {
    ok = dsp::DeinterleaveFromFloat(dst, kind.bits, kind.isFloat, src, frames, channels);
  }
  return ok ? frames : 0;
}

uint64_t AudioBuffer::WriteFromChannels(const void* const* src, int32_t bits, bool isFloat, uint64_t frames,
                                        uint32_t channels) {
  if (!PcmFormat() || src == nullptr || channels != GetChannelCount()) return 0;
  if (!dsp::IsValidSampleType(bits, isFloat) || !ResizeSamples(frames, false) || frames == 0) return 0;
  const SampleKind kind = KindOf(*format_);
  // The content is replaced from frame 0, so the new frame count serves both as the number to
  // write and as the distance between planar blocks.
  const bool ok = IsFrameOrdered() ? dsp::ChannelArraysToInterleaved(GetData(), kind.bits, kind.isFloat, 0, src, bits,
                                                                     isFloat, 0, frames, channels)
                                   : dsp::ChannelArraysToPlanar(GetData(), kind.bits, kind.isFloat, 0, src, bits,
                                                                isFloat, 0, frames, channels, frames);
  return ok ? frames : 0;
}

// --- writes at an offset ------------------------------------------------------

uint64_t AudioBuffer::WritePcmAt(const void* src, int32_t bits, bool isFloat, uint64_t offset, uint64_t count) {
  // The layout must be frame-ordered because the write goes to one address; planar data would need
  // a separate address for each channel.
  if (!PcmFormat() || src == nullptr || !IsFrameOrdered() || !dsp::IsValidSampleType(bits, isFloat)) return 0;
  // From here on the count may be smaller than the caller asked for, and it is also the answer.
  count = GrowForWrite(offset, count);
  if (count == 0) return 0;
  const SampleKind kind = KindOf(*format_);
  // The address is taken after growth, from the block that is now current. Offset 100 in 16-bit
  // stereo is byte 400.
  uint8_t* dst = GetData() + offset * format_->GetFrameBytes();
  return dsp::ConvertPcm(dst, kind.bits, kind.isFloat, src, bits, isFloat, count, GetChannelCount()) ? count : 0;
}

uint64_t AudioBuffer::WriteFromChannelsAt(uint64_t offset, const void* const* src, int32_t bits, bool isFloat,
                                          uint64_t srcIndex, uint64_t count) {
  // Planar buffers are accepted here, unlike in WritePcmAt, because the converter gets the start
  // of the data and finds the offset in each channel block itself.
  if (!PcmFormat() || src == nullptr || !dsp::IsValidSampleType(bits, isFloat)) return 0;
  count = GrowForWrite(offset, count);
  if (count == 0) return 0;
  const SampleKind kind = KindOf(*format_);
  const uint32_t channels = GetChannelCount();
  // GetSampleCount is asked after the growth on purpose: the planar blocks have moved to the
  // distance of the grown size, and the old count would put all channels after the first in the
  // wrong place.
  const bool ok = IsFrameOrdered() ? dsp::ChannelArraysToInterleaved(GetData(), kind.bits, kind.isFloat, offset, src,
                                                                     bits, isFloat, srcIndex, count, channels)
                                   : dsp::ChannelArraysToPlanar(GetData(), kind.bits, kind.isFloat, offset, src, bits,
                                                                isFloat, srcIndex, count, channels, GetSampleCount());
  return ok ? count : 0;
}

// --- buffer to buffer ---------------------------------------------------------

uint64_t AudioBuffer::CopySamplesFrom(const AudioBuffer& src, uint64_t dstOffset, uint64_t srcOffset,
                                      uint64_t count) {
  // The source must hold frames, while this buffer only needs a PCM format, as the growth below
  // creates its memory if it has none.
  if (!PcmFormat() || !src.IsReadablePcm()) return 0;
  // The converter needs two separate blocks.
  if (memory_ && src.memory_ == memory_) return 0;
  const uint64_t srcFrames = src.GetSampleCount();
  if (srcOffset >= srcFrames) return 0;
  const uint64_t available = srcFrames - srcOffset;
  // Count 0 stands for the rest of the source: with 480 frames and offset 80 it becomes 400. A
  // larger count is cut to the same rest.
  count = count == 0 ? available : std::min(count, available);
  // Unlike the at-offset writes, nothing is cut to fit when growth fails. The first test keeps the
  // sum from wrapping.
  if (dstOffset > std::numeric_limits<uint64_t>::max() - count || !GrowToFrames(dstOffset + count)) return 0;
  const SampleKind dstKind = KindOf(*format_);
  const SampleKind srcKind = KindOf(*src.format_);
  // Both sides hand over their own type, total frames, channel count and layout, so any pairing
  // can be converted in one call. The destination total is read after growth, since it sets the
  // planar block distance.
  return dsp::ConvertPcmRange(GetData(), dstKind.bits, dstKind.isFloat, dstOffset, GetSampleCount(),
                              GetChannelCount(), Layout(), src.GetData(), srcKind.bits, srcKind.isFloat,
                              srcOffset, srcFrames, src.GetChannelCount(), src.Layout(), count);
}

uint64_t AudioBuffer::ConvertFrom(const AudioBuffer& src) {
  if (!PcmFormat() || !src.IsReadablePcm()) return 0;
  const uint32_t channels = GetChannelCount();
  if (src.GetChannelCount() != channels) return 0;
  // The converter used here keeps the sample order, so it can change the type but not the layout.
  if (channels != 1 && IsFrameOrdered() != src.IsFrameOrdered()) return 0;
  const uint64_t frames = src.GetSampleCount();
  // Converting a buffer from itself is already done. This must come before the shared-memory test,
  // which would answer 0 for it.
  if (&src == this) return frames;
  // Two buffers over one block are refused before the resize, because that would change the size
  // and layout of the source as well.
  if (src.memory_ == memory_ || !ResizeSamples(frames, false)) return 0;
  const SampleKind dstKind = KindOf(*format_);
  const SampleKind srcKind = KindOf(*src.format_);
  return dsp::ConvertPcm(GetData(), dstKind.bits, dstKind.isFloat, src.GetData(), srcKind.bits, srcKind.isFloat,
                         frames, channels)
             ? frames
             : 0;
}

uint64_t AudioBuffer::PlaceChannelsFrom(const AudioBuffer& src, uint32_t mask) {
  // Comparing the memory also rules out the buffer itself as source. The resize in PlaceChannels
  // could otherwise move or cut the samples about to be read.
  if (!src.IsReadablePcm() || src.memory_ == memory_) return 0;
  const SampleKind kind = KindOf(*src.format_);
  return PlaceChannels(src.GetData(), kind.bits, kind.isFloat, src.GetSampleCount(), src.GetChannelCount(), mask,
                       !src.IsFrameOrdered());
}

uint64_t AudioBuffer::PlaceChannels(const void* src, int32_t bits, bool isFloat, uint64_t frames,
                                    uint32_t srcChannels, uint32_t mask, bool planarInput) {
  if (!PcmFormat() || src == nullptr || !dsp::IsValidSampleType(bits, isFloat)) return 0;
  const uint32_t channels = GetChannelCount();
  // Each source channel needs exactly one target. A stereo source with mask 0x0C into 4 channels
  // puts source channel 0 into channel 2 and source channel 1 into channel 3. The test comes
  // before the resize, so a mismatch leaves the content alone.
  if (srcChannels == 0 || srcChannels != dsp::CountMaskedChannels(channels, mask)) return 0;
  if (!ResizeSamples(frames, false) || frames == 0) return 0;
  const SampleKind kind = KindOf(*format_);
  // A mono source has only one layout, so it takes the interleaved path whatever the caller says.
  const bool srcPlanar = planarInput && srcChannels > 1;
  uint8_t* dst = GetData();
  bool ok;
  // The destination layout chooses the pair of converters and the source layout the one within it.
  // The mask and channel count passed on are those of this buffer.
  if (IsFrameOrdered()) {
    ok = srcPlanar ? dsp::PlaceChannelsPlanarToInterleaved(dst, kind.bits, kind.isFloat, src, frames, channels, mask,
                                                           bits, isFloat)
                   : dsp::PlaceChannelsInterleaved(dst, kind.bits, kind.isFloat, src, frames, channels, mask, bits,
                                                   isFloat);
  } else {
    ok = srcPlanar ? dsp::PlaceChannelsPlanar(dst, kind.bits, kind.isFloat, src, frames, channels, mask, bits, isFloat)
                   : dsp::PlaceChannelsInterleavedToPlanar(dst, kind.bits, kind.isFloat, src, frames, channels, mask,
                                                           bits, isFloat);
  }
  return ok ? frames : 0;
}

uint64_t AudioBuffer::PickChannelsFrom(const AudioBuffer& src, uint32_t mask) {
  // The same rule as in PlaceChannelsFrom: source and destination must not share a block, since
  // the destination is resized first.
  if (!src.IsReadablePcm() || src.memory_ == memory_) return 0;
  const SampleKind kind = KindOf(*src.format_);
  return PickChannels(src.GetData(), kind.bits, kind.isFloat, src.GetSampleCount(), src.GetChannelCount(), mask,
                      !src.IsFrameOrdered());
}

uint64_t AudioBuffer::PickChannels(const void* src, int32_t bits, bool isFloat, uint64_t frames,
                                   uint32_t srcChannels, uint32_t mask, bool planarInput) {
  if (!PcmFormat() || src == nullptr || !dsp::IsValidSampleType(bits, isFloat)) return 0;
  const uint32_t channels = GetChannelCount();
  // Here the mask is counted against the source: picking with mask 0x03 from 6 channels needs a
  // stereo buffer. As the counts are equal, each channel of this buffer is given a source channel
  // and none keeps old samples.
  if (channels != dsp::CountMaskedChannels(srcChannels, mask)) return 0;
  if (!ResizeSamples(frames, false) || frames == 0) return 0;
  const SampleKind kind = KindOf(*format_);
  const bool srcPlanar = planarInput && srcChannels > 1;
  uint8_t* dst = GetData();
  bool ok;
  // The converters get the source's channel count, not this buffer's, because the mask selects
  // among the source channels.
  if (IsFrameOrdered()) {
    ok = srcPlanar ? dsp::PickChannelsPlanarToInterleaved(dst, kind.bits, kind.isFloat, src, frames, srcChannels,
                                                          mask, bits, isFloat)
                   : dsp::PickChannelsInterleaved(dst, kind.bits, kind.isFloat, src, frames, srcChannels, mask, bits,
                                                  isFloat);
  } else {
    ok = srcPlanar ? dsp::PickChannelsPlanar(dst, kind.bits, kind.isFloat, src, frames, srcChannels, mask, bits,
                                             isFloat)
                   : dsp::PickChannelsInterleavedToPlanar(dst, kind.bits, kind.isFloat, src, frames, srcChannels,
                                                          mask, bits, isFloat);
  }
  return ok ? frames : 0;
}

// --- mixing -------------------------------------------------------------------

uint64_t AudioBuffer::MixMaskedChannelsFrom(const AudioBuffer& src, uint32_t mask, uint64_t srcOffset,
                                            uint64_t dstOffset, uint64_t count, double dstGain, double srcGain) {
  // A planar source is refused because its start is found by moving a single pointer forward by
  // whole frames.
  if (!src.IsReadablePcm() || !src.IsFrameOrdered() || src.memory_ == memory_) return 0;
  // This has to be checked here: MixMaskedChannels receives only a pointer and takes it that each
  // frame holds one sample per selected channel.
  if (src.GetChannelCount() != dsp::CountMaskedChannels(GetChannelCount(), mask)) return 0;
  const uint64_t srcFrames = src.GetSampleCount();
  if (srcOffset >= srcFrames) return 0;
  count = std::min(count, srcFrames - srcOffset);
  const SampleKind kind = KindOf(*src.format_);
  // The pointer skips srcOffset whole frames of the source: 100 frames of stereo float are 800
  // bytes. The count is already cut to the frames after that point.
  return MixMaskedChannels(src.GetData() + srcOffset * src.format_->GetFrameBytes(), kind.bits, kind.isFloat, mask,
                           dstOffset, count, dstGain, srcGain);
}

uint64_t AudioBuffer::MixMaskedChannels(const void* src, int32_t bits, bool isFloat, uint32_t mask,
                                        uint64_t dstOffset, uint64_t count, double dstGain, double srcGain) {
  if (!PcmFormat() || src == nullptr || !IsFrameOrdered() || !format_->IsFloatPcm()) return 0;
  if (!dsp::IsValidSampleType(bits, isFloat) || count == 0) return 0;
  // Taken before the growth, as it is the only record of where the earlier data ended.
  const uint64_t oldFrames = GetSampleCount();
  count = GrowForWrite(dstOffset, count);
  if (count == 0) return 0;
  const uint64_t frameBytes = format_->GetFrameBytes();
  const uint64_t newFrames = GetSampleCount();
  // Mixing reads the destination, so frames gained by growth must not hold leftovers. With 100 old
  // frames, offset 150 and count 50, the buffer grows to 200 and frames 100 to 199 are cleared,
  // including the gap before the offset. Zero bytes are silence because the format is float.
  if (newFrames > oldFrames) std::memset(GetData() + oldFrames * frameBytes, 0, (newFrames - oldFrames) * frameBytes);
  const SampleKind kind = KindOf(*format_);
  return dsp::MixIntoChannelsInterleaved(GetData() + dstOffset * frameBytes, kind.bits, kind.isFloat, src, bits,
                                         isFloat, count, GetChannelCount(), mask, dstGain, srcGain)
             ? count
             : 0;
}

uint64_t AudioBuffer::DownmixToMonoFrom(const AudioBuffer& src, uint64_t srcOffset, uint64_t dstOffset,
                                        uint64_t count) {
  // As in MixMaskedChannelsFrom, the offset is applied to one pointer, so the source must be
  // frame-ordered and in a block of its own.
  if (!src.IsReadablePcm() || !src.IsFrameOrdered() || src.memory_ == memory_) return 0;
  const uint64_t srcFrames = src.GetSampleCount();
  if (srcOffset >= srcFrames) return 0;
  count = std::min(count, srcFrames - srcOffset);
  const SampleKind kind = KindOf(*src.format_);
  // The source's channel count is passed on, so any number of channels can be averaged and no mask
  // is involved.
  return DownmixToMono(src.GetData() + srcOffset * src.format_->GetFrameBytes(), src.GetChannelCount(), kind.bits,
                       kind.isFloat, dstOffset, count);
}

uint64_t AudioBuffer::DownmixToMono(const void* src, uint32_t srcChannels, int32_t bits, bool isFloat,
                                    uint64_t dstOffset, uint64_t count) {
  // Exactly one channel makes this buffer frame-ordered, so the byte address computed below holds
  // for a planar format type too.
  if (!PcmFormat() || src == nullptr || GetChannelCount() != 1 || !format_->IsFloatPcm()) return 0;
  if (srcChannels == 0 || !dsp::IsValidSampleType(bits, isFloat) || count == 0) return 0;
  // Nothing is cleared after growth, since the written range is replaced and not mixed; frames
  // between the old end and the offset keep what the memory holds.
  count = GrowForWrite(dstOffset, count);
  if (count == 0) return 0;
  const SampleKind kind = KindOf(*format_);
  // Each output sample is the mean of one source frame: 0.2 and 0.6 give 0.4, so the level does
  // not rise with the number of channels.
  return dsp::DownmixToMonoFloat(GetData() + dstOffset * format_->GetFrameBytes(), kind.bits, kind.isFloat, src,
                                 bits, isFloat, count, srcChannels)
             ? count
             : 0;
}

}  // namespace media
