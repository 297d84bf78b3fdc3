// The lists of wave devices and ASIO drivers, and the format probe of a wave
// device, on real ALSA with a configuration of the test's own (whose "lin16"
// takes 16-bit integers only) and with the tests' own ASIO drivers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../subm_common/tests/support/LogCapture.h"
#include "../support/FakeAsioDriver.h"
#include "AlsaTestConfig.h"
#include "audiodevs/AudioSystem.h"
#include "audiodevs/HardwareDevices.h"
#include "audiodevs/winmm/WaveAlsa.h"

namespace {

// Made before main, so ALSA reads this configuration when first asked.
TestSupport::AlsaTestConfig g_alsa;

using media::AudioCodecType;
using media::AudioDeviceRef;
using media::AudioDeviceType;
using media::AudioDriverType;
using media::AudioFormat;

// Lists wave devices and ASIO drivers and probes which format a wave device opens with. The list
// tests call each list function for capture and playback, then go through AudioSystem to see how
// the lists are joined. The probe tests read the log as well as the result, since a refused format
// leaves a "Tried format" line there. They flush the log before each count, so that the counts can
// be compared. The ALSA devices come from g_alsa, the ASIO drivers from objects that live as long
// as their test.
TEST(HardwareLists, WaveDevicesAfterTheDefault) {
  ASSERT_TRUE(g_alsa.ok());
  const struct {
    AudioDeviceType direction;
    void (*list)(std::vector<AudioDeviceRef>&);
    uint32_t (*count)();
    int (*caps)(uint32_t, media::wave::WaveCaps&);
  } rows[] = {
      {AudioDeviceType::Capture, media::ListWaveInDevices, media::wave::InGetNumDevs, media::wave::InGetDevCaps},
      {AudioDeviceType::Playback, media::ListWaveOutDevices, media::wave::OutGetNumDevs, media::wave::OutGetDevCaps},
  };
  for (const auto& row : rows) {
    // The expected list is built from the wave layer's own ids, so the test follows the devices
    // ALSA reports on the machine at hand.
    std::vector<AudioDeviceRef> expected{{L"Default", row.direction, AudioDriverType::Platform}};
    for (uint32_t id = 0; id < row.count(); ++id) {
      media::wave::WaveCaps caps;
      ASSERT_EQ(row.caps(id, caps), 0);
      expected.push_back({caps.productName, row.direction, AudioDriverType::Platform});
    }
    // An entry already in the list, which the call must leave in front.
    std::vector<AudioDeviceRef> list{{L"kept", row.direction, AudioDriverType::Emulation}};
    row.list(list);
    ASSERT_EQ(list.size(), expected.size() + 1);  // appended, not cleared
    EXPECT_EQ(std::vector<AudioDeviceRef>(list.begin() + 1, list.end()), expected);
    // Two lists made from the wrong configuration would still agree with each other. Finding lin16
    // shows that the test's own configuration was read.
    bool hasLin16 = false;
    for (const AudioDeviceRef& ref : list) hasLin16 |= ref.name == L"lin16";
    EXPECT_TRUE(hasLin16);
  }
  EXPECT_EQ(media::GetDefaultDeviceName(), L"Default");
}

TEST(HardwareLists, AsioDriversInBothListsWithLongNamesCut) {
  // Names may have up to 127 characters. The one with 130 is cut to 124 and gets three dots, 127
  // again; the one with exactly 127 stays whole.
  const std::wstring longName(130, L'x');
  const std::wstring fits(127, L'y');
  TestSupport::ScopedFakeAsio a(L"Alpha", {});
  TestSupport::ScopedFakeAsio b(longName, {});
  TestSupport::ScopedFakeAsio c(fits, {});
  const std::wstring cut = std::wstring(124, L'x') + L"...";
  using List = void (*)(std::vector<AudioDeviceRef>&);
  for (auto [direction, list] : {std::pair<AudioDeviceType, List>{AudioDeviceType::Capture, media::ListAsioCaptureDevices},
                                 std::pair<AudioDeviceType, List>{AudioDeviceType::Playback,
                                                                  media::ListAsioPlaybackDevices}}) {
    std::vector<AudioDeviceRef> refs;
    list(refs);
    EXPECT_EQ(refs, (std::vector<AudioDeviceRef>{{L"Alpha", direction, AudioDriverType::ASIO},
                                                 {cut, direction, AudioDriverType::ASIO},
                                                 {fits, direction, AudioDriverType::ASIO}}));
  }
  EXPECT_EQ(a.record().created + b.record().created + c.record().created, 0);  // listed, not loaded

  // Through the audio system: the wave devices first, then the drivers.
  std::vector<AudioDeviceRef> refs;
  media::AudioSystem system;
  system.GetCaptureDevices(refs, {AudioDriverType::Platform, AudioDriverType::ASIO}, true);
  // The default and three drivers make at least four entries, which also keeps the index size() -
  // 3 below in range.
  ASSERT_GE(refs.size(), 4u);
  EXPECT_EQ(refs.front(), (AudioDeviceRef{L"Default", AudioDeviceType::Capture, AudioDriverType::Platform}));
  // The three drivers close the list, so the first of them is third from the end, however many
  // wave devices come before.
  EXPECT_EQ(refs[refs.size() - 3], (AudioDeviceRef{L"Alpha", AudioDeviceType::Capture, AudioDriverType::ASIO}));
}

TEST(HardwareLists, ProbeTakesTheFirstFormatTheDeviceOpensWith) {
  ASSERT_TRUE(g_alsa.ok());
  TestSupport::LogCapture log(TestSupport::LogCapture::Filters::kLift);
  // Order matters: the probe returns the index of the first candidate that opens. lin16 refuses
  // the float format at 0 and takes the 16-bit one at 1.
  const std::vector<AudioFormat> candidates{AudioFormat(AudioCodecType::PCM32Float, 48000, 2),
                                            AudioFormat(AudioCodecType::PCM16Fixed, 48000, 2)};
  for (AudioDeviceType direction : {AudioDeviceType::Playback, AudioDeviceType::Capture}) {
    const std::wstring marker = L"probe " + std::to_wstring(int(direction));
    // Brings the lines of the earlier round into the log before they are counted. The capture
    // outlives the loop, so each round checks the increase and not the total.
    ASSERT_TRUE(log.Flush(marker));
    const size_t before = log.Count(L"Tried format: ");
    EXPECT_EQ(media::ProbeWinmmFormat(candidates, {L"lin16", direction, AudioDriverType::Platform}), 1);
    ASSERT_TRUE(log.Flush(marker + L" done"));
    const std::vector<std::wstring> lines = log.Matching(L"Tried format: ");
    // One new line for two candidates: the refused format is logged, the one that opens is not.
    ASSERT_EQ(lines.size(), before + 1);
    const std::wstring& line = lines.back();
    EXPECT_EQ(line.find(L"Tried format: {"), 0u) << line;
    // -22 is the negative errno EINVAL, whose text ALSA supplies.
    EXPECT_NE(line.find(L"\nGot error code: -22, description: Device: 'lin16'; Error: Invalid argument"),
              std::wstring::npos)
        << line;
  }
  // The system's format check of a wave device is the probe.
  media::AudioSystem system;
  EXPECT_EQ(system.CheckFormat(candidates, {L"lin16", AudioDeviceType::Playback, AudioDriverType::Platform}), 1);
  // The null device takes float as well, so the first candidate wins. With no candidates there is
  // no index to give, hence -1.
  EXPECT_EQ(media::ProbeWinmmFormat(candidates, {L"null", AudioDeviceType::Playback, AudioDriverType::Platform}), 0);
  EXPECT_EQ(media::ProbeWinmmFormat({}, {L"null", AudioDeviceType::Playback, AudioDriverType::Platform}), -1);
}

TEST(HardwareLists, ProbeOpensNothingForOtherReferences) {
  TestSupport::ScopedFakeAsio asio(L"Probed", {});
  TestSupport::LogCapture log(TestSupport::LogCapture::Filters::kLift);
  const std::vector<AudioFormat> candidates{AudioFormat(AudioCodecType::PCM32Float, 48000, 2)};
  const size_t before = log.Count(L"Tried format: ");
  // The names are not what stops the probe: "Probed" is a registered driver and "null" can be
  // opened. The driver type rules out the first two, the undefined direction the third.
  for (const AudioDeviceRef& ref : {AudioDeviceRef{L"Probed", AudioDeviceType::Capture, AudioDriverType::ASIO},
                                    AudioDeviceRef{L"Sinus", AudioDeviceType::Capture, AudioDriverType::Emulation},
                                    AudioDeviceRef{L"null", AudioDeviceType::Undefined, AudioDriverType::Platform}})
    EXPECT_EQ(media::ProbeWinmmFormat(candidates, ref), -1) << ref.name;
  // Flushed before counting, so that a line from an unwanted probe would be in the count.
  ASSERT_TRUE(log.Flush(L"no probes"));
  EXPECT_EQ(log.Count(L"Tried format: "), before);
  // The driver was not even created, so the probe does not load ASIO drivers to find out.
  EXPECT_EQ(asio.record().created, 0);
}

}  // namespace
