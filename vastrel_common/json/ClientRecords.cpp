/*
 * Converts the client's redundancy state and a device's board information to and from JSON, and
 * reads the settings of a KV514 microphone board. Enumerations travel as names, so a writer and
 * its reader must agree on both the keys and the names. The readers overwrite the fields of the
 * record they are given, using a default where a key is missing, so a reused record keeps no old
 * values.
 */
#include "vastrel_common/json/ClientRecords.h"

#include "json/JsonValue.h"
#include "vastrel_common/json/Redundancy.h"
#include "vastrel_core/json/CoreJson.h"

// Only the redundancy state is registered for storage here; the other two records are just
// converted.
STORAGE_REGISTER_VALUE_TYPE(VastrelCommon::ClientRedundancyState);

namespace VastrelCommon {

using Vastrel::Core::ReadName;
using Vastrel::Core::WriteName;

void ToJson(const ClientRedundancyState& state, JSON::Value& target) {
  target.MakeObject();
  target.Item(L"CurrentServer").SetString(Redundancy::ServerIdToStr(state.CurrentServer));
  // The field holds a plain integer, so it is cast to the enumeration to find its name; the reader
  // casts back.
  target.Item(L"ServerState").SetString(Redundancy::ServerStateToStr(Redundancy::ServerState(state.ServerState)));
  target.Item(L"NetworkIdx").SetUInt64(state.NetworkIdx);
}

bool FromJson(ClientRedundancyState& state, const JSON::Value& source) {
  state.CurrentServer = Redundancy::StrToServerId(source.Get<std::wstring>(L"CurrentServer", std::wstring()));
  // The default is a name too, so a missing key takes the same path as a stored one.
  state.ServerState = static_cast<uint32_t>(
      Redundancy::ServerStateFromStr(source.Get<std::wstring>(L"ServerState", L"Inactive")));
  state.NetworkIdx = source.Get<uint32_t>(L"NetworkIdx", 0);
  return true;
}

void ToJson(const DeviceBoardInfo& info, JSON::Value& target) {
  target.MakeObject();
  target.Item(L"Serial").SetString(info.serial);
  WriteName(target, L"Type", info.type);
  target.Item(L"Presence").SetBool(info.presence);
  target.Item(L"FirmwareVersion").SetString(info.firmwareVersion);
  target.Item(L"RFPI").SetString(info.rfpi);
  WriteName(target, L"DectRegMode", info.dectRegMode);
}

bool FromJson(DeviceBoardInfo& info, const JSON::Value& source) {
  info.serial = source.Get<std::wstring>(L"Serial", std::wstring());
  info.type = ReadName<Kv514BoardType>(source, L"Type", L"None");
  info.presence = source.Get<bool>(L"Presence", false);
  info.firmwareVersion = source.Get<std::wstring>(L"FirmwareVersion", std::wstring());
  info.rfpi = source.Get<std::wstring>(L"RFPI", std::wstring());
  info.dectRegMode = ReadName<DectRegistrationMode>(source, L"DectRegMode", L"Unknown");
  return true;
}

bool FromJson(Kv514MicBoardSpecific& board, const JSON::Value& source) {
  board.gain = source.Get<int32_t>(L"Gain", 5);
  board.gainAdjustingMode =
      ReadName<Kv514MicBoardGainAdjustingMode>(source, L"GainAdjustingMode", L"ImmediateGainUpdate");
  GetUInt32Array(source, L"GpoList", board.gpoList);
  return true;
}

}  // namespace VastrelCommon
