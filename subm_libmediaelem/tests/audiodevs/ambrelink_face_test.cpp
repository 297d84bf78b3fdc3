// The capture and playback devices of driver Ambrelink, made by the audio
// system over a stand-in unit on a loopback address that speaks the control
// protocol and RTP: Init and Start failures, the channel selection seen in
// the tones that reach the capture device, playback reaching the unit's
// chosen channels, draining, and a device destroyed while initialised.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "../../../subm_common/tests/support/FakeAmbrelinkUnit.h"
#include "audiodevs/AmbrelinkDeviceInfo.h"
#include "audiodevs/AudioDriverTable.h"
#include "audiodevs/AudioSystem.h"
#include "audiodevs/IAmbrelinkDevice.h"

namespace {

using namespace std::chrono_literals;
using media::AudioCodecType;
using media::AudioDeviceState;
using media::AudioDriverType;
using media::AudioFormat;
using TestSupport::FakeAmbrelinkUnit;

// Each test runs against a fake unit bound by the fixture, with hooks that make discovery report
// it and an audio system whose devices talk to it over local sockets. A device goes through Init,
// a callback, Start, Stop and Deinit. The callbacks fill data while the test waits, so what they
// share with it is atomic or under a mutex. Results are read at both ends: in the device's
// callbacks and in what the unit received. The use count kept per unit name shows whether a
// refused Init, a Deinit or a destruction let go of the unit.
constexpr uint16_t kControlPort = 5000;  // where the connection finds a KV140

// A KV140 stand-in with two inputs and two outputs on a loopback address of
// its own (port 5000 is fixed), found by the audio system's discovery.
class AmbrelinkFaceTest : public ::testing::Test {
 protected:
  // The order matters: the unit must be bound before discovery can report its address, and the
  // hooks must be in place before the audio system is made and asked for devices.
  void SetUp() override {
    // The process id and the random device both go into the seed, so test processes running side
    // by side tend to pick different addresses; the port is the same for all of them.
    std::mt19937 random(uint32_t(::getpid()) * 7919u + uint32_t(std::random_device()()));
    FakeAmbrelinkUnit::Answer answer;
    answer.unitId = L"unit-9";
    answer.unitType = L"KV140";
    answer.rtpPort = 0;
    answer.inputs = 2;
    answer.outputs = 2;
    FakeAmbrelinkUnit::Behaviour behaviour;
    behaviour.toneHz = 300.0;  // unit channel c carries 300 x (c + 1) Hz
    // Tries up to 20 addresses, since another process may hold the port on the one picked. Each
    // random part lies in 1 to 250, which avoids 0 and 255. The null check covers the first pass,
    // when no unit exists yet.
    for (int attempt = 0; attempt < 20 && !(unit_ && unit_->Bound()); ++attempt) {
      address_ = L"127.1." + std::to_wstring(random() % 250 + 1) + L"." + std::to_wstring(random() % 250 + 1);
      unit_ = std::make_unique<FakeAmbrelinkUnit>(address_.c_str(), kControlPort, answer, behaviour);
    }
    ASSERT_TRUE(unit_->Bound());

    media::AmbrelinkHooks hooks;
    // The hook reads address_ through this at every discovery, and clears the list first so that a
    // repeated search doesn't add the units twice.
    hooks.findActiveDevices = [this](std::vector<Ambrelink::DeviceInfoEx>& devices) {
      devices.clear();
      devices.push_back(Found(L"unit-9", 2, 2));
      devices.push_back(Found(L"mute", 0, 1));  // nothing to record
      devices.push_back(Found(L"deaf", 1, 0));  // nothing to play
      ErrInfo ok = ERRINFO_HERE();
      return ok;
    };
    // Only discovery is faked. The device comes from the library's own factory with the network
    // managers passed through, so the tests exercise real control and RTP traffic.
    hooks.createDevice = [](int32_t unitType, Network::INetManager* json, Network::INetManager* rtp) {
      return Ambrelink::CreateDevice(unitType, json, rtp);
    };
    replacement_ = std::make_unique<media::AudioDriverTable::AmbrelinkReplacement>(hooks);
    system_ = std::make_unique<media::AudioSystem>();
    std::vector<media::AudioDeviceRef> refs;
    // Called for its effect: it makes the system run discovery. The returned refs are not looked
    // at; the next line checks that the unit was found.
    system_->GetCaptureDevices(refs, {AudioDriverType::Ambrelink}, true);
    ASSERT_TRUE(system_->IsAmbrelinkPresent(L"unit-9"));
  }
  // Releases in reverse order of creation: the system goes while the hooks and the unit still
  // exist. Devices held by a test body are locals and are already destroyed by now.
  void TearDown() override {
    system_.reset();
    replacement_.reset();
    unit_.reset();
  }

