// Routers and the routing driver with test devices: the offered devices and
// their names, Mix and Distribute through routes and gains, refused lengths, the
// state changes reported to the driver, and the loopback tick.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "audiodevs/routers/AudioRouter.h"
#include "audiodevs/routers/AudioRoutingDriver.h"
#include "TestRoutedDevices.h"

namespace {

using media::AudioChannelRoute;
using media::AudioDeviceState;
using media::AudioRouterConfig;
using media::AudioRouterFormat;
using media::AudioRoutingDeviceInfo;
using TestSupport::RecordingCapture;
using TestSupport::TonePlayback;

// Capture and playback routers are driven directly with small test devices, then through a routing
// driver that owns one of each. A device's info is looked up by name and given to InitDevice;
// after that Distribute hands real channels to capture devices, and Mix adds playback devices into
// a real buffer. A router sums its devices' states into one and reports changes through a callback
// that may refuse them. The driver follows both routers and, in loopback, carries playback to
// capture on its own clock thread, so the devices used there need locks or atomics.
AudioRouterFormat Format(uint32_t channels, uint32_t period = 480) { return {channels, 48000, period, 960}; }

// Turns on every kind of generated device, so a test can fetch any of them by name.
AudioRouterConfig AllFlags() {
  AudioRouterConfig config;
  config.bypass = config.mono = config.stereo = true;
  return config;
}

// Keeps the router's own order, which the tests compare exactly, and checks the type and driver of
// each ref on the way.
std::vector<std::wstring> OfferedNames(const media::AudioCaptureRouter& router) {
  std::vector<std::wstring> names;
  router.ForEachDevice([&names](const media::AudioDeviceRef& ref) {
    EXPECT_EQ(ref.type, media::AudioDeviceType::Capture);
    EXPECT_EQ(ref.driverType, media::AudioDriverType::Router);
    names.push_back(ref.name);
  });
  return names;
}

// Names count channels from 01 while routes count from 0, so stereo(03:04) must lead to real
// channels 2 and 3.
TEST(AudioRouter, OfferedDevicesAndTheirOrder) {
  const media::AudioCaptureRouter four(L"R", Format(4), AllFlags());
  EXPECT_EQ(OfferedNames(four), (std::vector<std::wstring>{L"R:bypass", L"R:mono(01)", L"R:mono(02)", L"R:mono(03)",
                                                            L"R:mono(04)", L"R:stereo(01:02)", L"R:stereo(03:04)"}));
  AudioRoutingDeviceInfo info;
  ASSERT_TRUE(four.GetRoutingDeviceInfo(L"R:stereo(03:04)", info).IsOk());
  EXPECT_EQ(info.channels, 2u);
  ASSERT_EQ(info.routes.size(), 2u);
  EXPECT_EQ(info.routes[0].virtualChannel, 0u);
  EXPECT_EQ(info.routes[0].realChannel, 2u);
  EXPECT_EQ(info.routes[1].realChannel, 3u);
  ASSERT_TRUE(four.GetRoutingDeviceInfo(L"R:bypass", info).IsOk());
  EXPECT_EQ(info.channels, 4u);
  EXPECT_EQ(info.routes.size(), 4u);
  EXPECT_EQ(four.GetRoutingDeviceInfo(L"R:mono(05)", info).GetText(), L"Device not found");

  // Stereo devices take channels in pairs that don't overlap: with three channels the third has no
  // partner, and with one there is no pair.
  EXPECT_EQ(OfferedNames(media::AudioCaptureRouter(L"R", Format(3), AllFlags())),
            (std::vector<std::wstring>{L"R:bypass", L"R:mono(01)", L"R:mono(02)", L"R:mono(03)", L"R:stereo(01:02)"}));
  EXPECT_EQ(OfferedNames(media::AudioCaptureRouter(L"R", Format(1), AllFlags())),
            (std::vector<std::wstring>{L"R:bypass", L"R:mono(01)"}));
  // With zero channels the pair count must come out as none; an unsigned count less one would wrap
  // round to a huge number.
  AudioRouterConfig stereoOnly;
  stereoOnly.stereo = true;
  EXPECT_TRUE(OfferedNames(media::AudioCaptureRouter(L"R", Format(0), stereoOnly)).empty());

  // A configured device of a generated name replaces it.
  AudioRouterConfig custom = AllFlags();
  // The route reads as virtual channel 0, real channel 3, gain 0.5, for a device of one channel.
  // The generated device of this name would take real channel 0, so the checks below can tell the
  // two apart.
  custom.devices.push_back({L"R:mono(01)", {{0, 3, 0.5f}}, 1});
  const media::AudioCaptureRouter replaced(L"R", Format(4), custom);
  ASSERT_TRUE(replaced.GetRoutingDeviceInfo(L"R:mono(01)", info).IsOk());
  ASSERT_EQ(info.routes.size(), 1u);
  EXPECT_EQ(info.routes[0].realChannel, 3u);
  EXPECT_EQ(info.routes[0].gain, 0.5f);
}

TEST(AudioRouter, SplitThroughRoutesAndGains) {
  AudioRouterConfig config = AllFlags();
  config.devices.push_back({L"R:mix", {{0, 0, 0.5f}, {0, 3, 0.25f}}, 1});
  // This route targets virtual channel 2 of a device that has only channels 0 and 1. Init still
  // succeeds, and the route is left out when samples are copied.
  config.devices.push_back({L"R:broken", {{2, 0, 1.0f}}, 2});
  media::AudioCaptureRouter router(L"R", Format(4, 4), config);
  // A failed ASSERT here leaves only the lambda; the test body goes on.
  auto init = [&router](RecordingCapture& device, const wchar_t* name) {
    AudioRoutingDeviceInfo info;
    ASSERT_TRUE(router.GetRoutingDeviceInfo(name, info).IsOk());
    ASSERT_TRUE(router.InitDevice(&device, info).IsOk());
  };
  RecordingCapture stereo34(2), mix(1), broken(2), bypass(4);
  init(stereo34, L"R:stereo(03:04)");
  init(mix, L"R:mix");
  init(broken, L"R:broken");
  init(bypass, L"R:bypass");

  // The tens give the channel and the units the frame: channel index 2 in frame 3 holds 33, so a
  // misplaced sample shows where it came from.
  std::vector<float> real(4 * 4);
  for (uint32_t f = 0; f < 4; ++f)
    for (uint32_t c = 0; c < 4; ++c) real[f * 4 + c] = float(10 * (c + 1) + f);
  EXPECT_TRUE(router.Distribute(real.data(), 4));
  ASSERT_EQ(stereo34.last.size(), 8u);
  EXPECT_EQ(stereo34.last[0], 30.0f);  // real channel 3 (index 2)
  EXPECT_EQ(stereo34.last[1], 40.0f);
  // Sample 7 is the right side of frame 3, taken from channel index 3: 40 + 3.
  EXPECT_EQ(stereo34.last[7], 43.0f);
  ASSERT_EQ(mix.last.size(), 4u);
  // Two routes into one virtual channel add up: frame 1 gives 11 x 0.5 + 41 x 0.25 = 15.75.
  EXPECT_FLOAT_EQ(mix.last[1], 11.0f * 0.5f + 41.0f * 0.25f);
  EXPECT_EQ(broken.last, std::vector<float>(8, 0.0f));  // silence
  EXPECT_EQ(bypass.last, real);

  // Another length is refused and delivers nothing.
  stereo34.blocks = 0;
  // The router was made for a period of 4 frames, so 3 is refused before any device is called.
  EXPECT_FALSE(router.Distribute(real.data(), 3));
  EXPECT_EQ(stereo34.blocks, 0);
  // Nobody running: false.
  stereo34.running = mix.running = broken.running = bypass.running = false;
  EXPECT_FALSE(router.Distribute(real.data(), 4));
}

// Each source plays a constant value, so every sum can be worked out by hand. The values are exact
// binary fractions, which allows comparing floats with plain equality.
TEST(AudioRouter, MixThroughRoutesAndGains) {
  AudioRouterConfig config = AllFlags();
  config.devices.push_back({L"R:broken", {{2, 0, 1.0f}}, 2});
  config.devices.push_back({L"R:half", {{0, 0, 0.5f}}, 1});
  media::AudioPlaybackRouter router(L"R", Format(4, 480), config);
  auto init = [&router](TonePlayback& device, const wchar_t* name) {
    AudioRoutingDeviceInfo info;
    ASSERT_TRUE(router.GetRoutingDeviceInfo(name, info).IsOk());
    ASSERT_TRUE(router.InitDevice(&device, info).IsOk());
  };
  TonePlayback mono2(1, {1.0f}), broken(2, {7.0f, 7.0f}), half(1, {2.0f}), stereo12(2, {0.125f, 0.25f});
  init(mono2, L"R:mono(02)");
  init(broken, L"R:broken");
  init(half, L"R:half");
  init(stereo12, L"R:stereo(01:02)");
  half.limit = 100;  // gives only part of the period

  // The 0.5 already in the buffer must survive in every sum: Mix adds to what is there, so
  // clearing is up to the caller.
  std::vector<float> buffer(480 * 4, 0.5f);  // not cleared by Mix
  const std::vector<float> before = buffer;
  EXPECT_FALSE(router.Mix(buffer.data(), 160));
  EXPECT_EQ(buffer, before);
  // The refusal comes before any pull, so no source loses samples to a call that mixes nothing.
  EXPECT_EQ(mono2.pulls, 0);

  EXPECT_TRUE(router.Mix(buffer.data(), 480));
  // The half device plays 2.0 at gain 0.5, so this is 0.5 + 0.125 + 1.0 = 1.625.
  EXPECT_EQ(buffer[0], 0.5f + 0.125f + 1.0f);      // stereo left and half
  EXPECT_EQ(buffer[1], 0.5f + 0.25f + 1.0f);       // stereo right and mono 02
  EXPECT_EQ(buffer[2], 0.5f);                      // nothing routed: the broken device adds nothing
  EXPECT_EQ(buffer[3], 0.5f);
  // Frames 0 to 99 came from the half device; frame 100 is the first without it.
  EXPECT_EQ(buffer[100 * 4 + 0], 0.5f + 0.125f);   // half stopped after 100 frames
  EXPECT_EQ(buffer[479 * 4 + 1], 0.5f + 0.25f + 1.0f);

  mono2.running = broken.running = half.running = stereo12.running = false;
  EXPECT_FALSE(router.Mix(buffer.data(), 480));
}

// The router's state is the highest among its devices, and the callback runs only when that
// changes. A refused step up is undone, so the same call can be tried again.
TEST(AudioRouter, StateCallbacksFollowTheAggregateState) {
  media::AudioCaptureRouter router(L"R", Format(2), AllFlags());
  std::vector<AudioDeviceState> calls;
  bool failNext = false;
  // The refusal works once, and the call is logged before it, so a refused attempt and its retry
  // both appear in the list.
  router.SetStateCallback([&](AudioDeviceState state) {
    calls.push_back(state);
    ERRINFO(ei);
    if (failNext) {
      failNext = false;
      return ei.SetAppError(L"real device refused");
    }
    return ei;
  });
  AudioRoutingDeviceInfo left, right;
  ASSERT_TRUE(router.GetRoutingDeviceInfo(L"R:mono(01)", left).IsOk());
  ASSERT_TRUE(router.GetRoutingDeviceInfo(L"R:mono(02)", right).IsOk());
  RecordingCapture a(1), b(1);

  EXPECT_EQ(router.StartDevice(&a).GetText(), L"Device not found");
  failNext = true;
  EXPECT_EQ(router.InitDevice(&a, left).GetText(), L"real device refused");
  EXPECT_EQ(router.GetState(), AudioDeviceState::Created);  // every device forgotten
  ASSERT_TRUE(router.InitDevice(&a, left).IsOk());           // tried again
  EXPECT_EQ(calls, (std::vector<AudioDeviceState>{AudioDeviceState::Initialized, AudioDeviceState::Initialized}));
  calls.clear();
  // The router is already Initialized, so a second device causes no callback, nor does
  // initialising the same one twice.
  ASSERT_TRUE(router.InitDevice(&b, right).IsOk());
  ASSERT_TRUE(router.InitDevice(&b, right).IsOk());
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(router.GetState(), AudioDeviceState::Initialized);

  failNext = true;
  EXPECT_EQ(router.StartDevice(&a).GetText(), L"real device refused");
  EXPECT_EQ(router.GetState(), AudioDeviceState::Initialized);  // the mark is cleared again
  ASSERT_TRUE(router.StartDevice(&a).IsOk());
  ASSERT_TRUE(router.StartDevice(&b).IsOk());
  ASSERT_TRUE(router.StartDevice(&b).IsOk());
  // These two entries are the refused start and its retry; the second device and its repeated
  // start add none.
  EXPECT_EQ(calls, (std::vector<AudioDeviceState>{AudioDeviceState::Started, AudioDeviceState::Started}));
  calls.clear();

  // One device still runs, so nothing is reported until the other stops as well. A second stop of
  // the same device is silent.
  router.StopDevice(&a);
  EXPECT_TRUE(calls.empty());
  router.StopDevice(&b);
  router.StopDevice(&b);
  EXPECT_EQ(calls, (std::vector<AudioDeviceState>{AudioDeviceState::Initialized}));
  router.RemoveDevice(&a);
  router.RemoveDevice(&b);
  router.RemoveDevice(&b);
  // The list was not cleared after the stops, so Initialized is still in front. Created follows
  // once, when the last device goes, and the repeated removal adds nothing.
  EXPECT_EQ(calls, (std::vector<AudioDeviceState>{AudioDeviceState::Initialized, AudioDeviceState::Created}));
  EXPECT_EQ(router.GetState(), AudioDeviceState::Created);
}

// A period of 480 frames at 48000 Hz is 10 ms, and the buffer holds two. Playback offers single
// channels while capture takes them all, so the recorder can see which real channel a player
// reached.
media::AudioRoutingSettings LoopSettings() {
  media::AudioRoutingSettings settings;
  settings.channels = 2;
  settings.sampleRate = 48000;
  settings.periodSizeSamples = 480;
  settings.bufferSizeSamples = 960;
  settings.routerName = L"Loop";
  settings.playback.mono = true;
  settings.capture.bypass = true;
  return settings;
}

// Devices for the loopback clock's thread: the test reads what they hold
// while the clock ticks.
struct ClockedRecorder : media::IRoutedCaptureDevice {
  bool Deliver(float* samples, uint32_t frames) override {
    std::lock_guard<std::mutex> lock(mutex);
    // The size assumes two channels, as in LoopSettings. The samples are copied because the driver
    // uses its buffer again for the next tick.
    last.assign(samples, samples + size_t(frames) * 2);
    ++blocks;
    return true;
  }
  // Returns a copy made under the lock, so the test can look at a block while the clock stores the
  // next one.
  std::vector<float> Last() {
    std::lock_guard<std::mutex> lock(mutex);
    return last;
  }
  int Blocks() {
    std::lock_guard<std::mutex> lock(mutex);
    return blocks;
  }
  std::mutex mutex;
  std::vector<float> last;
  int blocks = 0;
};

struct ClockedPlayer : media::IRoutedPlaybackDevice {
  // Writes one sample a frame, which suits only a mono device. Returning 0 adds nothing to the mix
  // while the device stays started in its router.
  uint32_t Pull(float* samples, uint32_t frames) override {
    if (!running) return 0;
    std::fill(samples, samples + frames, 0.5f);
    return frames;
  }
  std::atomic<bool> running{true};
};

// Polls every 2 ms and gives up after 20 seconds, so a clock that never ticks fails the test
// instead of hanging it. The predicate is tried before the deadline, so a condition that already
// holds returns at once.
template <class Predicate>
bool WaitUntil(Predicate predicate) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(AudioRoutingDriver, FollowsItsRoutersAndLoopsPlaybackToCapture) {
  // The devices outlive the driver, whose clock calls them.
  ClockedPlayer player;
  ClockedRecorder recorder;
  media::AudioRoutingDriver driver(LoopSettings());
  EXPECT_EQ(driver.GetState(), AudioDeviceState::Created);
  AudioRoutingDeviceInfo mono2, bypass;
  ASSERT_TRUE(driver.GetPlaybackRouter().GetRoutingDeviceInfo(L"Loop:mono(02)", mono2).IsOk());
  ASSERT_TRUE(driver.GetCaptureRouter().GetRoutingDeviceInfo(L"Loop:bypass", bypass).IsOk());

  ASSERT_TRUE(driver.GetCaptureRouter().InitDevice(&recorder, bypass).IsOk());
  EXPECT_EQ(driver.GetState(), AudioDeviceState::Initialized);
  // A tick made by hand while the driver is only Initialized must not reach the recorder.
  driver.OnSync(nullptr, 0, 0);  // not started: no tick
  EXPECT_EQ(recorder.Blocks(), 0);
  ASSERT_TRUE(driver.GetPlaybackRouter().InitDevice(&player, mono2).IsOk());
  // The recorder starts alone, so one running router is enough to start the driver. Its first
  // blocks may be silent, as the player joins later.
  ASSERT_TRUE(driver.GetCaptureRouter().StartDevice(&recorder).IsOk());
  EXPECT_EQ(driver.GetState(), AudioDeviceState::Started);
  ASSERT_TRUE(driver.GetPlaybackRouter().StartDevice(&player).IsOk());

  // The loopback clock ticks once a period.
  ASSERT_TRUE(WaitUntil([&] {
    // Size and value are checked on the same copy: 480 frames x 2 channels = 960, and the size
    // test comes first because no block may have arrived yet.
    const std::vector<float> last = recorder.Last();
    return last.size() == 960u && last[1] == 0.5f;
  }));
  const std::vector<float> block = recorder.Last();
  EXPECT_EQ(block[0], 0.0f);
  // Index 959 is the right side of frame 479, so the player filled the period to its end.
  EXPECT_EQ(block[959], 0.5f);  // mono 02 is real channel 2
  player.running = false;
  // The buffer is cleared each tick.
  ASSERT_TRUE(WaitUntil([&] { return recorder.Last()[1] == 0.0f; }));

  // The driver takes the higher state of its two routers, so it steps down only when both have,
  // first from Started and then from Initialized.
  driver.GetCaptureRouter().StopDevice(&recorder);
  EXPECT_EQ(driver.GetState(), AudioDeviceState::Started);  // the player still runs
  driver.GetPlaybackRouter().StopDevice(&player);
  EXPECT_EQ(driver.GetState(), AudioDeviceState::Initialized);
  driver.GetCaptureRouter().RemoveDevice(&recorder);
  EXPECT_EQ(driver.GetState(), AudioDeviceState::Initialized);
  driver.GetPlaybackRouter().RemoveDevice(&player);
  EXPECT_EQ(driver.GetState(), AudioDeviceState::Created);
}

// Each row makes one more setting valid than the row before, so the checks are met in turn:
// channels, rate, period, buffer. Creating the driver with such settings succeeds; the error comes
// out of the first InitDevice.
TEST(AudioRoutingDriver, SettingsThatCannotRunFailTheFirstDevice) {
  const struct {
    uint32_t channels, rate, period, buffer;
    const wchar_t* text;
  } rows[] = {
      {0, 0, 0, 0, L"Invalid number of channels"},
      {2, 0, 0, 0, L"Invalid sample rate"},
      {2, 48000, 0, 0, L"Invalid period size samples"},
      {2, 48000, 480, 0, L"Invalid buffer size samples"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    media::AudioRoutingSettings settings = LoopSettings();
    settings.channels = row.channels;
    settings.sampleRate = row.rate;
    settings.periodSizeSamples = row.period;
    settings.bufferSizeSamples = row.buffer;
    settings.capture.bypass = false;
    // A configured device is offered even with zero channels, so every row can look it up and get
    // as far as InitDevice.
    settings.capture.devices.push_back({L"Loop:one", {{0, 0, 1.0f}}, 1});
    media::AudioRoutingDriver driver(settings);
    AudioRoutingDeviceInfo info;
    ASSERT_TRUE(driver.GetCaptureRouter().GetRoutingDeviceInfo(L"Loop:one", info).IsOk());
    RecordingCapture device(1);
    EXPECT_EQ(driver.GetCaptureRouter().InitDevice(&device, info).GetText(), row.text);
    // After the refusal neither the driver nor the router may keep a trace of the device.
    EXPECT_EQ(driver.GetState(), AudioDeviceState::Created);
    EXPECT_EQ(driver.GetCaptureRouter().GetState(), AudioDeviceState::Created);
  }
}

}  // namespace
