// The modules vastrel_common.gui and qt_common_gui load from the program's
// own resources and plug-ins, with every type resolved, and their catalogues
// translate.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>

#include <memory>

#include "TranslationCatalogue.h"
#include "vastrel_common/gui/EnumConvert.h"
#include "vastrel_common/gui/EnumTranslator.h"
#include "vastrel_common/gui/Helper.h"
#include "vastrel_common/gui/Validator.h"

namespace {

// Creates the object of `qml`; fails the test with the engine's errors when
// it cannot.
std::unique_ptr<QObject> Create(QQmlEngine& engine, const QByteArray& qml) {
  QQmlComponent component(&engine);
  // The data has no file of its own, so this URL stands in as the base for relative paths and as
  // the name in error messages.
  component.setData(qml, QUrl(QStringLiteral("qrc:/test/Probe.qml")));
  // The caller owns the object, which outlives the local component but not the engine. Callers
  // declare the engine first, so that the object is destroyed before it.
  std::unique_ptr<QObject> object(component.create());
  EXPECT_TRUE(object) << component.errorString().toStdString();
  return object;
}

TEST(CommonModule, ImportsWithEveryTypeResolved) {
  QQmlEngine engine;
  // The modules lie in the program's resources under this path; without it the engine would not
  // look for them there.
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  // A name missing from an enumeration reads as undefined in JavaScript and does not stop the
  // object from loading, so the values have to be compared below; KV516 is expected to be missing
  // in just this way. Qt.createQmlObject throws when a type does not resolve, which would leave
  // the whole `types` list unset and fail the size check.
  const auto object = Create(engine, R"(
import QtQuick
import vastrel_common.gui 1.0 as VtlCommonUi
Item {
    property int kv530: VtlCommonUi.Enums.DeviceType.KV530
    property bool kv516Undefined: VtlCommonUi.Enums.DeviceType.KV516 === undefined
    property int ruRu: VtlCommonUi.Enums.UiLanguage.ru_RU
    property int dectBaseInit: VtlCommonUi.Enums.DectClientStateParamId.DectBaseInit
    property string abonent: VtlCommonUi.EnumConvert.deviceTypeToStr(VtlCommonUi.Enums.DeviceType.Desktop)
    property string tcp: VtlCommonUi.EnumConvert.streamingProtocolToStr(1)
    property var sorted: VtlCommonUi.EnumConvert.getDeviceTypesSortedExcept([2, 22])
    property int languages: VtlCommonUi.EnumConvert.getAllLanguages().length
    property string product: VtlCommonUi.Helper.ProductName()
    property var validator: VtlCommonUi.CharacterByteLimitValidator {}
    property bool emojiRefused: !validator.userValidate("a\u{1F600}")
    property var types: [
        Qt.createQmlObject('import vastrel_common.gui 1.0; CommonSlider {}', this),
        Qt.createQmlObject('import vastrel_common.gui 1.0; CommonGainSlider {}', this),
        Qt.createQmlObject('import vastrel_common.gui 1.0; CommonVolumeControlHorizontal {}', this),
        Qt.createQmlObject('import vastrel_common.gui 1.0; CommonVolumeControlHorizontal.AudioLevelIndicator {}', this),
        Qt.createQmlObject('import vastrel_common.gui 1.0; LoginPasswordDialogWindow {}', this)
    ]
}
)");
  ASSERT_TRUE(object);
  EXPECT_EQ(object->property("kv530").toInt(), 13);
  EXPECT_TRUE(object->property("kv516Undefined").toBool());
  EXPECT_EQ(object->property("ruRu").toInt(), 1);
  EXPECT_EQ(object->property("dectBaseInit").toInt(), 4);
  EXPECT_EQ(object->property("abonent").toString(), QStringLiteral("Abonent"));
  EXPECT_EQ(object->property("tcp").toString(), QStringLiteral("TCP"));
  const QVariantList sorted = object->property("sorted").toList();
  // 25 types less the two excluded, 2 and 22; EnumTranslator lists the same 25 further down.
  ASSERT_EQ(sorted.size(), 23);
  // The order is not that of the enumeration values: 20 comes first although 13, KV530, was not
  // excluded.
  EXPECT_EQ(sorted.front().toMap().value(QStringLiteral("number")).toInt(), 20);  // "Ingest"
  EXPECT_EQ(object->property("languages").toInt(), 2);
  EXPECT_EQ(object->property("product").toString(), QStringLiteral("Vastrel"));
  // The escape sits in a raw string, so JavaScript decodes it, not C++. U+1F600 needs three bytes
  // and the default length allows two.
  EXPECT_TRUE(object->property("emojiRefused").toBool());
  QObject* validator = object->property("validator").value<QObject*>();
  ASSERT_NE(validator, nullptr);
  EXPECT_EQ(validator->property("length").toInt(), 2);
  const QVariantList types = object->property("types").toList();
  ASSERT_EQ(types.size(), 5);
  // An entry that holds no object gives a null pointer here.
  for (const QVariant& type : types) EXPECT_NE(type.value<QObject*>(), nullptr);
}

// QML hands JavaScript arrays to the QList and std::vector parameters of the
// list methods; the items come back as objects with their members.
TEST(CommonModule, ListMethodsTakeArraysFromQml) {
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  // The arrays cover the cases that differ in handling: a long list with grouping, a short one
  // without it, an empty exclusion list, a repeated number, and a list that mixes a named
  // enumeration value with a plain number.
  const auto object = Create(engine, R"(
import QtQuick
import vastrel_common.gui 1.0 as VtlCommonUi
QtObject {
    property var grouped: VtlCommonUi.EnumConvert.getIntercomOperationModesWithComments(
        [2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18], true)
    property var plain: VtlCommonUi.EnumConvert.getIntercomOperationModesWithComments([7, 6])
    property int encodings: VtlCommonUi.EnumConvert.getEncodingsExcept([]).length
    property var noOpus: VtlCommonUi.EnumConvert.getEncodingsExcept([VtlCommonUi.Enums.AudioCodecType.OPUS, 0])
    property var states: VtlCommonUi.EnumConvert.getIntercomConnectionStates([2, 2, 5])
    property var vox: VtlCommonUi.EnumConvert.getIntercomVoxModes([5])
    property var resamplers: VtlCommonUi.EnumConvert.getAudioResamplerTypesExcept([0, 1, 2, 3, 4, 5, 6])
    property int firstMode: VtlCommonUi.EnumConvert.getAllIntercomOperationModes()[0].number
    property string firstModeText: VtlCommonUi.EnumConvert.getAllIntercomOperationModes()[0].string
    property int byPass: VtlCommonUi.Enums.AudioResamplerType.ByPass
    property int noLevel: VtlCommonUi.Enums.DbgLevel.NoLevel
    property string legacy: VtlCommonUi.EnumConvert.protocolVersionToStr(1)
    property string resampler: VtlCommonUi.EnumConvert.audioResamplerTypeToStr(-1)
}
)");
  ASSERT_TRUE(object);
  const QVariantList grouped = object->property("grouped").toList();
  // 17 modes go in and 22 entries come out: with `true` as second argument the list also holds
  // entries that divide the groups. Views must tell these apart by delegateRole, as the one at
  // index 4 shows.
  ASSERT_EQ(grouped.size(), 22);
  EXPECT_EQ(grouped[4].toMap().value(QStringLiteral("delegateRole")).toString(), QStringLiteral("separator"));
  EXPECT_EQ(grouped[3].toMap().value(QStringLiteral("string")).toString(), QString::fromUtf8("Dialog (T) – with Tap"));
  const QVariantList plain = object->property("plain").toList();
  // Without the second argument nothing is added: two modes in, two entries out.
  ASSERT_EQ(plain.size(), 2);
  EXPECT_EQ(plain[0].toMap().value(QStringLiteral("string")).toString(), QString::fromUtf8("Dialog (M) – Mutable"));
  EXPECT_EQ(object->property("encodings").toInt(), 7);
  const QVariantList noOpus = object->property("noOpus").toList();
  // Seven encodings less OPUS and number 0.
  ASSERT_EQ(noOpus.size(), 5);
  EXPECT_EQ(noOpus.last().toMap().value(QStringLiteral("number")).toInt(), 28);
  const QVariantList states = object->property("states").toList();
  // Repeated numbers are kept: 2, 2, 5 gives Listen, Listen, Tap, so each entry stands at the
  // index of its number in the request.
  ASSERT_EQ(states.size(), 3);
  EXPECT_EQ(states[1].toMap().value(QStringLiteral("string")).toString(), QStringLiteral("Listen"));
  EXPECT_EQ(states[2].toMap().value(QStringLiteral("string")).toString(), QStringLiteral("Tap"));
  // value(0) gives an invalid QVariant on an empty list, so a missing entry fails the comparison
  // instead of reading out of range.
  EXPECT_EQ(object->property("vox").toList().value(0).toMap().value(QStringLiteral("string")).toString(),
            QStringLiteral("Tap-Dialog"));
  const QVariantList resamplers = object->property("resamplers").toList();
  // Excluding 0 to 6 leaves two entries, the first being -1, ByPass. Code that walks the types
  // from 0 upwards would miss it.
  ASSERT_EQ(resamplers.size(), 2);
  EXPECT_EQ(resamplers[0].toMap().value(QStringLiteral("number")).toInt(), -1);
  EXPECT_EQ(object->property("firstMode").toInt(), 2);
  EXPECT_EQ(object->property("firstModeText").toString(), QStringLiteral("VOX"));
  // Negative enumeration values must reach QML with their sign; read as unsigned they would not
  // compare equal to -1.
  EXPECT_EQ(object->property("byPass").toInt(), -1);
  EXPECT_EQ(object->property("noLevel").toInt(), -1);
  EXPECT_EQ(object->property("legacy").toString(), QStringLiteral("Legacy 16-bit"));
  EXPECT_EQ(object->property("resampler").toString(), QStringLiteral("ByPass"));
}

// Both properties read the singleton through the same engine and must get the same object.
TEST(CommonModule, SingletonIsOnePerEngine) {
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  const auto object = Create(engine, R"(
import QtQuick
import vastrel_common.gui 1.0 as VtlCommonUi
QtObject {
    property var first: VtlCommonUi.EnumConvert
    property var second: VtlCommonUi.EnumConvert
}
)");
  ASSERT_TRUE(object);
  QObject* first = object->property("first").value<QObject*>();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, object->property("second").value<QObject*>());
  // QML gets an object other than the global one that C++ code uses, so state put into one would
  // not show in the other.
  EXPECT_NE(first, &VastrelCommon::Ui::enumConvertInstance);
}

