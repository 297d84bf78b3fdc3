#include <gtest/gtest.h>

#include <QtCore/QVariant>

#include "vastrel_common/gui/EnumValueMaps.h"

namespace {

using namespace VastrelCommon::Ui;

TEST(DeviceTypeMap, EveryPairConvertsBothWays) {
  // (core, UI) as the stored records and the views number them.
  const std::pair<uint32_t, int> pairs[] = {
      {0, 0},   {1, 1},   {3, 2},   {4, 3},   {5, 4},   {6, 5},   {7, 6},   {8, 7},   {12, 8},
      {13, 9},  {14, 10}, {15, 11}, {16, 12}, {17, 13}, {18, 14}, {21, 15}, {19, 16}, {20, 17},
      {22, 18}, {23, 19}, {24, 20}, {25, 21}, {26, 22}, {2, 23},  {27, 24}};
  for (const auto& [core, ui] : pairs) {
    EXPECT_EQ(ToCoreDeviceType(static_cast<DeviceType>(ui)), core) << "UI " << ui;
    EXPECT_EQ(ToUiDeviceType(core), static_cast<DeviceType>(ui)) << "core " << core;
  }
  EXPECT_EQ(ToCoreDeviceType(DeviceType::KV517), 2u);
  EXPECT_EQ(ToUiDeviceType(2), DeviceType::KV517);
}

TEST(DeviceTypeMap, UnknownValuesTakeTheDefaults) {
  // The DECT controller models 9, 10 and 11 have no UI device type.
  for (uint32_t core : {9u, 10u, 11u, 28u, 0xFFFFFFFFu}) {
    EXPECT_EQ(ToUiDeviceType(core), DeviceType::None) << "core " << core;
  }
  for (int ui : {-1, 25, 1000}) {
    EXPECT_EQ(ToCoreDeviceType(static_cast<DeviceType>(ui)), 0u) << "UI " << ui;
  }
}

TEST(ValueMaps, OtherTablesAndTheirFallbacks) {
  EXPECT_EQ(ToUiLanguage(1), UiLanguage::ru_RU);
  EXPECT_EQ(ToUiLanguage(0), UiLanguage::en_US);
  EXPECT_EQ(ToUiLanguage(7), UiLanguage::en_US);
  EXPECT_EQ(ToCoreLanguage(UiLanguage::ru_RU), 1u);

  EXPECT_EQ(ToUiStreamingProtocol(1), StreamingProtocol::RtpOverTcp);
  EXPECT_EQ(ToUiStreamingProtocol(5), StreamingProtocol::RtpOverUdp);
  EXPECT_EQ(ToCoreStreamingProtocol(StreamingProtocol::RtpOverTcp), 1);

  EXPECT_EQ(ToUiNoiseReductionLevel(3), NoiseReductionLevel::VeryHigh);
  EXPECT_EQ(ToUiNoiseReductionLevel(-1), NoiseReductionLevel::Low);
  EXPECT_EQ(ToCoreNoiseReductionLevel(NoiseReductionLevel::High), 2);

  EXPECT_EQ(ToUiDectCtrlType(2), DectCtrlType::DECT_516N2);
  EXPECT_EQ(ToUiDectCtrlType(3), DectCtrlType::DECT_516);
  EXPECT_EQ(ToCoreDectCtrlType(static_cast<DectCtrlType>(9)), 0u);

  EXPECT_EQ(ToUiKv514BoardType(6), Kv514BoardType::MIC);
  EXPECT_EQ(ToUiKv514BoardType(7), Kv514BoardType::None);
  EXPECT_EQ(ToCoreKv514BoardType(Kv514BoardType::Dante_Ex), 4u);
}

TEST(EnumValueMap, FirstPairPerCoreValueWinsAndLargestCoreValueGoesBack) {
  enum class Ui : int { A = 0, B = 1, C = 2 };
  const EnumValueMap<int, Ui> map({{-1, Ui::A}, {5, Ui::B}, {5, Ui::C}, {0, Ui::A}, {3, Ui::B}}, 7, Ui::C);
  EXPECT_EQ(map.ToUi(5), Ui::B);   // the repeat of core 5 is dropped
  EXPECT_EQ(map.ToCore(Ui::A), 0);  // -1 and 0 name A: the larger core value
  EXPECT_EQ(map.ToCore(Ui::B), 5);
  EXPECT_EQ(map.ToCore(Ui::C), 7);  // only in the dropped pair: the fallback
  EXPECT_EQ(map.ToUi(4), Ui::C);
}

TEST(UiEnums, AVariantConvertsToTheKeyName) {
  EXPECT_EQ(QVariant::fromValue(UiLanguage::ru_RU).toString(), QStringLiteral("ru_RU"));
  EXPECT_EQ(QVariant::fromValue(DeviceType::KV530).toString(), QStringLiteral("KV530"));
}

}  // namespace
