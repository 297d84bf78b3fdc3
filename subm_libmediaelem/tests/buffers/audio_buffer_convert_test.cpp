// Each conversion of AudioBuffer gives the bytes of the dsp converter it
// stands on, called directly on the same samples, and answers the frames the
// rules say.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dsp/PcmChannelArrays.h"
#include "dsp/PcmChannels.h"
#include "dsp/PcmInterleave.h"
#include "dsp/PcmPick.h"
#include "dsp/PcmPlace.h"
#include "dsp/PcmRange.h"
#include "dsp/PcmSample.h"
#include "media/AudioBuffer.h"

namespace {

using media::AudioBuffer;
using media::AudioBufferPtr;
using media::AudioCodecType;
using media::AudioFormat;
using Bytes = std::vector<uint8_t>;

// Valid samples of any type: integers from a generator, floats in [-1, 1).
Bytes Samples(size_t count, int32_t bits, bool isFloat, uint32_t seed) {
  const size_t width = isFloat ? size_t(bits / 8) : size_t(bits / 8);
  Bytes out(count * width);
  // The same seed gives the same samples on each run, while different seeds keep two buffers of
  // one row apart. Unsigned arithmetic simply wraps.
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < count; ++i) {
    x = x * 1664525u + 1013904223u;
    if (isFloat && bits == 32) {
      // The shift leaves a signed 24-bit number, which a float holds exactly. Dividing by 2 to the
      // power of 23 gives -1 for the lowest value and just under 1 for the highest.
      const float f = float(int32_t(x) >> 8) / float(1 << 23);
      std::memcpy(&out[i * 4], &f, 4);
    } else if (isFloat) {
      // A double holds all 32 bits exactly, so here the whole state is used and divided by 2 to
      // the power of 31.
      const double d = double(int32_t(x)) / 2147483648.0;
      std::memcpy(&out[i * 8], &d, 8);
    } else {
      // Byte b starts at bit 8 * b + 3 of the state, so a 24-bit sample takes bits 3 to 26 and the
      // lowest three bits are left out.
      for (size_t b = 0; b < width; ++b) out[i * width + b] = uint8_t(x >> (8 * b + 3));
    }
  }
  return out;
}

// Makes a buffer with a set number of frames and copies generated samples straight into it. Planar
// and interleaved types take the same number of bytes, so the type alone decides how they are
// read. The rate is fixed at 48000 Hz.
AudioBufferPtr Filled(AudioCodecType t, uint32_t channels, uint64_t frames, uint32_t seed) {
  AudioBufferPtr b = AudioBuffer::CreateForFormatSized(AudioFormat(t, 48000, channels), frames);
  const media::PcmSampleInfo& info = media::GetPcmSampleInfo(t);
  const Bytes s = Samples(frames * channels, info.bitsPerSample, info.isFloat != 0, seed);
  std::memcpy(b->GetData(), s.data(), s.size());
  return b;
}

// A destination without frames: an operation that writes into it must grow it first, which the
// rows using it check along the way.
AudioBufferPtr Empty(AudioCodecType t, uint32_t channels) {
  return AudioBuffer::CreateForFormat(AudioFormat(t, 48000, channels));
}

// Copies the bytes in use, so a snapshot taken before an operation is not changed by it.
Bytes Content(const AudioBufferPtr& b) { return Bytes(b->GetData(), b->GetData() + b->GetDataSize()); }

// Results are compared as bytes because comparing floats would take 0.0 and -0.0 as equal and a
// NaN as unequal to itself.
template <class T>
Bytes AsBytes(const std::vector<T>& v) {
  Bytes out(v.size() * sizeof(T));
  std::memcpy(out.data(), v.data(), out.size());
  return out;
}

// The rows fill this by position, so the order of the members matters. A braced list is evaluated
// from left to right: the buffer operation in the first place has run before Content() in the
// second reads its result. For a refused operation viaDsp holds the bytes that were there before.
struct Outcome {
  uint64_t frames = 0;   // what the buffer operation answered
  Bytes viaBuffer;       // its result bytes
  uint64_t expectedFrames = 0;
  Bytes viaDsp;          // the dsp converter's bytes on the same input
};

// The work sits in a function, so buffers are made when the test runs the row and not when the
// table is set up. The name tells which row failed.
struct Row {
  const char* name;
  std::function<Outcome()> run;
};

