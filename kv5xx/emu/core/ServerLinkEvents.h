#pragma once
// The brain events around the panel's server link: the panel actions the
// window (or the button-press emulator) posts for the servers, the gain
// change, and the two halves of the user-authorization exchange between
// the servers and the window. The ids are those of the brain's event bus.
//
// Thread affinity: plain values; posted from any thread, handled on the
// brain thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/Event.h"

namespace Network {
class JsonMsg;
}

namespace Kv5xx {

enum ServerLinkEventId : int32_t {
  kEventScreenJoystickAction = 22,
  kEventMenuJoystickAction = 23,
  kEventGainJoystickAction = 24,
  kEventDialerButtonAction = 25,
  kEventServerScreen = 29,
  kEventServerLed = 35,
  kEventGainChange = 37,
  kEventUserAuthorizationServerRequest = 39,
  kEventUserAuthorizationDesktopRequest = 40,
};

struct ScreenJoystickActionData {
  int32_t JoystickId = 0;
  int32_t Direction = 0;
  int32_t Action = 0;
  int32_t ScreenId = 0;
};

struct MenuJoystickActionData {
  int32_t JoystickId = 0;
  int32_t Direction = 0;
  int32_t Action = 0;
};
struct GainJoystickActionData : MenuJoystickActionData {};
struct DialerButtonActionData : MenuJoystickActionData {};

using ScreenJoystickActionEvent = Sync::EventData<kEventScreenJoystickAction, ScreenJoystickActionData>;
using MenuJoystickActionEvent = Sync::EventData<kEventMenuJoystickAction, MenuJoystickActionData>;
using GainJoystickActionEvent = Sync::EventData<kEventGainJoystickAction, GainJoystickActionData>;
using DialerButtonActionEvent = Sync::EventData<kEventDialerButtonAction, DialerButtonActionData>;
// The received "screen" or "led" message, for the window.
using ServerScreenEvent = Sync::EventData<kEventServerScreen, std::shared_ptr<Network::JsonMsg>>;
using ServerLedEvent = Sync::EventData<kEventServerLed, std::shared_ptr<Network::JsonMsg>>;

// Gains in dB.
class GainChangeEvent : public Sync::EventBase<kEventGainChange> {
 public:
  GainChangeEvent() = default;
  GainChangeEvent(float input, float output) : inputGain(input), outputGain(output) {}
  float inputGain = 0;
  float outputGain = 0;
};

// What both halves of the authorization exchange may carry: the login,
// the passwords of a login or a change, which of the two is asked for and
// the login's result.
struct UserAuthorizationFields {
  std::optional<std::wstring> Login;
  std::optional<std::wstring> Password;
  std::optional<std::wstring> NewPassword;
  std::optional<bool> NeedAuthorize;
  std::optional<bool> NeedChangePassword;
  std::optional<bool> AuthorizationalResult;
  std::optional<std::wstring> Error;
};

// A server's login or password request, or its login result, for the
// window. Carries no password.
class UserAuthorizationServerRequestEvent : public Sync::EventBase<kEventUserAuthorizationServerRequest>,
                                            public UserAuthorizationFields {
 public:
  std::optional<bool> ShowLastLiteral;
  std::optional<bool> HideLiterals;
};

// The window's answer for the servers.
class UserAuthorizationDesktopRequestEvent : public Sync::EventBase<kEventUserAuthorizationDesktopRequest>,
                                             public UserAuthorizationFields {};

}  // namespace Kv5xx
