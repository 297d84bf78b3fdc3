#pragma once
// The messages about DECT units: their presence ("dect-unit-presence"),
// registration mode ("dect-registration-mode-change"), call-state keys
// ("dect-unit-call-state"), names, roaming thresholds and partner lists,
// and the removal of registrations. Plain members are always written and
// read with their defaults; lists are arrays, empty ones included. Reading
// fails for the envelope and for a list member that is no array; a list
// element that cannot be read is left out.
//
// Thread affinity: none; one thread uses a message at a time.

#include <cstdint>
#include <string>
#include <vector>

#include "json/transport/JsonMsg.h"
#include "vastrel_common/json/PartnerRecords.h"

namespace Network::Vastrel {

class JsonMsgDectUnitPresence : public JsonMsg {
 public:
  JsonMsgDectUnitPresence() : JsonMsg(L"dect-unit-presence") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::vector<DectUnitPresenceInfo> presences;  // "dect-unit-presences"
};

class JsonMsgDectRegistrationMode : public JsonMsg {
 public:
  JsonMsgDectRegistrationMode() : JsonMsg(L"dect-registration-mode-change") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  // A missing or unknown mode reads as Roaming, not the constructor's Direct.
  ErrInfo Deserialize(const JSON::Value& source) override;

  VastrelCommon::DectRegistrationMode registrationMode = VastrelCommon::DectRegistrationMode::Direct;
  int32_t dectNumber = 0;  // "dect-number", written unsigned
};

class JsonMsgDectUnitButtonEvent : public JsonMsg {
 public:
  JsonMsgDectUnitButtonEvent() : JsonMsg(L"dect-unit-call-state") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::wstring dectUnitId;   // "dect-unit-id"
  int32_t buttonNumber = 0;  // "button-number", written unsigned
  uint32_t action = 0;       // "action"
};

class JsonMsgDectAbonentOwnName : public JsonMsg {
 public:
  JsonMsgDectAbonentOwnName() : JsonMsg(L"dect-abonent-own-name") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::wstring dectUnitId;       // "DectUnitId"
  std::wstring dectAbonentName;  // "DectAbonentName"
};

class JsonMsgDectAbonentRoamingParam : public JsonMsg {
 public:
  JsonMsgDectAbonentRoamingParam();
  ErrInfo Serialize(JSON::Value& target) const override;
  // A missing "DectRoamingParam" keeps the values; inside a present one a
  // missing threshold reads as 0.
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::wstring dectUnitId;                       // "DectUnitId"
  VastrelCommon::DectRoamingParams roamingParams;  // "DectRoamingParam"
};

class JsonMsgDectPartnerInfoList : public JsonMsg {
 public:
  JsonMsgDectPartnerInfoList() : JsonMsg(L"dect-partner-info-list") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::wstring dectUnitId;                                 // "DectUnitId"
  std::vector<VastrelCommon::DectPartnerInfo> partnerInfos;  // "PartnerInfos"
};

class JsonMsgDectUnregistration : public JsonMsg {
 public:
  JsonMsgDectUnregistration() : JsonMsg(L"dect-unregistration") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::vector<VastrelCommon::DectUnregistrationInfo> infos;  // "Infos"
};

class JsonMsgDeleteAllRegistrations : public JsonMsg {
 public:
  JsonMsgDeleteAllRegistrations() : JsonMsg(L"delete-all-registration") {}
};

class JsonMsgDeleteRegistrationById : public JsonMsg {
 public:
  JsonMsgDeleteRegistrationById() : JsonMsg(L"delete-registration-by-id") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::wstring abonentId;  // "AbonentId"
};

}  // namespace Network::Vastrel
