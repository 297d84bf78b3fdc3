// The shared connection of an Ambrelink unit with a stand-in unit that runs
// its own audio thread: sharing by the two faces, start and stop counts, the
// block sizes of the start parameters, the hand-over of blocks, teardown
// during delivery; and the channel selection of a face.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../../subm_common/tests/support/LogCapture.h"
#include "TestAmbrelinkUnit.h"
#include "audiodevs/AudioDriverTable.h"
#include "audiodevs/ambrelink/AudioChannelSelection.h"
#include "audiodevs/ambrelink/AudioDeviceAmbrelink.h"

namespace {

using media::AudioDeviceState;
using TestSupport::AmbrelinkUnitRecord;

// A face whose state is set by the test itself, after its calls to the connection, in place of a
// real device object. The members are atomic because the unit's audio thread uses them while the
// test thread writes the state and polls the counters.
template <class Face>
class FaceBase : public Face {
 public:
  AudioDeviceState GetFaceState() override { return state; }
  std::atomic<AudioDeviceState> state{AudioDeviceState::Created};
  std::atomic<uint64_t> blocks{0};
  std::atomic<size_t> lastChannels{0};
};

class CaptureFace : public FaceBase<media::IAmbrelinkCaptureFace> {
 public:
  void PushDeviceData(const std::vector<float*>& channels, uint32_t frames) override {
    // A block never reaches a face that is not attached and Initialized or running.
    if (state == AudioDeviceState::Created) misdelivered = true;
    lastChannels = channels.size();
    lastFrames = frames;
    // Reads the last frame of unit channel 1, index 191 of a 192-frame block, so the far end of
    // the block is checked too. This needs at least one frame.
    lastSecond = channels.size() > 1 ? channels[1][frames - 1] : 0.0f;
    // Counted last, so that a test which has seen blocks above 0 finds the fields above already
    // filled.
    ++blocks;
  }
  std::atomic<bool> misdelivered{false};
  std::atomic<uint32_t> lastFrames{0};
  std::atomic<float> lastSecond{0.0f};
};

class PlaybackFace : public FaceBase<media::IAmbrelinkPlaybackFace> {
 public:
  void PullDeviceData(const std::vector<float*>& channels, uint32_t frames) override {
    if (state == AudioDeviceState::Created) misdelivered = true;
    for (size_t c = 0; c < channels.size(); ++c)
      for (uint32_t i = 0; i < frames; ++i) channels[c][i] = 0.25f * float(c);
    lastChannels = channels.size();
    ++blocks;
  }
  std::atomic<bool> misdelivered{false};
};

// Installs a unit factory that makes stand-in units (unit type 7 makes none).
class UnitFactory {
 public:
  // A unit has two channels per input or output, so the defaults give 4 capture and 2 playback
  // channels. Declare the factory before the connection, so that it is destroyed after it.
  explicit UnitFactory(int inputs = 2, int outputs = 1) : replacement_(Hooks(inputs, outputs)) {}
  std::shared_ptr<AmbrelinkUnitRecord> record = std::make_shared<AmbrelinkUnitRecord>();

