#pragma once
// The messages that drive a panel's front: "screen" (a region the server
// draws; the picture is the attachment), "led" (a key lamp), "btn" (a key
// the panel reports), "intercom-device-settings", and the intercom state
// updates "intercom-gui-action" (one Network::Vastrel::IntercomGuiAction
// record at the top level) and "intercom-gui-actions" (a list of them under
// "Actions").
//
// "screen", "led" and "btn" are field-table messages; "btn" reads its three
// ids a second time as signed 32-bit numbers, so an id above 2147483647
// reads as 0. Reading fails for the envelope; "intercom-gui-action" also
// fails when a state name of its record is no text, while in
// "intercom-gui-actions" such a record is left out and the others are read.
//
// Thread affinity: none; one thread uses a message at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/transport/JsonMsg.h"
#include "vastrel_common/json/EasySerializableMsgBase.h"
#include "vastrel_common/json/IntercomAbonentRef.h"
#include "vastrel_common/json/IntercomSlot.h"

namespace Network::Vastrel {

// A base the panel's state-notification messages share; it is neither
// written nor read.
struct Kv5xxDeviceStateNotify {
  bool notify = false;
};

// One intercom state update of a connection. Members after the first three
// are optional and written only when present.
struct IntercomGuiAction {
  std::wstring connectionId;                                           // "ConnectionId"
  VastrelCommon::IntercomAbonentRef abonent;                           // "Abonent"
  VastrelCommon::IntercomAbonentRef partner;                           // "Partner"
  std::optional<VastrelCommon::IntercomConnectionState> selfState;     // "SelfState", by name
  std::optional<VastrelCommon::IntercomDialogMode> selfDialogMode;     // "SelfDialogMode", by name
  std::optional<VastrelCommon::IntercomCallState> selfCallState;       // "SelfCallState", by name
  std::optional<float> abonentInGain;                                  // "AbonentInGain"
  std::optional<float> abonentOutGain;                                 // "AbonentOutGain"
  std::optional<bool> partnerAutoMuteState;                            // "PartnerAutoMuteState"
  std::optional<bool> selfAutoMuteState;                               // "SelfAutoMuteState"
  std::optional<bool> doShowCallStateIndicator;                        // "DoShowCallStateIndicator"
  std::optional<bool> ignoreConnection;                                // "IgnoreConnection"
  std::optional<VastrelCommon::IntercomSlot> slot;                     // "Slot"
};
void ToJson(const IntercomGuiAction& action, JSON::Value& target);
// "ConnectionId" and the three state names must be texts when present
// (JSON access error otherwise); a missing state keeps its value. True.
bool FromJson(IntercomGuiAction& action, const JSON::Value& source);

class JsonMsgScreen : public EasySerializableMsgBase {
 public:
  JsonMsgScreen();
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  uint32_t screenId = 0;  // "screen_id"
  uint32_t x = 0;         // "x"
  uint32_t y = 0;         // "y"
  uint32_t width = 0;     // "width"
  uint32_t height = 0;    // "height"
  std::optional<std::wstring> deviceId;  // "device_id"
};

class JsonMsgLed : public EasySerializableMsgBase {
 public:
  JsonMsgLed();

  uint32_t ledId = 0;  // "led_id"
  uint8_t red = 0;     // "red"
  uint8_t green = 0;   // "green"
  uint8_t blue = 0;    // "blue"
};

class JsonMsgButtonEvent : public EasySerializableMsgBase {
 public:
  JsonMsgButtonEvent();
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  uint32_t btnId = 0;        // "btn_id"
  uint32_t directionId = 0;  // "direction_id"
  uint32_t action = 0;       // "action"
  std::optional<std::wstring> deviceId;  // "device_id"
};

class JsonMsgIntercomDeviceSettings : public JsonMsg {
 public:
  JsonMsgIntercomDeviceSettings() : JsonMsg(L"intercom-device-settings") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::optional<bool> allowChannelWiseSpeakerGain;        // "allow-channel-wise-speaker-gain"
  std::optional<bool> allowChannelWiseMicGain;            // "allow-channel-wise-mic-gain"
  std::optional<bool> allowOffPartner;                    // "allow-off-partner"
  std::optional<uint32_t> freeChannelInactivityTimeoutSec;  // "free-channel-inactivity-timeout-sec"
  std::optional<bool> enableAudioLogging;                 // "enable-audio-logging"
  std::optional<bool> writeAudioLogsToRootFolder;         // "write-audio-logs-to-root-folder"
  // Paths as the server sends them; whoever writes files there confines
  // them to its recording folder.
  std::optional<std::wstring> server1AudioLogPath;        // "server-1-audio-log-path"
  std::optional<std::wstring> server2AudioLogPath;        // "server-2-audio-log-path"
  std::optional<bool> disableAutoGainControl;             // "disable-auto-gain-control"
};

class JsonMsgIntercomGuiAction : public JsonMsg, public IntercomGuiAction, public Kv5xxDeviceStateNotify {
 public:
  JsonMsgIntercomGuiAction() : JsonMsg(L"intercom-gui-action") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;
};

class JsonMsgIntercomGuiActions : public JsonMsg, public Kv5xxDeviceStateNotify {
 public:
  JsonMsgIntercomGuiActions() : JsonMsg(L"intercom-gui-actions") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::vector<IntercomGuiAction> actions;  // "Actions"
};

}  // namespace Network::Vastrel
