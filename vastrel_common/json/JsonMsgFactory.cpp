/*
 * Turns a message type name into a new message object by means of one constant table that pairs
 * each name with a function building its class. Create walks the rows and calls the function of
 * the first match. TypeNames walks the same rows, so the names it reports and the messages that
 * can be built stay in step, and a new message type needs just one more row.
 */
#include "vastrel_common/json/JsonMsgFactory.h"

#include <iterator>

#include "vastrel_common/json/DectMessages.h"
#include "vastrel_common/json/FrontMessages.h"
#include "vastrel_common/json/PartnerMessages.h"
#include "vastrel_common/json/SessionMessages.h"
#include "vastrel_common/json/SetupMessages.h"
#include "vastrel_common/json/SipMessages.h"
#include "vastrel_common/json/TrunkMessages.h"
#include "vastrel_core/json/CoreMessages.h"

namespace Network::Vastrel {
namespace {

// Gives every message class a plain function of one signature, so that the table can hold its
// address. M must derive from JsonMsg and have a default constructor.
template <class M>
JsonMsg* Make() {
  return new M();
}

// Holds just a pointer to a literal and a function pointer, so the table is constant data that
// needs no allocation and is ready before any constructor of a global object runs.
struct Row {
  const wchar_t* type;
  JsonMsg* (*create)();
};

// The type names of the set with the class each builds, in the order of
// comparison.
const Row kRows[] = {
    {L"login", &Make<JsonMsgLogin>},
    {L"server_mode", &Make<Core::JsonMsgServerMode>},
    {L"connections_state", &Make<Core::JsonMsgConnectState>},
    {L"connect", &Make<JsonMsgConnect>},
    {L"setup", &Make<JsonMsgSetup>},
    {L"set-rtp-endpoint", &Make<JsonMsgSetRtpEndpoint>},
    {L"delete-all-registration", &Make<JsonMsgDeleteAllRegistrations>},
    {L"delete-registration-by-id", &Make<JsonMsgDeleteRegistrationById>},
    {L"req-conversations-list", &Make<JsonMsgReqConversationsList>},
    {L"conversations-list", &Make<JsonMsgConversationsList>},
    {L"conversations-list-update", &Make<JsonMsgConversationsListUpdate>},
    {L"intercom-gui-action", &Make<JsonMsgIntercomGuiAction>},
    {L"intercom-gui-actions", &Make<JsonMsgIntercomGuiActions>},
    {L"aggr-partner-info-list", &Make<JsonMsgAggrPartnerInfoList>},
    {L"req-aggr-partner-info-list", &Make<JsonMsgReqAggrPartnerInfoList>},
    {L"req-make-sip-call", &Make<JsonMsgReqMakeSipCall>},
    {L"sip-ari-connection", &Make<JsonMsgSipAriConnectionState>},
    {L"sip-assistant-call", &Make<JsonMsgSipAssistantCall>},
    {L"sip-status-list", &Make<JsonMsgSipStatusList>},
    {L"sip-session-info-list", &Make<JsonMsgSipSessionInfoList>},
    {L"abonent-sip-session-info", &Make<JsonMsgAbonentSipSessionInfo>},
    {L"make-sip-call", &Make<JsonMsgMakeSipCall>},
    {L"send-dtmf-req", &Make<JsonMsgSendDTMF>},
    {L"hangup-sip-calls", &Make<JsonMsgSipAbonentHangup>},
    {L"sip-error", &Make<JsonMsgSipError>},
    {L"req-abonent-sip-session-info", &Make<JsonMsgReqAbonentSipSessionInfo>},
    {L"req-hangup-sip-calls", &Make<JsonMsgReqSipAbonentHangup>},
    {L"audio-login", &Make<JsonMsgAudioLogin>},
    {L"vu-login", &Make<JsonMsgVuLogin>},
    {L"audio-connect", &Make<JsonMsgAudioConnect>},
    {L"btn", &Make<JsonMsgButtonEvent>},
    {L"screen", &Make<JsonMsgScreen>},
    {L"led", &Make<JsonMsgLed>},
    {L"partner-info-list", &Make<JsonMsgPartnerInfoList>},
    {L"statistics", &Make<JsonMsgStatistics>},
    {L"dect-unit-presence", &Make<JsonMsgDectUnitPresence>},
    {L"dect-registration-mode-change", &Make<JsonMsgDectRegistrationMode>},
    {L"dect-unit-call-state", &Make<JsonMsgDectUnitButtonEvent>},
    {L"dect-partner-info-list", &Make<JsonMsgDectPartnerInfoList>},
    {L"dect-abonent-own-name", &Make<JsonMsgDectAbonentOwnName>},
    {L"dect-abonent-roaming-parameters", &Make<JsonMsgDectAbonentRoamingParam>},
    {L"reset", &Make<JsonMsgReset>},
    {L"bootloader", &Make<JsonMsgBootloader>},
    {L"sip-hybrid-on-air-state", &Make<JsonMsgSipHybridOnAirState>},
    {L"dect-unregistration", &Make<JsonMsgDectUnregistration>},
    {L"commutator-action", &Make<JsonMsgCommutatorAction>},
    {L"req-trunk-prx-connections", &Make<JsonMsgReqTrunkProxyConnections>},
    {L"trunk-prx-connections", &Make<JsonMsgTrunkProxyConnections>},
    {L"trunk-prx-connections-update", &Make<JsonMsgTrunkProxyConnectionsUpdate>},
    {L"req-trunk-config", &Make<JsonMsgReqTrunkConfig>},
    {L"trunk-config", &Make<JsonMsgTrunkConfig>},
    {L"create-icom-connection", &Make<JsonMsgCreateIntercomConnection>},
    {L"remove-icom-connection", &Make<JsonMsgRemoveIntercomConnection>},
    {L"intercom-device-settings", &Make<JsonMsgIntercomDeviceSettings>},
    {L"user-authorization", &Make<JsonMsgUserAuthorization>},
    {L"off-partner-request", &Make<JsonMsgOffPartnerRequest>},
    {L"off-partners-request", &Make<JsonMsgOffPartnersRequest>},
    {L"rest-notifications-ready", &Make<JsonMsgRestNotificationsReady>},
};

}  // namespace

JsonMsg* JsonMsgFactory::Create(const std::wstring& type) {
  for (const Row& row : kRows) {
    // Compares the whole text, so "conversations-list" does not catch "conversations-list-update"
    // and neither row has to come before the other. If a name stood in two rows, the later one
    // would never be reached. The object comes from a plain new, and the caller has to delete it.
    if (type == row.type) return row.create();
  }
  // An empty name also ends here, since no row has one; nothing has been allocated by then.
  return nullptr;
}

JsonMsgFactory& JsonMsgFactory::Instance() {
  // Built on the first call, and the language makes that first call thread-safe. Callers get a
  // reference to this static object and must not delete it.
  static JsonMsgFactory factory;
  return factory;
}

std::vector<std::wstring> JsonMsgFactory::TypeNames() {
  std::vector<std::wstring> names;
  names.reserve(std::size(kRows));
  // Each name is copied into a string of its own, so the caller may change or keep the list
  // without touching the table.
  for (const Row& row : kRows) names.emplace_back(row.type);
  return names;
}

}  // namespace Network::Vastrel
