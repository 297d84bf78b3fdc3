// Audio buffers: the factories, sizes and planar moves, discarding, silence,
// time stamps, the growth rule and caller memory that cannot grow.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "media/AudioBuffer.h"

namespace {

using media::AudioBuffer;
using media::AudioBufferPtr;
using media::AudioCodecType;
using media::AudioFormat;

// Each call makes a new object, so two calls with equal arguments give formats that compare equal
// but have different addresses. A test that checks which format object a buffer holds must keep
// the pointer it passed in.
std::shared_ptr<AudioFormat> Format(AudioCodecType t, uint32_t rate, uint32_t chans) {
  return std::make_shared<AudioFormat>(t, rate, chans);
}

// Copies GetDataSize() bytes, not the capacity, in memory order. For planar data the result is
// therefore plane after plane: two channels of four frames give channel 0 at indexes 0 to 3 and
// channel 1 at 4 to 7.
std::vector<int16_t> Int16s(const AudioBufferPtr& b) {
  std::vector<int16_t> out(b->GetDataSize() / 2);
  std::memcpy(out.data(), b->GetData(), out.size() * 2);
  return out;
}

// The values must fill the buffer's data exactly, in its own memory order. ASSERT_EQ needs a void
// function and returns only from this helper, so after a mismatch the calling test runs on with
// the old contents.
void SetInt16s(const AudioBufferPtr& b, const std::vector<int16_t>& values) {
  ASSERT_EQ(b->GetDataSize(), values.size() * 2);
  std::memcpy(b->GetData(), values.data(), values.size() * 2);
}

TEST(AudioBufferFactories, EachFactoryAndItsRefusals) {
  auto pcm16Stereo = Format(AudioCodecType::PCM16Fixed, 48000, 2);
  auto opus = Format(AudioCodecType::OPUS, 48000, 2);
  auto invalid = Format(AudioCodecType(31), 48000, 2);
  auto floatPlanar = Format(AudioCodecType::PCM32FloatP, 48000, 2);
  // The wrapped buffers point into these two vectors, which are declared before the rows and so
  // outlive them. The largest claims match their sizes: 64 bytes here, and 16 frames x 2 channels
  // x 4 bytes = 128 bytes for the 32 floats.
  std::vector<uint8_t> memory(64);
  std::vector<float> samples(32);
  // bytes and capacity are in bytes, frames counts samples per channel: 480 frames x 2 channels x
  // 2 bytes = 1920. Where the buffer allocates, the expected capacity is the size rounded up to a
  // multiple of 32, so 8 gives 32 and 37 gives 64. A wrapped block has the capacity passed in, or
  // its size when that is 0. Coded data reports 0 frames whatever its size.
  const struct Row {
    const char* name;
    AudioBufferPtr buffer;
    bool made;
    uint64_t bytes, frames, capacity;
  } rows[] = {
      {"null", AudioBuffer::CreateNull(), false, 0, 0, 0},
      {"create", AudioBuffer::Create(pcm16Stereo), true, 0, 0, 0},
      {"create invalid", AudioBuffer::Create(invalid), false, 0, 0, 0},
      {"create without format", AudioBuffer::Create(nullptr), false, 0, 0, 0},
      {"sized", AudioBuffer::CreateSized(pcm16Stereo, 480), true, 1920, 480, 1920},
      {"sized coded", AudioBuffer::CreateSized(opus, 480), false, 0, 0, 0},
      {"sized too large", AudioBuffer::CreateSized(pcm16Stereo, uint64_t(1) << 62), false, 0, 0, 0},
      {"bytes pcm partial frame", AudioBuffer::CreateWithBytes(pcm16Stereo, 6), false, 0, 0, 0},
      {"bytes pcm", AudioBuffer::CreateWithBytes(pcm16Stereo, 8), true, 8, 2, 32},
      {"bytes opus", AudioBuffer::CreateWithBytes(opus, 37), true, 37, 0, 64},
      {"wrap", AudioBuffer::WrapBytes(pcm16Stereo, memory.data(), 16, 64), true, 16, 4, 64},
      {"wrap capacity 0", AudioBuffer::WrapBytes(pcm16Stereo, memory.data(), 16, 0), true, 16, 4, 16},
      {"wrap both 0", AudioBuffer::WrapBytes(pcm16Stereo, memory.data(), 0, 0), false, 0, 0, 0},
      {"wrap empty with room", AudioBuffer::WrapBytes(pcm16Stereo, memory.data(), 0, 64), true, 0, 0, 64},
      {"wrap partial frame", AudioBuffer::WrapBytes(pcm16Stereo, memory.data(), 6, 64), false, 0, 0, 0},
      {"wrap size above capacity", AudioBuffer::WrapBytes(pcm16Stereo, memory.data(), 32, 16), false, 0, 0, 0},
      {"wrap null memory", AudioBuffer::WrapBytes(pcm16Stereo, nullptr, 16, 64), false, 0, 0, 0},
      {"wrap coded", AudioBuffer::WrapBytes(opus, memory.data(), 5, 0), true, 5, 0, 5},
      {"wrap samples", AudioBuffer::WrapSamples(floatPlanar, samples.data(), 10, 16), true, 80, 10, 128},
      {"wrap samples no frames", AudioBuffer::WrapSamples(floatPlanar, samples.data(), 0, 16), true, 0, 0, 128},
      {"wrap samples nothing", AudioBuffer::WrapSamples(floatPlanar, samples.data(), 0, 0), false, 0, 0, 0},
      {"wrap samples wrong type", AudioBuffer::WrapSamples(pcm16Stereo, samples.data(), 4, 0), false, 0, 0, 0},
      {"wrap checked", AudioBuffer::WrapSamplesChecked(pcm16Stereo, memory.data(), 16, false, 4, 0), true, 16, 4, 16},
      {"wrap checked float flag", AudioBuffer::WrapSamplesChecked(pcm16Stereo, memory.data(), 16, true, 4, 0), false, 0,
       0, 0},
      {"for format", AudioBuffer::CreateForFormat(*pcm16Stereo), true, 0, 0, 0},
      {"for format sized", AudioBuffer::CreateForFormatSized(*pcm16Stereo, 3), true, 12, 3, 32},
      {"for format bytes", AudioBuffer::CreateForFormatWithBytes(*opus, 3), true, 3, 0, 32},
      {"wrap for format", AudioBuffer::WrapBytesForFormat(*pcm16Stereo, memory.data(), 8, 0), true, 8, 2, 8},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Must be an ASSERT, since the checks below dereference the buffer. A failure here also ends
    // the loop, so later rows are not checked.
    ASSERT_EQ(bool(r.buffer), r.made);
    if (!r.made) continue;
    EXPECT_EQ(r.buffer->GetDataSize(), r.bytes);
    EXPECT_EQ(r.buffer->GetSampleCount(), r.frames);
    EXPECT_EQ(r.buffer->GetDataCapacity(), r.capacity);
    // Holds for every row because all the formats above run at 48000. The time stamp starts at
    // zero but already carries the format's rate, for coded formats too.
    EXPECT_EQ(r.buffer->GetTimestamp(), media::SampleCounter(0, 48000));
    EXPECT_TRUE(r.buffer->IsValid());
  }
  // The value forms make their own copy of the format; the others share it.
  EXPECT_EQ(AudioBuffer::Create(pcm16Stereo)->GetFormat().get(), pcm16Stereo.get());
  AudioBufferPtr copy = AudioBuffer::CreateForFormat(*pcm16Stereo);
  EXPECT_NE(copy->GetFormat().get(), pcm16Stereo.get());
  EXPECT_TRUE(*copy->GetFormat() == *pcm16Stereo);
}

TEST(AudioBufferFactories, WrappedMemoryIsUsedInPlace) {
  std::vector<int16_t> memory = {1, 2, 3, 4};
  // Capacity 0 stands for the size, here 8 bytes or two stereo frames. The vector is declared
  // first so that it outlives the buffer laid over it.
  AudioBufferPtr b = AudioBuffer::WrapBytes(Format(AudioCodecType::PCM16Fixed, 8000, 2), memory.data(), 8, 0);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->GetData(), reinterpret_cast<uint8_t*>(memory.data()));
  EXPECT_TRUE(b->GetMemory()->IsCallerOwned());
}

