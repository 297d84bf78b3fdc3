// The audio-device vocabulary: the three name tables with their fallback
// lines, device references and their JSON form, and the kinds of init
// settings.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../../../subm_common/tests/support/LogCapture.h"
#include "audiodevs/AudioDeviceInitSettings.h"
#include "audiodevs/AudioDeviceRef.h"
#include "audiodevs/AudioDeviceTypes.h"
#include "json/JsonParser.h"
#include "json/JsonValue.h"

namespace {

using media::AudioDeviceRef;
using media::AudioDeviceState;
using media::AudioDeviceType;
using media::AudioDriverType;

// Casts plain integers to the device enums, turns them into names and reads the names back, then
// relies on the same names for device references written to and read from JSON. A value without a
// name gives an empty text; a name that can't be read gives a default and an error line. The tests
// of such fallbacks therefore hold a LogCapture, do their reads, flush with a marker and then
// count lines. The last test leaves names aside and asks settings objects, through their base
// type, for the view of one kind, where a wrong kind answers null.
TEST(AudioDeviceTypes, NamesBothWays) {
  const struct {
    int value;
    const wchar_t* state;
    const wchar_t* type;
    const wchar_t* driver;
  } rows[] = {
      {0, L"Created", L"Undefined", L"Platform"},   {1, L"Initialized", L"Capture", L"ASIO"},
      {2, L"Started", L"Playback", L"Ambrelink"},   {3, L"Draining", L"", L"Router"},
      {4, L"Recovery", L"", L"NullDevice"},         {5, L"", L"", L"Emulation"},
      {6, L"", L"", L"Internet"},                   {7, L"", L"", L""},
      {255, L"", L"", L""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(media::AudioDeviceStateToText(AudioDeviceState(row.value)), row.state);
    EXPECT_EQ(media::AudioDeviceTypeToText(AudioDeviceType(row.value)), row.type);
    EXPECT_EQ(media::AudioDriverTypeToText(AudioDriverType(row.value)), row.driver);
    // An empty text in the table means the value has no name, so there is nothing to read back: an
    // empty driver name would read as Platform, which is 0, and not as 5 or 7.
    if (*row.state) {
      EXPECT_EQ(int(media::ReadAudioDeviceStateFromJson(row.state)), row.value);
    }
    if (*row.type) {
      EXPECT_EQ(int(media::ReadAudioDeviceTypeFromJson(row.type)), row.value);
    }
    if (*row.driver) {
      EXPECT_EQ(int(media::ReadAudioDriverTypeFromJson(row.driver)), row.value);
    }
  }
}

TEST(AudioDeviceTypes, UnknownNamesLogAndGiveTheDefault) {
  TestSupport::LogCapture capture;
  EXPECT_EQ(media::ReadAudioDriverTypeFromJson(L""), AudioDriverType::Platform);
  // Matching is case-sensitive, so "asio" is not "ASIO". The default handed in by the caller is
  // returned, and the log line names that default too, not the built-in one.
  EXPECT_EQ(media::ReadAudioDriverTypeFromJson(L"asio", AudioDriverType::Emulation), AudioDriverType::Emulation);
  EXPECT_EQ(media::ReadAudioDeviceTypeFromJson(L"capture"), AudioDeviceType::Undefined);
  EXPECT_EQ(media::ReadAudioDeviceStateFromJson(L"Stopped"), AudioDeviceState::Created);
  ASSERT_TRUE(capture.Flush(L"-- names read --"));
  EXPECT_EQ(capture.Count(L"ERROR: Can't read JSON audio driver type. Set def value Platform"), 1u);
  EXPECT_EQ(capture.Count(L"ERROR: Can't read JSON audio driver type. Set def value Emulation"), 1u);
  EXPECT_EQ(capture.Count(L"ERROR: Can't read JSON audio device type. Set def value Undefined"), 1u);
  EXPECT_EQ(capture.Count(L"ERROR: Can't read JSON audio device state. Set def value Created"), 1u);
}

TEST(AudioDeviceRef, JsonRoundTripForEveryDirectionAndDriver) {
  for (int type = 0; type <= 2; ++type) {
    for (int driver = 0; driver <= 6; ++driver) {
      // The name holds a non-ASCII letter and a space, so the trip through JSON text must keep
      // more than plain ASCII.
      const AudioDeviceRef ref{L"Mic \u00e9 " + std::to_wstring(driver), AudioDeviceType(type),
                               AudioDriverType(driver)};
      JSON::Value json;
      // ToJson must replace what the value held before. If it only added its own keys, this one
      // would stay and the count below would be 4, not 3.
      json.Item(L"Stale").SetInt32(1);
      ref.ToJson(json);
      EXPECT_EQ(json.ItemCount(), 3u);
      JSON::Value parsed;
      // Parsing the printed text, and not reading from the same value again, checks that the
      // printed form can be read back as well.
      ASSERT_TRUE(JSON::Parse(json.ToText(), parsed));
      AudioDeviceRef back;
      EXPECT_TRUE(back.FromJson(parsed));
      EXPECT_EQ(back, ref) << json.ToText();
    }
  }
  JSON::Value json;
  AudioDeviceRef{L"KV260-7", AudioDeviceType::Capture, AudioDriverType::Ambrelink}.ToJson(json);
  // The exact text pins the key order: DriverType, Name, Type, although the fields are initialised
  // as name, type, driver.
  EXPECT_EQ(json.ToText(), LR"({"DriverType":"Ambrelink","Name":"KV260-7","Type":"Capture"})");
}

TEST(AudioDeviceRef, NameOnlyReadsWithDefaultsAndLogsTwoLines) {
  TestSupport::LogCapture capture;
  JSON::Value json;
  ASSERT_TRUE(JSON::Parse(LR"({"Name":"Speakers"})", json));
  // The reference starts with values that differ from the defaults, so a FromJson that left absent
  // fields alone would keep Playback and ASIO and fail the comparison.
  AudioDeviceRef ref{L"x", AudioDeviceType::Playback, AudioDriverType::ASIO};
  EXPECT_TRUE(ref.FromJson(json));
  // The extra parentheses are needed because the preprocessor would otherwise split the braced
  // list at its commas into further macro arguments.
  EXPECT_EQ(ref, (AudioDeviceRef{L"Speakers", AudioDeviceType::Undefined, AudioDriverType::Platform}));
  ASSERT_TRUE(capture.Flush(L"-- name only read --"));
  EXPECT_EQ(capture.Count(L"ERROR: Can't read JSON audio device type. Set def value Undefined"), 1u);
  EXPECT_EQ(capture.Count(L"ERROR: Can't read JSON audio driver type. Set def value Platform"), 1u);
}

// Each unequal pair differs in a single respect: letter case, a trailing space, the type, then the
// driver. A comparison that skipped one of them fails on its own line.
TEST(AudioDeviceRef, ComparesEveryFieldExactly) {
  const AudioDeviceRef a{L"Mic A", AudioDeviceType::Capture, AudioDriverType::Platform};
  EXPECT_EQ(a, a);
  EXPECT_NE(a, (AudioDeviceRef{L"mic A", AudioDeviceType::Capture, AudioDriverType::Platform}));
  EXPECT_NE(a, (AudioDeviceRef{L"Mic A ", AudioDeviceType::Capture, AudioDriverType::Platform}));
  EXPECT_NE(a, (AudioDeviceRef{L"Mic A", AudioDeviceType::Playback, AudioDriverType::Platform}));
  EXPECT_NE(a, (AudioDeviceRef{L"Mic A", AudioDeviceType::Capture, AudioDriverType::ASIO}));
}

TEST(AudioDeviceInitSettings, EachKindAnswersOnlyItsOwnView) {
  media::AudioDeviceInitSettings base;
  // The same questions are put through a const reference, so that the views are checked on const
  // settings as well.
  const media::AudioDeviceInitSettings& constBase = base;
  EXPECT_EQ(base.AsASIO(), nullptr);
  EXPECT_EQ(base.AsAmbrelink(), nullptr);
  EXPECT_EQ(base.AsEmulation(), nullptr);
  EXPECT_EQ(constBase.AsASIO(), nullptr);
  EXPECT_EQ(constBase.AsAmbrelink(), nullptr);
  EXPECT_EQ(constBase.AsEmulation(), nullptr);
  EXPECT_TRUE(base.realtimePriority);
  EXPECT_FALSE(base.sizesGiven);
  EXPECT_EQ(base.bufferSizeSamples, 0u);
  EXPECT_EQ(base.periodReqSizeSamples, 0u);

  media::AudioDeviceInitSettingsEmulation emulation;
  const media::AudioDeviceInitSettings& e = emulation;
  // Comparing addresses shows that the view is the object itself, not a copy.
  EXPECT_EQ(e.AsEmulation(), &emulation);
  EXPECT_EQ(e.AsASIO(), nullptr);
  EXPECT_EQ(e.AsAmbrelink(), nullptr);
  EXPECT_EQ(emulation.sinGen.Frequency, 1000);
  EXPECT_EQ(emulation.sinGen.GainDb, 0.0);

  media::AudioDeviceInitSettingsAmbrelink ambrelink;
  const media::AudioDeviceInitSettings& a = ambrelink;
  EXPECT_EQ(a.AsAmbrelink(), &ambrelink);
  EXPECT_EQ(a.AsASIO(), nullptr);
  EXPECT_EQ(a.AsEmulation(), nullptr);

  // The whole object goes with the last owner of the base (LeakSanitizer
  // would report the channel list otherwise).
  std::shared_ptr<media::AudioDeviceInitSettings> owned = std::make_shared<media::AudioDeviceInitSettingsASIO>();
  ASSERT_NE(owned->AsASIO(), nullptr);
  // A hundred ranges make the vector in the ASIO part own heap memory, which is released only if
  // the destructor of the derived type runs.
  owned->AsASIO()->channels.assign(100, media::AudioChannelRange{0, 3});
  EXPECT_EQ(owned->AsEmulation(), nullptr);
  owned.reset();
}

}  // namespace
