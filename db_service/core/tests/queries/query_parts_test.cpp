// The parts of the queries that need no database: the slot text of a
// store value read back, slot words of request patterns and button counts,
// the pairing of member ids and titles, and the forms of bound parameters.

#include <gtest/gtest.h>

#include <soci/soci.h>

#include <optional>

#include "core/TextConv.h"
#include "db_service/core/ConnectionStatisticsExtractor.h"
#include "db_service/core/LogsQuery.h"
#include "db_service/core/SqlRows.h"
#include "json/JsonValue.h"
#include "vastrel_common/rest_api/IntercomSlotText.h"

namespace {

namespace vcm = VastrelCommon;
using Vastrel::Core::DeviceType;

// Checks the text and time conversions around the queries without a database, running inputs
// against exact results and broken inputs against the exact exception text. The slot words, LIKE
// patterns and word lists checked here are forms in which request filters reach the queries, so
// changing one of them changes which rows a request finds. Wide texts pass through Utf8 so that
// they can be compared with narrow ones and printed readably.
std::string Utf8(const std::wstring& text) { return cmn::WideToUtf8(text); }

vcm::IntercomSlot Slot(vcm::SlotType type, std::vector<int32_t> numbers) {
  vcm::IntercomSlot slot;
  slot.slotType = type;
  slot.slots = std::move(numbers);
  return slot;
}

// The three free-channel words must match whole and in their case; other text is split at each
// space and every piece read as a number. Leading digits are enough, so "12abc" gives 12, and a
// sign is accepted. An empty text gives no numbers, but an empty piece fails: "3  5" splits into
// 3, nothing and 5. The word "Slot" is refused with a message of its own, and 99999999999 does not
// fit a 32-bit number.
TEST(IntercomSlotText, ParseTable) {
  struct Row {
    const wchar_t* text;
    std::optional<vcm::IntercomSlot> slot;  // empty: the failure below
    const wchar_t* failure;
  };
  const Row rows[] = {
      {L"Temporary", Slot(vcm::SlotType::Temporary, {}), nullptr},
      {L"Permanent", Slot(vcm::SlotType::Permanent, {}), nullptr},
      {L"Invisible", Slot(vcm::SlotType::Invisible, {}), nullptr},
      {L"", Slot(vcm::SlotType::Slot, {}), nullptr},
      {L"3 5", Slot(vcm::SlotType::Slot, {3, 5}), nullptr},
      {L"12abc", Slot(vcm::SlotType::Slot, {12}), nullptr},
      {L"-4 +7", Slot(vcm::SlotType::Slot, {-4, 7}), nullptr},
      {L"Slot", std::nullopt, L"IntercomSlot: cannot deserialize string: Slot"},
      {L"3  5", std::nullopt, L"IntercomSlot: slot number deserialization: invalid argument: string ''"},
      {L"3 ", std::nullopt, L"IntercomSlot: slot number deserialization: invalid argument: string ''"},
      {L"temporary", std::nullopt, L"IntercomSlot: slot number deserialization: invalid argument: string 'temporary'"},
      {L"1 99999999999", std::nullopt,
       L"IntercomSlot: slot number deserialization: out of range: string '99999999999'"},
  };
  for (const Row& row : rows) {
    if (row.slot) {
      EXPECT_EQ(vcm::ParseIntercomSlot(row.text), *row.slot) << Utf8(row.text);
      continue;
    }
    try {
      vcm::ParseIntercomSlot(row.text);
      ADD_FAILURE() << "no failure for '" << Utf8(row.text) << "'";
    } catch (const vcm::IntercomSlotDeserializationException& e) {
      EXPECT_EQ(Utf8(e.Message()), Utf8(row.failure));
      // The exception offers its text both wide and narrow, and the two must agree.
      EXPECT_EQ(std::string(e.what()), Utf8(row.failure));
    }
  }
}

// A free-channel type wins over a button given with it, as the Invisible row shows. A button's
// slot number is the page times the type's button count plus the button's number: KV530 has 18, so
// page 1, button 3 gives 1 * 18 + 3 = 21. KV542 gives 2 * 40 + 1 = 81. With the count 0 of KV513
// the page drops out and 1 is left. Desktop gives 0 although its count is 20.
TEST(SlotPatterns, SlotWordsAndButtonCounts) {
  using DbService::RestApi::SlotButton;
  using DbService::RestApi::SlotPattern;
  struct Row {
    SlotPattern pattern;
    const wchar_t* word;
  };
  const Row rows[] = {
      {{vcm::FreeChannelSlotType::Temporary, std::nullopt}, L"Temporary"},
      {{vcm::FreeChannelSlotType::Invisible, SlotButton{DeviceType::KV530, 1, 3}}, L"Invisible"},
      {{std::nullopt, SlotButton{DeviceType::KV530, 1, 3}}, L"21/KV530"},
      {{std::nullopt, SlotButton{DeviceType::KV522, 0, 5}}, L"5/KV522"},
      {{std::nullopt, SlotButton{DeviceType::KV542, 2, 1}}, L"81/KV542"},
      {{std::nullopt, SlotButton{DeviceType::KV513, 2, 1}}, L"1/KV513"},  // a panel with slots and no buttons
      {{std::nullopt, SlotButton{DeviceType::Desktop, 2, 1}}, L"0/Desktop"},  // no panel with slots
      {{std::nullopt, std::nullopt}, L""},
  };
  for (const Row& row : rows) EXPECT_EQ(Utf8(SlotPattern::ToSlotText(row.pattern)), Utf8(row.word));

  // These counts feed the slot numbers above: a changed count shifts every button from page 1 on,
  // and the words would no longer name the same slots.
  const std::pair<DeviceType, uint32_t> counts[] = {
      {DeviceType::Desktop, 20}, {DeviceType::KV511, 2},  {DeviceType::KV512, 2},   {DeviceType::KV515, 2},
      {DeviceType::KV513QR, 4},  {DeviceType::KV516N, 4}, {DeviceType::KV516N2, 4}, {DeviceType::KV518, 8},
      {DeviceType::KV522, 12},   {DeviceType::KV526, 14}, {DeviceType::KV526Z, 14}, {DeviceType::KV530, 18},
      {DeviceType::KV534, 26},   {DeviceType::KV550, 38}, {DeviceType::KV550W, 38}, {DeviceType::KV542, 40},
      {DeviceType::KV513, 0},    {DeviceType::KV520, 0},  {DeviceType::KV514, 0},   {DeviceType::None, 0},
  };
  for (const auto& [type, count] : counts) {
    EXPECT_EQ(DbService::RestApi::ButtonCount(type), count) << Utf8(Vastrel::Core::DeviceTypeToStr(type));
  }
}

TEST(AbonentInfo, IdsAndTitlesPairUp) {
  using Extractor = DbService::SqlBasedConnectionsStatisticsExtractor;
  // The comma inside a title must not split it, and the empty pair keeps its place so that later
  // titles stay with their ids.
  const SystemLogEvents::RestApi::IdTitleList three = {{L"a", L"A, first"}, {L"", L""}, {L"c", L"C"}};
  EXPECT_EQ(Extractor::ParseAbonentInfo(LR"(["a", "", "c"])", LR"(["A, first", "", "C"])"), three);
  // Two empty texts mean no abonents and are not taken for broken JSON.
  EXPECT_TRUE(Extractor::ParseAbonentInfo(L"", L"").empty());
  struct Row {
    const wchar_t* ids;
    const wchar_t* titles;
  };
  // Unequal counts, a text that is not JSON and an id that is a number all end in the same
  // message, which quotes both inputs.
  const Row failures[] = {{LR"(["a", "b"])", LR"(["A"])"}, {LR"(["a"])", L"not json"}, {LR"([1])", LR"(["A"])"}};
  for (const Row& row : failures) {
    try {
      Extractor::ParseAbonentInfo(row.ids, row.titles);
      ADD_FAILURE() << Utf8(row.ids);
    } catch (const DbService::RowCastException& e) {
      EXPECT_EQ(std::string(e.what()), "Count of ids doesnt equal to count of titles upon parsing abonent info. Ids: " +
                                           Utf8(row.ids) + "; Titles: " + Utf8(row.titles));
    }
  }
}

TEST(BoundParameters, PatternsListsAndTimes) {
  namespace Sql = DbService::Sql;
  // The underscore is passed on unescaped and so stays a LIKE wildcard for one character.
  EXPECT_EQ(DbService::ToLikePattern(L"a_c"), "%a_c%");
  // An empty text gives no pattern at all rather than "%%", which a NULL column would not match.
  EXPECT_EQ(Sql::ToOptionalLikePattern(L""), std::nullopt);
  EXPECT_EQ(Sql::ToOptionalLikePattern(std::nullopt), std::nullopt);
  EXPECT_EQ(Sql::ToOptionalLikePattern(L"ü"), "%\xC3\xBC%");
  EXPECT_EQ(Sql::JoinWords(std::vector<std::wstring>{L"login", L"logout"}), "login logout");
  EXPECT_EQ(Sql::JoinWords(std::vector<std::wstring>{}), std::nullopt);

  // A default-constructed session has no connection; that is enough here, since the setters are
  // only asked to fill in the values to bind.
  soci::session unconnected;
  DbService::Sql::LogsParameters parameters(unconnected);
  parameters.SetVariableTypes(std::vector<std::wstring>{L"GPI", L"DeviceMicGain", L"GPO", L"GPI1"});
  // GPI and GPO gain a percent sign and match by prefix, while GPI1 and DeviceMicGain stay whole
  // names.
  EXPECT_EQ(parameters.VariableTypes, "GPI% DeviceMicGain GPO% GPI1");
  parameters.SetInternalEvents(true);
  EXPECT_EQ(parameters.InternalEvents, 't');

  UnpackedValue value;
  value.year = 2025;
  value.month = 3;
  value.day = 2;
  value.hour = 4;
  value.minute = 36;
  value.second = 55;
  value.milliseconds = 250;
  const std::tm tm = Sql::ToTm(value);
  // std::tm counts years from 1900 and months from 0, so 2025 becomes 125 and March becomes 2.
  EXPECT_EQ(tm.tm_year, 125);
  EXPECT_EQ(tm.tm_mon, 2);
  // std::tm has no field for milliseconds, so the 250 do not survive ToTm and must be cleared
  // before the way back is compared.
  value.milliseconds = 0;
  EXPECT_EQ(Sql::FromTm(tm), value);
  const std::tm start = Sql::DefaultIntervalStart();
  // Year 0 of std::tm is 1900, while days of the month count from 1.
  EXPECT_EQ(start.tm_year, 0);
  EXPECT_EQ(start.tm_mday, 1);
}

}  // namespace
