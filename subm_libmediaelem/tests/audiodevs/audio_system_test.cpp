// The audio system: device lists per driver through the driver table,
// finding devices, format choice, device and settings creation, the table of
// Ambrelink units across discoveries with the shared connections and their
// network managers, and the routing tables.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestDevices.h"
#include "audiodevs/AmbrelinkDeviceInfo.h"
#include "audiodevs/AudioDriverTable.h"
#include "audiodevs/AudioSystem.h"
#include "audiodevs/ambrelink/AudioDeviceAmbrelink.h"
#include "audiodevs/routers/AudioRoutingDriver.h"
#include "sockets/NetManager.h"

namespace {

using media::AudioCodecType;
using media::AudioDeviceRef;
using media::AudioDeviceType;
using media::AudioDriverType;
using media::AudioFormat;
using media::AudioSystem;

constexpr AudioDeviceType kCapture = AudioDeviceType::Capture;
constexpr AudioDeviceType kPlayback = AudioDeviceType::Playback;
constexpr AudioDeviceType kUndefined = AudioDeviceType::Undefined;

// Drops direction and driver but keeps order and duplicates, so comparing with a literal list also
// checks the order of the devices. Tests that care about the other fields compare whole
// references.
std::vector<std::wstring> Names(const std::vector<AudioDeviceRef>& refs) {
  std::vector<std::wstring> names;
  for (const AudioDeviceRef& ref : refs) names.push_back(ref.name);
  return names;
}

// A wave driver whose installed devices the test sets.
class FakeWaveDriver {
 public:
  // Hooks() runs inside the initializer list, before the object is complete. That works because it
  // only builds lambdas that capture this, and the members they reach are declared ahead of
  // replacement_.
  FakeWaveDriver() : replacement_(AudioDriverType::Platform, Hooks()) {}

  // Changes only what the next enumeration will report. An AudioSystem that has already listed the
  // devices goes on giving the old names until it is asked to refresh.
  void SetCapture(std::vector<std::wstring> names) {
    std::lock_guard<std::mutex> lock(mutex_);
    capture_ = std::move(names);
  }
  // Counts runs of the capture hook alone; the playback hook leaves the counter untouched.
  // EnumeratesAtConstructionAndOnRefreshOnly depends on that to tell which direction was searched.
  int enumerations() const { return enumerations_; }
  int created() const { return created_; }

 private:
  // The hooks reach this object through a captured this. createPlaybackDevice is left unset on
  // purpose for the tests: CreatesDevicesThroughTheTableOnly expects no playback device from this
  // driver.
  media::AudioDriverHooks Hooks() {
    media::AudioDriverHooks hooks;
    hooks.listCaptureDevices = [this](std::vector<AudioDeviceRef>& list) {
      std::lock_guard<std::mutex> lock(mutex_);
      ++enumerations_;
      // Both directions offer a device named "Default", so a lookup by name without a direction
      // has two matches. The FindDevice test pins which one wins.
      list.push_back({L"Default", kCapture, AudioDriverType::Platform});
      for (const auto& name : capture_) list.push_back({name, kCapture, AudioDriverType::Platform});
    };
    hooks.listPlaybackDevices = [](std::vector<AudioDeviceRef>& list) {
      list.push_back({L"Default", kPlayback, AudioDriverType::Platform});
      list.push_back({L"Speakers", kPlayback, AudioDriverType::Platform});
    };
    hooks.createCaptureDevice = [this](media::IAudioSystemInternal&) {
      ++created_;
      // The tag 1 lets a test prove that the device it was given came from this hook.
      return std::make_unique<TestSupport::StateOnlyCaptureDevice>(1);
    };
    // A fixed answer that looks at neither the formats nor the device: index 1 for two or more
    // candidates, otherwise -1. With {float32, pcm16} it gives 1, so a result of 1 differs from
    // simply taking the first.
    hooks.probeFormat = [](const std::vector<AudioFormat>& candidates, const AudioDeviceRef&) {
      return candidates.size() > 1 ? 1 : -1;
    };
    return hooks;
  }

