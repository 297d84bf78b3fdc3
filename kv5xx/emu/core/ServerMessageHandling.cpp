// The message half of Kv5xx::ServerMessageController: what the servers'
// messages do to the stored records, the setups the panel sends on local
// changes, the button events and the user-authorization relay.

#include <cmath>
#include <cstdint>
#include <utility>

#include "core/FormatW.h"
#include "core/IDebugLog.h"
#include "kv5xx/emu/core/EmuAudioConfig.h"
#include "kv5xx/emu/core/EmuConfig.h"
#include "kv5xx/emu/core/EmuNetConfig.h"
#include "kv5xx/emu/core/EmuStorageKeys.h"
#include "kv5xx/emu/core/EmuUserConfig.h"
#include "kv5xx/emu/core/RecordUpdate.h"
#include "kv5xx/emu/core/ServerMessageController.h"
#include "storage/TypedValue.h"
#include "vastrel_common/json/DeviceTypeRules.h"
#include "vastrel_common/json/FrontMessages.h"
#include "vastrel_common/json/SessionMessages.h"
#include "vastrel_common/json/SetupMessages.h"
#include "vastrel_core/json/CoreMessages.h"

namespace Kv5xx {

namespace {

// A "screen" attachment beyond this is not passed to the window.
constexpr size_t kMaxScreenAttachment = 64 * 1024;

// Writes the field only when the value differs and reports whether it did. The update functions
// below return this result as "changed", so a message that repeats the stored value (protocol 1
// over protocol 1, say) gives false and the record is not stored again. Both arguments must have
// exactly the same type, or T cannot be deduced.
template <class T>
bool Assign(T& field, const T& value) {
  if (field == value) return false;
  field = value;
  return true;
}

// The first entry of a per-channel list, or null when the list is empty or its first entry carries
// no value. A non-null result can therefore be dereferenced twice, as in `**name`. It points into
// `list`, so it must not outlive the message that owns the list.
template <class T>
const std::optional<T>* First(const std::vector<std::optional<T>>& list) {
  return list.empty() || !list.front() ? nullptr : &list.front();
}

template <class T>
std::shared_ptr<const Storage::TypedValue<T>> Cast(const std::shared_ptr<Storage::ValueBase>& value) {
  return Storage::CastValue<T>(value);
}

}  // namespace

// Adds a check for a brain without storage to the free function of the same name; that case gives
// false like an absent record. The `Kv5xx::` prefix is needed: inside the class the member's name
// hides the free function, and an unqualified call would find this member again.
template <class T, class Change>
bool ServerMessageController::UpdateRecord(const std::wstring& key, Change change, const wchar_t* operation) {
  const std::shared_ptr<Storage::IKeyStorage>& storage = GetBrain().GetStorage();
  return storage && Kv5xx::UpdateRecord<T>(*storage, key, std::move(change), operation);
}

// Filters first, then dispatches. A message must come from a connection the link has not left and
// must find the panel switched on; after that its type text picks the branch. Handlers may
// therefore assume a current connection and a started panel. An unknown type falls through without
// any action.
void ServerMessageController::OnServerMessage(const VtlClient::ServerTcpMessageEvent& event) {
  const std::shared_ptr<Network::JsonMsg>& message = event.message;
  if (!message) return;
  Trace(4, logPrefix_ + L"Received message \"" + message->type + L"\" from " + message->peerAddr.ToString());
  // A server the link has left may still have said something before its
  // connection was closed: a second "error" would move the link twice.
  if (link_.IsLeft(event.connection)) {
    Trace(4, logPrefix_ + L"\"" + message->type + L"\" of a server already left ignored");
    return;
  }
  // The client posts from its own thread: a message of a connection that
  // was still open when the panel was switched off can come after the
  // switch-off, and a late "connect" would mark the switched-off panel
  // connected.
  const auto state = Storage::GetValue<EmuWorkState>(GetBrain().GetStorage(), EmuWorkStateKey());
  // An absent work state counts as switched off. The record is read anew for each message, because
  // an earlier message such as "reset" or the user may have changed it since the last one.
  if (!state || !state->Started) {
    Trace(4, logPrefix_ + L"Switched off: \"" + message->type + L"\" ignored");
    return;
  }
  const std::wstring& type = message->type;
  // The type text selects the branch and the cast confirms the object behind it. If the two
  // disagree, the cast yields null and the message is dropped without a log line.
  if (type == L"connect") {
    if (auto* m = dynamic_cast<const Network::Vastrel::JsonMsgConnect*>(message.get())) HandleConnect(*m);
  } else if (type == L"setup") {
    if (auto* m = dynamic_cast<const Network::Vastrel::JsonMsgSetup*>(message.get())) HandleSetup(*m);
  } else if (type == L"server_mode") {
    if (auto* m = dynamic_cast<const Network::Vastrel::Core::JsonMsgServerMode*>(message.get())) HandleServerMode(*m);
  } else if (type == L"screen") {
    HandleScreen(message);
  } else if (type == L"error") {
    if (auto* m = dynamic_cast<const Network::JsonMsgError*>(message.get())) HandleError(*m);
  } else if (type == L"reset") {
    HandleReset();
  } else if (type == L"led") {
    HandleLed(message);
  } else if (type == L"user-authorization") {
    if (auto* m = dynamic_cast<const Network::Vastrel::JsonMsgUserAuthorization*>(message.get())) {
      HandleServerMsgUserAuthorization(*m);
    }
  } else if (type == L"intercom-device-settings") {
    if (auto* m = dynamic_cast<const Network::Vastrel::JsonMsgIntercomDeviceSettings*>(message.get())) {
      HandleIntercomDeviceSettings(*m);
    }
  } else if (type == L"bootloader") {
    HandleBootloader();
  }
}

// Applies a "connect" in four separate record updates: protocol, connection fields, audio queue,
// device names. Marking the state connected here is what later lets HandleServerMode accept mode 2
// rather than move on to another server.
void ServerMessageController::HandleConnect(const Network::Vastrel::JsonMsgConnect& message) {
  // While this is set, SendSetup and SendDeviceSetup send nothing, so a change stored from the
  // server's message is not reported back to it by a handler running meanwhile. It has to be
  // cleared on each way out: a return added between here and the end would keep the panel's later
  // setups from being sent.
  handlingServerMessage_ = true;
  UpdateRecord<EmuNetConfig>(
      EmuNetConfigKey(), [&](EmuNetConfig& net) { return UpdateNetConfigFromMessage(net, message); },
      L"ServerMessageController::HandleConnect::updateEmuNetConfigValue");
  UpdateRecord<EmuWorkState>(
      EmuWorkStateKey(),
      [&](EmuWorkState& state) {
        const bool changed = UpdateConnectionState(state, true, &message);
        if (changed) Trace(2, L"Storage connect state updated: connected");
        return changed;
      },
      L"ServerMessageController::HandleConnect::updateWorkStateValue");
  // Read once, ahead of the audio update, so that both delays of the message are checked against
  // the same packet length.
  const uint32_t streamPacketMs = StreamPacketMs();
  UpdateRecord<EmuAudioConfig>(
      EmuAudioConfigKey(),
      [&](EmuAudioConfig& audio) { return UpdateAudioConfigFromMessage(audio, message, streamPacketMs); },
      L"ServerMessageController::HandleSetup::updateAudioConfigValue");
  UpdateRecord<EmuConfig>(
      EmuConfigKey(), [&](EmuConfig& config) { return UpdateDeviceInfoFromMessage(config, message); },
      L"ServerMessageController::HandleSetup::updateEmuConfigValue");
  handlingServerMessage_ = false;
}

// Applies a "setup" in the order network, device, work state, audio. Unlike HandleConnect it
// leaves the connection fields alone and applies the message's setup keys to the running state.
// Each update stands by itself: one that finds nothing to change does not stop those after it.
void ServerMessageController::HandleSetup(const Network::Vastrel::JsonMsgSetup& message) {
  handlingServerMessage_ = true;
  UpdateRecord<EmuNetConfig>(
      EmuNetConfigKey(), [&](EmuNetConfig& net) { return UpdateNetConfigFromMessage(net, message); },
      L"ServerMessageController::HandleSetup::updateNetConfigValue");
  UpdateRecord<EmuConfig>(
      EmuConfigKey(), [&](EmuConfig& config) { return UpdateDeviceInfoFromMessage(config, message); },
      L"ServerMessageController::HandleSetup::updateEmuConfigValue");
  uint32_t packetMs = 10;
  UpdateRecord<EmuWorkState>(
      EmuWorkStateKey(),
      [&](EmuWorkState& state) {
        // The same message is passed twice because it serves as both the basic setup and the
        // device-specific part.
        const bool changed = UpdateWorkStateFromMessage(state, message, message);
        if (changed) packetMs = state.RtpAudioDataLengthMs;
        return changed;
      },
      L"ServerMessageController::HandleSetup::updateWorkStateValue");
  const auto config = Storage::GetValue<EmuConfig>(GetBrain().GetStorage(), EmuConfigKey());
  // Must follow the work state update above: the delays are counted in packets, so a packet length
  // stored from this very message has to be the one they are checked with.
  const uint32_t streamPacketMs = StreamPacketMs();
  UpdateRecord<EmuAudioConfig>(
      EmuAudioConfigKey(),
      [&](EmuAudioConfig& audio) {
        // When no audio field changed, neither the validation nor the store takes place. Otherwise
        // the changed copy is validated, and notices are only logged: the copy is stored with or
        // without them, and also when there is no device record to validate against.
        if (!UpdateAudioConfigFromMessage(audio, message, streamPacketMs)) return false;
        if (config) {
          VastrelCommon::RtpParamsValidation notices;
          notices.flags = audio.ValidateRtpParams(static_cast<uint32_t>(config->DeviceType), packetMs);
          if (!notices.IsOk()) Log(0, L"Rtp parameters validated with errors: " + notices.ToText());
        }
        return true;
      },
      L"ServerMessageController::HandleSetup::updateAudioConfigValue");
  handlingServerMessage_ = false;
}

// A message without a streaming protocol leaves the record as it is; the test has to come before
// the dereference.
bool ServerMessageController::UpdateNetConfigFromMessage(EmuNetConfig& config,
                                                         const Network::Vastrel::Core::JsonMsgBasicSetup& message) {
  return message.streamingProtocol && Assign(config.Protocol, *message.streamingProtocol);
}

// Takes over the three queue keys independently: an absent key or a refused delay keeps its old
// value while the others still apply. With `rtp-delay` refused and `rtp-delay-max` usable, the
// maximum is stored and the result is true.
bool ServerMessageController::UpdateAudioConfigFromMessage(EmuAudioConfig& config,
                                                           const Network::Vastrel::Core::JsonMsgBasicSetup& message,
                                                           uint32_t packetMs) {
  bool changed = false;
  Network::RtpQueueParams& queue = config.RtpQueueParams;
  if (message.rtpDelay && DelayFits(message, L"rtp-delay", *message.rtpDelay, packetMs)) {
    // `|=` evaluates its right side even when `changed` is already true. Written as `changed ||
    // Assign(...)`, a later field would be skipped once an earlier one had changed.
    changed |= Assign(queue.recvDelay, *message.rtpDelay);
  }
  if (message.rtpDelayMax && DelayFits(message, L"rtp-delay-max", *message.rtpDelayMax, packetMs)) {
    changed |= Assign(queue.recvDelayMax, *message.rtpDelayMax);
  }
  if (message.stretchBufferType) {
    changed |= Assign(queue.stretchBufferParams.type,
                      static_cast<Network::StretchBufferType>(*message.stretchBufferType));
  }
  return changed;
}

bool ServerMessageController::DelayFits(const Network::JsonMsg& message, const wchar_t* key, uint32_t packets,
                                        uint32_t packetMs) const {
  // Console mode multiplies the delay by the packet length into a 32-bit
  // number of milliseconds.
  if (uint64_t(packets) * packetMs <= uint64_t(INT32_MAX)) return true;
  Log(0, logPrefix_ + cmn::FormatW(L"\"%ls\": \"%ls\" %u refused: %u packets of %u ms exceed %d ms",
                                   message.type.c_str(), key, packets, packets, packetMs, INT32_MAX));
  return false;
}

uint32_t ServerMessageController::StreamPacketMs() {
  const auto state = Storage::GetValue<EmuWorkState>(GetBrain().GetStorage(), EmuWorkStateKey());
  return state ? state->RtpAudioDataLengthMs : 10;
}

// Writes the names into the entry of the device type now selected; entries of other types stay
// untouched, and without an entry for this type nothing is created.
bool ServerMessageController::UpdateDeviceInfoFromMessage(EmuConfig& config,
                                                          const Network::Vastrel::Core::JsonMsgBasicSetup& message) {
  const auto it = config.DeviceInfo.find(config.DeviceType);
  if (it == config.DeviceInfo.end()) return false;
  bool changed = false;
  // The two names treat empty text differently. An empty device name counts as not sent and is
  // skipped, whereas a channel name that is present is stored even when empty, because First looks
  // at presence and not at content.
  if (!message.deviceName.empty()) changed |= Assign(it->second.DeviceName, message.deviceName);
  if (const auto* name = First(message.chanName)) changed |= Assign(it->second.AbonentName, **name);
  return changed;
}

// Stays with the server only for mode 2 on a link already marked connected, and then does no more
// than write a trace line. Any other mode moves to the next candidate, as does mode 2 arriving
// before "connect" has been handled. Without a work state, mode 2 has no effect.
void ServerMessageController::HandleServerMode(const Network::Vastrel::Core::JsonMsgServerMode& message) {
  if (message.mode != 2) {
    ReconnextOnNextInterface(true);
    return;
  }
  const auto state = Storage::GetValue<EmuWorkState>(GetBrain().GetStorage(), EmuWorkStateKey());
  if (!state) return;
  if (!state->ConnectedToServer) {
    ReconnextOnNextInterface(true);
    Log(0, logPrefix_ + L"Received ServerMode message but not connected yet");
    return;
  }
  Trace(1, logPrefix_ + L"Switching servers, new server is: " + message.peerAddr.ToString());
}

void ServerMessageController::HandleScreen(const std::shared_ptr<Network::JsonMsg>& message) {
  const auto* screen = dynamic_cast<const Network::Vastrel::JsonMsgScreen*>(message.get());
  if (!screen) return;
  // The limit itself still passes: 65536 bytes are shown, 65537 are dropped with a log line. The
  // test precedes the post, so an oversized attachment never reaches the event queue from here.
  if (message->attachment.size() > kMaxScreenAttachment) {
    Log(0, logPrefix_ + L"Screen #" + std::to_wstring(screen->screenId) + L" dropped: its " +
               std::to_wstring(message->attachment.size()) + L" bytes exceed " +
               std::to_wstring(kMaxScreenAttachment));
    return;
  }
  Trace(4, logPrefix_ + L"Screen #" + std::to_wstring(screen->screenId));
  // The event shares ownership of the whole message, which keeps the attachment alive after this
  // handler returns. That is why the handler takes the shared pointer and not a plain reference.
  GetBrain().PostEvent(std::make_shared<ServerScreenEvent>(message));
}

void ServerMessageController::HandleLed(const std::shared_ptr<Network::JsonMsg>& message) {
  const auto* led = dynamic_cast<const Network::Vastrel::JsonMsgLed*>(message.get());
  if (!led) return;
  Trace(4, logPrefix_ + L"LED #" + std::to_wstring(led->ledId));
  GetBrain().PostEvent(std::make_shared<ServerLedEvent>(message));
}

// The server's text is logged before the move, so the log shows the reason ahead of whatever the
// reconnection writes.
void ServerMessageController::HandleError(const Network::JsonMsgError& message) {
  Log(0, logPrefix_ + L"Error: " + message.text);
  ReconnextOnNextInterface(true);
}

void ServerMessageController::HandleReset() {
  // Two separate stores are needed: the link follows changes of Started, and a single store of
  // true over true would show no change. Both lambdas return true so that each step is stored, the
  // first as a switch-off and the second as a switch-on.
  UpdateRecord<EmuWorkState>(EmuWorkStateKey(), [](EmuWorkState& s) { s.Started = false; return true; }, nullptr);
  UpdateRecord<EmuWorkState>(EmuWorkStateKey(), [](EmuWorkState& s) { s.Started = true; return true; }, nullptr);
}

void ServerMessageController::HandleIntercomDeviceSettings(
    const Network::Vastrel::JsonMsgIntercomDeviceSettings& message) {
  // Without the key the message changes nothing; an absent value is not read as false.
  if (!message.disableAutoGainControl) return;
  const bool disable = *message.disableAutoGainControl;
  UpdateRecord<EmuAudioConfig>(
      EmuAudioConfigKey(),
      [&](EmuAudioConfig& audio) {
        if (audio.DisableAutoGainControl == disable) return false;
        audio.DisableAutoGainControl = disable;
        // Disabling also turns off the gain controller in the processor settings. The reverse does
        // not hold: when the server lifts the ban, the flag is cleared but gainController keeps
        // the value it has.
        if (disable) audio.AudioProcessorInfo.gainController = false;
        return true;
      },
      L"ServerMessageController::HandleIntercomDeviceSettings");
}

void ServerMessageController::HandleBootloader() {
  if (!jsonClient_) return;
  Network::Vastrel::JsonMsgBootloader answer;
  answer.deviceReady = true;
  jsonClient_->SendMsg(answer);
}

// The common gate for the setups of the change handlers below. They need not ask whether a
// server's message is being handled, since the setup is dropped here, not queued for later.
void ServerMessageController::SendSetup(const Network::Vastrel::JsonMsgSetup& message) {
  if (handlingServerMessage_ || !jsonClient_) return;
  jsonClient_->SendMsg(message);
}

void ServerMessageController::OnGainChange(const GainChangeEvent& event) {
  // With a count of 0 the event ends here, before the store as well: the gain is neither sent nor
  // written to the work state.
  if (!jsonClient_ || jsonClient_->GetConnectionsState(nullptr) == 0) return;
  const auto state = Storage::GetValue<EmuWorkState>(GetBrain().GetStorage(), EmuWorkStateKey());
  if (!state) return;
  // One gain moving by more than the tolerance is enough. Output staying at 0.5 while input goes
  // from 0.5 to 0.75 counts as moved; repeating both stored values does not, and sends nothing.
  const bool moved = std::fabs(state->OutputGain - event.outputGain) > 1e-7f ||
                     std::fabs(state->InputGain - event.inputGain) > 1e-7f;
  if (!moved) return;
  Network::Vastrel::JsonMsgSetup setup;
  BuildSetupMessage(setup, setup);
  // The gains must be set after BuildSetupMessage, which fills the message from the stored
  // records, and those still hold the old gains at this point. Each list is replaced by a single
  // entry, the panel's one channel.
  setup.gainOut.assign(1, event.outputGain);
  setup.gainIn.assign(1, event.inputGain);
  SendSetup(setup);
  UpdateRecord<EmuWorkState>(
      EmuWorkStateKey(),
      [&](EmuWorkState& s) {
        s.InputGain = event.inputGain;
        s.OutputGain = event.outputGain;
        return true;
      },
      nullptr);
}

// Builds a short setup from the records passed in instead of reading storage, so the change
// handlers can hand over the new value of their notification directly. Without an entry for the
// current device type, the GPI and the protocol still go out, without names.
void ServerMessageController::SendDeviceSetup(const EmuConfig& config, const EmuNetConfig& net) {
  if (handlingServerMessage_) return;
  Network::Vastrel::JsonMsgSetup setup;
  setup.gpi = config.GPI;
  const auto it = config.DeviceInfo.find(config.DeviceType);
  if (it != config.DeviceInfo.end()) {
    setup.deviceName = it->second.DeviceName;
    setup.chanName.assign(1, it->second.AbonentName);
  }
  setup.streamingProtocol = net.Protocol;
  SendSetup(setup);
}

void ServerMessageController::OnAudioConfigChanged(const std::vector<Storage::NotifyStruct>& notifications) {
  if (notifications.empty()) return;
  const auto oldValue = Storage::CastValue<EmuAudioConfig>(notifications.front().OldValue);
  const auto newValue = Storage::CastValue<EmuAudioConfig>(notifications.front().NewValue);
  // `oldValue == newValue` compares the pointers, not the contents, and is a quick way out when
  // both sides are the same object. The contents are compared below.
  if (!oldValue || !newValue || oldValue == newValue || !GetBrain().IsKv5xxDevice()) return;
  // The queue comparison covers both delays and the stretch buffer's type and arguments.
  const bool queueChanged = oldValue->UseOwnRtpQueueParams != newValue->UseOwnRtpQueueParams ||
                            oldValue->RtpQueueParams != newValue->RtpQueueParams;
  if (!queueChanged) return;
  Network::Vastrel::JsonMsgSetup setup;
  BuildSetupMessage(setup, setup);
  SendSetup(setup);
}

void ServerMessageController::OnEmuConfigChanged(const std::vector<Storage::NotifyStruct>& notifications) {
  if (notifications.empty()) return;
  const auto oldValue = Storage::CastValue<EmuConfig>(notifications.front().OldValue);
  const auto newValue = Storage::CastValue<EmuConfig>(notifications.front().NewValue);
  if (!oldValue || !newValue || !GetBrain().IsKv5xxDevice()) return;
  // DeviceInfo is compared as a whole, so a change to the entry of another device type also leads
  // to a setup, which then carries the names of the current type.
  if (oldValue->DeviceInfo == newValue->DeviceInfo && oldValue->GPI == newValue->GPI) return;
  const auto net = Storage::GetValue<EmuNetConfig>(GetBrain().GetStorage(), EmuNetConfigKey());
  if (net) SendDeviceSetup(newValue->Record(), net->Record());
}

void ServerMessageController::OnNetConfigChanged(const std::vector<Storage::NotifyStruct>& notifications) {
  if (notifications.empty()) return;
  const auto oldValue = Storage::CastValue<EmuNetConfig>(notifications.front().OldValue);
  const auto newValue = Storage::CastValue<EmuNetConfig>(notifications.front().NewValue);
  if (!oldValue || !newValue || !GetBrain().IsKv5xxDevice()) return;
  // Has to come before the protocol test: a new main address of server A must withdraw the
  // authorization request even when the protocol is unchanged and the function returns on the next
  // line.
  if (oldValue->ServerAIpAddrMain != newValue->ServerAIpAddrMain) authorizationRequested_ = false;
  if (oldValue->Protocol == newValue->Protocol) return;
  const auto config = Storage::GetValue<EmuConfig>(GetBrain().GetStorage(), EmuConfigKey());
  if (config) SendDeviceSetup(config->Record(), newValue->Record());
}

// ScreenId appears only in the trace; the button event sent to the servers carries the joystick,
// the direction and the action.
void ServerMessageController::OnScreenJoystickAction(const ScreenJoystickActionData& action) {
  Trace(5, logPrefix_ + cmn::FormatW(L"Pressed joystick, ScreenId = %d, JoystickId = %d, Direction = %d, Action = %d",
                                     action.ScreenId, action.JoystickId, action.Direction, action.Action));
  if (jsonClient_) {
    jsonClient_->SendButtonEvent(static_cast<uint32_t>(action.JoystickId), static_cast<uint32_t>(action.Direction),
                                 static_cast<uint32_t>(action.Action));
  }
}

// `what` only names the source in the trace. The servers receive the same kind of event as for a
// screen joystick and cannot tell the two apart by it.
void ServerMessageController::OnButtonAction(const wchar_t* what, const MenuJoystickActionData& action) {
  Trace(5, logPrefix_ + cmn::FormatW(L"Pressed %ls, JoystickId = %d, Direction = %d, Action = %d", what,
                                     action.JoystickId, action.Direction, action.Action));
  if (jsonClient_) {
    jsonClient_->SendButtonEvent(static_cast<uint32_t>(action.JoystickId), static_cast<uint32_t>(action.Direction),
                                 static_cast<uint32_t>(action.Action));
  }
}

// Turns one message into at most one window event, with a fixed precedence: a login request, then
// a password change, then a result. A flag that is present but false falls through to the next
// test, and a message with none of the three posts nothing.
void ServerMessageController::HandleServerMsgUserAuthorization(
    const Network::Vastrel::JsonMsgUserAuthorization& message) {
  auto event = std::make_shared<UserAuthorizationServerRequestEvent>();
  if (message.needAuthorize && *message.needAuthorize) {
    authorizationRequested_ = true;
    event->NeedAuthorize = true;
    event->ShowLastLiteral = message.showLastLiteral;
    event->HideLiterals = message.hideLiterals;
  } else if (message.needChangePassword && *message.needChangePassword) {
    event->NeedChangePassword = true;
  } else if (message.authorizationalResult) {
    event->AuthorizationalResult = *message.authorizationalResult;
    event->Error = message.error.value_or(std::wstring());
    // The login is stored only for a positive result that names one. The store comes before the
    // post, so a window handling the event finds the login already in the user record; if the
    // update reports false, the result is not posted.
    if (*message.authorizationalResult && message.login) {
      const bool stored = UpdateRecord<EmuUserConfig>(
          EmuUserConfigKey(), [&](EmuUserConfig& user) { return Assign(user.AbonentLogin, *message.login); },
          L"ServerMessageController::HandleServerMsgUserAuthorization");
      if (!stored) return;
    }
  } else {
    return;
  }
  GetBrain().PostEvent(event);
}

// Sends the window's answer with only the fields its kind needs; the new password goes out solely
// with a password change. When both flags are set, the login request wins. No field is traced
// here, which keeps the passwords out of the log.
void ServerMessageController::OnUserAuthorizationDesktopRequest(const UserAuthorizationDesktopRequestEvent& event) {
  Network::Vastrel::JsonMsgUserAuthorization message;
  if (event.NeedAuthorize) {
    message.login = event.Login;
    message.password = event.Password;
    message.needAuthorize = event.NeedAuthorize;
  } else if (event.NeedChangePassword) {
    message.login = event.Login;
    message.password = event.Password;
    message.newPassword = event.NewPassword;
    message.needChangePassword = event.NeedChangePassword;
  } else {
    return;
  }
  if (jsonClient_) jsonClient_->SendMsg(message);
}

}  // namespace Kv5xx
