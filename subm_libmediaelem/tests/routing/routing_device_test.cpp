// Routing drivers and their virtual devices through the audio system: the
// loopback clock, real ALSA devices (the test's own configuration, over the
// null device) in both directions, channel tagging, and the failures of the
// devices' and the driver's Init.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../wave/AlsaTestConfig.h"
#include "audiodevs/AmbrelinkDeviceInfo.h"
#include "audiodevs/AudioDriverTable.h"
#include "audiodevs/IAmbrelinkDevice.h"
#include "audiodevs/AudioSystem.h"
#include "audiodevs/routers/AudioRoutingDevice.h"
#include "audiodevs/routers/AudioRoutingDriver.h"

namespace {

// Most tests here describe drivers with Routing, let Rig create them in an audio system, and open
// virtual devices by names such as "R:mono(01)" or "R:bypass". Playback devices pull blocks from a
// source callback, the driver mixes them, and capture callbacks store the result under a mutex
// because they run on another thread; the tests poll for it with WaitUntil. NotingPlatform sits
// between a driver and the real capture device to see how it is opened. The data-path test skips
// threads and feeds a driver by hand. The ALSA configuration is shared by the whole process, as
// are its files tone.raw and played.raw.
TestSupport::AlsaTestConfig g_alsa;

using media::AudioCodecType;
using media::AudioDeviceState;
using media::AudioDeviceType;
using media::AudioDriverType;
using media::AudioFormat;

// Polls every 2 ms and gives up once the limit has passed. The predicate runs before the deadline
// is looked at, so it is tried at least once, and the steady clock keeps changes of the system
// time from shortening the wait.
template <class Predicate>
bool WaitUntil(Predicate predicate, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file that cannot be opened yields an empty vector, so callers may ask for the size of a
// recording that does not exist yet.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Common settings for the drivers: periods of 480 frames (10 ms at 48000 Hz) and a buffer of four
// periods. Both directions offer the mono and bypass devices, whose names start with the router
// name "R" unless a test changes it. Direction Undefined with an empty device name makes a
// loopback.
media::AudioRoutingSettings Routing(AudioDeviceType direction, const std::wstring& device, uint32_t channels,
                                    bool tagged = false) {
  media::AudioRoutingSettings settings;
  settings.channels = channels;
  settings.sampleRate = 48000;
  settings.periodSizeSamples = 480;
  settings.bufferSizeSamples = 1920;
  settings.direction = direction;
  settings.deviceName = device;
  settings.routerName = L"R";
  settings.channelTagged = tagged;
  settings.playback.mono = true;
  settings.playback.bypass = true;
  settings.capture.mono = true;
  settings.capture.bypass = true;
  return settings;
}

media::AudioDeviceInitSettings Float(const std::wstring& name, uint32_t channels, uint32_t rate = 48000) {
  media::AudioDeviceInitSettings settings;
  settings.name = name;
  settings.format = AudioFormat(AudioCodecType::PCM32Float, rate, channels);
  settings.periodReqSizeSamples = 480;
  return settings;
}

// What capture routing devices received, from the router's thread.
struct Received {
  std::mutex mutex;
  std::vector<float> first;
  std::vector<float> last;
  int blocks = 0;

  // The returned callback keeps a pointer to this object, so the capture device has to be stopped
  // or gone before the object is destroyed.
  media::AudioCaptureDataCallback Callback() {
    return [this](unsigned char* data, unsigned long long bytes) {
      std::lock_guard<std::mutex> lock(mutex);
      last.resize(size_t(bytes / 4));
      std::memcpy(last.data(), data, size_t(bytes));
      // The first block is kept apart because last is overwritten by every later delivery.
      if (blocks++ == 0) first = last;
    };
  }
  // Returns a copy made under the lock, so the caller can inspect it while new blocks keep
  // arriving.
  std::vector<float> First() {
    std::lock_guard<std::mutex> lock(mutex);
    return first;
  }
  int Blocks() {
    std::lock_guard<std::mutex> lock(mutex);
    return blocks;
  }
  std::vector<float> Last() {
    std::lock_guard<std::mutex> lock(mutex);
    return last;
  }
};

// A source callback that plays one constant on every channel.
media::AudioPlaybackDataCallback Constant(float value) {
  // Writes through memcpy because the block comes as plain bytes, and returns the full byte count
  // to say that the whole block was supplied.
  return [value](unsigned char* data, unsigned long long bytes) -> unsigned long long {
    for (size_t i = 0; i < size_t(bytes / 4); ++i) std::memcpy(data + 4 * i, &value, 4);
    return bytes;
  };
}

// The audio system of one test with its routing drivers.
struct Rig {
  // The drivers are created here, before any device exists. Tests declare the Rig ahead of their
  // devices, so the devices are destroyed first and the audio system outlives them.
  explicit Rig(std::vector<media::AudioRoutingSettings> drivers) {
    media::AudioSystemSettings settings;
    settings.routingDrivers = std::move(drivers);
    system.CreateRoutingDriver(settings);
  }
  std::unique_ptr<media::IAudioCaptureDevice> Capture() { return system.CreateCaptureDevice(AudioDriverType::Router); }
  std::unique_ptr<media::IAudioPlaybackDevice> Playback() {
    return system.CreatePlaybackDevice(AudioDriverType::Router);
  }

  media::AudioSystem system;
};

TEST(RoutingDevices, LoopbackHandsThePlaybackMixToTheCaptureDevices) {
  Rig rig({Routing(AudioDeviceType::Undefined, L"", 2)});
  const auto driver = rig.system.FindRouter(L"R:bypass");
  ASSERT_TRUE(driver);
  auto player = rig.Playback();
  auto recorder = rig.Capture();
  auto second = rig.Capture();
  ASSERT_TRUE(player && recorder && second);
  Received received;
  recorder->SetDataCallback(received.Callback());
  player->SetSourceCallback(Constant(0.25f));

  // Initialising the first device takes the driver from Created to Initialized; starting the first
  // one takes it on to Started.
  ASSERT_TRUE(player->Init(Float(L"R:mono(02)", 1)).IsOk());
  EXPECT_EQ(driver->GetState(), AudioDeviceState::Initialized);
  EXPECT_EQ(player->GetPeriodSizeSamples(), 480u);
  EXPECT_EQ(player->GetSampleRate(), 48000u);
  ASSERT_TRUE(recorder->Init(Float(L"R:bypass", 2)).IsOk());
  ASSERT_TRUE(second->Init(Float(L"R:mono(01)", 1)).IsOk());
  ASSERT_TRUE(player->Start().IsOk());
  EXPECT_EQ(driver->GetState(), AudioDeviceState::Started);
  ASSERT_TRUE(recorder->Start().IsOk());
  ASSERT_TRUE(second->Start().IsOk());

  ASSERT_TRUE(WaitUntil([&] { return received.Blocks() >= 3; }));
  const std::vector<float> block = received.Last();
  // 480 frames * 2 channels = 960 interleaved floats, so odd indices, 959 included, belong to the
  // second channel.
  ASSERT_EQ(block.size(), 960u);
  EXPECT_EQ(block[0], 0.0f);
  EXPECT_EQ(block[1], 0.25f);  // mono 02 plays real channel 2
  EXPECT_EQ(block[959], 0.25f);
  EXPECT_GE(recorder->GetSamplePosition(), 3u * 480);
  EXPECT_GE(player->GetSamplePosition(), 3u * 480);

  // Stopping one of the started devices keeps the clock running.
  player->Stop();
  EXPECT_EQ(driver->GetState(), AudioDeviceState::Started);
  const int before = received.Blocks();
  // Waits for two more blocks, since the next one may already have been mixed when the player was
  // stopped.
  ASSERT_TRUE(WaitUntil([&] { return received.Blocks() >= before + 2; }));
  EXPECT_EQ(received.Last()[1], 0.0f);
  recorder->Stop();
  second->Stop();
  // With no started device left the driver falls back to Initialized, not Created, because devices
  // are still registered with it.
  EXPECT_EQ(driver->GetState(), AudioDeviceState::Initialized);
  recorder->Deinit();
  second.reset();  // the destructor removes it as well
  EXPECT_EQ(driver->GetState(), AudioDeviceState::Initialized);
  player->Deinit();
  // The player was the last registered device, so removing it returns the driver to Created.
  EXPECT_EQ(driver->GetState(), AudioDeviceState::Created);
}

TEST(RoutingDevices, ANameBothDirectionsOfferIsFoundAmongTheCaptureRoutersFirst) {
  media::AudioRoutingSettings first = Routing(AudioDeviceType::Undefined, L"", 2);
  // Fresh configurations replace the mono and bypass settings made by Routing, leaving X as the
  // one device added by hand.
  first.playback = media::AudioRouterConfig();
  first.capture = media::AudioRouterConfig();
  first.capture.devices.push_back({L"X", {{0, 0, 1.0f}}, 1});
  media::AudioRoutingSettings second = first;
  second.capture = media::AudioRouterConfig();
  second.playback.devices.push_back({L"X", {{0, 1, 1.0f}}, 1});
  second.routerName = L"Q";
  // Driver Q, which offers X for playback, is listed ahead of R, which offers it for capture.
  // Finding R therefore shows that capture routers are searched before playback routers, whatever
  // the order of the drivers.
  Rig rig({second, first});
  const auto driver = rig.system.FindRouter(L"X");
  ASSERT_TRUE(driver);
  EXPECT_EQ(driver->GetRouterName(), L"R");
  // The capture device registers with that driver's capture router.
  auto recorder = rig.Capture();
  EXPECT_TRUE(recorder->Init(Float(L"X", 1)).IsOk());
}

TEST(RoutingDevices, InitChecksInOrderAndLeavesTheDeviceReset) {
  media::AudioRoutingSettings settings = Routing(AudioDeviceType::Undefined, L"", 2);
  // Only the capture side gets this name. A playback device asking for it does find a driver, so
  // it fails later, with "Device not found" instead of the missing router text.
  settings.capture.devices.push_back({L"R:only-capture", {{0, 0, 1.0f}}, 1});
  Rig rig({settings});
  // Each row has one fault, and the error text shows which check caught it. Planar float and
  // 16-bit samples both change just the codec, yet the first stops at the format check and the
  // second at the codec type check.
  const struct {
    const char* what;
    media::AudioDeviceInitSettings settings;
    const wchar_t* text;
  } rows[] = {
      {"no driver offers the name", Float(L"X:mono(01)", 1), L"Cannot init: Can not get audio router"},
      {"a capture-only name", Float(L"R:only-capture", 1), L"Device not found"},
      {"planar float", [] {
         auto s = Float(L"R:mono(01)", 1);
         s.format.SetCodecType(AudioCodecType::PCM32FloatP);
         return s;
       }(),
       L"Incorrect format"},
      {"two channels on a mono device", Float(L"R:mono(01)", 2), L"Incorrect number of channels"},
      {"16-bit samples", [] {
         auto s = Float(L"R:mono(01)", 1);
         s.format.SetCodecType(AudioCodecType::PCM16Fixed);
         return s;
       }(),
       L"Incorrect AudioCodecType"},
      {"44100 Hz on a 48000 Hz driver", Float(L"R:mono(01)", 1, 44100), L"Incorrect sample rate"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // A new player for every row, because the successful Init at the end of the loop leaves it
    // Initialized and a further Init would be refused.
    auto player = rig.Playback();
    EXPECT_EQ(player->Init(row.settings).GetText(), row.text);
    EXPECT_EQ(player->GetState(), AudioDeviceState::Created);
    EXPECT_EQ(player->GetPeriodSizeSamples(), 0u);
    EXPECT_EQ(player->GetSampleRate(), 0u);
    // And it can be initialised afterwards.
    EXPECT_TRUE(player->Init(Float(L"R:mono(01)", 1)).IsOk());
  }
  auto recorder = rig.Capture();
  EXPECT_EQ(recorder->Start().GetText(), L"Cannot start: state is not Initialized");
  ASSERT_TRUE(recorder->Init(Float(L"R:only-capture", 1)).IsOk());
  // Stop on a device that is only initialised must not undo its Init.
  recorder->Stop();  // not started: nothing changes
  EXPECT_EQ(recorder->GetState(), AudioDeviceState::Initialized);
  EXPECT_EQ(recorder->Init(Float(L"R:only-capture", 1)).GetText(), L"Cannot init: state is not Created");
}

TEST(RoutingDevices, ADriverThatCannotRunFailsTheFirstDevice) {
  media::AudioRoutingSettings noRate = Routing(AudioDeviceType::Undefined, L"", 2);
  noRate.sampleRate = 0;
  noRate.routerName = L"Z";
  // Six channels are enough but not a power of two; the two channels of the next driver are a
  // power of two but below the minimum of 4.
  media::AudioRoutingSettings sixTagged = Routing(AudioDeviceType::Capture, L"null", 6, true);
  sixTagged.routerName = L"S";
  media::AudioRoutingSettings twoTagged = Routing(AudioDeviceType::Capture, L"null", 2, true);
  twoTagged.routerName = L"T";
  media::AudioRoutingSettings badDevice = Routing(AudioDeviceType::Capture, L"no-such-pcm", 2);
  badDevice.routerName = L"B";
  Rig rig({noRate, sixTagged, twoTagged, badDevice});
  // One recorder serves all the failures below. This works only because a failed Init leaves it in
  // Created; otherwise the next Init would report the wrong state instead of the expected error.
  auto recorder = rig.Capture();
  // The device asks for rate 0 as well, so that it matches the driver's rate and the failure comes
  // from the driver's own check, not from "Incorrect sample rate".
  media::AudioDeviceInitSettings settings = Float(L"Z:mono(01)", 1, 0);
  EXPECT_EQ(recorder->Init(settings).GetText(), L"Invalid sample rate");
  for (const wchar_t* name : {L"S:mono(01)", L"T:mono(01)"}) {
    EXPECT_EQ(recorder->Init(Float(name, 1)).GetText(),
              L"Invalid number of channels for channel tagging (a power of two of at least 4)");
    EXPECT_EQ(rig.system.FindRouter(name)->GetActiveDevice(), nullptr);
  }
  const std::wstring text = recorder->Init(Float(L"B:mono(01)", 1)).GetText();
  // rfind with position 0 matches only at the start of the text, so just the prefix is fixed and
  // the detail after it is left open.
  EXPECT_EQ(text.rfind(L"Init(). waveInOpen Error: ", 0), 0u) << text;
  EXPECT_EQ(rig.system.FindRouter(L"B:mono(01)")->GetState(), AudioDeviceState::Created);
  EXPECT_EQ(recorder->GetState(), AudioDeviceState::Created);
}

// Makes the Platform devices through the real entry and notes the settings
// each was opened with; `periodOffset` makes a device settle on another
// period than it was asked for.
class NotingPlatform {
 public:
  // While this object lives, Platform capture devices come out wrapped. Tests declare it before
  // the Rig, so it is in place when a driver opens its device and is destroyed after that device.
  explicit NotingPlatform(uint32_t periodOffset = 0)
      : real_(media::AudioDriverTable::Get(AudioDriverType::Platform)),
        replacement_(AudioDriverType::Platform, Hooks(periodOffset)) {}

  std::vector<media::AudioDeviceInitSettings> Opened() {
    std::lock_guard<std::mutex> lock(mutex_);
    return opened_;
  }

 private:
  // Passes every call on to the real device, with two differences: Init first notes its settings
  // with the owner, and the reported period is shifted by the offset. It keeps a plain pointer to
  // the owner, which must outlive it.
  class Capture : public media::IAudioCaptureDevice {
   public:
    Capture(std::unique_ptr<media::IAudioCaptureDevice> real, NotingPlatform* owner, uint32_t offset)
        : real_(std::move(real)), owner_(owner), offset_(offset) {}
    // The settings are noted before the real Init runs, so failed attempts count too, and the lock
    // is released before that call.
    ErrInfo Init(const media::AudioDeviceInitSettings& settings) override {
      {
        std::lock_guard<std::mutex> lock(owner_->mutex_);
        owner_->opened_.push_back(settings);
      }
      return real_->Init(settings);
    }
    void Deinit() override { real_->Deinit(); }
    ErrInfo Start() override { return real_->Start(); }
    void Stop() override { real_->Stop(); }
    bool IsStarted() override { return real_->IsStarted(); }
    AudioDeviceState GetState() override { return real_->GetState(); }
    // With an offset of 1, a device that really runs at 480 frames reports 481.
    uint32_t GetPeriodSizeSamples() override { return real_->GetPeriodSizeSamples() + offset_; }
    uint32_t GetSampleRate() override { return real_->GetSampleRate(); }
    void SetBufferCallback(media::AudioBufferCallback callback) override { real_->SetBufferCallback(callback); }
    void SetDataCallback(media::AudioCaptureDataCallback callback) override { real_->SetDataCallback(callback); }
    void SetStateCallback(media::AudioDeviceStateCallback callback) override { real_->SetStateCallback(callback); }
    uint32_t GetBufferSizeSamples() override { return real_->GetBufferSizeSamples(); }
    uint64_t GetSamplePosition() override { return real_->GetSamplePosition(); }

   private:
    std::unique_ptr<media::IAudioCaptureDevice> real_;
    NotingPlatform* owner_;
    uint32_t offset_;
  };

  // Starts from a copy of the real hooks and swaps only the capture factory, so playback devices
  // are still made by the real entry.
  media::AudioDriverHooks Hooks(uint32_t offset) {
    media::AudioDriverHooks hooks = real_;
    hooks.createCaptureDevice = [this, offset](media::IAudioSystemInternal& system)
        -> std::unique_ptr<media::IAudioCaptureDevice> {
      return std::make_unique<Capture>(real_.createCaptureDevice(system), this, offset);
    };
    return hooks;
  }

  std::mutex mutex_;
  std::vector<media::AudioDeviceInitSettings> opened_;
  // Has to stay declared before replacement_: members are initialised in declaration order, and
  // Hooks copies real_ while replacement_ is being built. Holding the original hooks also lets the
  // wrapper create a real device without calling itself.
  media::AudioDriverHooks real_;
  media::AudioDriverTable::Replacement replacement_;
};

TEST(RoutingDevices, ChannelTaggedCaptureOpensAQuarterOfTheChannelsAtFourTimesTheRate) {
  // Periods of tagged integers, each naming its own channel c: value
  // 0x120 + c in the upper 24 bits, tag 2c in the low byte (channel 3 is
  // 0x00012306).
  std::vector<uint8_t> tone;
  // 40 periods * 480 frames * 8 channels * 4 bytes = 614400 bytes, or 0.4 seconds of sound at
  // 48000 Hz.
  for (int period = 0; period < 40; ++period) {
    for (uint32_t frame = 0; frame < 480; ++frame) {
      for (uint32_t k = 0; k < 8; ++k) {
        const uint32_t channel = 7 - k;  // the channels arrive in any order
        // For k = 0 the channel is 7, so the first word of a frame is (0x127 << 8) | 14 =
        // 0x0001270E. Only the tag tells where the word belongs; its place in the frame is
        // reversed on purpose.
        const int32_t sample = int32_t(((0x120 + channel) << 8) | (2 * channel));
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&sample);
        tone.insert(tone.end(), bytes, bytes + 4);
      }
    }
  }
  // The file must be complete before Init, which opens the device that plays it in.
  WriteFile(g_alsa.Path("tone.raw"), tone);

  NotingPlatform platform;
  Rig rig({Routing(AudioDeviceType::Capture, L"tonein", 8, true)});
  auto recorder = rig.Capture();
  Received received;
  recorder->SetDataCallback(received.Callback());
  ErrInfo result = recorder->Init(Float(L"R:bypass", 8));
  ASSERT_TRUE(result.IsOk()) << result.ToString();
  const std::vector<media::AudioDeviceInitSettings> opened = platform.Opened();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].name, L"tonein");
  EXPECT_EQ(opened[0].format.GetCodecType(), AudioCodecType::PCM32Fixed);
  // 8 channels at 48000 Hz travel as 8 / 4 = 2 channels at 4 * 48000 = 192000 Hz, which carries
  // the same 384000 samples a second.
  EXPECT_EQ(opened[0].format.GetNumChans(), 2u);
  EXPECT_EQ(opened[0].format.GetSampleFreq(), 192000u);
  // The period grows by the same factor, 4 * 480 = 1920 frames, so it still lasts 10 ms.
  EXPECT_EQ(opened[0].periodReqSizeSamples, 1920u);
  // Six periods of 1920 frames. Scaling the configured buffer of 1920 by four would have given
  // only 7680.
  EXPECT_EQ(opened[0].bufferSizeSamples, 11520u);
  const auto driver = rig.system.FindRouter(L"R:bypass");
  ASSERT_NE(driver->GetActiveDevice(), nullptr);
  EXPECT_EQ(driver->GetActiveDevice()->GetSampleRate(), 192000u);

