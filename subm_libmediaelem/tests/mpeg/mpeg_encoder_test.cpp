// The MPEG encoder: the parameter rules, the choice of library, the status
// mapping, Layer III and II output that lame decodes back into the sine
// that went in, and a stream cut between frames that goes on without a gap.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../codecs/CodecTestSignals.h"
#include "../support/MediaTestFiles.h"
#include "../support/MpegTestDecode.h"
#include "media/mpeg/MpegEncoder.h"

namespace {

using MPEG::EncoderParams;
using MPEG::Status;

// Init runs first because it overwrites the record; the arguments then replace its defaults. Flags
// of 0 keep Init's kCbr and kCrcProtected, and other flags replace them and are not added. A
// record without any bitrate mode flag therefore has to be set up by assigning `flags` afterwards.
EncoderParams Params(uint16_t layer, int32_t rate, int16_t mode, uint32_t bitrate, uint32_t flags = 0) {
  EncoderParams p;
  p.Init(layer);
  p.sampleRate = rate;
  p.mode = mode;
  p.bitrate = bitrate;
  if (flags) p.flags = flags;
  return p;
}

// The bitrate of 1 set beforehand shows that Init discards earlier values. Layer 7 does not exist
// and ends up as 2, and a second Init on the same record switches it to the Layer III defaults.
TEST(MpegEncoderParams, InitGivesTheLayerDefaults) {
  EncoderParams p;
  p.bitrate = 1;
  p.Init(7);
  EXPECT_EQ(p.layer, 2);
  EXPECT_EQ(p.quality, 0);
  EXPECT_EQ(p.vbrLevel, 5);
  EXPECT_EQ(p.flags, MPEG::kCbr | MPEG::kCrcProtected);
  EXPECT_EQ(p.bitrate, 192u);
  EXPECT_EQ(p.sampleRate, 44100);
  EXPECT_EQ(p.mode, MPEG::kModeJointStereo);
  EXPECT_EQ(p.scale, 1.0);
  p.Init(3);
  EXPECT_EQ(p.layer, 3);
  EXPECT_EQ(p.quality, 3);
  EXPECT_EQ(p.vbrLevel, 4);
}

// A request goes up to the next bitrate in the table for its layer and rate, and one above the
// table gets the highest entry: 100 becomes 112, 500 becomes 320. The lower sampling rates have
// their own table, so 200 at 22050 Hz gives 160. A nonzero output rate picks the table in place of
// the input rate, as 48000 with output 16000 shows. An unknown layer gives 0.
TEST(MpegEncoderParams, RoundBitrate) {
  struct Row {
    uint16_t layer;
    int32_t rate;
    uint32_t outRate;
    uint32_t request;
    uint32_t expected;
  } rows[] = {
      {3, 44100, 0, 100, 112}, {3, 44100, 0, 500, 320}, {3, 22050, 0, 100, 112}, {3, 22050, 0, 200, 160},
      {3, 44100, 0, 0, 32},    {3, 22050, 48000, 100, 112}, {3, 48000, 16000, 200, 160},
      {2, 48000, 0, 200, 224}, {2, 48000, 0, 33, 48}, {2, 24000, 0, 9, 16}, {1, 44100, 0, 400, 416},
      {1, 22050, 0, 300, 256}, {4, 44100, 0, 128, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "layer " << row.layer << " at " << row.rate << ": " << row.request);
    EncoderParams p;
    p.layer = row.layer;
    p.sampleRate = row.rate;
    p.outSampleRate = row.outRate;
    EXPECT_EQ(p.RoundBitrate(row.request), row.expected);
  }
}

// Each row changes little from an accepted record, so a wrong result points at one rule. Several
// Layer II rows come in pairs: mono is refused at 256 but passes at 192, and stereo at 48 is
// refused at 44100 Hz but passes at 22050.
TEST(MpegEncoderParams, ValidateRules) {
  struct Row {
    const char* name;
    EncoderParams params;
    bool valid;
  };
  // Takes the record by value, so `change` edits a copy and a row can alter a field that Params
  // has no argument for. The `auto` parameter lets each row bring its own lambda.
  auto with = [](EncoderParams p, auto change) {
    change(p);
    return p;
  };
  const Row rows[] = {
      {"II 44100 mono 256", Params(2, 44100, 3, 256), false},
      {"II 44100 stereo 48", Params(2, 44100, 0, 48), false},
      {"II 22050 stereo 48", Params(2, 22050, 0, 48), true},
      {"II 44100 mono 192", Params(2, 44100, 3, 192), true},
      {"II out rate differs", with(Params(2, 44100, 1, 192), [](EncoderParams& p) { p.outSampleRate = 48000; }), false},
      {"II VBR", Params(2, 44100, 1, 192, MPEG::kVbr), false},
      {"II ABR", Params(2, 44100, 1, 192, MPEG::kAbr), false},
      {"II 11025 passes", Params(2, 11025, 1, 64), true},
      {"II 96000", Params(2, 96000, 1, 192), false},
      {"III one channel, joint stereo", with(Params(3, 44100, 1, 128), [](EncoderParams& p) { p.channels = 1; }), false},
      {"III one channel, mono", with(Params(3, 44100, 3, 128), [](EncoderParams& p) { p.channels = 1; }), true},
      {"III dual channel", with(Params(3, 44100, 2, 128), [](EncoderParams& p) { p.channels = 2; }), false},
      {"III three channels", with(Params(3, 44100, 0, 128), [](EncoderParams& p) { p.channels = 3; }), false},
      {"III zero scale", with(Params(3, 44100, 0, 128), [](EncoderParams& p) { p.scale = 0; }), false},
      {"layer 1", with(Params(3, 44100, 0, 128), [](EncoderParams& p) { p.layer = 1; }), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Validate writes into the record it checks, and the rows are const, so it works on a copy.
    EncoderParams p = row.params;
    EXPECT_EQ(p.Validate(), row.valid);
  }
}

// Validate does more than accept or refuse: it rounds bitrates, limits levels and settles the
// flags in place. Callers should therefore go on with the record after the call and not with the
// values they put in.
TEST(MpegEncoderParams, ValidateCompletesTheRecord) {
  // A bitrate of 0 counts as not set and becomes the default 192; RoundBitrate alone would have
  // made it 32. The maximum of 200 is rounded up to 224, and quality and VBR level stop at 9.
  EncoderParams p = Params(3, 44100, 1, 0, MPEG::kVbr);
  p.flags = MPEG::kVbr;
  p.maxBitrate = 200;
  p.quality = 12;
  p.vbrLevel = 15;
  ASSERT_TRUE(p.Validate());
  EXPECT_EQ(p.bitrate, 192u);
  EXPECT_EQ(p.maxBitrate, 224u);
  EXPECT_EQ(p.quality, 9);
  EXPECT_EQ(p.vbrLevel, 9);

  // kCopyright says nothing about the bitrate mode, so Validate adds kCbr and leaves the given
  // flag in place.
  EncoderParams none = Params(3, 44100, 1, 100);
  none.flags = MPEG::kCopyright;
  ASSERT_TRUE(none.Validate());
  EXPECT_EQ(none.flags, MPEG::kCopyright | MPEG::kCbr);
  EXPECT_EQ(none.bitrate, 112u);

  // For Layer II, Validate removes the strict ISO and ID3 flags and still accepts the record.
  EncoderParams two = Params(2, 48000, 1, 100, MPEG::kCbr | MPEG::kStrictIso | MPEG::kWriteId3);
  ASSERT_TRUE(two.Validate());
  EXPECT_EQ(two.flags, MPEG::kCbr);
}

// Create is given records that never went through Validate, so this shows its own rules. They
// differ: Layer II at 11025 Hz passes Validate but gets no encoder, while Layer II with VBR fails
// Validate and does get one.
TEST(MpegEncoder, CreateChoosesTheLibraryOrRefuses) {
  struct Row {
    const char* name;
    EncoderParams params;
    bool made;
  } rows[] = {
      {"III 48000", Params(3, 48000, 1, 128), true},
      {"III 8000 mono", Params(3, 8000, 3, 16), true},
      {"II 48000", Params(2, 48000, 1, 192), true},
      {"II 16000", Params(2, 16000, 3, 64), true},
      {"II 11025", Params(2, 11025, 1, 64), false},
      {"II 12000", Params(2, 12000, 1, 64), false},
      {"II 44100 with ABR", Params(2, 44100, 1, 192, MPEG::kAbr), false},
      {"layer 1", [] { EncoderParams p = Params(3, 44100, 1, 128); p.layer = 1; return p; }(), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<MPEG::Encoder> encoder = MPEG::Encoder::Create(row.params);
    EXPECT_EQ(encoder != nullptr, row.made);
  }
  // Init clamps what Validate was not asked to round.
  std::unique_ptr<MPEG::Encoder> clamped = MPEG::Encoder::Create(Params(3, 44100, 1, 500));
  ASSERT_TRUE(clamped);
  EXPECT_EQ(clamped->GetParams().bitrate, 320u);
  std::unique_ptr<MPEG::Encoder> vbrTwo = MPEG::Encoder::Create(Params(2, 44100, 1, 192, MPEG::kVbr));
  EXPECT_TRUE(vbrTwo) << "without Validate a VBR Layer II encoder is still built";
}

// Pins the upper bound callers use to size their output, and the calls that carry no samples.
// `written` is set to 99 before each call to show that it is reset on success and on failure
// alike.
TEST(MpegEncoder, MaxEncodedBytesAndEmptyCalls) {
  std::unique_ptr<MPEG::Encoder> three = MPEG::Encoder::Create(Params(3, 48000, 1, 128));
  std::unique_ptr<MPEG::Encoder> two = MPEG::Encoder::Create(Params(2, 48000, 1, 192));
  ASSERT_TRUE(three && two);
  EXPECT_EQ(three->GetMaxEncodedBytes(0), 7200u);
  // 48000 frames are one second, which at 128 kbit/s is 16000 bytes. With the fixed reserve of
  // 7200 the bound is 23200.
  EXPECT_EQ(three->GetMaxEncodedBytes(48000), 128000u / 8 + 7200);
  EXPECT_EQ(two->GetMaxEncodedBytes(0), 5u * 576);  // 192 kbit/s at 48 kHz: 576-byte frames
  // Layer II is counted in whole frames of 1152 on top of a reserve of five: 1153 samples per
  // channel contain one, which makes six.
  EXPECT_EQ(two->GetMaxEncodedBytes(1153), 6u * 576);
  uint8_t out[16];
  uint32_t written = 99;
  // A null pointer is fine as long as the count is 0; with a count of 10, as below, it is an
  // error.
  EXPECT_EQ(three->EncodeInterleavedS16(nullptr, 0, out, sizeof(out), &written), Status::Ok);
  EXPECT_EQ(written, 0u);
  written = 99;
  EXPECT_EQ(two->EncodePlanarF32(nullptr, nullptr, 0, out, sizeof(out), &written), Status::Ok);
  EXPECT_EQ(written, 0u);
  written = 99;
  EXPECT_EQ(three->EncodeInterleavedF32(nullptr, 10, out, sizeof(out), &written), Status::Error);
  EXPECT_EQ(written, 0u);
}

TEST(MpegEncoder, TooSmallAnAreaIsNeedMore) {
  std::unique_ptr<MPEG::Encoder> three = MPEG::Encoder::Create(Params(3, 48000, 1, 128));
  ASSERT_TRUE(three);
  // 4608 is four Layer III frames of 1152, enough to make the encoder put out more than the 8
  // bytes offered.
  const std::vector<float> pcm = codec_test::Sine(1000, 0.5, 48000, 2, 4608);
  uint8_t out[8];
  uint32_t written = 99;
  EXPECT_EQ(three->EncodeInterleavedF32(pcm.data(), 4608, out, sizeof(out), &written), Status::NeedMore);
  EXPECT_EQ(written, 0u);
}

enum class Form { kIF64, kIF32, kIS32, kIS16, kPF64, kPF32, kPS32, kPS16 };

// Encodes `frames` frames of a 1 kHz sine in pieces of 1000 frames through
// one call form, and flushes.
std::string EncodeSine(MPEG::Encoder& encoder, Form form, uint32_t rate, uint32_t channels, uint64_t frames) {
  const std::vector<float> pcm = codec_test::Sine(1000, 0.5, rate, channels, frames);
  std::string stream;
  // Sized for one piece of 1000 frames and used again for the flush, so the piece length in the
  // loop must not grow without it.
  std::vector<uint8_t> out(encoder.GetMaxEncodedBytes(1000));
  for (uint64_t at = 0; at < frames; at += 1000) {
    // The last piece may be shorter: 22050 frames make 22 pieces of 1000 and one of 50. Pieces of
    // 1000 do not line up with frames of 1152, so the encoder has to carry samples from one call
    // to the next.
    const uint32_t n = uint32_t(std::min<uint64_t>(1000, frames - at));
    std::vector<double> d(n * channels), l(n), r(n);
    std::vector<float> fl(n), fr(n);
    std::vector<int32_t> s32(n * channels), l32(n), r32(n);
    std::vector<int16_t> s16(n * channels), l16(n), r16(n);
    for (uint32_t i = 0; i < n * channels; ++i) {
      const float v = pcm[at * channels + i];
      d[i] = v;
      // Scaled in double, because a float cannot hold 2147483647 exactly. The largest sample maps
      // to the positive limit, so the conversion does not overflow.
      s32[i] = int32_t(std::lrint(double(v) * 2147483647.0));
      s16[i] = int16_t(std::lrint(double(v) * 32767.0));
    }
    for (uint32_t i = 0; i < n; ++i) {
      // For mono, `right` is 0 and the right plane becomes a copy of the left, which gives the
      // planar calls two valid pointers in both cases.
      const uint32_t right = channels > 1 ? 1 : 0;
      l[i] = d[i * channels];
      r[i] = d[i * channels + right];
      fl[i] = float(l[i]);
      fr[i] = float(r[i]);
      l32[i] = s32[i * channels];
      r32[i] = s32[i * channels + right];
      l16[i] = s16[i * channels];
      r16[i] = s16[i * channels + right];
    }
    uint32_t written = 0;
    // Starts as Error, so a form that the switch does not handle fails the check below.
    Status status = Status::Error;
    uint8_t* o = out.data();
    const uint32_t size = uint32_t(out.size());
    switch (form) {
      case Form::kIF64: status = encoder.EncodeInterleavedF64(d.data(), n, o, size, &written); break;
      case Form::kIF32: status = encoder.EncodeInterleavedF32(pcm.data() + at * channels, n, o, size, &written); break;
      case Form::kIS32: status = encoder.EncodeInterleavedS32(s32.data(), n, o, size, &written); break;
      case Form::kIS16: status = encoder.EncodeInterleavedS16(s16.data(), n, o, size, &written); break;
      case Form::kPF64: status = encoder.EncodePlanarF64(l.data(), r.data(), n, o, size, &written); break;
      case Form::kPF32: status = encoder.EncodePlanarF32(fl.data(), fr.data(), n, o, size, &written); break;
      case Form::kPS32: status = encoder.EncodePlanarS32(l32.data(), r32.data(), n, o, size, &written); break;
      case Form::kPS16: status = encoder.EncodePlanarS16(l16.data(), r16.data(), n, o, size, &written); break;
    }
    EXPECT_EQ(status, Status::Ok);
    stream.append(reinterpret_cast<const char*>(out.data()), written);
  }
  uint32_t written = 0;
  // Samples still held in the encoder come out only here; without the flush the end of the sine
  // would be missing from the stream.
  EXPECT_EQ(encoder.Flush(out.data(), uint32_t(out.size()), &written), Status::Ok);
  stream.append(reinterpret_cast<const char*>(out.data()), written);
  return stream;
}

// Decodes with lame and checks that the 1 kHz sine came back.
void ExpectSineDecodes(const media_test::TempFolder& folder, const std::string& stream, bool layer2, uint32_t rate,
                       uint32_t channels, uint64_t frames) {
  // lame is told about Layer II input with --mp2input; the file ending alone is not relied on.
  const std::string in = folder.Path(layer2 ? "in.mp2" : "in.mp3");
  const std::string out = folder.Path("out.wav");
  media_test::WriteBytes(in, stream);
  ASSERT_TRUE(media_test::Run(std::string("lame --quiet --decode ") + (layer2 ? "--mp2input " : "") +
                              media_test::Quote(in) + " " + media_test::Quote(out)));
  uint32_t gotChannels = 0, gotRate = 0;
  std::vector<float> pcm = media_test::ReadWaveFloats(out, &gotChannels, &gotRate);
  ASSERT_EQ(gotChannels, channels);
  ASSERT_EQ(gotRate, rate);
  ASSERT_GE(pcm.size() / channels, frames - 1152);
  // The tail holds the encoder's padding: measure well inside the sine.
  pcm.resize((frames - 2000) * channels);
  // Skips 2000 frames at the start for the codec's delay, besides the 2000 cut off at the end.
  // `frames` must be well above 4000 for anything to be left: 24000 leaves 2000 to 22000.
  for (uint32_t c = 0; c < channels; ++c) {
    EXPECT_NEAR(codec_test::ZeroCrossingHz(pcm, channels, c, 2000, rate), 1000.0, 2.0);
    EXPECT_NEAR(codec_test::Rms(pcm, channels, c, 2000), 0.5 / std::sqrt(2.0), 0.05);
  }
}

// A new encoder per form keeps buffered samples of one from reaching the next, so a failure
// belongs to the form in the trace. The mono part runs only three forms, one each of float,
// integer and planar input.
TEST(MpegEncoder, Layer3OutputOfEveryCallFormDecodesToTheSine) {
  MEDIA_TEST_REQUIRE_TOOL("lame");
  media_test::TempFolder folder;
  const Form forms[] = {Form::kIF64, Form::kIF32, Form::kIS32, Form::kIS16,
                        Form::kPF64, Form::kPF32, Form::kPS32, Form::kPS16};
  for (Form form : forms) {
    SCOPED_TRACE(int(form));
    std::unique_ptr<MPEG::Encoder> encoder = MPEG::Encoder::Create(Params(3, 48000, MPEG::kModeJointStereo, 128));
    ASSERT_TRUE(encoder);
    ExpectSineDecodes(folder, EncodeSine(*encoder, form, 48000, 2, 24000), false, 48000, 2, 24000);
  }
  EncoderParams mono = Params(3, 22050, MPEG::kModeMono, 48);
  ASSERT_TRUE(mono.Validate());
  for (Form form : {Form::kIF32, Form::kIS16, Form::kPF64}) {
    SCOPED_TRACE(int(form));
    std::unique_ptr<MPEG::Encoder> encoder = MPEG::Encoder::Create(mono);
    ASSERT_TRUE(encoder);
    ExpectSineDecodes(folder, EncodeSine(*encoder, form, 22050, 1, 22050), false, 22050, 1, 22050);
  }
}

// The same round trip for Layer II. The input length of 22050 is no multiple of 1152, so the flush
// has a partial frame to deal with. Mono is tried once, at 16000 Hz, to cover the lower sampling
// rates.
TEST(MpegEncoder, Layer2OutputOfEveryCallFormDecodesToTheSine) {
  MEDIA_TEST_REQUIRE_TOOL("lame");
  media_test::TempFolder folder;
  const Form forms[] = {Form::kIF64, Form::kIF32, Form::kIS32, Form::kIS16,
                        Form::kPF64, Form::kPF32, Form::kPS32, Form::kPS16};
  for (Form form : forms) {
    SCOPED_TRACE(int(form));
    EncoderParams p = Params(2, 44100, MPEG::kModeStereo, 192);
    ASSERT_TRUE(p.Validate());
    std::unique_ptr<MPEG::Encoder> encoder = MPEG::Encoder::Create(p);
    ASSERT_TRUE(encoder);
    ExpectSineDecodes(folder, EncodeSine(*encoder, form, 44100, 2, 22050), true, 44100, 2, 22050);
  }
  EncoderParams mono = Params(2, 16000, MPEG::kModeMono, 64);
  ASSERT_TRUE(mono.Validate());
  std::unique_ptr<MPEG::Encoder> encoder = MPEG::Encoder::Create(mono);
  ASSERT_TRUE(encoder);
  ExpectSineDecodes(folder, EncodeSine(*encoder, Form::kIS16, 16000, 1, 16000), true, 16000, 1, 16000);
}

// One encoder makes both parts: FlushNoGap ends the first between frames, encoding goes on, and
// Flush ends the second. The parts must decode alone as well as joined, for both layers.
TEST(MpegEncoder, FlushNoGapCutsBetweenFramesAndTheStreamGoesOn) {
  for (uint16_t layer : {3, 2}) {
    SCOPED_TRACE(layer);
    EncoderParams params = Params(layer, 48000, MPEG::kModeJointStereo, 128);
    ASSERT_TRUE(params.Validate());
    std::unique_ptr<MPEG::Encoder> encoder = MPEG::Encoder::Create(params);
    ASSERT_NE(encoder, nullptr);
    const std::vector<float> sine = codec_test::Sine(1000, 0.5, 48000, 2, 48000);
    std::vector<uint8_t> out(encoder->GetMaxEncodedBytes(4800));
    // Each call passes exactly 4800 frames, so `to - from` has to be a multiple of that; 24000 is
    // five calls. The ASSERT inside leaves only the lambda, not the test.
    auto encode = [&](uint64_t from, uint64_t to, std::string& stream) {
      for (uint64_t at = from; at < to; at += 4800) {
        uint32_t written = 0;
        ASSERT_EQ(encoder->EncodeInterleavedF32(sine.data() + at * 2, 4800, out.data(), uint32_t(out.size()), &written),
                  Status::Ok);
        stream.append(reinterpret_cast<const char*>(out.data()), written);
      }
    };
    // Half a second, cut; the other half, ended.
    std::string first, second;
    encode(0, 24000, first);
    uint32_t written = 0;
    // With no room at all, Layer III reports NeedMore, as it still holds bytes to deliver, while
    // Layer II returns Ok. The repeated call with a real area must then succeed, so the refused
    // one did not spoil the encoder.
    EXPECT_EQ(encoder->FlushNoGap(out.data(), 0, &written), layer == 3 ? Status::NeedMore : Status::Ok);
    ASSERT_EQ(encoder->FlushNoGap(out.data(), uint32_t(out.size()), &written), Status::Ok);
    first.append(reinterpret_cast<const char*>(out.data()), written);
    encode(24000, 48000, second);
    ASSERT_EQ(encoder->Flush(out.data(), uint32_t(out.size()), &written), Status::Ok);
    second.append(reinterpret_cast<const char*>(out.data()), written);

    // Each part is whole frames and its first frame stands alone.
    EXPECT_GT(media_test::WholeFrames(first), 0);
    EXPECT_GT(media_test::WholeFrames(second), 0);
    // A value of 0 means that the first frame needs no data from frames before it, which is what
    // lets the second part decode on its own.
    EXPECT_EQ(media_test::FirstMainDataBegin(second), 0);
    // Each decodes on its own to all its frames, and joined they are the
    // sine without a gap.
    const uint64_t firstFrames = media_test::DecodeAll(first).size() / 2;
    const uint64_t secondFrames = media_test::DecodeAll(second).size() / 2;
    EXPECT_EQ(firstFrames, uint64_t(media_test::WholeFrames(first)) * 1152);
    EXPECT_EQ(secondFrames, uint64_t(media_test::WholeFrames(second)) * 1152);
    std::vector<float> joined = media_test::DecodeAll(first + second);
    // Joining must neither lose nor add frames compared with decoding the parts separately.
    ASSERT_EQ(joined.size() / 2, firstFrames + secondFrames);
    ASSERT_GE(joined.size() / 2, 48000u);
    // The measured range, 2000 to 46000, runs across the cut near frame 24000. Silence there would
    // lower the RMS and lost cycles the frequency, so the tolerances are tighter than in the other
    // tests.
    joined.resize(46000 * 2);
    EXPECT_NEAR(codec_test::ZeroCrossingHz(joined, 2, 0, 2000, 48000), 1000.0, 1.0);
    EXPECT_NEAR(codec_test::Rms(joined, 2, 0, 2000), 0.5 / std::sqrt(2.0), 0.02);
  }
}

TEST(MpegEncoder, HeaderBitsFollowTheFlags) {
  // Copyright, original and CRC protection show in every frame header.
  EncoderParams p = Params(3, 44100, MPEG::kModeJointStereo, 128,
                           MPEG::kCbr | MPEG::kCopyright | MPEG::kOriginal | MPEG::kCrcProtected);
  std::unique_ptr<MPEG::Encoder> encoder = MPEG::Encoder::Create(p);
  ASSERT_TRUE(encoder);
  // 8820 frames are 0.2 seconds, enough for several frames, though the checks below read only the
  // first header.
  const std::string stream = EncodeSine(*encoder, Form::kIF32, 44100, 2, 8820);
  ASSERT_GT(stream.size(), 4u);
  EXPECT_EQ(uint8_t(stream[0]), 0xFF);
  EXPECT_EQ(uint8_t(stream[1]) & 0x01, 0) << "protection bit 0 means a CRC follows";
  EXPECT_EQ(uint8_t(stream[3]) & 0x0C, 0x0C) << "copyright and original";
}

}  // namespace
