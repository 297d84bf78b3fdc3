/*
 * Checks the options behind the audio processors: defaults, JSON form, name tables, comparison,
 * copying and the processor they lead to. AudioProcessorInfo carries the processing options, and
 * AudioProcessorSettings derives from it and creates the processor. Several tests start from
 * Changed(), whose options all differ from the defaults, so that an option that was kept can be
 * told from one that was reset. JSON tests go through text: ToJson fills an object, its text is
 * parsed again, and FromJson applies the result to an existing value, whose members therefore
 * matter when the JSON leaves something out.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "aec/AudioProcessorAsync.h"
#include "aec/AudioProcessorSettings.h"
#include "aec/AudioProcessorSync.h"
#include "brain/BackgroundWorker.h"
#include "json/JsonParser.h"
#include "json/JsonValue.h"

namespace {

using namespace Media::AudioProcessing;

// A text that does not parse fails the calling test but does not end it; the value is returned all
// the same. The message narrows the text character by character, which suits the plain ASCII used
// here.
JSON::Value Parse(const std::wstring& text) {
  JSON::Value value;
  EXPECT_TRUE(JSON::Parse(text, value)) << std::string(text.begin(), text.end());
  return value;
}

// A value with every option away from its default.
AudioProcessorInfo Changed() {
  AudioProcessorInfo info;
  info.echoDelayMs = 70;
  info.resetIntervalSeconds = 30;
  info.highPassFilter = true;
  info.echoDetector = false;
  info.echoCanceller = false;
  info.mobileMode = true;
  info.noiseSuppression = true;
  info.noiseSuppressionLevel = SuppressionLevel::VeryHigh;
  info.gainController = true;
  info.transientSuppression = true;
  info.silenceDetector = false;
  info.detectionPeriodMs = 2500;
  return info;
}

TEST(AudioProcessorSettings, DefaultsAndTheirJson) {
  const AudioProcessorSettings settings;
  EXPECT_EQ(settings.frameLengthMs, 10);
  EXPECT_EQ(settings.mode, ProcessorMode::Async);
  EXPECT_TRUE(settings.skipFrameWhenBusy);
  EXPECT_EQ(settings.engineType, EngineType::WebRTC3);
  EXPECT_EQ(settings.worker, nullptr);

  JSON::Object json;
  settings.ToJson(json);
  // The text is compared exactly, so a new or renamed option has to be added here too. Keys are in
  // alphabetical order at both levels, and the name, formats, mode and engine type are not
  // written.
  EXPECT_EQ(json.ToText(),
            L"{\"EchoCanceller\":{\"EchoDelay\":10,\"Enabled\":true,\"MobileMode\":false},"
            L"\"EchoDetector\":{\"Enabled\":true},\"GainController\":{\"Enabled\":false},"
            L"\"HighPassFilter\":{\"Enabled\":false},"
            L"\"NoiseSuppression\":{\"Enabled\":false,\"Level\":\"Low\"},\"ResetIntervalSeconds\":0,"
            L"\"SilenceDetector\":{\"DetectionPeriodMs\":1000,\"Enabled\":true},"
            L"\"TransientSuppression\":{\"Enabled\":false}}");
}

TEST(AudioProcessorSettings, JsonRoundTripKeepsEveryOption) {
  const AudioProcessorInfo written = Changed();
  JSON::Object json;
  written.ToJson(json);
  // Reading starts from the defaults, so an option lost in writing or reading would stay at its
  // default and break the equality.
  AudioProcessorInfo read;
  EXPECT_TRUE(read.FromJson(Parse(json.ToText())));
  EXPECT_EQ(read, written);
  EXPECT_EQ(read.noiseSuppressionLevel, SuppressionLevel::VeryHigh);
  EXPECT_EQ(read.resetIntervalSeconds, 30);
}

TEST(AudioProcessorSettings, FromJsonFallsBackMemberByMember) {
  struct Case {
    const char* name;
    std::wstring json;
    std::function<void(AudioProcessorInfo&)> expect;  // applied to Changed()
  };
  // Each row is read on top of Changed(), and its function sets what should differ afterwards; an
  // empty function means that nothing may change. Rows about other members give
  // ResetIntervalSeconds as 30, the value Changed() already has, because a missing or unreadable
  // interval becomes 0 while other missing members keep their value.
  const Case cases[] = {
      {"empty object: only the reset interval falls to 0", L"{}",
       [](AudioProcessorInfo& i) { i.resetIntervalSeconds = 0; }},
      {"not an object at all", L"[1,2]", [](AudioProcessorInfo& i) { i.resetIntervalSeconds = 0; }},
      {"unknown level name sets Low and keeps the flag",
       L"{\"NoiseSuppression\":{\"Level\":\"Loud\"},\"ResetIntervalSeconds\":30}",
       [](AudioProcessorInfo& i) { i.noiseSuppressionLevel = SuppressionLevel::Low; }},
      {"missing level keeps the level",
       L"{\"NoiseSuppression\":{\"Enabled\":false},\"ResetIntervalSeconds\":30}",
       [](AudioProcessorInfo& i) { i.noiseSuppression = false; }},
      {"level name is case-sensitive", L"{\"NoiseSuppression\":{\"Level\":\"high\"},\"ResetIntervalSeconds\":30}",
       [](AudioProcessorInfo& i) { i.noiseSuppressionLevel = SuppressionLevel::Low; }},
      {"level read", L"{\"NoiseSuppression\":{\"Level\":\"Moderate\"},\"ResetIntervalSeconds\":30}",
       [](AudioProcessorInfo& i) { i.noiseSuppressionLevel = SuppressionLevel::Moderate; }},
      {"text where a bool belongs keeps the flag",
       L"{\"EchoCanceller\":{\"Enabled\":\"yes\",\"EchoDelay\":20},\"ResetIntervalSeconds\":30}",
       [](AudioProcessorInfo& i) { i.echoDelayMs = 20; }},
      {"integer where a bool belongs reads as a bool",
       L"{\"EchoCanceller\":{\"Enabled\":1},\"HighPassFilter\":{\"Enabled\":0},\"ResetIntervalSeconds\":30}",
       [](AudioProcessorInfo& i) {
         // Changed() has the echo canceller off and the high-pass filter on, so the 1 and the 0
         // each turn a flag round.
         i.echoCanceller = true;
         i.highPassFilter = false;
       }},
      {"group that is not an object changes nothing",
       L"{\"SilenceDetector\":7,\"EchoDetector\":\"on\",\"ResetIntervalSeconds\":30}", [](AudioProcessorInfo&) {}},
      {"unreadable reset interval becomes 0", L"{\"ResetIntervalSeconds\":\"often\"}",
       [](AudioProcessorInfo& i) { i.resetIntervalSeconds = 0; }},
      {"numbers read",
       L"{\"SilenceDetector\":{\"Enabled\":true,\"DetectionPeriodMs\":300},\"ResetIntervalSeconds\":5}",
       [](AudioProcessorInfo& i) {
         // These start as off, 2500 and 30, so each of the three shows that it was read.
         i.silenceDetector = true;
         i.detectionPeriodMs = 300;
         i.resetIntervalSeconds = 5;
       }},
      {"every group",
       L"{\"HighPassFilter\":{\"Enabled\":false},\"EchoCanceller\":{\"Enabled\":true,\"MobileMode\":false},"
       L"\"EchoDetector\":{\"Enabled\":true},\"GainController\":{\"Enabled\":false},"
       L"\"TransientSuppression\":{\"Enabled\":false},\"ResetIntervalSeconds\":30}",
       [](AudioProcessorInfo& i) {
         // All six flags go the opposite way from Changed(). EchoDelay is not in the EchoCanceller
         // group of this row, so the delay stays at 70.
         i.highPassFilter = false;
         i.echoCanceller = true;
         i.mobileMode = false;
         i.echoDetector = true;
         i.gainController = false;
         i.transientSuppression = false;
       }},
  };
  for (const Case& c : cases) {
    AudioProcessorInfo read = Changed();
    // The result is true for each row, even for the array and the empty object, so it does not
    // tell a caller whether any option was found.
    EXPECT_TRUE(read.FromJson(Parse(c.json))) << c.name;
    AudioProcessorInfo expected = Changed();
    c.expect(expected);
    EXPECT_EQ(read, expected) << c.name;
    EXPECT_EQ(read.noiseSuppressionLevel, expected.noiseSuppressionLevel) << c.name;
  }
}

TEST(AudioProcessorSettings, LevelOutsideTheTableWritesAnEmptyName) {
  AudioProcessorInfo info;
  // VeryHigh, the last level, is 3, so 9 has no name. Writing it does not fail; the level just
  // comes out without one.
  info.noiseSuppressionLevel = SuppressionLevel(9);
  JSON::Object json;
  info.ToJson(json);
  EXPECT_EQ(json.At(L"NoiseSuppression").At(L"Level").AsWString(), L"");
}

TEST(AudioProcessorSettings, NameTablesBothWays) {
  struct Row {
    int32_t value;
    std::wstring text;
  };
  // The rows pin the numbers as well as the names, so reordering an enum fails here even if its
  // texts still match.
  for (const Row& r : {Row{0, L"None"}, Row{1, L"Bypass"}, Row{2, L"WebRTC3"}}) {
    EXPECT_EQ(EngineTypeToText(EngineType(r.value)), r.text);
    EXPECT_EQ(EngineTypeFromText(r.text), EngineType(r.value));
  }
  for (const Row& r : {Row{0, L"Async"}, Row{1, L"Sync"}}) {
    EXPECT_EQ(ProcessorModeToText(ProcessorMode(r.value)), r.text);
    EXPECT_EQ(ProcessorModeFromText(r.text), ProcessorMode(r.value));
  }
  for (const Row& r : {Row{0, L"Low"}, Row{1, L"Moderate"}, Row{2, L"High"}, Row{3, L"VeryHigh"}}) {
    EXPECT_EQ(SuppressionLevelToText(SuppressionLevel(r.value)), r.text);
    EXPECT_EQ(SuppressionLevelFromText(r.text), SuppressionLevel(r.value));
  }
  // Values and texts outside the tables.
  EXPECT_EQ(EngineTypeToText(EngineType(3)), L"");
  EXPECT_EQ(ProcessorModeToText(ProcessorMode(-1)), L"");
  // A text that matches no engine gives WebRTC3, which is also the default engine type, and not
  // None. Matching is case-sensitive, so "none" falls back as well.
  EXPECT_EQ(EngineTypeFromText(L""), EngineType::WebRTC3);
  EXPECT_EQ(EngineTypeFromText(L"none"), EngineType::WebRTC3);
  // An unknown mode text gives Sync, although settings made without one start as Async. Even
  // "async" in lower case ends up as Sync.
  EXPECT_EQ(ProcessorModeFromText(L"async"), ProcessorMode::Sync);
  EXPECT_EQ(ProcessorModeFromText(L""), ProcessorMode::Sync);
  EXPECT_EQ(SuppressionLevelFromText(L"Medium"), SuppressionLevel::Low);
  EXPECT_EQ(GetFrameLengthMs(EngineType::None), 10);
  EXPECT_EQ(GetFrameLengthMs(EngineType::WebRTC3), 10);
}

TEST(AudioProcessorSettings, EqualityIgnoresNameAndFrameLengthOnly) {
  const AudioProcessorInfo base = Changed();
  AudioProcessorInfo other = base;
  other.name = L"other";
  // Code that compares two values to look for a change will not notice a new frame length.
  other.frameLengthMs = 20;
  EXPECT_TRUE(other == base);
  EXPECT_FALSE(other != base);

  // Each entry alters a single compared member; for a format, one property is enough. The level is
  // set to Low because Changed() has VeryHigh. A member added to the comparison needs an entry
  // here.
  const std::function<void(AudioProcessorInfo&)> changes[] = {
      [](AudioProcessorInfo& i) { i.captureFormat.SetSampleFreq(16000); },
      [](AudioProcessorInfo& i) { i.renderFormat.SetNumChans(2); },
      [](AudioProcessorInfo& i) { i.outputFormat.SetCodecType(media::AudioCodecType::PCM16Fixed); },
      [](AudioProcessorInfo& i) { i.echoDelayMs += 1; },
      [](AudioProcessorInfo& i) { i.resetIntervalSeconds += 1; },
      [](AudioProcessorInfo& i) { i.highPassFilter = !i.highPassFilter; },
      [](AudioProcessorInfo& i) { i.echoDetector = !i.echoDetector; },
      [](AudioProcessorInfo& i) { i.echoCanceller = !i.echoCanceller; },
      [](AudioProcessorInfo& i) { i.mobileMode = !i.mobileMode; },
      [](AudioProcessorInfo& i) { i.noiseSuppression = !i.noiseSuppression; },
      [](AudioProcessorInfo& i) { i.noiseSuppressionLevel = SuppressionLevel::Low; },
      [](AudioProcessorInfo& i) { i.gainController = !i.gainController; },
      [](AudioProcessorInfo& i) { i.transientSuppression = !i.transientSuppression; },
      [](AudioProcessorInfo& i) { i.silenceDetector = !i.silenceDetector; },
      [](AudioProcessorInfo& i) { i.detectionPeriodMs += 10; },
  };
  int index = 0;
  for (const auto& change : changes) {
    // A fresh copy for each entry keeps one change from hiding that the next is not compared.
    AudioProcessorInfo changed = base;
    change(changed);
    // The number counts from 0, so "change 3" is the echo delay.
    EXPECT_TRUE(changed != base) << "change " << index;
    ++index;
  }
}

TEST(AudioProcessorSettings, CopyProcessingOptionsKeepsNameOutputAndRunTimeChoices) {
  AudioProcessorSettings target;
  target.name = L"target";
  target.outputFormat = media::AudioFormat(media::AudioCodecType::PCM16Fixed, 8000, 1);
  target.frameLengthMs = 10;
  target.worker = std::make_shared<os::BackgroundWorker>(L"CopyTest");
  target.mode = ProcessorMode::Sync;
  target.skipFrameWhenBusy = false;
  target.engineType = EngineType::Bypass;

  AudioProcessorSettings source;
  // Only the AudioProcessorInfo part is assigned, and all of it, so the name, formats and frame
  // length have to be set after this line. The worker, mode, skipping and engine type stay at
  // their defaults, which differ from those of the target, so copying one by mistake would show.
  static_cast<AudioProcessorInfo&>(source) = Changed();
  source.name = L"source";
  source.captureFormat = media::AudioFormat(media::AudioCodecType::PCM32Float, 48000, 2);
  source.renderFormat = media::AudioFormat(media::AudioCodecType::PCM16Fixed, 16000, 1);
  source.outputFormat = media::AudioFormat(media::AudioCodecType::PCM24Fixed, 44100, 6);
  source.frameLengthMs = 40;

  AudioProcessorInfo& result = target.CopyProcessingOptions(source);
  // The returned reference is the target itself, not a copy.
  EXPECT_EQ(&result, static_cast<AudioProcessorInfo*>(&target));
  EXPECT_EQ(target.name, L"target");
  EXPECT_EQ(target.outputFormat, media::AudioFormat(media::AudioCodecType::PCM16Fixed, 8000, 1));
  EXPECT_EQ(target.frameLengthMs, 10);
  EXPECT_EQ(target.mode, ProcessorMode::Sync);
  EXPECT_FALSE(target.skipFrameWhenBusy);
  EXPECT_EQ(target.engineType, EngineType::Bypass);
  EXPECT_NE(target.worker, nullptr);
  EXPECT_EQ(target.captureFormat, source.captureFormat);
  EXPECT_EQ(target.renderFormat, source.renderFormat);
  // Everything compared but the output format came over.
  target.outputFormat = source.outputFormat;
  EXPECT_EQ(static_cast<const AudioProcessorInfo&>(target), static_cast<const AudioProcessorInfo&>(source));
}

TEST(AudioProcessorSettings, CopiesShareTheWorker) {
  AudioProcessorSettings settings;
  settings.worker = std::make_shared<os::BackgroundWorker>(L"ShareTest");
  const AudioProcessorSettings copy = settings;
  EXPECT_EQ(copy.worker, settings.worker);
  // The copy holds the same pool, not a second one: the original and the copy are its two owners,
  // and it lives until the last of them lets go.
  EXPECT_EQ(settings.worker.use_count(), 2);
}

TEST(AudioProcessorSettings, CreateProcessorPicksTheVariantByMode) {
  AudioProcessorSettings settings;
  settings.engineType = EngineType::None;
  settings.captureFormat = settings.renderFormat = settings.outputFormat =
      media::AudioFormat(media::AudioCodecType::PCM32Float, 16000, 1);
  struct Row {
    int32_t mode;
    bool sync;
  };
  // Of these values only 1 gives the sync variant. 5 and -1 lie outside the enum and give the
  // async one.
  for (const Row& r : {Row{0, false}, Row{1, true}, Row{5, false}, Row{-1, false}}) {
    settings.mode = ProcessorMode(r.mode);
    // No worker has been set, and creating the async variant still has to succeed.
    const std::unique_ptr<IAudioProcessor> processor = settings.CreateProcessor();
    ASSERT_NE(processor, nullptr);
    EXPECT_EQ(dynamic_cast<AudioProcessorSync*>(processor.get()) != nullptr, r.sync) << "mode " << r.mode;
    EXPECT_EQ(dynamic_cast<AudioProcessorAsync*>(processor.get()) != nullptr, !r.sync) << "mode " << r.mode;
    // The processor keeps the mode as it was given: with 5 it is an async processor whose settings
    // still say 5, so the type of a processor cannot be told by comparing its mode with Async.
    EXPECT_EQ(processor->GetSettings().mode, ProcessorMode(r.mode));
  }
}

}  // namespace
