#pragma once
// The redundant pair of Vastrel servers, A and B: the names of the server
// slot, the operation mode, the server state of a client and the running
// state of a server, and the two stored records of a server's side of the
// pair, Redundancy::ServerRedundancyConfig ("ServerRedundancyConfig") and
// Redundancy::ServerOperationState ("ServerOperationState"), registered
// with the key storage at start-up. The emulator neither reads nor changes
// the two records; their files are read and written like any other record.
//
// Names are compared as exact, case-sensitive text. A value without a name
// is written "A" (server slot) or "Invalid"; an unknown name reads as 0,
// except a running state, which reads as Failure.
//
// Thread affinity: none.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/EnumNameTable.h"
#include "storage/TypedValue.h"

namespace JSON {
class Value;
}

namespace Redundancy {

enum class OperationMode : uint32_t { Offline = 0, Standalone = 1, Redundancy = 2 };
enum class ServerState : uint32_t { Inactive = 0, Standby = 1, Active = 2 };
enum class RunningState : uint32_t { Stopped = 0, Selection = 1, Standby = 2, Active = 3, Failure = 4 };

const cmn::EnumNameTable<OperationMode>& NameTableOf(OperationMode);
const cmn::EnumNameTable<ServerState>& NameTableOf(ServerState);
const cmn::EnumNameTable<RunningState>& NameTableOf(RunningState);

// "B" for 1, "A" for every other value.
const std::wstring& ServerIdToStr(uint32_t server);
// 1 for exactly "B", 0 for every other text.
uint32_t StrToServerId(std::wstring_view name);
const std::wstring& OperationModeToStr(OperationMode mode);
OperationMode OperationModeFromStr(std::wstring_view name);
const std::wstring& ServerStateToStr(ServerState state);
ServerState ServerStateFromStr(std::wstring_view name);
const std::wstring& RunningStateToStr(RunningState state);
RunningState RunningStateFromStr(std::wstring_view name);

struct ServerRedundancyConfig {
  std::wstring ipAddrA0 = L"127.0.0.1";                  // "RedundancyIpAddrA0"
  std::wstring ipAddrA1 = L"127.0.0.3";                  // "RedundancyIpAddrA1"
  std::wstring ipAddrB0 = L"127.0.0.2";                  // "RedundancyIpAddrB0"
  std::wstring ipAddrB1 = L"127.0.0.4";                  // "RedundancyIpAddrB1"
  int32_t serverPort = 15355;                            // "RedundancyServerPort"
  bool secureTcp = true;                                 // "RedundancySecureTCP"
  uint32_t role = 0;                                     // "RedundancyRole": the slot this server holds
  OperationMode operationMode = OperationMode::Standalone;  // "OperationMode"
};
// Empties `target`, then writes the eight keys.
void ToJson(const ServerRedundancyConfig& config, JSON::Value& target);
// A missing address reads as the empty text, a missing mode as Offline, a
// missing secure flag keeps the current one; always true.
bool FromJson(ServerRedundancyConfig& config, const JSON::Value& source);

struct ServerOperationState {
  RunningState runningState = RunningState::Stopped;  // "RunningState"
  std::array<uint8_t, 16> configGuid{};              // "ConfigGUID", 35-character text
  uint64_t generation = 0;                            // "Generation"
};
void ToJson(const ServerOperationState& state, JSON::Value& target);
// A missing "RunningState" reads as Failure; a missing "ConfigGUID" keeps
// the GUID; always true.
bool FromJson(ServerOperationState& state, const JSON::Value& source);

inline constexpr wchar_t ServerRedundancyConfigTypeId[] = L"ServerRedundancyConfig";
inline constexpr wchar_t ServerOperationStateTypeId[] = L"ServerOperationState";
STORAGE_VALUE_TYPE(ServerRedundancyConfig, &ServerRedundancyConfigTypeId);
STORAGE_VALUE_TYPE(ServerOperationState, &ServerOperationStateTypeId);

}  // namespace Redundancy
