// The routers' data path runs without allocating once its scratch has
// grown (its own program: it replaces the allocation functions).

#include <gtest/gtest.h>

#include <vector>

#include "../../../subm_common/tests/support/CountingNew.h"
#include "TestRoutedDevices.h"
#include "audiodevs/routers/AudioRouter.h"

namespace {

using media::AudioRouterConfig;
using media::AudioRoutingDeviceInfo;
using TestSupport::RecordingCapture;
using TestSupport::TonePlayback;

// Connects a test device to each routing device that a playback and a capture router offer, then
// pushes blocks of 480 frames through both while allocations are counted. One pass runs before
// counting starts, so that the routers can grow their scratch memory.
AudioRouterConfig AllFlags() {
  AudioRouterConfig config;
  config.bypass = config.mono = config.stereo = true;
  return config;
}

TEST(AudioRouter, DataPathAllocatesNothingAfterWarmUp) {
  media::AudioPlaybackRouter playback(L"R", media::AudioRouterFormat{8, 48000, 480, 960}, AllFlags());
  media::AudioCaptureRouter capture(L"R", media::AudioRouterFormat{8, 48000, 480, 960}, AllFlags());
  std::vector<TonePlayback> players;
  std::vector<RecordingCapture> recorders;
  // The routers are handed pointers to the elements, so the vectors must not reallocate while
  // being filled: 20 has to cover the number of devices.
  players.reserve(20);
  recorders.reserve(20);
  playback.ForEachDevice([&](const media::AudioDeviceRef& ref) {
    AudioRoutingDeviceInfo info;
    ASSERT_TRUE(playback.GetRoutingDeviceInfo(ref.name, info).IsOk());
    players.emplace_back(info.channels, std::vector<float>(info.channels, 0.01f));
    ASSERT_TRUE(playback.InitDevice(&players.back(), info).IsOk());
  });
  capture.ForEachDevice([&](const media::AudioDeviceRef& ref) {
    AudioRoutingDeviceInfo info;
    ASSERT_TRUE(capture.GetRoutingDeviceInfo(ref.name, info).IsOk());
    recorders.emplace_back(info.channels);
    // Reserved for a full block of 8 channels, so that the recorder's own growth isn't counted
    // against the router.
    recorders.back().last.reserve(480 * 8);
    ASSERT_TRUE(capture.InitDevice(&recorders.back(), info).IsOk());
  });
  std::vector<float> buffer(480 * 8);
  playback.Mix(buffer.data(), 480);
  capture.Distribute(buffer.data(), 480);
  TestSupport::g_allocations = 0;
  TestSupport::g_countAllocations = true;
  for (int i = 0; i < 100; ++i) {
    // Cleared in each round, so the check at the end sees the result of a single Mix.
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    playback.Mix(buffer.data(), 480);
    capture.Distribute(buffer.data(), 480);
  }
  // Switched off before the checks, since the test framework may allocate by itself.
  TestSupport::g_countAllocations = false;
  EXPECT_EQ(TestSupport::g_allocations, 0);
  EXPECT_NEAR(buffer[0], 0.01f * 3, 1e-6);  // bypass, mono and stereo each play channel 1
}

}  // namespace