  ASSERT_TRUE(recorder->Start().IsOk());
  ASSERT_TRUE(WaitUntil([&] { return received.Blocks() >= 2; }));
  recorder->Deinit();
  EXPECT_EQ(driver->GetActiveDevice(), nullptr);
  // Uses the first block because the tone file is finite, so a later one is not certain to hold
  // the tones.
  const std::vector<float> block = received.First();
  ASSERT_EQ(block.size(), 480u * 8);
  // The samples are back in channel order. Channel 3 is 0x123 = 291 steps of 1.192093e-7 (about 1
  // / 2^23), roughly 3.469e-5.
  for (uint32_t channel = 0; channel < 8; ++channel)
    EXPECT_FLOAT_EQ(block[channel], float(0x120 + channel) * 1.192093e-7f) << channel;
  // Channel 3 of the last frame, which shows that the order holds to the end of the block.
  EXPECT_FLOAT_EQ(block[479 * 8 + 3], float(0x123) * 1.192093e-7f);
}

TEST(RoutingDevices, ARealDeviceThatSettlesOnAnotherPeriodIsNotKept) {
  // The wrapped device reports one frame more than it runs with, so the driver sees a period other
  // than the one it asked for.
  NotingPlatform platform(1);
  Rig rig({Routing(AudioDeviceType::Capture, L"null", 2)});
  auto recorder = rig.Capture();
  EXPECT_EQ(recorder->Init(Float(L"R:bypass", 2)).GetText(), L"Invalid PeriodReqSizeSamples");
  // A single open means that the driver did not try again with other settings.
  EXPECT_EQ(platform.Opened().size(), 1u);
  EXPECT_EQ(rig.system.FindRouter(L"R:bypass")->GetActiveDevice(), nullptr);
  EXPECT_EQ(recorder->GetState(), AudioDeviceState::Created);
}

