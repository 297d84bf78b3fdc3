// The ASIO wrapper and devices against the tests' own driver (a loopback
// whose outputs come back as inputs one period later), registered under a
// name per test.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../../subm_common/tests/support/LogCapture.h"
#include "../support/FakeAsioDriver.h"
#include "audiodevs/HardwareDevices.h"
#include "audiodevs/asio/AudioCaptureDeviceAsio.h"
#include "audiodevs/asio/AudioDeviceAsio.h"
#include "audiodevs/asio/AudioPlaybackDeviceAsio.h"

namespace {

using media::AudioCodecType;
using media::AudioDeviceState;
using media::AudioFormat;
using TestSupport::FakeAsioConfig;
using TestSupport::ScopedFakeAsio;

// Polls once a millisecond for state that another thread changes. The predicate is tested before
// the clock, so one that already holds succeeds at once whatever the limit, and the limit only
// bounds how long a failing test hangs.
template <class Predicate>
bool WaitUntil(Predicate predicate, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Derives the channel count of the format from the ranges, so the two agree unless a test replaces
// the format afterwards: {{0, 0}, {3, 3}} gives 1 + 1 = 2 channels.
media::AudioDeviceInitSettingsASIO Asio(const std::wstring& driver, std::vector<media::AudioChannelRange> ranges,
                                        uint32_t period = 480, uint32_t rate = 48000,
                                        AudioCodecType codec = AudioCodecType::PCM32Float) {
  media::AudioDeviceInitSettingsASIO settings;
  settings.name = driver;
  uint32_t channels = 0;
  // Both ends belong to a range, so {2, 3} counts 3 - 2 + 1 = 2.
  for (const auto& range : ranges) channels += uint32_t(range.last - range.first + 1);
  settings.format = AudioFormat(codec, rate, channels);
  settings.periodReqSizeSamples = period;
  settings.channels = std::move(ranges);
  return settings;
}

// A driver that runs fast: a switch every millisecond.
FakeAsioConfig FastLoopback() {
  FakeAsioConfig config;
  // A period of 480 frames at 48000 lasts 10 ms, so the tests run about ten times faster than real
  // time.
  config.interval = std::chrono::microseconds(1000);
  return config;
}

// A driver that stands still until the test calls Switch and does not feed its outputs back.
// Buffers can then be filled and read between switches, and calls and positions can be checked as
// exact numbers.
FakeAsioConfig ByHand() {
  FakeAsioConfig config;
  config.autoRun = false;
  config.loopback = false;
  return config;
}

// One instance serves the whole process, and while it has a driver loaded it refuses another one.
// Each test must therefore bring its devices down before the next test loads a driver of its own.
media::AudioDeviceAsio& Wrapper() { return *media::AudioDeviceAsio::GetInstance(); }

// The wrapper counts the Inits and Starts of both devices. The driver is created by the first Init
// and stopped and disposed of only by the last Deinit.
TEST(AsioDevices, BothDirectionsShareOneDriver) {
  ScopedFakeAsio driver(L"Shared", FastLoopback());
  media::AudioCaptureDeviceAsio capture;
  media::AudioPlaybackDeviceAsio playback;
  ASSERT_TRUE(capture.Init(Asio(L"Shared", {{0, 1}})).IsOk());
  ASSERT_TRUE(playback.Init(Asio(L"Shared", {{0, 1}})).IsOk());
  EXPECT_EQ(Wrapper().GetInitCount(), 2u);
  EXPECT_EQ(driver.record().created, 1);
  EXPECT_EQ(driver.record().started, 1);  // running from the first Init on

  // Atomic, because the callback counts on the driver's side while WaitUntil reads the value here.
  std::atomic<int> captured{0};
  capture.SetDataCallback([&](unsigned char*, unsigned long long) { ++captured; });
  playback.SetSourceCallback([](unsigned char*, unsigned long long bytes) { return bytes; });
  ASSERT_TRUE(capture.Start().IsOk());
  ASSERT_TRUE(playback.Start().IsOk());
  EXPECT_EQ(Wrapper().GetStartCount(), 2u);
  // Five periods each way; the position counts frames, so 5 * 480 = 2400.
  ASSERT_TRUE(WaitUntil([&] { return captured >= 5 && playback.GetSamplePosition() >= 5 * 480; }));

  // A second Stop gives back no start of the other device.
  capture.Stop();
  capture.Stop();
  EXPECT_EQ(Wrapper().GetStartCount(), 1u);
  EXPECT_TRUE(Wrapper().IsStarted());
  capture.Deinit();
  EXPECT_EQ(capture.GetState(), AudioDeviceState::Created);
  // The playback device still holds its Init and its Start, so the driver must keep running
  // without a break.
  EXPECT_TRUE(Wrapper().IsStarted());
  EXPECT_EQ(driver.record().stopped, 0);
  EXPECT_NE(driver.record().driver.load(), nullptr);
  playback.Deinit();
  EXPECT_FALSE(Wrapper().IsInitialized());
  EXPECT_EQ(driver.record().stopped, 1);
  EXPECT_EQ(driver.record().disposed, 1);
  EXPECT_EQ(driver.record().driver.load(), nullptr);
}

// Each refusal is told by its text, leaves the device in the Created state and adds nothing to the
// wrapper's count.
TEST(AsioDevices, InitRefusals) {
  ScopedFakeAsio one(L"One", FastLoopback());
  ScopedFakeAsio two(L"Two", FastLoopback());
  media::AudioPlaybackDeviceAsio holder;  // keeps "One" loaded
  ASSERT_TRUE(holder.Init(Asio(L"One", {{0, 1}})).IsOk());

  // Name and format are acceptable, so the type of the structure is the only thing left to refuse.
  media::AudioDeviceInitSettings plain;
  plain.name = L"One";
  plain.format = AudioFormat(AudioCodecType::PCM32Float, 48000, 2);
  const struct {
    const char* what;
    const media::AudioDeviceInitSettings* settings;
    std::wstring text;
  } rows[] = {
      {"plain settings", &plain, L"Cannot init: invalid parameter structure type"},
  };
  for (const auto& row : rows) {
    media::AudioCaptureDeviceAsio device;
    EXPECT_EQ(device.Init(*row.settings).GetText(), row.text) << row.what;
  }
  const struct {
    const char* what;
    media::AudioDeviceInitSettingsASIO settings;
    std::wstring text;
  } asioRows[] = {
      {"16-bit", Asio(L"One", {{0, 1}}, 480, 48000, AudioCodecType::PCM16Fixed),
       L"Cannot init: asio driver requires 32-bit float interleaved sample format"},
      {"planar float", Asio(L"One", {{0, 1}}, 480, 48000, AudioCodecType::PCM32FloatP),
       L"Cannot init: asio driver requires 32-bit float interleaved sample format"},
      {"four channels for two", [] {
         // The range has four channels and Asio would make a format of four, so the format is
         // replaced to make the two disagree.
         auto s = Asio(L"One", {{0, 3}});
         s.format = AudioFormat(AudioCodecType::PCM32Float, 48000, 2);
         return s;
       }(),
       L"Cannot init: total number of chans for asio driver does not match audioformat"},
      {"no ranges", [] {
         // An empty list of ranges is refused and not read as all channels.
         auto s = Asio(L"One", {});
         s.format = AudioFormat(AudioCodecType::PCM32Float, 48000, 2);
         return s;
       }(),
       L"Cannot init: total number of chans for asio driver does not match audioformat"},
      {"a range backwards", [] {
         // Counted by last - first + 1 the ranges give -2 + 6 = 4 channels, against 2 in the
         // format.
         auto s = Asio(L"One", {{3, 0}, {0, 5}});
         s.format = AudioFormat(AudioCodecType::PCM32Float, 48000, 2);
         return s;
       }(),
       L"Cannot init: total number of chans for asio driver does not match audioformat"},
      {"another driver", Asio(L"Two", {{0, 1}}), L"Cannot init: asio driver is not Init"},
  };
  for (const auto& row : asioRows) {
    // A new device for each row, so that no row depends on the state an earlier one left behind.
    media::AudioCaptureDeviceAsio device;
    EXPECT_EQ(device.Init(row.settings).GetText(), row.text) << row.what;
    EXPECT_EQ(device.GetState(), AudioDeviceState::Created) << row.what;
  }
  // The refusal comes before the second driver is even created, and the count is still that of the
  // holder alone.
  EXPECT_EQ(two.record().created, 0);
  EXPECT_EQ(Wrapper().GetInitCount(), 1u);

  media::AudioCaptureDeviceAsio twice;
  // Two separate single channels make up a stereo stream, and they need not be the channels the
  // holder uses.
  ASSERT_TRUE(twice.Init(Asio(L"One", {{0, 0}, {3, 3}})).IsOk());
  EXPECT_EQ(twice.Init(Asio(L"One", {{0, 1}})).GetText(), L"Cannot init: state is not Created");
  EXPECT_EQ(twice.Start().GetText(), L"Cannot start: no data/buffer callback set");
  // It has no callback either, so this also shows that the missing Init is reported first.
  media::AudioCaptureDeviceAsio idle;
  EXPECT_EQ(idle.Start().GetText(), L"Cannot start: not initialized");
}

// The device answers with the same text as when another driver is loaded; the failed load itself
// shows only in the wrapper's log line.
TEST(AsioDevices, ADriverThatIsNotInstalled) {
  TestSupport::LogCapture log(TestSupport::LogCapture::Filters::kLift);
  media::AudioCaptureDeviceAsio device;
  EXPECT_EQ(device.Init(Asio(L"Nobody", {{0, 1}})).GetText(), L"Cannot init: asio driver is not Init");
  EXPECT_TRUE(log.WaitFor(L"AudioDeviceAsio: load driver failed"));
  EXPECT_FALSE(Wrapper().IsInitialized());
}

// A requested period of 0 takes the driver's preferred size, here 256. A size outside the limits
// is refused, not moved to the nearest limit.
TEST(AudioDeviceAsio, PeriodWithinTheDriversLimits) {
  FakeAsioConfig config = ByHand();
  config.minSize = 128;
  config.maxSize = 1024;
  config.preferredSize = 256;
  ScopedFakeAsio driver(L"Limits", config);
  TestSupport::LogCapture log(TestSupport::LogCapture::Filters::kLift);

  media::AudioCaptureDeviceAsio preferred;
  ASSERT_TRUE(preferred.Init(Asio(L"Limits", {{0, 1}}, 0)).IsOk());
  EXPECT_EQ(preferred.GetPeriodSizeSamples(), 256u);
  EXPECT_EQ(driver.record().bufferSize, 256);
  preferred.Deinit();

  // One value below the minimum of 128 and one above the maximum of 1024.
  for (uint32_t period : {64u, 2048u}) {
    media::AudioCaptureDeviceAsio device;
    EXPECT_EQ(device.Init(Asio(L"Limits", {{0, 1}}, period)).GetText(), L"Cannot init: asio driver is not Init");
    const std::wstring line = L"AudioDeviceAsio: Init Failed: _periodReqSizeSamples=" + std::to_wstring(period) +
                              L", minSize=128, maxSize=1024";
    EXPECT_TRUE(log.WaitFor(line)) << period;
    EXPECT_FALSE(Wrapper().IsInitialized());
    EXPECT_EQ(driver.record().driver.load(), nullptr);  // unloaded again
  }
}

// The driver reports a rate of 0 or 192000 and is set to 44100 instead. The stream asks for 44100
// as well, so no resampling is needed.
TEST(AudioDeviceAsio, ARateOutsideWhatItTakesBecomes44100) {
  for (double rate : {0.0, 192000.0}) {
    FakeAsioConfig config = ByHand();
    config.rate = rate;
    ScopedFakeAsio driver(L"Rateless", config);
    TestSupport::LogCapture log(TestSupport::LogCapture::Filters::kLift);
    media::AudioPlaybackDeviceAsio device;
    ASSERT_TRUE(device.Init(Asio(L"Rateless", {{0, 1}}, 480, 44100)).IsOk());
    EXPECT_EQ(driver.record().setRate.load(), 44100.0);
    EXPECT_EQ(device.GetSampleRate(), 44100u);
    EXPECT_FALSE(Wrapper().IsResampling());
    EXPECT_TRUE(log.WaitFor(L"AudioDeviceAsio: ASIO Init: Rateless; input channels: 8; output channels: 8; "
                            L"sample rate: 44100.000000"));
    EXPECT_TRUE(log.WaitFor(L"ASIO Start: Rateless"));
    // The device was never started, yet a stop is logged: the driver runs from Init on, and this
    // Deinit ends it.
    device.Deinit();
    EXPECT_TRUE(log.WaitFor(L"ASIO Stop: Rateless"));
    EXPECT_TRUE(log.WaitFor(L"ASIO Deinit: Rateless"));
  }
}

// Level in dB and frequency (from zero crossings) of one channel of
// interleaved samples.
struct Tone {
  // Remains when there are fewer than two frames, so that an empty recording fails a level check
  // and cannot pass by chance.
  double levelDb = -1000;
  double frequency = 0;
};

Tone Measure(const std::vector<float>& samples, uint32_t channels, uint32_t channel, uint32_t rate) {
  Tone tone;
  const size_t frames = samples.size() / channels;
  if (frames < 2) return tone;
  double sum = 0;
  int crossings = 0;
  for (size_t f = 0; f < frames; ++f) {
    const double v = samples[f * channels + channel];
    sum += v * v;
    // Zero counts as positive, so a sample of exactly 0 between a negative and a positive one
    // gives one crossing and not two.
    if (f > 0 && (samples[(f - 1) * channels + channel] < 0) != (v < 0)) ++crossings;
  }
  // Silence gives minus infinity here, which fails any comparison with an expected level.
  tone.levelDb = 10 * std::log10(sum / double(frames));
  tone.frequency = crossings / 2.0 / (double(frames) / rate);
  return tone;
}

// The parameter is the sample rate of the stream. The driver stays at 48000, so 48000 passes
// straight through and 16000 goes through the resamplers both ways.
class AsioLoopback : public ::testing::TestWithParam<uint32_t> {};

// A 1 kHz tone played through the loopback driver comes back at 1 kHz and
// at its level, also when the stream runs at another rate than the driver.
TEST_P(AsioLoopback, ToneComesBackAtItsFrequencyAndLevel) {
  const uint32_t streamRate = GetParam();
  ScopedFakeAsio driver(L"Loop", FastLoopback());
  media::AudioCaptureDeviceAsio capture;
  media::AudioPlaybackDeviceAsio playback;
  ASSERT_TRUE(playback.Init(Asio(L"Loop", {{2, 3}}, 480, streamRate)).IsOk());
  ASSERT_TRUE(capture.Init(Asio(L"Loop", {{2, 3}}, 480, streamRate)).IsOk());
  EXPECT_EQ(capture.GetSampleRate(), 48000u);
  EXPECT_EQ(playback.GetSampleRate(), 48000u);
  EXPECT_EQ(Wrapper().IsResampling(), streamRate != 48000);
  // The same stretch of time at the stream's rate: 480 * 16000 / 48000 = 160 frames.
  const uint32_t streamFrames = 480 * streamRate / 48000;
  EXPECT_EQ(Wrapper().GetStreamFrames(), streamFrames);

  const double amplitude = 0.5;  // -9.03 dB of full scale as mean power
  // Runs on from one callback to the next, so the tone has no jump where two periods meet.
  uint64_t phase = 0;
  std::atomic<unsigned long long> asked{0};
  playback.SetSourceCallback([&](unsigned char* data, unsigned long long bytes) {
    asked = bytes;
    auto* out = reinterpret_cast<float*>(data);
    // A frame is two floats, 8 bytes.
    for (size_t f = 0; f < bytes / 8; ++f, ++phase) {
      const float v = float(amplitude * std::sin(2 * M_PI * 1000.0 * double(phase) / streamRate));
      out[2 * f] = v;
      // The second channel is inverted: its level and frequency are the same, but if the two were
      // mixed together they would cancel out and the level check would fail.
      out[2 * f + 1] = -v;
    }
    return bytes;
  });
  std::mutex mutex;
  std::vector<float> got;
  const size_t wanted = size_t(streamRate) / 2 * 2;  // half a second of stereo
  // At 16000 this is 160 * 2 * 20 = 6400 samples, 0.2 seconds. The number is even, so the cut
  // falls between frames and the channels keep their places.
  const size_t skip = size_t(streamFrames) * 2 * 20;  // start-up and the resamplers' delay
  capture.SetDataCallback([&](unsigned char* data, unsigned long long bytes) {
    // The callback grows the vector while WaitUntil reads its size, so both take the lock.
    std::lock_guard<std::mutex> lock(mutex);
    const auto* in = reinterpret_cast<const float*>(data);
    got.insert(got.end(), in, in + bytes / sizeof(float));
  });
  ASSERT_TRUE(playback.Start().IsOk());
  ASSERT_TRUE(capture.Start().IsOk());
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return got.size() >= skip + wanted;
  }));
  // The callbacks refer to locals that are destroyed before the devices, so both devices must be
  // stopped before the test ends.
  capture.Stop();
  playback.Stop();
  // One whole period at a time: 480 * 2 * 4 = 3840 bytes at 48000 and 160 * 2 * 4 = 1280 at 16000.
  EXPECT_EQ(asked.load(), streamFrames * 2 * sizeof(float));

  std::vector<float> steady;
  {
    std::lock_guard<std::mutex> lock(mutex);
    steady.assign(got.begin() + std::ptrdiff_t(skip), got.begin() + std::ptrdiff_t(skip + wanted));
  }
  const double expectedDb = 10 * std::log10(amplitude * amplitude / 2);
  for (uint32_t channel = 0; channel < 2; ++channel) {
    const Tone tone = Measure(steady, 2, channel, streamRate);
    EXPECT_NEAR(tone.levelDb, expectedDb, 0.5) << "channel " << channel;
    // One crossing more or less in half a second moves the result by 1 Hz, so the cut ends of the
    // recording stay well within the 10 allowed.
    EXPECT_NEAR(tone.frequency, 1000.0, 10.0) << "channel " << channel;
  }
}