// The device-type rules as views call them: numbers for the enumerations,
// two arguments where the device class is left out, one Validator for two
// views.
TEST(CommonModule, ValidatorAnswersQml) {
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  // The text is kept in a variable because two objects are created from it in one engine, which is
  // what makes the comparison of their singletons below meaningful.
  const char* view = R"(
import QtQuick
import vastrel_common.gui 1.0 as VtlCommonUi
QtObject {
    readonly property var types: VtlCommonUi.Enums.DeviceType
    readonly property var versions: VtlCommonUi.Enums.RtpPayloadProtocolVersion
    property var validator: VtlCommonUi.Validator
    property var hardware: VtlCommonUi.Validator.getAvailableRtpCodecs(types.KV530, versions.CompressedLavx)
    property var emulator: VtlCommonUi.Validator.getAvailableRtpCodecs(types.KV530, versions.CompressedLavx,
                                                                       VtlCommonUi.Enums.Kv5xxDeviceClass.Emulator)
    property int slotOn9: VtlCommonUi.Validator.getServiceChannelSlot(types.KV542, 9)
    property int slotOn0: VtlCommonUi.Validator.getServiceChannelSlot(types.KV542, 0)
    property int screen: VtlCommonUi.Validator.getControlScreenIndexByType(types.KV522)
    property int delay: VtlCommonUi.Validator.getValidRecvDelay(types.SipProxy, 59)
    property var io: VtlCommonUi.Validator.getAvailableIoCount(types.Ingest)
    property bool kv522Like: VtlCommonUi.Validator.isDeviceTypeKv522Like(types.KV512)
    property bool channels: VtlCommonUi.Validator.canSetChannelsCount(types.Virtual)
}
)";
  const auto first = Create(engine, view);
  const auto second = Create(engine, view);
  ASSERT_TRUE(first && second);
  // Reduces a list of entries to their "number" members and keeps the order, so the comparisons
  // below check the order too.
  const auto numbers = [](const QVariant& list) {
    QList<int> numbers;
    for (const QVariant& item : list.toList()) numbers.append(item.toMap().value(QStringLiteral("number")).toInt());
    return numbers;
  };
  // Leaving out the device class is not the same as passing Emulator: the same device and version
  // give one codec here and six below.
  EXPECT_EQ(numbers(first->property("hardware")), QList<int>({3}));
  EXPECT_EQ(numbers(first->property("emulator")), QList<int>({3, 7, 11, 15, 27, 28}));
  // The entry's text must equal what the C++ function returns for the same codec, so that QML and
  // C++ show one name.
  EXPECT_EQ(first->property("emulator").toList().front().toMap().value(QStringLiteral("string")).toString(),
            VastrelCommon::Ui::AudioCodecTypeToStr(VastrelCommon::Ui::AudioCodecType::PCM16Fixed));
  // The slot is not the channel plus a fixed offset: channel 9 gives 12, but channel 0 gives -2,
  // so callers have to expect a negative answer.
  EXPECT_EQ(first->property("slotOn9").toInt(), 12);
  EXPECT_EQ(first->property("slotOn0").toInt(), -2);
  EXPECT_EQ(first->property("screen").toInt(), 6);
  // A delay of 59 is not accepted as it stands but raised to 60.
  EXPECT_EQ(first->property("delay").toInt(), 60);
  // The counts are strings in numeric order, not in text order, where "16" would come before "2".
  EXPECT_EQ(first->property("io").toStringList(),
            QStringList({"1", "2", "4", "6", "8", "16", "17", "24", "32"}));
  EXPECT_TRUE(first->property("kv522Like").toBool());
  EXPECT_TRUE(first->property("channels").toBool());
  QObject* shared = first->property("validator").value<QObject*>();
  ASSERT_NE(shared, nullptr);
  // Two views of one engine share the singleton, so anything stored in it by one would be seen by
  // the other.
  EXPECT_EQ(shared, second->property("validator").value<QObject*>());
  EXPECT_NE(shared, &VastrelCommon::Ui::validatorInstance);
}