  // Every entry carries the fake unit's address, so the entries differ only in id and in their
  // input and output counts.
  Ambrelink::DeviceInfoEx Found(const wchar_t* id, int32_t inputs, int32_t outputs) {
    Ambrelink::DeviceInfoEx info;
    info.unitType = 0;
    info.unitId = id;
    info.inputs = inputs;
    info.outputs = outputs;
    info.deviceAddress = Network::SockAddr(address_.c_str(), 15001);
    info.localAddress = Network::SockAddr(L"127.0.0.1", 15001);
    return info;
  }

  // Settings for `channels` of 32-bit float at `rate`, on free local ports.
  std::shared_ptr<media::AudioDeviceInitSettingsAmbrelink> Settings(uint32_t channels, uint32_t rate,
                                                                    std::vector<media::AudioChannelRange> ranges,
                                                                    AudioCodecType codec = AudioCodecType::PCM32Float) {
    auto settings = std::make_shared<media::AudioDeviceInitSettingsAmbrelink>();
    settings->name = L"unit-9";
    settings->format = AudioFormat(codec, rate, channels);
    // At 48000 Hz these are 40 ms of buffer and an 8 ms period. The period is only a request: the
    // tests expect the device to report 192 samples, not 384.
    settings->bufferSizeSamples = 1920;
    settings->periodReqSizeSamples = 384;
    settings->channels = std::move(ranges);
    // Asked for on each call instead of fixed, so no test depends on particular local ports being
    // free.
    const uint16_t base = FakeAmbrelinkUnit::FreeRtpBase(3);
    settings->localPort = uint16_t(base + 6);  // control, beside the RTP ports
    settings->localPort2 = base;
    return settings;
  }

