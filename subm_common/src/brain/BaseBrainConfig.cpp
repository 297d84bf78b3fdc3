/*
 * Converts the brain's settings record and the network state to and from JSON, and registers both
 * as storage value types. The settings are written as effective values but read back only as
 * overrides, so the two directions are not mirror images. Neither reader reports failure: unusable
 * input is dropped and the result is still true.
 */
#include "brain/BaseBrainConfig.h"

#include "brain/NetworkState.h"
#include "core/TextConv.h"
#include "fs/IFS.h"
#include "json/JsonValue.h"

STORAGE_REGISTER_VALUE_TYPE(Core::BaseBrainConfig);
STORAGE_REGISTER_VALUE_TYPE(Core::NetworkState);

namespace {
// Keeps the process file-system object alive as long as the record types are.
cmn::SharedInstance<fs::implFS> fileSystemHolder;
}  // namespace

namespace Core {

void BaseBrainConfig::ToJson(JSON::Value& json) const {
  json.Item(L"OperationLogEnabled").SetBool(OperationLogEnabled());
  json.Item(L"OperationLogRetentionDays").SetUInt32(OperationLogRetentionDays());
  json.Item(L"OperationLogTotalBytesLimit").SetUInt64(OperationLogTotalBytesLimit());
  json.Item(L"RedundancyOperationLogEnabled").SetBool(RedundancyOperationLogEnabled());
  // Writes the configured number, not the raised one: a 5 stays 5 here, although the watchdog
  // counts it as 10.
  json.Item(L"WatchDogTimeoutSec").SetUInt32(WatchDogTimeoutSec());
  json.Item(L"IgnoreStorageReadFailure").SetBool(IgnoreStorageReadFailure());
  json.Item(L"NetworkMonitorEnabled").SetBool(false);
}

// Defaults stay untouched. Once a full record is saved, every key it holds returns as an override:
// a saved WatchDogTimeoutSec of 0 outranks a later default of 30.
bool BaseBrainConfig::FromJson(const JSON::Value& json) {
  Overrides.OperationLogEnabled = json.GetOptional<bool>(L"OperationLogEnabled");
  Overrides.OperationLogRetentionDays = json.GetOptional<uint32_t>(L"OperationLogRetentionDays");
  Overrides.OperationLogTotalBytesLimit = json.GetOptionalOr<uint64_t>(L"OperationLogTotalBytesLimit", std::nullopt);
  Overrides.RedundancyOperationLogEnabled = json.GetOptional<bool>(L"RedundancyOperationLogEnabled");
  Overrides.WatchDogTimeoutSec = json.GetOptional<uint32_t>(L"WatchDogTimeoutSec");
  Overrides.IgnoreStorageReadFailure = json.GetOptional<bool>(L"IgnoreStorageReadFailure");
  Overrides.NetworkMonitorEnabled = json.GetOptional<bool>(L"NetworkMonitorEnabled");
  return true;
}

void NetworkState::ToJson(JSON::Value& json) const {
  json.MakeArray();
  for (const auto& [name, netInterface] : Interfaces) {
    (void)name;
    JSON::Value element;
    // The map key is not written, since reading rebuilds it from the interface's name.
    netInterface.ToJson(element);
    json.Append(std::move(element));
  }
}

bool NetworkState::FromJson(const JSON::Value& json) {
  for (const JSON::Value& element : json.GetElements()) {
    Network::NetInterface netInterface;
    // One unreadable element costs only itself; the rest still load.
    if (!netInterface.FromJson(element)) continue;
    // With duplicate names the last element wins.
    Interfaces[cmn::Utf8ToWide(netInterface.Name)] = std::move(netInterface);
  }
  return true;
}

}  // namespace Core