TEST(CommonModule, EnumTranslatorListsCarryRolesInQml) {
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  // The first call leaves out the exclusion list altogether, which must mean that nothing is
  // excluded. zontraRole searches the result by number, so it does not depend on where the entry
  // is sorted.
  const auto object = Create(engine, R"(
import QtQuick
import vastrel_common.gui 1.0 as VtlCommonUi
QtObject {
    property var devices: VtlCommonUi.EnumTranslator.getDeviceTypesSortedExcept()
    property var fewer: VtlCommonUi.EnumTranslator.getDeviceTypesSortedExcept(
        [VtlCommonUi.Enums.DeviceType.None, VtlCommonUi.Enums.DeviceType.Virtual])
    property string zontraRole: devices.find(item => item.number === VtlCommonUi.Enums.DeviceType.Zontra).role
    property var slotTypes: VtlCommonUi.EnumTranslator.getFreeChannelSlotTypesExcept(
        [VtlCommonUi.Enums.EFreeChannelSlotType.Invisible])
    property int audits: VtlCommonUi.EnumTranslator.getAllAuditActionsType().length
}
)");
  ASSERT_TRUE(object);
  EXPECT_EQ(object->property("devices").toList().size(), 25);
  // 25 less None and Virtual, so both are in the full list.
  EXPECT_EQ(object->property("fewer").toList().size(), 23);
  EXPECT_EQ(object->property("zontraRole").toString(), QStringLiteral("ZONTRA"));
  const QVariantList slotTypes = object->property("slotTypes").toList();
  ASSERT_EQ(slotTypes.size(), 2);
  // The role is a separate member of each entry, so a view can select on it without looking at the
  // displayed text.
  EXPECT_EQ(slotTypes.front().toMap().value(QStringLiteral("role")).toString(), QStringLiteral("Permanent"));
  EXPECT_EQ(object->property("audits").toInt(), 10);
}

