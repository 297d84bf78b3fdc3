// The device-type rules as the views ask them: every UI device type against
// the rules' answers, the receive delays, the codec lists by version and
// class, and the methods called through the meta-object as QML calls them.
#include <gtest/gtest.h>

#include <QtCore/QMetaMethod>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <vector>

#include "Russian.h"
#include "vastrel_common/gui/EnumConvert.h"
#include "vastrel_common/gui/Validator.h"

namespace {

using common_ui_test::Russian;
using common_ui_test::U;
using VastrelCommon::Ui::AudioCodecType;
using VastrelCommon::Ui::DeviceType;
using VastrelCommon::Ui::Kv5xxDeviceClass;
using VastrelCommon::Ui::RtpPayloadProtocolVersion;
using VastrelCommon::Ui::Validator;

// Pulls the "number" of each item in list order, so a comparison covers order as well as content.
// An item without that key, or one that is no map, reads as 0 rather than failing here.
std::vector<int> Numbers(const QVariantList& items) {
  std::vector<int> numbers;
  for (const QVariant& item : items) numbers.push_back(item.toMap().value(QStringLiteral("number")).toInt());
  return numbers;
}

// The counterpart of Numbers for the display text. A missing key reads as an empty string, so the
// texts alone do not tell an item without a text from one whose text is empty; comparing the
// numbers as well covers that.
QStringList Texts(const QVariantList& items) {
  QStringList texts;
  for (const QVariant& item : items) texts.append(item.toMap().value(QStringLiteral("string")).toString());
  return texts;
}

// Holds one row of expected answers per device type and puts each type through all the type
// questions. Two relations run through the rows: a type that is kv522Like is also kv5xx, and a
// type has channel counts to offer exactly when canSetChannelsCount is true. A new row should keep
// both.
TEST(Validator, AnswersOfEveryDeviceType) {
  struct Row {
    DeviceType type;
    bool kv5xx, kv522Like, gateway, channelsCount, service;
    uint32_t controlScreen;
    int32_t slot;  // on the control screen
    QStringList io;
  };
  // QStringList compares element by element, so these counts must stand in the order the method
  // returns them, by value and not by text: "8" comes before "16". Ingest and Virtual share the
  // list.
  const QStringList many = {"1", "2", "4", "6", "8", "16", "17", "24", "32"};
  // The slot column is the answer for the control screen of the same row, so the two belong
  // together. A control screen other than 0 does not imply a slot: KV526 and KV526Z both have
  // screen 3, but the first answers 14 and the second -2.
  const Row rows[] = {
      {DeviceType::None, false, false, false, false, false, 0, -2, {}},
      {DeviceType::KV514, false, false, true, false, false, 0, -2, {}},
      {DeviceType::Desktop, false, false, false, true, false, 0, -2, {"1", "2"}},
      {DeviceType::KV511, true, false, false, false, false, 0, -2, {}},
      {DeviceType::KV512, true, true, false, false, false, 0, -2, {}},
      {DeviceType::KV513, true, false, false, false, false, 0, -2, {}},
      {DeviceType::KV513QR, true, true, false, false, false, 0, -2, {}},
      {DeviceType::KV515, true, false, false, false, false, 0, -2, {}},
      {DeviceType::KV518, true, true, false, false, false, 4, 8, {}},
      {DeviceType::KV520, true, true, false, false, false, 0, -2, {}},
      {DeviceType::KV522, true, true, false, false, false, 6, 12, {}},
      {DeviceType::KV526, true, true, false, false, false, 3, 14, {}},
      {DeviceType::KV526Z, true, true, false, false, false, 3, -2, {}},
      {DeviceType::KV530, true, true, false, false, false, 4, 18, {}},
      {DeviceType::KV534, true, true, false, false, false, 6, 12, {}},
      {DeviceType::KV542, true, true, false, false, false, 4, 12, {}},
      {DeviceType::KV550, true, true, false, false, false, 4, 18, {}},
      {DeviceType::KV550W, true, true, false, false, false, 4, 18, {}},
      {DeviceType::SipProxy, false, false, false, true, false, 0, -2, {"16"}},
      {DeviceType::Trunk, false, false, false, false, false, 0, -2, {}},
      {DeviceType::Ingest, false, false, false, true, false, 0, -2, many},
      {DeviceType::Virtual, false, false, false, true, false, 0, -2, many},
      {DeviceType::DECT, false, false, false, false, false, 0, -2, {}},
      {DeviceType::KV517, false, false, true, false, false, 0, -2, {}},
      {DeviceType::Zontra, false, false, false, false, true, 0, -2, {}},
      // Outside the enumeration: as None.
      {static_cast<DeviceType>(99), false, false, false, false, false, 0, -2, {}},
      {static_cast<DeviceType>(-1), false, false, false, false, false, 0, -2, {}},
  };
  // One const object serves all rows, because the methods asked here are const and no answer
  // depends on an earlier call.
  const Validator validator;
  for (const Row& row : rows) {
    // Adds the type as a number to each failure message inside the loop. The cast also gives a
    // readable value for 99 and -1, which have no enumerator.
    SCOPED_TRACE(static_cast<int>(row.type));
    EXPECT_EQ(validator.isDeviceTypeKv5xx(row.type), row.kv5xx);
    EXPECT_EQ(validator.isDeviceTypeKv522Like(row.type), row.kv522Like);
    EXPECT_EQ(validator.isGatewayDevice(row.type), row.gateway);
    EXPECT_EQ(validator.canSetChannelsCount(row.type), row.channelsCount);
    EXPECT_EQ(validator.isServiceDevice(row.type), row.service);
    EXPECT_EQ(validator.getControlScreenIndexByType(row.type), row.controlScreen);
    // The screen comes from the row and not from the call above, so a wrong control screen does
    // not also distort the slot check. The cast is there because the screen is unsigned in one
    // method and an int in the other.
    EXPECT_EQ(validator.getServiceChannelSlot(row.type, static_cast<int>(row.controlScreen)), row.slot);
    EXPECT_EQ(validator.getAvailableIoCount(row.type), row.io);
  }
  // The slot method does not compare the screen with the control screen itself. KV542 has control
  // screen 4, yet screen 9 also gives 12, while screen 0 gives -2. A view therefore has to compare
  // the screen before it uses the slot.
  EXPECT_EQ(validator.getServiceChannelSlot(DeviceType::KV542, 9), 12);
  EXPECT_EQ(validator.getServiceChannelSlot(DeviceType::KV542, 0), -2);
  EXPECT_EQ(validator.getServiceChannelSlot(DeviceType::KV526Z, 3), -2);
}

// Shows that the corrections are lower bounds and not clamps. Each delay goes through both of them
// independently: for SipProxy, 119 already satisfies the minimum of 60 and stays, but the minimum
// of 120 raises it to 120.
TEST(Validator, ReceiveDelaysOnlyRaiseSipProxy) {
  struct Row {
    DeviceType type;
    uint32_t delay, valid, validMax;
  };
  // The SipProxy rows lie just below and on the bound of 60, just below 120, far above both and at
  // 0. The other types keep even 0 and 1. The value 4000000000 does not fit a signed 32-bit
  // integer, so it would expose a conversion to int on the way.
  const Row rows[] = {
      {DeviceType::SipProxy, 59, 60, 120},   {DeviceType::SipProxy, 60, 60, 120},
      {DeviceType::SipProxy, 119, 119, 120}, {DeviceType::SipProxy, 500, 500, 500},
      {DeviceType::SipProxy, 0, 60, 120},    {DeviceType::KV530, 1, 1, 1},
      {DeviceType::None, 0, 0, 0},           {DeviceType::Desktop, 4000000000u, 4000000000u, 4000000000u},
  };
  const Validator validator;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.delay);
    EXPECT_EQ(validator.getValidRecvDelay(row.type, row.delay), row.valid);
    EXPECT_EQ(validator.getValidRecvDelayMax(row.type, row.delay), row.validMax);
  }
  EXPECT_EQ(validator.getRtpRecvDelay(DeviceType::SipProxy), 60u);
  EXPECT_EQ(validator.getRtpRecvDelayMax(DeviceType::SipProxy), 120u);
  // These types stand for the ones without delays of their own; None is among them, so an unknown
  // type has usable values too.
  for (DeviceType type : {DeviceType::None, DeviceType::KV530, DeviceType::Zontra}) {
    EXPECT_EQ(validator.getRtpRecvDelay(type), 15u);
    EXPECT_EQ(validator.getRtpRecvDelayMax(type), 30u);
  }
}