INSTANTIATE_TEST_SUITE_P(StreamRates, AsioLoopback, ::testing::Values(48000u, 16000u));

// One half, 0 or 1, of a driver channel's double buffer, read as floats. Inputs and outputs are
// numbered separately from 0. Works only while the driver is loaded, since the record's driver
// pointer is null after the unload.
float* Floats(TestSupport::FakeAsioRecord& record, bool input, int32_t channel, int half) {
  return reinterpret_cast<float*>(record.driver.load()->Buffer(input, channel, half));
}

// Switched by hand: which driver channels are read and written, how two
// sources add up, what a channel of another sample type gets, and what
// happens while no device runs.
TEST(AudioDeviceAsio, ChannelsSourcesAndSilenceSwitchByHand) {
  FakeAsioConfig config = ByHand();
  config.inputs = 5;
  config.outputs = 5;
  // One type per channel, the five inputs first and then the five outputs, so output 4 is at index
  // 5 + 4.
  config.types.assign(10, media::kAsioFloat32Lsb);
  config.types[5 + 4] = media::kAsioInt32Msb;  // output 4
  ScopedFakeAsio driver(L"Manual", config);
  auto& record = driver.record();
  media::AudioCaptureDeviceAsio capture;
  media::AudioPlaybackDeviceAsio first;
  media::AudioPlaybackDeviceAsio second;
  ASSERT_TRUE(capture.Init(Asio(L"Manual", {{3, 3}, {0, 0}})).IsOk());
  ASSERT_TRUE(first.Init(Asio(L"Manual", {{2, 3}})).IsOk());
  ASSERT_TRUE(second.Init(Asio(L"Manual", {{2, 3}})).IsOk());
  // The last device's ranges are the wrapper's: outputs 2 and 3.
  const auto switchOnce = [&] { record.driver.load()->Switch(); };

  // Not running: outputs in range are silenced, no sink is called.
  for (int half = 0; half < 2; ++half)
    for (int32_t ch = 0; ch < 5; ++ch) std::fill_n(Floats(record, false, ch, half), 480, 0.75f);
  std::vector<float> captured;
  capture.SetDataCallback([&](unsigned char* data, unsigned long long bytes) {
    const auto* in = reinterpret_cast<const float*>(data);
    // Replaces the content, so the vector holds the last switch only.
    captured.assign(in, in + bytes / sizeof(float));
  });
  first.SetSourceCallback([](unsigned char* data, unsigned long long bytes) {
    auto* out = reinterpret_cast<float*>(data);
    // Odd samples belong to the second channel. All the values are sums of powers of two, so they
    // add up without rounding and can be compared exactly: 0.125 + 0.0625 = 0.1875 and 0.25 + 0.5
    // = 0.75.
    for (size_t i = 0; i < bytes / sizeof(float); ++i) out[i] = i % 2 ? 0.25f : 0.125f;
    return bytes;
  });
  second.SetSourceCallback([](unsigned char* data, unsigned long long bytes) {
    auto* out = reinterpret_cast<float*>(data);
    for (size_t i = 0; i < bytes / sizeof(float); ++i) out[i] = i % 2 ? 0.5f : 0.0625f;
    return bytes;
  });
  // Only the difference is checked, so calls made during Init do not matter.
  const int readyBefore = record.outputReadyCalls;
  switchOnce();
  EXPECT_TRUE(captured.empty());
  // The 0.75 put in beforehand is wiped on outputs 2 and 3 and survives on output 1, which lies
  // outside the ranges.
  EXPECT_EQ(Floats(record, false, 2, 0)[0], 0.0f);
  EXPECT_EQ(Floats(record, false, 3, 0)[479], 0.0f);
  EXPECT_EQ(Floats(record, false, 1, 0)[0], 0.75f);
  // The driver hears that the outputs are ready once per switch, even with no device running.
  EXPECT_EQ(record.outputReadyCalls, readyBefore + 1);

  // Running: input 0 is stream channel 0 and input 3 channel 1, whatever the
  // order of the ranges; the two sources add up on outputs 2 and 3; output 4
  // (big-endian integers) is out of range and left alone.
  ASSERT_TRUE(capture.Start().IsOk());
  ASSERT_TRUE(first.Start().IsOk());
  ASSERT_TRUE(second.Start().IsOk());
  // The value tells the input it came from: 0.01 is input 0 and 0.04 is input 3. Half 1 is filled
  // because the next switch reads it.
  for (int32_t ch = 0; ch < 5; ++ch) std::fill_n(Floats(record, true, ch, 1), 480, 0.01f * float(ch + 1));
  switchOnce();
  // 480 frames of two channels; samples 958 and 959 are the last frame.
  ASSERT_EQ(captured.size(), 960u);
  EXPECT_EQ(captured[0], 0.01f);
  EXPECT_EQ(captured[1], 0.04f);
  EXPECT_EQ(captured[958], 0.01f);
  EXPECT_EQ(captured[959], 0.04f);
  EXPECT_EQ(Floats(record, false, 2, 1)[0], 0.1875f);
  EXPECT_EQ(Floats(record, false, 3, 1)[479], 0.75f);
  EXPECT_EQ(Floats(record, false, 1, 1)[0], 0.75f);
  EXPECT_EQ(Floats(record, false, 4, 1)[0], 0.75f);
  // Counts frames and not samples, and the switch before Start added nothing.
  EXPECT_EQ(capture.GetSamplePosition(), 480u);
  EXPECT_EQ(first.GetSamplePosition(), 480u);

  // Every output in range, output 4 of another sample type is cleared but
  // still takes a stream channel: outputs 3 and 4 of stream channels 0, 1.
  Wrapper().SetOutputChannelRanges({{3, 4}});
  switchOnce();
  // As the first output in range, output 3 now carries stream channel 0; in the switch before it
  // carried channel 1.
  EXPECT_EQ(Floats(record, false, 3, 0)[0], 0.1875f);
  // Compared as bits, because the samples of this channel are not floats.
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(Floats(record, false, 4, 0))[0], 0u);

  // A source that gives nothing on its first call leaves silence, not the
  // audio of the switch before.
  second.Stop();
  first.SetSourceCallback([](unsigned char*, unsigned long long) { return 0ull; });
  // Started afresh, so that the switch below is the new source's first call.
  first.Stop();
  ASSERT_TRUE(first.Start().IsOk());
  switchOnce();
  EXPECT_EQ(first.GetState(), AudioDeviceState::Draining);
  // This half last held the sum of both sources, so the 0 shows that it was cleared in this
  // switch.
  EXPECT_EQ(Floats(record, false, 3, 1)[0], 0.0f);
  first.Deinit();
  second.Deinit();
  capture.Deinit();
  EXPECT_FALSE(Wrapper().IsInitialized());
}

