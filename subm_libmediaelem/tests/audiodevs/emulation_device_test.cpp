// The emulated devices: the sine capture device ("Sinus") and the null
// playback device ("Null"), each paced by its own sync manager.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "../../../subm_common/tests/support/ThreadCpuClock.h"
#include "audiodevs/AudioSystem.h"
#include "audiodevs/emulation/AudioCaptureDeviceEmulation.h"
#include "audiodevs/emulation/AudioPlaybackDeviceEmulation.h"

namespace {

using media::AudioCodecType;
using media::AudioDeviceState;
using media::AudioFormat;

// Runs the emulated devices against real time. A test initialises a device, sets a callback,
// starts it and then polls with WaitUntil until the callback has counted enough periods; Stop or
// Deinit ends the run. The callbacks come from the device's own thread, so the counters they share
// with the test are atomic and the vectors sit behind a mutex. Stop drops the callbacks, so they
// must be set again before the next Start.
template <class Predicate>
bool WaitUntil(Predicate predicate, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!predicate()) {
    // The condition is tested before the deadline, so one that is already met passes even when the
    // thread was held up for longer than the limit.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Builds settings that carry their own tone. The period counts frames, not bytes: 480 at 48000 Hz
// lasts 10 ms.
media::AudioDeviceInitSettingsEmulation Emulation(AudioFormat format, uint32_t period, int32_t frequency = 1000,
                                                  double gainDb = 0.0) {
  media::AudioDeviceInitSettingsEmulation settings;
  settings.name = L"Sinus";
  settings.format = format;
  settings.periodReqSizeSamples = period;
  settings.sinGen = {frequency, gainDb};
  return settings;
}

TEST(AudioCaptureDeviceEmulation, RefusedSettingsLeaveItCreated) {
  media::AudioCaptureDeviceEmulation device(nullptr);
  const struct {
    media::AudioDeviceInitSettingsEmulation settings;
    const wchar_t* text;
  } rows[] = {
      {Emulation(AudioFormat(AudioCodecType::PCM16Fixed, 0, 2), 480), L"SampleFrequency=0"},
      {Emulation(AudioFormat(AudioCodecType::PCM16Fixed, 48000, 2), 480, 0), L"SinGenInfo.Frequency=0"},
      {Emulation(AudioFormat(AudioCodecType::PCM16Fixed, 48000, 2), 0), L"PeriodSizeSamples=0"},
  };
  // One device serves all rows, so a refused Init must leave it Created; otherwise the next row
  // would get the text about the wrong state and not its own.
  for (const auto& row : rows) {
    EXPECT_EQ(device.Init(row.settings).GetText(), row.text);
    EXPECT_EQ(device.GetState(), AudioDeviceState::Created);
  }
  // No callback is set here either, yet the answer names the state: Start looks at the state
  // before the callback.
  EXPECT_EQ(device.Start().GetText(), L"Cannot start: not initialized");
  ASSERT_TRUE(device.Init(Emulation(AudioFormat(AudioCodecType::PCM16Fixed, 48000, 2), 480)).IsOk());
  EXPECT_EQ(device.Init(Emulation(AudioFormat(AudioCodecType::PCM16Fixed, 48000, 2), 480)).GetText(),
            L"Cannot init: state is not Created");
  EXPECT_EQ(device.Start().GetText(), L"Cannot start: data callback not set");
  // Deinit must also bring back a device that was initialised but not started.
  device.Deinit();
  EXPECT_EQ(device.GetState(), AudioDeviceState::Created);
}

TEST(AudioCaptureDeviceEmulation, TicksOncePerPeriodAlsoWithoutACallback) {
  media::AudioCaptureDeviceEmulation device(nullptr);
  ASSERT_TRUE(device.Init(Emulation(AudioFormat(AudioCodecType::PCM16Fixed, 48000, 2), 480)).IsOk());
  std::mutex mutex;
  std::vector<uint64_t> positions;
  std::atomic<int> calls{0};
  device.SetBufferCallback([&](const media::AudioBufferPtr& buffer) {
    std::lock_guard<std::mutex> lock(mutex);
    // The timestamp counts samples from the start of the run, so the values collected are 0, 480,
    // 960 and so on.
    positions.push_back(uint64_t(buffer->GetTimestamp().GetCount()));
    EXPECT_EQ(buffer->GetSampleCount(), 480u);
    ++calls;
  });
  // Taken before Start, so the measured time can't come out shorter than the run itself.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(device.Start().IsOk());
  EXPECT_EQ(device.GetState(), AudioDeviceState::Started);
  ASSERT_TRUE(WaitUntil([&] { return calls >= 10; }));
  device.SetBufferCallback(nullptr);  // the clock goes on without one
  const uint64_t from = device.GetSamplePosition();
  ASSERT_TRUE(WaitUntil([&] { return device.GetSamplePosition() >= from + 48000; }));
  // 100 ticks a second: a second of audio takes at least about a second.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Only a lower limit is set: a busy machine may be late, but the position must not run ahead of
  // real time.
  EXPECT_GE(seconds, 1.0);
  device.Stop();
  EXPECT_EQ(device.GetState(), AudioDeviceState::Initialized);
  // The position moves by whole periods, so stopping must not leave a part of one behind.
  EXPECT_EQ(device.GetSamplePosition() % 480, 0u);
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Position i * 480 at index i proves that no period was skipped, repeated or delivered out of
    // order.
    for (size_t i = 0; i < positions.size(); ++i) EXPECT_EQ(positions[i], i * 480) << i;
  }
  // Stop dropped the callbacks.
  EXPECT_EQ(device.Start().GetText(), L"Cannot start: data callback not set");
}

TEST(AudioCaptureDeviceEmulation, DataCallbackBlocksAndPrecedence) {
  media::AudioCaptureDeviceEmulation device(nullptr);
  ASSERT_TRUE(device.Init(Emulation(AudioFormat(AudioCodecType::PCM16Fixed, 8000, 2), 160)).IsOk());
  std::atomic<int> dataCalls{0};
  std::atomic<unsigned long long> bytes{0};
  device.SetDataCallback([&](unsigned char*, unsigned long long size) {
    // The size is stored before the counter goes up, so once the test sees three calls a size is
    // there to check.
    bytes = size;
    ++dataCalls;
  });
  ASSERT_TRUE(device.Start().IsOk());
  ASSERT_TRUE(WaitUntil([&] { return dataCalls >= 3; }));
  // 160 frames of 2 channels at 2 bytes a sample give 640 bytes.
  EXPECT_EQ(bytes, 640u);
  device.Stop();

  std::atomic<int> bufferCalls{0};
  dataCalls = 0;
  // Both callbacks are set this time. The data callback from the first run is gone after Stop, so
  // it has to be given again.
  device.SetDataCallback([&](unsigned char*, unsigned long long) { ++dataCalls; });
  device.SetBufferCallback([&](const media::AudioBufferPtr&) { ++bufferCalls; });
  ASSERT_TRUE(device.Start().IsOk());
  ASSERT_TRUE(WaitUntil([&] { return bufferCalls >= 3; }));
  device.Deinit();
  // With both set, only the buffer callback is served. The count is read after Deinit, when the
  // run has ended.
  EXPECT_EQ(dataCalls, 0);
}

// Zero crossings and peak of one channel of interleaved floats.
void Measure(const std::vector<float>& samples, uint32_t channels, uint32_t rate, double& hz, double& peak) {
  int crossings = 0;
  peak = 0;
  const size_t frames = samples.size() / channels;
  for (size_t f = 0; f < frames; ++f) {
    const float v = samples[f * channels];
    peak = std::max(peak, double(std::fabs(v)));
    // Only the step from negative to non-negative counts, so a cycle adds one and not two. The
    // first frame has no predecessor and is skipped.
    if (f > 0 && samples[(f - 1) * channels] < 0 && v >= 0) ++crossings;
  }
  // Cycles times rate over frames: 1000 crossings in 48000 frames at 48000 Hz give 1000 Hz. The
  // frame count is the divisor, so the samples must not be empty.
  hz = double(crossings) * rate / double(frames);
}

TEST(AudioCaptureDeviceEmulation, DefaultsGiveAFullScaleKilohertz) {
  media::AudioSystem system;  // its default tone is 1000 Hz at 0 dB
  media::AudioCaptureDeviceEmulation device(&system);
  // Plain base settings have no emulation view, so the device has to take its tone from the audio
  // system it was given.
  media::AudioDeviceInitSettings plain;
  plain.format = AudioFormat(AudioCodecType::PCM32Float, 48000, 2);
  plain.periodReqSizeSamples = 480;
  ASSERT_TRUE(device.Init(plain).IsOk());
  EXPECT_EQ(device.GetSinGen().Frequency, 1000);
  std::mutex mutex;
  std::vector<float> samples;
  device.SetDataCallback([&](unsigned char* data, unsigned long long size) {
    std::lock_guard<std::mutex> lock(mutex);
    const float* f = reinterpret_cast<const float*>(data);
    // The size is in bytes: a period of 480 stereo float frames is 3840 bytes, which adds 960
    // values.
    samples.insert(samples.end(), f, f + size / sizeof(float));
  });
  ASSERT_TRUE(device.Start().IsOk());
  ASSERT_TRUE(WaitUntil([&] {
    // The callback may be growing the vector at this moment, so even reading its size needs the
    // lock.
    std::lock_guard<std::mutex> lock(mutex);
    return samples.size() >= 48000 * 2;
  }));
  // Deinit comes before the lock is taken. The callback locks the same mutex, so holding it here
  // could block a Deinit that waits for a running callback.
  device.Deinit();
  std::lock_guard<std::mutex> lock(mutex);
  // Cut to exactly one second, 48000 frames of 2 channels, since the last period may have gone
  // past it.
  samples.resize(48000 * 2);
  double hz, peak;
  Measure(samples, 2, 48000, hz, peak);
  // The tolerance allows for a crossing lost at either end of the second.
  EXPECT_NEAR(hz, 1000.0, 2.0);
  // A cycle has 48 samples, so for a tone starting at phase zero the twelfth step lands on the
  // crest.
  EXPECT_NEAR(peak, 1.0, 1e-3);
  for (size_t f = 0; f < 48000; ++f) ASSERT_EQ(samples[2 * f], samples[2 * f + 1]);

  // The audio system's own settings, when changed, give the tone of plain settings.
  media::AudioSystemSettings settings;
  settings.defaultSinGen = {440, -6.0};
  system.CreateRoutingDriver(settings);
  auto made = system.CreateCaptureDevice(media::AudioDriverType::Emulation);
  ASSERT_TRUE(made);
  // The same plain settings as before are used, so the change to 440 Hz can only come from the
  // system.
  ASSERT_TRUE(made->Init(plain).IsOk());
  // The factory hands out the general device type; the cast is valid because the Emulation driver
  // was asked for.
  EXPECT_EQ(static_cast<media::AudioCaptureDeviceEmulation*>(made.get())->GetSinGen().Frequency, 440);
}

TEST(AudioPlaybackDeviceEmulation, ConsumesOnePeriodPerTick) {
  media::AudioPlaybackDeviceEmulation device;
  media::AudioDeviceInitSettings settings;
  settings.format = AudioFormat(AudioCodecType::PCM16Fixed, 0, 2);
  // The period is still 0 here as well, so this text shows that the sample rate is checked first.
  EXPECT_EQ(device.Init(settings).GetText(), L"SampleFrequency=0");
  settings.format = AudioFormat(AudioCodecType::PCM16Fixed, 48000, 2);
  EXPECT_EQ(device.Init(settings).GetText(), L"PeriodSizeSamples=0");
  settings.periodReqSizeSamples = 160;
  ASSERT_TRUE(device.Init(settings).IsOk());
  EXPECT_EQ(device.Start().GetText(), L"Cannot start: source callback not set");
  std::atomic<int> calls{0};
  std::atomic<unsigned long long> asked{0};
  device.SetDataCallback([&](unsigned char*, unsigned long long size) -> unsigned long long {
    asked = size;
    ++calls;
    return 0;  // what it gives is not looked at
  });
  ASSERT_TRUE(device.Start().IsOk());
  ASSERT_TRUE(WaitUntil([&] { return calls >= 5; }));
  // 160 frames of 2 channels at 2 bytes: the callback is asked for 640 bytes, one full period.
  EXPECT_EQ(asked, 640u);
  EXPECT_EQ(device.GetState(), AudioDeviceState::Started);
  device.Stop();
  // The position can still be read after Stop. More than five ticks may have passed, hence the
  // lower limit.
  EXPECT_GE(device.GetSamplePosition(), 5u * 160);

  std::atomic<int> buffers{0};
  device.SetBufferCallback([&](const media::AudioBufferPtr& buffer) {
    EXPECT_EQ(buffer->GetDataSize(), 640u);
    // The second run counts from zero again: its buffers are stamped 0, 160, 320 and so on,
    // without going on from the first run's position.
    EXPECT_EQ(uint64_t(buffer->GetTimestamp().GetCount()), uint64_t(buffers) * 160);
    ++buffers;
  });
  ASSERT_TRUE(device.Start().IsOk());
  ASSERT_TRUE(WaitUntil([&] { return buffers >= 5; }));
  device.Deinit();
  EXPECT_EQ(device.GetState(), AudioDeviceState::Created);
}

// Between two periods the devices' clocks sleep: over a second of 100 ms
// periods each device's thread uses a few milliseconds of CPU (a wake-up
// costs up to about 200 us of CPU on a loaded virtual machine), where waking
// every 250 us costs a hundred milliseconds and more. The callbacks are
// dropped once they have named the threads, so that only the clocks are
// measured (under a sanitizer making the sine costs more than the ticks).
TEST(EmulatedDevices, ClocksSleepBetweenPeriods) {
  // At 8000 Hz a period of 800 frames lasts 100 ms, so the second measured below holds about ten
  // ticks.
  const AudioFormat format(AudioCodecType::PCM32Float, 8000, 1);
  media::AudioCaptureDeviceEmulation capture(nullptr);
  media::AudioPlaybackDeviceEmulation playback;
  constexpr uint32_t kPeriod = 800;
  ASSERT_TRUE(capture.Init(Emulation(format, kPeriod)).IsOk());
  media::AudioDeviceInitSettings playbackSettings;
  playbackSettings.format = format;
  playbackSettings.periodReqSizeSamples = kPeriod;
  ASSERT_TRUE(playback.Init(playbackSettings).IsOk());
  TestSupport::ThreadCpuClock captureClock, playbackClock;
  std::atomic<int> captured{0}, played{0};
  capture.SetDataCallback([&](unsigned char*, unsigned long long) {
    // A thread's CPU time can be followed only once the thread has named itself, and the callback
    // is where the test gets to run on it.
    captureClock.CaptureCurrentThread();
    ++captured;
  });
  playback.SetDataCallback([&](unsigned char*, unsigned long long size) -> unsigned long long {
    playbackClock.CaptureCurrentThread();
    ++played;
    return size;
  });
  ASSERT_TRUE(capture.Start().IsOk());
  ASSERT_TRUE(playback.Start().IsOk());
  ASSERT_TRUE(WaitUntil([&] { return captured >= 2 && played >= 2; }));
  capture.SetDataCallback(nullptr);  // the clocks go on without them
  playback.SetDataCallback(nullptr);
  const double captureBefore = captureClock.Seconds(), playbackBefore = playbackClock.Seconds();
  const uint64_t captureFrom = capture.GetSamplePosition(), playbackFrom = playback.GetSamplePosition();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // Read before Stop, while both threads are still running, so neither the stopping nor a finished
  // thread enters the figure.
  const double captureCpu = captureClock.Seconds() - captureBefore;
  const double playbackCpu = playbackClock.Seconds() - playbackBefore;
  // About ten periods fit into the second; asking for five leaves room for a late machine and
  // still shows that the low CPU use is not that of a halted clock.
  EXPECT_GE(capture.GetSamplePosition(), captureFrom + 5 * kPeriod);  // both went on meanwhile
  EXPECT_GE(playback.GetSamplePosition(), playbackFrom + 5 * kPeriod);
  capture.Stop();
  playback.Stop();
  // Ten wake-ups at 200 us cost about 2 ms, well under the limit, while waking every 250 us means
  // 4000 wake-ups a second.
  EXPECT_LT(captureCpu, 0.010);
  EXPECT_LT(playbackCpu, 0.010);
}

}  // namespace
