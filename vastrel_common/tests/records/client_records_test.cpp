// The client redundancy state (a stored record), board information, the
// KV514 microphone board, the language codes and the redundancy names.

#include <gtest/gtest.h>

#include "JsonTestUtil.h"
#include "storage/TypedValue.h"
#include "vastrel_common/json/ClientRecords.h"
#include "vastrel_common/json/Redundancy.h"

namespace {

namespace vcm = VastrelCommon;
using msg_test::Canonical;
using msg_test::Json;
using msg_test::Utf8;

// Covers the client-side records: the stored redundancy state, board information, the microphone
// board, and the name lookups for languages and redundancy. The record tests go from JSON to
// fields, and the first two also write the fields back and compare canonical text. The same names
// are looked up directly in the last test, where numbers outside a table show what each lookup
// falls back to. Names match by exact case, and an unknown one gives a fallback or an empty
// optional rather than an error.
TEST(ClientRedundancyState, JsonInFieldsJsonOut) {
  struct Row {
    const wchar_t* in;
    uint32_t server;
    uint32_t state;
    uint64_t network;
    const wchar_t* out;
  };
  // Reading is narrower than writing. Lower-case names fall back to 0, 5000000000 does not fit 32
  // bits and reads as 0, and "Invalid" is a text the writer can produce but the reader turns into
  // Inactive.
  const Row rows[] = {
      {L"{}", 0, 0, 0, L"{\"CurrentServer\":\"A\",\"ServerState\":\"Inactive\",\"NetworkIdx\":0}"},
      {L"{\"CurrentServer\":\"B\",\"ServerState\":\"Active\",\"NetworkIdx\":3}", 1, 2, 3,
       L"{\"CurrentServer\":\"B\",\"ServerState\":\"Active\",\"NetworkIdx\":3}"},
      {L"{\"CurrentServer\":\"b\",\"ServerState\":\"active\",\"NetworkIdx\":5000000000}", 0, 0, 0,
       L"{\"CurrentServer\":\"A\",\"ServerState\":\"Inactive\",\"NetworkIdx\":0}"},
      {L"{\"ServerState\":\"Invalid\"}", 0, 0, 0,
       L"{\"CurrentServer\":\"A\",\"ServerState\":\"Inactive\",\"NetworkIdx\":0}"},
  };
  for (const Row& row : rows) {
    // None of 7, 5 and 9 is an expected result, so a zero in a row must have been set by the
    // reader.
    vcm::ClientRedundancyState state{7, 5, 9};
    EXPECT_TRUE(vcm::FromJson(state, Json(row.in)));
    EXPECT_EQ(state.CurrentServer, row.server) << Utf8(row.in);
    EXPECT_EQ(state.ServerState, row.state) << Utf8(row.in);
    EXPECT_EQ(state.NetworkIdx, row.network) << Utf8(row.in);
    JSON::Value out;
    vcm::ToJson(state, out);
    EXPECT_EQ(Canonical(out), Canonical(row.out)) << Utf8(row.in);
  }
  JSON::Value out;
  // Numbers without a name are still written: server 7 becomes "A" and state 5 becomes "Invalid".
  // The network index is written in full, although the same number reads back as 0 in the table
  // above.
  vcm::ToJson(vcm::ClientRedundancyState{7, 5, 5000000000ull}, out);
  EXPECT_EQ(Canonical(out),
            Canonical(L"{\"CurrentServer\":\"A\",\"ServerState\":\"Invalid\",\"NetworkIdx\":5000000000}"));
}

TEST(ClientRedundancyState, StoredRecordIsRegistered) {
  // Creating the value by its C++ type must give the same type id that the JSON below carries in
  // "type"; stored records are found again by that text.
  auto value = Storage::CreateValue<vcm::ClientRedundancyState>();
  ASSERT_TRUE(value);
  EXPECT_EQ(Utf8(value->GetTypeId()), "ClientRedundancyState");
  std::wstring key;
  // The "type" text selects the record class, "value" is handed to its reader, and "key" comes
  // back through the pointer.
  auto read = Storage::ReadValueFromJson(
      Json(L"{\"type\":\"ClientRedundancyState\",\"key\":\"k\",\"value\":{\"CurrentServer\":\"B\"}}"), &key);
  auto typed = Storage::CastValue<vcm::ClientRedundancyState>(read);
  // The cast has to be checked before Record() is called, because an empty result must not be
  // dereferenced.
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->Record().CurrentServer, 1u);
  EXPECT_EQ(Utf8(key), "k");
}

TEST(DeviceBoardInfo, JsonInFieldsJsonOut) {
  struct Row {
    const wchar_t* in;
    vcm::Kv514BoardType type;
    vcm::DectRegistrationMode mode;
    const wchar_t* out;
  };
  // A missing DectRegMode gives Unknown, while a text that matches no name, such as "direct",
  // gives Roaming. Type has None for both cases. Presence accepts the number 1 and is written back
  // as true.
  const Row rows[] = {
      {L"{}", vcm::Kv514BoardType::None, vcm::DectRegistrationMode::Unknown,
       L"{\"Serial\":\"\",\"Type\":\"None\",\"Presence\":false,\"FirmwareVersion\":\"\",\"RFPI\":\"\","
       L"\"DectRegMode\":\"Unknown\"}"},
      {L"{\"Serial\":\"s\",\"Type\":\"DECT\",\"Presence\":1,\"FirmwareVersion\":\"f\",\"RFPI\":\"r\","
       L"\"DectRegMode\":\"Direct\"}",
       vcm::Kv514BoardType::DECT, vcm::DectRegistrationMode::Direct,
       L"{\"Serial\":\"s\",\"Type\":\"DECT\",\"Presence\":true,\"FirmwareVersion\":\"f\",\"RFPI\":\"r\","
       L"\"DectRegMode\":\"Direct\"}"},
      {L"{\"Type\":\"dect\",\"DectRegMode\":\"direct\"}", vcm::Kv514BoardType::None,
       vcm::DectRegistrationMode::Roaming,
       L"{\"Serial\":\"\",\"Type\":\"None\",\"Presence\":false,\"FirmwareVersion\":\"\",\"RFPI\":\"\","
       L"\"DectRegMode\":\"Roaming\"}"},
  };
  for (const Row& row : rows) {
    vcm::DeviceBoardInfo info;
    EXPECT_TRUE(vcm::FromJson(info, Json(row.in)));
    EXPECT_EQ(info.type, row.type) << Utf8(row.in);
    EXPECT_EQ(info.dectRegMode, row.mode) << Utf8(row.in);
    JSON::Value out;
    vcm::ToJson(info, out);
    EXPECT_EQ(Canonical(out), Canonical(row.out)) << Utf8(row.in);
  }
}