TEST(AudioBuffer, AccessorsAndPredicates) {
  AudioBufferPtr b = AudioBuffer::CreateSized(Format(AudioCodecType::PCM24FixedP, 16000, 3), 5);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->GetSampleType(), AudioCodecType::PCM24FixedP);
  EXPECT_EQ(b->GetChannelCount(), 3u);
  EXPECT_EQ(b->GetSampleRate(), 16000u);
  // 5 frames x 3 channels x 3 bytes: 24-bit samples are packed, not padded to four bytes.
  EXPECT_EQ(b->GetDataSize(), 45u);
  EXPECT_TRUE(b->IsPcm());
  EXPECT_FALSE(b->IsCompressed());
  EXPECT_EQ(b->GetFramePointer(0), nullptr);  // planar
  EXPECT_EQ(b->GetWriteRegion(0, 1).data, nullptr);

  AudioBufferPtr i = AudioBuffer::CreateSized(Format(AudioCodecType::PCM24Fixed, 16000, 3), 5);
  // An interleaved frame is 3 channels x 3 bytes = 9 bytes, so frame 2 starts at byte 18. Valid
  // indexes are 0 to 4; the index equal to the frame count gives null, not an end pointer.
  EXPECT_EQ(i->GetFramePointer(2), i->GetData() + 18);
  EXPECT_EQ(i->GetFramePointer(5), nullptr);
  // Asking for a region past the end lengthens the buffer: 4 + 3 = 7 frames, with the region at
  // byte 4 x 9 = 36 and 3 x 9 = 27 bytes long.
  media::AudioWriteRegion region = i->GetWriteRegion(4, 3);
  EXPECT_EQ(i->GetSampleCount(), 7u);
  EXPECT_EQ(region.data, i->GetData() + 36);
  EXPECT_EQ(region.bytes, 27u);
  region = i->GetWriteRegion(0, 1);  // never shorter
  EXPECT_EQ(i->GetSampleCount(), 7u);

  AudioBufferPtr mono = AudioBuffer::CreateSized(Format(AudioCodecType::PCM16FixedP, 8000, 1), 4);
  EXPECT_EQ(mono->GetFramePointer(1), mono->GetData() + 2);  // one plane is frame ordered

  // Coded bytes have no frame count, so operations that work in frames refuse them: pointers come
  // back null, the resize returns false and the discard returns 0.
  AudioBufferPtr coded = AudioBuffer::CreateWithBytes(Format(AudioCodecType::G726, 8000, 1), 10);
  EXPECT_TRUE(coded->IsCompressed());
  EXPECT_EQ(coded->GetSampleCount(), 0u);
  EXPECT_EQ(coded->GetFramePointer(0), nullptr);
  EXPECT_EQ(coded->GetWriteRegion(0, 1).data, nullptr);
  EXPECT_FALSE(coded->ResizeSamples(4, false));
  EXPECT_EQ(coded->DiscardFront(1), 0u);
}