 private:
  media::AmbrelinkHooks Hooks(int inputs, int outputs) {
    media::AmbrelinkHooks hooks;
    // The hook captures this and reads record when it is called, so the factory must stay at its
    // address while the hook is installed. Each unit shares ownership of the record, which keeps
    // the counters readable after the unit is gone.
    hooks.createDevice = [this, inputs, outputs](int32_t unitType, Network::INetManager*,
                                                  Network::INetManager*) -> std::unique_ptr<Ambrelink::IDevice> {
      if (unitType == 7) return nullptr;
      return std::make_unique<TestSupport::TestAmbrelinkUnit>(record, unitType, L"Unit-1", inputs, outputs);
    };
    return hooks;
  }
  // Declared after record, so it is constructed after it and destroyed before it.
  media::AudioDriverTable::AmbrelinkReplacement replacement_;
};

Ambrelink::DeviceInfoEx UnitInfo(int32_t unitType = 1) {
  Ambrelink::DeviceInfoEx info;
  info.unitType = unitType;
  info.unitId = L"Unit-1";
  info.deviceAddress = Network::SockAddr(L"127.0.0.7", 15001);
  info.localAddress = Network::SockAddr(L"127.0.0.5", 15001);
  return info;
}

// The default sizes are 15 and 5 blocks of 192 frames. A local port of 0 leaves the choice of port
// to the connection, and a second port of 0 makes it the first port plus 2.
media::AudioDeviceInitSettingsAmbrelink Settings(uint32_t buffer = 2880, uint32_t period = 960,
                                                 uint16_t localPort = 0, uint16_t localPort2 = 0) {
  media::AudioDeviceInitSettingsAmbrelink settings;
  settings.name = L"Unit-1";
  settings.bufferSizeSamples = buffer;
  settings.periodReqSizeSamples = period;
  settings.localPort = localPort;
  settings.localPort2 = localPort2;
  return settings;
}

// Polls about every millisecond and gives up after 10 seconds, so a block that never comes fails
// the test instead of hanging it. The predicate runs on the test thread and must take any lock it
// needs itself.
template <class Predicate>
bool WaitUntil(Predicate predicate) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Sizes in samples become counts of 192-frame blocks, rounded up. The delay is at least 2, and a
// queue not above delay + 1 becomes delay + 2. For 600/576 the delay is 576 / 192 = 3 and the
// queue rounds up to 4, which is not above 3 + 1, so it becomes 5.
TEST(AudioDeviceAmbrelink, StartParametersFromTheSettings) {
  const struct {
    uint32_t buffer, period;
    uint16_t localPort, localPort2;
    int32_t unitType;
    uint32_t queue, delay;
    uint16_t devicePort;
  } rows[] = {
      {2880, 960, 40000, 0, 1, 15, 5, 5000},  // the 15 / 5 packets of 192-frame blocks
      {0, 0, 40000, 0, 0, 4, 2, 5000},        // at least 2, and the queue 2 above
      {193, 200, 40000, 41000, 2, 4, 2, 8000},
      {1920, 192, 40000, 0, 1, 10, 2, 5000},
      {600, 576, 40000, 0, 1, 5, 3, 5000},  // 4 is not above 3 + 1
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.buffer) + "/" + std::to_string(row.period));
    // A new factory per row starts the record's counters at 0, which the check for exactly one
    // destroyed unit relies on.
    UnitFactory factory;
    media::AudioDeviceAmbrelink connection(nullptr, nullptr);
    CaptureFace face;
    ErrInfo result =
        connection.InitCapture(Settings(row.buffer, row.period, row.localPort, row.localPort2), UnitInfo(row.unitType), &face);
    ASSERT_TRUE(result.IsOk()) << result.ToString();
    // The parameters can be read after InitCapture alone; no row starts the unit.
    const Ambrelink::DeviceStartParams params = connection.GetStartParams();
    EXPECT_EQ(params.recvQueueFrames, row.queue);
    EXPECT_EQ(params.recvDelayFrames, row.delay);
    // The second port wins when it is set, as with 41000; otherwise 40000 gives 40002.
    EXPECT_EQ(params.rtpBasePort, row.localPort2 ? row.localPort2 : row.localPort + 2);
    EXPECT_TRUE(params.ownPlaybackBuffers);
    // The device port follows the unit type and not the port in the unit's address: types 0 and 1
    // give 5000, type 2 gives 8000.
    EXPECT_EQ(factory.record->connect.devicePort, row.devicePort);
    EXPECT_EQ(factory.record->connect.localPort, row.localPort);
    EXPECT_EQ(factory.record->connect.deviceHost, L"127.0.0.7");
    EXPECT_EQ(factory.record->connect.localHost, L"127.0.0.5");
    EXPECT_EQ(connection.GetLocalAddress(), L"127.0.0.5");
    EXPECT_EQ(connection.GetPeriodSizeSamples(), 192u);
    EXPECT_EQ(connection.GetSampleRate(), 48000u);
    EXPECT_EQ(connection.GetCaptureChannels(), 4u);
    EXPECT_EQ(connection.GetPlaybackChannels(), 2u);
    face.state = AudioDeviceState::Initialized;
    connection.DeinitCapture();
    // Detaching the only face destroys the unit, and the values read through the connection fall
    // back to 0.
    EXPECT_FALSE(connection.HasDevice());
    EXPECT_EQ(connection.GetPeriodSizeSamples(), 0u);
    EXPECT_EQ(connection.GetStartParams().rtpBasePort, 0u);
    EXPECT_EQ(factory.record->destroyed, 1);
  }
}

TEST(AudioDeviceAmbrelink, RandomLocalPortAndItsSecondPort) {
  for (int i = 0; i < 20; ++i) {
    UnitFactory factory;
    media::AudioDeviceAmbrelink connection(nullptr, nullptr);
    CaptureFace face;
    ASSERT_TRUE(connection.InitCapture(Settings(), UnitInfo(), &face).IsOk());
    const uint16_t port = factory.record->connect.localPort;
    EXPECT_GE(port, 30000);
    // The bound is exclusive: the highest port is 37998, whose second port is 38000.
    EXPECT_LT(port, 30000 + 7999);
    EXPECT_EQ(connection.GetStartParams().rtpBasePort, port + 2);
    face.state = AudioDeviceState::Initialized;
    connection.DeinitCapture();
  }
}