TEST(Kv514MicBoardSpecific, Reader) {
  vcm::Kv514MicBoardSpecific board;
  // The two nines show whether the reader replaces the list or appends to it; appending would give
  // four entries.
  board.gpoList = {9, 9};
  EXPECT_TRUE(vcm::FromJson(board, Json(L"{\"GainAdjustingMode\":\"ZeroCrossingGainUpdate\",\"GpoList\":[1,2]}")));
  // Gain is absent from the JSON, so 5 is the reader's default.
  EXPECT_EQ(board.gain, 5);
  EXPECT_EQ(board.gainAdjustingMode, vcm::Kv514MicBoardGainAdjustingMode::ZeroCrossingGainUpdate);
  EXPECT_EQ(board.gpoList, (std::vector<uint32_t>{1, 2}));
  // The same board is read again without GpoList, which must empty the list rather than keep 1 and
  // 2. The unknown name "zero" falls back to ImmediateGainUpdate.
  EXPECT_TRUE(vcm::FromJson(board, Json(L"{\"Gain\":7,\"GainAdjustingMode\":\"zero\"}")));
  EXPECT_EQ(board.gain, 7);
  EXPECT_EQ(board.gainAdjustingMode, vcm::Kv514MicBoardGainAdjustingMode::ImmediateGainUpdate);
  EXPECT_TRUE(board.gpoList.empty());
}

TEST(ClientNames, LanguagesAndRedundancyNames) {
  EXPECT_EQ(Utf8(vcm::UiLanguageToStr(vcm::Ui::UiLanguage::ru_RU)), "ru");
  // A language without a code gives empty text, whereas the opposite direction reports an unknown
  // code as an empty optional.
  EXPECT_EQ(Utf8(vcm::UiLanguageToStr(vcm::Ui::UiLanguage(2))), "");
  EXPECT_EQ(vcm::StrToUiLanguage(std::wstring(L"en")), vcm::Ui::UiLanguage::en_US);
  EXPECT_FALSE(vcm::StrToUiLanguage(std::wstring(L"EN")).has_value());
  EXPECT_FALSE(vcm::StrToUiLanguage(std::nullopt).has_value());

  struct Row {
    const char* what;
    std::wstring got;
    const char* expected;
  };
  // Server ids outside the table are named "A", but modes and states outside theirs are named
  // "Invalid". The -1 converts to the largest uint32_t, so it tests the upper end of the range.
  const Row rows[] = {
      {"server 0", Redundancy::ServerIdToStr(0), "A"},
      {"server 1", Redundancy::ServerIdToStr(1), "B"},
      {"server 2", Redundancy::ServerIdToStr(2), "A"},
      {"server -1", Redundancy::ServerIdToStr(uint32_t(-1)), "A"},
      {"mode 2", Redundancy::OperationModeToStr(Redundancy::OperationMode(2)), "Redundancy"},
      {"mode 5", Redundancy::OperationModeToStr(Redundancy::OperationMode(5)), "Invalid"},
      {"state 1", Redundancy::ServerStateToStr(Redundancy::ServerState(1)), "Standby"},
      {"state 5", Redundancy::ServerStateToStr(Redundancy::ServerState(5)), "Invalid"},
      {"running 4", Redundancy::RunningStateToStr(Redundancy::RunningState(4)), "Failure"},
      {"running 7", Redundancy::RunningStateToStr(Redundancy::RunningState(7)), "Invalid"},
  };
  for (const Row& row : rows) EXPECT_EQ(Utf8(row.got), row.expected) << row.what;
  // Each reader has its own fallback: Offline for the mode, Inactive for the server state, Failure
  // for the running state.
  EXPECT_EQ(Redundancy::OperationModeFromStr(L"standalone"), Redundancy::OperationMode::Offline);
  EXPECT_EQ(Redundancy::OperationModeFromStr(L"Standalone"), Redundancy::OperationMode::Standalone);
  EXPECT_EQ(Redundancy::ServerStateFromStr(L"Invalid"), Redundancy::ServerState::Inactive);
  EXPECT_EQ(Redundancy::RunningStateFromStr(L"Failure"), Redundancy::RunningState::Failure);
  // Failure is also the fallback, so the line above cannot tell a match from a miss; Stopped can.
  EXPECT_EQ(Redundancy::RunningStateFromStr(L"Stopped"), Redundancy::RunningState::Stopped);
  EXPECT_EQ(Redundancy::RunningStateFromStr(L"stopped"), Redundancy::RunningState::Failure);
  // The lower-case "b" does not match and gives 0, the id of server A.
  EXPECT_EQ(Redundancy::StrToServerId(L"b"), 0u);
}

}  // namespace
