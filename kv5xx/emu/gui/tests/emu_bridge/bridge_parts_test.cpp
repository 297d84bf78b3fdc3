// The pieces of the emulator bridge that need no brain: the DECT control
// data bytes with the id text read as a number, and the audio device choice.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "kv5xx/emu/gui/AudioDeviceChoice.h"
#include "kv5xx/emu/gui/DectClientData.h"

namespace {

using Kv5xx::MakeDectClientData;
using Kv5xx::ParseDectId;
using Bytes = std::vector<uint8_t>;

TEST(DectId, ReadAsAHexadecimalNumberKeepingItsLow40Bits) {
  const struct {
    const char* text;
    std::optional<uint64_t> value;
  } rows[] = {
      {"", 0},
      {"0", 0},
      {"1A2B3C4D5E", 0x1A2B3C4D5Eull},
      {"1a2b3c4d5e", 0x1A2B3C4D5Eull},
      {"ff", 0xFF},
      // Longer: the low 40 bits, also beyond 64 bits.
      {"991A2B3C4D5E", 0x1A2B3C4D5Eull},
      {"FFFFFFFFFFFFFFFFFFFF0000000001", 1},
      // Not a hexadecimal number.
      {"0x12", std::nullopt},
      {"12G", std::nullopt},
      {" 12", std::nullopt},
      {"-1", std::nullopt},
      {"١٢", std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ParseDectId(QString::fromUtf8(row.text)), row.value) << row.text;
  }
}

TEST(DectClientData, NineBytesInTheFrontPanelsOrder) {
  const auto data = MakeDectClientData(5, 2, 1, 0, 0x1A2B3C4D5Eull);
  EXPECT_EQ(Bytes(std::begin(data.bytes), std::end(data.bytes)), (Bytes{5, 0x22, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0, 0}));
  // Only the low bytes of parameter and user value; board 3, controller 3.
  const auto high = MakeDectClientData(0x105, 3, 3, 0x2FE, 0);
  EXPECT_EQ(Bytes(std::begin(high.bytes), std::end(high.bytes)), (Bytes{5, 0x34, 0, 0, 0, 0, 0, 0xFE, 0}));
}

TEST(AudioDeviceChoice, SubstringElseFirstElseNothing) {
  using media::AudioDeviceRef;
  const std::vector<AudioDeviceRef> list = {
      {L"Default", media::AudioDeviceType::Capture, media::AudioDriverType::Platform},
      {L"tonein", media::AudioDeviceType::Capture, media::AudioDriverType::Platform},
      {L"tonein16", media::AudioDeviceType::Capture, media::AudioDriverType::Platform},
  };
  const struct {
    const wchar_t* name;
    const wchar_t* chosen;
  } rows[] = {
      {L"tonein", L"tonein"}, {L"in16", L"tonein16"}, {L"e", L"Default"}, {L"missing", L"Default"},
      {L"", L"Default"},      {L"TONEIN", L"Default"},
  };
  for (const auto& row : rows) {
    const auto chosen = Kv5xx::selectAudioDevice(list, row.name);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->name, row.chosen) << QString::fromWCharArray(row.name).toStdString();
  }
  EXPECT_FALSE(Kv5xx::selectAudioDevice({}, L"tonein").has_value());
  EXPECT_FALSE(Kv5xx::selectAudioDevice({}, L"").has_value());

  const QVariantList names = Kv5xx::AudioDeviceNames(list);
  ASSERT_EQ(names.size(), 3);
  EXPECT_EQ(names[2].toMap(), (QVariantMap{{"string", "tonein16"}}));
  EXPECT_TRUE(Kv5xx::AudioDeviceNames({}).isEmpty());
}

}  // namespace