TEST(QtCommonModule, ImportsAndCarriesTheLicenceText) {
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  // Creating a DebugLogArea shows that the second module's import and at least this type resolve.
  const auto object = Create(engine, R"(
import QtQuick
import qt_common_gui 1.0
DebugLogArea {}
)");
  ASSERT_TRUE(object);
  // QFile wants the ":/" form; it names the same resource tree that the engine reaches as "qrc:/".
  QFile licence(QStringLiteral(":/qt/qml/qt_common_gui/qml/resources/third-party-licenses/LGPL-3.0.txt"));
  ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
  // Only the first line is read, so the title has to stand there.
  EXPECT_TRUE(licence.readLine().contains("GNU LESSER GENERAL PUBLIC LICENSE"));
}

using TestSupport::InstalledCatalogue;

// The byte-limit validator as a text field uses it: a new validator per
// field, the text checked on every change, `length` set from QML.
TEST(CommonModule, ByteLimitValidatorFromQml) {
  // One validator serves all the checks below, so each setLength holds until the next one and the
  // order of the lines matters.
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  const auto object = Create(engine, R"(
import QtQuick
import vastrel_common.gui 1.0 as VtlCommonUi
QtObject {
    property var validator: VtlCommonUi.CharacterByteLimitValidator {}
    function check(text) { return validator.userValidate(text) }
    function setLength(length) { validator.length = length; return validator.length }
}
)");
  ASSERT_TRUE(object);
  // The QML function has no type annotations, so its argument and result must be declared as
  // QVariant for the call to be found. A failed call would also come out as false, which is why
  // its success is checked separately.
  const auto check = [&](const QString& text) {
    QVariant accepted;
    EXPECT_TRUE(QMetaObject::invokeMethod(object.get(), "check", Q_RETURN_ARG(QVariant, accepted), Q_ARG(QVariant, text)));
    return accepted.toBool();
  };
  // Returns the length read back after the assignment, so a refused value shows as the old one.
  const auto setLength = [&](int length) {
    QVariant stored;
    EXPECT_TRUE(
        QMetaObject::invokeMethod(object.get(), "setLength", Q_RETURN_ARG(QVariant, stored), Q_ARG(QVariant, length)));
    return stored.toInt();
  };
  EXPECT_TRUE(check(QString::fromUtf8("Привет漢字")));
  EXPECT_FALSE(check(QString::fromUtf8("a😀")));
  EXPECT_TRUE(check(QString()));
  EXPECT_EQ(setLength(1), 1);
  // 5 is above the limit of four and is ignored, leaving the 1 set just before.
  EXPECT_EQ(setLength(5), 1);
  // The last letter is U+00E9, which fits one byte; the Cyrillic letters on the next line start at
  // U+0400 and do not.
  EXPECT_TRUE(check(QString::fromUtf8("café")));
  EXPECT_FALSE(check(QString::fromUtf8("Привет")));
  EXPECT_EQ(setLength(4), 4);
  EXPECT_TRUE(check(QString::fromUtf8("a😀")));
  EXPECT_EQ(setLength(0), 0);
  EXPECT_FALSE(check(QStringLiteral("a")));
  // At length 0 the only number that fits is zero, so U+0000 passes while "a" is refused.
  EXPECT_TRUE(check(QString(QChar(0))));
}