TEST(AudioBuffer, TimeStamps) {
  AudioBufferPtr b = AudioBuffer::CreateSized(Format(AudioCodecType::PCM16Fixed, 48000, 1), 480);
  EXPECT_EQ(b->GetDuration(), media::SampleCounter(480, 48000));
  b->SetTimestamp(960);
  // The plain count is taken at the buffer's own rate, and the end is start plus length: 960 + 480
  // = 1440.
  EXPECT_EQ(b->GetEndTimestamp(), media::SampleCounter(1440, 48000));
  b->AdvanceTimestamp(480);
  EXPECT_EQ(b->GetTimestamp(), media::SampleCounter(1440, 48000));
  // Rescaling keeps the time and changes the count: 441 at 44100 is 10 ms, which is 480 at 48000.
  EXPECT_TRUE(b->SetTimestampRescaled(media::SampleCounter(441, 44100)));
  EXPECT_EQ(b->GetTimestamp().GetCount(), 480);
  EXPECT_TRUE(b->SetTimestampSeconds(0.5));
  EXPECT_EQ(b->GetTimestamp().GetCount(), 24000);
  EXPECT_DOUBLE_EQ(b->GetTimestampSeconds(), 0.5);

  AudioBufferPtr coded = AudioBuffer::CreateWithBytes(Format(AudioCodecType::OPUS, 48000, 1), 10);
  // With no frame count the end is unknown and comes back as a default counter, while the duration
  // is a zero that still has the format's rate.
  EXPECT_EQ(coded->GetEndTimestamp(), media::SampleCounter());
  EXPECT_EQ(coded->GetDuration(), media::SampleCounter(0, 48000));
}

