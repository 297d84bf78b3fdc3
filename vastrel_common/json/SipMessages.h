#pragma once
// The messages about the SIP side of abonents: session and status reports,
// requests to call a SIP address or hang up an abonent's SIP calls, the
// state of the server's SIP control connection, a call for an assistant,
// SIP errors and the on-air state of a telephone hybrid.
//
// The panel only receives them; the writers serve the other abonent types.
// A missing key is never an error: it keeps the value after construction
// (or the default each member states). An unknown name reads as value 0 of
// its table. Reading fails for the envelope, for "code" and "txt" of
// "sip-error", for a present "ConnectionId" that is no text, and for a list
// that is no array or holds an element its reader cannot read.
//
// Thread affinity: none; one thread uses a message at a time.

#include <cstdint>
#include <string>
#include <vector>

#include "json/transport/JsonMsg.h"
#include "vastrel_common/json/IntercomAbonentRef.h"
#include "vastrel_common/json/SipRecords.h"

namespace Network::Vastrel {

class JsonMsgAbonentSipSessionInfo : public JsonMsg {
 public:
  JsonMsgAbonentSipSessionInfo() : JsonMsg(L"abonent-sip-session-info") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  VastrelCommon::SipAbonentSessionInfo sessionInfo;  // "SessionInfo"
};

class JsonMsgReqAbonentSipSessionInfo : public JsonMsg {
 public:
  JsonMsgReqAbonentSipSessionInfo() : JsonMsg(L"req-abonent-sip-session-info") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  VastrelCommon::IntercomAbonentRef abonent;  // "Abonent"
};

class JsonMsgMakeSipCall : public JsonMsg {
 public:
  JsonMsgMakeSipCall() : JsonMsg(L"make-sip-call") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  VastrelCommon::IntercomAbonentRef abonent;  // "VtlAbonent"
  std::wstring destSipAddr;                   // "DestSipAddr"

 protected:
  explicit JsonMsgMakeSipCall(const wchar_t* type) : JsonMsg(type) {}
};

class JsonMsgReqMakeSipCall : public JsonMsgMakeSipCall {
 public:
  JsonMsgReqMakeSipCall() : JsonMsgMakeSipCall(L"req-make-sip-call") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  VastrelCommon::IntercomAbonentRef askingAbonent;  // "AskingAbonent"
  std::wstring connectionId;                        // "ConnectionId", a text when present
};

class JsonMsgSipAbonentHangup : public JsonMsg {
 public:
  JsonMsgSipAbonentHangup() : JsonMsg(L"hangup-sip-calls") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  VastrelCommon::IntercomAbonentRef abonent;  // "VtlAbonent"

 protected:
  explicit JsonMsgSipAbonentHangup(const wchar_t* type) : JsonMsg(type) {}
};

class JsonMsgReqSipAbonentHangup : public JsonMsgSipAbonentHangup {
 public:
  JsonMsgReqSipAbonentHangup() : JsonMsgSipAbonentHangup(L"req-hangup-sip-calls") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  VastrelCommon::IntercomAbonentRef askingAbonent;  // "AskingAbonent"
};

class JsonMsgSipAriConnectionState : public JsonMsg {
 public:
  JsonMsgSipAriConnectionState() : JsonMsg(L"sip-ari-connection") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  bool connected = false;  // "connected"
};

class JsonMsgSipAssistantCall : public JsonMsg {
 public:
  JsonMsgSipAssistantCall() : JsonMsg(L"sip-assistant-call") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  VastrelCommon::IntercomAbonentRef abonent;  // "VtlAbonent"
  std::wstring calleeUri;                     // "CalleeUri"
};

// An "error" of its own kind: "code" and "txt" are required as there.
class JsonMsgSipError : public JsonMsgError {
 public:
  JsonMsgSipError() : JsonMsgError(L"sip-error") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  // A "SipError" outside the signed 32-bit range reads as 0.
  ErrInfo Deserialize(const JSON::Value& source) override;

  VastrelCommon::IntercomAbonentRef abonent;  // "VtlAbonent"
  int32_t sipError = 0;                       // "SipError", written as its unsigned 32 bits
};

class JsonMsgSipHybridOnAirState : public JsonMsg {
 public:
  JsonMsgSipHybridOnAirState() : JsonMsg(L"sip-hybrid-on-air-state") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  // A missing state reads as OffAir, an unknown name as OnAir.
  ErrInfo Deserialize(const JSON::Value& source) override;

  VastrelCommon::IntercomAbonentRef abonent;                                                  // "VtlAbonent"
  VastrelCommon::HybridOnAirState hybridOnAirState = VastrelCommon::HybridOnAirState::OffAir;  // "HybridOnAirState"
};

class JsonMsgSipSessionInfoList : public JsonMsg {
 public:
  JsonMsgSipSessionInfoList() : JsonMsg(L"sip-session-info-list") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::vector<VastrelCommon::SipAbonentSessionInfo> abonents;  // "Abonents"
};

class JsonMsgSipStatusList : public JsonMsg {
 public:
  JsonMsgSipStatusList() : JsonMsg(L"sip-status-list") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::vector<VastrelCommon::AbonentSipStatusInfo> abonents;  // "Abonents"
};

}  // namespace Network::Vastrel
