#pragma once
// VastrelCommon::ConversationInfo: the server's description of one
// conversation of an abonent ("Conversations" of "conversations-list" and
// its update): the partner (an abonent or a group) and its cell, the
// intercom states of both ends, gains, the page slot, the SIP side of the
// partner, display flags and, for a group, its participants.
//
// Reading goes into a record that the caller made or reset. It answers
// false only when the page slot or the SIP abonent cannot be read (the
// fields after it are then not read). It raises the JSON access error for a
// "SipNumbers" that is no array and for a participant "Info" without
// "IcomState". The special abilities are written under
// "SelfSpecialAbilities" and read from "SpecialAbilities", as the peers do.
// Without both full intercom states, the legacy "SelfState" and
// "PartnerState" are applied under OffListenDialog.
//
// Thread affinity: none; a plain value.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vastrel_common/json/AbonentCell.h"
#include "vastrel_common/json/IntercomSlot.h"
#include "vastrel_common/json/IntercomState.h"
#include "vastrel_common/json/SipRecords.h"

namespace JSON {
class Value;
}

namespace VastrelCommon {

// One member of a group partner ("Info" of "GroupParticipantsInfos").
struct GroupParticipantInfo {
  std::wstring id;                                                            // "Id"
  std::wstring displayName;                                                   // "DisplayName"
  Vastrel::Core::DeviceType deviceType = Vastrel::Core::DeviceType::None;     // "DeviceType", by name
  bool enabled = false;                                                       // "Enabled"
  IntercomNetworkStatus networkState = IntercomNetworkStatus::NetDisconnected;  // "NetworkState", by name
  IntercomState icomState;                                                    // "IcomState" (required)
  float inGain = 0.0f;                                                        // "InGain"
  float outGain = 0.0f;                                                       // "OutGain"
  bool hasSignal = false;                                                     // "HasSignal"
};
void ToJson(const GroupParticipantInfo& participant, JSON::Value& target);
bool FromJson(GroupParticipantInfo& participant, const JSON::Value& source);

struct ConversationInfo {
  std::wstring connectionId;                                                    // "ConnectionId"
  AbonentCellInfo partnerInfo;                                                  // "PartnerInfo"
  IntercomState selfIntercomState;                                              // "SelfIntercomState"
  IntercomState partnerIntercomState;                                           // "PartnerIntercomState"
  IntercomNetworkStatus partnerStatus = IntercomNetworkStatus::NetDisconnected;  // "PartnerStatus"
  bool partnerEnabled = false;                                                  // "PartnerEnabled"
  std::optional<IntercomSlot> pageSlot;                                         // "PageSlot"
  float inGain = 1.0f;                                                          // "InGain"
  float outGain = 1.0f;                                                         // "OutGain"
  IntercomCallState selfCallState = IntercomCallState::Initial;                 // "SelfCallState"
  ConnectionSpecialAbilities specialAbilities;  // written "SelfSpecialAbilities", read "SpecialAbilities"
  std::vector<SipNumberInfo> sipNumbers;                                        // "SipNumbers"
  std::optional<SipAbonentInfo> sipAbonent;                                     // "SipAbonent"
  std::optional<TelHybridState> telHybridState;                                 // "TelHybridState"
  bool partnerAutoMuteState = false;                                            // "PartnerAutoMuteState"
  std::optional<EIncomingConnectionIndication> incomingConnectionIndication;    // "IncomingConnectionIndication"
  bool doShowCallStateIndicator = true;  // "DoShowCallStateIndicator", always written true
  GroupVisualRepresentationType groupVisualRepresentationType = GroupVisualRepresentationType::None;
  std::optional<SipCalledNumber> lastCalledNumber;                              // "LastCalledNumber"
  bool canEnterExtensionNumber = false;
  bool doShowLastActiveAbonentInGroup = false;
  bool isDynamicConnection = false;
  bool connectionAutoMuteEnabled = false;
  bool selfAutoMuteState = false;
  bool isSelfIgnoringConnection = false;
  bool isPartnerIgnoringConnection = false;
  std::wstring dynamicConnectionCreatorId;
  bool missedCallIndicationEnabled = true;
  bool incomingCallIndicationEnabled = true;
  bool activeConnectionIndicationEnabled = true;
  bool partnerSignalDependentStateIndication = false;
  // By participant id, in id order.
  std::optional<std::map<std::wstring, GroupParticipantInfo>> groupParticipantsInfos;

  void Reset() { *this = ConversationInfo(); }
};

// Clears `target` and writes the record.
void ToJson(const ConversationInfo& info, JSON::Value& target);
bool FromJson(ConversationInfo& info, const JSON::Value& source);

}  // namespace VastrelCommon
