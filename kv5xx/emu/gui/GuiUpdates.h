#pragma once
// What the window takes from the brain: the stored emulator records, the
// servers' screens and lamps, the front panel's screens and DECT lamps and
// the servers' user-authorization requests, each set on the bridge objects
// (the emulator bridge, its panel-front base and its settings view model)
// in a fixed order. The GUI controller decides on the brain thread whether
// an update is due and hands one of these functions to the main thread.
//
// The lists built for the panel bridge always hold four DECT controllers per
// board: a stored board with shorter lists shows its missing controllers
// off, with an empty id and the DECT_516 model. A stored device type without
// an identity entry leaves the shown identity as it is.
//
// Thread affinity: GUI thread (the bridge's). The records are stored copies
// that nobody changes; nothing here touches the storage or the brain, except
// the DECT base initialisation that the emulator bridge posts as an event.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <cstdint>
#include <vector>

#include "vastrel_common/gui/Enums.h"
#include "vastrel_core/json/CoreEnums.h"

namespace DevAvivov {
struct FrontPanelMsg;
}
namespace Network {
class JsonMsg;
}

namespace Kv5xx {

class QmlBridge;
class QmlKv5xxBridge;
class UserAuthorizationServerRequestEvent;
struct EmuAudioConfig;
struct EmuConfig;
struct EmuNetConfig;
struct EmuUserConfig;
struct EmuWorkState;

// The screens a panel of a core device type has (0 for a type without).
int ScreenCount(Vastrel::Core::DeviceType type);

// The panel bridge's lists from the device record.
QList<VastrelCommon::Ui::Kv514BoardType> BoardList(const EmuConfig& config);
QList<QList<VastrelCommon::Ui::DectCtrlType>> DectTypeLists(const EmuConfig& config);
QList<QList<QString>> DectIdLists(const EmuConfig& config);
QList<QList<bool>> DectStateLists(const EmuConfig& config);
// `count` lines, line i the number 1 when bit i of `bits` is set, else 0.
QVariantList BitLines(uint32_t count, uint64_t bits);
QVariantList LampList(const std::vector<uint32_t>& lamps);

// The whole initial load at brain start. The work state, audio and user
// records may be missing (null): their steps are left out.
void ApplyAllRecords(QmlBridge& bridge, const EmuConfig& config, const EmuNetConfig& net,
                     const EmuWorkState* work, const EmuAudioConfig* audio, const EmuUserConfig* user);
void ApplyConfig(QmlBridge& bridge, const EmuConfig& config);
// Every network field of the record, as the initial load shows them; no
// network edit is pending afterwards.
void ApplyNetConfig(QmlBridge& bridge, const EmuNetConfig& net);
// `config` may be null (no device record stored): the screens are not
// cleared and no DECT controller is announced then.
void ApplyWorkState(QmlBridge& bridge, const EmuWorkState& now, const EmuWorkState& before, const EmuConfig* config);
void ApplyAudioConfig(QmlBridge& bridge, const EmuAudioConfig& audio);
// The user-record fields that changed; `before` null applies all three.
// Returns true when the language is among them (the caller re-translates).
bool ApplyUserConfig(QmlBridge& bridge, const EmuUserConfig& now, const EmuUserConfig* before);

// A server "screen" message; any other message is ignored.
void DrawServerScreen(QmlKv5xxBridge& bridge, const Network::JsonMsg& message);
// A front-panel screen region, for the panel's own id; at most the pixel
// bytes the region record holds are handed over. Another message is ignored.
void DrawFrontPanelScreen(QmlKv5xxBridge& bridge, const DevAvivov::FrontPanelMsg& message);
// The three bytes of the front panel's DECT lamp data.
void SetDectLamps(QmlKv5xxBridge& bridge, const uint8_t (&bytes)[3]);
// A server "led" message; any other message is ignored.
void SetServerLed(QmlKv5xxBridge& bridge, const Network::JsonMsg& message);
void ApplyUserAuthorization(QmlBridge& bridge, const UserAuthorizationServerRequestEvent& request);

}  // namespace Kv5xx
