#pragma once
// The base brain's own settings, kept as one record in the key storage under
// the key and type id "BaseBrainConfig". A record has two parts: defaults
// (the factory's values, replaced by the derived brain's construction
// parameters at Init) and overrides (the keys the stored record holds). The
// effective value of a key is its override when present, else its default.
//
// Thread affinity: none; a record is used by one thread at a time.

#include <cstdint>
#include <optional>

#include "storage/TypedValue.h"

namespace JSON {
class Value;
}

namespace Core {

struct BaseBrainConfigDefaults {
  bool OperationLogEnabled = false;
  uint32_t OperationLogRetentionDays = 365;
  uint64_t OperationLogTotalBytesLimit = 0;
  bool RedundancyOperationLogEnabled = true;
  uint32_t WatchDogTimeoutSec = 0;  // 0: no watchdog
  bool IgnoreStorageReadFailure = false;
  bool NetworkMonitorEnabled = false;  // read but not acted on
};

struct BaseBrainConfigOverrides {
  std::optional<bool> OperationLogEnabled;
  std::optional<uint32_t> OperationLogRetentionDays;
  std::optional<uint64_t> OperationLogTotalBytesLimit;
  std::optional<bool> RedundancyOperationLogEnabled;
  std::optional<uint32_t> WatchDogTimeoutSec;
  std::optional<bool> IgnoreStorageReadFailure;
  std::optional<bool> NetworkMonitorEnabled;
};

struct BaseBrainConfig {
  BaseBrainConfigDefaults Defaults;
  BaseBrainConfigOverrides Overrides;

  bool OperationLogEnabled() const { return Overrides.OperationLogEnabled.value_or(Defaults.OperationLogEnabled); }
  uint32_t OperationLogRetentionDays() const {
    return Overrides.OperationLogRetentionDays.value_or(Defaults.OperationLogRetentionDays);
  }
  uint64_t OperationLogTotalBytesLimit() const {
    return Overrides.OperationLogTotalBytesLimit.value_or(Defaults.OperationLogTotalBytesLimit);
  }
  bool RedundancyOperationLogEnabled() const {
    return Overrides.RedundancyOperationLogEnabled.value_or(Defaults.RedundancyOperationLogEnabled);
  }
  // The stored value as it is; see EffectiveWatchDogTimeoutSec.
  uint32_t WatchDogTimeoutSec() const { return Overrides.WatchDogTimeoutSec.value_or(Defaults.WatchDogTimeoutSec); }
  // 0 stays 0 (no watchdog); 1 to 9 are raised to 10.
  uint32_t EffectiveWatchDogTimeoutSec() const {
    const uint32_t seconds = WatchDogTimeoutSec();
    return seconds != 0 && seconds < 10 ? 10 : seconds;
  }
  bool IgnoreStorageReadFailure() const {
    return Overrides.IgnoreStorageReadFailure.value_or(Defaults.IgnoreStorageReadFailure);
  }
  bool NetworkMonitorEnabled() const {
    return Overrides.NetworkMonitorEnabled.value_or(Defaults.NetworkMonitorEnabled);
  }

  // Writes the seven keys with their effective values; "NetworkMonitorEnabled"
  // is always written as false.
  void ToJson(JSON::Value& json) const;
  // Each key of the right type becomes that key's override; a missing key or
  // one of another type leaves it empty. Always true.
  bool FromJson(const JSON::Value& json);
};

inline constexpr wchar_t BaseBrainConfigTypeId[] = L"BaseBrainConfig";
STORAGE_VALUE_TYPE(BaseBrainConfig, &BaseBrainConfigTypeId);
using BaseBrainConfigValue = Storage::TypedValue<BaseBrainConfig>;

}  // namespace Core