  std::wstring address_;
  std::unique_ptr<FakeAmbrelinkUnit> unit_;
  std::unique_ptr<media::AudioDriverTable::AmbrelinkReplacement> replacement_;
  std::unique_ptr<media::AudioSystem> system_;
};

// All refusals hit the same two devices one after another, so a failed Init must leave the device
// fit for the next attempt and still not initialised, as the two Start calls at the end confirm.
TEST_F(AmbrelinkFaceTest, InitFailuresCloseTheUnit) {
  auto capture = system_->CreateCaptureDevice(AudioDriverType::Ambrelink);
  auto playback = system_->CreatePlaybackDevice(AudioDriverType::Ambrelink);
  ASSERT_TRUE(capture && playback);
  EXPECT_EQ(capture->GetState(), AudioDeviceState::Created);
  capture->Stop();  // nothing to stop
  capture->Deinit();
  EXPECT_EQ(capture->GetPeriodSizeSamples(), 0u);
  EXPECT_EQ(capture->GetSampleRate(), 0u);
  EXPECT_EQ(capture->GetSamplePosition(), 0u);

  // The name is a valid one, so the refusal can only come from the type of the settings struct.
  media::AudioDeviceInitSettings plain;
  plain.name = L"unit-9";
  EXPECT_EQ(capture->Init(plain).GetText(),
            L"Invalid init settings struct, must be AudioDeviceInitSettingsAmbrelink");
  auto unknown = Settings(2, 48000, {});
  unknown->name = L"nobody";
  EXPECT_EQ(capture->Init(*unknown).GetText(), L"Invalid Ambrelink device Name: nobody (cannot find device info)");
  auto mute = Settings(2, 48000, {});
  mute->name = L"mute";
  EXPECT_EQ(capture->Init(*mute).GetText(), L"This Ambrelink device cannot record");
  // The name was found this time, so a count of 0 shows that a refusal over missing inputs leaves
  // no use behind.
  EXPECT_EQ(system_->GetAmbrelinkUseCount(L"mute"), 0);
  auto deaf = Settings(2, 48000, {});
  deaf->name = L"deaf";
  EXPECT_EQ(playback->Init(*deaf).GetText(), L"This Ambrelink device cannot play");
  EXPECT_EQ(system_->GetAmbrelinkUseCount(L"deaf"), 0);
  EXPECT_EQ(system_->GetAmbrelinkOpenCount(), 0);
  EXPECT_EQ(capture->Start().GetText(), L"Ambrelink capture device not initialized");
  EXPECT_EQ(playback->Start().GetText(), L"Ambrelink playback device not initialized");
}

// Init accepts all of these settings and the mismatch shows only at Start. A failed Start must
// keep the device Initialized, so that Deinit still has a unit to release.
TEST_F(AmbrelinkFaceTest, StartChecksRateAndChannels) {
  const struct {
    const char* what;
    bool capture;
    uint32_t channels, rate;
    std::vector<media::AudioChannelRange> ranges;
    std::wstring error;
  } rows[] = {
      {"capture 44100 on 48000", true, 2, 44100, {}, L"Ambrelink device does not support requested sample frequency"},
      {"capture {3, 4} on 4 channels", true, 2, 48000, {{3, 4}},
       L"Number of channels mismatch for capture on Ambrelink device"},
      {"capture {0, 0} for stereo", true, 2, 48000, {{0, 0}},
       L"Number of channels mismatch for capture on Ambrelink device"},
      {"playback five channels", false, 5, 48000, {}, L"Number of channels mismatch for playback on Ambrelink device"},
  };
  // The unit's two stereo inputs give channels 0 to 3. Range {3, 4} therefore leaves only channel
  // 3 for a stereo format, {0, 0} gives one channel as well, and five playback channels exceed the
  // four available.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::unique_ptr<media::IAudioDevice> device;
    if (row.capture)
      device = system_->CreateCaptureDevice(AudioDriverType::Ambrelink);
    else
      device = system_->CreatePlaybackDevice(AudioDriverType::Ambrelink);
    ErrInfo init = device->Init(*Settings(row.channels, row.rate, row.ranges));
    ASSERT_TRUE(init.IsOk()) << init.ToString();
    EXPECT_EQ(device->GetState(), AudioDeviceState::Initialized);
    // Holds for the 44100 row too: the device reports the unit's rate, not the requested one.
    EXPECT_EQ(device->GetSampleRate(), 48000u);
    EXPECT_EQ(device->GetPeriodSizeSamples(), 192u);
    EXPECT_EQ(device->Start().GetText(), row.error);
    EXPECT_EQ(device->GetState(), AudioDeviceState::Initialized);
    device->Deinit();
    EXPECT_EQ(device->GetState(), AudioDeviceState::Created);
    // Checked in every round, so the next row begins with the unit released.
    EXPECT_EQ(system_->GetAmbrelinkUseCount(L"unit-9"), 0);
  }
}

// Captures one second of stereo through a face with the given ranges and
// returns the frequencies of its two channels.
std::pair<double, double> CaptureTones(media::IAudioCaptureDevice& capture, uint64_t& position) {
  // The callback refers to these locals, so the device has to be stopped before the function
  // returns.
  std::mutex mutex;
  std::vector<float> left, right;
  capture.SetDataCallback([&](unsigned char* data, unsigned long long bytes) {
    const float* samples = reinterpret_cast<const float*>(data);
    std::lock_guard<std::mutex> lock(mutex);
    // Samples are interleaved, two floats a frame: 192 frames are 1536 bytes or 384 floats. The i
    // + 1 bound keeps an odd last sample from being read as a pair.
    for (size_t i = 0; i + 1 < bytes / sizeof(float); i += 2) {
      left.push_back(samples[i]);
      right.push_back(samples[i + 1]);
    }
  });
  EXPECT_TRUE(capture.Start().IsOk());
  EXPECT_TRUE(capture.IsStarted());
  EXPECT_TRUE(FakeAmbrelinkUnit::WaitUntil([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return left.size() >= 48000;
  }));
  // Read before Stop, while the device still counts; the caller compares it with the 48000 frames
  // waited for.
  position = capture.GetSamplePosition();
  capture.Stop();
  EXPECT_EQ(capture.GetState(), AudioDeviceState::Initialized);
  std::lock_guard<std::mutex> lock(mutex);
  // Only the last half second is measured, which leaves out any silence from starting up.
  const std::vector<float> l(left.end() - 24000, left.end()), r(right.end() - 24000, right.end());
  return {FakeAmbrelinkUnit::ToneFrequency(l, 48000.0), FakeAmbrelinkUnit::ToneFrequency(r, 48000.0)};
}