  // Guards capture_, which the test writes and the capture hook reads. The two counters are atomic
  // and are read without it.
  std::mutex mutex_;
  std::vector<std::wstring> capture_{L"Mic A", L"Mic B"};
  std::atomic<int> enumerations_{0};
  std::atomic<int> created_{0};
  // Must stay the last member: it is then constructed after, and destroyed before, the mutex, the
  // list and the counters that its hooks use.
  media::AudioDriverTable::Replacement replacement_;
};

TEST(AudioSystem, ListsPerDriverInOrderEachDriverOnce) {
  FakeWaveDriver wave;
  AudioSystem system;
  // Seeded with an entry of a driver that is not asked for. The four names expected below hold
  // only if the call replaces the vector's contents instead of appending.
  std::vector<AudioDeviceRef> refs{{L"stale", kCapture, AudioDriverType::ASIO}};
  // Platform is named twice but its devices must appear once. The result follows the order of the
  // drivers in the request: three Platform names at 0 to 2, then Sinus at 3.
  system.GetCaptureDevices(refs, {AudioDriverType::Platform, AudioDriverType::Platform, AudioDriverType::Emulation},
                           false);
  EXPECT_EQ(Names(refs), (std::vector<std::wstring>{L"Default", L"Mic A", L"Mic B", L"Sinus"}));
  EXPECT_EQ(refs[1], (AudioDeviceRef{L"Mic A", kCapture, AudioDriverType::Platform}));
  EXPECT_EQ(refs[3], (AudioDeviceRef{L"Sinus", kCapture, AudioDriverType::Emulation}));

  system.GetPlaybackDevices(refs, {AudioDriverType::Emulation}, false);
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0], (AudioDeviceRef{L"Null", kPlayback, AudioDriverType::Emulation}));
  // refs still holds "Null" from the call before, so an empty result shows that the list is
  // cleared even when no driver contributes. The cast value 9 must be passed over quietly.
  system.GetPlaybackDevices(refs, {AudioDriverType::NullDevice, AudioDriverType::Internet, AudioDriverType(9)},
                            true);
  EXPECT_TRUE(refs.empty());
  // No ASIO driver registered: nothing listed.
  system.GetPlaybackDevices(refs, {AudioDriverType::ASIO, AudioDriverType::Platform}, true);
  EXPECT_EQ(Names(refs), (std::vector<std::wstring>{L"Default", L"Speakers"}));
}

TEST(AudioSystem, EnumeratesAtConstructionAndOnRefreshOnly) {
  FakeWaveDriver wave;
  AudioSystem system;
  const int afterConstruction = wave.enumerations();
  // Exactly one run of the capture hook in the constructor; later checks are relative to this
  // count.
  EXPECT_EQ(afterConstruction, 1);
  wave.SetCapture({L"USB Mic"});
  std::vector<AudioDeviceRef> refs;
  // Without a refresh the list made at construction is returned, so the old microphones still
  // appear although the driver now has only "USB Mic".
  system.GetCaptureDevices(refs, {AudioDriverType::Platform}, false);
  EXPECT_EQ(Names(refs), (std::vector<std::wstring>{L"Default", L"Mic A", L"Mic B"}));
  EXPECT_EQ(wave.enumerations(), afterConstruction);
  system.GetCaptureDevices(refs, {AudioDriverType::Platform}, true);
  EXPECT_EQ(Names(refs), (std::vector<std::wstring>{L"Default", L"USB Mic"}));
  // A device that has gone is reported through the NullDevice driver type in the returned
  // reference, which is how callers recognise a miss.
  EXPECT_EQ(system.FindDevice(L"Mic A", kCapture, {AudioDriverType::Platform}, false).driverType,
            AudioDriverType::NullDevice);
  // A playback-only search does not enumerate the capture list.
  const int before = wave.enumerations();
  system.FindDevice(L"Speakers", kPlayback, {AudioDriverType::Platform}, true);
  EXPECT_EQ(wave.enumerations(), before);
  // Undefined searches both directions, so a refresh has to run the capture hook too, once, even
  // though the device itself is a playback one.
  system.FindDevice(L"Speakers", kUndefined, {AudioDriverType::Platform}, true);
  EXPECT_EQ(wave.enumerations(), before + 1);
}

