/*
 * Reads and writes the bodies of the trunk, intercom connection and commutator messages. Each
 * Serialize and Deserialize first calls the method of its base class, then passes that result, a
 * local error object and a lambda for its own members to GuardAfterBase, whose result it returns.
 * The proxy connection update adds one more level, since its base is itself a message with a body.
 * Lists go through the record-list functions, which take a lambda or function object that handles
 * one element.
 */
#include "vastrel_common/json/TrunkMessages.h"

#include "json/JsonValue.h"
#include "media/CodecParameters.h"
#include "vastrel_common/json/DeviceTypeRules.h"
#include "vastrel_common/json/RecordLists.h"
#include "vastrel_core/json/CoreJson.h"
#include "vastrel_core/json/RtpQueueParams.h"

namespace Network::Vastrel {
namespace {

using ::Vastrel::Core::ReadText;

namespace vc = ::Vastrel::Core;
namespace vcm = ::VastrelCommon;

// "TrunkId" and "Role" of the four trunk messages.
void WriteTrunk(JSON::Value& target, const std::wstring& trunkId, vcm::TrunkRole role) {
  target.Item(L"TrunkId").SetString(trunkId);
  vc::WriteName(target, L"Role", role);
}
void ReadTrunk(const JSON::Value& source, std::wstring& trunkId, vcm::TrunkRole& role) {
  trunkId = ReadText(source, L"TrunkId");
  role = vc::ReadName<vcm::TrunkRole>(source, L"Role", L"Unknown");
}

// Abonent references as array elements.
constexpr auto kWriteRef = [](JSON::Value& element, const vcm::IntercomAbonentRef& ref) { ToJson(ref, element); };
// The parameter order is the reverse of kWriteRef: reading takes the record first and the element
// second, writing the element first and the record second.
constexpr auto kReadRef = [](vcm::IntercomAbonentRef& ref, const JSON::Value& element) { FromJson(ref, element); };

// A present list member `key`: an empty list filled element by element (a
// bad element fails the message); absent when the key is missing.
template <class T, class Read>
void ReadOptionalList(const JSON::Value& source, const wchar_t* key, std::optional<std::vector<T>>& list,
                      Read read) {
  // Three outcomes stay distinct: a missing key leaves the list absent, [] gives a present list
  // without elements, and [a, b] one with two. The reset comes first so that a message read before
  // does not keep its old list.
  list.reset();
  // This test must precede emplace, otherwise a missing key would turn into a present, empty list.
  if (source.FindItem(key) == nullptr) return;
  list.emplace();
  vcm::ReadEveryRecord(source, key, *list, read);
}

template <class T, class Write>
void WriteOptionalList(JSON::Value& target, const wchar_t* key, const std::optional<std::vector<T>>& list,
                       Write write) {
  // Tests whether the list is present, not whether it has elements, so an empty list is still
  // handed to WriteRecordList.
  if (list) vcm::WriteRecordList(target, key, *list, write);
}

}  // namespace

// --- trunk requests -----------------------------------------------------------

ErrInfo JsonMsgTrunkRequest::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  // The base call is an argument, so it has finished before GuardAfterBase starts and can run the
  // lambda. The other messages keep the same order: base part first, own members after.
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] { WriteTrunk(target, trunkId, role); });
}

ErrInfo JsonMsgTrunkRequest::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] { ReadTrunk(source, trunkId, role); });
}

// --- "trunk-config" -----------------------------------------------------------

JsonMsgTrunkConfig::JsonMsgTrunkConfig()
    : JsonMsg(L"trunk-config"),
      rtpIoSyncParams{Network::SyncScheme::NoSync, Network::ResamplerType::Bez6} {}

// Writes "RtpAudioFormat" and "RtpIoSyncParams" unconditionally, so a config written here is read
// back without the fallbacks that Deserialize has for those two.
ErrInfo JsonMsgTrunkConfig::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    WriteTrunk(target, trunkId, role);
    target.Item(L"Title").SetString(title);
    rtpAudioFormat.ToJson(target.Item(L"RtpAudioFormat"));
    vc::WriteName(target, L"StreamingProtocol", streamingProtocol);
    target.Item(L"RtpAudioDataLength").SetUInt32(rtpAudioDataLength);
    vc::SerializeRtpIoSyncParams(rtpIoSyncParams, target.Item(L"RtpIoSyncParams"));
    vcm::WriteRecordList(target, L"Abonents", abonents, [](JSON::Value& element, const AbonentConfig& abonent) {
      element.MakeObject();
      element.Item(L"AudioIoNum").SetUInt32(abonent.audioIoNum);
      element.Item(L"Title").SetString(abonent.title);
      ToJson(abonent.linkedAboRef, element.Item(L"LinkedAboRef"));
    });
  });
}