// The tagged words of played.raw: every sample's low byte is its tag.
std::vector<int32_t> ReadWords(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  // Integer division drops an incomplete word at the end of the file; the check below keeps memcpy
  // away from the null pointer an empty vector may hold.
  std::vector<int32_t> words(bytes.size() / 4);
  if (!words.empty()) std::memcpy(words.data(), bytes.data(), words.size() * 4);
  return words;
}

TEST(RoutingDevices, PlaybackReachesTheRealDeviceAndTheCaptureDevices) {
  for (const bool tagged : {false, true}) {
    SCOPED_TRACE(tagged ? "channel-tagged" : "float");
    // Both passes record into the same file, so an old recording would spoil the sizes and words
    // checked below.
    std::remove(g_alsa.Path("played.raw").c_str());
    {
      // The inner scope closes the devices and the whole audio system before the recording is read
      // for the final checks.
      Rig rig({Routing(AudioDeviceType::Playback, L"recorder", 4, tagged)});
      auto player = rig.Playback();
      auto recorder = rig.Capture();
      Received received;
      recorder->SetDataCallback(received.Callback());
      player->SetSourceCallback(Constant(0.5f));
      ASSERT_TRUE(recorder->Init(Float(L"R:bypass", 4)).IsOk());
      ASSERT_TRUE(recorder->Start().IsOk());
      // Until a playback device runs, the real device plays zeros (no tags).
      ASSERT_TRUE(WaitUntil([&] { return received.Blocks() >= 2; }));
      ASSERT_TRUE(player->Init(Float(L"R:mono(03)", 1)).IsOk());
      ASSERT_TRUE(player->Start().IsOk());
      ASSERT_TRUE(WaitUntil([&] {
        const std::vector<float> block = received.Last();
        // The size is tested before indexing because Last() may still be empty. Index 2 is the
        // third channel of the first frame, the one "R:mono(03)" plays on.
        return block.size() == 480u * 4 && block[2] != 0.0f;
      }));
      // The real device writes what it plays at its own pace: wait until
      // periods played after the player started are in the file.
      const size_t periodBytes = 480 * 4 * 4;
      // Measured once the player can be heard. Waiting for eight more periods outlasts the 4 or 6
      // periods that the device may still hold from before the player started.
      const size_t startedAt = ReadFile(g_alsa.Path("played.raw")).size();
      ASSERT_TRUE(WaitUntil([&] { return ReadFile(g_alsa.Path("played.raw")).size() >= startedAt + 8 * periodBytes; }));
      const std::vector<float> block = received.Last();
      EXPECT_EQ(block[0], 0.0f);
      // Tagging keeps the upper 24 bits of the value.
      EXPECT_NEAR(block[2], 0.5f, tagged ? 1e-6 : 0.0);
      EXPECT_EQ(block[3], 0.0f);
      player.reset();
      recorder.reset();
      EXPECT_EQ(rig.system.FindRouter(L"R:bypass")->GetState(), AudioDeviceState::Created);
    }
    const std::vector<int32_t> words = ReadWords(g_alsa.Path("played.raw"));
    // At least three periods of 480 * 4 words, so the checks below cannot pass on an almost empty
    // file.
    ASSERT_GE(words.size(), 480u * 4 * 3);
    EXPECT_EQ(words[0], 0);  // the periods before the player started
    bool sawPlayed = false;
    for (size_t k = 0; k < words.size(); ++k) {
      if (!tagged) {
        float value;
        // In float mode the word holds the bit pattern of a float, so it is copied into one
        // instead of being converted as a number.
        std::memcpy(&value, &words[k], 4);
        if (k % 4 == 2 && value == 0.5f) sawPlayed = true;
        if (k % 4 != 2) {
          ASSERT_EQ(value, 0.0f) << k;
        }
        continue;
      }
      // Blocks mixed without a player are zero in every word. The first channel is zero even while
      // the player runs, as its sample is silent and its tag is 0.
      if (words[k] == 0) continue;  // a silent period
      ASSERT_EQ(words[k] & 0xFF, int32_t(2 * (k % 4))) << k;
      if (k % 4 == 2) {
        // 0.5 of full scale is 0x40000000, and the third channel has tag 2 * 2 = 4, giving
        // 0x40000004.
        EXPECT_EQ(words[k], int32_t(0x40000000 | 4)) << k;
        sawPlayed = true;
      } else {
        // A silent channel of a playing block holds nothing but its tag, for example 0x00000002 on
        // the second channel.
        EXPECT_EQ(words[k] & ~0xFF, 0) << k;
      }
    }
    // Without this the loop would also accept a recording that is silent throughout.
    EXPECT_TRUE(sawPlayed);
  }
}

