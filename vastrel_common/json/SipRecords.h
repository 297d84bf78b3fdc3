#pragma once
// The SIP side of the server's abonents: the status of an abonent, the last
// known state of its SIP session (abonent, call and account), the numbers
// of a conversation partner, the last called number, the entry of a SIP
// status list and the SIP transports a device is given in its set-up.
//
// The four status and number records write and read themselves through
// their virtual Serialize and Deserialize; the others have ToJson and
// FromJson. No reader returns false; missing keys read as the defaults
// below. Direct look-ups that raise the JSON access error: a present
// "PortRangeStart" that is no 32-bit integer, and "Self" and the statuses
// of a status-list entry or session read from a value that is no object.
//
// Thread affinity: none; plain values.

#include <cstdint>
#include <string>

#include "vastrel_common/json/EnumNames.h"
#include "vastrel_common/json/IntercomAbonentRef.h"

namespace JSON {
class Value;
}

namespace VastrelCommon {

class SipAbonentStatus {
 public:
  virtual ~SipAbonentStatus() = default;
  virtual void Serialize(JSON::Value& target) const;
  virtual bool Deserialize(const JSON::Value& source);

  std::wstring abonentId;                 // "AbonentId"
  bool active = false;                    // "Active"
  SipStatus status = SipStatus::Disabled;  // "Status", by name
  std::wstring errorStr;                  // "ErrorStr"
  std::wstring startTime;                 // "StartTime"
  std::wstring endTime;                   // "EndTime"
};

class SipAccountStatus {
 public:
  virtual ~SipAccountStatus() = default;
  virtual void Serialize(JSON::Value& target) const;
  virtual bool Deserialize(const JSON::Value& source);

  int32_t accountId = -1;   // "AccountId"
  std::wstring accountUri;  // "AccountUri"
  std::wstring regStatus;   // "RegStatus"
  bool configured = false;  // "Configured"
  std::wstring lastReason;  // "LastReason"
};

class SipCallStatus {
 public:
  virtual ~SipCallStatus() = default;
  virtual void Serialize(JSON::Value& target) const;
  virtual bool Deserialize(const JSON::Value& source);

  int32_t callId = -1;                           // "CallId"
  int32_t accountId = -1;                        // "AccountId"
  std::wstring remoteUri;                        // "RemoteUri"
  std::wstring callerId;                         // "CallerId"
  std::wstring displayName;                      // "DisplayName"
  SipCallState callState = SipCallState::NONE;   // "CallState", by name
  std::wstring direction;                        // "Direction"
};

class SipNumberInfo {
 public:
  virtual ~SipNumberInfo() = default;
  virtual void Serialize(JSON::Value& target) const;
  virtual bool Deserialize(const JSON::Value& source);

  std::wstring number;     // "Number"
  bool isDefault = false;  // "IsDefault"
};

// The last number an abonent called through SIP.
struct SipCalledNumber {
  std::wstring number;        // "Number"
  std::wstring sipDeviceId;   // "SipDeviceId"
  std::wstring sipAbonentId;  // "SipAbonentId"
};
void ToJson(const SipCalledNumber& called, JSON::Value& target);
bool FromJson(SipCalledNumber& called, const JSON::Value& source);

// One entry of "sip-status-list".
struct AbonentSipStatusInfo {
  int32_t selfIndex = -1;                     // "SelfIndex"
  IntercomAbonentRef self;                    // "Self"
  SipStatus sipStatus = SipStatus::Disabled;  // "SipStatus", by name
};
void ToJson(const AbonentSipStatusInfo& info, JSON::Value& target);
bool FromJson(AbonentSipStatusInfo& info, const JSON::Value& source);

// The SIP session of one abonent. The reader applies each status whose key
// is present; a missing one keeps what the record held.
struct SipAbonentSessionInfo {
  IntercomAbonentRef self;              // "Self"
  SipAbonentStatus lastAbonentStatus;   // "LastAbonentStatus"
  SipCallStatus lastCallStatus;         // "LastCallStatus"
  SipAccountStatus lastAccountStatus;   // "LastAccountStatus"
};
void ToJson(const SipAbonentSessionInfo& info, JSON::Value& target);
bool FromJson(SipAbonentSessionInfo& info, const JSON::Value& source);

// One SIP transport of a device. The port range start is written under
// "PortRange" and read from "PortRangeStart" when present, else "PortRange".
struct SipTransportInfo {
  std::wstring internalKey;                      // "InternalKey"
  int32_t internalId = -1;                       // "InternalId"
  std::wstring userName;                         // "UserName"
  int32_t port = 5060;                           // "Port"
  int32_t portRangeStart = 4000;                 // "PortRange"
  std::wstring bindAddress;                      // "BindAddress"
  std::wstring publicAddress;                    // "PublicAddress"
  SipTransportType type = SipTransportType::UDP;  // "Type", by name
  std::wstring internalInfo;                     // "InternalInfo"
};
void ToJson(const SipTransportInfo& info, JSON::Value& target);
bool FromJson(SipTransportInfo& info, const JSON::Value& source);

}  // namespace VastrelCommon
