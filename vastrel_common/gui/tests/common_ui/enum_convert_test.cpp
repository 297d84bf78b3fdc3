/*
 * Checks how enumeration values become display texts and lists of items, and which product names
 * Helper gives, all without a translation installed. The conversions are reached both as free
 * functions and as methods of EnumConvert. Lists are split by two small helpers into numbers and
 * texts, so that order and wording can be compared separately.
 */
#include <gtest/gtest.h>

#include <QtCore/QVariantMap>

#include <vector>

#include "vastrel_common/gui/EnumConvert.h"
#include "vastrel_common/gui/Helper.h"

namespace {

using namespace VastrelCommon::Ui;

// Keeps the list order; an item without a "number" reads as 0.
std::vector<int> Numbers(const QVariantList& list) {
  std::vector<int> numbers;
  for (const QVariant& item : list) numbers.push_back(item.toMap().value(QStringLiteral("number")).toInt());
  return numbers;
}

QStringList Texts(const QVariantList& list) {
  QStringList texts;
  for (const QVariant& item : list) texts.append(item.toMap().value(QStringLiteral("string")).toString());
  return texts;
}

TEST(EnumConvert, DeviceTypeTexts) {
  EnumConvert convert;
  EXPECT_EQ(convert.deviceTypeToStr(DeviceType::Desktop), QStringLiteral("Abonent"));
  EXPECT_EQ(convert.deviceTypeToStr(DeviceType::KV513QR), QStringLiteral("KV-513 Belt Pack"));
  EXPECT_EQ(convert.deviceTypeToStr(DeviceType::Zontra), QStringLiteral("Zontra"));
  // The declared types run from 0 to 24, so 25 is the first value past the end and gives an empty
  // text.
  EXPECT_EQ(convert.deviceTypeToStr(static_cast<DeviceType>(25)), QString());
  EXPECT_EQ(DeviceTypeToStr(DeviceType::KV517), QStringLiteral("KV-517"));
}

TEST(EnumConvert, StreamingProtocolTextsAreNotTranslated) {
  EXPECT_EQ(StreamingProtocolToStr(StreamingProtocol::RtpOverUdp), QStringLiteral("UDP"));
  EXPECT_EQ(StreamingProtocolToStr(StreamingProtocol::RtpOverTcp), QStringLiteral("TCP"));
  EXPECT_EQ(StreamingProtocolToStr(static_cast<StreamingProtocol>(2)), QString());
}

TEST(EnumConvert, CachedListsFollowTheDeclarationOrder) {
  EnumConvert convert;
  // The outer parentheses are needed: without them the preprocessor would split the braced list at
  // its commas into further macro arguments.
  EXPECT_EQ(Numbers(convert.getAllLanguages()), (std::vector<int>{0, 1}));
  EXPECT_EQ(Texts(convert.getAllLanguages()), (QStringList{"English", "Russian"}));
  EXPECT_EQ(Numbers(convert.getAllNoiseReductionLevel()), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(Texts(convert.getAllNoiseReductionLevel()), (QStringList{"Low", "Moderate", "High", "VeryHigh"}));
  EXPECT_EQ(Texts(convert.getAllStreamingProtocols()), (QStringList{"UDP", "TCP"}));
  EXPECT_EQ(Texts(convert.getAllDectCtrlTypes()), (QStringList{"KV516", "KV516N", "KV516N2"}));
}

TEST(EnumConvert, DeviceTypesSortedByTextLeavingOutTheExcluded) {
  EnumConvert convert;
  // Sorting goes by text and not by value: Desktop, 2, leads because it reads "Abonent", and None,
  // 0, comes after the KV types.
  EXPECT_EQ(Numbers(convert.getDeviceTypesSortedExcept()),
            (std::vector<int>{2, 22, 20, 3, 4, 5, 6, 1, 7, 23, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0, 18, 19, 21, 24}));
  // Duplicates and values outside the enumeration in the list do no harm.
  EXPECT_EQ(Numbers(convert.getDeviceTypesSortedExcept({DeviceType::Desktop, DeviceType::None, DeviceType::Desktop,
                                                        static_cast<DeviceType>(77)})),
            (std::vector<int>{22, 20, 3, 4, 5, 6, 1, 7, 23, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 24}));
  const QVariantList declared = convert.getDeviceTypesExcept();
  // Stops the test on a wrong size, since front() and back() below need a list that is not empty.
  ASSERT_EQ(declared.size(), 25);
  EXPECT_EQ(Texts(declared).front(), QStringLiteral("None"));
  EXPECT_EQ(Texts(declared).back(), QStringLiteral("Zontra"));
}

TEST(Helper, ProductNamesWithoutATranslator) {
  // The two getters differ just in the case of their first letter, and so do the names they
  // return.
  Helper helper;
  EXPECT_EQ(helper.ProductName(), QStringLiteral("Vastrel"));
  EXPECT_EQ(helper.productName(), QStringLiteral("vastrel"));
  EXPECT_FALSE(helper.isPellago());
}

}  // namespace