// The codecs depend on type, version and class together. KV530 with CompressedLavx offers six
// codecs as an Emulator but just one as Hardware, and the same Emulator with Compressed loses 28.
TEST(Validator, CodecListsByTypeVersionAndClass) {
  using V = RtpPayloadProtocolVersion;
  // Each list extends the one before it: 3 is the 16-bit PCM codec, 7, 11 and 15 the further PCM
  // ones, 27 is OPUS and 28 CompressedPCM. The order counts, because the vectors are compared
  // element by element.
  const std::vector<int> p16 = {3}, pcm = {3, 7, 11, 15}, pcmOpus = {3, 7, 11, 15, 27},
                         all = {3, 7, 11, 15, 27, 28};
  struct Row {
    DeviceType type;
    V version;
    Kv5xxDeviceClass deviceClass;
    std::vector<int> codecs, pcmCodecs;
  };
  // In each row pcmCodecs equals codecs without 27 and 28. For SipProxy {3, 27} becomes {3}; for
  // KV514 {3, 7, 11, 15, 28} becomes the four PCM codecs.
  const Row rows[] = {
      {DeviceType::KV530, V::CompressedLavx, Kv5xxDeviceClass::Hardware, p16, p16},
      {DeviceType::KV530, V::CompressedLavx, Kv5xxDeviceClass::Emulator, all, pcm},
      {DeviceType::KV530, V::Compressed, Kv5xxDeviceClass::Emulator, pcmOpus, pcm},
      {DeviceType::KV511, V::MultiPcm, Kv5xxDeviceClass::Emulator, pcm, pcm},
      {DeviceType::KV511, V::LegacyCorrection, Kv5xxDeviceClass::Emulator, p16, p16},
      {DeviceType::Virtual, V::CompressedLavx, Kv5xxDeviceClass::Emulator, p16, p16},
      {DeviceType::DECT, V::CompressedPcm, Kv5xxDeviceClass::Hardware, p16, p16},
      {DeviceType::SipProxy, V::CompressedLavx, Kv5xxDeviceClass::Hardware, {3, 27}, p16},
      {DeviceType::Desktop, V::CompressedLavx, Kv5xxDeviceClass::Hardware, pcmOpus, pcm},
      {DeviceType::Trunk, V::Compressed, Kv5xxDeviceClass::Emulator, pcmOpus, pcm},
      {DeviceType::Ingest, V::CompressedLavx, Kv5xxDeviceClass::Hardware, all, pcm},
      {DeviceType::Zontra, V::CompressedPcm, Kv5xxDeviceClass::Hardware, all, pcm},
      {DeviceType::KV514, V::CompressedPcm, Kv5xxDeviceClass::Hardware, {3, 7, 11, 15, 28}, pcm},
      {DeviceType::KV517, V::Compressed, Kv5xxDeviceClass::Hardware, pcm, pcm},
      {DeviceType::None, V::CompressedLavx, Kv5xxDeviceClass::Hardware, pcm, pcm},
      {static_cast<DeviceType>(99), V::CompressedLavx, Kv5xxDeviceClass::Emulator, pcm, pcm},
      // A version outside 0 to 5 counts as Legacy, a class outside as Hardware.
      {DeviceType::Ingest, static_cast<V>(9), Kv5xxDeviceClass::Hardware, p16, p16},
      {DeviceType::KV530, V::CompressedLavx, static_cast<Kv5xxDeviceClass>(7), p16, p16},
  };
  const Validator validator;
  for (const Row& row : rows) {
    // Types recur in the table with other versions and classes, so the trace needs all three
    // values to point to one row.
    SCOPED_TRACE(testing::Message() << static_cast<int>(row.type) << " v" << static_cast<int>(row.version) << " c"
                                    << static_cast<int>(row.deviceClass));
    EXPECT_EQ(Numbers(validator.getAvailableRtpCodecs(row.type, row.version, row.deviceClass)), row.codecs);
    EXPECT_EQ(Numbers(validator.getAvailablePcmRtpCodecs(row.type, row.version, row.deviceClass)), row.pcmCodecs);
    // Can be a constant expectation, because each row offers at least codec 3, even those with a
    // version or class outside the enumeration.
    EXPECT_TRUE(validator.isRtpCodecEnabled(row.type, row.version, row.deviceClass));
  }
  // Without a class: Hardware.
  EXPECT_EQ(Numbers(validator.getAvailableRtpCodecs(DeviceType::KV530, V::CompressedLavx)), p16);
  // The same answer as the Ingest row with the Hardware class above: the six codecs less 27 and
  // 28.
  EXPECT_EQ(Numbers(validator.getAvailablePcmRtpCodecs(DeviceType::Ingest, V::CompressedLavx)), pcm);
  EXPECT_TRUE(validator.isRtpCodecEnabled(DeviceType::KV530, V::Legacy));
  // The texts are the converters'.
  EXPECT_EQ(Texts(validator.getAvailableRtpCodecs(DeviceType::SipProxy, V::CompressedLavx)),
            QStringList({VastrelCommon::Ui::AudioCodecTypeToStr(AudioCodecType::PCM16Fixed),
                         VastrelCommon::Ui::AudioCodecTypeToStr(AudioCodecType::OPUS)}));
}

