#pragma once
// The messages that carry an abonent's partners and conversations: the
// partner state pair "partner-info-list", the aggregated partner list and
// its request, the "off" requests for one or several partners, and the
// conversation list, its update and its request. In this system they are
// only received and read; their writers serve the other abonent types.
//
// Reading fails for the envelope and with the message's own text for a list
// that is no array: "wrong 'aggr-partner-info-list' message!",
// "JsonMsgReqAggrPartnerInfoList::Deserialize() error", "wrong
// 'conversations-list' message!", "wrong 'conversations-list-update'
// message!". A list element that cannot be read is left out.
//
// Thread affinity: none; one thread uses a message at a time. Reading
// replaces the shared conversation lists by new ones, never changing a list
// another holder may read.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "json/transport/JsonMsg.h"
#include "vastrel_common/json/ConversationInfo.h"
#include "vastrel_common/json/EasySerializableMsgBase.h"
#include "vastrel_common/json/FrontMessages.h"
#include "vastrel_common/json/IntercomAbonentRef.h"
#include "vastrel_common/json/PartnerRecords.h"

namespace Network::Vastrel {

class JsonMsgPartnerInfoList : public EasySerializableMsgBase {
 public:
  JsonMsgPartnerInfoList();

  uint32_t intercomSelfState = 0;     // "intercom_self_state"
  uint32_t intercomPartnerState = 0;  // "intercom_partner_state"
};

class JsonMsgAggrPartnerInfoList : public JsonMsg {
 public:
  JsonMsgAggrPartnerInfoList() : JsonMsg(L"aggr-partner-info-list") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::vector<VastrelCommon::AggrPartnerInfo> partnerInfos;  // "PartnerInfos"
};

class JsonMsgReqAggrPartnerInfoList : public JsonMsg {
 public:
  JsonMsgReqAggrPartnerInfoList() : JsonMsg(L"req-aggr-partner-info-list") {}
  // "QueriedAbonents" is written only when the list is not empty.
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::vector<VastrelCommon::IntercomAbonentRef> queriedAbonents;  // "QueriedAbonents"
};

// One partner of an "off" request.
struct OffPartnerInfo {
  std::wstring connectionId;                     // "ConnectionId"
  VastrelCommon::IntercomAbonentRef partnerRef;  // "PartnerRef"

  ErrInfo Serialize(JSON::Value& target) const;
  ErrInfo Deserialize(const JSON::Value& source);
};

class JsonMsgOffPartnerRequest : public JsonMsg, public Kv5xxDeviceStateNotify, public OffPartnerInfo {
 public:
  JsonMsgOffPartnerRequest();
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  VastrelCommon::IntercomAbonentRef selfRef;  // "SelfRef"
};

class JsonMsgOffPartnersRequest : public JsonMsg {
 public:
  JsonMsgOffPartnersRequest() : JsonMsg(L"off-partners-request") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  VastrelCommon::IntercomAbonentRef selfRef;  // "SelfRef"
  std::vector<OffPartnerInfo> partnerInfos;   // "PartnerInfos"
};

class JsonMsgReqConversationsList : public JsonMsg {
 public:
  JsonMsgReqConversationsList() : JsonMsg(L"req-conversations-list") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  VastrelCommon::IntercomAbonentRef abonent;  // "Abonent"
};

class JsonMsgConversationsList : public JsonMsg {
 public:
  JsonMsgConversationsList() : JsonMsg(L"conversations-list") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  VastrelCommon::IntercomAbonentRef abonent;  // "Abonent"
  // No list after construction; a new (possibly empty) list after reading.
  std::shared_ptr<std::vector<VastrelCommon::ConversationInfo>> conversations;  // "Conversations"

 protected:
  explicit JsonMsgConversationsList(const wchar_t* type) : JsonMsg(type) {}
};

class JsonMsgConversationsListUpdate : public JsonMsgConversationsList {
 public:
  JsonMsgConversationsListUpdate() : JsonMsgConversationsList(L"conversations-list-update") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::shared_ptr<std::vector<VastrelCommon::IntercomAbonentRef>> deletedConversations;  // "DeletedConversations"
};

}  // namespace Network::Vastrel