// Seven is no multiple of 2, 4 or 8, so a loop working in blocks of these sizes is left with a
// remainder. It also differs from the channel counts used, so frames and channels can't be swapped
// unnoticed.
constexpr uint64_t kFrames = 7;

// Each row converts the same input twice, once through the buffer and once by calling the
// converter directly, into separate outputs of equal size. Rows for refused calls compare with
// unchanged bytes instead.
const Row kRows[] = {
    {"ReadFloat interleaved to interleaved",
     [] {
       auto src = Filled(AudioCodecType::PCM24Fixed, 3, kFrames, 1);
       std::vector<float> a(kFrames * 3), b(kFrames * 3);
       // The second member stays empty for now: the output is turned into bytes below, once both
       // conversions have run.
       Outcome o{src->ReadFloat(a.data(), 3, false), {}, kFrames, {}};
       dsp::ConvertToFloat(b.data(), src->GetData(), kFrames, 3, 24, false);
       o.viaBuffer = AsBytes(a);
       o.viaDsp = AsBytes(b);
       return o;
     }},
    {"ReadFloat interleaved to planar",
     [] {
       auto src = Filled(AudioCodecType::PCM16Fixed, 3, kFrames, 2);
       std::vector<float> a(kFrames * 3), b(kFrames * 3);
       // The flag describes the output: seven values of channel 0, then seven of channel 1, then
       // seven of channel 2.
       Outcome o{src->ReadFloat(a.data(), 3, true), {}, kFrames, {}};
       dsp::DeinterleaveToFloat(b.data(), src->GetData(), kFrames, 3, 16, false);
       o.viaBuffer = AsBytes(a);
       o.viaDsp = AsBytes(b);
       return o;
     }},
    {"ReadFloat planar to interleaved",
     [] {
       auto src = Filled(AudioCodecType::PCM64FloatP, 2, kFrames, 3);
       std::vector<float> a(kFrames * 2), b(kFrames * 2);
       Outcome o{src->ReadFloat(a.data(), 2, false), {}, kFrames, {}};
       // The source is 64-bit float, so this row narrows the samples as well as changing their
       // order.
       dsp::InterleaveToFloat(b.data(), src->GetData(), kFrames, 2, 64, true);
       o.viaBuffer = AsBytes(a);
       o.viaDsp = AsBytes(b);
       return o;
     }},
    {"ReadFloat wrong channel count",
     [] {
       auto src = Filled(AudioCodecType::PCM16Fixed, 2, kFrames, 3);
       std::vector<float> a(kFrames * 3, 0.5f);
       // Three channels are asked of a stereo buffer. The answer is 0 frames, and the 0.5 in the
       // output shows that nothing was written.
       Outcome o{src->ReadFloat(a.data(), 3, false), AsBytes(a), 0, AsBytes(std::vector<float>(kFrames * 3, 0.5f))};
       return o;
     }},
    {"ReadFloatPlaced interleaved to planar",
     [] {
       auto src = Filled(AudioCodecType::PCM32Fixed, 3, kFrames, 4);
       std::vector<float> a(kFrames * 2), b(kFrames * 2);
       // Mask 0b101 picks source channels 0 and 2 of three; its two set bits match the two output
       // channels.
       Outcome o{src->ReadFloatPlaced(a.data(), 2, 0b101, true), {}, kFrames, {}};
       dsp::PickChannelsInterleavedToPlanarFloat(b.data(), src->GetData(), kFrames, 3, 0b101, 32, false);
       o.viaBuffer = AsBytes(a);
       o.viaDsp = AsBytes(b);
       return o;
     }},
    {"ReadFloatPlaced planar to interleaved",
     [] {
       auto src = Filled(AudioCodecType::PCM16FixedP, 3, kFrames, 5);
       std::vector<float> a(kFrames * 2), b(kFrames * 2);
       // Mask 0b110 leaves out channel 0, so source channels 1 and 2 become output channels 0 and
       // 1.
       Outcome o{src->ReadFloatPlaced(a.data(), 2, 0b110, false), {}, kFrames, {}};
       dsp::PickChannelsPlanarToFloat(b.data(), src->GetData(), kFrames, 3, 0b110, 16, false);
       o.viaBuffer = AsBytes(a);
       o.viaDsp = AsBytes(b);
       return o;
     }},
    {"ReadToChannels planar",
     [] {
       auto src = Filled(AudioCodecType::PCM24FixedP, 2, kFrames, 6);
       std::vector<float> a(kFrames * 2), b(kFrames * 2);
       // One pointer per channel, both into halves of a single vector, so that one comparison
       // covers both channels.
       float* pa[2] = {a.data(), a.data() + kFrames};
       float* pb[2] = {b.data(), b.data() + kFrames};
       Outcome o{src->ReadToChannels(pa, 2), {}, kFrames, {}};
       // The last argument is the length of a source plane in frames, needed to find where the
       // second channel starts.
       dsp::PlanarToFloatChannels(pb, 0, src->GetData(), 24, false, 0, kFrames, 2, kFrames);
       o.viaBuffer = AsBytes(a);
       o.viaDsp = AsBytes(b);
       return o;
     }},
    {"ReadToChannelsConverted interleaved, offset and cut count",
     [] {
       auto src = Filled(AudioCodecType::PCM32Float, 2, kFrames, 7);
       // Ten slots per channel, more than will be written and zero at first, so a write outside
       // the expected range shows up as a difference.
       std::vector<int16_t> a(20), b(20);
       void* pa[2] = {a.data(), a.data() + 10};
       void* pb[2] = {b.data(), b.data() + 10};
       // Writing starts at slot 1 and reading at frame 3. Of the 100 frames asked for only 7 - 3 =
       // 4 are there, so slots 1 to 4 are filled.
       Outcome o{src->ReadToChannelsConverted(pa, 16, false, 1, 100, 3), {}, kFrames - 3, {}};
       dsp::InterleavedToChannelArrays(pb, 16, false, 1, src->GetData(), 32, true, 3, kFrames - 3, 2);
       o.viaBuffer = AsBytes(a);
       o.viaDsp = AsBytes(b);
       return o;
     }},
    {"ReadToChannelsConverted planar",
     [] {
       auto src = Filled(AudioCodecType::PCM16FixedP, 2, kFrames, 8);
       std::vector<double> a(20), b(20);
       void* pa[2] = {a.data(), a.data() + 10};
       void* pb[2] = {b.data(), b.data() + 10};
       // Four frames from frame 2 end at 6, within the seven held, so nothing is cut here.
       Outcome o{src->ReadToChannelsConverted(pa, 64, true, 0, 4, 2), {}, 4, {}};
       dsp::PlanarToChannelArrays(pb, 64, true, 0, src->GetData(), 16, false, 2, 4, 2, kFrames);
       o.viaBuffer = AsBytes(a);
       o.viaDsp = AsBytes(b);
       return o;
     }},
    {"ReadToChannelsConverted offset at the end",
     [] {
       auto src = Filled(AudioCodecType::PCM16Fixed, 1, kFrames, 8);
       std::vector<int16_t> a(4, 5);
       void* pa[1] = {a.data()};
       // The offset equals the frame count, so no frame is left: the answer is 0 and the fives
       // stay.
       return Outcome{src->ReadToChannelsConverted(pa, 16, false, 0, 4, kFrames), AsBytes(a), 0,
                      AsBytes(std::vector<int16_t>(4, 5))};
     }},
    {"ReadPcm interleaved to planar",
     [] {
       auto src = Filled(AudioCodecType::PCM32Float, 3, kFrames, 9);
       // 24-bit samples are packed into 3 bytes, so 7 frames of 3 channels take 63 bytes.
       Bytes a(kFrames * 3 * 3), b(kFrames * 3 * 3);
       Outcome o{src->ReadPcm(a.data(), 24, false, 3, true), {}, kFrames, {}};
       dsp::ConvertPcmDeinterleave(b.data(), 24, false, src->GetData(), kFrames, 3, 32, true);
       o.viaBuffer = a;
       o.viaDsp = b;
       return o;
     }},
    {"ReadPcm planar to interleaved",
     [] {
       auto src = Filled(AudioCodecType::PCM8FixedUP, 2, kFrames, 10);
       Bytes a(kFrames * 2 * 4), b(kFrames * 2 * 4);
       Outcome o{src->ReadPcm(a.data(), 32, false, 2, false), {}, kFrames, {}};
       // The converter is told the width of the source, 8 bits, and that it is not float; the
       // output widens each sample to 32 bits.
       dsp::ConvertPcmInterleave(b.data(), 32, false, src->GetData(), kFrames, 2, 8, false);
       o.viaBuffer = a;
       o.viaDsp = b;
       return o;
     }},
    {"WritePcm planar input into interleaved",
     [] {
       const Bytes in = Samples(kFrames * 2, 16, false, 11);
       auto dst = Empty(AudioCodecType::PCM32Float, 2);
       // The converter writes into viaDsp directly, so it is sized in the list: 7 frames * 2
       // channels * 4 bytes = 56. The buffer side has to find that size by itself.
       Outcome o{dst->WritePcm(in.data(), 16, false, kFrames, 2, true), {}, kFrames, Bytes(kFrames * 2 * 4)};
       dsp::ConvertPcmInterleave(o.viaDsp.data(), 32, true, in.data(), kFrames, 2, 16, false);
       o.viaBuffer = Content(dst);
       return o;
     }},
    {"WritePcm interleaved input into planar",
     [] {
       const Bytes in = Samples(kFrames * 2, 64, true, 12);
       auto dst = Empty(AudioCodecType::PCM24FixedP, 2);
       // 7 frames * 2 channels * 3 bytes make 42 bytes of packed 24-bit samples.
       Outcome o{dst->WritePcm(in.data(), 64, true, kFrames, 2, false), {}, kFrames, Bytes(kFrames * 2 * 3)};
       dsp::ConvertPcmDeinterleave(o.viaDsp.data(), 24, false, in.data(), kFrames, 2, 64, true);
       o.viaBuffer = Content(dst);
       return o;
     }},
    {"WritePcm unsupported input type writes nothing",
     [] {
       const Bytes in(100, 1);
       auto dst = Filled(AudioCodecType::PCM16Fixed, 1, 3, 1);
       const Bytes before = Content(dst);
       // A width of 12 bits is refused before the buffer is touched: it keeps its three frames and
       // isn't resized to the five offered.
       return Outcome{dst->WritePcm(in.data(), 12, false, 5, 1, false), Content(dst), 0, before};
     }},
    {"WriteFloat planar input into planar",
     [] {
       const Bytes in = Samples(kFrames * 3, 32, true, 13);
       auto dst = Empty(AudioCodecType::PCM16FixedP, 3);
       Outcome o{dst->WriteFloat(reinterpret_cast<const float*>(in.data()), kFrames, 3, true), {}, kFrames,
                 Bytes(kFrames * 3 * 2)};
       // Input and output are both planar, so no sample changes its place and the plain
       // sample-by-sample converter is the right comparison.
       dsp::ConvertFromFloat(o.viaDsp.data(), 16, false, reinterpret_cast<const float*>(in.data()), kFrames, 3);
       o.viaBuffer = Content(dst);
       return o;
     }},
    {"WriteFloat interleaved input into planar",
     [] {
       const Bytes in = Samples(kFrames * 3, 32, true, 14);
       auto dst = Empty(AudioCodecType::PCM32FixedP, 3);
       Outcome o{dst->WriteFloat(reinterpret_cast<const float*>(in.data()), kFrames, 3, false), {}, kFrames,
                 Bytes(kFrames * 3 * 4)};
       // Here the layouts differ, so the comparison needs the converter that also splits the
       // frames into planes.
       dsp::DeinterleaveFromFloat(o.viaDsp.data(), 32, false, reinterpret_cast<const float*>(in.data()), kFrames, 3);
       o.viaBuffer = Content(dst);
       return o;
     }},
    {"WriteFromChannels into planar",
     [] {
       const Bytes c0 = Samples(kFrames, 24, false, 15), c1 = Samples(kFrames, 24, false, 16);
       // The channels lie in separate vectors, so the operation has to follow the pointers and
       // can't count on one continuous block.
       const void* ch[2] = {c0.data(), c1.data()};
       auto dst = Empty(AudioCodecType::PCM64FloatP, 2);
       Outcome o{dst->WriteFromChannels(ch, 24, false, kFrames, 2), {}, kFrames, Bytes(kFrames * 2 * 8)};
       // The closing frame count is the length of a destination plane, which places channel 1
       // seven samples behind channel 0.
       dsp::ChannelArraysToPlanar(o.viaDsp.data(), 64, true, 0, ch, 24, false, 0, kFrames, 2, kFrames);
       o.viaBuffer = Content(dst);
       return o;
     }},
    {"WriteFromChannelsAt into interleaved, growing",
     [] {
       const Bytes c0 = Samples(10, 16, false, 17), c1 = Samples(10, 16, false, 18);
       const void* ch[2] = {c0.data(), c1.data()};
       auto dst = Filled(AudioCodecType::PCM32Float, 2, 3, 19);
       Bytes expected = Content(dst);
       // Writing 4 frames at frame 2 ends at 6, past the 3 frames held, so the expected bytes grow
       // to 6 * 2 * 4 = 48.
       expected.resize(6 * 2 * 4);
       dsp::ChannelArraysToInterleaved(expected.data(), 32, true, 2, ch, 16, false, 5, 4, 2);
       // Frames 5 to 8 of the ten in each source array are used. The expected bytes were taken
       // before this call, since it changes the buffer.
       Outcome o{dst->WriteFromChannelsAt(2, ch, 16, false, 5, 4), Content(dst), 4, expected};
       return o;
     }},
    {"CopySamplesFrom planar 24-bit mono into interleaved stereo float",
     [] {
       auto src = Filled(AudioCodecType::PCM24FixedP, 1, kFrames, 20);
       auto dst = Filled(AudioCodecType::PCM32Float, 2, 2, 21);
       Bytes expected = Content(dst);
       // Four frames placed at frame 1 end at 5, so the destination grows from 2 to 5 frames, or
       // 40 bytes.
       expected.resize(5 * 2 * 4);
       dsp::ConvertPcmRange(expected.data(), 32, true, 1, 5, 2, dsp::kPcmLayoutInterleaved, src->GetData(), 24,
                            false, 3, kFrames, 1, dsp::kPcmLayoutPlanar, 4);
       // A count of 0 means up to the end of the source: from frame 3 of 7 that is 4 frames.
       Outcome o{dst->CopySamplesFrom(*src, 1, 3, 0), Content(dst), 4, expected};
       // Channel 1 of the copied frames is silence.
       for (int f = 1; f < 5; ++f) EXPECT_EQ(reinterpret_cast<const float*>(dst->GetData())[f * 2 + 1], 0.0f);
       return o;
     }},
    {"CopySamplesFrom planar stereo into interleaved 3 channels, count cut",
     [] {
       auto src = Filled(AudioCodecType::PCM16FixedP, 2, kFrames, 41);
       auto dst = Filled(AudioCodecType::PCM24Fixed, 3, kFrames, 42);
       Bytes expected = Content(dst);
       // The destination already has 7 frames and only 5 are copied to its start, so it doesn't
       // grow, and frames 5 and 6 must keep their bytes.
       dsp::ConvertPcmRange(expected.data(), 24, false, 0, kFrames, 3, dsp::kPcmLayoutInterleaved, src->GetData(), 16,
                            false, 2, kFrames, 2, dsp::kPcmLayoutPlanar, kFrames - 2);
       return Outcome{dst->CopySamplesFrom(*src, 0, 2, 100), Content(dst), kFrames - 2, expected};
     }},
    {"CopySamplesFrom interleaved into planar, growing",
     [] {
       auto src = Filled(AudioCodecType::PCM32Float, 2, kFrames, 43);
       auto dst = Empty(AudioCodecType::PCM16FixedP, 2);
       // With both offsets and the count at 0 the whole source is copied, and the empty
       // destination grows to its seven frames.
       Outcome o{dst->CopySamplesFrom(*src, 0, 0, 0), {}, kFrames, Bytes(kFrames * 2 * 2)};
       dsp::ConvertPcmRange(o.viaDsp.data(), 16, false, 0, kFrames, 2, dsp::kPcmLayoutPlanar, src->GetData(), 32,
                            true, 0, kFrames, 2, dsp::kPcmLayoutInterleaved, kFrames);
       o.viaBuffer = Content(dst);
       return o;
     }},
    {"CopySamplesFrom source offset at the end",
     [] {
       auto src = Filled(AudioCodecType::PCM16Fixed, 1, kFrames, 22);
       auto dst = Filled(AudioCodecType::PCM16Fixed, 1, 2, 23);
       const Bytes before = Content(dst);
       // No frame lies behind the offset, so the result is 0. The destination also keeps its two
       // frames and isn't resized.
       return Outcome{dst->CopySamplesFrom(*src, 0, kFrames, 0), Content(dst), 0, before};
     }},
    {"ConvertFrom planar to planar",
     [] {
       auto src = Filled(AudioCodecType::PCM16FixedP, 3, kFrames, 24);
       auto dst = Empty(AudioCodecType::PCM32FloatP, 3);
       Outcome o{dst->ConvertFrom(*src), {}, kFrames, Bytes(kFrames * 3 * 4)};
       // Equal layouts let all samples be converted in one run, without regard to where a plane
       // ends.
       dsp::ConvertPcm(o.viaDsp.data(), 32, true, src->GetData(), 16, false, kFrames, 3);
       o.viaBuffer = Content(dst);
       return o;
     }},
    {"ConvertFrom other layout refused",
     [] {
       auto src = Filled(AudioCodecType::PCM16FixedP, 3, kFrames, 24);
       auto dst = Empty(AudioCodecType::PCM32Float, 3);
       // ConvertFrom changes the sample type but not the layout: planar into interleaved answers 0
       // and leaves the destination empty.
       return Outcome{dst->ConvertFrom(*src), Content(dst), 0, Bytes()};
     }},
    {"PlaceChannelsFrom planar source into interleaved",
     [] {
       auto src = Filled(AudioCodecType::PCM16FixedP, 2, kFrames, 25);
       auto dst = Filled(AudioCodecType::PCM32Float, 3, kFrames, 26);
       // The expected bytes start as the old content, so whatever the converter leaves alone, such
       // as the channel outside the mask, is compared too.
       Bytes expected = Content(dst);
       // With mask 0b101 source channel 0 goes to destination channel 0 and source channel 1 to
       // destination channel 2.
       dsp::PlaceChannelsPlanarToInterleaved(expected.data(), 32, true, src->GetData(), kFrames, 3, 0b101, 16, false);
       Outcome o{dst->PlaceChannelsFrom(*src, 0b101), Content(dst), kFrames, expected};
       return o;
     }},
    {"PlaceChannels interleaved input into planar",
     [] {
       const Bytes in = Samples(kFrames * 2, 32, true, 27);
       auto dst = Filled(AudioCodecType::PCM24FixedP, 3, kFrames, 28);
       Bytes expected = Content(dst);
       dsp::PlaceChannelsInterleavedToPlanar(expected.data(), 24, false, in.data(), kFrames, 3, 0b011, 32, true);
       // The mask refers to the three destination channels, while the 2 is the channel count of
       // the input: two set bits for two input channels.
       Outcome o{dst->PlaceChannels(in.data(), 32, true, kFrames, 2, 0b011, false), Content(dst), kFrames, expected};
       return o;
     }},
    {"PlaceChannels mask that does not match the source",
     [] {
       const Bytes in = Samples(kFrames * 2, 32, true, 27);
       auto dst = Filled(AudioCodecType::PCM16Fixed, 3, kFrames, 28);
       const Bytes before = Content(dst);
       // Three set bits ask for three source channels, but the input has two, so nothing is
       // placed.
       return Outcome{dst->PlaceChannels(in.data(), 32, true, kFrames, 2, 0b111, false), Content(dst), 0, before};
     }},
    {"PickChannelsFrom interleaved source into planar",
     [] {
       auto src = Filled(AudioCodecType::PCM32Fixed, 4, kFrames, 29);
       auto dst = Empty(AudioCodecType::PCM16FixedP, 2);
       // Mask 0b1010 selects channels 1 and 3 of the four, which become the two planes of the
       // destination.
       Outcome o{dst->PickChannelsFrom(*src, 0b1010), {}, kFrames, Bytes(kFrames * 2 * 2)};
       dsp::PickChannelsInterleavedToPlanar(o.viaDsp.data(), 16, false, src->GetData(), kFrames, 4, 0b1010, 32, false);
       o.viaBuffer = Content(dst);
       return o;
     }},
    {"PickChannels planar input into planar",
     [] {
       const Bytes in = Samples(kFrames * 4, 8, false, 30);
       auto dst = Empty(AudioCodecType::PCM32FloatP, 3);
       // Mask 0b1101 takes channels 0, 2 and 3. When picking, the mask refers to the source, so
       // the channel count passed is the 4 of the input.
       Outcome o{dst->PickChannels(in.data(), 8, false, kFrames, 4, 0b1101, true), {}, kFrames,
                 Bytes(kFrames * 3 * 4)};
       dsp::PickChannelsPlanar(o.viaDsp.data(), 32, true, in.data(), kFrames, 4, 0b1101, 8, false);
       o.viaBuffer = Content(dst);
       return o;
     }},
    {"MixMaskedChannelsFrom into float, growing with silence",
     [] {
       auto src = Filled(AudioCodecType::PCM16Fixed, 2, kFrames, 31);
       auto dst = Filled(AudioCodecType::PCM32Float, 3, 4, 32);
       Bytes expected = Content(dst);
       // Mixing 4 frames at frame 2 ends at 6, while the buffer holds 4. The two added frames must
       // start as zeros, because the mix adds to what is there.
       expected.resize(6 * 3 * 4, 0);
       // Offsets become bytes here: a destination frame has 3 * 4 = 12 and a source frame 2 * 2 =
       // 4. The two factors differ, so passing them on in the wrong order would show.
       dsp::MixIntoChannelsInterleaved(expected.data() + 2 * 12, 32, true, src->GetData() + 3 * 4, 16, false, 4, 3,
                                       0b110, 0.5, 2.0);
       // Ten frames are asked for, but from source frame 3 only four are left, which is the count
       // expected.
       Outcome o{dst->MixMaskedChannelsFrom(*src, 0b110, 3, 2, 10, 0.5, 2.0), Content(dst), 4, expected};
       return o;
     }},
    {"MixMaskedChannelsFrom into an integer buffer changes nothing",
     [] {
       auto src = Filled(AudioCodecType::PCM16Fixed, 1, kFrames, 33);
       auto dst = Filled(AudioCodecType::PCM16Fixed, 2, kFrames, 34);
       const Bytes before = Content(dst);
       return Outcome{dst->MixMaskedChannelsFrom(*src, 1, 0, 0, kFrames, 1.0, 1.0), Content(dst), 0, before};
     }},
    {"DownmixToMonoFrom",
     [] {
       auto src = Filled(AudioCodecType::PCM24Fixed, 3, kFrames, 35);
       auto dst = Empty(AudioCodecType::PCM64Float, 1);
       // Three frames are read from source frame 2 and written at frame 1, so the empty
       // destination grows to four frames of one 8-byte sample.
       Outcome o{dst->DownmixToMonoFrom(*src, 2, 1, 3), {}, 3, Bytes(4 * 8)};
       // The converter knows no offsets, so the pointers are moved: 8 bytes skip one destination
       // frame, and 2 * 9 bytes skip two source frames of three 3-byte samples.
       dsp::DownmixToMonoFloat(o.viaDsp.data() + 8, 64, true, src->GetData() + 2 * 9, 24, false, 3, 3);
       o.viaBuffer = Content(dst);
       std::memset(o.viaBuffer.data(), 0, 8);  // frame 0 was added by growth and holds what the memory held
       return o;
     }},
};

TEST(AudioBufferConversions, EachGivesTheBytesOfItsConverter) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const Outcome o = row.run();
    // The frame count is checked apart from the bytes, since an operation could write the right
    // data and still answer a wrong number.
    EXPECT_EQ(o.frames, o.expectedFrames);
    EXPECT_EQ(o.viaBuffer, o.viaDsp);
  }
}

TEST(AudioBufferConversions, SameBufferOnBothSidesIsRefusedOrKept) {
  auto b = Filled(AudioCodecType::PCM16Fixed, 2, kFrames, 40);
  const Bytes before = Content(b);
  // Copying a buffer into itself is refused with 0, though the offsets and the count would be
  // valid for another source.
  EXPECT_EQ(b->CopySamplesFrom(*b, 1, 0, 0), 0u);
  // Converting a buffer from itself has nothing to change, so it answers all seven frames and, as
  // the next check shows, leaves the bytes alone.
  EXPECT_EQ(b->ConvertFrom(*b), kFrames);
  EXPECT_EQ(Content(b), before);
}

}  // namespace