TEST(AudioSystem, FindDevice) {
  FakeWaveDriver wave;
  AudioSystem system;
  // A miss gives an empty name and the NullDevice driver but keeps the direction that was asked
  // for. The capture rows therefore spell out their own version.
  const AudioDeviceRef none{L"", kPlayback, AudioDriverType::NullDevice};
  // Rules the rows pin: a name counts only in its own direction (Sinus is not found for playback),
  // case matters ("mic a" misses "Mic A"), an empty name matches nothing, later drivers in the
  // list are still searched, and "Default" without a direction yields the playback device.
  const struct {
    const wchar_t* name;
    AudioDeviceType direction;
    std::vector<AudioDriverType> drivers;
    AudioDeviceRef expected;
  } rows[] = {
      {L"Sinus", kPlayback, {AudioDriverType::Emulation}, none},
      {L"Sinus", kUndefined, {AudioDriverType::Emulation}, {L"Sinus", kCapture, AudioDriverType::Emulation}},
      {L"Null", kUndefined, {AudioDriverType::Emulation}, {L"Null", kPlayback, AudioDriverType::Emulation}},
      {L"", kCapture, {AudioDriverType::Emulation}, {L"", kCapture, AudioDriverType::NullDevice}},
      {L"mic a", kCapture, {AudioDriverType::Platform}, {L"", kCapture, AudioDriverType::NullDevice}},
      {L"Mic B", kUndefined, {AudioDriverType::Emulation, AudioDriverType::Platform},
       {L"Mic B", kCapture, AudioDriverType::Platform}},
      {L"Default", kUndefined, {AudioDriverType::Platform}, {L"Default", kPlayback, AudioDriverType::Platform}},
      {L"Default", kCapture, {AudioDriverType::NullDevice, AudioDriverType::Platform},
       {L"Default", kCapture, AudioDriverType::Platform}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::wstring(row.name) + L"/" + std::to_wstring(int(row.direction)));
    // No refresh is asked for, so the Platform rows rely on the enumeration done by the
    // constructor.
    EXPECT_EQ(system.FindDevice(row.name, row.direction, row.drivers, false), row.expected);
  }
}

