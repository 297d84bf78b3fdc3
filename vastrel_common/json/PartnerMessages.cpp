/*
 * Converts the partner and conversation messages to and from JSON, each on top of the envelope
 * that JsonMsg reads and writes. An override runs its base class first and passes that result to
 * GuardAfterBase with a lambda for its own keys, so envelope and payload share one JSON object.
 * Lists go through the RecordLists templates, abonent references through ToJson and
 * ReadAbonentRef. JsonMsgConversationsListUpdate adds a further layer by extending
 * JsonMsgConversationsList instead of JsonMsg.
 */
#include "vastrel_common/json/PartnerMessages.h"

#include "json/JsonValue.h"
#include "vastrel_common/json/RecordLists.h"

namespace Network::Vastrel {
namespace {

namespace vcm = ::VastrelCommon;

// The list under `key`: emptied; a missing key leaves it empty; a value that
// is no array fails `ei` with `error`.
template <class T, class Read>
void ReadListOr(const JSON::Value& source, const wchar_t* key, std::vector<T>& list, Read read, ErrInfo& ei,
                const wchar_t* error) {
  // ReadRecordArray empties the list too, but it runs only for a present member; this call keeps
  // old entries from surviving a missing key.
  list.clear();
  const JSON::Value* member = source.FindItem(key);
  // The failure goes into the caller's `ei`, the same object its guard was given, where
  // vcm::ReadRecordList would throw instead.
  if (member != nullptr && !vcm::ReadRecordArray(*member, list, read)) ei.SetAppError(error);
}

}  // namespace

// The two members receive their initial 0 only after this base constructor has run, so the table
// can bind them to their keys but not use their values yet.
JsonMsgPartnerInfoList::JsonMsgPartnerInfoList()
    : EasySerializableMsgBase(L"partner-info-list", {{L"intercom_self_state", intercomSelfState},
                                                     {L"intercom_partner_state", intercomPartnerState}}) {}

ErrInfo JsonMsgAggrPartnerInfoList::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei,
                        [&] { vcm::WriteRecordList(target, L"PartnerInfos", partnerInfos, vcm::kWriteRecord); });
}

ErrInfo JsonMsgAggrPartnerInfoList::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  // One bad element does not fail the message: if the second of three has a number as
  // "PartnerAggrState", its reader throws, ReadRecordArray skips it and two partners remain.
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    ReadListOr(source, L"PartnerInfos", partnerInfos, vcm::kReadRecord, ei, L"wrong 'aggr-partner-info-list' message!");
  });
}

ErrInfo JsonMsgReqAggrPartnerInfoList::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    // Leaving the key out loses nothing, because ReadListOr turns a missing key into an empty
    // list.
    if (!queriedAbonents.empty()) vcm::WriteRecordList(target, L"QueriedAbonents", queriedAbonents, vcm::kWriteRecord);
  });
}

ErrInfo JsonMsgReqAggrPartnerInfoList::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    ReadListOr(source, L"QueriedAbonents", queriedAbonents, vcm::kReadRecord, ei,
               L"JsonMsgReqAggrPartnerInfoList::Deserialize() error");
  });
}

// Adds its keys without clearing `target`: JsonMsgOffPartnerRequest calls this on an object that
// already holds the envelope, which a Clear() would wipe.
ErrInfo OffPartnerInfo::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardJsonAccess(ei, [&] {
    target.Item(L"ConnectionId").SetString(connectionId);
    vcm::ToJson(partnerRef, target.Item(L"PartnerRef"));
  });
}

ErrInfo OffPartnerInfo::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardJsonAccess(ei, [&] {
    connectionId = source.Get<std::wstring>(L"ConnectionId", std::wstring());
    vcm::ReadAbonentRef(source, L"PartnerRef", partnerRef);
  });
}

// `notify` is inherited, so it can't stand in the initializer list and is set in the body.
JsonMsgOffPartnerRequest::JsonMsgOffPartnerRequest() : JsonMsg(L"off-partner-request") { notify = true; }