TEST(AudioBuffer, SetFormat) {
  auto first = Format(AudioCodecType::PCM16Fixed, 8000, 1);
  AudioBufferPtr b = AudioBuffer::CreateSized(first, 10);
  b->SetTimestamp(5);
  auto second = Format(AudioCodecType::PCM32Float, 16000, 2);
  // The new format replaces the old one, and the time stamp of 5 restarts at 0 at the new rate.
  // The size is 3 frames x 2 channels x 4 bytes = 24.
  EXPECT_TRUE(b->SetFormatAndSize(second, 3));
  EXPECT_EQ(b->GetFormat().get(), second.get());
  EXPECT_EQ(b->GetTimestamp(), media::SampleCounter(0, 16000));
  EXPECT_EQ(b->GetDataSize(), 24u);
  // A refused format is not a no-op. The old format object stays, but the data and the time stamp
  // are dropped and the buffer is no longer valid, so a caller cannot go on using the earlier
  // contents after a false return.
  EXPECT_FALSE(b->SetFormat(Format(AudioCodecType::PCM16Fixed, 0, 1)));
  EXPECT_EQ(b->GetFormat().get(), second.get());
  EXPECT_EQ(b->GetTimestamp(), media::SampleCounter());
  EXPECT_EQ(b->GetDataSize(), 0u);
  EXPECT_FALSE(b->IsValid());
}

TEST(AudioBuffer, PlanarResizeKeepsEachChannel) {
  AudioBufferPtr b = AudioBuffer::CreateSized(Format(AudioCodecType::PCM16FixedP, 8000, 2), 4);
  SetInt16s(b, {1, 2, 3, 4, 11, 12, 13, 14});
  // Growing from 4 to 6 frames moves the start of the second plane from index 4 to 6, so its
  // samples have to move as well. Only the old samples are compared; the two new ones in each
  // plane have no promised value. The 24 bytes still fit the 32-byte block.
  ASSERT_TRUE(b->ResizeSamples(6, false));
  std::vector<int16_t> grown = Int16s(b);
  EXPECT_EQ(std::vector<int16_t>(grown.begin(), grown.begin() + 4), (std::vector<int16_t>{1, 2, 3, 4}));
  EXPECT_EQ(std::vector<int16_t>(grown.begin() + 6, grown.begin() + 10), (std::vector<int16_t>{11, 12, 13, 14}));
  // Shrinking moves the second plane the other way, from index 6 to 2. Cutting the byte count
  // alone would leave channel 0's later samples where channel 1 is expected.
  ASSERT_TRUE(b->ResizeSamples(2, false));
  EXPECT_EQ(Int16s(b), (std::vector<int16_t>{1, 2, 11, 12}));
  ASSERT_TRUE(b->ResizeSamples(1, true));
  EXPECT_EQ(Int16s(b), (std::vector<int16_t>{1, 11}));
  // Shrinking to 4 bytes of data does not give back any of the block.
  EXPECT_EQ(b->GetDataCapacity(), 32u);
  // A large growth that needs a new block moves the planes too.
  ASSERT_TRUE(b->ResizeSamples(100, false));
  // One sample per channel was left before the growth, so only the first of each plane can be
  // checked. With 100 frames the second plane starts at index 100.
  EXPECT_EQ(Int16s(b)[0], 1);
  EXPECT_EQ(Int16s(b)[100], 11);
}