// A playback routing device tells its user the delay of the real device
// behind the driver, in the routers' frames: with the wave device on ALSA's
// null device, the rest of its ring (4 periods; a tagged device's 6 periods
// of four times the frames) ahead of the block asked for. A loopback plays
// each block at once.
TEST(RoutingDevices, PlaybackReportsTheRealDevicesDelay) {
  struct Case {
    media::AudioDeviceType direction;
    bool tagged;
    uint32_t ahead;  // frames of the router truly ahead once the ring runs
  };
  for (const Case& c : {Case{AudioDeviceType::Playback, false, 3 * 480}, Case{AudioDeviceType::Playback, true, 5 * 480},
                        Case{AudioDeviceType::Undefined, false, 0}}) {
    SCOPED_TRACE(c.direction == AudioDeviceType::Undefined ? "loopback" : c.tagged ? "channel-tagged" : "float");
    Rig rig({Routing(c.direction, L"null", 4, c.tagged)});
    auto player = rig.Playback();
    std::mutex mutex;
    std::vector<uint32_t> delays;
    media::AudioPlaybackDataCallback constant = Constant(0.5f);
    // The delay is asked for from inside the callback, so each value belongs to the block being
    // filled at that moment.
    player->SetSourceCallback([&](unsigned char* data, unsigned long long bytes) {
      std::lock_guard<std::mutex> lock(mutex);
      delays.push_back(player->GetOutputDelaySamples());
      return constant(data, bytes);
    });
    ErrInfo init = player->Init(Float(L"R:bypass", 4));
    ASSERT_TRUE(init.IsOk()) << init.ToString();
    ASSERT_TRUE(player->Start().IsOk());
    ASSERT_TRUE(WaitUntil([&] {
      std::lock_guard<std::mutex> lock(mutex);
      return delays.size() >= 40;
    }));
    // Ends the callbacks before the locals they refer to go away. Those were declared after the
    // player and would be destroyed before it.
    player->Deinit();
    std::lock_guard<std::mutex> lock(mutex);
    uint32_t largest = 0;
    for (size_t i = 0; i < delays.size(); ++i) {
      // The upper bound holds from the first block on, while the lower bound ignores the first ten
      // blocks, during which the ring may still be filling.
      EXPECT_LE(delays[i], c.ahead) << "block " << i;
      if (i >= 10) largest = std::max(largest, delays[i]);
    }
    // One period of slack is allowed, so 960 of 1440 frames is enough for the float device. The
    // test for zero is needed because 0 - 480 would wrap around to a huge unsigned number.
    if (c.ahead > 0) {
      EXPECT_GE(largest, c.ahead - 480);
    }
  }
}