// Writes envelope, partner and "SelfRef" side by side into one object, stopping at the first
// failure. Two base results must be tested before the own key, hence the checks by hand. The calls
// need their class names, since a plain Serialize(target) would call this override again.
ErrInfo JsonMsgOffPartnerRequest::Serialize(JSON::Value& target) const {
  ErrInfo base = JsonMsg::Serialize(target);
  if (!base.IsOk()) return base;
  ErrInfo info = OffPartnerInfo::Serialize(target);
  if (!info.IsOk()) return info;
  ERRINFO(ei);
  return GuardJsonAccess(ei, [&] { vcm::ToJson(selfRef, target.Item(L"SelfRef")); });
}

ErrInfo JsonMsgOffPartnerRequest::Deserialize(const JSON::Value& source) {
  ErrInfo base = JsonMsg::Deserialize(source);
  if (!base.IsOk()) return base;
  ErrInfo info = OffPartnerInfo::Deserialize(source);
  if (!info.IsOk()) return info;
  ERRINFO(ei);
  return GuardJsonAccess(ei, [&] { vcm::ReadAbonentRef(source, L"SelfRef", selfRef); });
}

ErrInfo JsonMsgOffPartnersRequest::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    vcm::ToJson(selfRef, target.Item(L"SelfRef"));
    // OffPartnerInfo converts through member functions and has no free ToJson, so kWriteRecord
    // does not fit. The lambda marks each result as checked and drops it; a partner's failure is
    // not passed on to the message.
    vcm::WriteRecordList(target, L"PartnerInfos", partnerInfos, [](JSON::Value& element, const OffPartnerInfo& info) {
      ErrInfo written = info.Serialize(element);
      written.SetChecked();
    });
  });
}

ErrInfo JsonMsgOffPartnersRequest::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    vcm::ReadAbonentRef(source, L"SelfRef", selfRef);
    // A partner's failure comes back as an ErrInfo, not as an exception, so ReadRecordArray
    // appends the record whatever the result says. A "PartnerInfos" that is no array does throw,
    // and has no text of its own here.
    vcm::ReadRecordList(source, L"PartnerInfos", partnerInfos, [](OffPartnerInfo& info, const JSON::Value& element) {
      ErrInfo read = info.Deserialize(element);
      read.SetChecked();
    });
  });
}

ErrInfo JsonMsgReqConversationsList::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] { vcm::ToJson(abonent, target.Item(L"Abonent")); });
}

ErrInfo JsonMsgReqConversationsList::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] { vcm::ReadAbonentRef(source, L"Abonent", abonent); });
}

ErrInfo JsonMsgConversationsList::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    vcm::ToJson(abonent, target.Item(L"Abonent"));
    // Stands in for a null pointer and lets the conditional below yield a reference without
    // copying a list. No list and an empty list are therefore both written as [].
    static const std::vector<vcm::ConversationInfo> kNone;
    vcm::WriteRecordList(target, L"Conversations", conversations ? *conversations : kNone, vcm::kWriteRecord);
  });
}

ErrInfo JsonMsgConversationsList::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    vcm::ReadAbonentRef(source, L"Abonent", abonent);
    // The pointer is null after construction, so it must be set before it is dereferenced below.
    // It stays set, to an empty list, when the key is missing or is no array.
    conversations = std::make_shared<std::vector<vcm::ConversationInfo>>();
    ReadListOr(source, L"Conversations", *conversations, vcm::kReadRecord, ei, L"wrong 'conversations-list' message!");
  });
}

ErrInfo JsonMsgConversationsListUpdate::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsgConversationsList::Serialize(target), ei, [&] {
    static const std::vector<vcm::IntercomAbonentRef> kNone;
    vcm::WriteRecordList(target, L"DeletedConversations", deletedConversations ? *deletedConversations : kNone,
                         vcm::kWriteRecord);
  });
}

ErrInfo JsonMsgConversationsListUpdate::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  // The parent reads "Abonent" and "Conversations" first, so a wrong "Conversations" in an update
  // is reported with the parent's 'conversations-list' text.
  return GuardAfterBase(JsonMsgConversationsList::Deserialize(source), ei, [&] {
    deletedConversations = std::make_shared<std::vector<vcm::IntercomAbonentRef>>();
    ReadListOr(source, L"DeletedConversations", *deletedConversations, vcm::kReadRecord, ei,
               L"wrong 'conversations-list-update' message!");
  });
}

}  // namespace Network::Vastrel
