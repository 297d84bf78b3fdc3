/*
 * Exercises a two-way table between enumeration values and wide names. Each test builds a table
 * from value/name pairs, a map or alias lists, then queries it in both directions. Going from
 * value to name gives one name per value, while several names may lead back to the same value. The
 * copy test destroys its source before querying, because name lookups must rest on strings the
 * copy itself holds.
 */
#include "core/EnumNameTable.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// kMinus is there for the ordering check in Lookups: compared as unsigned, -1 would sort last
// instead of first.
enum class Color : int32_t { kNone = 0, kRed = 1, kGreen = 2, kBlue = 3, kMinus = -1 };
// kBig needs all 64 bits; cut to 32 it would become 0xFFFFFFFF and no longer compare equal.
enum class Wide : uint64_t { kZero = 0, kBig = 0xFFFFFFFFFFFFFFFFull };

TEST(EnumNameTable, Lookups) {
  const cmn::EnumNameTable<Color> table({{Color::kNone, L"None"}, {Color::kRed, L"Red"}, {Color::kMinus, L"Minus"}});
  EXPECT_EQ(table.GetName(Color::kRed), L"Red");
  // kBlue has no entry and the table has no default name, so the result is empty.
  EXPECT_EQ(table.GetName(Color::kBlue), L"");
  EXPECT_EQ(table.GetValue(L"Red"), Color::kRed);
  EXPECT_EQ(table.GetValue(L"red"), Color::kNone);  // names are case-sensitive
  EXPECT_EQ(table.GetValue(L"Nope", Color::kGreen), Color::kGreen);
  EXPECT_EQ(table.FindValue(L"Minus"), Color::kMinus);
  EXPECT_FALSE(table.FindValue(L"Nope").has_value());
  // An empty optional gives an empty result, just as an unknown name does.
  EXPECT_FALSE(table.FindOptional(std::optional<std::wstring>()).has_value());
  EXPECT_EQ(table.FindOptional(std::wstring(L"Red")), Color::kRed);
  Color c = Color::kNone;
  EXPECT_TRUE(table.TryGetValue(L"Red", &c));
  EXPECT_EQ(c, Color::kRed);
  // Ordered by the signed value.
  EXPECT_EQ(table.Names().begin()->first, Color::kMinus);
}

TEST(EnumNameTable, SharedNameKeepsTheLowerValue) {
  const cmn::EnumNameTable<Color> table({{Color::kBlue, L"Same"}, {Color::kRed, L"Same"}, {Color::kGreen, L"G"}});
  // kBlue (3) is listed before kRed (1), so the numeric value decides, not the position in the
  // list.
  EXPECT_EQ(table.GetValue(L"Same"), Color::kRed);
  EXPECT_EQ(table.GetName(Color::kBlue), L"Same");
}

TEST(EnumNameTable, DefaultNameAndWideValues) {
  const cmn::EnumNameTable<Wide> table({{Wide::kZero, L"Zero"}, {Wide::kBig, L"Big"}}, L"None");
  EXPECT_EQ(table.GetName(Wide(5)), L"None");
  EXPECT_EQ(table.GetValue(L"Big"), Wide::kBig);
}

TEST(EnumNameTable, CopiesAndMovesKeepWorkingLookups) {
  std::map<Color, std::wstring> names;
  // Long names live outside the string objects; short ones inside.
  names[Color::kRed] = L"A rather long name that does not fit a short string buffer";
  names[Color::kGreen] = L"G";
  // Held by pointer so that reset() can destroy it while the copies live on.
  auto original = std::make_unique<cmn::EnumNameTable<Color>>(std::move(names));
  cmn::EnumNameTable<Color> copy(*original);
  cmn::EnumNameTable<Color> assigned({{Color::kNone, L"x"}});
  assigned = *original;
  original.reset();
  for (const auto* t : {&copy, &assigned}) {
    EXPECT_EQ(t->GetValue(L"G"), Color::kGreen);
    EXPECT_EQ(t->GetValue(L"A rather long name that does not fit a short string buffer"), Color::kRed);
    // This round trip needs one name per value; an alias would come back as the first name.
    for (const auto& [view, value] : t->Values()) EXPECT_EQ(t->GetName(value), view);
  }
  cmn::EnumNameTable<Color> moved(std::move(copy));
  EXPECT_EQ(moved.GetValue(L"G"), Color::kGreen);
}

TEST(EnumNameTable, Aliases) {
  const auto table = cmn::EnumNameTable<Color>::WithAliases(
      {{Color::kRed, {L"Group"}}, {Color::kNone, {L"Abonent", L"GatewayChannel"}}});
  // The first name in an alias list is the one returned for the value; the others only work as
  // input.
  EXPECT_EQ(table.GetName(Color::kNone), L"Abonent");
  EXPECT_EQ(table.GetValue(L"GatewayChannel"), Color::kNone);
  EXPECT_EQ(table.GetValue(L"Abonent"), Color::kNone);
  EXPECT_EQ(table.GetValue(L"Group"), Color::kRed);
  EXPECT_EQ(table.AllNames(), (std::vector<std::wstring>{L"Abonent", L"GatewayChannel", L"Group"}));
  const cmn::EnumNameTable<Color> copy(table);
  EXPECT_EQ(copy.GetValue(L"GatewayChannel"), Color::kNone);
  // Values() counts names, not enumeration values: two values with three names give 3.
  EXPECT_EQ(copy.Values().size(), 3u);
}

}  // namespace