ErrInfo JsonMsgTrunkConfig::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    ReadTrunk(source, trunkId, role);
    title = ReadText(source, L"Title");
    if (const JSON::Value* format = source.FindItem(L"RtpAudioFormat")) {
      rtpAudioFormat.FromJson(*format);
    } else {
      const media::AudioCodecType codec =
          media::AudioCodecTypeFromName(source.Get<std::wstring>(L"RtpAudioCodecType", L"PCM16Fixed"));
      // The codec is used twice, so that the format and its parameters belong together. For
      // example, PCM16Fixed with "AudioIoCount" 8 gives 8 channels at rate 0; without
      // "AudioIoCount" the channel count is 0.
      rtpAudioFormat.Set(codec, 0, source.Get<uint32_t>(L"AudioIoCount", 0), media::CodecParameters::Create(codec));
    }
    // An empty result of the conversion becomes RtpOverUdp, which is the member's initial value
    // too, so a protocol is set on each read.
    streamingProtocol = vc::StrToStreamingProtocolOpt(source.GetOptional<std::wstring>(L"StreamingProtocol"))
                            .value_or(vc::StreamingProtocol::RtpOverUdp);
    // The fallback is worked out for the trunk device type and not taken from the member's initial
    // value of 1, so a message read without the key may hold another length than a newly made one.
    rtpAudioDataLength = source.Get<uint32_t>(
        L"RtpAudioDataLength", vcm::GetMinRtpAudioDataLength(static_cast<uint32_t>(vc::DeviceType::Trunk)));
    // A present object is read into the values already there, which in a new message are NoSync
    // and Bez6 from the constructor. A missing one replaces them with the trunk defaults, so the
    // constructor's values do not serve as the fallback for reading.
    if (const JSON::Value* sync = source.FindItem(L"RtpIoSyncParams")) {
      vc::DeserializeRtpIoSyncParams(rtpIoSyncParams, *sync);
    } else {
      rtpIoSyncParams = vc::GetDefaultRtpIoSyncParams(vc::DeviceType::Trunk);
    }
    vcm::ReadEveryRecord(source, L"Abonents", abonents, [](AbonentConfig& abonent, const JSON::Value& element) {
      abonent.audioIoNum = element.Get<uint32_t>(L"AudioIoNum", 0);
      abonent.title = ReadText(element, L"Title");
      if (const JSON::Value* ref = element.FindItem(L"LinkedAboRef")) FromJson(abonent.linkedAboRef, *ref);
    });
  });
}

// --- proxy connections ------------------------------------------------------------

ErrInfo JsonMsgTrunkProxyConnections::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    WriteTrunk(target, trunkId, role);
    vcm::WriteRecordList(target, L"Connections", connections,
                         [](JSON::Value& element, const ConnectionInfo& connection) {
                           element.MakeObject();
                           element.Item(L"TrunkAboIoNum").SetUInt32(connection.trunkAboIoNum);
                           ToJson(connection.proxyAbonentInfo, element.Item(L"ProxyAbonentInfo"));
                           vcm::WriteRecordList(element, L"PartnerRefs", connection.partnerRefs, kWriteRef);
                         });
  });
}

ErrInfo JsonMsgTrunkProxyConnections::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    ReadTrunk(source, trunkId, role);
    vcm::ReadEveryRecord(source, L"Connections", connections,
                         [](ConnectionInfo& connection, const JSON::Value& element) {
                           connection.trunkAboIoNum = element.Get<uint32_t>(L"TrunkAboIoNum", 0);
                           if (const JSON::Value* info = element.FindItem(L"ProxyAbonentInfo")) {
                             FromJson(connection.proxyAbonentInfo, *info);
                           }
                           // The inner read looks in element, so the partners land in the
                           // connection being filled. A partner that cannot be read fails the
                           // whole message, not just this connection.
                           vcm::ReadEveryRecord(element, L"PartnerRefs", connection.partnerRefs, kReadRef);
                         });
  });
}

ErrInfo JsonMsgTrunkProxyConnectionsUpdate::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  // The qualified call picks the base version, which writes the envelope, the trunk members and
  // "Connections"; an unqualified one would call this override again without end. Only the deleted
  // connections are left for the lambda.
  return GuardAfterBase(JsonMsgTrunkProxyConnections::Serialize(target), ei, [&] {
    vcm::WriteRecordList(target, L"DeletedConnections", deletedConnections,
                         [](JSON::Value& element, const DeletedConnectionInfo& connection) {
                           element.MakeObject();
                           element.Item(L"TrunkAboIoNum").SetUInt32(connection.trunkAboIoNum);
                           ToJson(connection.proxyAbonentRef, element.Item(L"ProxyAbonentRef"));
                           vcm::WriteRecordList(element, L"PartnerRefs", connection.partnerRefs, kWriteRef);
                         });
  });
}