TEST(AudioDeviceAmbrelink, BothFacesShareOneUnit) {
  UnitFactory factory;
  TestSupport::LogCapture log;
  media::AudioDeviceAmbrelink connection(nullptr, nullptr);
  CaptureFace capture;
  PlaybackFace playback;

  ErrInfo early = connection.StartCapture();
  EXPECT_EQ(early.GetText(), L"Ambrelink capture device must be initialized first");
  EXPECT_EQ(connection.StartPlayback().GetText(), L"Ambrelink playback device must be initialized first");

  ASSERT_TRUE(connection.InitCapture(Settings(), UnitInfo(), &capture).IsOk());
  capture.state = AudioDeviceState::Initialized;
  EXPECT_EQ(connection.InitCapture(Settings(), UnitInfo(), &capture).GetText(),
            L"Ambrelink device already initialized");
  auto other = Settings();
  other.name = L"Unit-2";
  EXPECT_EQ(connection.InitPlayback(other, UnitInfo(), &playback).GetText(),
            L"Init parameters playback/capture mismatch for Ambrelink device");
  // The refused InitPlayback must not have attached the face, so starting it still fails.
  EXPECT_EQ(connection.StartPlayback().GetText(), L"Ambrelink playback device must be initialized first");
  ASSERT_TRUE(connection.InitPlayback(Settings(), UnitInfo(), &playback).IsOk());
  playback.state = AudioDeviceState::Initialized;
  // Neither the repeated nor the mismatched Init, nor the second face, may have made or connected
  // another unit.
  EXPECT_EQ(factory.record->created, 1);
  EXPECT_EQ(factory.record->inits, 1);

  // Stopping a face that only is Initialized logs and touches nothing.
  connection.StopCapture();
  connection.StopPlayback();

  ASSERT_TRUE(connection.StartCapture().IsOk());
  capture.state = AudioDeviceState::Started;
  ASSERT_TRUE(connection.StartPlayback().IsOk());
  playback.state = AudioDeviceState::Started;
  // The second Start joins the running unit instead of starting it again.
  EXPECT_EQ(factory.record->starts, 1);
  ASSERT_TRUE(WaitUntil([&] { return capture.blocks > 0 && playback.blocks > 0; }));
  EXPECT_EQ(capture.lastChannels, 4u);
  EXPECT_EQ(capture.lastFrames, 192u);
  EXPECT_EQ(capture.lastSecond, 2.0f);  // unit channel 1 carries 2.0
  EXPECT_EQ(playback.lastChannels, 2u);
  // The unit stores the played samples after the exchange has returned, so a counted playback
  // block does not yet mean that they are in the record; hence the second wait.
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lock(factory.record->mutex);
    return factory.record->lastPlayback == std::vector<float>{0.0f, 0.25f};
  }));

  connection.StopCapture();  // the playback face still runs
  capture.state = AudioDeviceState::Initialized;
  EXPECT_EQ(factory.record->stops, 0);
  // Draining still counts as running. As capture has already stopped, this StopPlayback is the one
  // that must stop the unit.
  playback.state = AudioDeviceState::Draining;
  connection.StopPlayback();
  playback.state = AudioDeviceState::Initialized;
  EXPECT_EQ(factory.record->stops, 1);

  connection.DeinitCapture();
  capture.state = AudioDeviceState::Created;
  EXPECT_TRUE(connection.HasDevice());
  // A second Deinit of the same face only logs and must not take the unit away from the playback
  // face.
  connection.DeinitCapture();  // not attached any more
  connection.DeinitPlayback();
  playback.state = AudioDeviceState::Created;
  EXPECT_FALSE(connection.HasDevice());
  EXPECT_EQ(factory.record->deinits, 1);
  EXPECT_EQ(factory.record->destroyed, 1);
  EXPECT_FALSE(capture.misdelivered);
  EXPECT_FALSE(playback.misdelivered);

  ASSERT_TRUE(log.Flush(L"-- shared unit done --"));
  // Each message is expected once: two from the early Stop calls, the third from the repeated
  // DeinitCapture.
  EXPECT_EQ(log.Count(L"Ambrelink device not started"), 1u);
  EXPECT_EQ(log.Count(L"Ambrelink playback device not started"), 1u);
  EXPECT_EQ(log.Count(L"Ambrelink device not initialized"), 1u);
}

