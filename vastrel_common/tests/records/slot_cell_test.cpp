// Intercom slots, abonent cells, SIP abonents, pages, special abilities and
// the slot, commutation, DECT registration and gain-mode names.

#include <gtest/gtest.h>

#include "JsonTestUtil.h"
#include "vastrel_common/json/AbonentCell.h"
#include "vastrel_common/json/IntercomSlot.h"

namespace {

namespace vcm = VastrelCommon;
using msg_test::Canonical;
using msg_test::Json;
using msg_test::RunRecordRows;
using msg_test::Utf8;

// Checks the JSON reading and writing of intercom slots, abonent cells, SIP abonents, pages and
// special abilities, together with the name tables of the enums they use. The slot and ability
// tests run tables of their own, starting each row from a record with a marker value, so the
// result shows whether the reader replaced or kept it. The other records go through RunRecordRows
// with the lambdas here. The name tests pin enum numbers to texts, on which the record readers and
// writers depend.
const auto kRead = [](auto& r, const JSON::Value& v) { return vcm::FromJson(r, v); };
const auto kWrite = [](const auto& r, JSON::Value& v) { vcm::ToJson(r, v); };

TEST(IntercomSlot, JsonInFieldsJsonOut) {
  // "ok" is the expected return value. The type and the list are checked even where it is false,
  // because a failed read can still change the record.
  struct Row {
    const char* name;
    const wchar_t* in;
    bool ok;
    vcm::IntercomSlotType type;
    std::vector<int32_t> slots;
    const wchar_t* out;
  };
  // The list is read when the type is "Slot"; for Permanent and Temporary the old list stays, even
  // if "Slots" was sent. For "Slot" a missing key fails the read, but the type has already been
  // changed by then. A "Slots" value that is no array succeeds with an empty list, and [1,true,3]
  // stops at true and gives {1}. 4294967295 is 2^32 - 1, the unsigned form of -1.
  const Row rows[] = {
      {"empty object is Permanent", L"{}", true, vcm::IntercomSlotType::Permanent, {9},
       L"{\"Slots\":[9],\"SlotType\":\"Permanent\"}"},
      {"slot numbers", L"{\"SlotType\":\"Slot\",\"Slots\":[3,5]}", true, vcm::IntercomSlotType::Slot, {3, 5},
       L"{\"Slots\":[3,5],\"SlotType\":\"Slot\"}"},
      {"Slot without Slots fails", L"{\"SlotType\":\"Slot\"}", false, vcm::IntercomSlotType::Slot, {9},
       L"{\"Slots\":[9],\"SlotType\":\"Slot\"}"},
      {"Temporary leaves the list", L"{\"SlotType\":\"Temporary\",\"Slots\":[1]}", true,
       vcm::IntercomSlotType::Temporary, {9}, L"{\"Slots\":[9],\"SlotType\":\"Temporary\"}"},
      {"the first element that is no number ends the list", L"{\"SlotType\":\"Slot\",\"Slots\":[1,true,3]}", true,
       vcm::IntercomSlotType::Slot, {1}, L"{\"Slots\":[1],\"SlotType\":\"Slot\"}"},
      {"Slots that is no array", L"{\"SlotType\":\"Slot\",\"Slots\":3}", true, vcm::IntercomSlotType::Slot, {},
       L"{\"Slots\":[],\"SlotType\":\"Slot\"}"},
      {"a name outside the table reads as Permanent", L"{\"SlotType\":\"slot\",\"Slots\":[1]}", true,
       vcm::IntercomSlotType::Permanent, {9}, L"{\"Slots\":[9],\"SlotType\":\"Permanent\"}"},
      {"-1 travels as 4294967295", L"{\"SlotType\":\"Slot\",\"Slots\":[4294967295]}", true,
       vcm::IntercomSlotType::Slot, {-1}, L"{\"Slots\":[4294967295],\"SlotType\":\"Slot\"}"},
  };
  for (const Row& row : rows) {
    vcm::IntercomSlot slot;
    // The marker: a 9 after the read means the list was not touched, an empty list means it was
    // replaced.
    slot.slots = {9};
    EXPECT_EQ(vcm::DeserializeIntercomSlot(slot, Json(row.in)), row.ok) << row.name;
    EXPECT_EQ(slot.slotType, row.type) << row.name;
    EXPECT_EQ(slot.slots, row.slots) << row.name;
    JSON::Value out;
    // The writer puts out the list whatever the type is, which is why Permanent rows still show
    // the 9.
    vcm::SerializeIntercomSlot(slot, out);
    EXPECT_EQ(Canonical(out), Canonical(row.out)) << row.name;
  }
  JSON::Value out;
  vcm::SerializeIntercomSlot(vcm::IntercomSlot(), out);
  EXPECT_EQ(Canonical(out), Canonical(L"{\"Slots\":[],\"SlotType\":\"Permanent\"}"));

  vcm::IntercomSlot from{vcm::IntercomSlotType::Slot, {1, 2}};
  vcm::IntercomSlot to;
  // Move assignment has to hand the list over and empty the source; one that merely copied would
  // pass the first check and fail the second.
  to = std::move(from);
  EXPECT_EQ(to.slots, (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(from.slots.empty());  // NOLINT: the moved-from list is empty by contract
}

TEST(SlotAndModeNames, Lookups) {
  // Names match by exact case. An unknown one gives an empty optional here, so the caller picks
  // the fallback, as the slot reader does with Permanent.
  EXPECT_EQ(vcm::StrToSlotType(L"Invisible"), vcm::IntercomSlotType::Invisible);
  EXPECT_FALSE(vcm::StrToSlotType(L"invisible").has_value());
  EXPECT_EQ(Utf8(vcm::FreeChannelSlotTypeToStr(vcm::EFreeChannelSlotType(0))), "Temporary");
  // A number outside the table gives empty text and does not raise.
  EXPECT_EQ(Utf8(vcm::FreeChannelSlotTypeToStr(vcm::EFreeChannelSlotType(3))), "");
  EXPECT_EQ(Utf8(vcm::IntercomCommutationTypeToStr(vcm::IntercomCommutationType(1))), "Intercom");
  EXPECT_EQ(Utf8(vcm::IntercomCommutationTypeToStr(vcm::IntercomCommutationType(2))), "");

  // Two lookups share these names: the plain one turns an unknown name into Roaming, while the Opt
  // one returns nothing for an unknown name or for no input. "Unknown" is a name in the table, so
  // finding it counts as a match.
  EXPECT_EQ(vcm::StrToDectRegistrationMode(L"Direct"), vcm::DectRegistrationMode::Direct);
  EXPECT_EQ(vcm::StrToDectRegistrationMode(L"direct"), vcm::DectRegistrationMode::Roaming);
  EXPECT_FALSE(vcm::StrToDectRegistrationModeOpt(std::wstring(L"direct")).has_value());
  EXPECT_FALSE(vcm::StrToDectRegistrationModeOpt(std::nullopt).has_value());
  EXPECT_EQ(vcm::StrToDectRegistrationModeOpt(std::wstring(L"Unknown")), vcm::DectRegistrationMode::Unknown);
  EXPECT_EQ(Utf8(vcm::DectRegistrationModeToStr(vcm::DectRegistrationMode(3))), "");
  // Shows what follows from the two fallbacks: mode 3 is written as empty text, which then reads
  // as Roaming.
  EXPECT_EQ(vcm::StrToDectRegistrationMode(vcm::DectRegistrationModeToStr(vcm::DectRegistrationMode(3))),
            vcm::DectRegistrationMode::Roaming);
  EXPECT_EQ(vcm::StrToKv514MicBoardGainAdjustingMode(L"ZeroCrossingGainUpdate"),
            vcm::Kv514MicBoardGainAdjustingMode::ZeroCrossingGainUpdate);
  EXPECT_EQ(Utf8(vcm::Kv514MicBoardGainAdjustingModeToStr(vcm::Kv514MicBoardGainAdjustingMode(2))), "");

  // The argument's type selects the table; its value plays no part. Each expected pair fixes a
  // number to its text, so reordering an enum fails here.
  msg_test::ExpectNames(vcm::NameTableOf(vcm::AbonentCellType{}), {{0, L"Regular"}, {1, L"Enforced"}, {2, L"PreAssigned"}});
  msg_test::ExpectNames(vcm::NameTableOf(vcm::AbonentCellCaps{}), {{0, L"WithControl"}, {1, L"WithoutControl"}});
  msg_test::ExpectNames(vcm::NameTableOf(vcm::GroupVisualRepresentationType{}),
                        {{0, L"None"}, {1, L"Group"}, {2, L"MultiabonentReferenced"}, {3, L"HasReplicationMaster"},
                         {4, L"SelfReplicationMaster"}});
  msg_test::ExpectNames(vcm::NameTableOf(vcm::EIncomingConnectionIndication{}),
                        {{0, L"FlashingScreen"}, {1, L"FlashingIcon"}, {2, L"Off"}});
  msg_test::ExpectNames(vcm::NameTableOf(vcm::CommutatorSlotType{}), {{0, L"Source"}, {1, L"Destination"}});
  // Number 0 has an empty name. That matters for the ability lists, where an empty string
  // therefore reads as None.
  msg_test::ExpectNames(vcm::NameTableOf(vcm::EConnectionSpecialAbility{}),
                        {{0, L""}, {1, L"EditInGain"}, {2, L"EditOutGain"}, {3, L"CallPreDefinedNumber"}, {4, L"OnAir"},
                         {5, L"OffAir"}, {6, L"HangUp"}, {7, L"CallAnyNumber"}, {8, L"AllowingOffPartner"},
                         {9, L"DialAdditionalNumber"}, {10, L"SetSpeakControlMode"}});
}

TEST(AbonentCell, JsonInFieldsJsonOut) {
  // Held without the outer braces, so that Merge can override single keys and the last check can
  // add the braces itself. "SipStatus" and "DesktopSystemName" are not in it because a cell
  // without them does not write them.
  const std::wstring reset =
      L"\"Ref\":{\"Type\":\"Abonent\",\"Id\":\"\"},\"Name\":\"\",\"CellType\":\"Regular\",\"Caps\":\"WithoutControl\","
      L"\"DevType\":\"None\"";
  // The old name and status must be gone after the first row, which shows that a read with a "Ref"
  // resets the keys it does not find.
  vcm::AbonentCellInfo held;
  held.sipStatus = vcm::SipStatus::Online;
  held.name = L"held";
  // Missing and unknown are different cases. Without "Caps" the cell gets WithoutControl, but the
  // unknown name "x" gives WithControl. Likewise a missing SIP status stays absent, while an
  // unknown one becomes Disabled and is written.
  RunRecordRows<vcm::AbonentCellInfo>(
      {{"only a Ref: Caps WithoutControl, the status cleared", L"{\"Ref\":{\"Id\":\"a\"}}", nullptr,
        msg_test::Merge(reset, L"\"Ref\":{\"Type\":\"Abonent\",\"Id\":\"a\"}")},
       {"every key", L"{\"Ref\":{\"Type\":\"Group\",\"Id\":\"g\"},\"Name\":\"n\",\"CellType\":\"PreAssigned\","
                     L"\"Caps\":\"WithControl\",\"DevType\":\"KV542\",\"SipStatus\":\"Connecting\","
                     L"\"DesktopSystemName\":\"Linux\"}",
        nullptr,
        L"{\"Ref\":{\"Type\":\"Group\",\"Id\":\"g\"},\"Name\":\"n\",\"CellType\":\"PreAssigned\","
        L"\"Caps\":\"WithControl\",\"DevType\":\"KV542\",\"SipStatus\":\"Connecting\",\"DesktopSystemName\":\"Linux\"}"},
       {"names outside the tables", L"{\"Ref\":{},\"CellType\":\"x\",\"Caps\":\"x\",\"DevType\":\"x\","
                                    L"\"SipStatus\":\"x\",\"DesktopSystemName\":\"x\"}",
        nullptr,
        msg_test::Merge(reset, L"\"Caps\":\"WithControl\",\"SipStatus\":\"Disabled\",\"DesktopSystemName\":\"Undefined\"")}},
      kRead, kWrite, held);
  // Without "Ref" the reader fails and leaves the record as it was.
  vcm::AbonentCellInfo cell = held;
  EXPECT_FALSE(vcm::FromJson(cell, Json(L"{\"Name\":\"x\"}")));
  EXPECT_EQ(Utf8(cell.name), "held");
  EXPECT_EQ(cell.sipStatus, vcm::SipStatus::Online);
  // An array counts as having no "Ref": the result is false and nothing is thrown.
  EXPECT_FALSE(vcm::FromJson(cell, Json(L"[1]")));
  JSON::Value out;
  vcm::ToJson(vcm::AbonentCellInfo(), out);
  EXPECT_EQ(Canonical(out), Canonical(L"{" + reset + L"}"));
}

TEST(AbonentCell, SipAbonentAndPages) {
  // The status is a plain field in this record, so it is written as "Disabled" even when it was
  // not sent, unlike the optional status of a cell.
  RunRecordRows<vcm::SipAbonentInfo>(
      {{"empty", L"{}", nullptr, L"{\"DeviceId\":\"\",\"AbonentId\":\"\",\"Title\":\"\",\"Status\":\"Disabled\"}"},
       {"every key", L"{\"DeviceId\":\"d\",\"AbonentId\":\"a\",\"Title\":\"t\",\"Status\":\"Online\"}", nullptr,
        L"{\"DeviceId\":\"d\",\"AbonentId\":\"a\",\"Title\":\"t\",\"Status\":\"Online\"}"}},
      kRead, kWrite);
  RunRecordRows<vcm::Kv5xxPageInfo>(
      {{"page", L"{\"Number\":3,\"Name\":\"p\"}", nullptr, L"{\"Number\":3,\"Name\":\"p\"}"},
       {"4294967295 is beyond 32 signed bits", L"{\"Number\":4294967295}", nullptr, L"{\"Number\":0,\"Name\":\"\"}"}},
      kRead, kWrite);
  JSON::Value out;
  // The writer sends -1 as 4294967295, which the page reader above turns into 0, so a negative
  // page number does not survive a round trip. Slot numbers differ: there 4294967295 reads as -1.
  vcm::ToJson(vcm::Kv5xxPageInfo{-1, L""}, out);
  EXPECT_EQ(Canonical(out), Canonical(L"{\"Number\":4294967295,\"Name\":\"\"}"));
}

TEST(AbonentCell, SpecialAbilities) {
  using A = vcm::EConnectionSpecialAbility;
  // The two sets are written as two inner arrays, told apart by position alone. The elements come
  // from a std::set, so they follow the enum order, here 3 before 5, and not the order in which
  // they were added.
  vcm::ConnectionSpecialAbilities abilities{{A::CallPreDefinedNumber, A::OffAir}, {}};
  JSON::Value out;
  vcm::ToJson(abilities, out);
  // An empty set is written as an array holding one empty string, not as an empty array.
  EXPECT_EQ(Canonical(out), Canonical(L"[[\"CallPreDefinedNumber\",\"OffAir\"],[\"\"]]"));
  vcm::ConnectionSpecialAbilities back;
  vcm::FromJson(back, out);
  EXPECT_EQ(back.first, (std::set<A>{A::CallPreDefinedNumber, A::OffAir}));
  // The empty string reads as None, so a set that was empty before writing comes back with one
  // element. Code that tests for "no abilities" after a read has to allow for this.
  EXPECT_EQ(back.second, (std::set<A>{A::None}));

  struct Row {
    const wchar_t* in;
    std::set<A> first;
    std::set<A> second;
  };
  // The unknown name "Dance" adds nothing. The number 5 ends its list, so "OffAir" after it is
  // lost, but the next inner array is still read. A third inner array is ignored, a missing second
  // one leaves that set empty, and a value that is no array empties both.
  const Row rows[] = {
      {L"[[\"HangUp\",\"Dance\"]]", {A::HangUp}, {}},
      {L"\"HangUp\"", {}, {}},
      {L"[[\"OnAir\",5,\"OffAir\"],[\"EditInGain\"],[\"HangUp\"]]", {A::OnAir}, {A::EditInGain}},
  };
  for (const Row& row : rows) {
    // Both sets start with an ability that no row sends, so a reader that added to the old sets
    // instead of clearing them would fail.
    vcm::ConnectionSpecialAbilities read{{A::CallAnyNumber}, {A::CallAnyNumber}};
    vcm::FromJson(read, Json(row.in));
    EXPECT_EQ(read.first, row.first) << Utf8(row.in);
    EXPECT_EQ(read.second, row.second) << Utf8(row.in);
  }
}

}  // namespace