// The product names as the views ask for them, translated at each call.
TEST(CommonModule, HelperFromQmlFollowsTheCatalogue) {
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  // names() is a function, not a property, so each call asks the helper again. A property binding
  // would keep its first texts, since nothing here tells the engine to retranslate.
  const auto object = Create(engine, R"(
import QtQuick
import vastrel_common.gui 1.0 as VtlCommonUi
QtObject {
    function names() {
        return [VtlCommonUi.Helper.productName(), VtlCommonUi.Helper.ProductName(), VtlCommonUi.Helper.isPellago()]
    }
}
)");
  ASSERT_TRUE(object);
  const auto names = [&] {
    QVariant result;
    EXPECT_TRUE(QMetaObject::invokeMethod(object.get(), "names", Q_RETURN_ARG(QVariant, result)));
    return result.toList();
  };
  EXPECT_EQ(names(), QVariantList({QStringLiteral("vastrel"), QStringLiteral("Vastrel"), false}));
  {
    // The block limits how long the catalogue is installed: it goes with `russian` at the closing
    // brace, and the check after it shows that the untranslated names return.
    InstalledCatalogue russian(QStringLiteral(":/vastrel/common/translations/ru_RU.qm"));
    ASSERT_TRUE(russian.loaded());
    EXPECT_EQ(names(), QVariantList({QString::fromUtf8("вастрел"), QString::fromUtf8("Вастрел"), false}));
  }
  EXPECT_EQ(names(), QVariantList({QStringLiteral("vastrel"), QStringLiteral("Vastrel"), false}));
}