// Covers both ways an Init can fail: no unit is made at all, or a unit is made and its own Init
// fails. In the second case the unit must be destroyed at once, and the same connection must
// accept a later Init.
TEST(AudioDeviceAmbrelink, FailuresLeaveNoUnit) {
  UnitFactory factory;
  media::AudioDeviceAmbrelink connection(nullptr, nullptr);
  CaptureFace face;
  EXPECT_EQ(connection.InitCapture(Settings(), UnitInfo(7), &face).GetText(), L"Cannot create Ambrelink device");
  EXPECT_EQ(factory.record->created, 0);
  factory.record->failInit = true;
  EXPECT_EQ(connection.InitCapture(Settings(), UnitInfo(), &face).GetText(), L"Unit did not answer");
  EXPECT_FALSE(connection.HasDevice());
  EXPECT_EQ(factory.record->destroyed, 1);
  factory.record->failInit = false;
  EXPECT_TRUE(connection.InitCapture(Settings(), UnitInfo(), &face).IsOk());
  EXPECT_TRUE(connection.HasDevice());
  face.state = AudioDeviceState::Initialized;
  connection.DeinitCapture();
}

// Both faces are attached but only capture is started. Blocks of 160 frames instead of 192 must
// reach neither face, while a wrong number of capture channels holds back the capture face alone.
TEST(AudioDeviceAmbrelink, BlocksOfAnotherLengthOrWidthAreNotHandedOver) {
  UnitFactory factory;
  media::AudioDeviceAmbrelink connection(nullptr, nullptr);
  CaptureFace capture;
  PlaybackFace playback;
  ASSERT_TRUE(connection.InitCapture(Settings(), UnitInfo(), &capture).IsOk());
  capture.state = AudioDeviceState::Initialized;
  ASSERT_TRUE(connection.InitPlayback(Settings(), UnitInfo(), &playback).IsOk());
  playback.state = AudioDeviceState::Initialized;

  factory.record->deliverFrames = 160;
  ASSERT_TRUE(connection.StartCapture().IsOk());
  capture.state = AudioDeviceState::Started;
  // Waiting for more than 20 finished exchanges gives the zero counts below their meaning: blocks
  // were offered and held back.
  ASSERT_TRUE(WaitUntil([&] { return factory.record->exchanges > 20; }));
  EXPECT_EQ(capture.blocks, 0u);
  EXPECT_EQ(playback.blocks, 0u);

  // One pointer short. The unit's thread reads the channel count before the
  // frame count: the exchange in flight (and the one after) end first, so
  // that no exchange pairs the old channel count with the new length.
  factory.record->deliverCaptureChannels = 3;
  const uint64_t seen = factory.record->exchanges;
  ASSERT_TRUE(WaitUntil([&] { return factory.record->exchanges >= seen + 2; }));
  factory.record->deliverFrames = 0;
  // The playback face gets blocks although it was never started, since being attached and
  // Initialized is enough while the unit runs. Capture stays at 0, with 3 pointers for 4 channels.
  ASSERT_TRUE(WaitUntil([&] { return playback.blocks > 20; }));
  EXPECT_EQ(capture.blocks, 0u);

  connection.StopCapture();
  capture.state = AudioDeviceState::Initialized;
  connection.DeinitCapture();
  capture.state = AudioDeviceState::Created;
  connection.DeinitPlayback();
}

TEST(AudioDeviceAmbrelink, DestroyedWithAFaceAttachedTearsDown) {
  UnitFactory factory;
  TestSupport::LogCapture log;
  // Declared outside the block so that the face outlives the connection, whose destructor still
  // has to stop the audio thread that calls it.
  CaptureFace capture;
  {
    media::AudioDeviceAmbrelink connection(nullptr, nullptr);
    ASSERT_TRUE(connection.InitCapture(Settings(), UnitInfo(), &capture).IsOk());
    capture.state = AudioDeviceState::Initialized;
    ASSERT_TRUE(connection.StartCapture().IsOk());
    capture.state = AudioDeviceState::Started;
    ASSERT_TRUE(WaitUntil([&] { return capture.blocks > 0; }));
  }
  EXPECT_EQ(factory.record->destroyed, 1);
  ASSERT_TRUE(log.Flush(L"-- destroyed --"));
  EXPECT_EQ(log.Count(L"Destruct 'AudioDeviceAmbrelink' object with opened capture device"), 1u);
  EXPECT_EQ(log.Count(L"Ambrelink device not initialized"), 1u);  // it was still running
}