TEST(Validator, ComplexitiesAndPresets) {
  const Validator validator;
  const QVariantList complexities = validator.getAllComplexities();
  EXPECT_EQ(Numbers(complexities), std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(Texts(complexities), QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
  EXPECT_EQ(Numbers(validator.getAllAudioCodecPresets()), std::vector<int>({0, 1}));
  // Must run before the catalogue is installed, because these are the untranslated source texts.
  EXPECT_EQ(Texts(validator.getAllAudioCodecPresets()), QStringList({"Default", "Custom"}));
  // Installs the catalogue until the end of the test. The same validator is asked again
  // afterwards, which shows that the texts are looked up at each call and not kept from the first
  // one.
  const Russian russian;
  ASSERT_TRUE(russian.loaded());
  EXPECT_EQ(Texts(validator.getAllAudioCodecPresets()), QStringList({U("По умолчанию"), U("Пользовательский")}));
}

// Pins the names and order under which QML and other meta-object users see the methods. Overloads
// are separate entries there, so three names occur twice; adding, removing or moving an invokable
// method in the class means changing this list as well.
TEST(Validator, MetaObjectOffersTheTwentyMethodsInOrder) {
  const char* const expected[] = {"getRtpRecvDelayMax",       "getRtpRecvDelay",
                                  "getValidRecvDelayMax",     "getValidRecvDelay",
                                  "getAllComplexities",       "getAllAudioCodecPresets",
                                  "getAvailableRtpCodecs",    "getAvailableRtpCodecs",
                                  "getAvailablePcmRtpCodecs", "getAvailablePcmRtpCodecs",
                                  "isRtpCodecEnabled",        "isRtpCodecEnabled",
                                  "isDeviceTypeKv5xx",        "isDeviceTypeKv522Like",
                                  "isGatewayDevice",          "canSetChannelsCount",
                                  "getServiceChannelSlot",    "getControlScreenIndexByType",
                                  "getAvailableIoCount",      "isServiceDevice"};
  const QMetaObject& meta = Validator::staticMetaObject;
  EXPECT_STREQ(meta.className(), "VastrelCommon::Ui::Validator");
  // Subtracting the offset leaves out the methods inherited from QObject. The assertion ends the
  // test on a different count, so the loop below compares lists of equal length.
  ASSERT_EQ(meta.methodCount() - meta.methodOffset(), int(std::size(expected)));
  for (int i = 0; i < int(std::size(expected)); ++i) {
    EXPECT_EQ(meta.method(meta.methodOffset() + i).name(), QByteArray(expected[i])) << i;
  }
  Validator validator;
  EXPECT_NE(validator.qt_metacast("VastrelCommon::Ui::Validator"), nullptr);
  int32_t slot = 0;
  // The argument types are spelled with their namespaces as in the header, because moc records
  // type names as declared and the call is matched against them. The direct connection runs the
  // method before invokeMethod returns, which is what allows a return value.
  ASSERT_TRUE(QMetaObject::invokeMethod(&validator, "getServiceChannelSlot", Qt::DirectConnection,
                                        Q_RETURN_ARG(int32_t, slot), Q_ARG(VastrelCommon::Ui::DeviceType, DeviceType::KV542),
                                        Q_ARG(int, 9)));
  EXPECT_EQ(slot, 12);
}

}  // namespace
