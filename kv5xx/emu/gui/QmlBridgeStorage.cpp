// The emulator bridge's storage transfers (settings pages, start and stop,
// panel-front changes) and its panel actions as brain events. Each write
// takes what it needs from the view model or the panel-front model here on
// the GUI thread and posts one function that does a read-modify-write of
// each record it names on the brain thread; each read posts one function
// that hands the stored records back to the GUI thread.

#include <QVariant>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/IDebugLog.h"
#include "diag/Environment.h"
#include "kv5xx/emu/core/Brain.h"
#include "kv5xx/emu/core/EmuAudioConfig.h"
#include "kv5xx/emu/core/EmuConfig.h"
#include "kv5xx/emu/core/EmuNetConfig.h"
#include "kv5xx/emu/core/EmuStorageKeys.h"
#include "kv5xx/emu/core/EmuUserConfig.h"
#include "kv5xx/emu/core/EmuWorkState.h"
#include "kv5xx/emu/core/FrontPanelEvents.h"
#include "kv5xx/emu/core/RecordUpdate.h"
#include "kv5xx/emu/core/ServerLinkEvents.h"
#include "kv5xx/emu/gui/AudioDeviceChoice.h"
#include "kv5xx/emu/gui/DectClientData.h"
#include "kv5xx/emu/gui/QmlBridge.h"
#include "vastrel_common/gui/EnumValueMaps.h"