// Start, stop and teardown while the unit's audio thread delivers, with the
// faces changing state the way the device objects do; a Stop that waited for
// the audio thread under the data mutex would hang here.
TEST(AudioDeviceAmbrelink, ThousandCyclesDuringDeliveryNeverHang) {
  UnitFactory factory;
  media::AudioDeviceAmbrelink connection(nullptr, nullptr);
  CaptureFace capture;
  PlaybackFace playback;
  for (int cycle = 0; cycle < 1000; ++cycle) {
    ASSERT_TRUE(connection.InitCapture(Settings(), UnitInfo(), &capture).IsOk());
    capture.state = AudioDeviceState::Initialized;
    // Even cycles use both faces, odd ones capture alone. With both, playback starts the unit and
    // capture is detached while blocks still flow; with one, the unit goes away together with the
    // capture face.
    const bool both = cycle % 2 == 0;
    if (both) {
      ASSERT_TRUE(connection.InitPlayback(Settings(), UnitInfo(), &playback).IsOk());
      playback.state = AudioDeviceState::Initialized;
      ASSERT_TRUE(connection.StartPlayback().IsOk());
      playback.state = AudioDeviceState::Started;
    }
    ASSERT_TRUE(connection.StartCapture().IsOk());
    capture.state = AudioDeviceState::Started;
    // Just 10 of the cycles wait for a block, so most teardowns can also meet a thread that has
    // not finished its first exchange.
    if (cycle % 100 == 0) {
      ASSERT_TRUE(WaitUntil([&] { return capture.blocks > 0; }));
    }
    connection.StopCapture();
    capture.state = AudioDeviceState::Initialized;
    connection.DeinitCapture();
    // From here on a late block would set misdelivered, which is how the test notices a delivery
    // after DeinitCapture has returned.
    capture.state = AudioDeviceState::Created;
    if (both) {
      connection.StopPlayback();
      playback.state = AudioDeviceState::Initialized;
      connection.DeinitPlayback();
      playback.state = AudioDeviceState::Created;
    }
    // Reset while the face is detached, so that the next wait sees a block of its own cycle and
    // not an old count.
    capture.blocks = 0;
  }
  EXPECT_EQ(factory.record->created, 1000);
  EXPECT_EQ(factory.record->destroyed, 1000);
  // One start and one stop per cycle, also in the 500 cycles where two faces share the unit.
  EXPECT_EQ(factory.record->starts, 1000);
  EXPECT_EQ(factory.record->stops, 1000);
  EXPECT_FALSE(capture.misdelivered);
  EXPECT_FALSE(playback.misdelivered);
}

// Ranges include both ends, and channel n becomes bit n: {0, 0} and {5, 6} give 1 + 32 + 64 =
// 0x61. The distinct channels named must suffice for the count asked for, so {2, 2} given twice
// fails for 2 channels. Without ranges the lowest channels are taken. The mask has 32 bits, which
// rules out a count of 33 and channel 32.
TEST(AudioChannelSelection, Build) {
  using Ranges = std::vector<media::AudioChannelRange>;
  const struct {
    const char* what;
    uint32_t channels, unitChannels;
    Ranges ranges;
    bool ok;
    uint32_t mask;
  } rows[] = {
      {"lowest channels", 2, 8, {}, true, 0x3},
      {"one range", 2, 8, {{2, 3}}, true, 0xC},
      {"a channel twice", 2, 8, {{2, 2}, {2, 2}}, false, 0},
      {"beyond the unit", 2, 8, {{7, 8}}, false, 0},
      {"two ranges", 3, 8, {{0, 0}, {5, 6}}, true, 0x61},
      {"reversed range adds nothing", 1, 8, {{3, 1}, {4, 4}}, true, 0x10},
      {"too few", 3, 8, {{0, 1}}, false, 0},
      {"no channels", 0, 8, {}, false, 0},
      {"more than the unit", 9, 8, {}, false, 0},
      {"all 32", 32, 40, {}, true, 0xFFFFFFFF},
      {"33", 33, 40, {}, false, 0},
      {"channel 32", 1, 40, {{32, 32}}, false, 0},
      {"negative first adds nothing", 1, 8, {{-1, 2}}, false, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    media::AudioChannelSelection selection;
    selection.channels = row.channels;
    // Starts with bits that no row expects, so a failed Build has to clear the mask to 0 and a
    // successful one has to replace it rather than add to it.
    selection.mask = 0x5A5A;
    EXPECT_EQ(selection.Build(row.unitChannels, row.ranges), row.ok);
    EXPECT_EQ(selection.mask, row.mask);
  }
}

}  // namespace