ErrInfo JsonMsgTrunkProxyConnectionsUpdate::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  // The base fills trunkId, role and connections before the deleted ones are read, so a failure in
  // "DeletedConnections" leaves those members already changed.
  return GuardAfterBase(JsonMsgTrunkProxyConnections::Deserialize(source), ei, [&] {
    vcm::ReadEveryRecord(source, L"DeletedConnections", deletedConnections,
                         [](DeletedConnectionInfo& connection, const JSON::Value& element) {
                           connection.trunkAboIoNum = element.Get<uint32_t>(L"TrunkAboIoNum", 0);
                           if (const JSON::Value* ref = element.FindItem(L"ProxyAbonentRef")) {
                             FromJson(connection.proxyAbonentRef, *ref);
                           }
                           vcm::ReadEveryRecord(element, L"PartnerRefs", connection.partnerRefs, kReadRef);
                         });
  });
}

// --- intercom connections ---------------------------------------------------------

ErrInfo JsonMsgCreateIntercomConnection::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    ToJson(self, target.Item(L"Self"));
    ToJson(partner, target.Item(L"Partner"));
    vc::WriteName(target, L"ConnectionType", connectionType);
    vc::WriteOptional(target, L"SelfSlot", selfSlot);
  });
}

ErrInfo JsonMsgCreateIntercomConnection::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    // self and partner are touched only when their keys exist, while connectionType and selfSlot
    // are assigned on each read: a source without "SelfSlot" makes an earlier slot absent again.
    if (const JSON::Value* ref = source.FindItem(L"Self")) FromJson(self, *ref);
    if (const JSON::Value* ref = source.FindItem(L"Partner")) FromJson(partner, *ref);
    connectionType = vc::ReadName<vcm::IntercomConnectionType>(source, L"ConnectionType", L"PartnerConnection");
    selfSlot = source.GetOptional<uint32_t>(L"SelfSlot");
  });
}

ErrInfo JsonMsgRemoveIntercomConnection::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    target.Item(L"ConnectionId").SetString(connectionId);
    target.Item(L"RequesterId").SetString(requesterId);
  });
}

ErrInfo JsonMsgRemoveIntercomConnection::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    connectionId = ReadText(source, L"ConnectionId");
    requesterId = ReadText(source, L"RequesterId");
  });
}

// --- "commutator-action" ----------------------------------------------------------

ErrInfo JsonMsgCommutatorAction::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    // kWriteRecord is generic, which lets one helper serve lists of three record types: row
    // states, slot states and reference pairs.
    WriteOptionalList(target, L"AbonentsRowStates", abonentsRowStates, vcm::kWriteRecord);
    WriteOptionalList(target, L"AbonentSlotStates", abonentSlotStates, vcm::kWriteRecord);
    if (connectedAbonents) ToJson(*connectedAbonents, target.Item(L"ConnectedAbonents"));
    WriteOptionalList(target, L"DisconnectedAbonents", disconnectedAbonents, vcm::kWriteRecord);
    WriteOptionalList(target, L"BlockedAbonents", blockedAbonents, vcm::kWriteRecord);
    if (tappedAbonentInfo) {
      // Both parts are written whenever the member is present. The reader depends on that, since
      // it passes over an object in which one of them is missing.
      JSON::Value& tapped = target.Item(L"TappedAbonentInfo");
      tapped.MakeObject();
      ToJson(tappedAbonentInfo->ref, tapped.Item(L"Ref"));
      ToJson(tappedAbonentInfo->state, tapped.Item(L"State"));
    }
  });
}

ErrInfo JsonMsgCommutatorAction::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    ReadOptionalList(source, L"AbonentsRowStates", abonentsRowStates, vcm::kReadRecord);
    ReadOptionalList(source, L"AbonentSlotStates", abonentSlotStates, vcm::kReadRecord);
    connectedAbonents.reset();
    if (const JSON::Value* pair = source.FindItem(L"ConnectedAbonents")) {
      connectedAbonents.emplace();
      // Each end is looked up by itself, so a pair with only "Source" still counts as present, and
      // its destination stays as emplace made it.
      if (const JSON::Value* ref = pair->FindItem(L"Source")) FromJson(connectedAbonents->source, *ref);
      if (const JSON::Value* ref = pair->FindItem(L"Destination")) FromJson(connectedAbonents->destination, *ref);
    }
    ReadOptionalList(source, L"DisconnectedAbonents", disconnectedAbonents, vcm::kReadRecord);
    ReadOptionalList(source, L"BlockedAbonents", blockedAbonents, vcm::kReadRecord);
    tappedAbonentInfo.reset();
    if (const JSON::Value* tapped = source.FindItem(L"TappedAbonentInfo")) {
      const JSON::Value* ref = tapped->FindItem(L"Ref");
      const JSON::Value* state = tapped->FindItem(L"State");
      // Both parts are found before emplace, so the member does not become present with half its
      // data. An object with only "Ref" is passed over without an error.
      if (ref != nullptr && state != nullptr) {
        tappedAbonentInfo.emplace();
        FromJson(tappedAbonentInfo->ref, *ref);
        FromJson(tappedAbonentInfo->state, *state);
      }
    }
  });
}

}  // namespace Network::Vastrel