// The frequency identifies the unit channel: range {2, 3} must give 300 x 3 = 900 Hz on the left
// and 300 x 4 = 1200 Hz on the right. Channels lie 300 Hz apart, so a tolerance of 3 Hz can't
// confuse two of them.
TEST_F(AmbrelinkFaceTest, CapturedTonesFollowTheChannelSelection) {
  const struct {
    const char* what;
    std::vector<media::AudioChannelRange> ranges;
    double left, right;
  } rows[] = {
      {"stereo on 4 channels: 0 and 1", {}, 300.0, 600.0},
      {"range {2, 3}", {{2, 3}}, 900.0, 1200.0},
      {"channels 3 and 0", {{0, 0}, {3, 3}}, 300.0, 1200.0},  // in channel order
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto capture = system_->CreateCaptureDevice(AudioDriverType::Ambrelink);
    ASSERT_TRUE(capture->Init(*Settings(2, 48000, row.ranges)).IsOk());
    uint64_t position = 0;
    const auto [left, right] = CaptureTones(*capture, position);
    EXPECT_NEAR(left, row.left, 3.0);
    EXPECT_NEAR(right, row.right, 3.0);
    EXPECT_GE(position, 48000u);
    // The position moves in whole periods of 192; 48000 is exactly 250 of them.
    EXPECT_EQ(position % 192, 0u);
    capture->Deinit();
  }
}

TEST_F(AmbrelinkFaceTest, PlaybackReachesTheChosenUnitChannels) {
  auto playback = system_->CreatePlaybackDevice(AudioDriverType::Ambrelink);
  auto capture = system_->CreateCaptureDevice(AudioDriverType::Ambrelink);
  // 16-bit interleaved stereo to unit channels 2 and 3 (the second output).
  ASSERT_TRUE(playback->Init(*Settings(2, 48000, {{2, 3}}, AudioCodecType::PCM16Fixed)).IsOk());
  std::atomic<uint64_t> asked{0};
  playback->SetSourceCallback([&](unsigned char* data, unsigned long long bytes) -> unsigned long long {
    auto* samples = reinterpret_cast<int16_t*>(data);
    // A stereo period of 192 frames is 768 bytes here, so bytes / 2 gives 384 samples of 16 bits.
    for (size_t i = 0; i + 1 < bytes / 2; i += 2) {
      samples[i] = 8192;     // 0.25
      samples[i + 1] = -16384;  // -0.5
    }
    ++asked;
    return bytes;
  });
  ASSERT_TRUE(playback->Start().IsOk());
  // The capture face on the same unit: starting and stopping it leaves the
  // unit running for the playback face.
  ASSERT_TRUE(capture->Init(*Settings(2, 48000, {})).IsOk());
  capture->SetDataCallback([](unsigned char*, unsigned long long) {});
  ASSERT_TRUE(capture->Start().IsOk());
  capture->Stop();
  // Counted after the capture face has stopped, so 50 further packets prove that its Stop did not
  // end the playback stream.
  const uint64_t before = unit_->GetReceived(1).packets;
  ASSERT_TRUE(FakeAmbrelinkUnit::WaitUntil([&] { return unit_->GetReceived(1).packets > before + 50; }));
  const FakeAmbrelinkUnit::Received second = unit_->GetReceived(1);
  // The newest sample is compared, because earlier ones may predate the source's data.
  EXPECT_NEAR(second.left.back(), 0.25f, 1e-3);
  EXPECT_NEAR(second.right.back(), -0.5f, 1e-3);
  const FakeAmbrelinkUnit::Received first = unit_->GetReceived(0);
  EXPECT_EQ(first.left.back(), 0.0f) << "an unchosen channel plays silence";
  EXPECT_GT(asked, 0u);
  EXPECT_GT(playback->GetSamplePosition(), 0u);
  capture->Deinit();
  playback->Stop();
  playback->Deinit();
  EXPECT_EQ(system_->GetAmbrelinkUseCount(L"unit-9"), 0);
}

