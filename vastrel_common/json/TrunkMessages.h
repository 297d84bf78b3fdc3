#pragma once
// The messages that configure trunks and report their proxy connections
// ("req-trunk-config", "trunk-config", "req-trunk-prx-connections",
// "trunk-prx-connections", "trunk-prx-connections-update"), create and
// remove intercom connections ("create-icom-connection",
// "remove-icom-connection") and report the commutator's actions
// ("commutator-action").
//
// The panel only receives them; the writers serve the other abonent types.
// A missing key is never an error: it keeps the value after construction or
// the default each member states. The trunk role reads Unknown when missing
// and Master (0) for a name outside its table. Reading fails for the
// envelope, for a list that is no array or holds an element its reader
// cannot read, and for a pair of references without "Source" or
// "Destination".
//
// Thread affinity: none; one thread uses a message at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/transport/JsonMsg.h"
#include "media/AudioFormat.h"
#include "vastrel_common/json/CommutatorRecords.h"
#include "vastrel_common/json/IntercomAbonentRef.h"
#include "vastrel_common/json/IntercomState.h"
#include "vastrel_common/json/PartnerRecords.h"
#include "vastrel_core/json/CoreEnums.h"
#include "vastrel_core/json/RtpSync.h"

namespace Network::Vastrel {

// "req-trunk-config" and "req-trunk-prx-connections" carry the same two
// members.
class JsonMsgTrunkRequest : public JsonMsg {
 public:
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::wstring trunkId;                                              // "TrunkId"
  VastrelCommon::TrunkRole role = VastrelCommon::TrunkRole::Unknown;  // "Role", by name

 protected:
  explicit JsonMsgTrunkRequest(const wchar_t* type) : JsonMsg(type) {}
};

class JsonMsgReqTrunkConfig : public JsonMsgTrunkRequest {
 public:
  JsonMsgReqTrunkConfig() : JsonMsgTrunkRequest(L"req-trunk-config") {}
};

class JsonMsgReqTrunkProxyConnections : public JsonMsgTrunkRequest {
 public:
  JsonMsgReqTrunkProxyConnections() : JsonMsgTrunkRequest(L"req-trunk-prx-connections") {}
};

class JsonMsgTrunkConfig : public JsonMsg {
 public:
  struct AbonentConfig {
    uint32_t audioIoNum = 0;                  // "AudioIoNum"
    std::wstring title;                       // "Title"
    VastrelCommon::IntercomAbonentRef linkedAboRef;  // "LinkedAboRef"
  };

  JsonMsgTrunkConfig();
  ErrInfo Serialize(JSON::Value& target) const override;
  // Without "RtpAudioFormat" the format is made of "AudioIoCount" channels
  // of the codec named by "RtpAudioCodecType" (PCM16Fixed when missing) at
  // rate 0 with the codec's default parameters. Without
  // "RtpAudioDataLength" the trunk's shortest packet; without
  // "RtpIoSyncParams" the trunk's default synchronisation.
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::wstring trunkId;                                              // "TrunkId"
  VastrelCommon::TrunkRole role = VastrelCommon::TrunkRole::Unknown;  // "Role", by name
  std::wstring title;                                                // "Title"
  media::AudioFormat rtpAudioFormat;                                 // "RtpAudioFormat"
  ::Vastrel::Core::StreamingProtocol streamingProtocol = ::Vastrel::Core::StreamingProtocol::RtpOverUdp;
  uint32_t rtpAudioDataLength = 1;          // "RtpAudioDataLength", milliseconds of audio per packet
  Network::RtpIoSyncParams rtpIoSyncParams;  // "RtpIoSyncParams"
  std::vector<AbonentConfig> abonents;      // "Abonents"
};

class JsonMsgTrunkProxyConnections : public JsonMsg {
 public:
  struct ConnectionInfo {
    uint32_t trunkAboIoNum = 0;                                  // "TrunkAboIoNum"
    VastrelCommon::ProxyAbonentInfo proxyAbonentInfo;            // "ProxyAbonentInfo"
    std::vector<VastrelCommon::IntercomAbonentRef> partnerRefs;  // "PartnerRefs"
  };

  JsonMsgTrunkProxyConnections() : JsonMsg(L"trunk-prx-connections") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::wstring trunkId;                                              // "TrunkId"
  VastrelCommon::TrunkRole role = VastrelCommon::TrunkRole::Unknown;  // "Role", by name
  std::vector<ConnectionInfo> connections;                           // "Connections"

 protected:
  explicit JsonMsgTrunkProxyConnections(const wchar_t* type) : JsonMsg(type) {}
};

class JsonMsgTrunkProxyConnectionsUpdate : public JsonMsgTrunkProxyConnections {
 public:
  struct DeletedConnectionInfo {
    uint32_t trunkAboIoNum = 0;                                  // "TrunkAboIoNum"
    VastrelCommon::IntercomAbonentRef proxyAbonentRef;           // "ProxyAbonentRef"
    std::vector<VastrelCommon::IntercomAbonentRef> partnerRefs;  // "PartnerRefs"
  };

  JsonMsgTrunkProxyConnectionsUpdate() : JsonMsgTrunkProxyConnections(L"trunk-prx-connections-update") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::vector<DeletedConnectionInfo> deletedConnections;  // "DeletedConnections"
};

class JsonMsgCreateIntercomConnection : public JsonMsg {
 public:
  JsonMsgCreateIntercomConnection() : JsonMsg(L"create-icom-connection") {}
  // "SelfSlot" only when present.
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  VastrelCommon::IntercomAbonentRef self;     // "Self"
  VastrelCommon::IntercomAbonentRef partner;  // "Partner"
  VastrelCommon::IntercomConnectionType connectionType =
      VastrelCommon::IntercomConnectionType::PartnerConnection;  // "ConnectionType", by name
  std::optional<uint32_t> selfSlot;                              // "SelfSlot"
};

class JsonMsgRemoveIntercomConnection : public JsonMsg {
 public:
  JsonMsgRemoveIntercomConnection() : JsonMsg(L"remove-icom-connection") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::wstring connectionId;  // "ConnectionId"
  std::wstring requesterId;   // "RequesterId"
};

// Every member is optional and only a present one is written. Reading makes
// all absent first.
class JsonMsgCommutatorAction : public JsonMsg {
 public:
  struct TappedAbonentInfo {
    VastrelCommon::IntercomAbonentRef ref;     // "Ref"
    VastrelCommon::TappedAbonentState state;   // "State"
  };

  JsonMsgCommutatorAction() : JsonMsg(L"commutator-action") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  // "TappedAbonentInfo" counts only with both "Ref" and "State" inside.
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::optional<std::vector<VastrelCommon::CommutatorAbonentsRowState>> abonentsRowStates;  // "AbonentsRowStates"
  std::optional<std::vector<VastrelCommon::CommutatorAbonentSlotState>> abonentSlotStates;  // "AbonentSlotStates"
  std::optional<VastrelCommon::IntercomAbonentRefPair> connectedAbonents;                   // "ConnectedAbonents"
  std::optional<std::vector<VastrelCommon::IntercomAbonentRefPair>> disconnectedAbonents;   // "DisconnectedAbonents"
  std::optional<std::vector<VastrelCommon::IntercomAbonentRefPair>> blockedAbonents;        // "BlockedAbonents"
  std::optional<TappedAbonentInfo> tappedAbonentInfo;                                       // "TappedAbonentInfo"
};

}  // namespace Network::Vastrel
