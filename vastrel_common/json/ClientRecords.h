#pragma once
// Small records of the server-client side: the client's redundancy state,
// stored as "ClientRedundancyState"; the board information of a device (the
// elements of "board-info-extended" in the device-specific setup data); and
// the own settings of a KV514 microphone board ("board-type-specific",
// read only). Every reader takes each key with a default and answers true.
//
// Thread affinity: none; plain values.

#include <cstdint>
#include <string>
#include <vector>

#include "storage/TypedValue.h"
#include "vastrel_common/json/EnumNames.h"

namespace JSON {
class Value;
}

namespace VastrelCommon {

struct ClientRedundancyState {
  uint32_t CurrentServer = 0;  // 0 server A, 1 server B; "A" or "B"
  uint32_t ServerState = 0;    // a Redundancy::ServerState, by name
  uint64_t NetworkIdx = 0;     // read as unsigned 32-bit
};
void ToJson(const ClientRedundancyState& state, JSON::Value& target);
bool FromJson(ClientRedundancyState& state, const JSON::Value& source);

inline constexpr wchar_t ClientRedundancyStateTypeId[] = L"ClientRedundancyState";
STORAGE_VALUE_TYPE(ClientRedundancyState, &ClientRedundancyStateTypeId);

struct DeviceBoardInfo {
  std::wstring serial;                                               // "Serial"
  Kv514BoardType type = Kv514BoardType::None;                        // "Type", by name
  bool presence = false;                                             // "Presence"
  std::wstring firmwareVersion;                                      // "FirmwareVersion"
  std::wstring rfpi;                                                 // "RFPI"
  DectRegistrationMode dectRegMode = DectRegistrationMode::Unknown;  // "DectRegMode", by name
};
void ToJson(const DeviceBoardInfo& info, JSON::Value& target);
// A missing "DectRegMode" reads as Unknown, a misspelt one as Roaming.
bool FromJson(DeviceBoardInfo& info, const JSON::Value& source);

struct Kv514MicBoardSpecific {
  int32_t gain = 5;  // "Gain"
  Kv514MicBoardGainAdjustingMode gainAdjustingMode = Kv514MicBoardGainAdjustingMode::ImmediateGainUpdate;
  std::vector<uint32_t> gpoList;  // "GpoList", emptied by every reading
};
bool FromJson(Kv514MicBoardSpecific& board, const JSON::Value& source);

}  // namespace VastrelCommon