TEST(AudioBuffer, DiscardFront) {
  AudioBufferPtr planar = AudioBuffer::CreateSized(Format(AudioCodecType::PCM16FixedP, 8000, 2), 5);
  SetInt16s(planar, {1, 2, 3, 4, 5, 11, 12, 13, 14, 15});
  // The return value is the number of frames left, not the number dropped: 5 - 3 = 2. Each plane
  // loses its own first three samples and the planes are packed together again.
  EXPECT_EQ(planar->DiscardFront(3), 2u);
  EXPECT_EQ(Int16s(planar), (std::vector<int16_t>{4, 5, 14, 15}));
  EXPECT_EQ(planar->DiscardFront(0), 2u);
  EXPECT_EQ(planar->DiscardFront(2), 0u);
  EXPECT_EQ(planar->GetDataSize(), 0u);

  AudioBufferPtr interleaved = AudioBuffer::CreateSized(Format(AudioCodecType::PCM16Fixed, 8000, 2), 3);
  SetInt16s(interleaved, {1, 11, 2, 12, 3, 13});
  EXPECT_EQ(interleaved->DiscardFront(1), 2u);
  EXPECT_EQ(Int16s(interleaved), (std::vector<int16_t>{2, 12, 3, 13}));
  // Asking for more frames than the two held empties the buffer and returns 0; the count does not
  // wrap below zero.
  EXPECT_EQ(interleaved->DiscardFront(9), 0u);
}

TEST(AudioBuffer, Silence) {
  AudioBufferPtr b = AudioBuffer::CreateSized(Format(AudioCodecType::PCM16Fixed, 8000, 2), 3);
  SetInt16s(b, {1, 11, 2, 12, 3, 13});
  // The argument is a mask of channels, not an index: 1 is channel 0, 2 is channel 1 and 3 is
  // both.
  b->SetSilence(1);
  EXPECT_EQ(Int16s(b), (std::vector<int16_t>{0, 11, 0, 12, 0, 13}));
  b->SetSilence(3);
  EXPECT_EQ(Int16s(b), (std::vector<int16_t>(6, 0)));

  AudioBufferPtr planar = AudioBuffer::CreateSized(Format(AudioCodecType::PCM16FixedP, 8000, 2), 3);
  SetInt16s(planar, {1, 2, 3, 11, 12, 13});
  planar->SetSilence(2);
  EXPECT_EQ(Int16s(planar), (std::vector<int16_t>{1, 2, 3, 0, 0, 0}));
  SetInt16s(planar, {1, 2, 3, 11, 12, 13});
  // The range applies to both channels and is cut at the end of the 3-frame plane. Running on from
  // plane 0 would have cleared the 11 that opens plane 1.
  planar->SetSilenceRange(1, 5);
  EXPECT_EQ(Int16s(planar), (std::vector<int16_t>{1, 0, 0, 11, 0, 0}));
  planar->SetSilenceRange(3, 1);  // at the end: nothing
  EXPECT_EQ(Int16s(planar), (std::vector<int16_t>{1, 0, 0, 11, 0, 0}));

  // 8-bit unsigned silence is 0x80, up to the block's capacity for a whole range.
  AudioBufferPtr u8 = AudioBuffer::CreateSized(Format(AudioCodecType::PCM8FixedU, 8000, 2), 3);
  // Fills the whole block, not just the 6 data bytes, so that the checks below can tell which
  // calls write beyond the data.
  std::memset(u8->GetData(), 7, u8->GetDataCapacity());
  u8->SetSilence(2);
  EXPECT_EQ(std::vector<uint8_t>(u8->GetData(), u8->GetData() + 6), (std::vector<uint8_t>{7, 0x80, 7, 0x80, 7, 0x80}));
  u8->SetSilenceRange(0, 1);
  EXPECT_EQ(std::vector<uint8_t>(u8->GetData(), u8->GetData() + 6),
            (std::vector<uint8_t>{0x80, 0x80, 7, 0x80, 7, 0x80}));
  u8->SetSilence(3);
  EXPECT_EQ(std::vector<uint8_t>(u8->GetData(), u8->GetData() + 6), std::vector<uint8_t>(6, 0x80));
  EXPECT_EQ(u8->GetData()[6], 7);  // beyond the data
  u8->SetSilenceRange(0, 100);
  for (uint64_t i = 0; i < u8->GetDataCapacity(); ++i) ASSERT_EQ(u8->GetData()[i], 0x80) << i;
}