// A key of -1 asks for a new one, a key in use replaces its entry and comes back unchanged, and an
// unknown key is refused with -1. A new key must not be the number of entries, which can still be
// in use after a removal.
TEST(AudioDeviceAsio, KeysStayUnique) {
  media::AudioDeviceAsio& wrapper = Wrapper();
  auto sink = [](unsigned char*, unsigned long long) {};
  const int a = wrapper.SetCaptureSink(sink, -1);
  const int b = wrapper.SetCaptureSink(sink, -1);
  const int c = wrapper.SetCaptureSink(sink, -1);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(c, b + 1);
  wrapper.RemoveCaptureSink(a);
  const int d = wrapper.SetCaptureSink(sink, -1);  // two entries: key 2 would be taken
  EXPECT_NE(d, b);
  EXPECT_NE(d, c);
  EXPECT_EQ(wrapper.SetCaptureSink(sink, c), c);
  EXPECT_EQ(wrapper.SetCaptureSink(sink, d + 100), -1);
  for (int key : {b, c, d}) wrapper.RemoveCaptureSink(key);
  auto source = [](unsigned char*, unsigned long long bytes) { return bytes; };
  EXPECT_EQ(wrapper.SetPlaybackSource(source, 7), -1);
  const int s = wrapper.SetPlaybackSource(source, -1);
  EXPECT_EQ(wrapper.SetPlaybackSource(source, s), s);
  // The wrapper outlives the test, and a later test expects the lowest playback key, 0, to be
  // free.
  wrapper.RemovePlaybackSource(s);
}