namespace Kv5xx {

namespace {

namespace ui = VastrelCommon::Ui;
using CoreDeviceType = Vastrel::Core::DeviceType;

// The DECT parameter that announces a newly registered unit.
constexpr int kDectUnitRegistered = static_cast<int>(ui::DectClientStateParamId::DectUnitRegistered);
// GPI lines that fit the stored mask.
constexpr int kMaxGpiLines = 64;

// A key missing from the QML map arrives here as an invalid QVariant, whose text is empty, so a
// missing address becomes an empty string and is not reported.
std::wstring Text(const QVariant& value) { return value.toString().toStdWString(); }
// toInt gives 0 for a missing or non-numeric value, so a port the map lacks reaches the record as
// 0.
uint32_t Number(const QVariant& value) { return static_cast<uint32_t>(value.toInt()); }

// Order and empty entries are kept as they are, so the result has exactly as many texts as the
// list. ToVariantList does the reverse for the view model.
std::vector<std::wstring> Texts(const QVariantList& list) {
  std::vector<std::wstring> texts;
  texts.reserve(static_cast<size_t>(list.size()));
  for (const QVariant& item : list) texts.push_back(Text(item));
  return texts;
}

QVariantList ToVariantList(const std::vector<std::wstring>& texts) {
  QVariantList list;
  list.reserve(static_cast<qsizetype>(texts.size()));
  for (const std::wstring& text : texts) list.append(QString::fromStdWString(text));
  return list;
}

// The UI and core device types are separate enums joined by ToCoreDeviceType. Casting a UI number
// straight to the core type would skip that mapping, so conversions in this direction go through
// here.
CoreDeviceType CoreType(ui::DeviceType type) { return static_cast<CoreDeviceType>(ui::ToCoreDeviceType(type)); }

// The board of a stored record for a number the views send; null outside
// 0-3 or beyond the boards the record holds.
Kv514Board* Board(EmuConfig& config, int board) {
  // The number is tested as an int first, then against the record's own list, which may hold fewer
  // boards than the views can name. With two stored boards, number 3 passes this test and is
  // stopped by the next. The pointer returned leads into `config`, so it must not be kept beyond
  // the update function that received the record.
  if (board < 0 || board >= QmlKv5xxBridge::kBoardCount) return nullptr;
  if (static_cast<size_t>(board) >= config.Kv514Boards.size()) return nullptr;
  return &config.Kv514Boards[static_cast<size_t>(board)];
}

// Element `ctrl` of one of a board's per-controller lists, or null.
template <class List>
auto* ControllerEntry(List& list, int ctrl) {
  using Pointer = decltype(&list[0]);
  // Both null returns are typed as Pointer because the return type is deduced: a bare nullptr
  // would not match the element address returned at the end. The decltype above does not evaluate
  // list[0], so an empty list is fine.
  if (ctrl < 0 || ctrl >= QmlKv5xxBridge::kDectControllersPerBoard) return Pointer(nullptr);
  if (static_cast<size_t>(ctrl) >= list.size()) return Pointer(nullptr);
  return &list[static_cast<size_t>(ctrl)];
}

// A press or release of a menu joystick, gain joystick or dialer button as
// the brain event of its kind: the three carry the same numbers and differ
// only in the event id the servers' side dispatches on.
template <class ActionEvent>
std::shared_ptr<ActionEvent> ButtonActionEvent(int buttonId, int direction, int action) {
  typename ActionEvent::ValueType data;
  // The event data has one field for the number of the control, so a dialer button's number
  // travels as JoystickId too.
  data.JoystickId = buttonId;
  data.Direction = direction;
  data.Action = action;
  return std::make_shared<ActionEvent>(data);
}

// Lets the write methods drop a bad number before anything is posted. It knows only the fixed
// limit; whether the stored record really has that board is checked later by Board on the brain
// thread.
bool ValidBoard(int board) { return board >= 0 && board < QmlKv5xxBridge::kBoardCount; }
bool ValidController(int ctrl) { return ctrl >= 0 && ctrl < QmlKv5xxBridge::kDectControllersPerBoard; }

// What switching the panel on or off takes from the QML's map.
struct StartSettings {
  bool started = false;
  CoreDeviceType deviceType = CoreDeviceType::None;
  std::wstring deviceId;
  EmuNetConfig net;  // only the fields the start writes are filled
  std::wstring audioInputName;
  std::wstring audioOutputName;
  std::vector<std::wstring> playbackFiles;
};

// Turns the map into plain values, so that the posted function needs neither the map nor the view
// model. UdpPort, Protocol and AutoSelfIpEnabled are not taken from the map and keep their
// defaults in `net`, which is why the caller must not store `net` as a whole.
StartSettings ReadStartSettings(bool started, const QVariantMap& map) {
  StartSettings s;
  s.started = started;
  s.deviceType = CoreType(static_cast<ui::DeviceType>(map.value(QStringLiteral("deviceType")).toInt()));
  s.deviceId = Text(map.value(QStringLiteral("deviceId")));
  s.net.IpAddrMain = Text(map.value(QStringLiteral("ipAddr1")));
  s.net.IpAddrReserve = Text(map.value(QStringLiteral("ipAddr2")));
  s.net.RtpPort = Number(map.value(QStringLiteral("rtpPort")));
  s.net.ServerAIpAddrMain = Text(map.value(QStringLiteral("serverIpAddrA1")));
  s.net.ServerAIpAddrReserve = Text(map.value(QStringLiteral("serverIpAddrA2")));
  s.net.ServerAPort = Number(map.value(QStringLiteral("serverPortA")));
  s.net.ServerBIpAddrMain = Text(map.value(QStringLiteral("serverIpAddrB1")));
  s.net.ServerBIpAddrReserve = Text(map.value(QStringLiteral("serverIpAddrB2")));
  s.net.ServerBPort = Number(map.value(QStringLiteral("serverPortB")));
  s.net.DeviceFPIpAddr = Text(map.value(QStringLiteral("deviceFPIP")));
  s.net.DeviceFPPort = Number(map.value(QStringLiteral("deviceFPPort")));
  s.audioInputName = Text(map.value(QStringLiteral("audioInputName")));
  s.audioOutputName = Text(map.value(QStringLiteral("audioOutputName")));
  // A missing or empty "filePaths" gives an empty vector, which the write takes as "keep the
  // stored files".
  s.playbackFiles = Texts(map.value(QStringLiteral("filePaths")).toList());
  return s;
}

// Points the record's devices at the ones chosen for the names (each left
// as it is when nothing is chosen).
void ChooseDevices(EmuAudioConfig& audio, const std::wstring& inputName, const std::wstring& outputName) {
  // The platform's devices are listed at the moment of the write, on the brain thread, and the
  // record receives the whole chosen device, not just its name. Output and input are decided
  // separately, so one can change while the other stays.
  if (auto device = selectAudioDevice(ListPlatformAudioDevices(media::AudioDeviceType::Playback), outputName)) {
    audio.OutputAudioDevice = *device;
  }
  if (auto device = selectAudioDevice(ListPlatformAudioDevices(media::AudioDeviceType::Capture), inputName)) {
    audio.InputAudioDevice = *device;
  }
}

}  // namespace

// ---- switching the panel on and off ----

void QmlBridge::writeSettingsToStorage(bool started, QVariantMap settings) {
  // The capture's initialiser runs during this call, on the GUI thread, so the map is already read
  // when the function is queued. Later edits in the views do not reach this write.
  DoInBrainThread([this, s = ReadStartSettings(started, settings)] {
    Storage::IKeyStorage& storage = *storage_;
    if (s.started) {
      // Switching off skips this block, so the device and network records keep what the last start
      // or page write put there.
      ModifyRecord<EmuConfig>(
          storage, EmuConfigKey(), StoreWhen::Always,
          [&](EmuConfig& config) {
            config.DeviceType = s.deviceType;
            // operator[] creates the entry when this device type has none yet. For an existing
            // entry only the id is replaced; DeviceName and AbonentName stay, as they belong to
            // the state page.
            config.DeviceInfo[s.deviceType].DeviceId = s.deviceId;
          },
          L"QmlBridge::writeSettingsToStorage::updateEmuConfigValue");
      ModifyRecord<EmuNetConfig>(
          storage, EmuNetConfigKey(), StoreWhen::Always,
          [&](EmuNetConfig& net) {
            // The fields are copied one by one because `s.net` is only partly filled. Assigning
            // the whole record would replace the stored UdpPort, Protocol and AutoSelfIpEnabled
            // with defaults.
            net.IpAddrMain = s.net.IpAddrMain;
            net.IpAddrReserve = s.net.IpAddrReserve;
            net.RtpPort = s.net.RtpPort;
            net.ServerAIpAddrMain = s.net.ServerAIpAddrMain;
            net.ServerAIpAddrReserve = s.net.ServerAIpAddrReserve;
            net.ServerAPort = s.net.ServerAPort;
            net.ServerBIpAddrMain = s.net.ServerBIpAddrMain;
            net.ServerBIpAddrReserve = s.net.ServerBIpAddrReserve;
            net.ServerBPort = s.net.ServerBPort;
            net.DeviceFPIpAddr = s.net.DeviceFPIpAddr;
            net.DeviceFPPort = s.net.DeviceFPPort;
          },
          L"QmlBridge::writeSettingsToStorage::updateEmuNetConfigValue");
    }
    // Done for a start and a stop alike. Only the devices and the file list are touched; mutes,
    // queue sizes and processing options stay as stored.
    ModifyRecord<EmuAudioConfig>(
        storage, EmuAudioConfigKey(), StoreWhen::Changed,
        [&](EmuAudioConfig& audio) {
          ChooseDevices(audio, s.audioInputName, s.audioOutputName);
          // An empty list keeps the stored files.
          if (!s.playbackFiles.empty()) audio.PlaybackFiles = s.playbackFiles;
        },
        L"QmlBridge::writeSettingsToStorage::writeAudioSettingsToStorage");
    // Last: the controllers switch the panel on or off when they see it.
    ModifyRecord<EmuWorkState>(
        storage, EmuWorkStateKey(), StoreWhen::Always, [&](EmuWorkState& state) { state.Started = s.started; },
        L"QmlBridge::writeSettingsToStorage::updateWorkStateValue");
  });
  // Takes effect at once on the GUI thread, without waiting for the function posted above. The
  // view model's enabled flag therefore follows the request, not the stored work state.
  settings_.setEnabled(!started);
}

// ---- network page ----

void QmlBridge::writeNetworkSettingsToStorage(bool started) {
  // Serves only as a carrier for the page's values. DeviceFPIpAddr and DeviceFPPort are not on
  // this page and stay at their defaults here, so `page` must not be stored whole.
  EmuNetConfig page;
  page.IpAddrMain = settings_.ipAddr1().toStdWString();
  page.IpAddrReserve = settings_.ipAddr2().toStdWString();
  page.RtpPort = static_cast<uint32_t>(settings_.rtpPort());
  page.UdpPort = static_cast<uint32_t>(settings_.udpPort());
  page.ServerAIpAddrMain = settings_.serverIpAddrA1().toStdWString();
  page.ServerAIpAddrReserve = settings_.serverIpAddrA2().toStdWString();
  page.ServerAPort = static_cast<uint32_t>(settings_.serverPortA());
  page.ServerBIpAddrMain = settings_.serverIpAddrB1().toStdWString();
  page.ServerBIpAddrReserve = settings_.serverIpAddrB2().toStdWString();
  page.ServerBPort = static_cast<uint32_t>(settings_.serverPortB());
  page.AutoSelfIpEnabled = settings_.autoSelfIpEnabled();
  // Unlike the addresses, the protocol is copied in both run states. If address A1 and the
  // protocol are both edited while the panel runs, the record gets the new protocol and keeps its
  // old address.
  page.Protocol =
      static_cast<Vastrel::Core::StreamingProtocol>(ui::ToCoreStreamingProtocol(settings_.streamingProtocol()));
  DoInBrainThread([this, started, page] {
    ModifyRecord<EmuNetConfig>(
        *storage_, EmuNetConfigKey(), StoreWhen::Changed,
        [&](EmuNetConfig& net) {
          // While the panel runs only the protocol may change.
          if (!started) {
            // Field by field, so that DeviceFPIpAddr and DeviceFPPort, which a start writes,
            // survive a page write.
            net.IpAddrMain = page.IpAddrMain;
            net.IpAddrReserve = page.IpAddrReserve;
            net.RtpPort = page.RtpPort;
            net.UdpPort = page.UdpPort;
            net.ServerAIpAddrMain = page.ServerAIpAddrMain;
            net.ServerAIpAddrReserve = page.ServerAIpAddrReserve;
            net.ServerAPort = page.ServerAPort;
            net.ServerBIpAddrMain = page.ServerBIpAddrMain;
            net.ServerBIpAddrReserve = page.ServerBIpAddrReserve;
            net.ServerBPort = page.ServerBPort;
            // The page's tick is kept with the addresses it fills in: the
            // next start looks for the self addresses again only when it
            // is stored.
            net.AutoSelfIpEnabled = page.AutoSelfIpEnabled;
          }
          net.Protocol = page.Protocol;
        },
        L"QmlBridge::writeSettingsToStorage::updateEmuNetConfigValue");
  });
}

// The record is fetched on the brain thread and its values are set in a second step on the GUI
// thread, so the view model is still unchanged when this method returns. Code that needs the new
// values, such as clearing a change flag, has to be queued behind both steps.
void QmlBridge::readNetworkSettingsFromStorage() {
  DoInBrainThread([this] {
    const auto net = Storage::GetValue<EmuNetConfig>(storage_, EmuNetConfigKey());
    // Without a record nothing is sent to the GUI thread, and the page keeps what it shows.
    if (!net) return;
    // The fetched value is captured by the inner function, so the setters work on the state read
    // above and need no storage access from the GUI thread.
    DoInGuiThread(this, [this, net] {
      settings_.setIpAddr1(QString::fromStdWString(net->IpAddrMain));
      settings_.setIpAddr2(QString::fromStdWString(net->IpAddrReserve));
      settings_.setRtpPort(static_cast<int>(net->RtpPort));
      settings_.setUdpPort(static_cast<int>(net->UdpPort));
      settings_.setStreamingProtocol(ui::ToUiStreamingProtocol(static_cast<int32_t>(net->Protocol)));
      settings_.setServerIpAddrA1(QString::fromStdWString(net->ServerAIpAddrMain));
      settings_.setServerIpAddrA2(QString::fromStdWString(net->ServerAIpAddrReserve));
      settings_.setServerPortA(static_cast<int>(net->ServerAPort));
      settings_.setServerIpAddrB1(QString::fromStdWString(net->ServerBIpAddrMain));
      settings_.setServerIpAddrB2(QString::fromStdWString(net->ServerBIpAddrReserve));
      settings_.setServerPortB(static_cast<int>(net->ServerBPort));
      settings_.setAutoSelfIpEnabled(net->AutoSelfIpEnabled);
    });
  });
}

// ---- audio page ----

void QmlBridge::writeAudioSettingsToStorage(bool started) {
  // The page's values in the form the record needs, copied on the GUI thread.
  // DisableAutoGainControl is not among them: the read shows it, but this write leaves the stored
  // value alone.
  struct AudioPage {
    uint32_t recordQueueSizeMs;
    uint32_t playbackQueueSizeMs;
    bool echoCanceller;
    bool noiseSuppression;
    bool gainController;
    bool transientSuppression;
    Media::AudioProcessing::SuppressionLevel noiseSuppressionLevel;
    std::vector<std::wstring> playbackFiles;
    std::wstring inputName;
    std::wstring outputName;
    bool inputMuted;
    bool outputMuted;
  };
  // The values are matched to the members by position. Four bools in a row and two names in a row
  // mean that a swapped pair would still compile and store one setting under the other, so this
  // list and the struct must be changed together.
  AudioPage page{
      static_cast<uint32_t>(settings_.recordQueueSizeMs()),
      static_cast<uint32_t>(settings_.playbackQueueSizeMs()),
      settings_.echoCancellerEnabled(),
      settings_.noiseSuppressionEnabled(),
      settings_.gainControllerEnabled(),
      settings_.transientSuppressionEnabled(),
      static_cast<Media::AudioProcessing::SuppressionLevel>(
          ui::ToCoreNoiseReductionLevel(settings_.noiseReductionLevel())),
      Texts(settings_.filePaths()),
      settings_.audioInputName().toStdWString(),
      settings_.audioOutputName().toStdWString(),
      settings_.inputMuted(),
      settings_.outputMuted(),
  };
  DoInBrainThread([this, started, page = std::move(page)] {
    ModifyRecord<EmuAudioConfig>(
        *storage_, EmuAudioConfigKey(), StoreWhen::Changed,
        [&](EmuAudioConfig& audio) {
          // While the panel runs only the devices and mutes may change.
          if (!started) {
            // Queue sizes, processing options and files are taken only while the panel is stopped.
            // Edits made during a run stay in the view model and are not stored by this call.
            audio.RecordQueueSizeMs = page.recordQueueSizeMs;
            audio.PlaybackQueueSizeMs = page.playbackQueueSizeMs;
            Media::AudioProcessing::AudioProcessorInfo& processor = audio.AudioProcessorInfo;
            processor.echoCanceller = page.echoCanceller;
            processor.noiseSuppression = page.noiseSuppression;
            processor.gainController = page.gainController;
            processor.transientSuppression = page.transientSuppression;
            processor.noiseSuppressionLevel = page.noiseSuppressionLevel;
            // An empty page list leaves the stored files in place, the same rule as at a start.
            if (!page.playbackFiles.empty()) audio.PlaybackFiles = page.playbackFiles;
          }
          // Outside the test for `started`, so a device or mute change is stored during a run as
          // well. Moving these lines into the block would make a mute pressed while the panel runs
          // get lost in storage.
          ChooseDevices(audio, page.inputName, page.outputName);
          audio.InputMuted = page.inputMuted;
          audio.OutputMuted = page.outputMuted;
        },
        L"QmlBridge::writeSettingsToStorage::writeEmuAudioSettingsToStorage");
  });
}

// The stored mutes are not set by this read; showInputMuted and showOutputMuted are the way to
// show them without a new write.
void QmlBridge::readAudioSettingsFromStorage() {
  DoInBrainThread([this] {
    const auto audio = Storage::GetValue<EmuAudioConfig>(storage_, EmuAudioConfigKey());
    if (!audio) return;
    DoInGuiThread(this, [this, audio] {
      const Media::AudioProcessing::AudioProcessorInfo& processor = audio->AudioProcessorInfo;
      settings_.setRecordQueueSizeMs(static_cast<int>(audio->RecordQueueSizeMs));
      settings_.setPlaybackQueueSizeMs(static_cast<int>(audio->PlaybackQueueSizeMs));
      settings_.setFilePaths(ToVariantList(audio->PlaybackFiles));
      // The two device names do not go straight to the setters: a stored device may no longer be
      // present, so the name shown is settled against the current device list.
      updateAudioInputName(QString::fromStdWString(audio->InputAudioDevice.name));
      updateAudioOutputName(QString::fromStdWString(audio->OutputAudioDevice.name));
      settings_.setEchoCancellerEnabled(processor.echoCanceller);
      settings_.setNoiseSuppressionEnabled(processor.noiseSuppression);
      settings_.setDisableAutoGainControl(audio->DisableAutoGainControl);
      settings_.setGainControllerEnabled(processor.gainController);
      settings_.setTransientSuppressionEnabled(processor.transientSuppression);
      settings_.setNoiseReductionLevel(
          ui::ToUiNoiseReductionLevel(static_cast<int32_t>(processor.noiseSuppressionLevel)));
    });
  });
}

void QmlBridge::updateAudioDeviceName(const QString& name, media::AudioDeviceType direction) {
  const bool capture = direction == media::AudioDeviceType::Capture;
  const QString current = capture ? settings_.audioInputName() : settings_.audioOutputName();
  // Equal names return before the devices are listed, so the name is kept even if that device is
  // gone. Two empty names are equal too, but they must go on, or a fresh record would never get a
  // device name to show.
  if (name == current && !name.isEmpty()) return;
  const auto device = selectAudioDevice(ListPlatformAudioDevices(direction), name.toStdWString());
  if (!device) return;
  // The chosen device's own name is shown, which need not be the stored one. Only the view model
  // changes here; the record keeps its device until the audio page or a start is written.
  const QString chosen = QString::fromStdWString(device->name);
  if (capture) {
    settings_.setAudioInputName(chosen);
  } else {
    settings_.setAudioOutputName(chosen);
  }
}

void QmlBridge::updateAudioInputName(const QString& name) {
  updateAudioDeviceName(name, media::AudioDeviceType::Capture);
}

void QmlBridge::updateAudioOutputName(const QString& name) {
  updateAudioDeviceName(name, media::AudioDeviceType::Playback);
}

// ---- state page ----

void QmlBridge::writeUserSettingsToStorage(bool /*started*/) {
  EmuUserConfig page;
  page.ColorScheme = static_cast<uint32_t>(settings_.uiColorTheme());
  page.Language = static_cast<int32_t>(ui::ToCoreLanguage(settings_.uiLanguage()));
  page.ShowGpio = showGpio_;
  // The names are filed under the type the panel front shows now. readUserSettingsFromStorage
  // looks them up under the stored DeviceType, so the two meet on the same entry once the shown
  // type has been stored.
  const CoreDeviceType type = CoreType(deviceType());
  EmuDeviceInfo identity{deviceId().toStdWString(), settings_.deviceName().toStdWString(),
                         settings_.abonentName().toStdWString()};
  DoInBrainThread([this, page, type, identity] {
    const wchar_t* operation = L"QmlBridge::writeSettingsToStorage::writeUserSettingsToStorage";
    // Two records are changed by two separate read-modify-writes. If one record is missing, the
    // other is still updated.
    ModifyRecord<EmuUserConfig>(
        *storage_, EmuUserConfigKey(), StoreWhen::Changed,
        [&](EmuUserConfig& user) {
          user.ColorScheme = page.ColorScheme;
          user.Language = page.Language;
          user.ShowGpio = page.ShowGpio;
        },
        operation);
    ModifyRecord<EmuConfig>(
        *storage_, EmuConfigKey(), StoreWhen::Changed,
        [&](EmuConfig& config) {
          // A new entry takes the panel's id; an existing one keeps its own.
          auto entry = config.DeviceInfo.try_emplace(type, EmuDeviceInfo{identity.DeviceId, {}, {}}).first;
          // Both names are assigned whether the entry is new or old. With id "7" stored and "9" on
          // the panel, the entry keeps "7" and gets the page's names; with no entry, a new one is
          // made with "9" and the same names.
          entry->second.AbonentName = identity.AbonentName;
          entry->second.DeviceName = identity.DeviceName;
        },
        operation);
  });
}

void QmlBridge::readUserSettingsFromStorage() {
  DoInBrainThread([this] {
    const auto user = Storage::GetValue<EmuUserConfig>(storage_, EmuUserConfigKey());
    const auto config = Storage::GetValue<EmuConfig>(storage_, EmuConfigKey());
    // Either record may be missing on its own. Each half below tests its own record, so a missing
    // one leaves just its part of the page unchanged.
    if (!user && !config) return;
    DoInGuiThread(this, [this, user, config] {
      if (user) {
        settings_.setUiLanguage(ui::ToUiLanguage(static_cast<uint32_t>(user->Language)));
        // Has to follow the setter, because uiLanguage() reads the view model and a view asks for
        // it when the signal arrives. It is sent even for an unchanged language, as setUiLanguage
        // does.
        emit uiLanguageChanged();
        settings_.setUiColorTheme(static_cast<int>(user->ColorScheme));
        // showGpio_ lives in the bridge, not in the view model, so the comparison and the signal
        // are done by hand. The member is set before the signal so that views read the new value.
        if (user->ShowGpio != showGpio_) {
          showGpio_ = user->ShowGpio;
          emit showGpioChanged();
        }
      }
      if (config) {
        const auto entry = config->DeviceInfo.find(config->DeviceType);
        // A device type without an entry leaves the shown names as they are; they are not blanked.
        if (entry != config->DeviceInfo.end()) {
          settings_.setDeviceName(QString::fromStdWString(entry->second.DeviceName));
          settings_.setAbonentName(QString::fromStdWString(entry->second.AbonentName));
        }
      }
    });
  });
}

// ---- panel-front changes ----

void QmlBridge::writeKv514BoardTypeToStorage(int board, ui::Kv514BoardType type) {
  if (!ValidBoard(board)) return;
  // Converted before posting, so the function carries only the core type.
  const auto coreType = static_cast<VastrelCommon::Kv514BoardType>(ui::ToCoreKv514BoardType(type));
  DoInBrainThread([this, board, coreType] {
    ModifyRecord<EmuConfig>(
        *storage_, EmuConfigKey(), StoreWhen::Changed,
        [&](EmuConfig& config) {
          // If the record has fewer boards than the number asks for, the record is left untouched.
          if (Kv514Board* b = Board(config, board)) b->BoardType = coreType;
        },
        L"QmlBridge::write514BoardTypeToStorage::updateEmuConfigValue");
  });
}

void QmlBridge::eraseDectIdInStorage(int board) {
  if (!ValidBoard(board)) return;
  DoInBrainThread([this, board] {
    ModifyRecord<EmuConfig>(
        *storage_, EmuConfigKey(), StoreWhen::Always,
        [&](EmuConfig& config) {
          if (Kv514Board* b = Board(config, board)) {
            // The texts are emptied but the elements stay, because ControllerEntry finds a
            // controller by its position and returns null past the list's end. After this, an id
            // stored before counts as new: writing "1A" to the same place again stores it and
            // announces the unit once more.
            for (std::wstring& id : b->DectCtrlId) id.clear();
          }
        },
        L"QmlBridge::write514DectIdToStorage::updateEmuConfigValue");
  });
}

void QmlBridge::writeDectCtrlStateToStorage(int board, int ctrl, bool state) {
  if (!ValidBoard(board) || !ValidController(ctrl)) return;
  DoInBrainThread([this, board, ctrl, state] {
    ModifyRecord<EmuConfig>(
        *storage_, EmuConfigKey(), StoreWhen::Changed,
        [&](EmuConfig& config) {
          Kv514Board* b = Board(config, board);
          // The record's own list decides here, since it may be shorter than the fixed number of
          // controllers per board that was checked before posting.
          if (!b || static_cast<size_t>(ctrl) >= b->DectCtrlState.size()) return;
          b->DectCtrlState[static_cast<size_t>(ctrl)] = state;
        },
        L"QmlBridge::write514DectCtrlStateToStorage::updateEmuConfigValue");
  });
}

void QmlBridge::writeDectIdToStorage(int board, int ctrl, const QString& id) {
  if (!ValidBoard(board) || !ValidController(ctrl)) return;
  DoInBrainThread([this, board, ctrl, id] {
    // Carries the outcome out of the update function, so that the announcement is posted after the
    // record update and not from within it. It stays false when the record, board or controller is
    // missing, and then no unit is announced.
    bool stored = false;
    // UpdateRecord is used instead of ModifyRecord because the function itself says, by its return
    // value, whether there is something to store.
    UpdateRecord<EmuConfig>(
        *storage_, EmuConfigKey(),
        [&](EmuConfig& config) {
          Kv514Board* b = Board(config, board);
          std::wstring* entry = b ? ControllerEntry(b->DectCtrlId, ctrl) : nullptr;
          const std::wstring text = id.toStdWString();
          // The ids are compared as text, not as numbers. "1a" after a stored "1A" is therefore a
          // new id and is announced, although both are the same hexadecimal number.
          if (!entry || *entry == text) return false;
          *entry = text;
          stored = true;
          return true;
        },
        L"QmlBridge::write514DectIdToStorage::updateEmuConfigValue");
    // The front panel learns of the unit only when its id is new.
    if (stored) postDectClientData(kDectUnitRegistered, board, ctrl, 0, id);
  });
}

void QmlBridge::writeDectTypeToStorage(int board, int ctrl, ui::DectCtrlType type) {
  if (!ValidBoard(board) || !ValidController(ctrl)) return;
  const auto coreType = static_cast<VastrelCommon::DectCtrlType>(ui::ToCoreDectCtrlType(type));
  DoInBrainThread([this, board, ctrl, coreType] {
    ModifyRecord<EmuConfig>(
        *storage_, EmuConfigKey(), StoreWhen::Changed,
        [&](EmuConfig& config) {
          Kv514Board* b = Board(config, board);
          // The entry is null when the board or the controller is not in the record, and the
          // assignment is then skipped.
          if (auto* entry = b ? ControllerEntry(b->DectCtrlType, ctrl) : nullptr) *entry = coreType;
        },
        L"QmlBridge::write514DectIdToStorage::updateEmuConfigValue");
  });
}

// Only the type is changed. No DeviceInfo entry is made for it; that happens at a start or when
// the state page is written.
void QmlBridge::writeDeviceTypeToStorage(ui::DeviceType type) {
  const CoreDeviceType coreType = CoreType(type);
  DoInBrainThread([this, coreType] {
    ModifyRecord<EmuConfig>(
        *storage_, EmuConfigKey(), StoreWhen::Always, [&](EmuConfig& config) { config.DeviceType = coreType; },
        L"QmlBridge::writeDeviceTypeToStorage::updateEmuConfigValue");
  });
}

void QmlBridge::writeGpiToStorage(QList<QVariant> gpi) {
  uint64_t mask = 0;
  // The limit also keeps the shift below 64, beyond which shifting a 64-bit value is undefined.
  for (int i = 0; i < gpi.size() && i < kMaxGpiLines; ++i) {
    mask |= static_cast<uint64_t>(gpi[i].toInt()) << i;
  }
  DoInBrainThread([this, mask] {
    // The whole mask is replaced, so lines missing from a short list are stored as 0.
    ModifyRecord<EmuConfig>(
        *storage_, EmuConfigKey(), StoreWhen::Always, [&](EmuConfig& config) { config.GPI = mask; },
        L"QmlBridge::writeGpiToStorage::updateEmuConfigValue");
  });
}

void QmlBridge::writeRtpStreamStateToStorage(bool state) {
  // The work state also holds Started and TappedChannel. As these updates run one after another on
  // the brain thread and each changes a single field, a stream switch cannot undo a start posted
  // just before it.
  DoInBrainThread([this, state] {
    ModifyRecord<EmuWorkState>(
        *storage_, EmuWorkStateKey(), StoreWhen::Always,
        [&](EmuWorkState& work) { work.RtpStreamState = state; }, L"QmlBridge::writeRtpStreamStateToStorage");
  });
}

void QmlBridge::doTappedChannelChanged(int index) {
  DoInBrainThread([this, index] {
    // The index is stored as an unsigned 64-bit number, so a negative one wraps: -1 becomes the
    // largest value. This update passes no operation description.
    ModifyRecord<EmuWorkState>(
        *storage_, EmuWorkStateKey(), StoreWhen::Always,
        [&](EmuWorkState& work) { work.TappedChannel = static_cast<uint64_t>(index); }, nullptr);
  });
}

// ---- panel actions ----

void QmlBridge::postScreenJoystickAction(QString, int screen_id, int joystick_id, int btn_direction,
                                         int btn_action) {
  // The data is filled by position, with the screen last although it comes first among the
  // arguments. All four are ints, so a wrong order would compile unnoticed. The device id is not
  // sent.
  brain_.PostEvent(std::make_shared<ScreenJoystickActionEvent>(
      ScreenJoystickActionData{joystick_id, btn_direction, btn_action, screen_id}));
}

void QmlBridge::postMenuJoystickAction(QString, int joystick_id, int btn_direction, int btn_action) {
  // Posted directly as an event, with no function through DoInBrainThread, since no record is read
  // or changed. The device id argument is ignored here and in the two methods below.
  brain_.PostEvent(ButtonActionEvent<MenuJoystickActionEvent>(joystick_id, btn_direction, btn_action));
}

void QmlBridge::postGainJoystickAction(QString, int joystick_id, int btn_direction, int btn_action) {
  brain_.PostEvent(ButtonActionEvent<GainJoystickActionEvent>(joystick_id, btn_direction, btn_action));
}

void QmlBridge::postDialerButtonAction(QString, int button_id, int btn_direction, int btn_action) {
  brain_.PostEvent(ButtonActionEvent<DialerButtonActionEvent>(button_id, btn_direction, btn_action));
}

// Called from the brain thread by writeDectIdToStorage as well as for panel actions, so it must
// not touch the view model or other GUI-thread state.
void QmlBridge::postDectClientData(int dectClientStateParamId, int numOfBoard, int dectContrNum, int user_val,
                                   QString dectCtrlId) {
  std::optional<uint64_t> id = ParseDectId(dectCtrlId);
  if (!id) {
    WriteLog(debugLog_, 0,
             L"QmlBridge: DECT id \"" + dectCtrlId.toStdWString() + L"\" is not a hexadecimal number, sent as 0");
    // The event is still sent with id 0, so the parameter, board, controller and user value reach
    // the brain even when the id text cannot be parsed. It also guarantees that `id` holds a value
    // when it is dereferenced below.
    id = 0;
  }
  brain_.PostEvent(std::make_shared<DectCtrlActionEvent>(
      MakeDectClientData(dectClientStateParamId, numOfBoard, dectContrNum, user_val, *id)));
}

}  // namespace Kv5xx
