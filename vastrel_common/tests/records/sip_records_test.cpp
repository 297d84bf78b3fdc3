// The SIP records: JSON in, fields, JSON out.

#include <gtest/gtest.h>

#include <functional>

#include "JsonTestUtil.h"
#include "vastrel_common/json/SipRecords.h"

namespace {

namespace vcm = VastrelCommon;
using msg_test::Canonical;
using msg_test::Json;
using msg_test::Utf8;

using msg_test::RunRecordRows;

// Checks how SIP statuses, session records, called numbers and transports pass from JSON to fields
// and back. Two styles of record are covered: some have Deserialize and Serialize members, others
// use free FromJson and ToJson functions, and a pair of lambdas adapts each style to
// RunRecordRows. The rows show the defaults for missing keys, the fallback for unknown names and,
// where a starting record is passed, which old values outlive a read. Transport port ranges get
// extra checks, because two keys can supply the same field and bad values raise.
const auto kRead = [](auto& r, const JSON::Value& v) { return vcm::FromJson(r, v); };
const auto kWrite = [](const auto& r, JSON::Value& v) { vcm::ToJson(r, v); };
// Adapters for the records that read and write themselves through members; they are used
// throughout the Statuses test.
const auto kDeserialize = [](auto& r, const JSON::Value& v) { return r.Deserialize(v); };
const auto kSerialize = [](const auto& r, JSON::Value& v) { r.Serialize(v); };

TEST(SipRecords, Statuses) {
  // "Offline" is not a known status name and reads as Disabled. A missing status gives the same
  // result, so the two cannot be told apart after the read.
  RunRecordRows<vcm::SipAbonentStatus>(
      {{"empty", L"{}", nullptr,
        L"{\"AbonentId\":\"\",\"Active\":false,\"Status\":\"Disabled\",\"ErrorStr\":\"\",\"StartTime\":\"\","
        L"\"EndTime\":\"\"}"},
       {"every key", L"{\"AbonentId\":\"a\",\"Active\":true,\"Status\":\"Online\",\"ErrorStr\":\"e\","
                     L"\"StartTime\":\"s\",\"EndTime\":\"t\"}",
        nullptr,
        L"{\"AbonentId\":\"a\",\"Active\":true,\"Status\":\"Online\",\"ErrorStr\":\"e\",\"StartTime\":\"s\","
        L"\"EndTime\":\"t\"}"},
       {"unknown status", L"{\"Status\":\"Offline\"}",
        [](const vcm::SipAbonentStatus& s) { EXPECT_EQ(s.status, vcm::SipStatus::Disabled); },
        L"{\"AbonentId\":\"\",\"Active\":false,\"Status\":\"Disabled\",\"ErrorStr\":\"\",\"StartTime\":\"\","
        L"\"EndTime\":\"\"}"}},
      kDeserialize, kSerialize);
  // Missing ids read as -1 and not 0, so an absent call or account is not mistaken for number 0.
  // In the second row the strings that were not sent are written as empty text instead of being
  // left out.
  RunRecordRows<vcm::SipCallStatus>(
      {{"empty", L"{}",
        [](const vcm::SipCallStatus& s) {
          EXPECT_EQ(s.callId, -1);
          EXPECT_EQ(s.accountId, -1);
          EXPECT_EQ(s.callState, vcm::SipCallState::NONE);
        },
        L"{\"CallId\":-1,\"AccountId\":-1,\"RemoteUri\":\"\",\"CallerId\":\"\",\"DisplayName\":\"\","
        L"\"CallState\":\"NONE\",\"Direction\":\"\"}"},
       {"confirmed", L"{\"CallId\":4,\"AccountId\":1,\"CallState\":\"CONFIRMED\",\"Direction\":\"in\"}", nullptr,
        L"{\"CallId\":4,\"AccountId\":1,\"RemoteUri\":\"\",\"CallerId\":\"\",\"DisplayName\":\"\","
        L"\"CallState\":\"CONFIRMED\",\"Direction\":\"in\"}"}},
      kDeserialize, kSerialize);
  // "Configured" accepts the number 1 and is written back as true, so the output differs in type
  // from the input. "RegStatus" is text, even when it looks like a number.
  RunRecordRows<vcm::SipAccountStatus>(
      {{"empty", L"{}", nullptr,
        L"{\"AccountId\":-1,\"AccountUri\":\"\",\"RegStatus\":\"\",\"Configured\":false,\"LastReason\":\"\"}"},
       {"every key", L"{\"AccountId\":3,\"AccountUri\":\"sip:a\",\"RegStatus\":\"200\",\"Configured\":1,"
                     L"\"LastReason\":\"OK\"}",
        nullptr,
        L"{\"AccountId\":3,\"AccountUri\":\"sip:a\",\"RegStatus\":\"200\",\"Configured\":true,\"LastReason\":\"OK\"}"}},
      kDeserialize, kSerialize);
  RunRecordRows<vcm::SipNumberInfo>(
      {{"number", L"{\"Number\":\"100\",\"IsDefault\":true}", nullptr, L"{\"Number\":\"100\",\"IsDefault\":true}"}},
      kDeserialize, kSerialize);
}

TEST(SipRecords, ListEntriesSessionsAndCalledNumbers) {
  // The rows start from a record with index 5, a group and the status Online. The empty row
  // therefore proves that missing keys overwrite old values: the index becomes -1, the reference
  // an abonent with an empty id and the status Disabled.
  RunRecordRows<vcm::AbonentSipStatusInfo>(
      {{"empty", L"{}",
        [](const vcm::AbonentSipStatusInfo& s) { EXPECT_EQ(s.selfIndex, -1); },
        L"{\"Self\":{\"Type\":\"Abonent\",\"Id\":\"\"},\"SipStatus\":\"Disabled\",\"SelfIndex\":-1}"},
       {"every key", L"{\"Self\":{\"Type\":\"Group\",\"Id\":\"g\"},\"SipStatus\":\"Conversation\",\"SelfIndex\":3}",
        nullptr, L"{\"Self\":{\"Type\":\"Group\",\"Id\":\"g\"},\"SipStatus\":\"Conversation\",\"SelfIndex\":3}"}},
      kRead, kWrite, vcm::AbonentSipStatusInfo{5, {vcm::AbonentType::Group, L"old"}, vcm::SipStatus::Online});

  // Both fields are filled in advance to show that a session read treats them differently when
  // their keys are missing: the call status is kept, but the self reference is reset.
  vcm::SipAbonentSessionInfo before;
  before.self = {vcm::AbonentType::Group, L"old"};
  before.lastCallStatus.callId = 9;
  RunRecordRows<vcm::SipAbonentSessionInfo>(
      {{"a missing status keeps its values", L"{\"LastAbonentStatus\":{\"Status\":\"Online\"}}",
        [](const vcm::SipAbonentSessionInfo& s) {
          EXPECT_EQ(s.lastCallStatus.callId, 9);
          // The status object that was sent is read in the normal way, and its own missing keys
          // come out as defaults.
          EXPECT_EQ(s.lastAbonentStatus.status, vcm::SipStatus::Online);
          // The id was "old" before the read, so the empty text comes from the missing "Self".
          EXPECT_EQ(s.self.id, L"");
        },
        L"{\"Self\":{\"Type\":\"Abonent\",\"Id\":\"\"},\"LastAbonentStatus\":{\"AbonentId\":\"\",\"Active\":false,"
        L"\"Status\":\"Online\",\"ErrorStr\":\"\",\"StartTime\":\"\",\"EndTime\":\"\"},\"LastCallStatus\":{"
        L"\"CallId\":9,\"AccountId\":-1,\"RemoteUri\":\"\",\"CallerId\":\"\",\"DisplayName\":\"\","
        L"\"CallState\":\"NONE\",\"Direction\":\"\"},\"LastAccountStatus\":{\"AccountId\":-1,\"AccountUri\":\"\","
        L"\"RegStatus\":\"\",\"Configured\":false,\"LastReason\":\"\"}}"}},
      kRead, kWrite, before);

  // The abonent id was not sent, yet its key is written with empty text.
  RunRecordRows<vcm::SipCalledNumber>(
      {{"called", L"{\"Number\":\"5\",\"SipDeviceId\":\"d\"}", nullptr,
        L"{\"Number\":\"5\",\"SipDeviceId\":\"d\",\"SipAbonentId\":\"\"}"}},
      kRead, kWrite);

  // "Self" is looked up directly: a value that is no object raises.
  vcm::AbonentSipStatusInfo info;
  EXPECT_THROW(vcm::FromJson(info, Json(L"[1]")), JSON::Exception);
}

TEST(SipRecords, Transports) {
  // What an empty object turns into. A range start of 4000 here means that neither of the two
  // range keys was given.
  const wchar_t* const kDefault =
      L"{\"InternalKey\":\"\",\"InternalId\":-1,\"UserName\":\"\",\"InternalInfo\":\"\",\"Port\":5060,"
      L"\"PortRange\":4000,\"Type\":\"UDP\",\"BindAddress\":\"\",\"PublicAddress\":\"\"}";
  // With both range keys present PortRangeStart wins, so 10000 is taken and 20000 ignored. The
  // writer emits the result under "PortRange" alone, and the TLS6 row shows that this key is
  // enough for reading it back. An unknown transport type becomes UNSPECIFIED, whereas a missing
  // one stays UDP.
  RunRecordRows<vcm::SipTransportInfo>(
      {{"empty", L"{}", nullptr, kDefault},
       {"the range start comes from PortRangeStart first", L"{\"PortRangeStart\":10000,\"PortRange\":20000}", nullptr,
        L"{\"InternalKey\":\"\",\"InternalId\":-1,\"UserName\":\"\",\"InternalInfo\":\"\",\"Port\":5060,"
        L"\"PortRange\":10000,\"Type\":\"UDP\",\"BindAddress\":\"\",\"PublicAddress\":\"\"}"},
       {"TLS6", L"{\"Type\":\"TLS6\",\"Port\":5061,\"PortRange\":6000,\"InternalKey\":\"k\",\"InternalId\":2,"
                L"\"UserName\":\"u\",\"InternalInfo\":\"i\",\"BindAddress\":\"b\",\"PublicAddress\":\"p\"}",
        nullptr,
        L"{\"InternalKey\":\"k\",\"InternalId\":2,\"UserName\":\"u\",\"InternalInfo\":\"i\",\"Port\":5061,"
        L"\"PortRange\":6000,\"Type\":\"TLS6\",\"BindAddress\":\"b\",\"PublicAddress\":\"p\"}"},
       {"SCTP is UNSPECIFIED", L"{\"Type\":\"SCTP\"}",
        [](const vcm::SipTransportInfo& t) { EXPECT_EQ(t.type, vcm::SipTransportType::UNSPECIFIED); },
        L"{\"InternalKey\":\"\",\"InternalId\":-1,\"UserName\":\"\",\"InternalInfo\":\"\",\"Port\":5060,"
        L"\"PortRange\":4000,\"Type\":\"UNSPECIFIED\",\"BindAddress\":\"\",\"PublicAddress\":\"\"}"}},
      kRead, kWrite);
  vcm::SipTransportInfo transport;
  // A string is no number, and 3000000000 is above the 32-bit signed limit of 2147483647. Both
  // raise instead of falling back to "PortRange" or the default 4000, so a caller reading outside
  // data has to catch the exception.
  for (const wchar_t* bad : {L"{\"PortRangeStart\":\"1\"}", L"{\"PortRangeStart\":3000000000}"}) {
    // One transport serves both inputs because nothing is asserted about its fields after a throw.
    EXPECT_THROW(vcm::FromJson(transport, Json(bad)), JSON::Exception) << Utf8(bad);
  }
}

}  // namespace
