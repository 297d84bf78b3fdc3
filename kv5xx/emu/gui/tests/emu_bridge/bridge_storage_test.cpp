// The emulator bridge on a running brain: switching the panel on and off,
// the settings pages' transfers in both directions, the panel-front writes
// with their operation descriptions, and the panel actions as brain events.

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>

#include "BridgeFixture.h"
#include "Gate.h"
#include "LogCapture.h"
#include "kv5xx/emu/gui/AudioDeviceChoice.h"
#include "vastrel_common/gui/EnumValueMaps.h"

namespace BridgeTest {
namespace {

// Constructed during static initialisation, so it exists before any test asks for the device
// lists. The tests that need it check ok() or the lists first, which tells a missing sound setup
// from a wrong device choice.
TestSupport::AlsaTestConfig g_alsa;

using namespace Kv5xx;
namespace ui = VastrelCommon::Ui;
using CoreType = Vastrel::Core::DeviceType;

// The record names serve twice: to read a stored record back, and as the first half of an expected
// Change.
const std::wstring kConfig = L"EmuConfig0";
const std::wstring kNet = L"EmuNetConfig0";
const std::wstring kAudio = L"EmuAudioConfig0";
const std::wstring kUser = L"EmuUserConfig0";
const std::wstring kState = L"EmuWorkState0";

std::vector<media::AudioDeviceRef> Capture() { return ListPlatformAudioDevices(media::AudioDeviceType::Capture); }
std::vector<media::AudioDeviceRef> Playback() { return ListPlatformAudioDevices(media::AudioDeviceType::Playback); }

// The name of a device of the list other than the first, for a choice that
// must change the stored device.
std::wstring NotFirst(const std::vector<media::AudioDeviceRef>& list, const std::wstring& part) {
  // The search starts at 1 because the bridge falls back to the first device when no name matches.
  // With a match at index 0, a test could not tell a real choice from that fallback.
  for (size_t i = 1; i < list.size(); ++i) {
    if (list[i].name.find(part) != std::wstring::npos) return list[i].name;
  }
  // An empty result would make the later name comparisons meaningless, so the first test asserts
  // that both lists give a name before it uses them.
  return std::wstring();
}

// Returned by value, so a test can alter its own copy, as the switching-off half of the first test
// does. The device names are fragments to be looked up in the device lists.
QVariantMap StartMap() {
  return QVariantMap{
      {"deviceType", static_cast<int>(ui::DeviceType::KV520)},
      {"deviceId", "#00C0FFEE"},
      {"ipAddr1", "127.0.0.3"},
      {"ipAddr2", "127.0.0.4"},
      {"rtpPort", 14000},
      // Nobody listens there: the server link keeps trying.
      {"serverIpAddrA1", "127.0.0.1"},
      {"serverIpAddrA2", ""},
      {"serverPortA", 9},
      {"serverIpAddrB1", "127.0.0.2"},
      {"serverIpAddrB2", ""},
      {"serverPortB", 9},
      {"deviceFPIP", "127.0.0.5"},
      {"deviceFPPort", 9071},
      {"audioInputName", "tonein16"},
      {"audioOutputName", "recorder16"},
      {"filePaths", QVariantList{"/tmp/a.wav", "/tmp/b.wav"}},
      // Sent by the views, not used by the bridge.
      {"abonentUniq", "x"},
      {"inputMuted", true},
      {"outputGain", 3.0},
  };
}

TEST_F(BridgeTest, SwitchingOnWritesDeviceNetworkAudioThenWorkStateAndOffOnlyAudioAndWorkState) {
  ASSERT_TRUE(g_alsa.ok());
  ASSERT_FALSE(NotFirst(Capture(), L"tonein16").empty());
  ASSERT_FALSE(NotFirst(Playback(), L"recorder16").empty());
  Clear();
  emit Bridge().settingsModify(true, StartMap());
  // Checked straight after the emit with no SettleGui in between, so the lock has to be in place
  // when the signal returns.
  EXPECT_FALSE(View().enabled()) << "the settings are locked while the panel runs";
  // The vectors are compared element by element, so order counts: the work state must come last,
  // when the device, network and audio records it starts with are already stored. An extra or
  // missing write fails as well.
  const std::vector<Change> on = {
      {kConfig, L"QmlBridge::writeSettingsToStorage::updateEmuConfigValue"},
      {kNet, L"QmlBridge::writeSettingsToStorage::updateEmuNetConfigValue"},
      {kAudio, L"QmlBridge::writeSettingsToStorage::writeAudioSettingsToStorage"},
      {kState, L"QmlBridge::writeSettingsToStorage::updateWorkStateValue"},
  };
  EXPECT_EQ(BridgeChanges(), on);

  const EmuConfig config = Stored<EmuConfig>(kConfig);
  EXPECT_EQ(config.DeviceType, CoreType::KV520);
  // The id goes into the DeviceInfo entry of the chosen model, not into a field shared by the
  // models; at() throws if that entry is absent.
  EXPECT_EQ(config.DeviceInfo.at(CoreType::KV520).DeviceId, L"#00C0FFEE");
  const EmuNetConfig net = Stored<EmuNetConfig>(kNet);
  EXPECT_EQ(net.IpAddrMain, L"127.0.0.3");
  EXPECT_EQ(net.IpAddrReserve, L"127.0.0.4");
  EXPECT_EQ(net.RtpPort, 14000u);
  EXPECT_EQ(net.ServerAIpAddrMain, L"127.0.0.1");
  EXPECT_EQ(net.ServerAPort, 9u);
  EXPECT_EQ(net.ServerBIpAddrMain, L"127.0.0.2");
  EXPECT_EQ(net.DeviceFPIpAddr, L"127.0.0.5");
  EXPECT_EQ(net.DeviceFPPort, 9071u);
  // StartMap has no key for the UDP port, so the record must still hold its default.
  EXPECT_EQ(net.UdpPort, EmuNetConfig::kDefaultUdpPort) << "the start does not write the UDP port";
  const EmuAudioConfig audio = Stored<EmuAudioConfig>(kAudio);
  // The map carries "tonein16", while the record must hold the full name of the listed device that
  // contains it.
  EXPECT_EQ(audio.InputAudioDevice.name, NotFirst(Capture(), L"tonein16"));
  EXPECT_EQ(audio.InputAudioDevice.type, media::AudioDeviceType::Capture);
  EXPECT_EQ(audio.OutputAudioDevice.name, NotFirst(Playback(), L"recorder16"));
  EXPECT_EQ(audio.PlaybackFiles, (std::vector<std::wstring>{L"/tmp/a.wav", L"/tmp/b.wav"}));
  EXPECT_FALSE(audio.InputMuted) << "the map's mute is not the bridge's to write";
  EXPECT_TRUE(Stored<EmuWorkState>(kState).Started);

  // Off, with another device and no files: the stored files stay.
  Clear();
  QVariantMap off = StartMap();
  // A name that matches nothing falls back to the first device. The stored one is not the first,
  // so the audio record really changes and its write shows up below.
  off["audioInputName"] = "no-such-device";
  off["filePaths"] = QVariantList();
  off["ipAddr1"] = "127.0.0.9";
  emit Bridge().settingsModify(false, off);
  EXPECT_TRUE(View().enabled());
  // The device and network records must be missing here. The audio record again comes before the
  // work state.
  const std::vector<Change> offChanges = {
      {kAudio, L"QmlBridge::writeSettingsToStorage::writeAudioSettingsToStorage"},
      {kState, L"QmlBridge::writeSettingsToStorage::updateWorkStateValue"},
  };
  EXPECT_EQ(BridgeChanges(), offChanges);
  EXPECT_EQ(Stored<EmuAudioConfig>(kAudio).PlaybackFiles, (std::vector<std::wstring>{L"/tmp/a.wav", L"/tmp/b.wav"}));
  EXPECT_EQ(Stored<EmuAudioConfig>(kAudio).InputAudioDevice.name, Capture().front().name);
  EXPECT_FALSE(Stored<EmuWorkState>(kState).Started);
  EXPECT_EQ(Stored<EmuNetConfig>(kNet).IpAddrMain, L"127.0.0.3");
}

TEST_F(BridgeTest, DeviceChoiceBySubstringElseTheFirstDevice) {
  const std::vector<media::AudioDeviceRef> capture = Capture();
  const std::vector<media::AudioDeviceRef> playback = Playback();
  ASSERT_GE(capture.size(), 2u);
  // The rows alternate between a later device and the first one, so every row has to change what
  // the row before it stored, and a write that did nothing would fail. "onein1" is found inside
  // "tonein16", which shows that the match may start anywhere in the name. The last row leaves the
  // first device stored, and the read-back at the end relies on that.
  const struct {
    const char* input;
    const char* output;
    std::wstring expectedInput;
    std::wstring expectedOutput;
  } rows[] = {
      // Part of a longer name: the longer device.
      {"onein1", "ecorder1", NotFirst(capture, L"tonein16"), NotFirst(playback, L"recorder16")},
      // Nothing matches, or no name: the first device.
      {"no-such-device", "no-such-device", capture.front().name, playback.front().name},
      {"tonein16", "recorder16", NotFirst(capture, L"tonein16"), NotFirst(playback, L"recorder16")},
      {"", "", capture.front().name, playback.front().name},
  };
  for (const auto& row : rows) {
    View().setAudioInputName(row.input);
    View().setAudioOutputName(row.output);
    // The write takes the names from the view model, so both must be set before the call.
    Bridge().writeAudioSettings();
    const EmuAudioConfig audio = Stored<EmuAudioConfig>(kAudio);
    EXPECT_EQ(audio.InputAudioDevice.name, row.expectedInput) << row.input;
    EXPECT_EQ(audio.OutputAudioDevice.name, row.expectedOutput) << row.output;
    EXPECT_EQ(audio.OutputAudioDevice.type, media::AudioDeviceType::Playback);
  }
  // No devices: no choice (the record keeps its device).
  EXPECT_FALSE(selectAudioDevice({}, L"tonein").has_value());

  // Read back: the stored device's name goes to the view model.
  View().setAudioInputName("elsewhere");
  // The view model holds "elsewhere", which is not the stored name, so the check below passes only
  // if the read replaced it.
  Bridge().readAudioSettings();
  SettleGui();
  EXPECT_EQ(View().audioInputName(), QString::fromStdWString(capture.front().name));
}

TEST_F(BridgeTest, NetworkPageWhileRunningChangesOnlyTheProtocol) {
  const EmuNetConfig before = Stored<EmuNetConfig>(kNet);
  // The protocol is chosen against the stored one, so the write has a change to make whatever the
  // default is.
  const auto otherProtocol = before.Protocol == Vastrel::Core::StreamingProtocol::RtpOverUdp
                                 ? ui::StreamingProtocol::RtpOverTcp
                                 : ui::StreamingProtocol::RtpOverUdp;
  View().setIpAddr1("127.0.0.77");
  View().setServerPortA(16000);
  View().setUdpPort(16001);
  View().setStreamingProtocol(otherProtocol);
  // The setters themselves must raise the modified mark; otherwise the check that the write clears
  // it would prove nothing.
  ASSERT_TRUE(View().connectionStateModified());

  // This sets only the bridge's idea of whether the panel runs, without the record writes of
  // settingsModify. The page's write uses it to decide which fields may be stored.
  Bridge().setDeviceStarted(true);
  Clear();
  Bridge().writeNetworkSettings();
  EXPECT_FALSE(View().connectionStateModified()) << "cleared at the call";
  EXPECT_EQ(BridgeChanges(),
            (std::vector<Change>{{kNet, L"QmlBridge::writeSettingsToStorage::updateEmuNetConfigValue"}}));
  EmuNetConfig running = Stored<EmuNetConfig>(kNet);
  EXPECT_EQ(static_cast<int32_t>(running.Protocol), ui::ToCoreStreamingProtocol(otherProtocol));
  // With the one permitted difference put back, comparing the whole record covers every field its
  // equality looks at, including those this test does not name.
  running.Protocol = before.Protocol;
  EXPECT_TRUE(running == before) << "nothing but the protocol changed";

  Bridge().setDeviceStarted(false);
  // The view model still holds the values typed before the first write, so the same call now
  // stores the addresses and ports that were held back while running.
  Bridge().writeNetworkSettings();
  const EmuNetConfig stopped = Stored<EmuNetConfig>(kNet);
  EXPECT_EQ(stopped.IpAddrMain, L"127.0.0.77");
  EXPECT_EQ(stopped.ServerAPort, 16000u);
  EXPECT_EQ(stopped.UdpPort, 16001u);
  EXPECT_EQ(stopped.AutoSelfIpEnabled, before.AutoSelfIpEnabled);

  // All equal: nothing is stored.
  Clear();
  // The view model and the record now agree, the protocol included since the running write, so the
  // comparison finds nothing to store.
  Bridge().writeNetworkSettings();
  EXPECT_TRUE(BridgeChanges().empty());

  // Read back into the view model.
  View().setIpAddr1("127.0.0.88");
  View().setServerPortB(1);
  // The address and port set just before differ from the record and mark the page as modified, so
  // both the cleared mark and the values below must come from this read.
  Bridge().readNetworkSettings();
  EXPECT_FALSE(View().connectionStateModified());
  // The mark is cleared inside the call, but the values reach the view model through GUI events,
  // so they can be checked only after these have been handled.
  SettleGui();
  EXPECT_EQ(View().ipAddr1(), "127.0.0.77");
  EXPECT_EQ(View().serverPortB(), static_cast<int>(stopped.ServerBPort));
  EXPECT_EQ(View().udpPort(), 16001);
}

// The page's "Auto self IP" tick is kept with the addresses: stored by
// Apply while the panel is stopped (not while it runs), and read back by
// Reset.
TEST_F(BridgeTest, AutoSelfIpTickIsStoredWithTheAddresses) {
  // The tick must start as off; otherwise the refusal while running and the later store could not
  // be told from the default.
  ASSERT_FALSE(Stored<EmuNetConfig>(kNet).AutoSelfIpEnabled);
  View().setAutoSelfIpEnabled(true);

  Bridge().setDeviceStarted(true);
  Bridge().writeNetworkSettings();
  EXPECT_FALSE(Stored<EmuNetConfig>(kNet).AutoSelfIpEnabled) << "not while the panel runs";

  Bridge().setDeviceStarted(false);
  // The tick was set once, before the refused write, and is still in the view model, so it needs
  // no second setting here.
  Bridge().writeNetworkSettings();
  EXPECT_TRUE(Stored<EmuNetConfig>(kNet).AutoSelfIpEnabled) << "stored by Apply";

  View().setAutoSelfIpEnabled(false);
  // The view was cleared first, so a tick seen afterwards can come only from the record.
  Bridge().readNetworkSettings();
  SettleGui();
  EXPECT_TRUE(View().autoSelfIpEnabled()) << "Reset shows the stored tick";

  View().setAutoSelfIpEnabled(false);
  Bridge().writeNetworkSettings();
  EXPECT_FALSE(Stored<EmuNetConfig>(kNet).AutoSelfIpEnabled) << "and its removal is stored too";
}

TEST_F(BridgeTest, AudioPageWhileRunningWritesDevicesAndMutesOnly) {
  const EmuAudioConfig before = Stored<EmuAudioConfig>(kAudio);
  // The new values are derived from the stored ones (40 ms more, the opposite switch), so they
  // differ from the record whatever its defaults are.
  View().setRecordQueueSizeMs(static_cast<int>(before.RecordQueueSizeMs) + 40);
  View().setEchoCancellerEnabled(!before.AudioProcessorInfo.echoCanceller);
  View().setNoiseReductionLevel(ui::NoiseReductionLevel::VeryHigh);
  View().setFilePaths({"/tmp/c.wav"});
  View().setOutputMuted(true);
  View().setAudioInputName("tonein16");

  Bridge().setDeviceStarted(true);
  Clear();
  Bridge().writeAudioSettings();
  EXPECT_FALSE(View().audioPreferencesModified());
  // The audio page stores under writeEmuAudioSettingsToStorage, while switching the panel on or
  // off uses writeAudioSettingsToStorage. The two descriptions tell the paths apart.
  EXPECT_EQ(BridgeChanges(),
            (std::vector<Change>{{kAudio, L"QmlBridge::writeSettingsToStorage::writeEmuAudioSettingsToStorage"}}));
  EmuAudioConfig running = Stored<EmuAudioConfig>(kAudio);
  EXPECT_TRUE(running.OutputMuted);
  EXPECT_EQ(running.InputAudioDevice.name, NotFirst(Capture(), L"tonein16"));
  // From here the fields that must wait for a stopped panel are compared with the record as it was
  // before the page was edited.
  EXPECT_EQ(running.RecordQueueSizeMs, before.RecordQueueSizeMs);
  EXPECT_EQ(running.AudioProcessorInfo.echoCanceller, before.AudioProcessorInfo.echoCanceller);
  EXPECT_EQ(running.PlaybackFiles, before.PlaybackFiles);

  Bridge().setDeviceStarted(false);
  // Nothing is typed again: the queue size, processing and file list held back while running are
  // stored from the same view model values.
  Bridge().writeAudioSettings();
  const EmuAudioConfig stopped = Stored<EmuAudioConfig>(kAudio);
  EXPECT_EQ(stopped.RecordQueueSizeMs, before.RecordQueueSizeMs + 40);
  EXPECT_EQ(stopped.AudioProcessorInfo.echoCanceller, !before.AudioProcessorInfo.echoCanceller);
  EXPECT_EQ(stopped.AudioProcessorInfo.noiseSuppressionLevel, Media::AudioProcessing::SuppressionLevel::VeryHigh);
  EXPECT_EQ(stopped.PlaybackFiles, std::vector<std::wstring>{L"/tmp/c.wav"});
  // The page did not touch this field, so the write must carry it over from the record.
  EXPECT_EQ(stopped.DisableAutoGainControl, before.DisableAutoGainControl);

  // Read back into the view model: the modified mark is cleared at once, the
  // stored values arrive through the GUI thread's events.
  View().setRecordQueueSizeMs(1);
  View().setNoiseReductionLevel(ui::NoiseReductionLevel::Low);
  View().setFilePaths({});
  // Queue size, noise level and files were all set to other values first, so each has to be
  // brought back from the record.
  Bridge().readAudioSettings();
  EXPECT_FALSE(View().audioPreferencesModified());
  SettleGui();
  EXPECT_EQ(View().recordQueueSizeMs(), static_cast<int>(before.RecordQueueSizeMs) + 40);
  EXPECT_EQ(View().noiseReductionLevel(), ui::NoiseReductionLevel::VeryHigh);
  EXPECT_EQ(View().filePaths(), QVariantList{"/tmp/c.wav"});
}

TEST_F(BridgeTest, StatePageWritesUserAndIdentityAndReadsThemBack) {
  // The model is set on the bridge and not in the stored configuration; the write below files the
  // names under the bridge's model.
  Bridge().setDeviceType(ui::DeviceType::KV530);
  Bridge().setDeviceId("#0000ABCD");
  View().setDeviceName("desk 7");
  View().setAbonentName("Reception");
  View().setUiColorTheme(2);
  View().setUiLanguage(ui::UiLanguage::ru_RU);
  // Removing the entry makes the write create it, which is the case where the panel's id is taken
  // over.
  Store<EmuConfig>(kConfig, [](EmuConfig& c) { c.DeviceInfo.erase(CoreType::KV530); });
  Clear();
  Bridge().writeStateSettings();
  EXPECT_FALSE(View().userPreferencesModified());
  // Both records are stored under the same operation text, so the key tells them apart; the user
  // record comes first.
  const std::vector<Change> expected = {
      {kUser, L"QmlBridge::writeSettingsToStorage::writeUserSettingsToStorage"},
      {kConfig, L"QmlBridge::writeSettingsToStorage::writeUserSettingsToStorage"},
  };
  EXPECT_EQ(BridgeChanges(), expected);
  const EmuUserConfig user = Stored<EmuUserConfig>(kUser);
  EXPECT_EQ(user.ColorScheme, 2u);
  EXPECT_EQ(user.Language, 1);
  const EmuDeviceInfo made = Stored<EmuConfig>(kConfig).DeviceInfo.at(CoreType::KV530);
  EXPECT_EQ(made.DeviceId, L"#0000ABCD") << "a new entry takes the panel's id";
  EXPECT_EQ(made.DeviceName, L"desk 7");
  EXPECT_EQ(made.AbonentName, L"Reception");

  // An existing entry keeps its id.
  Bridge().setDeviceId("#FFFF0000");
  View().setAbonentName("Hall");
  Bridge().writeStateSettings();
  EXPECT_EQ(Stored<EmuConfig>(kConfig).DeviceInfo.at(CoreType::KV530).DeviceId, L"#0000ABCD");
  EXPECT_EQ(Stored<EmuConfig>(kConfig).DeviceInfo.at(CoreType::KV530).AbonentName, L"Hall");

  // Read back: the names of the stored model's entry, the language with
  // its signal, and a stored GPIO switch; the values read back leave no
  // change pending (Apply and Reset are disabled after a reset).
  Store<EmuConfig>(kConfig, [](EmuConfig& c) { c.DeviceType = CoreType::KV530; });
  // The switch is turned on in the record behind the bridge's back, so the bridge can learn of it
  // only by reading.
  Store<EmuUserConfig>(kUser, [](EmuUserConfig& u) { u.ShowGpio = true; });
  View().setAbonentName("typed");
  View().setUiLanguage(ui::UiLanguage::en_US);
  // The spies start after the view was put to en_US, so they count what the read causes: one
  // signal for each changed value.
  QSignalSpy language(&Bridge(), &QmlBridge::uiLanguageChanged);
  QSignalSpy gpio(&Bridge(), &QmlBridge::showGpioChanged);
  Bridge().readStateSettings();
  EXPECT_FALSE(View().userPreferencesModified()) << "cleared at the call";
  SettleGui();
  EXPECT_EQ(View().abonentName(), "Hall");
  EXPECT_EQ(View().deviceName(), "desk 7");
  EXPECT_EQ(View().uiLanguage(), ui::UiLanguage::ru_RU);
  EXPECT_EQ(language.count(), 1);
  EXPECT_TRUE(Bridge().showGpio());
  EXPECT_EQ(gpio.count(), 1);
  // Checked a second time because the values arrive after the call, and putting them into the view
  // model must not raise the mark again.
  EXPECT_FALSE(View().userPreferencesModified());
}

TEST_F(BridgeTest, ModifiedFlagsAreClearedAtTheCallBeforeTheBrainRuns) {
  // Both gates are captured by reference in the task below, so they have to outlive it.
  TestSupport::Gate release;
  TestSupport::Gate blocked;
  // The task first reports that it is running and then holds the brain thread, so work the bridge
  // hands to the brain stays queued until release opens.
  brain_->DoVoidFuncAsync([&] {
    blocked.Open();
    release.Wait();
  });
  // Without this wait the brain might not have reached the task yet and could still serve the
  // first calls, which would hide a mark cleared too late.
  ASSERT_TRUE(blocked.Wait());
  // Each row joins the call under test with the setter and getter of the mark it must clear. The
  // read and the write of a page share one mark.
  const struct {
    const char* name;
    void (QmlBridge::*call)();
    void (Ui::Settings::*mark)(bool);
    bool (Ui::Settings::*flag)() const;
  } rows[] = {
      {"writeNetworkSettings", &QmlBridge::writeNetworkSettings, &Ui::Settings::setConnectionStateModified,
       &Ui::Settings::connectionStateModified},
      {"readNetworkSettings", &QmlBridge::readNetworkSettings, &Ui::Settings::setConnectionStateModified,
       &Ui::Settings::connectionStateModified},
      {"writeStateSettings", &QmlBridge::writeStateSettings, &Ui::Settings::setUserPreferencesModified,
       &Ui::Settings::userPreferencesModified},
      {"readStateSettings", &QmlBridge::readStateSettings, &Ui::Settings::setUserPreferencesModified,
       &Ui::Settings::userPreferencesModified},
      {"writeAudioSettings", &QmlBridge::writeAudioSettings, &Ui::Settings::setAudioPreferencesModified,
       &Ui::Settings::audioPreferencesModified},
      {"readAudioSettings", &QmlBridge::readAudioSettings, &Ui::Settings::setAudioPreferencesModified,
       &Ui::Settings::audioPreferencesModified},
  };
  // The mark is raised by hand before every call, since the row before may have cleared the same
  // one. A call that waited for the brain would hang here.
  for (const auto& row : rows) {
    (View().*row.mark)(true);
    (Bridge().*row.call)();
    EXPECT_FALSE((View().*row.flag)()) << row.name;
  }
  // Lets the held task end, after which the brain can work through what the six calls queued.
  release.Open();
  // The gates live on this stack: the brain thread must be out of Wait
  // before they go.
  EXPECT_TRUE(brain_->DoVoidFuncSync([] {}));
}

// One panel-front write: how it is triggered, and the record and operation
// it stores under.
struct FrontWrite {
  const char* name;
  // A std::function lets a row either emit a signal or call a method, as the two rtp stream rows
  // do.
  std::function<void(QmlBridge&)> trigger;
  std::wstring key;
  // Compared even when empty: the tapped channel's write must carry no description.
  std::wstring operation;
};

TEST_F(BridgeTest, PanelFrontSignalsStoreWithTheirDescriptions) {
  // Erasing an id and changing a controller's type are stored under the same description as
  // changing an id. The two rtp stream rows store the same value one after the other, and each
  // must still produce a change.
  const FrontWrite rows[] = {
      {"kv514BoardModify", [](QmlBridge& b) { emit b.kv514BoardModify(2, static_cast<int>(ui::Kv514BoardType::DECT)); },
       kConfig, L"QmlBridge::write514BoardTypeToStorage::updateEmuConfigValue"},
      {"eraseDectId", [](QmlBridge& b) { emit b.eraseDectId(1); }, kConfig,
       L"QmlBridge::write514DectIdToStorage::updateEmuConfigValue"},
      {"dectCtrlStateModify", [](QmlBridge& b) { emit b.dectCtrlStateModify(3, 2, true); }, kConfig,
       L"QmlBridge::write514DectCtrlStateToStorage::updateEmuConfigValue"},
      {"dectTypeModify",
       [](QmlBridge& b) { emit b.dectTypeModify(0, 3, static_cast<int>(ui::DectCtrlType::DECT_516N2)); }, kConfig,
       L"QmlBridge::write514DectIdToStorage::updateEmuConfigValue"},
      {"dectIdModify", [](QmlBridge& b) { emit b.dectIdModify(1, 0, "ABC"); }, kConfig,
       L"QmlBridge::write514DectIdToStorage::updateEmuConfigValue"},
      {"deviceTypeModify", [](QmlBridge& b) { emit b.deviceTypeModify(static_cast<int>(ui::DeviceType::KV514)); },
       kConfig, L"QmlBridge::writeDeviceTypeToStorage::updateEmuConfigValue"},
      {"gpiModify", [](QmlBridge& b) { emit b.gpiModify({true, true}); }, kConfig,
       L"QmlBridge::writeGpiToStorage::updateEmuConfigValue"},
      {"rtpStreamStateModify", [](QmlBridge& b) { emit b.rtpStreamStateModify(false); }, kState,
       L"QmlBridge::writeRtpStreamStateToStorage"},
      {"setRtpStreamState", [](QmlBridge& b) { b.setRtpStreamState(false); }, kState,
       L"QmlBridge::writeRtpStreamStateToStorage"},
      {"tappedChannelChanged", [](QmlBridge& b) { emit b.tappedChannelChanged(6); }, kState, L""},
  };
  for (const FrontWrite& row : rows) {
    Clear();
    row.trigger(Bridge());
    // Exactly one change is expected per row, so a trigger that stored twice or touched a second
    // record fails too.
    EXPECT_EQ(BridgeChanges(), (std::vector<Change>{{row.key, row.operation}})) << row.name;
  }
  // The rows work on different boards and controllers, so their results do not overwrite each
  // other and can be checked together at the end.
  const EmuConfig config = Stored<EmuConfig>(kConfig);
  EXPECT_EQ(config.Kv514Boards[2].BoardType, VastrelCommon::Kv514BoardType::DECT);
  EXPECT_TRUE(config.Kv514Boards[3].DectCtrlState[2]);
  // The interface's DECT_516N2 is stored as the record's KV516N2: the value is converted between
  // two enumerations.
  EXPECT_EQ(config.Kv514Boards[0].DectCtrlType[3], VastrelCommon::DectCtrlType::KV516N2);
  EXPECT_EQ(config.Kv514Boards[1].DectCtrlId[0], L"ABC");
  EXPECT_EQ(config.DeviceType, CoreType::KV514);
  // Two set lines give bits 0 and 1, so 1 + 2 = 3.
  EXPECT_EQ(config.GPI, 3u);
  const EmuWorkState state = Stored<EmuWorkState>(kState);
  EXPECT_FALSE(state.RtpStreamState);
  EXPECT_EQ(state.TappedChannel, 6u);
  EXPECT_FALSE(Bridge().rtpStreamState());

  // Written again unchanged: the comparing writes store nothing, the others
  // store again; numbers outside 0-3 change nothing.
  Clear();
  emit Bridge().kv514BoardModify(2, static_cast<int>(ui::Kv514BoardType::DECT));
  emit Bridge().dectCtrlStateModify(3, 2, true);
  emit Bridge().dectTypeModify(0, 3, static_cast<int>(ui::DectCtrlType::DECT_516N2));
  // Board 4, board -1, controller 4 and board 7 lie just outside or well outside the four places,
  // and each must be dropped before it is used as an index.
  emit Bridge().kv514BoardModify(4, static_cast<int>(ui::Kv514BoardType::MIC));
  emit Bridge().dectCtrlStateModify(-1, 0, true);
  emit Bridge().dectIdModify(0, 4, "1");
  emit Bridge().eraseDectId(7);
  EXPECT_TRUE(BridgeChanges().empty());
  // Writing the model does not compare first, so the same value is stored again and counts as one
  // change.
  emit Bridge().deviceTypeModify(static_cast<int>(ui::DeviceType::KV514));
  EXPECT_EQ(BridgeChanges().size(), 1u);
}

TEST_F(BridgeTest, BoardListsShorterThanFourInTheRecordAreLeftAlone) {
  // A configuration file may hold fewer boards or controllers.
  Store<EmuConfig>(kConfig, [](EmuConfig& c) {
    // Leaves one board with one id and one state, so indexes that pass the 0-3 check can still lie
    // beyond the lists.
    c.Kv514Boards.resize(1);
    c.Kv514Boards[0].DectCtrlId.resize(1);
    c.Kv514Boards[0].DectCtrlState.resize(1);
  });
  Clear();
  // Board 2 is missing here; the next calls miss an id on board 0, a state on board 0, and board
  // 3.
  emit Bridge().dectIdModify(2, 1, "AB");
  emit Bridge().dectIdModify(0, 3, "AB");
  emit Bridge().dectCtrlStateModify(0, 2, true);
  emit Bridge().kv514BoardModify(3, static_cast<int>(ui::Kv514BoardType::AES));
  EXPECT_TRUE(BridgeChanges().empty());
  // An id that could not be stored must not be announced to the controller either.
  EXPECT_TRUE(EventsOf<DectCtrlActionEvent>().empty());
  // The write must not lengthen the list to make room.
  EXPECT_EQ(Stored<EmuConfig>(kConfig).Kv514Boards.size(), 1u);
}

TEST_F(BridgeTest, GpiListsStoreTheirBitMask) {
  // Entry i of the list becomes bit i: [1, 0, 1] gives 1 + 4 = 5, and the booleans give 2 + 4 = 6.
  // In the last row 70 entries are set except number 3, so bits 0-63 without the 8 remain. Entries
  // 64-69 must be skipped, as shifting a 64-bit value by 64 or more is undefined in C++.
  const struct {
    const char* name;
    QVariantList gpi;
    uint64_t mask;
  } rows[] = {
      {"[1, 0, 1]", {1, 0, 1}, 5},
      {"empty", {}, 0},
      {"booleans", {false, true, true, false}, 6},
      {"line 63", [] { QVariantList l(64, 0); l[63] = 1; return l; }(), uint64_t{1} << 63},
      {"beyond the 64th ignored", [] { QVariantList l(70, 1); l[3] = 0; return l; }(), ~uint64_t{8}},
  };
  for (const auto& row : rows) {
    Bridge().writeGpiToStorage(row.gpi);
    EXPECT_EQ(Stored<EmuConfig>(kConfig).GPI, row.mask) << row.name;
  }
}

TEST_F(BridgeTest, PanelActionsReachTheBrainAsEventsWithTheirPayloads) {
  Clear();
  // The numbers all differ, so a swapped field shows. The first number is the screen and comes
  // last in the comparison below: 2 is ScreenId, and 3, 4, 5 are JoystickId, Direction and Action.
  emit Bridge().screenJoystickAction("dev", 2, 3, 4, 5);
  emit Bridge().menuJoystickAction("dev", 6, 7, 8);
  emit Bridge().gainJoystickAction("dev", 9, 10, 11);
  emit Bridge().dialerButtonAction("dev", 12, 13, 14);
  const auto events = Events();
  // An ASSERT, because the code below indexes the list.
  ASSERT_EQ(events.size(), 4u);
  const auto& screen = static_cast<const ScreenJoystickActionEvent&>(*events[0]).data;
  EXPECT_EQ(events[0]->id, 22);
  EXPECT_EQ((std::vector<int>{screen.JoystickId, screen.Direction, screen.Action, screen.ScreenId}),
            (std::vector<int>{3, 4, 5, 2}));
  // The other three actions carry the same kind of data and differ in event id and class.
  const struct {
    int id;
    std::vector<int> fields;
  } expected[] = {{23, {6, 7, 8}}, {24, {9, 10, 11}}, {25, {12, 13, 14}}};
  for (size_t i = 0; i < 3; ++i) {
    // Event 0 is the screen joystick's, so the expected rows start at event 1.
    const auto& event = *events[i + 1];
    EXPECT_EQ(event.id, expected[i].id);
    // Stays null unless the event is one of the three classes, so a wrong class is reported below
    // instead of being read through a bad cast.
    const MenuJoystickActionData* data = nullptr;
    if (auto* menu = dynamic_cast<const MenuJoystickActionEvent*>(&event)) data = &menu->data;
    if (auto* gain = dynamic_cast<const GainJoystickActionEvent*>(&event)) data = &gain->data;
    if (auto* dial = dynamic_cast<const DialerButtonActionEvent*>(&event)) data = &dial->data;
    ASSERT_NE(data, nullptr) << event.id;
    EXPECT_EQ((std::vector<int>{data->JoystickId, data->Direction, data->Action}), expected[i].fields);
  }
}

using Bytes = std::vector<uint8_t>;

// Copies the whole fixed-size array, so the comparisons cover the unused bytes at the end too.
Bytes BytesOf(const DectCtrlActionEvent& event) { return Bytes(std::begin(event.data.bytes), std::end(event.data.bytes)); }

TEST_F(BridgeTest, ANewDectIdIsStoredAndAnnouncedOnceAndAControlActionIsSent) {
  Clear();
  emit Bridge().dectIdModify(2, 1, "1A2B3C4D5E");
  auto dect = EventsOf<DectCtrlActionEvent>();
  ASSERT_EQ(dect.size(), 1u);
  EXPECT_EQ(dect[0]->id, 27);
  // The second byte holds the board in its upper half and the controller, counted from one, in its
  // lower half: board 2 and controller 1 give 0x22. The ten hex digits follow as five bytes,
  // highest first.
  EXPECT_EQ(BytesOf(*dect[0]), (Bytes{5, 0x22, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0, 0}));
  EXPECT_EQ(Stored<EmuConfig>(kConfig).Kv514Boards[2].DectCtrlId[1], L"1A2B3C4D5E");

  // The same id again: neither stored nor announced.
  Clear();
  // Storing and announcing hang together: an unchanged id must cause neither.
  emit Bridge().dectIdModify(2, 1, "1A2B3C4D5E");
  EXPECT_TRUE(BridgeChanges().empty());
  EXPECT_TRUE(EventsOf<DectCtrlActionEvent>().empty());

  // An action on a control, and one whose id is no number (sent as 0).
  TestSupport::LogCapture log;
  // Board 3 and controller 0 give 0x31. The value 0x1FF does not fit its single byte, so its low
  // part 0xFF is sent after the five id bytes.
  emit Bridge().screenDect516NCtrlAction(1, 3, 0, 0x1FF, "00000000FF");
  // Board 0 and controller 3 give 0x04. The unreadable id leaves its five bytes at zero, yet the
  // action and its value 7 are still sent.
  emit Bridge().screenDect516NCtrlAction(2, 0, 3, 7, "not hex");
  dect = EventsOf<DectCtrlActionEvent>();
  ASSERT_EQ(dect.size(), 2u);
  EXPECT_EQ(BytesOf(*dect[0]), (Bytes{1, 0x31, 0, 0, 0, 0, 0xFF, 0xFF, 0}));
  EXPECT_EQ(BytesOf(*dect[1]), (Bytes{2, 0x04, 0, 0, 0, 0, 0, 7, 0}));
  // The warning is checked only where a log can be captured; the bytes above are checked in either
  // case.
  if (log.HasLog()) {
    EXPECT_TRUE(log.WaitFor(L"QmlBridge: DECT id \"not hex\""));
  }
}

TEST_F(BridgeTest, ViewedThroughQmlTheSettingsAndThePanelActionsWork) {
  QQmlEngine engine;
  // Set before the object is created, because its property bindings look the name up at creation.
  // The engine does not take ownership of the bridge.
  engine.rootContext()->setContextProperty(QStringLiteral("QmlKv5xxBridge"), &Bridge());
  QQmlComponent component(&engine);
  component.setData(R"(
import QtQml
QtObject {
    property bool emulator: QmlKv5xxBridge.isProductEmulator()
    property string self: QmlKv5xxBridge.settings.ipAddr1
    property var inputs: QmlKv5xxBridge.getInputAudioDevices()
    function start() {
        QmlKv5xxBridge.settingsModify(true, { "deviceType": 10, "deviceId": "#12345678",
                                              "serverPortA": 9, "serverPortB": 9, "filePaths": [] })
    }
    function press() { QmlKv5xxBridge.menuJoystickAction("id", 1, 2, 3) }
}
)",
                    QUrl(QStringLiteral("qrc:/test/Bridge.qml")));
  // Declared after the engine and the component, so the object is destroyed before them.
  std::unique_ptr<QObject> object(component.create());
  // create() returns null when the text does not compile or the object cannot be made; the error
  // string then says why.
  ASSERT_TRUE(object) << component.errorString().toStdString();
  EXPECT_TRUE(object->property("emulator").toBool());
  EXPECT_EQ(object->property("self").toString(), View().ipAddr1());
  const QVariantList inputs = object->property("inputs").toList();
  const std::vector<media::AudioDeviceRef> capture = Capture();
  ASSERT_EQ(static_cast<size_t>(inputs.size()), capture.size());
  // QML receives each device as a nested map, with the name in "string" under "value".
  EXPECT_EQ(inputs.front().toMap().value("string").toString(), QString::fromStdWString(capture.front().name));

  Clear();
  // The script's map leaves out the addresses and the audio names, so the start must cope with
  // missing keys.
  QMetaObject::invokeMethod(object.get(), "start");
  QMetaObject::invokeMethod(object.get(), "press");
  EXPECT_TRUE(Stored<EmuWorkState>(kState).Started);
  // The script passes the model as the plain number 10, and the id must land in the KV522 entry.
  EXPECT_EQ(Stored<EmuConfig>(kConfig).DeviceInfo.at(CoreType::KV522).DeviceId, L"#12345678");
  EXPECT_EQ(EventsOf<MenuJoystickActionEvent>().size(), 1u);
}

}  // namespace
}  // namespace BridgeTest