TEST(CommonModule, RussianCataloguesTranslate) {
  // Both catalogues stay installed to the end of the test. Qt asks the latest translator first and
  // falls back to the earlier one, so the texts of the first must still be found with the second
  // above it.
  InstalledCatalogue common(QStringLiteral(":/vastrel/common/translations/ru_RU.qm"));
  ASSERT_TRUE(common.loaded());
  InstalledCatalogue qtCommon(QStringLiteral(":/qt_common_gui/translations/ru_RU.qm"));
  ASSERT_TRUE(qtCommon.loaded());

  // Made directly in C++ without an engine: the translation depends on the installed catalogues,
  // not on QML.
  VastrelCommon::Ui::EnumConvert convert;
  EXPECT_EQ(convert.deviceTypeToStr(VastrelCommon::Ui::DeviceType::None), QString::fromUtf8("Нет"));
  EXPECT_EQ(convert.deviceTypeToStr(VastrelCommon::Ui::DeviceType::Desktop), QString::fromUtf8("Абонент"));
  // The free function must give the same translation as the method above.
  EXPECT_EQ(VastrelCommon::Ui::DeviceTypeToStr(VastrelCommon::Ui::DeviceType::Desktop), QString::fromUtf8("Абонент"));
  // Not translated in any language.
  EXPECT_EQ(VastrelCommon::Ui::StreamingProtocolToStr(VastrelCommon::Ui::StreamingProtocol::RtpOverUdp),
            QStringLiteral("UDP"));
  VastrelCommon::Ui::Helper helper;
  EXPECT_EQ(helper.ProductName(), QString::fromUtf8("Вастрел"));
  // The context of a QML text is the name of its file and the source text must match to the
  // letter, so renaming the file or rewording the message loses the translation.
  EXPECT_EQ(QCoreApplication::translate("LoginPasswordDialogWindow", "Passwords do not match!"),
            QString::fromUtf8("Пароли не совпадают!"));
  EXPECT_EQ(QCoreApplication::translate("DebugLogArea", "Level"), QString::fromUtf8("Уровень"));
}

}  // namespace
