#pragma once
// VastrelCommon::IntercomState: what an intercom device (a panel, a group
// member, a DECT unit, a trunk's proxy abonent) is doing in one connection,
// and the modes that decide which states it may take. Its connect state is
// set through rules that depend on the operation mode, the vox mode, the
// speak control mode and the state control mode, and the reader applies
// what it reads through those rules, so a state read from the wire is one
// the modes allow. A requested Disabled state is always refused.
//
// Also here: the names of the intercom-state enumerations, the table of the
// connect states each operation mode allows (AllowedConnectStates), and
// VastrelCommon::TappedAbonentState of "commutator-action".
//
// Thread affinity: none; plain values, tables built on first use.

#include <cstdint>
#include <vector>

#include "vastrel_common/json/EnumNames.h"

namespace JSON {
class Value;
}

namespace VastrelCommon {

enum class IntercomOperationMode : int32_t {
  Any = 0,
  Vox = 1,
  ListenTap = 2,
  ListenDialog = 3,
  ListenTapDialog = 4,
  OffListenDialog = 5,
  OffTapDialog = 6,
  OffListen = 7,
  OffSpeak = 8,
  OffDialog = 9,
  OffTap = 10,
  ForcedOff = 11,
  ForcedListen = 12,
  ForcedTap = 13,
  ForcedSpeak = 14,
  ForcedDialog = 15,
  IndependentDialog = 16,
  IndependentTapDialog = 17,
};

enum class IntercomTapMode : int32_t { TapIn = 1, TapOut = 2, TapAbonent = 3, TapDeviceIn = 5, TapDevice = 7 };

// The idle state in the low byte, the voice state in the next one.
enum class IntercomVoxMode : int32_t {
  OffSpeak = 512,
  OffDialog = 768,
  ListenSpeak = 513,
  ListenDialog = 769,
  TapSpeak = 516,
  TapDialog = 772,
};

enum class IntercomSpeakControlMode : int32_t { Auto = 0, Click = 1, Hold = 2, Unavailable = 3 };

enum class IntercomStateControlMode : int32_t { Classic = 0, Cycle = 1 };

// The operation mode also reads the second names "AlwaysListen" (3),
// "Dialog" (5), "OnlyListen" (7), "OnlySpeak" (8) and "Mute" (11), never
// written. Readers fall back to ForcedOff, TapAbonent and ListenDialog for
// names outside these three tables.
const cmn::EnumNameTable<IntercomOperationMode>& NameTableOf(IntercomOperationMode);
const cmn::EnumNameTable<IntercomTapMode>& NameTableOf(IntercomTapMode);
const cmn::EnumNameTable<IntercomVoxMode>& NameTableOf(IntercomVoxMode);
const cmn::EnumNameTable<IntercomSpeakControlMode>& NameTableOf(IntercomSpeakControlMode);
const cmn::EnumNameTable<IntercomStateControlMode>& NameTableOf(IntercomStateControlMode);

// The connect states an operation mode allows, its home state first; empty
// for Vox (it has its own rule) and for a mode outside the table.
const std::vector<IntercomConnectionState>& AllowedConnectStates(IntercomOperationMode mode);
// The lookups of that table: the state a mode falls back to (its first
// state; Off without one), whether a mode allows a state (the two tap-dialog
// modes also take Listen), and whether a mode forces one state.
IntercomConnectionState DefaultConnectState(IntercomOperationMode mode);
bool IsConnectStateAllowed(IntercomOperationMode mode, IntercomConnectionState state);
bool IsForcedOperationMode(IntercomOperationMode mode);

class IntercomState {
 public:
  IntercomConnectionState connectState = IntercomConnectionState::Off;
  IntercomOperationMode operationMode = IntercomOperationMode::ForcedOff;
  IntercomTapMode tapMode = IntercomTapMode::TapAbonent;
  IntercomVoxMode voxMode = IntercomVoxMode::ListenDialog;
  IntercomRole role = IntercomRole::Default;
  IntercomSpeakControlMode speakControlMode = IntercomSpeakControlMode::Unavailable;
  IntercomDialogMode dialogMode = IntercomDialogMode::ListeningDialog;
  IntercomStateControlMode stateControlMode = IntercomStateControlMode::Classic;

  void Reset() { *this = IntercomState(); }
  // True when the state was taken as requested.
  bool SetConnectState(IntercomConnectionState requested);
  // True when the connect state did not change.
  bool SetSpeakControlMode(IntercomSpeakControlMode mode);
  // Copies `source` through the rules; the result of applying its connect state.
  bool Assign(const IntercomState& source);

  friend bool operator==(const IntercomState&, const IntercomState&) = default;
};

// The eight names into `target` (made an object; not cleared first).
void ToJson(const IntercomState& state, JSON::Value& target);
// Reads the eight names (missing keys read as the defaults' names) and
// applies them through the rules; always true.
bool FromJson(IntercomState& state, const JSON::Value& source);

struct TappedAbonentState {
  IntercomConnectionState icomState = IntercomConnectionState::Off;  // "IcomState"
  float outGain = 0.0f;                                              // "OutGain"

  friend bool operator==(const TappedAbonentState&, const TappedAbonentState&) = default;
};

void ToJson(const TappedAbonentState& state, JSON::Value& target);
bool FromJson(TappedAbonentState& state, const JSON::Value& source);

}  // namespace VastrelCommon