TEST(RoutingDriverDataPath, TaggedBlocksAndBlocksOfTheWrongLength) {
  // The driver is built without an audio system, so the test itself plays the part of the real
  // device by calling the data methods.
  media::AudioRoutingDriver driver(Routing(AudioDeviceType::Undefined, L"", 8, true));
  media::AudioRoutingDeviceInfo bypass, mono4;
  ASSERT_TRUE(driver.GetCaptureRouter().GetRoutingDeviceInfo(L"R:bypass", bypass).IsOk());
  ASSERT_TRUE(driver.GetCaptureRouter().GetRoutingDeviceInfo(L"R:mono(04)", mono4).IsOk());
  // Copies one float per frame, which fits because it is registered as the mono device for channel
  // 4.
  struct Recorder : media::IRoutedCaptureDevice {
    bool Deliver(float* samples, uint32_t frames) override {
      last.assign(samples, samples + frames);
      ++blocks;
      return true;
    }
    std::vector<float> last;
    int blocks = 0;
  } channel4;
  // Registered, not started: the driver is Initialized and its clock does
  // not run, so only the blocks fed here reach the device.
  ASSERT_TRUE(driver.GetCaptureRouter().InitDevice(&channel4, mono4).IsOk());

  std::vector<int32_t> words(480 * 8, 0);
  words[3] = 0x00012306;  // frame 0: channel 3 (tag 6 -> 3)
  // The word stands first in its frame but its tag 6 sends it to channel 3. The upper 24 bits are
  // signed, so 0xFFFFFF is -1 and arrives as -1.192093e-7.
  words[8 + 0] = int32_t(0xFFFFFF06);  // frame 1: -1 in channel 3
  driver.OnCaptureData(reinterpret_cast<unsigned char*>(words.data()), words.size() * 4);
  ASSERT_EQ(channel4.blocks, 1);
  EXPECT_EQ(channel4.last[0], float(0x123) * 1.192093e-7f);
  EXPECT_EQ(channel4.last[1], -1.192093e-7f);
  // A block one frame short reaches nobody.
  driver.OnCaptureData(reinterpret_cast<unsigned char*>(words.data()), (words.size() - 8) * 4);
  EXPECT_EQ(channel4.blocks, 1);

  // No playback device: the tagged output is all zeros, without tags.
  std::vector<int32_t> out(480 * 8, 7);
  // The buffer was filled with 7, so the zeros must have been written by the call, and the full
  // length is returned even though nothing plays.
  EXPECT_EQ(driver.OnPlaybackData(reinterpret_cast<unsigned char*>(out.data()), out.size() * 4), out.size() * 4);
  EXPECT_EQ(out, std::vector<int32_t>(480 * 8, 0));
  EXPECT_EQ(channel4.blocks, 2);  // the silence still reaches the capture devices

  // A playing device: full scale clamps, tags follow the sample index.
  media::AudioRoutingDeviceInfo all;
  ASSERT_TRUE(driver.GetPlaybackRouter().GetRoutingDeviceInfo(L"R:bypass", all).IsOk());
  // Fills all 8 channels with a value above full scale, the negative limit and an ordinary level,
  // then puts a NaN into the first channel of the second frame.
  struct Player : media::IRoutedPlaybackDevice {
    uint32_t Pull(float* samples, uint32_t frames) override {
      for (uint32_t i = 0; i < frames * 8; ++i) samples[i] = i % 8 == 0 ? 1.5f : (i % 8 == 1 ? -1.0f : 0.25f);
      samples[8] = std::numeric_limits<float>::quiet_NaN();
      return frames;
    }
  } player;
  ASSERT_TRUE(driver.GetPlaybackRouter().InitDevice(&player, all).IsOk());
  driver.OnPlaybackData(reinterpret_cast<unsigned char*>(out.data()), out.size() * 4);
  // 1.5 is limited to the largest 24-bit value, 0x7FFFFF, with tag 0 below it.
  EXPECT_EQ(out[0], int32_t(0x7FFFFF00));
  // -1.0 is exactly representable as 0x80000000, and the second channel adds tag 2.
  EXPECT_EQ(out[1], int32_t(0x80000002));
  EXPECT_EQ(out[2], int32_t(0x20000000 | 4));
  // Sample 15 is channel 7 of the second frame: 0.25 gives 0x20000000 and the tag is 2 * 7 = 14.
  EXPECT_EQ(out[15], int32_t(0x20000000 | 14));
  EXPECT_EQ(out[8], 0);  // a NaN sample is written as silence (its tag is 0)
  // One frame short: zeros.
  driver.OnPlaybackData(reinterpret_cast<unsigned char*>(out.data()), (out.size() - 8) * 4);
  // This word held 0x7FFFFF00 from the call before, so zero shows that the short block was cleared
  // and not left alone.
  EXPECT_EQ(out[0], 0);
  // The routers were given pointers to objects on this stack, which are destroyed before the
  // driver, so both are taken out first.
  driver.GetPlaybackRouter().RemoveDevice(&player);
  driver.GetCaptureRouter().RemoveDevice(&channel4);
}

}  // namespace