TEST(AudioDeviceAsio, MessagesAndSampleTypeNames) {
  const struct {
    // Selector 1 asks whether the selector given as the value is supported: it answers 1 for 2 and
    // 3, which have answers of their own, and 0 for 4, which answers 0. An unknown selector such
    // as 99 gets 0.
    int32_t selector, value, answer;
  } rows[] = {{1, 2, 1}, {1, 3, 1}, {1, 4, 0}, {1, 10, 1}, {1, 1, 0}, {2, 0, 2},
              {3, 0, 1}, {5, 0, 1}, {6, 0, 1}, {7, 0, 1}, {4, 0, 0}, {99, 0, 0}};
  for (const auto& row : rows)
    EXPECT_EQ(media::AudioDeviceAsio::AsioMessage(row.selector, row.value), row.answer)
        << row.selector << "/" << row.value;
  EXPECT_EQ(media::AsioSampleTypeName(19), L"ASIOSTFloat32LSB");
  EXPECT_EQ(media::AsioSampleTypeName(40), L"ASIOSTDSDInt8NER8");
  EXPECT_EQ(media::AsioSampleTypeName(5), L"");
}

// A source that gives less than it was asked for has reached its end. What it gave still counts,
// it is not asked again, and the device stays in Draining until Stop.
TEST(AsioPlayback, ASourceThatGivesHalfDrainsUntilStop) {
  ScopedFakeAsio driver(L"Drain", ByHand());
  media::AudioPlaybackDeviceAsio device;
  ASSERT_TRUE(device.Init(Asio(L"Drain", {{0, 1}})).IsOk());
  int calls = 0;
  device.SetSourceCallback([&](unsigned char*, unsigned long long bytes) {
    ++calls;
    return bytes / 2;
  });
  int drained = 0;
  device.SetDrainedCallback([&] { ++drained; });
  ASSERT_TRUE(device.Start().IsOk());
  driver.record().driver.load()->Switch();
  EXPECT_EQ(device.GetState(), AudioDeviceState::Draining);
  EXPECT_TRUE(device.IsStarted());
  // Half of the 3840 bytes asked for is 1920, which is 240 frames of 8 bytes.
  EXPECT_EQ(device.GetSamplePosition(), 240u);
  driver.record().driver.load()->Switch();
  EXPECT_EQ(calls, 1);
  // Two switches are not enough to bring the drained callback; the device is still waiting for
  // Stop.
  EXPECT_EQ(drained, 0);
  device.Stop();
  EXPECT_EQ(device.GetState(), AudioDeviceState::Initialized);
  EXPECT_FALSE(Wrapper().IsStarted());
  // Unregistered: a new source takes the lowest key again.
  const int key = Wrapper().SetPlaybackSource([](unsigned char*, unsigned long long b) { return b; }, -1);
  EXPECT_EQ(key, 0);
  Wrapper().RemovePlaybackSource(key);
  device.Deinit();
  EXPECT_FALSE(Wrapper().IsInitialized());
}

