// The MPEG decoder on files made by lame and twolame: sample counts, the
// sine that comes back, the frame information against the encoder's
// settings, the eight output forms, output areas of any size, and the
// parsing steps and sync search.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../codecs/CodecTestSignals.h"
#include "../support/MediaTestFiles.h"
#include "../support/MpegTestDecode.h"
#include "media/mpeg/MpegDecoder.h"

namespace {

using MPEG::Status;
using media_test::DecodeAll;

// Gives each test its own folder and one way to fill it: Encode makes a sine with sox, runs the
// encoder over it and hands back the stream bytes. The files stay in the folder, so a test can
// also run a tool on them again, as the comparison with lame's own decoder does. Encode checks
// neither tool beforehand; a test names the encoder it needs with MEDIA_TEST_REQUIRE_TOOL before
// its first call.
class MpegDecoderTest : public ::testing::Test {
 protected:
  // Makes `name` from a 1 kHz sine of `seconds` at `rate` and `channels`
  // with the encoder command (lame or twolame options before the files).
  std::string Encode(const std::string& name, uint32_t rate, uint32_t channels, double seconds,
                     const std::string& encoder, double volume = 0.5) {
    // The sine goes to `name`.wav and the encoded stream to the bare `name`, so the two never
    // collide. A second call with the same name in one test replaces both files.
    const std::string wav = folder_.Path(name + ".wav");
    const std::string out = folder_.Path(name);
    // These are EXPECT and not ASSERT because gtest's fatal checks need a function that returns
    // void. After a failed command the method therefore goes on, and callers that index into the
    // stream check it themselves.
    EXPECT_TRUE(media_test::Run("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                                " -b 16 " + media_test::Quote(wav) + " synth " + std::to_string(seconds) +
                                " sine 1000 vol " + std::to_string(volume)));
    EXPECT_TRUE(media_test::Run(encoder + " " + media_test::Quote(wav) + " " + media_test::Quote(out)));
    return media_test::ReadBytes(out);
  }

