// The lists with roles: every fixed list with its numbers and roles, the
// device types sorted by text with the message set's names as roles, the
// texts from the converters in both languages, and the cached lists kept
// across a language switch.
#include <gtest/gtest.h>

#include <QtCore/QMetaMethod>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <map>
#include <memory>
#include <vector>

#include "Russian.h"
#include "vastrel_common/gui/EnumConvert.h"
#include "vastrel_common/gui/EnumTranslator.h"

namespace {

using common_ui_test::Russian;
using VastrelCommon::Ui::DeviceType;
using VastrelCommon::Ui::EFreeChannelSlotType;
using VastrelCommon::Ui::EnumTranslator;

// Reads the lists that EnumTranslator hands out, in which each item is a variant map with a
// number, a text under "string" and a role. Two helpers pull one column out of such a list, so the
// tests compare whole columns and thereby their order too. Texts are compared with what the
// converter functions return, while numbers and roles are literal. The language tests depend on
// when the Russian catalogue object is created relative to the translator and to the calls.
std::vector<int> Numbers(const QVariantList& items) {
  std::vector<int> numbers;
  for (const QVariant& item : items) numbers.push_back(item.toMap().value(QStringLiteral("number")).toInt());
  return numbers;
}

// A missing key reads as an invalid variant and therefore as an empty text, so an absent role and
// an empty one look the same here.
QStringList Field(const QVariantList& items, const char* key) {
  QStringList values;
  for (const QVariant& item : items) values.append(item.toMap().value(QLatin1String(key)).toString());
  return values;
}

TEST(EnumTranslator, FixedListsWithTheirRoles) {
  const EnumTranslator translator;
  struct Row {
    const char* name;
    QVariantList list;
    std::vector<int> numbers;
    QStringList roles;
  };
  // An empty exception list yields all three slot types. The combined variables jump from 13 to 17
  // and from 17 to 21, and stop at 28; 17 is present but has an empty role. The audit list ends at
  // 9 and so leaves out NotAuditEvent, which is 10.
  const Row rows[] = {
      {"commutation", translator.getAllIntercomCommutationType(), {0, 1}, {"Admin", "Intercom"}},
      {"slot types",
       translator.getFreeChannelSlotTypesExcept({}),
       {0, 1, 2},
       {"Permanent", "Temporary", "Invisible"}},
      {"slot types but Invisible",
       translator.getFreeChannelSlotTypesExcept({EFreeChannelSlotType::Invisible}),
       {0, 1},
       {"Permanent", "Temporary"}},
      {"combined variables",
       translator.getAllCombinedVariableType(),
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 17, 21, 22, 23, 24, 25, 26, 27, 28},
       {"DeviceEnabled",
        "DeviceTitle",
        "DeviceConnectionState",
        "DeviceType",
        "DeviceMicGain",
        "DeviceSpeakerGain",
        "DeviceHeadsetMicGain",
        "DeviceHeadsetSpeakerGain",
        "GPI",
        "GPO",
        "DeviceLifetime",
        "AbonentEnabled",
        "AbonentTitle",
        "AbonentLifetime",
        "",
        "InConnectionAbonentConnectState",
        "InConnectionAbonentOperationMode",
        "InConnectionAbonentRole",
        "InConnectionAbonentSlot",
        "InConnectionAbonentLifetime",
        "InConnectionAbonentPartnerName",
        "InConnectionChannelMicGain",
        "InConnectionChannelSpeakerGain"}},
      {"audit actions",
       translator.getAllAuditActionsType(),
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
       {"login", "logout", "user_creation", "user_deletion", "user_role_change", "user_name_change",
        "user_password_change", "user_password_reset", "abonent_enable_db_logging", "login_doppelganger_kv5xx"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Numbers(row.list), row.numbers);
    EXPECT_EQ(Field(row.list, "role"), row.roles);
  }
  // The texts are the converters', also for a value without a role.
  const QVariantMap autoMute = translator.getAllCombinedVariableType().at(14).toMap();
  // Index 14 holds number 17 because 14 to 16 are not in the list. The expected text comes from
  // the converter, so the check does not depend on its wording.
  EXPECT_EQ(autoMute.value(QStringLiteral("string")).toString(),
            VastrelCommon::Ui::CombinedTypeToStr(VastrelCommon::Ui::CombinedVariableType(17)));
  EXPECT_EQ(Field(translator.getFreeChannelSlotTypesExcept({}), "string").front(),
            VastrelCommon::Ui::FreeChannelTypeToStr(EFreeChannelSlotType::Permanent));
  // Excluding all three types leaves nothing, and the 9, which matches no slot type, must not
  // disturb that.
  EXPECT_TRUE(translator.getFreeChannelSlotTypesExcept(
                            {EFreeChannelSlotType::Permanent, EFreeChannelSlotType::Temporary,
                             EFreeChannelSlotType::Invisible, static_cast<EFreeChannelSlotType>(9)})
                  .isEmpty());
}

TEST(EnumTranslator, DeviceTypesSortedWithTheMessageSetsNames) {
  // Keyed by number because the list is ordered by text, which differs between languages. The
  // roles equal the enumerator names except for 24, where the key is Zontra and the role is
  // "ZONTRA".
  const std::map<int, QString> roles = {
      {0, "None"},     {1, "KV514"},   {2, "Desktop"},  {3, "KV511"},     {4, "KV512"},  {5, "KV513"},
      {6, "KV513QR"},  {7, "KV515"},   {8, "KV518"},    {9, "KV520"},     {10, "KV522"}, {11, "KV526"},
      {12, "KV526Z"},  {13, "KV530"},  {14, "KV534"},   {15, "KV542"},    {16, "KV550"}, {17, "KV550W"},
      {18, "SipProxy"}, {19, "Trunk"}, {20, "Ingest"},  {21, "Virtual"},  {22, "DECT"},  {23, "KV517"},
      {24, "ZONTRA"}};
  // One object serves both passes, so its device texts must match the converter in whichever
  // language is active at the time of the call.
  const EnumTranslator translator;
  for (const bool russian : {false, true}) {
    SCOPED_TRACE(russian ? "ru" : "en");
    // Declared inside the loop so that the catalogue exists until the end of its pass, through
    // both the list call and the converter calls.
    std::unique_ptr<Russian> catalogue;
    if (russian) {
      catalogue = std::make_unique<Russian>();
      ASSERT_TRUE(catalogue->loaded());
    }
    const QVariantList all = translator.getDeviceTypesSortedExcept();
    // Together with the role lookup this pins the size: roles.at throws for a number outside 0 to
    // 24, which also fails the test.
    ASSERT_EQ(all.size(), 25);
    for (int i = 0; i < all.size(); ++i) {
      const QVariantMap item = all.at(i).toMap();
      const int number = item.value(QStringLiteral("number")).toInt();
      EXPECT_EQ(item.value(QStringLiteral("role")).toString(), roles.at(number)) << number;
      EXPECT_EQ(item.value(QStringLiteral("string")).toString(),
                VastrelCommon::Ui::DeviceTypeToStr(static_cast<DeviceType>(number)));
      if (i > 0) {
        // Compares neighbours in lower case, so "a" and "B" sort by letter and not by case. Equal
        // texts may stand in either order.
        EXPECT_LE(all.at(i - 1).toMap().value(QStringLiteral("string")).toString().toLower(),
                  item.value(QStringLiteral("string")).toString().toLower());
      }
    }
  }
  // Two of the 25 types are excluded, which leaves 23.
  const QVariantList some = translator.getDeviceTypesSortedExcept({DeviceType::None, DeviceType::Virtual});
  EXPECT_EQ(some.size(), 23);
  for (int number : Numbers(some)) EXPECT_TRUE(number != 0 && number != 21) << number;
}

TEST(EnumTranslator, CachedListsKeepTheirTextsAcrossALanguageSwitch) {
  // Has to be created, and its texts read, before the catalogue is loaded; otherwise there is no
  // English text to keep.
  const EnumTranslator english;
  const QStringList before = Field(english.getAllAuditActionsType(), "string");
  const Russian russian;
  // Without this check a catalogue that failed to load would let the next comparison pass without
  // any switch having happened.
  ASSERT_TRUE(russian.loaded());
  EXPECT_EQ(Field(english.getAllAuditActionsType(), "string"), before);
  // A translator created after the switch picks up the new language, so the kept texts belong to
  // the object and are not shared between objects.
  const EnumTranslator translated;
  EXPECT_NE(Field(translated.getAllAuditActionsType(), "string"), before);
  // Roles are the same in both languages, so they can serve as stable keys where the texts cannot.
  EXPECT_EQ(Field(translated.getAllAuditActionsType(), "role"), Field(english.getAllAuditActionsType(), "role"));
}

TEST(EnumTranslator, MetaObjectOffersTheSixMethods) {
  // The last name appears twice because Qt's meta-object compiler lists a method with a default
  // argument once more in its shorter form. The order is the order of declaration.
  const char* const expected[] = {"getAllIntercomCommutationType", "getAllCombinedVariableType",
                                  "getAllAuditActionsType",        "getFreeChannelSlotTypesExcept",
                                  "getDeviceTypesSortedExcept",    "getDeviceTypesSortedExcept"};
  const QMetaObject& meta = EnumTranslator::staticMetaObject;
  EXPECT_STREQ(meta.className(), "VastrelCommon::Ui::EnumTranslator");
  // methodOffset skips the methods inherited from base classes, so only the class's own are
  // counted. The assertion also keeps the loop below within range.
  ASSERT_EQ(meta.methodCount() - meta.methodOffset(), int(std::size(expected)));
  for (int i = 0; i < int(std::size(expected)); ++i) {
    EXPECT_EQ(meta.method(meta.methodOffset() + i).name(), QByteArray(expected[i])) << i;
  }
}

}  // namespace