// The source gives 19 full periods and then half of one. The device must play the part it got, go
// to Draining by itself, stop asking and send silence until it is stopped.
TEST_F(AmbrelinkFaceTest, APlanarSourceShortOfAPeriodDrains) {
  auto playback = system_->CreatePlaybackDevice(AudioDriverType::Ambrelink);
  ASSERT_TRUE(playback->Init(*Settings(2, 48000, {}, AudioCodecType::PCM32FloatP)).IsOk());
  std::atomic<int> calls{0};
  playback->SetSourceCallback([&](unsigned char* data, unsigned long long bytes) -> unsigned long long {
    // Planar: 192 frames of the left channel, then the right.
    auto* samples = reinterpret_cast<float*>(data);
    for (size_t i = 0; i < bytes / sizeof(float); ++i) samples[i] = i < 192 ? 0.5f : -0.25f;
    // Calls 1 to 19 fill all 1536 bytes; call 20 reports 768, which is 96 frames of two float
    // channels.
    return ++calls < 20 ? bytes : bytes / 2;
  });
  ASSERT_TRUE(playback->Start().IsOk());
  ASSERT_TRUE(FakeAmbrelinkUnit::WaitUntil([&] { return playback->GetState() == AudioDeviceState::Draining; }));
  EXPECT_FALSE(playback->IsStarted());
  // 19 x 192 + 96 = 3744: the position counts the frames the source gave, not the silence that
  // pads the last period.
  EXPECT_EQ(playback->GetSamplePosition(), 19u * 192 + 96);
  const int seen = calls;
  ASSERT_TRUE(FakeAmbrelinkUnit::WaitUntil([&] { return unit_->GetReceived(0).packets > uint64_t(seen) + 30; }));
  EXPECT_EQ(calls, seen) << "a draining device asks no more";
  const FakeAmbrelinkUnit::Received received = unit_->GetReceived(0);
  EXPECT_EQ(received.left.back(), 0.0f) << "silence once drained";
  // Somewhere before: the source's own samples, planar as given.
  bool heard = false;
  // Both channels must match at the same index. Planar data wrongly read as interleaved would give
  // pairs such as 0.5 and 0.5, and never 0.5 beside -0.25.
  for (size_t i = 0; i < received.left.size(); ++i)
    heard = heard || (std::fabs(received.left[i] - 0.5f) < 1e-4 && std::fabs(received.right[i] + 0.25f) < 1e-4);
  EXPECT_TRUE(heard);
  playback->Stop();
  EXPECT_EQ(playback->GetState(), AudioDeviceState::Initialized);
  // A drained device can be started again after Stop without another Init.
  ASSERT_TRUE(playback->Start().IsOk());
  EXPECT_TRUE(playback->IsStarted());
  playback->Deinit();
}

TEST_F(AmbrelinkFaceTest, BufferCallbackAndDestroyedWhileInitialised) {
  {
    auto capture = system_->CreateCaptureDevice(AudioDriverType::Ambrelink);
    ASSERT_TRUE(capture->Init(*Settings(1, 48000, {{1, 1}}, AudioCodecType::PCM16Fixed)).IsOk());
    std::atomic<int> buffers{0};
    std::atomic<int64_t> lastTimestamp{-1};
    // The counters are declared after the device and so die before it; the Stop below ends the
    // callbacks while the counters still exist. Only buffers of the expected shape are counted, so
    // a wrong size would make the wait fail.
    capture->SetBufferCallback([&](const media::AudioBufferPtr& buffer) {
      if (buffer->GetSampleCount() == 192 && buffer->GetChannelCount() == 1) ++buffers;
      lastTimestamp = buffer->GetTimestamp().GetCount();
    });
    ASSERT_TRUE(capture->Start().IsOk());
    ASSERT_TRUE(FakeAmbrelinkUnit::WaitUntil([&] { return buffers > 10; }));
    // The start value -1 leaves a remainder of -1, so this also fails if no timestamp was ever
    // stored.
    EXPECT_EQ(lastTimestamp % 192, 0);
    capture->Stop();
    // Stop alone keeps the unit in use; only Deinit or destruction gives it back.
    EXPECT_EQ(system_->GetAmbrelinkUseCount(L"unit-9"), 1);
    // Destroyed while initialised: it deinitialises and closes the unit.
  }
  EXPECT_EQ(system_->GetAmbrelinkUseCount(L"unit-9"), 0);
  EXPECT_EQ(system_->GetAmbrelinkOpenCount(), 0);
}

}  // namespace