TEST(AudioBuffer, WritingAtAnOffsetGrowsWithoutClearing) {
  AudioBufferPtr b = AudioBuffer::CreateSized(Format(AudioCodecType::PCM16Fixed, 8000, 1), 20);
  // Leaves 100 to 119 in the block. The shrink to 4 frames keeps those bytes, which makes the gap
  // below recognisable.
  for (int i = 0; i < 20; ++i) reinterpret_cast<int16_t*>(b->GetData())[i] = int16_t(100 + i);
  ASSERT_TRUE(b->ResizeSamples(4, false));
  const int16_t five[5] = {-1, -2, -3, -4, -5};
  // Writing 5 frames at frame 10 of a 4-frame buffer makes it 15 long. Frames 4 to 9 are neither
  // written nor silenced, so a caller that leaves such a gap has to fill it.
  EXPECT_EQ(b->WritePcmAt(five, 16, false, 10, 5), 5u);
  EXPECT_EQ(b->GetSampleCount(), 15u);
  const std::vector<int16_t> v = Int16s(b);
  for (int i = 4; i < 10; ++i) EXPECT_EQ(v[size_t(i)], 100 + i);  // kept as the memory held them
  EXPECT_EQ(v[10], -1);
  EXPECT_EQ(v[14], -5);
}

TEST(AudioBuffer, CallerMemoryThatCannotGrow) {
  std::vector<int16_t> memory(8, 9);
  // 8 bytes of data in a 16-byte block: 4 frames held, room for 8.
  AudioBufferPtr b = AudioBuffer::WrapBytes(Format(AudioCodecType::PCM16Fixed, 8000, 1), memory.data(), 8, 16);
  ASSERT_TRUE(b);
  const int16_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // Ten frames need 20 bytes, so the whole write is refused and the memory stays untouched; it is
  // not cut to the 8 that fit.
  EXPECT_EQ(b->WritePcm(ten, 16, false, 10, 1, false), 0u);
  EXPECT_EQ(memory, std::vector<int16_t>(8, 9));
  EXPECT_EQ(b->WritePcm(ten, 16, false, 8, 1, false), 8u);  // fits the capacity
  EXPECT_EQ(b->GetSampleCount(), 8u);
  // Unlike WritePcm, a write at an offset is cut to the room left: from frame 6 only 2 of the 5
  // frames fit, and the return value tells the caller so.
  EXPECT_EQ(b->WritePcmAt(ten, 16, false, 6, 5), 2u);
  EXPECT_EQ(memory[6], 1);
  EXPECT_EQ(memory[7], 2);
  EXPECT_EQ(b->WritePcmAt(ten, 16, false, 8, 1), 0u);
  AudioBufferPtr source = AudioBuffer::CreateSized(Format(AudioCodecType::PCM16Fixed, 8000, 1), 4);
  // The copy is all or nothing: 6 + 4 = 10 frames exceed the 8 there is room for, so frame 6 keeps
  // the 1 written above.
  EXPECT_EQ(b->CopySamplesFrom(*source, 6, 0, 4), 0u);
  EXPECT_EQ(memory[6], 1);
  EXPECT_FALSE(b->ResizeSamples(9, false));
  // The failed growth did not move the data to a block of the buffer's own.
  EXPECT_EQ(b->GetData(), reinterpret_cast<uint8_t*>(memory.data()));
}

TEST(AudioBuffer, ARefillKeepsItsBlock) {
  AudioBufferPtr b = AudioBuffer::CreateSized(Format(AudioCodecType::PCM32Float, 48000, 2), 480);
  std::vector<int16_t> pcm(960, 3);
  const uint8_t* block = b->GetData();
  for (int i = 0; i < 10; ++i) {
    // The 16-bit input is stored as float, so a refill takes 480 x 2 x 4 = 3840 bytes whatever the
    // input's width. After the cut to 100 frames the next round needs that full size again, and it
    // must come from the same block.
    ASSERT_EQ(b->WritePcm(pcm.data(), 16, false, 480, 2, false), 480u);
    ASSERT_EQ(b->GetData(), block);
    ASSERT_TRUE(b->ResizeSamples(100, false));
    ASSERT_EQ(b->GetData(), block);
  }
}

}  // namespace