namespace {

TEST(AudioDriverTable, RoutingDevicesAndAmbrelinkDiscoveryAreRegistered) {
  media::AudioSystem system;
  // The created device is a temporary that is gone after the statement; the cast only asks whether
  // it has the routing type.
  EXPECT_NE(dynamic_cast<media::AudioCaptureRoutingDevice*>(system.CreateCaptureDevice(AudioDriverType::Router).get()),
            nullptr);
  EXPECT_NE(
      dynamic_cast<media::AudioPlaybackRoutingDevice*>(system.CreatePlaybackDevice(AudioDriverType::Router).get()),
      nullptr);
  // Discovery through the table, on a host with no interface but loopback.
  const Ambrelink::IPv4InterfaceSource previous =
      Ambrelink::SetIPv4InterfaceSource([](std::vector<Ambrelink::IPv4Interface>& list) {
        // Reports success with an empty list, which stands for a host without usable interfaces
        // and not for a failed query.
        list.clear();
        return true;
      });
  const media::AmbrelinkHooks hooks = media::AudioDriverTable::GetAmbrelink();
  ASSERT_TRUE(hooks.findActiveDevices);
  // Starts with one entry so that an empty result shows that discovery cleared the list itself.
  std::vector<Ambrelink::DeviceInfoEx> found(1);
  EXPECT_TRUE(hooks.findActiveDevices(found).IsOk());
  EXPECT_TRUE(found.empty());
  std::vector<media::AudioDeviceRef> refs;
  system.GetCaptureDevices(refs, {AudioDriverType::Ambrelink}, true);
  EXPECT_TRUE(refs.empty());
  Ambrelink::SetIPv4InterfaceSource(previous);
}

}  // namespace
