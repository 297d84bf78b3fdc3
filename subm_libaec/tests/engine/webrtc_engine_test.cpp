/*
 * Drives the WebRTC-backed audio engine both directly, for bypass, pass-through, silence counting
 * and resets, and through a synchronous processor, for configuring, echo delay hints and frame
 * delivery. A settings helper gives the three streams one float format, and a tone generator fills
 * the channel arrays handed in as 10 ms frames, 160 samples at 16 kHz. Results are read from the
 * output samples, the engine's counters and the captured log. Order matters with the log: its
 * stream is switched before an engine is made, and the capture is flushed before lines are
 * counted. The automatic reset runs on a manual clock, so elapsed time is exact and no test has to
 * sleep.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../../../subm_common/tests/support/LogCapture.h"
#include "../support/TaggedFrames.h"
#include "../support/TestEngines.h"
#include "aec/AudioProcessorEngineWebRTC.h"
#include "aec/AudioProcessorSync.h"
#include "diag/StatisticsClock.h"

namespace {

using namespace Media::AudioProcessing;
using AecTest::ChannelArrays;
using media::AudioCodecType;
using media::AudioFormat;

// One float format goes to capture, render and output alike, so a test that needs a mismatch
// changes a single format afterwards. The name ends up behind "WebRTC_APM_" in the engine's log
// lines and statistics, which is how the log checks pick out their own engine.
AudioProcessorSettings Settings(uint32_t rate, uint32_t channels, const std::wstring& name = L"test") {
  AudioProcessorSettings settings;
  settings.name = name;
  settings.engineType = EngineType::WebRTC3;
  settings.mode = ProcessorMode::Sync;
  settings.captureFormat = settings.renderFormat = settings.outputFormat =
      AudioFormat(AudioCodecType::PCM32Float, rate, channels);
  return settings;
}

// Switches the engine's log on or off; engines ask once, when made.
void SetEngineLog(TestSupport::LogCapture& capture, bool on) {
  // A failed ASSERT leaves only this helper, not the calling test, which then carries on with the
  // stream unchanged.
  ASSERT_TRUE(capture.HasLog());
  capture.Log()->SetLogStreamState(L"AudioProcessor", on);
}

// Writes the same 440 Hz tone into every channel. The phase comes from the absolute sample index,
// frame * n + i, so consecutive frames join without a click: at 16 kHz, frame 1 starts at sample
// 160, which is 10 ms or 4.4 periods into the tone. The length is taken from the first channel, so
// all channels must be equally long.
void FillSine(ChannelArrays& arrays, uint32_t rate, int frame, float amplitude) {
  const size_t n = arrays.data[0].size();
  for (auto& channel : arrays.data) {
    for (size_t i = 0; i < n; ++i) {
      channel[i] = amplitude * float(std::sin(2.0 * M_PI * 440.0 * double(size_t(frame) * n + i) / rate));
    }
  }
}

// The table runs through every code from -1 to -13, then 0, one code below the range and one above
// zero, which must all give an empty text rather than a fallback message.
TEST(AudioProcessorEngineWebRTC, ErrorCodeTexts) {
  const std::vector<std::pair<int, std::wstring>> rows = {
      {-1, L"Unspecified error"},   {-2, L"Creation failed"},
      {-3, L"Unsupported component"}, {-4, L"Unsupported function"},
      {-5, L"Null pointer"},        {-6, L"Bad parameter"},
      {-7, L"Bad sample rate"},     {-8, L"Bad data length"},
      {-9, L"Bad number channel"},  {-10, L"File error"},
      {-11, L"Stream parameter not set"}, {-12, L"Not enabled"},
      {-13, L"Bad stream parameter warning"}, {0, L""},
      {-14, L""},                   {1, L""},
  };
  for (const auto& [code, text] : rows) EXPECT_EQ(ErrorCodeToText(code), text) << "code " << code;
}

// Uses the base engine with type None, so the channel rules are tested without the library. Only
// equal counts, one into two and two into one write anything; for the other combinations the
// output must stay exactly as it was.
TEST(AudioProcessorEngineWebRTC, EnginePassThroughRules) {
  struct Case {
    const char* name;
    size_t in;
    size_t out;
    std::vector<float> expected;  // every sample of each output channel
  };
  // Input channel c holds 0.1 x (c + 1); the output starts at 9.
  const Case cases[] = {
      {"equal counts copy", 3, 3, {0.1f, 0.2f, 0.3f}},
      {"one into two", 1, 2, {0.1f, 0.1f}},
      {"two into one averages", 2, 1, {0.15f}},
      {"one into three leaves the output", 1, 3, {9.0f, 9.0f, 9.0f}},
      {"three into one leaves the output", 3, 1, {9.0f}},
      {"no input channels", 0, 2, {9.0f, 9.0f}},
  };
  const AudioProcessorSettings settings = Settings(16000, 1);
  AudioProcessorEngineImpl engine(L"Plain", EngineType::None, settings);
  for (const Case& c : cases) {
    // At least one input channel is allocated even for the case without any, because the arrays
    // need a channel to exist; the pointer list passed below is cut to the real count, so that
    // case hands over an empty list.
    ChannelArrays input(std::max<size_t>(c.in, 1), 160), output(c.out, 160);
    for (size_t ch = 0; ch < c.in; ++ch) input.data[ch].assign(160, 0.1f * float(ch + 1));
    // The value 9 occurs in no input, so an output left alone can be told from one that was zeroed
    // or copied.
    output.Fill(9.0f);
    engine.PassThroughVectors(output.pointers, std::vector<float*>(input.pointers.begin(),
                                                                    input.pointers.begin() + long(c.in)));
    for (size_t ch = 0; ch < c.out; ++ch) {
      // The first and last samples are both compared, so a copy that stops short of the 160
      // samples is noticed. For two into one the expected value is (0.1 + 0.2) / 2 = 0.15.
      EXPECT_FLOAT_EQ(output.data[ch][0], c.expected[ch]) << c.name;
      EXPECT_FLOAT_EQ(output.data[ch][159], c.expected[ch]) << c.name;
    }
  }
  // In place: nothing moves.
  ChannelArrays same(2, 160);
  same.data[0].assign(160, 0.5f);
  // Input and output are the same pointer array here, and the first channel must keep its 0.5
  // although the two channel counts differ.
  engine.PassThrough(same.pointers.data(), 1, same.pointers.data(), 2);
  EXPECT_EQ(same.data[0][0], 0.5f);

  ErrInfo result = engine.Configure(settings);
  EXPECT_EQ(result.GetText(), L"Audio processor engine is not implemented");
  result.SetChecked();
}

// The bypass call both decides and delivers: when it answers true, the output must already hold
// the capture samples bit for bit. The high-pass filter is tried off and on to show that it does
// not count as a reason to process.
TEST(AudioProcessorEngineWebRTC, BypassWhenNothingButTheHighPassFilterIsOn) {
  for (bool highPass : {false, true}) {
    AudioProcessorSettings settings = Settings(16000, 1);
    settings.highPassFilter = highPass;
    settings.echoCanceller = settings.echoDetector = false;
    AudioProcessorEngineWebRTC engine(settings);
    ChannelArrays capture(1, 160), render(1, 160), output(1, 160);
    FillSine(capture, 16000, 0, 0.3f);
    EXPECT_TRUE(engine.TryBypassVectors(capture.pointers, render.pointers, output.pointers));
    EXPECT_EQ(output.data, capture.data);
  }
  // Any other option processes.
  for (int option = 0; option < 5; ++option) {
    // Exactly one of the five options is on in each pass. The canceller and the detector are
    // assigned explicitly because they would otherwise be on by default and hide what the other
    // options do.
    AudioProcessorSettings settings = Settings(16000, 1);
    settings.echoCanceller = option == 0;
    settings.echoDetector = option == 1;
    settings.noiseSuppression = option == 2;
    settings.gainController = option == 3;
    settings.transientSuppression = option == 4;
    AudioProcessorEngineWebRTC engine(settings);
    ChannelArrays capture(1, 160), render(1, 160), output(1, 160);
    FillSine(capture, 16000, 0, 0.3f);
    EXPECT_FALSE(engine.TryBypassVectors(capture.pointers, render.pointers, output.pointers)) << option;
  }
}

// Repeats the rule through the whole processor: the five frames tagged 0 to 4 must arrive in
// order, with none lost, repeated or altered. The silence detector is off, so it cannot be the
// cause of the bypass.
TEST(AudioProcessorEngineWebRTC, HighPassFilterAloneLeavesFramesUnprocessedThroughTheProcessor) {
  AudioProcessorSettings settings = Settings(48000, 2);
  settings.highPassFilter = true;
  settings.echoCanceller = settings.echoDetector = settings.silenceDetector = false;
  AudioProcessorSync processor(settings);
  // Passed through, the tags arrive whole and positive.
  const std::vector<int> delivered = AecTest::PushTaggedFrames(processor, 1, 5, 48000, 2);
  EXPECT_EQ(delivered, (std::vector<int>{0, 1, 2, 3, 4}));
}

// Silence must last a full detection period before it is bypassed: 100 frames of 10 ms are still
// processed, and frame 101 is the first to be bypassed. The count is kept inside the engine
// between calls, so each check depends on the frames pushed before it.
TEST(AudioProcessorEngineWebRTC, LongDigitalSilenceIsBypassed) {
  AudioProcessorSettings settings = Settings(16000, 2);
  AudioProcessorEngineWebRTC engine(settings);
  ChannelArrays capture(2, 160), render(2, 160), output(2, 160);
  const auto bypassed = [&] { return engine.TryBypassVectors(capture.pointers, render.pointers, output.pointers); };

  for (int frame = 1; frame <= 100; ++frame) ASSERT_FALSE(bypassed()) << "silent frame " << frame;
  EXPECT_TRUE(bypassed()) << "silent frame 101";
  EXPECT_TRUE(bypassed()) << "silent frame 102";
  // One frame with sound starts the count again.
  FillSine(capture, 16000, 0, 0.3f);
  // A frame with sound sets the count back to zero instead of pausing it, so another full 100
  // silent frames are needed below.
  EXPECT_FALSE(bypassed());
  EXPECT_EQ(engine.GetSilentFrameCount(), 0u);
  capture.Fill(0.0f);
  for (int frame = 1; frame <= 100; ++frame) ASSERT_FALSE(bypassed()) << "again, silent frame " << frame;
  EXPECT_TRUE(bypassed());

  struct Case {
    const char* name;
    float left;
    float right;
    bool silent;
  };
  // Silence means a channel whose samples are all equal, not one whose samples are zero: 0.5 and
  // -0.75 qualify, while a constant at full scale, 1.0, counts as sound. One such channel makes
  // the whole frame silent, as the row with 0.0 and 1.0 shows.
  for (const Case& c : {Case{"constant 0.5 is silence", 0.5f, 0.5f, true},
                        Case{"constant -0.75 is silence", -0.75f, -0.75f, true},
                        Case{"constant 1.0 is sound", 1.0f, 1.0f, false},
                        Case{"one silent channel is enough", 0.0f, 1.0f, true}}) {
    AudioProcessorEngineWebRTC fresh(settings);
    ChannelArrays constant(2, 160);
    constant.data[0].assign(160, c.left);
    constant.data[1].assign(160, c.right);
    // The first 100 answers are ignored, since the period has not run out yet; only the 101st call
    // tells silence from sound. Each row gets a fresh engine so that no count carries over.
    for (int frame = 0; frame < 100; ++frame) fresh.TryBypassVectors(constant.pointers, render.pointers, output.pointers);
    EXPECT_EQ(fresh.TryBypassVectors(constant.pointers, render.pointers, output.pointers), c.silent) << c.name;
  }
  // A sample that differs in the last place breaks the silence.
  AudioProcessorEngineWebRTC fresh(settings);
  capture.Fill(0.0f);
  // Both channels need a differing sample, because a single constant channel would make the frame
  // silent. They sit at the last position of one channel and the first of the other, so a
  // comparison that skips either end would miss one.
  capture.data[0][159] = 1e-30f;
  capture.data[1][0] = 1e-30f;
  for (int frame = 0; frame < 101; ++frame) ASSERT_FALSE(fresh.TryBypassVectors(capture.pointers, render.pointers, output.pointers));

  // Without the silence detector nothing is bypassed; a shorter period
  // bypasses sooner.
  settings.silenceDetector = false;
  AudioProcessorEngineWebRTC off(settings);
  capture.Fill(0.0f);
  // Runs for 200 frames, twice the period after which the engine with the detector bypassed.
  for (int frame = 0; frame < 200; ++frame) ASSERT_FALSE(off.TryBypassVectors(capture.pointers, render.pointers, output.pointers));
  settings.silenceDetector = true;
  settings.detectionPeriodMs = 300;
  AudioProcessorEngineWebRTC shorter(settings);
  // 300 ms are 30 frames of 10 ms, so frame 31 is the first to be bypassed.
  for (int frame = 1; frame <= 30; ++frame) ASSERT_FALSE(shorter.TryBypassVectors(capture.pointers, render.pointers, output.pointers));
  EXPECT_TRUE(shorter.TryBypassVectors(capture.pointers, render.pointers, output.pointers));
}

// The statistics name is the same whether the log is on or off; only the counting of steps depends
// on it.
TEST(AudioProcessorEngineWebRTC, StatisticsNameAndCountingFollowTheLog) {
  TestSupport::LogCapture capture(TestSupport::LogCapture::Filters::kLift);
  // The unnamed engine is a temporary that lives until the end of this statement, which keeps the
  // name's characters valid for the comparison. The other side is a wstring, so the contents are
  // compared, not the pointers.
  EXPECT_EQ(AudioProcessorEngineWebRTC(Settings(16000, 1, L"")).GetDurationStatistics()->TakeSnapshot(false).name->c_str(),
            std::wstring(L"STATISTICS: WebRTC_APM_.Dur (mks)"));
  for (bool on : {false, true}) {
    SetEngineLog(capture, on);
    AudioProcessorSettings settings = Settings(16000, 1, L"mic");
    AudioProcessorEngineWebRTC engine(settings);
    EXPECT_EQ(engine.IsLogEnabled(), on);
    EXPECT_EQ(*engine.GetDurationStatistics()->TakeSnapshot(false).name, L"STATISTICS: WebRTC_APM_mic.Dur (mks)");
    ChannelArrays in(1, 160), render(1, 160), out(1, 160);
    for (int frame = 0; frame < 5; ++frame) {
      FillSine(in, 16000, frame, 0.3f);
      engine.ProcessVectors(in.pointers, render.pointers, out.pointers);
    }
    // With the log on, each of the five processed frames adds one step; with it off, nothing is
    // counted.
    EXPECT_EQ(engine.GetDurationStatistics()->GetSteps(), on ? 5u : 0u);
  }
  SetEngineLog(capture, false);
}

// A processor that already works is reconfigured with a broken format, and the error must carry
// the text of the library's code: -9 for no channels, -7 for no rate.
TEST(AudioProcessorEngineWebRTC, ConfigureReportsTheLibrarysRefusal) {
  struct Case {
    const char* name;
    AudioFormat capture;
    std::wstring text;
  };
  const Case cases[] = {
      {"no channels", AudioFormat(AudioCodecType::PCM32Float, 16000, 0), L"Bad number channel"},
      {"no rate", AudioFormat(AudioCodecType::PCM32Float, 0, 1), L"Bad sample rate"},
  };
  for (const Case& c : cases) {
    AudioProcessorSettings settings = Settings(16000, 1);
    AudioProcessorSync processor(settings);
    settings.captureFormat = c.capture;
    ErrInfo result = processor.Configure(settings);
    EXPECT_EQ(result.GetText(), c.text) << c.name;
    result.SetChecked();
    // Frames still flow and come out unprocessed (no format fits the engine).
    ChannelArrays capture(1, 160), render(1, 160), output(1, 160);
    // The return value is the 10 ms handed in, so the processor must still account for the whole
    // frame after the refused configuration.
    EXPECT_EQ(processor.PushSamples(capture.pointers.data(), 1, render.pointers.data(), 1, output.pointers.data(), 1,
                                    10),
              10u)
        << c.name;
  }
  AudioProcessorSettings settings = Settings(16000, 1);
  settings.noiseSuppression = true;
  // The cast makes a level the library refuses with -6, whose text is "Bad parameter".
  settings.noiseSuppressionLevel = SuppressionLevel(7);
  AudioProcessorEngineWebRTC engine(Settings(16000, 1));
  ErrInfo result = engine.Configure(settings);
  EXPECT_EQ(result.GetText(), L"Bad parameter");
  result.SetChecked();
}

// A component can fail without stopping the audio, so three things are checked: the result of
// configuring, that sound still comes out, and that the log holds no failure line. All engines
// here share the name "opts", so one count at the end covers every case.
TEST(AudioProcessorEngineWebRTC, EveryOptionAndMobileModeRunWithoutLibraryErrors) {
  TestSupport::LogCapture capture(TestSupport::LogCapture::Filters::kLift);
  SetEngineLog(capture, true);
  struct Case {
    const char* name;
    uint32_t rate;
    uint32_t channels;
    bool mobile;
  };
  for (const Case& c : {Case{"all on, 48 kHz stereo", 48000, 2, false}, Case{"all on, 16 kHz mono", 16000, 1, false},
                        Case{"mobile, 48 kHz stereo", 48000, 2, true}, Case{"mobile, 8 kHz mono", 8000, 1, true},
                        Case{"all on, 44.1 kHz mono", 44100, 1, false}}) {
    AudioProcessorSettings settings = Settings(c.rate, c.channels, L"opts");
    settings.highPassFilter = settings.noiseSuppression = settings.gainController = settings.transientSuppression =
        true;
    settings.noiseSuppressionLevel = SuppressionLevel::High;
    settings.mobileMode = c.mobile;
    AudioProcessorSync processor(settings);
    ErrInfo result = processor.Configure(settings);
    EXPECT_TRUE(result.IsOk()) << c.name << ": " << std::string(result.GetText().begin(), result.GetText().end());
    result.SetChecked();
    // 10 ms of samples at every rate in the table, for instance 441 at 44.1 kHz.
    const size_t n = c.rate / 100;
    ChannelArrays in(c.channels, n), render(c.channels, n), out(c.channels, n);
    double energy = 0.0;
    for (int frame = 0; frame < 100; ++frame) {
      FillSine(in, c.rate, frame, 0.3f);
      processor.PushSamples(in.pointers.data(), c.channels, render.pointers.data(), c.channels, out.pointers.data(),
                            c.channels, 10);
      // Only the last 50 of the 100 frames are measured, which leaves half a second for the
      // components to settle. A NaN in the output would also fail the check below, since no
      // comparison with NaN is true.
      if (frame >= 50) {
        for (float s : out.data[0]) energy += double(s) * s;
      }
    }
    EXPECT_GT(energy, 0.0) << c.name << ": the near-end tone is gone";
  }
  // Mobile mode switched on later, on an instance running at 48 kHz.
  AudioProcessorSettings later = Settings(48000, 2, L"opts");
  AudioProcessorSync processor(later);
  // The mobile echo control refuses to start on an instance initialised above 16 kHz, so switching
  // it on here only succeeds if the running 48 kHz instance is taken through a lower rate first.
  later.mobileMode = true;
  ErrInfo result = processor.Configure(later);
  EXPECT_TRUE(result.IsOk()) << std::string(result.GetText().begin(), result.GetText().end());
  result.SetChecked();
  // Expecting zero lines proves something only once everything logged earlier has reached the
  // capture, hence the flush before the count.
  ASSERT_TRUE(capture.Flush(L"options test done"));
  EXPECT_EQ(capture.Count(L"WebRTC_APM_opts: Failed to"), 0u);
  SetEngineLog(capture, false);
}

// The engine has to compare the channel counts of both the settings and the call before using the
// library, and fall back to pass-through when they do not fit.
TEST(AudioProcessorEngineWebRTC, FramesThatDoNotFitTheStreamsAreNeverHandedToTheLibrary) {
  // Stereo capture with a mono output: the library would write two channels.
  AudioProcessorSettings settings = Settings(16000, 2);
  settings.outputFormat = AudioFormat(AudioCodecType::PCM32Float, 16000, 1);
  AudioProcessorEngineWebRTC engine(settings);
  ChannelArrays in(2, 160), render(2, 160), out(1, 160);
  in.data[0].assign(160, 0.25f);
  in.data[1].assign(160, 0.75f);
  for (int frame = 0; frame < 3; ++frame) engine.ProcessVectors(in.pointers, render.pointers, out.pointers);
  // The average of 0.25 and 0.75 shows that the frame took the pass-through path, two channels
  // into one.
  EXPECT_FLOAT_EQ(out.data[0][0], 0.5f);
  // Fewer channels than configured.
  ChannelArrays one(1, 160);
  // Nothing is asserted: the call only has to return without reading a second capture pointer,
  // which does not exist although the settings promise two channels.
  engine.Process(one.pointers.data(), 1, render.pointers.data(), 2, out.pointers.data(), 1);
}

// The echo delay comes from the settings until the processor hands a newer
// one; what library 0.3 would not trust (500 ms or more) or cannot take
// (below 0) is kept within its range.
TEST(AudioProcessorEngineWebRTC, EchoDelayFollowsTheProcessorWithinTheLibrarysRange) {
  AudioProcessorSettings settings = Settings(16000, 1);
  settings.echoDelayMs = 70;
  AudioProcessorSync processor(settings);
  auto* engine = dynamic_cast<AudioProcessorEngineWebRTC*>(processor.GetEngine());
  ASSERT_NE(engine, nullptr);
  // Before the processor hands over any delay, the value from the settings applies.
  EXPECT_EQ(engine->GetStreamDelayMs(), 70);
  const struct {
    int32_t given;
    int32_t kept;
  } rows[] = {{120, 120}, {0, 0}, {-5, 0}, {499, 499}, {500, 499}, {2000, 499}};
  for (const auto& row : rows) {
    // The new value must be visible in the engine at once, without a frame being pushed in
    // between.
    processor.SetEchoDelayMs(row.given);
    EXPECT_EQ(engine->GetStreamDelayMs(), row.kept) << row.given;
  }
  settings.echoDelayMs = 30;
  // Configuring again replaces the delay handed over earlier: the last row left 499, and the 30
  // from the settings takes its place. Whichever came last wins.
  ASSERT_TRUE(processor.Configure(settings).IsOk());
  EXPECT_EQ(engine->GetStreamDelayMs(), 30);
}

// Whether an echo delay lies beyond the 360 ms the canceller covers is
// judged with the margin the caller gives (what its estimate cannot see),
// 10 ms until it gives one; the line names the engine's stream.
TEST(AudioProcessorEngineWebRTC, TheEchoRangeLineTakesTheMarginTheCallerGives) {
  // The line is due when delay plus margin exceeds 360, and a sum of exactly 360 stays quiet: 350
  // + 10 = 360 says nothing, 351 + 10 = 361 does. Likewise 335 + 25 is quiet and 336 + 25 is not,
  // and a margin of 0 moves the limit to the delay itself.
  const struct {
    int32_t given;
    int32_t unseen;  // -1: not given
    bool said;
  } rows[] = {{350, -1, false}, {351, -1, true},  {345, 10, false}, {335, 25, false},
              {336, 25, true},  {350, 0, false},  {360, 0, false},  {361, 0, true},
              {300, 70, true},  {290, 70, false}};
  for (const auto& row : rows) {
    const std::string name = std::to_string(row.given) + " ms, margin " + std::to_string(row.unseen);
    TestSupport::LogCapture capture;
    AudioProcessorSettings settings = Settings(16000, 1, L"panel");
    settings.echoCanceller = true;
    AudioProcessorSync processor(settings);
    processor.SetEchoDelayMs(row.given);
    // Rows with -1 skip this call, so they test the engine's built-in margin of 10 ms.
    if (row.unseen >= 0) processor.SetEchoDelayUnseenMs(row.unseen);
    ChannelArrays in(1, 160), render(1, 160), out(1, 160);
    auto* engine = dynamic_cast<AudioProcessorEngineWebRTC*>(processor.GetEngine());
    ASSERT_NE(engine, nullptr) << name;
    // Three frames are processed although one would bring up the line, so that a line repeated for
    // each frame would push the count above one.
    for (int frame = 0; frame < 3; ++frame) {
      FillSine(render, 16000, frame, 0.3f);
      engine->ProcessVectors(in.pointers, render.pointers, out.pointers);
    }
    ASSERT_TRUE(capture.Flush(L"echo range row done")) << name;
    const std::wstring line = L"WebRTC_APM_panel: The echo delay is about " + std::to_wstring(row.given) +
                              L" ms, near or past the 360 ms the echo canceller covers";
    EXPECT_EQ(capture.Count(line), row.said ? 1u : 0u) << name;
    // The shorter text also catches a line with a different delay or engine name, which the full
    // text above would miss.
    EXPECT_EQ(capture.Count(L"the echo canceller covers"), row.said ? 1u : 0u) << name;
  }
}

// The stream the settings name goes into the range line's text; the
// engine's name, which prefixes every line and its statistics, stays
// "WebRTC_APM_" + the settings' name.
TEST(AudioProcessorEngineWebRTC, TheEchoRangeLineNamesTheStreamAndTheEngineKeepsItsName) {
  TestSupport::LogCapture capture;
  AudioProcessorSettings settings = Settings(16000, 1, L"panel");
  settings.echoCanceller = true;
  settings.streamName = L"door";
  AudioProcessorSync processor(settings);
  // 370 ms is past the 360 ms by itself, so the line is due whatever margin applies.
  processor.SetEchoDelayMs(370);
  ChannelArrays in(1, 160), render(1, 160), out(1, 160);
  auto* engine = dynamic_cast<AudioProcessorEngineWebRTC*>(processor.GetEngine());
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(*engine->GetDurationStatistics()->TakeSnapshot(false).name, L"STATISTICS: WebRTC_APM_panel.Dur (mks)");
  for (int frame = 0; frame < 3; ++frame) {
    FillSine(render, 16000, frame, 0.3f);
    engine->ProcessVectors(in.pointers, render.pointers, out.pointers);
  }
  ASSERT_TRUE(capture.Flush(L"stream name row done"));
  EXPECT_EQ(capture.Count(L"WebRTC_APM_panel: The echo delay of the stream \"door\" is about 370 ms, near or past "
                          L"the 360 ms the echo canceller covers: an echo longer than that is not removed."),
            1u);
}

// The age of an instance is counted in whole seconds and must exceed the interval: with an
// interval of 2, 2999 ms count as 2 and keep the instance, while 3000 ms count as 3 and replace
// it.
TEST(AudioProcessorEngineWebRTC, AutoResetReplacesTheInstanceAfterTheInterval) {
  diag::ManualStatisticsClock clock(17672652050000000LL, 5'000'000);
  // The clock is declared before this guard and before the engines, so it outlives everything that
  // reads it.
  diag::ScopedStatisticsClock useClock(&clock);
  TestSupport::LogCapture capture(TestSupport::LogCapture::Filters::kLift);
  SetEngineLog(capture, true);

  AudioProcessorSettings settings = Settings(16000, 1, L"r");
  settings.resetIntervalSeconds = 2;
  AudioProcessorEngineWebRTC engine(settings);
  ChannelArrays in(1, 160), render(1, 160), out(1, 160);
  int frame = 0;
  const auto process = [&] {
    FillSine(in, 16000, frame, 0.3f);
    // The frame number advances only after both signals are filled, so capture and render carry
    // the same stretch of the tone at different levels.
    FillSine(render, 16000, frame++, 0.1f);
    engine.ProcessVectors(in.pointers, render.pointers, out.pointers);
  };
  // The manual clock has not moved since the engine was made, so this frame sets the starting
  // point at zero elapsed time.
  process();
  clock.AdvanceMs(2999);  // two whole seconds: not more than the interval
  process();
  EXPECT_EQ(engine.GetResetCount(), 0u);
  clock.AdvanceMs(1);  // three
  process();
  EXPECT_EQ(engine.GetResetCount(), 1u);
  // The clock stands still here, so a second frame at the same moment must not reset again: the
  // replacement starts a new interval.
  process();
  EXPECT_EQ(engine.GetResetCount(), 1u);
  clock.AdvanceMs(3000);
  process();
  EXPECT_EQ(engine.GetResetCount(), 2u);
  // The new instance processes with the saved configuration.
  double energy = 0.0;
  for (int i = 0; i < 20; ++i) {
    process();
    for (float s : out.data[0]) energy += double(s) * s;
  }
  EXPECT_GT(energy, 0.0);
  // Waits for two lines, one for each reset above.
  ASSERT_TRUE(capture.WaitFor(L"WebRTC_APM_r: rAEC Monitor: Triggering AUTO-RESET.", 2));
  ASSERT_TRUE(capture.Flush(L"auto-reset test done"));
  EXPECT_EQ(capture.Count(L"WebRTC_APM_r: Failed to"), 0u);

  // Interval 0: never.
  settings.resetIntervalSeconds = 0;
  // An hour passes before each of the three frames, far more than any interval used above, so 0
  // must switch the reset off and not mean that it is always due.
  AudioProcessorEngineWebRTC never(settings);
  for (int i = 0; i < 3; ++i) {
    clock.AdvanceMs(3'600'000);
    never.ProcessVectors(in.pointers, render.pointers, out.pointers);
  }
  EXPECT_EQ(never.GetResetCount(), 0u);
  SetEngineLog(capture, false);
}

}  // namespace