TEST(AudioSystem, CheckFormatPerDriver) {
  FakeWaveDriver wave;
  AudioSystem system;
  const AudioFormat mp3(AudioCodecType::MP3, 48000, 2);
  const AudioFormat pcm16(AudioCodecType::PCM16Fixed, 48000, 2);
  const AudioFormat pcm16Planar(AudioCodecType::PCM16FixedP, 48000, 2);
  const AudioFormat float32(AudioCodecType::PCM32Float, 48000, 2);
  // The name "x" belongs to no device these tests set up, so the outcome depends on the driver
  // type. For Ambrelink it stands for a unit that is not in the table.
  auto ref = [](AudioDriverType driver) { return AudioDeviceRef{L"x", kCapture, driver}; };
  const struct {
    const char* what;
    std::vector<AudioFormat> candidates;
    AudioDeviceRef ref;
    // An index into candidates, or -1 when none fits. For {mp3, pcm16}, Emulation passes over the
    // coded entry at 0 and answers 1, while NullDevice answers 0.
    int32_t expected;
  } rows[] = {
      {"emulation skips coded", {mp3, pcm16}, ref(AudioDriverType::Emulation), 1},
      {"emulation skips planar", {pcm16Planar}, ref(AudioDriverType::Emulation), -1},
      {"router wants float", {pcm16, float32}, ref(AudioDriverType::Router), 1},
      {"unknown unit: router rule", {pcm16, float32}, ref(AudioDriverType::Ambrelink), 1},
      {"asio takes any pcm", {mp3, pcm16Planar}, ref(AudioDriverType::ASIO), 1},
      {"null device takes the first", {mp3, pcm16}, ref(AudioDriverType::NullDevice), 0},
      {"internet takes the first", {mp3}, ref(AudioDriverType::Internet), 0},
      {"null device without candidates", {}, ref(AudioDriverType::NullDevice), -1},
      {"driver above 6", {pcm16}, ref(AudioDriverType(7)), -1},
      {"wave probe", {float32, pcm16}, ref(AudioDriverType::Platform), 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(system.CheckFormat(row.candidates, row.ref), row.expected);
  }
}

TEST(AudioSystem, FindAmbrelinkFormatIndex) {
  Ambrelink::DeviceInfoEx unit;
  // The checks below fit a limit of two channels per input or output. One input allows 2 channels,
  // so three fail for capture; two outputs allow 4, so the same three-channel format passes for
  // playback.
  unit.inputs = 1;
  unit.outputs = 2;
  unit.sampleRate = 48000;
  const AudioFormat stereo48(AudioCodecType::PCM32Float, 48000, 2);
  const AudioFormat three48(AudioCodecType::PCM32Float, 48000, 3);
  const AudioFormat stereo44(AudioCodecType::PCM32Float, 44100, 2);
  const AudioFormat opus48(AudioCodecType::OPUS, 48000, 2);
  EXPECT_EQ(media::FindAmbrelinkFormatIndex({stereo48}, unit, kCapture), 0);
  EXPECT_EQ(media::FindAmbrelinkFormatIndex({three48}, unit, kCapture), -1);
  EXPECT_EQ(media::FindAmbrelinkFormatIndex({stereo44}, unit, kCapture), -1);
  // Opus is ruled out by its codec and the second entry by its three channels, so the index
  // returned is 2, the place in the caller's list and not among the survivors.
  EXPECT_EQ(media::FindAmbrelinkFormatIndex({opus48, three48, stereo48}, unit, kCapture), 2);
  EXPECT_EQ(media::FindAmbrelinkFormatIndex({three48}, unit, kPlayback), 0);
  // A direction is required: a format that fits capture is still refused when the direction is
  // Undefined.
  EXPECT_EQ(media::FindAmbrelinkFormatIndex({stereo48}, unit, kUndefined), -1);
  // A rate of 0 switches the rate comparison off, so the 44100 format that was refused against
  // 48000 is now accepted.
  unit.sampleRate = 0;
  EXPECT_EQ(media::FindAmbrelinkFormatIndex({stereo44}, unit, kCapture), 0);
}

TEST(AudioSystem, CreatesDevicesThroughTheTableOnly) {
  FakeWaveDriver wave;
  AudioSystem system;
  auto device = system.CreateCaptureDevice(AudioDriverType::Platform);
  ASSERT_TRUE(device);
  // The cast is unchecked and holds only because the fake supplies the Platform entry; the tag
  // then confirms that its hook made the object.
  EXPECT_EQ(static_cast<TestSupport::StateOnlyCaptureDevice*>(device.get())->tag(), 1);
  EXPECT_EQ(wave.created(), 1);
  EXPECT_FALSE(system.CreatePlaybackDevice(AudioDriverType::Platform));
  // Drivers without an entry make nothing.
  media::AudioDriverTable::Replacement noAsio(AudioDriverType::ASIO, {});
  // An empty hook set displaces whatever is registered for the driver, so the loop below gives the
  // same result whichever drivers are linked in.
  media::AudioDriverTable::Replacement noAmbrelink(AudioDriverType::Ambrelink, {});
  media::AudioDriverTable::Replacement noRouter(AudioDriverType::Router, {});
  for (int driver : {1, 2, 3, 4, 6, 7, 200}) {
    SCOPED_TRACE(driver);
    EXPECT_FALSE(system.CreateCaptureDevice(AudioDriverType(driver)));
    EXPECT_FALSE(system.CreatePlaybackDevice(AudioDriverType(driver)));
  }
  // A registered Emulation driver is used; NullDevice never is.
  int made = 0;
  media::AudioDriverHooks hooks;
  // Captures made by reference, so the counter has to outlive each replacement that holds these
  // hooks. The inner block below ends them first.
  hooks.createPlaybackDevice = [&made](media::IAudioSystemInternal&) {
    ++made;
    return std::make_unique<TestSupport::StateOnlyPlaybackDevice>(5);
  };
  {
    media::AudioDriverTable::Replacement emulation(AudioDriverType::Emulation, hooks);
    // Given the same working hooks as Emulation. With made at 1 afterwards, the NullDevice request
    // is known to have stopped before the hook, not just to have returned nothing.
    media::AudioDriverTable::Replacement nullDevice(AudioDriverType::NullDevice, hooks);
    EXPECT_TRUE(system.CreatePlaybackDevice(AudioDriverType::Emulation));
    EXPECT_FALSE(system.CreatePlaybackDevice(AudioDriverType::NullDevice));
  }
  EXPECT_EQ(made, 1);
}

TEST(AudioSystem, InitSettingsAndReferences) {
  AudioSystem system;
  EXPECT_TRUE(system.CreateInitSettings(AudioDriverType::ASIO)->AsASIO());
  EXPECT_TRUE(system.CreateInitSettings(AudioDriverType::Ambrelink)->AsAmbrelink());
  // These drivers get a settings object that answers to none of the specific kinds. That differs
  // from an unknown driver such as 7, which gets no object at all.
  for (int driver : {0, 3, 4, 6}) {
    auto settings = system.CreateInitSettings(AudioDriverType(driver));
    ASSERT_TRUE(settings) << driver;
    EXPECT_FALSE(settings->AsASIO() || settings->AsAmbrelink() || settings->AsEmulation()) << driver;
  }
  EXPECT_FALSE(system.CreateInitSettings(AudioDriverType(7)));
  auto emulation = system.CreateInitSettings(AudioDriverType::Emulation);
  ASSERT_TRUE(emulation && emulation->AsEmulation());
  // 1000 is the frequency before any settings are supplied; the same query after
  // CreateRoutingDriver must show 440.
  EXPECT_EQ(emulation->AsEmulation()->sinGen.Frequency, 1000);

  media::AudioSystemSettings settings;
  settings.defaultSinGen = {440, -6.0};
  // Succeeds with no routing drivers in the settings, and still stores them: the tone defaults
  // feed later init settings and GetSettings.
  EXPECT_TRUE(system.CreateRoutingDriver(settings));
  emulation = system.CreateInitSettings(AudioDriverType::Emulation);
  EXPECT_EQ(emulation->AsEmulation()->sinGen.Frequency, 440);
  EXPECT_EQ(emulation->AsEmulation()->sinGen.GainDb, -6.0);
  EXPECT_EQ(system.GetSettings().defaultSinGen.Frequency, 440);

  EXPECT_EQ(system.MakeDefaultDeviceRef(kPlayback), (AudioDeviceRef{L"Default", kPlayback, AudioDriverType::Platform}));
  // The name is lower-case "null", whereas the Emulation playback device is "Null". Lookup is
  // case-sensitive, so the two do not stand in for each other.
  EXPECT_EQ(system.MakeNullDeviceRef(kCapture), (AudioDeviceRef{L"null", kCapture, AudioDriverType::NullDevice}));
}

TEST(AudioSystem, TheProcessInstanceIsOne) {
  // Declared before the first GetInstance call, so it is destroyed after the last use of the
  // pointer in this test.
  media::impl::AudioSystemInitTerm use;
  AudioSystem* first = AudioSystem::GetInstance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(AudioSystem::GetInstance(), first);
  std::vector<AudioDeviceRef> refs;
  // Asks for Emulation only: no fake wave driver is installed here, and Platform devices would
  // vary with the machine.
  first->GetCaptureDevices(refs, {AudioDriverType::Emulation}, false);
  EXPECT_EQ(Names(refs), (std::vector<std::wstring>{L"Sinus"}));
}

TEST(AudioSystem, RoutingTables) {
  AudioSystem system;
  media::AudioSystemSettings settings;
  media::AudioRoutingSettings loop;
  // The channel count sets how many names are generated. Four channels give four mono devices,
  // (01) to (04), or two stereo pairs, (01:02) and (03:04).
  loop.channels = 4;
  loop.sampleRate = 48000;
  loop.periodSizeSamples = 480;
  loop.bufferSizeSamples = 960;
  loop.routerName = L"Loop";
  loop.playback.mono = true;
  loop.capture.stereo = true;
  // A device with a name of its own, listed ahead of the generated stereo pairs.
  loop.capture.devices.push_back({L"Loop:custom", {{0, 3, 0.5f}}, 1});
  media::AudioRoutingSettings other = loop;
  other.routerName = L"Other";
  // Clears what was copied from loop. Otherwise the stereo pairs and "Loop:custom" would belong to
  // this router's configuration as well, and the capture list would not be Loop's alone.
  other.capture = media::AudioRouterConfig{};
  other.playback.mono = false;
  other.playback.bypass = true;
  settings.routingDrivers = {loop, other};
  EXPECT_TRUE(system.CreateRoutingDriver(settings));

  std::vector<AudioDeviceRef> refs;
  system.GetCaptureDevices(refs, {AudioDriverType::Router}, false);
  EXPECT_EQ(Names(refs),
            (std::vector<std::wstring>{L"Loop:custom", L"Loop:stereo(01:02)", L"Loop:stereo(03:04)"}));
  for (const auto& ref : refs) EXPECT_EQ(ref.type, kCapture);
  system.GetPlaybackDevices(refs, {AudioDriverType::Router}, false);
  EXPECT_EQ(Names(refs), (std::vector<std::wstring>{L"Loop:mono(01)", L"Loop:mono(02)", L"Loop:mono(03)",
                                                     L"Loop:mono(04)", L"Other:bypass"}));
  for (const auto& ref : refs) EXPECT_EQ(ref.driverType, AudioDriverType::Router);

  // Lookup goes by device name, not router name, and all the devices of one router lead to the
  // same driver object.
  auto loopDriver = system.FindRouter(L"Loop:mono(02)");
  ASSERT_TRUE(loopDriver);
  EXPECT_EQ(loopDriver->GetRouterName(), L"Loop");
  EXPECT_EQ(system.FindRouter(L"Loop:custom"), loopDriver);
  EXPECT_EQ(system.FindRouter(L"Other:bypass")->GetRouterName(), L"Other");
  // Loop has no bypass enabled, so the name was never generated, even though the router exists.
  EXPECT_FALSE(system.FindRouter(L"Loop:bypass"));

  EXPECT_EQ(system.FindDevice(L"Loop:custom", kUndefined, {AudioDriverType::Router}, false),
            (AudioDeviceRef{L"Loop:custom", kCapture, AudioDriverType::Router}));
  EXPECT_EQ(system.FindDevice(L"Loop:custom", kPlayback, {AudioDriverType::Router}, false).driverType,
            AudioDriverType::NullDevice);

  // A later call adds its drivers; a name offered again is replaced.
  media::AudioSystemSettings more;
  media::AudioRoutingSettings again = other;
  again.sampleRate = 16000;
  more.routingDrivers = {again};
  system.CreateRoutingDriver(more);
  EXPECT_NE(system.FindRouter(L"Other:bypass"), nullptr);
  EXPECT_NE(system.FindRouter(L"Other:bypass")->GetPlaybackRouter().GetFormat().sampleRate, 48000u);
  // The second call mentions only Other, so Loop must keep the very same driver object, not an
  // equal new one.
  EXPECT_EQ(system.FindRouter(L"Loop:mono(01)"), loopDriver);
}

// Units "found" on the network, set by the test.
class FakeDiscovery {
 public:
  FakeDiscovery() : replacement_(Hooks()) {}

  // Units and failure are independent: with both set, one discovery reports an error and still
  // delivers what it found.
  void Set(std::vector<Ambrelink::DeviceInfoEx> units, bool fail = false) {
    std::lock_guard<std::mutex> lock(mutex_);
    units_ = std::move(units);
    fail_ = fail;
  }
  int calls() const { return calls_; }

  // All units share the same loopback addresses and rate and differ only in id and channel counts.
  // Zero inputs or outputs keeps a unit out of that direction's list.
  static Ambrelink::DeviceInfoEx Unit(const std::wstring& id, int inputs, int outputs) {
    Ambrelink::DeviceInfoEx info;
    info.unitType = 1;
    info.unitId = id;
    info.inputs = inputs;
    info.outputs = outputs;
    info.sampleRate = 48000;
    info.deviceAddress = Network::SockAddr(L"127.0.0.7", 5000);
    info.localAddress = Network::SockAddr(L"127.0.0.5", 15001);
    return info;
  }

 private:
  media::AmbrelinkHooks Hooks() {
    media::AmbrelinkHooks hooks;
    hooks.findActiveDevices = [this](std::vector<Ambrelink::DeviceInfoEx>& found) {
      ERRINFO(ei);
      std::lock_guard<std::mutex> lock(mutex_);
      ++calls_;
      // Handed over before the error is set, so a failing discovery leaves the caller with both
      // the units and the failure.
      found = units_;
      if (fail_) {
        ei.SetAppError(L"no interfaces");
        ei.SetChecked();
      }
      return ei;
    };
    return hooks;
  }

  std::mutex mutex_;
  std::vector<Ambrelink::DeviceInfoEx> units_;
  bool fail_ = false;
  std::atomic<int> calls_{0};
  // Last member for the same reason as in FakeWaveDriver: its hook uses the mutex, the units and
  // the counter above.
  media::AudioDriverTable::AmbrelinkReplacement replacement_;
};

// A refresh inside the interval reuses the table, so a test that wants a second discovery must
// really wait. The extra 100 ms keeps it clear of the boundary.
void WaitPastDiscoveryInterval() {
  std::this_thread::sleep_for(std::chrono::milliseconds(AudioSystem::kDiscoveryIntervalMs + 100));
}

// The name is read from the concrete class. A null manager or another implementation gives an
// empty string, so the comparison fails without dereferencing null.
std::wstring ManagerName(const std::shared_ptr<Network::INetManager>& manager) {
  auto* concrete = dynamic_cast<Network::NetManager*>(manager.get());
  return concrete ? concrete->GetName() : std::wstring();
}

TEST(AudioSystem, AmbrelinkTableAcrossDiscoveries) {
  FakeDiscovery discovery;
  discovery.Set({FakeDiscovery::Unit(L"A", 1, 0), FakeDiscovery::Unit(L"B", 0, 2)});
  AudioSystem system;
  EXPECT_EQ(discovery.calls(), 0);  // nothing until asked
  std::vector<AudioDeviceRef> refs;
  system.GetCaptureDevices(refs, {AudioDriverType::Ambrelink}, true);
  EXPECT_EQ(discovery.calls(), 1);
  EXPECT_EQ(refs, (std::vector<AudioDeviceRef>{{L"A", kCapture, AudioDriverType::Ambrelink}}));
  system.GetPlaybackDevices(refs, {AudioDriverType::Ambrelink}, true);
  EXPECT_EQ(discovery.calls(), 1);  // within the interval: the table is left alone
  EXPECT_EQ(Names(refs), (std::vector<std::wstring>{L"B"}));
  // A is in the table now, so its own limits apply: three channels are too many for its single
  // input.
  EXPECT_EQ(system.CheckFormat({AudioFormat(AudioCodecType::PCM32Float, 48000, 3)},
                               {L"A", kCapture, AudioDriverType::Ambrelink}),
            -1);

  auto opened = system.OpenAmbrelinkDevice(L"A");
  ASSERT_TRUE(opened.device && opened.info);
  EXPECT_EQ(opened.info->unitId, L"A");
  EXPECT_EQ(system.GetAmbrelinkUseCount(L"A"), 1);

  // The next discovery no longer sees A (in use: kept, not present) nor B
  // (unused: dropped), and finds C.
  WaitPastDiscoveryInterval();
  // Set only after the wait and before the refresh, so the second discovery is the first to see C.
  discovery.Set({FakeDiscovery::Unit(L"C", 2, 2)});
  system.GetCaptureDevices(refs, {AudioDriverType::Ambrelink}, true);
  EXPECT_EQ(discovery.calls(), 2);
  EXPECT_EQ(Names(refs), (std::vector<std::wstring>{L"A", L"C"}));
  EXPECT_FALSE(system.IsAmbrelinkPresent(L"A"));
  EXPECT_TRUE(system.IsAmbrelinkPresent(L"C"));
  EXPECT_FALSE(system.GetAmbrelinkDevice(L"B"));
  // The kept entry holds the same info object, so a pointer obtained at opening still matches the
  // table.
  EXPECT_EQ(system.GetAmbrelinkDevice(L"A"), opened.info);
  EXPECT_EQ(system.GetAmbrelinkUseCount(L"A"), 1);
  auto again = system.OpenAmbrelinkDevice(L"A");  // not seen: cannot be opened again
  EXPECT_FALSE(again.device || again.info);
  EXPECT_EQ(system.GetAmbrelinkUseCount(L"A"), 1);

  // Released, A goes with the next discovery; one that finds nothing and
  // fails keeps only what is in use.
  system.CloseAmbrelinkDevice(L"A");
  // 0 means the unit is in the table with nobody using it. After the next discovery the count is
  // -1, meaning there is no entry.
  EXPECT_EQ(system.GetAmbrelinkUseCount(L"A"), 0);
  // Opened before the failing discovery, so that one unit is in use and must survive it while the
  // released A goes.
  auto c = system.OpenAmbrelinkDevice(L"C");
  ASSERT_TRUE(c.device);
  WaitPastDiscoveryInterval();
  discovery.Set({}, true);
  system.GetPlaybackDevices(refs, {AudioDriverType::Ambrelink}, true);
  EXPECT_EQ(Names(refs), (std::vector<std::wstring>{L"C"}));
  EXPECT_EQ(system.GetAmbrelinkUseCount(L"A"), -1);
  EXPECT_FALSE(system.IsAmbrelinkPresent(L"C"));
  // A failure beside what was found (one interface of several) keeps it.
  WaitPastDiscoveryInterval();
  discovery.Set({FakeDiscovery::Unit(L"D", 1, 1)}, true);
  system.GetPlaybackDevices(refs, {AudioDriverType::Ambrelink}, true);
  // C stays because it is in use, D is new from this discovery; the error discards neither.
  EXPECT_EQ(Names(refs), (std::vector<std::wstring>{L"C", L"D"}));
  EXPECT_TRUE(system.IsAmbrelinkPresent(L"D"));
  system.CloseAmbrelinkDevice(L"C");
}

TEST(AudioSystem, AmbrelinkOpenSharesOneConnectionAndRealNetworkManagers) {
  FakeDiscovery discovery;
  discovery.Set({FakeDiscovery::Unit(L"A", 1, 1), FakeDiscovery::Unit(L"B", 1, 1)});
  AudioSystem system;
  // Called for its refresh, which fills the table that OpenAmbrelinkDevice looks in. Discovery
  // alone must not create the network managers.
  system.FindDevice(L"A", kUndefined, {AudioDriverType::Ambrelink}, true);
  EXPECT_FALSE(system.GetAmbrelinkJsonNetManager());

  auto first = system.OpenAmbrelinkDevice(L"A");
  auto second = system.OpenAmbrelinkDevice(L"A");
  ASSERT_TRUE(first.device);
  EXPECT_EQ(first.device, second.device);
  // Two counts that are easily confused: the use count is per unit and rises with each open, while
  // the open count is the number of units in use. Opening A twice gives 2 and 1.
  EXPECT_EQ(system.GetAmbrelinkUseCount(L"A"), 2);
  EXPECT_EQ(system.GetAmbrelinkOpenCount(), 1);
  const auto json = system.GetAmbrelinkJsonNetManager();
  const auto rtp = system.GetAmbrelinkRtpNetManager();
  ASSERT_TRUE(json && rtp);
  EXPECT_EQ(ManagerName(json), L"Ambrelink/JSON NetManager");
  EXPECT_EQ(ManagerName(rtp), L"Ambrelink/RTP NetManager");
  EXPECT_TRUE(json->IsRunning());
  EXPECT_TRUE(rtp->IsRunning());

  auto b = system.OpenAmbrelinkDevice(L"B");
  EXPECT_NE(b.device, first.device);
  EXPECT_EQ(system.GetAmbrelinkOpenCount(), 2);
  EXPECT_EQ(system.GetAmbrelinkJsonNetManager(), json);  // made once

  // Watches the connection without owning it. Once first and second are cleared, expired() shows
  // whether the system itself still holds it.
  std::weak_ptr<media::AudioDeviceAmbrelink> connection = first.device;
  first = {};
  second = {};
  system.CloseAmbrelinkDevice(L"A");
  EXPECT_FALSE(connection.expired());
  // Closes must balance opens: the first took the count from 2 to 1 and kept the connection, this
  // one takes it to 0 and releases it.
  system.CloseAmbrelinkDevice(L"A");
  EXPECT_TRUE(connection.expired());
  EXPECT_EQ(system.GetAmbrelinkOpenCount(), 1);
  // The managers are shared by all units, so they stay while B is open.
  EXPECT_TRUE(system.GetAmbrelinkJsonNetManager());
  system.CloseAmbrelinkDevice(L"A");  // not open: stays at 0
  EXPECT_EQ(system.GetAmbrelinkUseCount(L"A"), 0);

  std::weak_ptr<Network::INetManager> jsonGone = json;
  // Drops the test's own handle first, so that the close below can release the connection and
  // whatever it holds.
  b = {};
  system.CloseAmbrelinkDevice(L"B");
  EXPECT_EQ(system.GetAmbrelinkOpenCount(), 0);
  EXPECT_FALSE(system.GetAmbrelinkJsonNetManager());
  EXPECT_FALSE(system.GetAmbrelinkRtpNetManager());
  EXPECT_FALSE(jsonGone.expired());  // this test still holds it
  // The local json is the last owner, which shows that neither the system nor a closed connection
  // kept a reference.
  EXPECT_EQ(json.use_count(), 1);

  // A later open makes new ones.
  auto reopened = system.OpenAmbrelinkDevice(L"B");
  ASSERT_TRUE(reopened.device);
  // Comparing pointers is reliable here because json still keeps the old manager alive, so a new
  // one cannot reuse its address.
  EXPECT_NE(system.GetAmbrelinkJsonNetManager(), json);
  system.CloseAmbrelinkDevice(L"B");
  EXPECT_FALSE(system.OpenAmbrelinkDevice(L"Z").device);
}

}  // namespace