// With both callbacks set only the buffer callback is called, and it gets the block that the
// wrapper fills, not a copy.
TEST(AsioCapture, TheBufferCallbackWinsAndSeesTheWrappersBlock) {
  FakeAsioConfig config = ByHand();
  ScopedFakeAsio driver(L"Buffers", config);
  media::AudioCaptureDeviceAsio device;
  ASSERT_TRUE(device.Init(Asio(L"Buffers", {{0, 1}}, 480, 16000)).IsOk());
  int dataCalls = 0;
  std::vector<const uint8_t*> seen;
  device.SetDataCallback([&](unsigned char*, unsigned long long) { ++dataCalls; });
  device.SetBufferCallback([&](const media::AudioBufferPtr& buffer) {
    // Only the address is kept, for comparison; the same block is handed out again two switches
    // later.
    seen.push_back(buffer->GetData());
    // The driver's 480 frames at 48000 are 160 at the stream's 16000.
    EXPECT_EQ(buffer->GetSampleCount(), 160u);
    EXPECT_EQ(buffer->GetSampleRate(), 16000u);
  });
  ASSERT_TRUE(device.Start().IsOk());
  for (int i = 0; i < 4; ++i) driver.record().driver.load()->Switch();
  EXPECT_EQ(dataCalls, 0);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_NE(seen[0], seen[1]);  // the two halves of the wrapper's blocks, no copy
  EXPECT_EQ(seen[0], seen[2]);
  // Counted at the stream's rate, 4 * 160, and not at the driver's, which would be 4 * 480 = 1920.
  EXPECT_EQ(device.GetSamplePosition(), 640u);
  device.Deinit();
}

// The ASIO type gives the ASIO device for each direction. The four other types listed have no
// hardware device here and give null, so a caller must test the result.
TEST(HardwareDevices, CreationByDriverType) {
  EXPECT_NE(dynamic_cast<media::AudioCaptureDeviceAsio*>(
                media::CreateHardwareCaptureDevice(media::AudioDriverType::ASIO).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<media::AudioPlaybackDeviceAsio*>(
                media::CreateHardwarePlaybackDevice(media::AudioDriverType::ASIO).get()),
            nullptr);
  for (auto type : {media::AudioDriverType::Ambrelink, media::AudioDriverType::Router,
                    media::AudioDriverType::Emulation, media::AudioDriverType::NullDevice}) {
    EXPECT_EQ(media::CreateHardwareCaptureDevice(type), nullptr);
    EXPECT_EQ(media::CreateHardwarePlaybackDevice(type), nullptr);
  }
}

}  // namespace
