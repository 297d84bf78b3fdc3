/*
 * Keeps a connection's state within what its operation mode allows, and converts it to and from
 * JSON. One table lists the permitted connect states of each mode; small lookups read it, and
 * SetConnectState uses them to take a request or fall back. SetSpeakControlMode, Assign and
 * FromJson all change the connect state by way of SetConnectState. Order matters in them: the
 * operation and vox modes go in before the connect state they judge, and dialogMode goes in after
 * it, because SetConnectState may rewrite it.
 */
#include "vastrel_common/json/IntercomState.h"

#include <algorithm>
#include <map>

#include "json/JsonValue.h"
#include "vastrel_core/json/CoreJson.h"

namespace VastrelCommon {
namespace {

using Vastrel::Core::ReadName;
using Vastrel::Core::WriteName;
using S = IntercomConnectionState;
using M = IntercomOperationMode;

bool IsTapDialogMode(M mode) { return mode == M::OffTapDialog || mode == M::IndependentTapDialog; }

// The state that `mode` gives for a request of `requested`.
S Coerce(M mode, S requested) {
  // For a mode outside the table the fallback is Off, so a request for Off comes back equal and
  // SetConnectState takes it although no row allows it.
  return IsConnectStateAllowed(mode, requested) ? requested : DefaultConnectState(mode);
}

}  // namespace

IntercomConnectionState DefaultConnectState(IntercomOperationMode mode) {
  const std::vector<S>& allowed = AllowedConnectStates(mode);
  return allowed.empty() ? S::Off : allowed.front();
}

bool IsConnectStateAllowed(IntercomOperationMode mode, IntercomConnectionState state) {
  const std::vector<S>& allowed = AllowedConnectStates(mode);
  if (std::find(allowed.begin(), allowed.end(), state) != allowed.end()) return true;
  // The rows of these two modes do not hold Listen, so it is let in here. It stays out of the
  // table, and so out of what AllowedConnectStates returns.
  return IsTapDialogMode(mode) && state == S::Listen;
}

// Vox has an empty list, size 0, so it does not count as forced; SetSpeakControlMode tests for it
// separately.
bool IsForcedOperationMode(IntercomOperationMode mode) { return AllowedConnectStates(mode).size() == 1; }

const cmn::EnumNameTable<IntercomOperationMode>& NameTableOf(IntercomOperationMode) {
  static const auto table = cmn::EnumNameTable<M>::WithAliases({
      {M::Any, {L"Any"}},
      {M::Vox, {L"Vox"}},
      {M::ListenTap, {L"ListenTap"}},
      {M::ListenDialog, {L"ListenDialog", L"AlwaysListen"}},
      {M::ListenTapDialog, {L"ListenTapDialog"}},
      {M::OffListenDialog, {L"OffListenDialog", L"Dialog"}},
      {M::OffTapDialog, {L"OffTapDialog"}},
      {M::OffListen, {L"OffListen", L"OnlyListen"}},
      {M::OffSpeak, {L"OffSpeak", L"OnlySpeak"}},
      {M::OffDialog, {L"OffDialog"}},
      {M::OffTap, {L"OffTap"}},
      {M::ForcedOff, {L"ForcedOff", L"Mute"}},
      {M::ForcedListen, {L"ForcedListen"}},
      {M::ForcedTap, {L"ForcedTap"}},
      {M::ForcedSpeak, {L"ForcedSpeak"}},
      {M::ForcedDialog, {L"ForcedDialog"}},
      {M::IndependentDialog, {L"IndependentDialog"}},
      {M::IndependentTapDialog, {L"IndependentTapDialog"}},
  });
  return table;
}

const cmn::EnumNameTable<IntercomTapMode>& NameTableOf(IntercomTapMode) {
  using T = IntercomTapMode;
  static const cmn::EnumNameTable<T> table({
      {T::TapIn, L"TapIn"},
      {T::TapOut, L"TapOut"},
      {T::TapAbonent, L"TapAbonent"},
      {T::TapDeviceIn, L"TapDeviceIn"},
      {T::TapDevice, L"TapDevice"},
  });
  return table;
}

const cmn::EnumNameTable<IntercomVoxMode>& NameTableOf(IntercomVoxMode) {
  using V = IntercomVoxMode;
  static const cmn::EnumNameTable<V> table({
      {V::OffSpeak, L"OffSpeak"},
      {V::OffDialog, L"OffDialog"},
      {V::ListenSpeak, L"ListenSpeak"},
      {V::ListenDialog, L"ListenDialog"},
      {V::TapSpeak, L"TapSpeak"},
      {V::TapDialog, L"TapDialog"},
  });
  return table;
}

const cmn::EnumNameTable<IntercomSpeakControlMode>& NameTableOf(IntercomSpeakControlMode) {
  using C = IntercomSpeakControlMode;
  static const cmn::EnumNameTable<C> table({
      {C::Auto, L"Auto"},
      {C::Click, L"Click"},
      {C::Hold, L"Hold"},
      {C::Unavailable, L"Unavailable"},
  });
  return table;
}

const cmn::EnumNameTable<IntercomStateControlMode>& NameTableOf(IntercomStateControlMode) {
  static const cmn::EnumNameTable<IntercomStateControlMode> table({
      {IntercomStateControlMode::Classic, L"Classic"},
      {IntercomStateControlMode::Cycle, L"Cycle"},
  });
  return table;
}

const std::vector<IntercomConnectionState>& AllowedConnectStates(IntercomOperationMode mode) {
  // The order inside a row carries meaning, since the first state is the fallback: a refused
  // request ends in Listen under ListenTap but in Off under OffTap.
  static const std::map<M, std::vector<S>> table = {
      {M::Any, {S::Off, S::Listen, S::Speak, S::Dialog, S::Tap}},
      {M::Vox, {}},
      {M::ListenTap, {S::Listen, S::Tap}},
      {M::ListenDialog, {S::Listen, S::Dialog}},
      {M::ListenTapDialog, {S::Listen, S::Tap, S::Dialog}},
      {M::OffListenDialog, {S::Off, S::Listen, S::Dialog}},
      {M::OffTapDialog, {S::Off, S::Tap, S::Dialog}},
      {M::OffListen, {S::Off, S::Listen}},
      {M::OffSpeak, {S::Off, S::Speak}},
      {M::OffDialog, {S::Off, S::Dialog}},
      {M::OffTap, {S::Off, S::Tap}},
      {M::ForcedOff, {S::Off}},
      {M::ForcedListen, {S::Listen}},
      {M::ForcedTap, {S::Tap}},
      {M::ForcedSpeak, {S::Speak}},
      {M::ForcedDialog, {S::Dialog}},
      {M::IndependentDialog, {S::Off, S::Listen, S::Speak, S::Dialog}},
      {M::IndependentTapDialog, {S::Off, S::Tap, S::Speak, S::Dialog}},
  };
  static const std::vector<S> none;
  const auto it = table.find(mode);
  return it == table.end() ? none : it->second;
}

// A refused Disabled changes nothing. Any other refusal still sets the connect state, to the vox
// idle state or the mode's default, so false does not mean that the state stayed as it was.
bool IntercomState::SetConnectState(IntercomConnectionState requested) {
  if (requested == S::Disabled) return false;
  if (operationMode == M::Any) {
    connectState = requested;
    return true;
  }
  if (operationMode == M::Vox) {
    // Unpacks the two states a vox mode permits. ListenDialog is 769 = 3 * 256 + 1, so idle is the
    // state with value 1 and voice the state with value 3.
    const auto vox = static_cast<uint32_t>(voxMode);
    const auto idle = static_cast<S>(vox & 0xFFu);
    const auto voice = static_cast<S>((vox >> 8) & 0xFFu);
    if (requested == idle || requested == voice) {
      connectState = requested;
      return true;
    }
    connectState = idle;
    return false;
  }
  const bool classic = stateControlMode == IntercomStateControlMode::Classic;
  if (Coerce(operationMode, requested) == requested) {
    if (requested == S::Dialog && classic) {
      // Reads the old connectState, so it must run before the new one is stored. Under
      // ListenTapDialog, going from Tap to Dialog gives TappingDialog, while going from Listen to
      // Dialog gives ListeningDialog.
      const bool tapping = (connectState == S::Tap && operationMode == M::ListenTapDialog) || IsTapDialogMode(operationMode);
      dialogMode = tapping ? IntercomDialogMode::TappingDialog : IntercomDialogMode::ListeningDialog;
    }
    connectState = requested;
    return true;
  }
  connectState = DefaultConnectState(operationMode);
  // Only ForcedDialog has Dialog as its first state. A request for Off there ends in Dialog, with
  // ListeningDialog under Classic control.
  if (connectState == S::Dialog && classic) {
    const bool tapping = operationMode == M::ListenTapDialog || IsTapDialogMode(operationMode);
    dialogMode = tapping ? IntercomDialogMode::TappingDialog : IntercomDialogMode::ListeningDialog;
  }
  return false;
}

bool IntercomState::SetSpeakControlMode(IntercomSpeakControlMode mode) {
  if (mode == speakControlMode) return true;
  speakControlMode = mode;
  // Any, Vox and the forced modes keep their connect state when the control mode changes, and so
  // does a state without speech. Only a speaking state under the remaining modes is silenced
  // below.
  if (operationMode == M::Any || operationMode == M::Vox || IsForcedOperationMode(operationMode) ||
      !IsSpeakState(connectState)) {
    return true;
  }
  const S before = connectState;
  S silent = RemoveSpeakState(connectState);
  // A dialog that began from tapping goes back to Tap, not to Listen. If the operation mode does
  // not allow Tap, SetConnectState then picks that mode's default.
  if (silent == S::Listen && dialogMode == IntercomDialogMode::TappingDialog) silent = S::Tap;
  // The rules run on a copy: only its connect state is taken over.
  IntercomState copy = *this;
  copy.SetConnectState(silent);
  connectState = copy.connectState;
  return connectState == before;
}

bool IntercomState::Assign(const IntercomState& source) {
  tapMode = source.tapMode;
  voxMode = source.voxMode;
  operationMode = source.operationMode;
  // Fits the old connect state to the new modes. This is what remains if the source's state is
  // Disabled, which the later call refuses without changing anything.
  SetConnectState(connectState);
  role = source.role;
  SetSpeakControlMode(source.speakControlMode);
  stateControlMode = source.stateControlMode;
  // Comes after SetSpeakControlMode, which may silence a speaking state; in the other order the
  // source's Speak or Dialog could be lost.
  const bool taken = SetConnectState(source.connectState);
  dialogMode = source.dialogMode;
  return taken;
}

void ToJson(const IntercomState& state, JSON::Value& target) {
  target.MakeObject();
  WriteName(target, L"ConnectState", state.connectState);
  WriteName(target, L"OperationMode", state.operationMode);
  WriteName(target, L"TapMode", state.tapMode);
  WriteName(target, L"VoxMode", state.voxMode);
  WriteName(target, L"Role", state.role);
  WriteName(target, L"SpeakControlMode", state.speakControlMode);
  WriteName(target, L"DialogMode", state.dialogMode);
  WriteName(target, L"StateControlMode", state.stateControlMode);
}

bool FromJson(IntercomState& state, const JSON::Value& source) {
  const S connect = ReadName<S>(source, L"ConnectState", L"Off");
  const M operation = ReadName<M>(source, L"OperationMode", L"ForcedOff", M::ForcedOff);
  const auto tap = ReadName<IntercomTapMode>(source, L"TapMode", L"TapAbonent", IntercomTapMode::TapAbonent);
  const auto vox = ReadName<IntercomVoxMode>(source, L"VoxMode", L"ListenDialog", IntercomVoxMode::ListenDialog);
  const std::wstring roleName = source.Get<std::wstring>(L"Role", L"Default");
  // "InGroupReturn" is accepted as a second name of InGroupExternal when reading.
  const IntercomRole role =
      roleName == L"InGroupReturn" ? IntercomRole::InGroupExternal : Vastrel::Core::FromName<IntercomRole>(roleName);
  const auto speak = ReadName<IntercomSpeakControlMode>(source, L"SpeakControlMode", L"Unavailable");
  const auto dialog = ReadName<IntercomDialogMode>(source, L"DialogMode", L"ListeningDialog");
  const auto control = ReadName<IntercomStateControlMode>(source, L"StateControlMode", L"Classic");

  state.operationMode = operation;
  // The old connect state is fitted to the new operation mode first, so that SetSpeakControlMode
  // works on a state that mode permits.
  state.SetConnectState(state.connectState);
  state.SetSpeakControlMode(speak);
  state.tapMode = tap;
  state.role = role;
  state.voxMode = vox;
  // voxMode must be in place by now, because the Vox rule reads it. The result is not reported:
  // ForcedListen with a "ConnectState" of "Off" ends in Listen, and the reader still returns true.
  state.SetConnectState(connect);
  state.dialogMode = dialog;
  state.stateControlMode = control;
  return true;
}

void ToJson(const TappedAbonentState& state, JSON::Value& target) {
  target.MakeObject();
  WriteName(target, L"IcomState", state.icomState);
  target.Item(L"OutGain").SetDouble(state.outGain);
}

bool FromJson(TappedAbonentState& state, const JSON::Value& source) {
  state.icomState = ReadName<S>(source, L"IcomState", L"Off");
  state.outGain = source.Get<float>(L"OutGain", 0.0f);
  return true;
}

}  // namespace VastrelCommon