  // gtest builds a new fixture object for each test, so names have to be distinct only within one
  // test.
  media_test::TempFolder folder_;
};

// Frequency of channel c from rising crossings with hysteresis (low-rate
// MP3 noise around zero adds no crossings), from frame `first` on.
double CrossingHz(const std::vector<float>& s, uint32_t channels, uint32_t c, uint64_t first, uint32_t rate) {
  // -1 marks that no crossing has been seen yet; frame 0 is a valid position, so zero could not
  // serve for that.
  double firstAt = -1, lastAt = -1;
  int crossings = 0;
  bool low = false;
  for (uint64_t f = first; f * channels + c < s.size(); ++f) {
    const float v = s[f * channels + c];
    // A value under -0.1 arms the detector and the next one over 0.1 counts once and disarms it.
    // Wobble between the two limits counts nothing, but a signal whose peaks stay within 0.1 is
    // not seen at all.
    if (v < -0.1f) low = true;
    if (low && v > 0.1f) {
      low = false;
      if (firstAt < 0) firstAt = double(f);
      lastAt = double(f);
      ++crossings;
    }
  }
  // n crossings enclose n - 1 periods. At 48000 Hz, crossings at frames 4800, 4848 and 4896 give 2
  // * 48000 / 96 = 1000 Hz. Fewer than two crossings return 0, which also keeps the zero distance
  // of a single crossing out of the division.
  return crossings < 2 ? 0 : double(crossings - 1) * rate / (lastAt - firstAt);
}

// Each row is encoded from one second of sine, decoded to float, and checked three ways: the frame
// information against the options given to lame, the sample count against the tag, and the signal
// itself for pitch and level.
TEST_F(MpegDecoderTest, LameFilesDecodeToTheSineWithTheirFrameInformation) {
  MEDIA_TEST_REQUIRE_TOOL("lame");
  // A row pairs lame's options with the values they must produce. `version` follows the sampling
  // rate: 1 from 32000 Hz up, 2 for 16000 and 22050, 3 for 8000 and 11025. `mode` follows -m: s is
  // 0, j is 1, m is 3. `tag` says whether the stream opens with lame's information frame.
  struct Row {
    const char* name;
    uint32_t rate, channels;
    const char* options;
    uint16_t version, layer, mode;
    uint32_t bitrate;  // 0: variable
    uint32_t samplesPerFrame;
    bool tag;
  } rows[] = {
      {"cbr44", 44100, 2, "-b 128 -m j", 1, 3, 1, 128, 1152, true},
      {"cbr48mono", 48000, 1, "-b 64 -m m", 1, 3, 3, 64, 1152, true},
      {"cbr32stereo", 32000, 2, "-b 96 -m s", 1, 3, 0, 96, 1152, true},
      {"v2_22050", 22050, 2, "-b 64 -m j", 2, 3, 1, 64, 576, true},
      // Frames too short for the tag: lame writes none.
      {"v2_16000mono", 16000, 1, "-b 32 -m m", 2, 3, 3, 32, 576, false},
      {"v25_8000", 8000, 1, "-b 32 -m m", 3, 3, 3, 32, 576, true},
      {"v25_11025", 11025, 2, "-b 32 -m j", 3, 3, 1, 32, 576, true},
      {"vbr44", 44100, 2, "-V 4", 1, 3, 1, 0, 1152, true},
      {"notag", 48000, 2, "-b 128 -t", 1, 3, 1, 128, 1152, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // lame takes --resample in kHz, so 22050 becomes 22.050000. Naming the input's own rate stops
    // lame from picking a lower one for a small bitrate, which would break the expected rate and
    // version.
    const std::string stream = Encode(row.name, row.rate, row.channels, 1.0,
                                      std::string("lame --quiet -q 5 --resample ") +
                                          std::to_string(row.rate / 1000.0) + " " + row.options);
    ASSERT_FALSE(stream.empty());
    std::unique_ptr<MPEG::Decoder> decoder = MPEG::Decoder::Create();
    std::vector<float> pcm = DecodeAll(*decoder, stream);
    const MPEG::FrameInfo& info = *decoder->GetFrameInfo();
    EXPECT_EQ(info.sampleRate, row.rate);
    EXPECT_EQ(info.channels, row.channels);
    EXPECT_EQ(info.version, row.version);
    EXPECT_EQ(info.layer, row.layer);
    EXPECT_EQ(info.mode, row.mode);
    EXPECT_EQ(info.samplesPerFrame, row.samplesPerFrame);
    // The variable bitrate row has no single value to compare with, so it skips this check.
    if (row.bitrate != 0) {
      EXPECT_EQ(info.bitrate, row.bitrate);
    }
    // Every audio frame gives a whole frame of samples.
    ASSERT_EQ(pcm.size() % (row.samplesPerFrame * row.channels), 0u);
    const uint64_t frames = pcm.size() / row.channels;
    // The input lasts one second, so it holds `rate` frames; the encoder's delay and padding can
    // only add to them.
    EXPECT_GE(frames, row.rate);
    if (row.tag) {
      EXPECT_EQ(info.firstFrameOffset, 0);
      // The tag counts audio frames and leaves itself out. Equality here therefore shows two
      // things: the count was read correctly, and the tag frame was not decoded into samples of
      // its own.
      EXPECT_EQ(uint64_t(info.vbrFrames) * row.samplesPerFrame, frames);
      EXPECT_GT(info.encoderDelay, 500u);
      EXPECT_GT(info.encoderPadding, 0u);
    } else {
      EXPECT_EQ(info.vbrFrames, 0);
      EXPECT_EQ(decoder->GetVbrRecord()->frames, 0);
    }
    // The sine: measured inside, away from the encoder's delay and padding.
    pcm.resize(size_t(row.rate * 0.9) * row.channels);
    // Both checks begin a tenth of a second in, so with the cut above they cover 0.1 to 0.9
    // seconds. A sine with peak 0.5 has an RMS of 0.5 / sqrt(2), about 0.354, and lossy coding may
    // move it by 0.06.
    for (uint32_t c = 0; c < row.channels; ++c) {
      EXPECT_NEAR(CrossingHz(pcm, row.channels, c, row.rate / 10, row.rate), 1000.0, 3.0);
      EXPECT_NEAR(codec_test::Rms(pcm, row.channels, c, row.rate / 10), 0.5 / std::sqrt(2.0), 0.06);
    }
  }
}

// Uses lame's decoder as the reference. The same encoded file is decoded by both, the start offset
// between the two outputs is searched for, and then the whole of lame's output must match at that
// one offset. The three option sets cover constant bitrate, variable bitrate, and a mono stream at
// a lower rate.
TEST_F(MpegDecoderTest, SamplesMatchLameDecodeWithinItsRounding) {
  MEDIA_TEST_REQUIRE_TOOL("lame");
  for (const char* options : {"-b 128", "-V 2", "-b 48 -m m --resample 22.05"}) {
    SCOPED_TRACE(options);
    const std::string stream = Encode("exact", 44100, 2, 0.5, std::string("lame --quiet ") + options);
    // Reads the file Encode left under the name "exact", so both decoders work on identical bytes.
    ASSERT_TRUE(media_test::Run("lame --quiet --decode " + media_test::Quote(folder_.Path("exact")) + " " +
                                media_test::Quote(folder_.Path("exact_lame.wav"))));
    std::unique_ptr<RIFF::IWaveFileReader> reader = RIFF::CreateWaveFileReader(folder_.WPath("exact_lame.wav"));
    ASSERT_TRUE(reader);
    std::string theirs(reader->GetDataSize(), '\0');
    ASSERT_EQ(reader->ReadData(0, theirs.data(), theirs.size()), theirs.size());
    std::unique_ptr<MPEG::Decoder> decoder = MPEG::Decoder::Create();
    // Half a second of stereo at 44100 Hz is 44100 samples, so this has ample room for a single
    // call to deliver the whole stream with its delay and padding.
    std::vector<int16_t> ours(200000);
    uint32_t done = 0, clipped = 0;
    decoder->DecodeS16(reinterpret_cast<const uint8_t*>(stream.data()), uint32_t(stream.size()), ours.data(),
                       uint32_t(ours.size()), &done, &clipped);
    ours.resize(done);
    // lame drops the encoder's and decoder's delay at the start, and rounds
    // the library's output its own way (at most 2 apart).
    const size_t samples = theirs.size() / 2;
    // Keeps the test from passing on a nearly empty output; it also makes the 2000-sample probe
    // below shorter than the data it reads.
    ASSERT_GT(samples, 10000u);
    const auto* theirSamples = reinterpret_cast<const int16_t*>(theirs.data());
    // Compares `count` of lame's samples with ours from `shift` on. It does no bounds check, so
    // `shift + count` must not exceed the size of `ours`.
    auto within = [&](size_t shift, size_t count) {
      for (size_t i = 0; i < count; ++i)
        if (std::abs(int(ours[shift + i]) - int(theirSamples[i])) > 2) return false;
      return true;
    };
    // The shift counts interleaved samples and not frames: a delay of 1000 frames is shift 2000 in
    // stereo and 1000 in mono. The search tries just 2000 samples per shift to stay quick, and the
    // full length is compared once afterwards.
    size_t shift = 0;
    while (shift < 4000 && shift + samples <= ours.size() && !within(shift, 2000)) ++shift;
    ASSERT_LT(shift, 4000u) << "no alignment gives lame's samples";
    EXPECT_TRUE(within(shift, samples));
  }
}

// Layer II differs from Layer III in what is checked here: 1152 samples per frame also at 24000
// Hz, and no bit reservoir, so the span stays 0. The expected length is the input rounded up to
// whole frames: 48000 becomes 42 * 1152 = 48384, and 24000 becomes 21 * 1152 = 24192.
TEST_F(MpegDecoderTest, TwolameLayer2FilesDecode) {
  MEDIA_TEST_REQUIRE_TOOL("twolame");
  struct Row {
    const char* name;
    uint32_t rate, channels;
    const char* options;
    uint16_t version;
    uint32_t bitrate;
  } rows[] = {
      {"l2_48", 48000, 2, "-b 192", 1, 192},
      {"l2_44mono", 44100, 1, "-b 96 -m m", 1, 96},
      {"l2_24", 24000, 2, "-b 64", 2, 64},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string stream = Encode(row.name, row.rate, row.channels, 1.0, std::string("twolame --quiet ") + row.options);
    std::unique_ptr<MPEG::Decoder> decoder = MPEG::Decoder::Create();
    // The stream goes in by 1000 bytes and comes out by 333 samples. Neither fits a frame, so
    // frames are split across calls on both sides.
    std::vector<float> pcm = DecodeAll(*decoder, stream, 1000, 333);
    const MPEG::FrameInfo& info = *decoder->GetFrameInfo();
    EXPECT_EQ(info.layer, 2);
    EXPECT_EQ(info.version, row.version);
    EXPECT_EQ(info.bitrate, row.bitrate);
    EXPECT_EQ(info.samplesPerFrame, 1152u);
    EXPECT_EQ(info.channels, row.channels);
    EXPECT_EQ(decoder->GetReservoirSpan(), 0u);
    // twolame writes whole frames of the input, the last one padded.
    EXPECT_EQ(pcm.size() / row.channels, (row.rate + 1151) / 1152 * 1152);
    pcm.resize(size_t(row.rate * 0.9) * row.channels);
    EXPECT_NEAR(codec_test::ZeroCrossingHz(pcm, row.channels, 0, row.rate / 10, row.rate), 1000.0, 3.0);
    EXPECT_NEAR(codec_test::Rms(pcm, row.channels, 0, row.rate / 10), 0.5 / std::sqrt(2.0), 0.06);
  }
}

// The 16-bit samples serve as reference, and the other seven forms must equal them after plain
// scaling. Each form gets a decoder of its own, because one decoder refuses a change of form until
// it is reset.
TEST_F(MpegDecoderTest, TheEightFormsAgreeWithTheSixteenBitSamples) {
  MEDIA_TEST_REQUIRE_TOOL("lame");
  for (uint32_t channels : {1u, 2u}) {
    SCOPED_TRACE(channels);
    const std::string stream = Encode("forms" + std::to_string(channels), 44100, channels, 0.3,
                                      "lame --quiet -b 128", 0.9);
    const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
    const uint32_t size = uint32_t(stream.size());
    // 0.3 seconds are 13230 frames plus delay and padding, so one second of room takes the whole
    // stream in one call. The interleaved forms are given their room in samples and the stereo
    // forms in frames.
    constexpr uint32_t kFrames = 44100;
    std::vector<int16_t> s16(kFrames * channels), st16(kFrames * 2);
    std::vector<int32_t> s32(kFrames * channels), st32(kFrames * 2);
    std::vector<float> f32(kFrames * channels), stf32(kFrames * 2);
    std::vector<double> f64(kFrames * channels), stf64(kFrames * 2);
    // Only the four integer forms report clipped samples, hence four counters against eight for
    // `done`.
    uint32_t done[8] = {}, clipped[4] = {};
    auto make = [] { return MPEG::Decoder::Create(); };
    EXPECT_EQ(make()->DecodeS16(bytes, size, s16.data(), kFrames * channels, &done[0], &clipped[0]), Status::Ok);
    EXPECT_EQ(make()->DecodeS32(bytes, size, s32.data(), kFrames * channels, &done[1], &clipped[1]), Status::Ok);
    EXPECT_EQ(make()->DecodeF32(bytes, size, f32.data(), kFrames * channels, &done[2]), Status::Ok);
    EXPECT_EQ(make()->DecodeF64(bytes, size, f64.data(), kFrames * channels, &done[3]), Status::Ok);
    EXPECT_EQ(make()->DecodeStereoS16(bytes, size, st16.data(), kFrames, &done[4], &clipped[2]), Status::Ok);
    EXPECT_EQ(make()->DecodeStereoS32(bytes, size, st32.data(), kFrames, &done[5], &clipped[3]), Status::Ok);
    EXPECT_EQ(make()->DecodeStereoF32(bytes, size, stf32.data(), kFrames, &done[6]), Status::Ok);
    EXPECT_EQ(make()->DecodeStereoF64(bytes, size, stf64.data(), kFrames, &done[7]), Status::Ok);
    const uint32_t samples = done[0];
    ASSERT_GT(samples, 10000u);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(done[i], samples);
    // The stereo forms count frames. For a two-channel stream that is half the interleaved count;
    // for one channel the two are equal.
    for (int i = 4; i < 8; ++i) EXPECT_EQ(done[i], samples / channels);
    EXPECT_EQ(clipped[1], clipped[0]);
    // In stereo output a mono sample is written twice and counted twice when it clips: the factor
    // 3 - channels is 2 for one channel and 1 for two.
    EXPECT_EQ(clipped[2], clipped[0] * (3 - channels));
    // Exact comparison is right here: a 16-bit value divided by 32768, a power of two, has an
    // exact float and double form.
    for (uint32_t i = 0; i < samples; ++i) {
      const int16_t v = s16[i];
      ASSERT_EQ(s32[i], int32_t(v) * 65536) << i;
      ASSERT_EQ(f32[i], float(v) / 32768.0f) << i;
      ASSERT_EQ(f64[i], double(v) / 32768.0) << i;
    }
    for (uint32_t f = 0; f < samples / channels; ++f) {
      const int16_t left = s16[f * channels];
      // With one channel this is the same index as `left`; with two it is the sample after it.
      const int16_t right = s16[f * channels + channels - 1];
      ASSERT_EQ(st16[2 * f], left);
      ASSERT_EQ(st16[2 * f + 1], right) << "a one-channel stream goes to both";
      ASSERT_EQ(st32[2 * f + 1], int32_t(right) * 65536);
      ASSERT_EQ(stf32[2 * f], float(left) / 32768.0f);
      ASSERT_EQ(stf64[2 * f + 1], double(right) / 32768.0);
    }
  }
}

TEST_F(MpegDecoderTest, ALoudSquareClipsAndIsCounted) {
  MEDIA_TEST_REQUIRE_TOOL("lame");
  const std::string wav = folder_.Path("square.wav");
  // "gain -n 0" raises the square to full scale. Lossy coding makes its flat tops overshoot, so
  // decoding goes past the 16-bit range.
  ASSERT_TRUE(media_test::Run("sox -n -r 44100 -c 1 -b 16 " + media_test::Quote(wav) + " synth 0.5 square 300 gain -n 0"));
  ASSERT_TRUE(media_test::Run("lame --quiet -b 128 " + media_test::Quote(wav) + " " + media_test::Quote(folder_.Path("sq.mp3"))));
  const std::string stream = media_test::ReadBytes(folder_.Path("sq.mp3"));
  std::vector<int16_t> pcm(44100);
  uint32_t done = 0, clipped = 0;
  std::unique_ptr<MPEG::Decoder> decoder = MPEG::Decoder::Create();
  EXPECT_EQ(decoder->DecodeS16(reinterpret_cast<const uint8_t*>(stream.data()), uint32_t(stream.size()), pcm.data(),
                               uint32_t(pcm.size()), &done, &clipped),
            Status::Ok);
  EXPECT_GT(clipped, 100u);
  uint32_t atScale = 0;
  // Each comparison adds 0 or 1. The totals agree only if the clipped samples sit exactly on a
  // limit and no other sample reaches one.
  for (uint32_t i = 0; i < done; ++i) atScale += pcm[i] == 32767 || pcm[i] == -32768;
  EXPECT_EQ(atScale, clipped);
}

TEST_F(MpegDecoderTest, SmallAreasGiveTheSamplesOfOneLargeCall) {
  MEDIA_TEST_REQUIRE_TOOL("lame");
  const std::string stream = Encode("areas", 48000, 2, 0.5, "lame --quiet -b 160");
  std::unique_ptr<MPEG::Decoder> whole = MPEG::Decoder::Create();
  const std::vector<float> reference = DecodeAll(*whole, stream, stream.size(), 1 << 20);
  ASSERT_GT(reference.size(), 40000u);
  // A stereo frame holds 2304 samples. The rooms stand around that size: one sample short of a
  // frame, exactly one, and more than two, while 1 and 7 also end in the middle of a left and
  // right pair.
  for (uint32_t room : {1u, 7u, 100u, 2303u, 2304u, 5000u}) {
    SCOPED_TRACE(room);
    std::unique_ptr<MPEG::Decoder> pieces = MPEG::Decoder::Create();
    EXPECT_EQ(DecodeAll(*pieces, stream, 555, room), reference);
  }
}

// The first call leaves half a decoded frame behind, the second is filled by that half alone, and
// the third runs without input. Together they show that input is taken over even when the call has
// no need to decode.
TEST_F(MpegDecoderTest, AFilledAreaQueuesTheInputWithoutDecoding) {
  MEDIA_TEST_REQUIRE_TOOL("lame");
  const std::string stream = Encode("queue", 44100, 2, 0.3, "lame --quiet -b 128");
  const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
  std::unique_ptr<MPEG::Decoder> decoder = MPEG::Decoder::Create();
  std::vector<int16_t> area(2304);
  uint32_t done = 0, clipped = 0;
  // Half of the first frame; the other half waits in the leftover store.
  ASSERT_EQ(decoder->DecodeS16(bytes, 2000, area.data(), 1152, &done, &clipped), Status::Ok);
  EXPECT_EQ(done, 1152u);
  // Kept as a value, since the frame information is updated by later decoding.
  const int64_t offset = decoder->GetFrameInfo()->frameOffset;
  ASSERT_EQ(decoder->DecodeS16(bytes + 2000, uint32_t(stream.size() - 2000), area.data(), 1152, &done, &clipped),
            Status::Ok);
  EXPECT_EQ(done, 1152u);
  EXPECT_EQ(decoder->GetFrameInfo()->frameOffset, offset) << "no frame was parsed";
  // The input was queued all the same: the rest decodes without more.
  std::vector<int16_t> rest(44100 * 2);
  ASSERT_EQ(decoder->DecodeS16(nullptr, 0, rest.data(), uint32_t(rest.size()), &done, &clipped), Status::Ok);
  // 0.3 seconds of stereo are 26460 samples and 2304 were already taken, so more than 20000 must
  // remain.
  EXPECT_GT(done, 20000u);
}

TEST_F(MpegDecoderTest, FormChangeIsFatalUntilReset) {
  MEDIA_TEST_REQUIRE_TOOL("lame");
  const std::string stream = Encode("form", 44100, 2, 0.2, "lame --quiet -b 128");
  const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
  std::unique_ptr<MPEG::Decoder> decoder = MPEG::Decoder::Create();
  std::vector<int16_t> s16(4608);
  std::vector<float> f32(4608);
  uint32_t done = 0, clipped = 0;
  ASSERT_EQ(decoder->DecodeS16(bytes, uint32_t(stream.size()), s16.data(), 4608, &done, &clipped), Status::Ok);
  // A value that no successful path would leave shows that a refused call also sets the count to
  // 0.
  done = 99;
  EXPECT_EQ(decoder->DecodeF32(nullptr, 0, f32.data(), 4608, &done), Status::Fatal);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(decoder->DecodeStereoS16(nullptr, 0, s16.data(), 100, &done, &clipped), Status::Fatal);
  // Reset(false) forgets the stream's format as well, so the rate reads 0 and the new form can
  // start from the beginning of the stream.
  decoder->Reset(false);
  EXPECT_EQ(decoder->GetFrameInfo()->sampleRate, 0u);
  EXPECT_EQ(decoder->DecodeF32(bytes, uint32_t(stream.size()), f32.data(), 4608, &done), Status::Ok);
  EXPECT_EQ(done, 4608u);
  // An empty or null input is accepted as nothing to add and is not an error.
  EXPECT_EQ(decoder->AddInput(bytes, 0), Status::Ok);
  EXPECT_EQ(decoder->AddInput(nullptr, 10), Status::Ok);
}

TEST_F(MpegDecoderTest, ParsingStepsAfterAReset) {
  MEDIA_TEST_REQUIRE_TOOL("lame");
  const std::string tagged = Encode("tagged", 44100, 2, 0.5, "lame --quiet -V 3");
  const std::string plain = Encode("plain", 44100, 2, 0.5, "lame --quiet -b 128 -t");
  std::unique_ptr<MPEG::Decoder> decoder = MPEG::Decoder::Create();
  const auto* t = reinterpret_cast<const uint8_t*>(tagged.data());
  // 100 bytes hold the header but not the whole frame. They are kept, which is why the next call
  // carries on at `t + 100` and does not repeat them.
  EXPECT_EQ(decoder->ParseFrame(t, 100), Status::NeedMore);
  EXPECT_EQ(decoder->ParseFrame(t + 100, uint32_t(tagged.size() - 100)), Status::TagFrame);
  // Copied on purpose: the parsing below moves the decoder's record to later frames, while the
  // tag's values are still needed.
  const MPEG::FrameInfo info = *decoder->GetFrameInfo();
  EXPECT_EQ(info.firstFrameOffset, 0);
  EXPECT_EQ(info.frameOffset, 0);
  EXPECT_GT(info.vbrFrames, 10);
  EXPECT_EQ(info.encoderDelay, 576u) << "lame 3.100 writes its own delay";
  EXPECT_EQ(decoder->GetVbrRecord()->frames, info.vbrFrames);
  EXPECT_EQ(decoder->GetVbrRecord()->mpegId, 1);
  EXPECT_EQ(decoder->ParseFrame(nullptr, 0), Status::Ok);
  EXPECT_EQ(decoder->GetFrameInfo()->frameOffset, int64_t(info.frameBytes));
  // Starts at 1 for the audio frame parsed just above. The loop adds the others until the input
  // runs out, and the total must equal the count in the tag.
  int frames = 1;
  while (decoder->ParseFrame(nullptr, 0) == Status::Ok) ++frames;
  EXPECT_EQ(frames, info.vbrFrames);

  decoder->Reset(false);
  const auto* p = reinterpret_cast<const uint8_t*>(plain.data());
  // Without a tag, the first call only reports the header it found. The following call returns
  // that same frame at offset 0, and the one after that moves on to 417: 144 * 128000 / 44100 is
  // 417.96, cut to whole bytes.
  EXPECT_EQ(decoder->ParseFrame(p, uint32_t(plain.size())), Status::FirstHeader);
  EXPECT_EQ(decoder->GetFrameInfo()->frameOffset, 0);
  EXPECT_EQ(decoder->ParseFrame(nullptr, 0), Status::Ok);
  EXPECT_EQ(decoder->GetFrameInfo()->frameOffset, 0);
  EXPECT_EQ(decoder->ParseFrame(nullptr, 0), Status::Ok);
  EXPECT_EQ(decoder->GetFrameInfo()->frameOffset, 417);
  EXPECT_GT(decoder->GetReservoirSpan(), 0u) << "a CBR Layer III stream reaches into earlier frames";

  // keepFormat: only matching headers, and no first-header step.
  decoder->Reset(true);
  EXPECT_EQ(decoder->GetFrameInfo()->sampleRate, 44100u);
  // Input starts at the second frame, yet its offset is 0: offsets count from the first byte given
  // after the reset.
  EXPECT_EQ(decoder->ParseFrame(p + 417, uint32_t(plain.size() - 417)), Status::Ok);
  EXPECT_EQ(decoder->GetFrameInfo()->frameOffset, 0);
}

TEST_F(MpegDecoderTest, StartingInTheMiddleKeepsEveryFrame) {
  MEDIA_TEST_REQUIRE_TOOL("lame");
  // After a seek the first frames' bit reservoir lies before the start: they
  // decode as silence, so the sample count still matches the frames.
  const std::string stream = Encode("middle", 44100, 2, 1.0, "lame --quiet -b 128 -t");
  size_t at = 0;
  uint32_t frames = 0;
  size_t tenth = 0;
  // Walks the file from header to header by frame length; a header takes 4 bytes, so fewer than
  // that ends the walk. `tenth` is the start of the frame with index 10, so ten frames lie before
  // it.
  while (at + 4 <= stream.size()) {
    MPEG::FrameHeader header;
    ASSERT_TRUE(MPEG::ParseFrameHeader(reinterpret_cast<const uint8_t*>(stream.data()) + at, &header));
    if (frames == 10) tenth = at;
    at += header.frameBytes;
    ++frames;
  }
  std::unique_ptr<MPEG::Decoder> decoder = MPEG::Decoder::Create();
  const std::vector<float> pcm = DecodeAll(*decoder, stream.substr(tenth));
  // The count is in samples of both channels: a file of 42 frames would leave 32 * 1152 * 2 =
  // 73728.
  EXPECT_EQ(pcm.size(), uint64_t(frames - 10) * 1152 * 2);
  EXPECT_EQ(decoder->GetFrameInfo()->firstFrameOffset, 0);
}

TEST_F(MpegDecoderTest, FindSyncNeedsThreeFramesInARow) {
  MEDIA_TEST_REQUIRE_TOOL("lame");
  const std::string plain = Encode("sync", 44100, 2, 0.3, "lame --quiet -b 128 -t");
  // The lengths of the first frames (417 or 418 bytes with padding).
  std::vector<size_t> ends;
  // `ends[i]` is the byte just after frame i, so `ends[2]` closes three whole frames and `ends[1]`
  // two.
  for (size_t at = 0; ends.size() < 6;) {
    MPEG::FrameHeader header;
    ASSERT_TRUE(MPEG::ParseFrameHeader(reinterpret_cast<const uint8_t*>(plain.data()) + at, &header));
    at += header.frameBytes;
    ends.push_back(at);
  }
  // Ten bytes without 0xFF, so no sync pattern can begin inside them and the run must be found at
  // offset 10.
  const std::string garbage = "0123456789";
  std::string buffer = garbage + plain.substr(0, ends[2]);
  std::unique_ptr<MPEG::Decoder> decoder = MPEG::Decoder::Create();
  uint32_t offset = 99;
  EXPECT_EQ(decoder->FindSync(reinterpret_cast<const uint8_t*>(buffer.data()), uint32_t(buffer.size()), &offset, 0),
            Status::Ok);
  EXPECT_EQ(offset, 10u);
  buffer = garbage + plain.substr(0, ends[1]);
  EXPECT_EQ(decoder->FindSync(reinterpret_cast<const uint8_t*>(buffer.data()), uint32_t(buffer.size()), &offset, 3),
            Status::NeedMore);
  // A header-like pattern in front of the run is passed over.
  buffer = std::string("\xFF\xFB\x90\x64xxxxxx", 10) + plain.substr(ends[0], ends[5] - ends[0]);
  // The false header and its filler take ten bytes, followed by five whole frames. No header
  // stands where the false one's length points, so the search has to go on to offset 10 for a run
  // of four.
  EXPECT_EQ(decoder->FindSync(reinterpret_cast<const uint8_t*>(buffer.data()), uint32_t(buffer.size()), &offset, 4),
            Status::Ok);
  EXPECT_EQ(offset, 10u);
  EXPECT_EQ(decoder->FindSync(nullptr, 0, &offset, 3), Status::NeedMore);
  // The decoder is reset afterwards: it finds the stream's first header anew.
  EXPECT_EQ(decoder->ParseFrame(reinterpret_cast<const uint8_t*>(plain.data()), uint32_t(ends[1])),
            Status::FirstHeader);
}

}  // namespace
