/*
 * Gives the redundancy enumerations and the server slot their text names, and converts the two
 * stored records to and from JSON. A record's writer passes each enumeration through its ToStr
 * function, which looks it up in the table from NameTableOf; the reader goes back through the
 * matching FromStr function. Both readers accept incomplete objects and answer true, so fallbacks,
 * not failures, decide the result.
 */
#include "vastrel_common/json/Redundancy.h"

#include "core/Identifiers.h"
#include "json/JsonValue.h"

STORAGE_REGISTER_VALUE_TYPE(Redundancy::ServerRedundancyConfig);
STORAGE_REGISTER_VALUE_TYPE(Redundancy::ServerOperationState);

namespace Redundancy {

// The unnamed parameter only selects the overload by its type; callers without a value pass
// OperationMode{}. A value outside the table, say 7, is written "Invalid", which is no known name
// and so reads back as Offline.
const cmn::EnumNameTable<OperationMode>& NameTableOf(OperationMode) {
  static const cmn::EnumNameTable<OperationMode> table(
      {
          {OperationMode::Offline, L"Offline"},
          {OperationMode::Standalone, L"Standalone"},
          {OperationMode::Redundancy, L"Redundancy"},
      },
      L"Invalid");
  return table;
}

const cmn::EnumNameTable<ServerState>& NameTableOf(ServerState) {
  static const cmn::EnumNameTable<ServerState> table(
      {
          {ServerState::Inactive, L"Inactive"},
          {ServerState::Standby, L"Standby"},
          {ServerState::Active, L"Active"},
      },
      L"Invalid");
  return table;
}

// "Standby" and "Active" also occur in ServerState under other numbers: Standby is 2 here and 1
// there. Convert between the two by name, not by casting.
const cmn::EnumNameTable<RunningState>& NameTableOf(RunningState) {
  static const cmn::EnumNameTable<RunningState> table(
      {
          {RunningState::Stopped, L"Stopped"},
          {RunningState::Selection, L"Selection"},
          {RunningState::Standby, L"Standby"},
          {RunningState::Active, L"Active"},
          {RunningState::Failure, L"Failure"},
      },
      L"Invalid");
  return table;
}

// The names are static because the function returns a reference. Slot numbers above 1 do not
// survive a round trip: 2 is written "A" and read back as 0.
const std::wstring& ServerIdToStr(uint32_t server) {
  static const std::wstring a = L"A";
  static const std::wstring b = L"B";
  return server == 1 ? b : a;
}

// Lower-case "b" and the empty text give 0 as well, so a configuration without a role reads as
// slot A.
uint32_t StrToServerId(std::wstring_view name) { return name == L"B" ? 1 : 0; }

const std::wstring& OperationModeToStr(OperationMode mode) { return NameTableOf(mode).ToName(mode); }
OperationMode OperationModeFromStr(std::wstring_view name) { return NameTableOf(OperationMode{}).FromName(name); }
const std::wstring& ServerStateToStr(ServerState state) { return NameTableOf(state).ToName(state); }
ServerState ServerStateFromStr(std::wstring_view name) { return NameTableOf(ServerState{}).FromName(name); }
const std::wstring& RunningStateToStr(RunningState state) { return NameTableOf(state).ToName(state); }
RunningState RunningStateFromStr(std::wstring_view name) {
  // FromName would turn an unknown name into 0, which is Stopped; the explicit fallback makes it
  // Failure, so an unreadable state can't pass for an orderly stop.
  return NameTableOf(RunningState{}).GetValue(name, RunningState::Failure);
}

void ToJson(const ServerRedundancyConfig& config, JSON::Value& target) {
  target.Clear();
  target.MakeObject();
  target.Item(L"RedundancyIpAddrA0").SetString(config.ipAddrA0);
  target.Item(L"RedundancyIpAddrA1").SetString(config.ipAddrA1);
  target.Item(L"RedundancyIpAddrB0").SetString(config.ipAddrB0);
  target.Item(L"RedundancyIpAddrB1").SetString(config.ipAddrB1);
  target.Item(L"RedundancyServerPort").SetUInt32(static_cast<uint32_t>(config.serverPort));
  target.Item(L"RedundancySecureTCP").SetBool(config.secureTcp);
  target.Item(L"RedundancyRole").SetString(ServerIdToStr(config.role));
  target.Item(L"OperationMode").SetString(OperationModeToStr(config.operationMode));
}

bool FromJson(ServerRedundancyConfig& config, const JSON::Value& source) {
  config.ipAddrA0 = source.Get<std::wstring>(L"RedundancyIpAddrA0", std::wstring());
  config.ipAddrA1 = source.Get<std::wstring>(L"RedundancyIpAddrA1", std::wstring());
  config.ipAddrB0 = source.Get<std::wstring>(L"RedundancyIpAddrB0", std::wstring());
  config.ipAddrB1 = source.Get<std::wstring>(L"RedundancyIpAddrB1", std::wstring());
  // The default repeats the initializer of `serverPort` in the header; change both together. A
  // missing port replaces the current one, whereas the secure flag below falls back to its current
  // value.
  config.serverPort = source.Get<int32_t>(L"RedundancyServerPort", 15355);
  config.secureTcp = source.Get<bool>(L"RedundancySecureTCP", config.secureTcp);
  config.role = StrToServerId(source.Get<std::wstring>(L"RedundancyRole", std::wstring()));
  // A missing mode arrives as an empty text and becomes Offline, although a newly constructed
  // configuration starts as Standalone.
  config.operationMode = OperationModeFromStr(source.Get<std::wstring>(L"OperationMode", std::wstring()));
  return true;
}

void ToJson(const ServerOperationState& state, JSON::Value& target) {
  target.Clear();
  target.MakeObject();
  target.Item(L"RunningState").SetString(RunningStateToStr(state.runningState));
  target.Item(L"ConfigGUID").SetString(cmn::GuidToWString(state.configGuid.data()));
  target.Item(L"Generation").SetUInt64(state.generation);
}

// Reading an empty object into a new state gives Failure and generation 0 and keeps the all-zero
// GUID, so the result differs from the constructed default, which is Stopped.
bool FromJson(ServerOperationState& state, const JSON::Value& source) {
  state.runningState = RunningStateFromStr(source.Get<std::wstring>(L"RunningState", std::wstring()));
  state.generation = source.Get<uint64_t>(L"Generation", 0);
  // The parse result is not looked at: a malformed text leaves what the
  // parser leaves, a missing or empty one the GUID as it was.
  const std::wstring guid = source.Get<std::wstring>(L"ConfigGUID", std::wstring());
  if (!guid.empty()) cmn::ParseGuid(state.configGuid.data(), guid);
  return true;
}

}  // namespace Redundancy
