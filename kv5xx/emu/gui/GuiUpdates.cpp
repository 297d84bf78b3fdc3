// Before any Qt header: the message set names a member `slots`, which Qt
// defines as a keyword macro.
#include "vastrel_common/json/FrontMessages.h"
// clang-format off
#include "kv5xx/emu/gui/GuiUpdates.h"
// clang-format on

#include <QtCore/QVariantMap>
#include <algorithm>
#include <cmath>

#include "kv5xx/emu/core/EmuAudioConfig.h"
#include "kv5xx/emu/core/EmuConfig.h"
#include "kv5xx/emu/core/EmuNetConfig.h"
#include "kv5xx/emu/core/EmuUserConfig.h"
#include "kv5xx/emu/core/EmuWorkState.h"
#include "kv5xx/emu/core/ServerLinkEvents.h"
#include "kv5xx/emu/gui/QmlBridge.h"
#include "subm_devavivov/FrontPanelMessages.h"
#include "vastrel_common/gui/EnumValueMaps.h"
#include "vastrel_common/json/DeviceTypeRules.h"

namespace Kv5xx {

namespace {

namespace ui = VastrelCommon::Ui;
using CoreDeviceType = Vastrel::Core::DeviceType;

constexpr int kControllers = QmlKv5xxBridge::kDectControllersPerBoard;

// The identity entry of the record's current device type, or null.
const EmuDeviceInfo* Identity(const EmuConfig& config) {
  // The lookup never inserts, so a device type without an entry gives null and each caller has to
  // test for it. The returned pointer refers into the record and must not outlive it.
  const auto entry = config.DeviceInfo.find(config.DeviceType);
  return entry == config.DeviceInfo.end() ? nullptr : &entry->second;
}

QString Text(const std::wstring& text) { return QString::fromStdWString(text); }

// Exactly four entries per board from a stored per-controller list; a
// missing entry takes `missing`.
template <class Out, class In, class Convert>
QList<QList<Out>> PerController(const EmuConfig& config, const std::vector<In> Kv514Board::*list, Out missing,
                                Convert convert) {
  // One row is made per stored board, in stored order, so a row's index is also the board's index
  // in Kv514Boards. Callers rely on that when they pair these lists with each other.
  QList<QList<Out>> out;
  out.reserve(static_cast<qsizetype>(config.Kv514Boards.size()));
  for (const Kv514Board& board : config.Kv514Boards) {
    const std::vector<In>& entries = board.*list;
    // The row starts out full of `missing` and is then overwritten from the front. With four
    // controllers, a stored list of two gives two converted entries followed by two `missing`, and
    // a stored list of six loses its last two. Callers may therefore index the row up to
    // kControllers without a check.
    QList<Out> row(kControllers, missing);
    for (int i = 0; i < kControllers && static_cast<size_t>(i) < entries.size(); ++i) {
      row[i] = convert(entries[static_cast<size_t>(i)]);
    }
    out.append(row);
  }
  return out;
}

// The core device type behind what the panel bridge shows now.
uint32_t ShownCoreType(const QmlKv5xxBridge& bridge) { return ui::ToCoreDeviceType(bridge.deviceType()); }

void ApplyIdentity(QmlBridge& bridge, const EmuConfig& config) {
  const EmuDeviceInfo* identity = Identity(config);
  if (!identity) return;
  bridge.settings()->setDeviceName(Text(identity->DeviceName));
  bridge.settings()->setAbonentName(Text(identity->AbonentName));
  bridge.setDeviceId(Text(identity->DeviceId));
}

// All three lists come from the same record and have the same shape, one row per board, so an
// index pair means the same controller in each of them.
void ApplyDectLists(QmlBridge& bridge, const EmuConfig& config) {
  bridge.setDectCtrlType(DectTypeLists(config));
  bridge.setDectCtrlId(DectIdLists(config));
  bridge.setDectCtrlState(DectStateLists(config));
}

// The network record as the network page and the start switch take it.
void ApplyNetworkFields(QmlBridge& bridge, const EmuNetConfig& net) {
  Ui::Settings& settings = *bridge.settings();
  settings.setStreamingProtocol(ui::ToUiStreamingProtocol(static_cast<int32_t>(net.Protocol)));
  settings.setRtpPort(static_cast<int>(net.RtpPort));
  settings.setIpAddr1(Text(net.IpAddrMain));
  settings.setIpAddr2(Text(net.IpAddrReserve));
  settings.setServerPortA(static_cast<int>(net.ServerAPort));
  settings.setServerPortB(static_cast<int>(net.ServerBPort));
  settings.setServerIpAddrA1(Text(net.ServerAIpAddrMain));
  settings.setServerIpAddrA2(Text(net.ServerAIpAddrReserve));
  settings.setServerIpAddrB1(Text(net.ServerBIpAddrMain));
  settings.setServerIpAddrB2(Text(net.ServerBIpAddrReserve));
  // After the servers' addresses: a tick that is set looks for the self
  // addresses facing them.
  settings.setAutoSelfIpEnabled(net.AutoSelfIpEnabled);
  bridge.setDeviceFPIP(Text(net.DeviceFPIpAddr));
  bridge.setDeviceFPPort(static_cast<int>(net.DeviceFPPort));
}

// Shared by the initial load and by each later work state, so that both show the same fields in
// the same way.
void ApplyRunningValues(QmlBridge& bridge, const EmuWorkState& work) {
  bridge.setOutputGain(work.OutputGain);
  bridge.setInputGain(work.InputGain);
  bridge.setInputSelect(work.InputSelect);
  bridge.setDeviceMode(work.DeviceMode);
  // The fraction is cut towards zero, not rounded: 17.9 is shown as 17 and -17.9 as -17.
  bridge.setNomLevel(static_cast<int>(std::trunc(work.NominalLevel)));
}

}  // namespace

// ApplyWorkState clears the screens 0 to count - 1 when the server connection drops, so 4 stands
// for the indexes 0 to 3. A type that falls to the default gets 0 and none of its screens is
// cleared; a new type with screens needs a case here.
int ScreenCount(CoreDeviceType type) {
  switch (type) {
    case CoreDeviceType::KV514:
    case CoreDeviceType::KV517:
    case CoreDeviceType::KV511:
    case CoreDeviceType::KV513QR:
    case CoreDeviceType::KV515:
    case CoreDeviceType::KV520: return 1;
    case CoreDeviceType::KV526:
    case CoreDeviceType::KV526Z: return 4;
    case CoreDeviceType::KV518:
    case CoreDeviceType::KV530: return 5;
    case CoreDeviceType::KV522: return 7;
    case CoreDeviceType::KV550:
    case CoreDeviceType::KV550W:
    case CoreDeviceType::KV542: return 10;
    case CoreDeviceType::KV534: return 14;
    default: return 0;
  }
}

// Each stored board gives exactly one entry, in the same order. ApplyAllRecords depends on this
// when it uses one index for both this list and Kv514Boards.
QList<ui::Kv514BoardType> BoardList(const EmuConfig& config) {
  QList<ui::Kv514BoardType> boards;
  boards.reserve(static_cast<qsizetype>(config.Kv514Boards.size()));
  for (const Kv514Board& board : config.Kv514Boards) {
    boards.append(ui::ToUiKv514BoardType(static_cast<uint32_t>(board.BoardType)));
  }
  return boards;
}

QList<QList<ui::DectCtrlType>> DectTypeLists(const EmuConfig& config) {
  return PerController(config, &Kv514Board::DectCtrlType, ui::DectCtrlType::DECT_516,
                       [](VastrelCommon::DectCtrlType type) { return ui::ToUiDectCtrlType(static_cast<uint32_t>(type)); });
}

QList<QList<QString>> DectIdLists(const EmuConfig& config) {
  return PerController(config, &Kv514Board::DectCtrlId, QString(), [](const std::wstring& id) { return Text(id); });
}

QList<QList<bool>> DectStateLists(const EmuConfig& config) {
  return PerController(config, &Kv514Board::DectCtrlState, false, [](bool on) { return on; });
}

// Bit 0 becomes the first line. A count of 4 with bits 0b0101 gives 1, 0, 1, 0, and set bits at or
// above `count` are dropped.
QVariantList BitLines(uint32_t count, uint64_t bits) {
  QVariantList lines;
  lines.reserve(static_cast<qsizetype>(count));
  for (uint32_t i = 0; i < count; ++i) {
    // Shifting a 64-bit value by 64 or more is undefined, so the index is tested before the shift,
    // and lines from 64 on read as 0.
    const bool set = i < 64 && ((bits >> i) & 1u) != 0;
    // The variant's type is fixed explicitly, so a line holds an unsigned 64-bit number and not
    // the int that the conditional expression yields.
    lines.append(QVariant::fromValue<qulonglong>(set ? 1 : 0));
  }
  return lines;
}

QVariantList LampList(const std::vector<uint32_t>& lamps) {
  QVariantList list;
  list.reserve(static_cast<qsizetype>(lamps.size()));
  for (uint32_t lamp : lamps) list.append(QVariant::fromValue<uint>(lamp));
  return list;
}

// The order of the steps matters. The device type must be on the bridge before the GPIO line
// counts are taken from it, and the modified flags are cleared last because some of the setters
// before them raise those flags. A null record only skips its own steps; the rest of the load
// still runs.
void ApplyAllRecords(QmlBridge& bridge, const EmuConfig& config, const EmuNetConfig& net, const EmuWorkState* work,
                     const EmuAudioConfig* audio, const EmuUserConfig* user) {
  Ui::Settings& settings = *bridge.settings();
  ApplyIdentity(bridge, config);
  // The window sizes itself and names the model on the type's change; a
  // stored type it knows as None (a KV516, which has no front of its own)
  // is no change from the bridge's start, so the first load announces it.
  const ui::DeviceType storedType = ui::ToUiDeviceType(static_cast<uint32_t>(config.DeviceType));
  if (bridge.deviceType() == storedType)
    emit bridge.deviceTypeChanged();
  else
    bridge.setDeviceType(storedType);
  // Among the stored records the abonent id is kept in the work state, not in the identity, so
  // without a work state the shown id is left alone here.
  if (work) settings.setAbonentUniq(Text(work->AbonentId));

  const QList<ui::Kv514BoardType> boards = BoardList(config);
  for (qsizetype board = 0; board < boards.size(); ++board) {
    // Only DECT boards get the base initialisation. The index is valid for both lists because
    // BoardList keeps one entry per stored board.
    if (config.Kv514Boards[static_cast<size_t>(board)].BoardType != VastrelCommon::Kv514BoardType::DECT) continue;
    // Initialisation concerns the board as a whole, so the controller index and type are passed as
    // 0 and the id is empty.
    bridge.postDectClientData(static_cast<int>(ui::DectClientStateParamId::DectBaseInit), static_cast<int>(board), 0,
                              0, QString());
  }
  bridge.setKv514Boards(boards);
  ApplyDectLists(bridge, config);

  if (audio) {
    // The show functions update and announce a mute without storing it. setOutputMuted and
    // setInputMuted would also write the audio settings to the storage, here before the stored
    // values below have reached the settings object.
    bridge.showOutputMuted(audio->OutputMuted);
    bridge.showInputMuted(audio->InputMuted);
    const Media::AudioProcessing::AudioProcessorInfo& processor = audio->AudioProcessorInfo;
    settings.setAudioOutputName(Text(audio->OutputAudioDevice.name));
    settings.setAudioInputName(Text(audio->InputAudioDevice.name));
    settings.setDisableAutoGainControl(audio->DisableAutoGainControl);
    settings.setGainControllerEnabled(processor.gainController);
    settings.setTransientSuppressionEnabled(processor.transientSuppression);
    settings.setEchoCancellerEnabled(processor.echoCanceller);
    settings.setNoiseSuppressionEnabled(processor.noiseSuppression);
    settings.setNoiseReductionLevel(ui::ToUiNoiseReductionLevel(static_cast<int32_t>(processor.noiseSuppressionLevel)));
    settings.setRecordQueueSizeMs(static_cast<int>(audio->RecordQueueSizeMs));
    settings.setPlaybackQueueSizeMs(static_cast<int>(audio->PlaybackQueueSizeMs));
  }

  ApplyNetworkFields(bridge, net);

  if (work) ApplyRunningValues(bridge, *work);
  // The initial load shows the link as down even if the stored work state says connected.
  // ApplyWorkState later sets the flag from the record it receives.
  bridge.setConnected(false);

  if (audio) {
    // An empty stored list is handed over as well, so it replaces whatever files the settings held
    // before.
    QVariantList files;
    for (const std::wstring& file : audio->PlaybackFiles) files.append(Text(file));
    settings.setFilePaths(files);
  }

  if (user) {
    bridge.setUiLanguage(ui::ToUiLanguage(static_cast<uint32_t>(user->Language)));
    settings.setUiColorTheme(static_cast<int>(user->ColorScheme));
    bridge.setShowGpio(user->ShowGpio);
  }

  // Taken only now, after the device type was set above, because the numbers of input and output
  // lines follow from the shown type.
  const uint32_t type = ShownCoreType(bridge);
  bridge.setGpi(BitLines(VastrelCommon::GetGpiCount(type), config.GPI));
  if (work) {
    bridge.setGpo(BitLines(VastrelCommon::GetGpoCount(type), work->GPO));
    bridge.setLed(LampList(work->led));
  }
  settings.setConfigModified(false);
  // The pages now show what is stored: no edit is pending.
  settings.setConnectionStateModified(false);
  settings.setAudioPreferencesModified(false);
  // This has to stay behind setDeviceId and setShowGpio. The bridge connects both of their change
  // signals to a handler that marks the user preferences as modified, so clearing the flag earlier
  // would leave a plain load looking like an unsaved edit.
  settings.setUserPreferencesModified(false);
}

// A later change of the device record. Unlike the initial load it posts no DECT base
// initialisation and does not announce an unchanged device type by hand; it refreshes the
// identity, type, boards, DECT lists and input lines.
void ApplyConfig(QmlBridge& bridge, const EmuConfig& config) {
  Ui::Settings& settings = *bridge.settings();
  const EmuDeviceInfo* identity = Identity(config);
  if (identity) bridge.setDeviceId(Text(identity->DeviceId));
  if (identity) settings.setAbonentName(Text(identity->AbonentName));
  // The abonent id belongs to the identity the servers knew; the next work
  // state shows the new one.
  settings.setAbonentUniq(QString());
  if (identity) settings.setDeviceName(Text(identity->DeviceName));
  bridge.setDeviceType(ui::ToUiDeviceType(static_cast<uint32_t>(config.DeviceType)));
  bridge.setKv514Boards(BoardList(config));
  ApplyDectLists(bridge, config);
  // Must follow setDeviceType above, since the number of lines is looked up for the type the
  // bridge shows.
  bridge.setGpi(BitLines(VastrelCommon::GetGpiCount(ShownCoreType(bridge)), config.GPI));
  settings.setConfigModified(false);
}

void ApplyNetConfig(QmlBridge& bridge, const EmuNetConfig& net) {
  // Every field, not the protocol alone: the start switch writes what the
  // page shows, so a record stored meanwhile (an imported file) would be
  // undone by the next start.
  ApplyNetworkFields(bridge, net);
  bridge.settings()->setConnectionStateModified(false);
}

// Most values are simply set from `now` each time; `before` serves only to recognise the moment
// the server connection is lost.
void ApplyWorkState(QmlBridge& bridge, const EmuWorkState& now, const EmuWorkState& before, const EmuConfig* config) {
  ApplyRunningValues(bridge, now);
  bridge.setConnected(now.ConnectedToServer);
  bridge.setDeviceEnabled(now.Enabled);
  bridge.setAbonentEnabled(now.AbonentEnabled);

  // Only the step from connected to disconnected clears the screens. Further work states that
  // arrive while the link is down leave them alone, so anything drawn in the meantime stays.
  if (config && before.ConnectedToServer && !now.ConnectedToServer) {
    const EmuDeviceInfo* identity = Identity(*config);
    // If the record has no identity for its device type, the id already shown is used, so the
    // screens are still cleared under an id the bridge knows.
    const QString deviceId = identity ? Text(identity->DeviceId) : bridge.deviceId();
    const int screens = ScreenCount(config->DeviceType);
    for (int screen = 0; screen < screens; ++screen) bridge.clearScreen(deviceId, screen);
  }

  bridge.setLed(LampList(now.led));
  bridge.setGpo(BitLines(VastrelCommon::GetGpoCount(ShownCoreType(bridge)), now.GPO));
  // A stopped device shows channel 0 whatever the record still holds: TappedChannel 3 with Started
  // false is shown as 0.
  bridge.setDeviceTappedChannel(now.Started ? static_cast<int>(now.TappedChannel) : 0);
  bridge.settings()->setAbonentUniq(Text(now.AbonentId));

  // This runs for each work state while the device is started, not just for the first, so
  // controllers that are on are announced again every time.
  if (config && bridge.deviceStarted()) {
    const QList<QList<bool>> states = DectStateLists(*config);
    const QList<QList<ui::DectCtrlType>> types = DectTypeLists(*config);
    const QList<QList<QString>> ids = DectIdLists(*config);
    const int appear = static_cast<int>(ui::DectClientStateParamId::DectUnitAppear);
    // Both limits are needed: the record may hold fewer boards than kBoardCount, or more. The
    // inner loop needs no size check because PerController fills every row to kControllers
    // entries.
    for (int board = 0; board < QmlKv5xxBridge::kBoardCount && board < states.size(); ++board) {
      for (int ctrl = 0; ctrl < kControllers; ++ctrl) {
        if (!states[board][ctrl]) continue;
        const int type = VastrelCommon::NormalizeDectClientState(static_cast<int32_t>(types[board][ctrl]));
        // The emulator bridge connects this signal directly to postDectClientData, so the
        // announcement also takes that path before the emit returns.
        emit bridge.screenDect516NCtrlAction(appear, board, ctrl, type, ids[board][ctrl]);
      }
    }
    bridge.setDectCtrlState(states);
  }
  bridge.settings()->setConfigModified(false);
}

// Only the mutes, the automatic gain switch and the gain controller are taken over here. Device
// names, queue sizes and the other processing options are set by ApplyAllRecords alone among these
// functions.
void ApplyAudioConfig(QmlBridge& bridge, const EmuAudioConfig& audio) {
  Ui::Settings& settings = *bridge.settings();
  if (bridge.inputMuted() != audio.InputMuted) bridge.showInputMuted(audio.InputMuted);
  if (bridge.outputMuted() != audio.OutputMuted) bridge.showOutputMuted(audio.OutputMuted);
  if (settings.disableAutoGainControl() != audio.DisableAutoGainControl) {
    settings.setDisableAutoGainControl(audio.DisableAutoGainControl);
  }
  if (settings.gainControllerEnabled() != audio.AudioProcessorInfo.gainController) {
    settings.setGainControllerEnabled(audio.AudioProcessorInfo.gainController);
  }
  settings.setConfigModified(false);
}

bool ApplyUserConfig(QmlBridge& bridge, const EmuUserConfig& now, const EmuUserConfig* before) {
  // Without a previous record the language counts as changed, so the first call returns true and
  // the caller translates the texts at least once.
  const bool language = !before || before->Language != now.Language;
  if (language) bridge.setUiLanguage(ui::ToUiLanguage(static_cast<uint32_t>(now.Language)));
  if (!before || before->ColorScheme != now.ColorScheme) {
    bridge.settings()->setUiColorTheme(static_cast<int>(now.ColorScheme));
  }
  if (!before || before->ShowGpio != now.ShowGpio) bridge.setShowGpio(now.ShowGpio);
  return language;
}

void DrawServerScreen(QmlKv5xxBridge& bridge, const Network::JsonMsg& message) {
  const auto* screen = dynamic_cast<const Network::Vastrel::JsonMsgScreen*>(&message);
  if (!screen) return;
  const QString deviceId = screen->deviceId ? Text(*screen->deviceId) : QString();
  // The pixels are passed as a pointer into the message together with their byte count; the
  // message must stay alive for the whole call.
  bridge.updateScreenRegion(deviceId, static_cast<int>(screen->screenId), static_cast<int>(screen->x),
                            static_cast<int>(screen->y), static_cast<int>(screen->width),
                            static_cast<int>(screen->height), screen->attachment.data(), screen->attachment.size());
}

void DrawFrontPanelScreen(QmlKv5xxBridge& bridge, const DevAvivov::FrontPanelMsg& message) {
  const DevAvivov::FrontPanelMsgScreen* screen = DevAvivov::AsScreen(&message);
  if (!screen) return;
  // A region larger than the record's pixel store hands over what it holds.
  const uint32_t count = std::min(screen->PixelBytes(), DevAvivov::FrontPanelMsgScreen::kMaxPixelBytes);
  bridge.updateScreenRegion(bridge.deviceId(), screen->screen, screen->x, screen->y, screen->width, screen->height,
                            screen->pixels, count);
}

void SetDectLamps(QmlKv5xxBridge& bridge, const uint8_t (&bytes)[3]) {
  // The second byte carries two values, its upper and its lower four bits, and the first byte is
  // not used. Bytes 0x00, 0x23, 0x05 result in the arguments 2, 3 and 5.
  bridge.screenDect516NSetLed(bytes[1] >> 4, bytes[1] & 15, bytes[2]);
}

void SetServerLed(QmlKv5xxBridge& bridge, const Network::JsonMsg& message) {
  const auto* led = dynamic_cast<const Network::Vastrel::JsonMsgLed*>(&message);
  if (!led) return;
  bridge.updateButtonLed(static_cast<int>(led->ledId), led->red, led->green, led->blue);
}

void ApplyUserAuthorization(QmlBridge& bridge, const UserAuthorizationServerRequestEvent& request) {
  // Only the options present in the request enter the map, and the map is then handed over as a
  // whole. A request that carries one option therefore yields a policy with just that key, while a
  // request with none leaves the current policy in place.
  QVariantMap policy;
  if (request.ShowLastLiteral) policy.insert(QStringLiteral("ShowLastLiteral"), *request.ShowLastLiteral);
  if (request.HideLiterals) policy.insert(QStringLiteral("HideLiterals"), *request.HideLiterals);
  if (!policy.isEmpty()) bridge.setPasswordPolicyConfig(policy);
  // An absent flag counts as false. The checks are independent, so one request can raise several
  // signals, and the policy is already set when they go out. getUserLogin waits for the brain
  // thread, so this line can hold up the GUI for a limited time.
  if (request.NeedAuthorize.value_or(false)) emit bridge.needUserAuthorization(bridge.getUserLogin());
  if (request.NeedChangePassword.value_or(false)) emit bridge.changePassword(bridge.getUserLogin());
  // The presence of a result decides, not its value: a refusal (false) is reported too, with the
  // error text or an empty string if none was sent.
  if (request.AuthorizationalResult) {
    emit bridge.userAuthorizationResult(*request.AuthorizationalResult, Text(request.Error.value_or(std::wstring())));
  }
}

}  // namespace Kv5xx
