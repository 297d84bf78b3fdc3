#pragma once
// The shorter partner forms and the DECT records: the aggregated state of a
// partner as one abonent sees it, the partner of a DECT unit, the proxy
// abonent of a trunk connection, a DECT unit's presence on a controller
// channel, an unregistration entry and the roaming thresholds the server
// hands a unit.
//
// Only the aggregated-partner reader answers false (for a value that is no
// object). Direct look-ups that raise the JSON access error: a present
// "PartnerAggrState" or "PartnerAggrNetStatus" that is no text, and the
// proxy-abonent reader applied to a value that is no object.
//
// Thread affinity: none; plain values.

#include <cstdint>
#include <string>

#include "vastrel_common/json/AbonentCell.h"
#include "vastrel_common/json/IntercomAbonentRef.h"
#include "vastrel_common/json/IntercomState.h"

namespace JSON {
class Value;
}

namespace VastrelCommon {

struct AggrPartnerInfo {
  IntercomAbonentRef self;                                                              // "Self"
  IntercomConnectionState partnerAggrState = IntercomConnectionState::Off;              // "PartnerAggrState"
  IntercomNetworkStatus partnerAggrNetStatus = IntercomNetworkStatus::NetDisconnected;  // "PartnerAggrNetStatus"
};
// Clears `target`, then writes the three keys.
void ToJson(const AggrPartnerInfo& info, JSON::Value& target);
bool FromJson(AggrPartnerInfo& info, const JSON::Value& source);

struct DectPartnerInfo {
  AbonentCellInfo partnerInfo;                                                 // "PartnerInfo"
  IntercomState selfIntercomState;                                             // "SelfIntercomState"
  IntercomState partnerIntercomState;                                          // "PartnerIntercomState"
  IntercomNetworkStatus networkState = IntercomNetworkStatus::NetDisconnected;  // "NetworkState"

  // The cell and both states to their defaults; the network state stays.
  void Reset();
};
void ToJson(const DectPartnerInfo& info, JSON::Value& target);
// A missing cell or state is read from an empty object, so a missing state
// reads as the defaults; a missing "NetworkState" keeps the current value.
bool FromJson(DectPartnerInfo& info, const JSON::Value& source);

struct DectUnregistrationInfo {
  std::wstring unitId;      // "UnitId"
  uint32_t channelNum = 0;  // "ChannelNum"
};
void ToJson(const DectUnregistrationInfo& info, JSON::Value& target);
bool FromJson(DectUnregistrationInfo& info, const JSON::Value& source);

// The eighteen DECT roaming thresholds, each under the key of its name.
// Written as unsigned numbers and read as signed 32-bit ones (default 0), so
// a value above 2147483647 comes back as 0.
struct DectRoamingParams {
  uint32_t rssiThrTxPowerOn = 0;
  uint32_t rssiForConnect = 0;
  uint32_t rssiForTimeSlot = 0;
  uint32_t rssiMinForSearch = 0;
  uint32_t thrNonSyncForSearch = 0;
  uint32_t acrcThrForSearch = 0;
  uint32_t xcrcThrForSearch = 0;
  uint32_t zThrForSearch = 0;
  uint32_t thrNonSyncForReconnect = 0;
  uint32_t acrcThrForReconnect = 0;
  uint32_t xcrcThrForReconnect = 0;
  uint32_t rssiValDiffForConnect = 0;
  uint32_t ctrlOptions = 0;
  uint32_t ctrlOfThreshold = 0;
  uint32_t timeoutAfterSuccess = 0;
  uint32_t timeoutAfterFailure = 0;
  uint32_t thrUnackForSearch = 0;
  uint32_t thrUnackForReconnect = 0;

  friend bool operator==(const DectRoamingParams&, const DectRoamingParams&) = default;
};
// Clears `target`, then writes the eighteen values.
void ToJson(const DectRoamingParams& params, JSON::Value& target);
bool FromJson(DectRoamingParams& params, const JSON::Value& source);

// The proxied abonent of a trunk connection ("ProxyAbonentInfo").
struct ProxyAbonentInfo {
  AbonentCellInfo info;                                                     // "Info"
  IntercomState icomState;                                                  // "IcomState"
  IntercomNetworkStatus netStatus = IntercomNetworkStatus::NetDisconnected;  // "NetStatus"
  bool isIgnoringConnection = false;                                        // "IsIgnoringConnection"
};
void ToJson(const ProxyAbonentInfo& info, JSON::Value& target);
// "Info" and "IcomState" are read only when present.
bool FromJson(ProxyAbonentInfo& info, const JSON::Value& source);

}  // namespace VastrelCommon

namespace Network::Vastrel {

// A DECT unit present on a controller channel ("dect-unit-presences").
struct DectUnitPresenceInfo {
  VastrelCommon::DectCtrlType unitType = VastrelCommon::DectCtrlType::KV516;  // "dect-unit-type", by name
  std::wstring unitId;                                                       // "dect-unit-id"
  uint32_t channelNum = 0;                                                   // "channel-num"
};
void ToJson(const DectUnitPresenceInfo& info, JSON::Value& target);
bool FromJson(DectUnitPresenceInfo& info, const JSON::Value& source);

}  // namespace Network::Vastrel
