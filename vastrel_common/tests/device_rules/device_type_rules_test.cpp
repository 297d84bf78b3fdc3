// The rules that hang on the core device type: limits and counts of every
// type, the codec lists, and the correction of RTP receive settings with its
// notices.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JsonTestUtil.h"
#include "vastrel_common/json/DeviceTypeRules.h"

namespace {

namespace vcm = VastrelCommon;
using media::AudioCodecType;
using msg_test::Utf8;
using vcm::RtpParamsValidation;
using Class = vcm::Ui::Kv5xxDeviceClass;

// Types go in as plain numbers so that values past the table can be tried too. The rows run
// through 0 to 27 without a gap, then 28 (the first number past the end) and the largest 32-bit
// value, and both of these must give the same results as type 0. A new device type therefore needs
// its own row here, and the row for 28 has to move up.
TEST(DeviceTypeRules, LimitsAndCountsOfEveryType) {
  struct Row {
    uint32_t type;
    uint32_t minPacket, maxPacket, queue, gpi, gpo;
    std::vector<uint32_t> io;
  };
  // Shared by types 24 and 25. The lists are compared as vectors, so the order of the counts
  // matters as well as their values.
  const std::vector<uint32_t> many = {1, 2, 4, 6, 8, 16, 17, 24, 32};
  const Row rows[] = {
      {0, 1, 1, 9999, 0, 0, {}},        {1, 1, 1, 9999, 4, 4, {}},        {2, 1, 1, 9999, 4, 4, {}},
      {3, 10, 20, 9999, 0, 0, {1, 2}},  {4, 2, 20, 200, 4, 4, {}},        {5, 2, 20, 200, 0, 0, {}},
      {6, 2, 20, 200, 5, 4, {}},        {7, 2, 20, 200, 0, 0, {}},        {8, 2, 20, 200, 4, 4, {}},
      {9, 1, 1, 9999, 0, 0, {}},        {10, 1, 1, 9999, 0, 0, {}},       {11, 1, 1, 9999, 0, 0, {}},
      {12, 2, 20, 200, 4, 4, {}},       {13, 2, 20, 200, 1, 1, {}},       {14, 2, 20, 200, 4, 4, {}},
      {15, 2, 20, 200, 4, 4, {}},       {16, 2, 20, 200, 4, 4, {}},       {17, 2, 20, 200, 4, 4, {}},
      {18, 2, 20, 200, 0, 0, {}},       {19, 2, 20, 200, 4, 4, {}},       {20, 2, 20, 200, 4, 4, {}},
      {21, 2, 20, 200, 4, 4, {}},       {22, 1, 20, 9999, 0, 0, {16}},    {23, 1, 1, 9999, 0, 0, {}},
      {24, 1, 1, 9999, 0, 0, many},     {25, 1, 1, 9999, 0, 0, many},     {26, 1, 1, 9999, 0, 0, {}},
      {27, 1, 1000, 9999, 0, 0, {}},
      // Outside the table: as None.
      {28, 1, 1, 9999, 0, 0, {}},       {0xFFFFFFFF, 1, 1, 9999, 0, 0, {}},
  };
  for (const Row& row : rows) {
    // Names the type in a failure message, since the expectations below carry no text of their
    // own.
    SCOPED_TRACE(row.type);
    EXPECT_EQ(vcm::GetMinRtpAudioDataLength(row.type), row.minPacket);
    EXPECT_EQ(vcm::GetMaxRtpAudioDataLength(row.type), row.maxPacket);
    EXPECT_EQ(vcm::GetMaxRtpQueueLength(row.type), row.queue);
    EXPECT_EQ(vcm::GetGpiCount(row.type), row.gpi);
    EXPECT_EQ(vcm::GetGpoCount(row.type), row.gpo);
    EXPECT_EQ(vcm::GetAvailableIoCounts(row.type), row.io);
  }
}

TEST(DeviceTypeRules, PanelKindsAndServiceChannelOfEveryType) {
  struct Row {
    uint32_t type;
    bool kv522Like, channelsCount;
    uint32_t controlScreen;
    // -2 means that there is no slot. A control screen does not imply one: type 16 has control
    // screen 3 and still gives -2.
    int32_t slot;  // on the control screen
  };
  const Row rows[] = {
      {0, false, false, 0, -2},  {1, false, false, 0, -2},  {2, false, false, 0, -2},  {3, false, true, 0, -2},
      {4, false, false, 0, -2},  {5, true, false, 0, -2},   {6, false, false, 0, -2},  {7, true, false, 0, -2},
      {8, false, false, 0, -2},  {9, false, false, 0, -2},  {10, false, false, 0, -2}, {11, false, false, 0, -2},
      {12, true, false, 4, 8},   {13, true, false, 0, -2},  {14, true, false, 6, 12},  {15, true, false, 3, 14},
      {16, true, false, 3, -2},  {17, true, false, 4, 18},  {18, true, false, 6, 12},  {19, true, false, 4, 18},
      {20, true, false, 4, 18},  {21, true, false, 4, 12},  {22, false, true, 0, -2},  {23, false, false, 0, -2},
      {24, false, true, 0, -2},  {25, false, true, 0, -2},  {26, false, false, 0, -2}, {27, false, false, 0, -2},
      // Outside the table: as None.
      {28, false, false, 0, -2}, {0xFFFFFFFF, false, false, 0, -2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    EXPECT_EQ(vcm::IsKv522LikeDeviceType(row.type), row.kv522Like);
    EXPECT_EQ(vcm::CanSetChannelsCount(row.type), row.channelsCount);
    EXPECT_EQ(vcm::GetControlScreenIndex(row.type), row.controlScreen);
    // The slot is asked for on the row's own control screen, so the two columns belong together.
    // Type 21 is asked at screen 4 and gives 12; with another number in controlScreen the same row
    // could expect -2.
    EXPECT_EQ(vcm::GetServiceChannelSlot(row.type, int(row.controlScreen)), row.slot);
  }
  // Only KV542 looks at the screen: 4 and 9 have the slot, others none.
  for (int screen : {-1, 0, 3, 4, 5, 9, 10}) {
    EXPECT_EQ(vcm::GetServiceChannelSlot(21, screen), screen == 4 || screen == 9 ? 12 : -2) << screen;
    // Type 17 answers 18 even for screen -1, so the screen number is not range-checked for it.
    EXPECT_EQ(vcm::GetServiceChannelSlot(17, screen), 18) << screen;
    EXPECT_EQ(vcm::GetServiceChannelSlot(16, screen), -2) << screen;
  }
}

// The codec list depends on three inputs together. The KV511 emulator rows show the version steps:
// version 1 gives PCM16 alone, 2 adds the other three fixed and float PCM formats, 3 adds OPUS and
// 4 adds CompressedPCM. The type then narrows this, as SipProxy at 4 keeps only PCM16 and OPUS.
// The class can narrow it too: the same type 4 at version 4 has six codecs as Emulator and one as
// Hardware.
TEST(DeviceTypeRules, RtpCodecsByTypeVersionAndClass) {
  constexpr auto P16 = AudioCodecType::PCM16Fixed, P24 = AudioCodecType::PCM24Fixed,
                 P32 = AudioCodecType::PCM32Fixed, F32 = AudioCodecType::PCM32Float, OPUS = AudioCodecType::OPUS,
                 CPCM = AudioCodecType::CompressedPCM;
  struct Row {
    const char* what;
    uint32_t type, version;
    Class deviceClass;
    std::vector<AudioCodecType> codecs;
  };
  // PCM16Fixed comes first in each row, even for None at version 0, so the expected list is never
  // empty. Version 5 for ZONTRA gives the same six codecs as the full set at version 4.
  const Row rows[] = {
      {"KV511 emulator at 4", 4, 4, Class::Emulator, {P16, P24, P32, F32, OPUS, CPCM}},
      {"KV511 emulator at 1", 4, 1, Class::Emulator, {P16}},
      {"KV511 emulator at 2", 4, 2, Class::Emulator, {P16, P24, P32, F32}},
      {"KV511 emulator at 3", 4, 3, Class::Emulator, {P16, P24, P32, F32, OPUS}},
      {"KV511 hardware at 4", 4, 4, Class::Hardware, {P16}},
      {"SipProxy at 4", 22, 4, Class::Hardware, {P16, OPUS}},
      {"Virtual at 4", 25, 4, Class::Emulator, {P16}},
      {"DECT at 4", 26, 4, Class::Emulator, {P16}},
      {"KV514 at 4", 1, 4, Class::Hardware, {P16, P24, P32, F32, CPCM}},
      {"KV517 at 3", 2, 3, Class::Hardware, {P16, P24, P32, F32}},
      {"Desktop at 4", 3, 4, Class::Hardware, {P16, P24, P32, F32, OPUS}},
      {"Trunk at 4", 23, 4, Class::Hardware, {P16, P24, P32, F32, OPUS}},
      {"Ingest at 4", 24, 4, Class::Hardware, {P16, P24, P32, F32, OPUS, CPCM}},
      {"ZONTRA at 5", 27, 5, Class::Hardware, {P16, P24, P32, F32, OPUS, CPCM}},
      {"KV516 at 4", 9, 4, Class::Emulator, {P16, P24, P32, F32}},
      {"None at 0", 0, 0, Class::Hardware, {P16}},
  };
  for (const Row& row : rows) {
    // Vector equality makes the order part of the contract: the same codecs in another order fail.
    EXPECT_EQ(vcm::GetAvailableRtpCodecs(row.type, row.version, row.deviceClass), row.codecs) << row.what;
  }
}

// An empty result means that the length was accepted, and a filled one carries the nearest limit
// and the reason. The limits themselves are allowed: for type 21, both 2 and 20 come back
// uncorrected, while for type 4 length 1 becomes 2 and 25 becomes 20.
TEST(DeviceTypeRules, PacketLengthCorrection) {
  struct Row {
    const char* what;
    uint32_t length, type;
    bool corrected;
    // Read only where corrected is true; the zeros in the other rows are never compared.
    uint32_t expected, flags;
  };
  const Row rows[] = {
      {"panel 25", 25, 4, true, 20, RtpParamsValidation::PacketMoreThanMaximal},
      {"panel 1", 1, 4, true, 2, RtpParamsValidation::PacketLessThanMinimal},
      {"panel 10", 10, 4, false, 0, 0},
      {"panel 2 and 20 are inside", 2, 21, false, 0, 0},
      {"panel 20", 20, 21, false, 0, 0},
      {"desktop 5", 5, 3, true, 10, RtpParamsValidation::PacketLessThanMinimal},
      {"ZONTRA 1001", 1001, 27, true, 1000, RtpParamsValidation::PacketMoreThanMaximal},
      {"None 0", 0, 0, true, 1, RtpParamsValidation::PacketLessThanMinimal},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const auto result = vcm::ValidateRtpAudioDataLength(row.length, row.type);
    // ASSERT ends the whole test at the first wrong row, so later rows are not tried after a
    // mismatch here.
    ASSERT_EQ(result.has_value(), row.corrected);
    if (!result) continue;
    EXPECT_EQ(result->audioDataLength, row.expected);
    EXPECT_EQ(result->validation.flags, row.flags);
  }
}

// The delay is too short when it is below the packet length, and it then becomes five packet
// lengths: 20 gives 100. The maximum becomes ten packet lengths, capped by the type's queue
// length: 10 x 1000 gives 9999 for ZONTRA.
TEST(DeviceTypeRules, QueueCorrectionLooksAtTheIncomingValues) {
  struct Row {
    const char* what;
    uint32_t type, length, delay, delayMax;
    bool corrected;
    uint32_t expectedDelay, expectedMax, flags;
  };
  // Flags are judged on the values as they came in. In the ZONTRA row the maximum 2000 is below
  // the corrected delay 5000 but above the incoming 999, so flag 2 is not set. The limits are
  // inclusive: a maximum of 200 fits a queue of 200, and 201 does not. In the last row five times
  // 0x80000000 does not fit 32 bits; the delay must stop at 0xFFFFFFFF, where plain wrapping would
  // give 0x80000000 again.
  const Row rows[] = {
      {"panel: short delay and over the queue", 4, 20, 10, 300, true, 100, 200, 1 | 4},
      {"ZONTRA: 10 x 1000 capped by 9999", 27, 1000, 999, 2000, true, 5000, 9999, 1},
      {"max below delay", 4, 10, 50, 40, true, 50, 100, 2},
      {"both", 4, 20, 10, 5, true, 100, 200, 1 | 2},
      {"over the queue alone", 4, 10, 20, 201, true, 20, 200, 4},
      {"fits", 4, 20, 40, 200, false, 0, 0, 0},
      {"a huge length saturates", 0, 0x80000000, 1, 2, true, 0xFFFFFFFF, 9999, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Network::RtpQueueParams in;
    in.recvDelay = row.delay;
    in.recvDelayMax = row.delayMax;
    // The correction only concerns the two delays, so this pair must come out as it went in.
    in.stretchBufferParams = {Network::StretchBufferType::Soxr, L"args"};
    const auto result = vcm::ValidateRtpQueueParams(in, row.length, row.type);
    ASSERT_EQ(result.has_value(), row.corrected);
    if (!result) continue;
    EXPECT_EQ(result->queueParams.recvDelay, row.expectedDelay);
    EXPECT_EQ(result->queueParams.recvDelayMax, row.expectedMax);
    EXPECT_EQ(result->queueParams.stretchBufferParams, in.stretchBufferParams);
    EXPECT_EQ(result->validation.flags, row.flags);
  }
}

// The texts are joined with "; " in rising order of their flag values, whatever combination is
// set. Bit 8 has no text, so an empty text does not prove that all is well: IsOk looks at the
// flags, and flags 8 gives an empty text with IsOk false.
TEST(DeviceTypeRules, NoticeTexts) {
  struct Row {
    uint32_t flags;
    const char* text;
  };
  const Row rows[] = {
      {0, ""},
      {1, "Receive delay is less than rtp packet length"},
      {2, "Max receive delay is less than receive delay"},
      {4, "Max receive delay is more than rtp queue length"},
      {8, ""},
      {16, "Rtp packet length is less than minimal"},
      {32, "Rtp packet length is more than maximal"},
      {1 | 2 | 32,
       "Receive delay is less than rtp packet length; Max receive delay is less than receive delay; "
       "Rtp packet length is more than maximal"},
      {32 | 4 | 1, "Receive delay is less than rtp packet length; Max receive delay is more than rtp queue length; "
                   "Rtp packet length is more than maximal"},
  };
  for (const Row& row : rows) {
    RtpParamsValidation v{row.flags};
    EXPECT_EQ(Utf8(v.ToText()), row.text) << row.flags;
    EXPECT_EQ(v.IsOk(), row.flags == 0) << row.flags;
  }
}

TEST(DeviceTypeRules, DectClientState) {
  const std::pair<int32_t, int32_t> rows[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}, {255, 0}};
  // Only 0, 1 and 2 pass through unchanged; any other value tried, negative ones included, falls
  // back to 0.
  for (const auto& [in, out] : rows) EXPECT_EQ(vcm::NormalizeDectClientState(in), out) << in;
}

}  // namespace
