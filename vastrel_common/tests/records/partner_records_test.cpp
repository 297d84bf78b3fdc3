// The aggregated, DECT and proxy partner records and the DECT records.

#include <gtest/gtest.h>

#include "JsonTestUtil.h"
#include "vastrel_common/json/CommutatorRecords.h"
#include "vastrel_common/json/PartnerRecords.h"

namespace {

namespace vcm = VastrelCommon;
using msg_test::Canonical;
using msg_test::Json;
using msg_test::RunRecordRows;
using msg_test::Utf8;

// Checks how partner, DECT, proxy and commutator records are read from JSON and written back, and
// what a missing key, an unknown name or a value of the wrong type leaves in the record. Table
// rows give a case name, the input text, an optional check on the record and the expected output
// text; RunRecordRows takes them together with a reader and a writer. A record passed after the
// writer is the starting value, so a row can show which fields a read keeps. Where a row cannot
// show the result, the test calls the reader itself and looks at the returned bool, the kept
// fields or the JSON::Exception.
const auto kRead = [](auto& r, const JSON::Value& v) { return vcm::FromJson(r, v); };
const auto kWrite = [](const auto& r, JSON::Value& v) { vcm::ToJson(r, v); };

// The written form of a default IntercomState. The DectPartner row splices it in twice, once per
// state missing from its input, so a changed default or a new key in the state's writer has to be
// followed here.
const std::wstring kDefaultState =
    L"{\"ConnectState\":\"Off\",\"OperationMode\":\"ForcedOff\",\"TapMode\":\"TapAbonent\","
    L"\"VoxMode\":\"ListenDialog\",\"Role\":\"Default\",\"SpeakControlMode\":\"Unavailable\","
    L"\"DialogMode\":\"ListeningDialog\",\"StateControlMode\":\"Classic\"}";

TEST(PartnerRecords, AggregatedPartner) {
  // A bad name affects its own field and no other: "On" is not accepted as a connection state and
  // reads as Off, while "NetConnected" beside it is still taken. Missing keys are written with
  // their defaults, as "NetDisconnected" in the first row shows.
  RunRecordRows<vcm::AggrPartnerInfo>(
      {{"group in Tap", L"{\"Self\":{\"Type\":\"Group\",\"Id\":\"g\"},\"PartnerAggrState\":\"Tap\"}", nullptr,
        L"{\"Self\":{\"Type\":\"Group\",\"Id\":\"g\"},\"PartnerAggrState\":\"Tap\","
        L"\"PartnerAggrNetStatus\":\"NetDisconnected\"}"},
       {"names outside the tables", L"{\"PartnerAggrState\":\"On\",\"PartnerAggrNetStatus\":\"NetConnected\"}", nullptr,
        L"{\"Self\":{\"Type\":\"Abonent\",\"Id\":\"\"},\"PartnerAggrState\":\"Off\","
        L"\"PartnerAggrNetStatus\":\"NetConnected\"}"}},
      kRead, kWrite);
  // Filled with values other than the defaults, so that a reader which cleared the record before
  // rejecting the array would lose the id "kept".
  vcm::AggrPartnerInfo info{{vcm::AbonentType::Group, L"kept"}, vcm::IntercomConnectionState::Tap,
                            vcm::IntercomNetworkStatus::NetConnected};
  EXPECT_FALSE(vcm::FromJson(info, Json(L"[1]")));
  EXPECT_EQ(Utf8(info.self.id), "kept");
  // A number under a name key raises, whereas an unknown name such as "On" falls back to Off.
  // Callers have to expect a false result as well as an exception.
  EXPECT_THROW(vcm::FromJson(info, Json(L"{\"PartnerAggrState\":3}")), JSON::Exception);
}

TEST(PartnerRecords, DectPartner) {
  // The mode, the connection state and the network status differ from what an empty record holds,
  // so the output below tells a field that was reset from one that was kept.
  vcm::DectPartnerInfo held;
  held.selfIntercomState.operationMode = vcm::IntercomOperationMode::Any;
  held.selfIntercomState.connectState = vcm::IntercomConnectionState::Speak;
  held.networkState = vcm::IntercomNetworkStatus::NetConnected;
  RunRecordRows<vcm::DectPartnerInfo>(
      {{"missing states read as the defaults; the network state stays", L"{\"PartnerInfo\":{\"Ref\":{\"Id\":\"p\"}}}",
        nullptr,
        L"{\"PartnerInfo\":{\"Ref\":{\"Type\":\"Abonent\",\"Id\":\"p\"},\"Name\":\"\",\"CellType\":\"Regular\","
        L"\"Caps\":\"WithoutControl\",\"DevType\":\"None\"},\"SelfIntercomState\":" + kDefaultState +
            L",\"PartnerIntercomState\":" + kDefaultState + L",\"NetworkState\":\"NetConnected\"}"}},
      kRead, kWrite, held);
  // Reset makes the same split as the read: the intercom state returns to its default and the
  // network status stays.
  vcm::DectPartnerInfo reset = held;
  reset.Reset();
  EXPECT_EQ(reset.selfIntercomState, vcm::IntercomState());
  EXPECT_EQ(reset.networkState, vcm::IntercomNetworkStatus::NetConnected);
}

TEST(PartnerRecords, DectRecords) {
  // kRead and kWrite name the VastrelCommon functions explicitly, so this record, whose functions
  // are in Network::Vastrel, needs lambdas of its own. The unknown type "KV516X" falls back to
  // "KV516".
  RunRecordRows<Network::Vastrel::DectUnitPresenceInfo>(
      {{"presence", L"{\"dect-unit-type\":\"KV516N2\",\"dect-unit-id\":\"17\",\"channel-num\":3}", nullptr,
        L"{\"dect-unit-type\":\"KV516N2\",\"dect-unit-id\":\"17\",\"channel-num\":3}"},
       {"unknown unit type", L"{\"dect-unit-type\":\"KV516X\"}", nullptr,
        L"{\"dect-unit-type\":\"KV516\",\"dect-unit-id\":\"\",\"channel-num\":0}"}},
      [](auto& r, const JSON::Value& v) { return Network::Vastrel::FromJson(r, v); },
      [](const auto& r, JSON::Value& v) { Network::Vastrel::ToJson(r, v); });
  // A channel number of -1 does not fit the field and reads as 0, without failing the read.
  RunRecordRows<vcm::DectUnregistrationInfo>(
      {{"unregistration", L"{\"UnitId\":\"u\",\"ChannelNum\":-1}", nullptr, L"{\"UnitId\":\"u\",\"ChannelNum\":0}"}},
      kRead, kWrite);

  vcm::DectRoamingParams params;
  // 2147483647 is the largest 32-bit signed value and 4294967295 the largest unsigned one. The
  // writer emits the second unchanged, but the reader takes numbers up to the signed limit and
  // gives 0 beyond it, so ctrlOptions comes back as 0.
  params.rssiForConnect = 2147483647u;
  params.ctrlOptions = 4294967295u;
  JSON::Value out;
  vcm::ToJson(params, out);
  // Pins the number of keys written; a field added to or dropped from the writer changes it.
  EXPECT_EQ(out.ItemCount(), 18u);
  EXPECT_EQ(out.At(L"CtrlOptions").AsUInt32(), 4294967295u);
  vcm::DectRoamingParams back;
  // Set to 9 first, so the 0 checked at the end must come from the read and not from a fresh
  // record.
  back.zThrForSearch = 9;
  ASSERT_TRUE(vcm::FromJson(back, out));
  EXPECT_EQ(back.rssiForConnect, 2147483647u);
  EXPECT_EQ(back.ctrlOptions, 0u);
  EXPECT_EQ(back.zThrForSearch, 0u);
}

TEST(PartnerRecords, ProxyAbonent) {
  vcm::ProxyAbonentInfo held;
  held.info.name = L"kept";
  held.icomState.operationMode = vcm::IntercomOperationMode::Any;
  // A missing cell and state keep their values.
  ASSERT_TRUE(vcm::FromJson(held, Json(L"{\"NetStatus\":\"NetConnected\",\"IsIgnoringConnection\":1}")));
  EXPECT_EQ(Utf8(held.info.name), "kept");
  EXPECT_EQ(held.icomState.operationMode, vcm::IntercomOperationMode::Any);
  EXPECT_EQ(held.netStatus, vcm::IntercomNetworkStatus::NetConnected);
  // The flag was sent as the number 1, which counts as true.
  EXPECT_TRUE(held.isIgnoringConnection);

  vcm::ProxyAbonentInfo proxy;
  ASSERT_TRUE(vcm::FromJson(proxy, Json(L"{\"Info\":{\"Ref\":{\"Id\":\"x\"}},\"IcomState\":{\"OperationMode\":\"Any\","
                                        L"\"ConnectState\":\"Tap\"}}")));
  EXPECT_EQ(proxy.icomState.connectState, vcm::IntercomConnectionState::Tap);
  JSON::Value out;
  vcm::ToJson(proxy, out);
  // The input had no "NetStatus", so the record's initial value is what gets written.
  EXPECT_EQ(Utf8(out.At(L"NetStatus").AsWString()), "NetDisconnected");
  EXPECT_EQ(Utf8(out.At(L"Info").At(L"Ref").At(L"Id").AsWString()), "x");
  // An array raises here, while the AggrPartnerInfo reader returns false for the same input.
  EXPECT_THROW(vcm::FromJson(proxy, Json(L"[1]")), JSON::Exception);
}

TEST(CommutatorRecords, RowsAndSlotChanges) {
  // The page number and the page list are optional and are left out of the output when absent. An
  // empty array still counts as present, while a page number of -1 is dropped. In the last row the
  // element 7 is no object but still yields a page with number 0 and an empty name, so the list
  // keeps its length of two.
  RunRecordRows<vcm::CommutatorAbonentsRowState>(
      {{"Destination alone", L"{\"SlotType\":\"Destination\"}",
        [](const vcm::CommutatorAbonentsRowState& r) { EXPECT_FALSE(r.selectedPageNumber || r.pages); },
        L"{\"SlotType\":\"Destination\"}"},
       {"empty pages stay present", L"{\"Pages\":[],\"SelectedPageNumber\":-1}", nullptr,
        L"{\"SlotType\":\"Source\",\"Pages\":[]}"},
       {"pages", L"{\"SlotType\":\"x\",\"SelectedPageNumber\":2,\"Pages\":[{\"Number\":1,\"Name\":\"a\"},7]}", nullptr,
        L"{\"SlotType\":\"Source\",\"SelectedPageNumber\":2,\"Pages\":[{\"Number\":1,\"Name\":\"a\"},"
        L"{\"Number\":0,\"Name\":\"\"}]}"}},
      kRead, kWrite);
  vcm::CommutatorAbonentsRowState row;
  // An object in place of the array raises, unlike a wrong element inside the array.
  EXPECT_THROW(vcm::FromJson(row, Json(L"{\"Pages\":{}}")), JSON::Exception);

  // Presence decides whether a slot is written, not its value: a RemovedSlot of 0 is a real slot
  // and appears in the output. Both -1 and the string "2" leave their slot absent.
  RunRecordRows<vcm::CommutatorAbonentSlotState>(
      {{"new slot only", L"{\"AbonentId\":\"a1\",\"NewSlot\":4}", nullptr,
        L"{\"SlotType\":\"Source\",\"AbonentId\":\"a1\",\"NewSlot\":4}"},
       {"both slots", L"{\"SlotType\":\"Destination\",\"AbonentId\":\"a\",\"NewSlot\":1,\"RemovedSlot\":0}", nullptr,
        L"{\"SlotType\":\"Destination\",\"AbonentId\":\"a\",\"NewSlot\":1,\"RemovedSlot\":0}"},
       {"slots that do not fit", L"{\"NewSlot\":-1,\"RemovedSlot\":\"2\"}", nullptr,
        L"{\"SlotType\":\"Source\",\"AbonentId\":\"\"}"}},
      kRead, kWrite);
}

}  // namespace
