// The modules vastrel_common.gui and qt_common_gui load from the program's
// own resources and plug-ins, with every type resolved, and their catalogues
// translate.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTranslator>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>

#include <memory>

#include "vastrel_common/gui/EnumConvert.h"
#include "vastrel_common/gui/Helper.h"

namespace {

// Creates the object of `qml`; fails the test with the engine's errors when
// it cannot.
std::unique_ptr<QObject> Create(QQmlEngine& engine, const QByteArray& qml) {
  QQmlComponent component(&engine);
  component.setData(qml, QUrl(QStringLiteral("qrc:/test/Probe.qml")));
  std::unique_ptr<QObject> object(component.create());
  EXPECT_TRUE(object) << component.errorString().toStdString();
  return object;
}

TEST(CommonModule, ImportsWithEveryTypeResolved) {
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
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
  ASSERT_EQ(sorted.size(), 23);
  EXPECT_EQ(sorted.front().toMap().value(QStringLiteral("number")).toInt(), 20);  // "Ingest"
  EXPECT_EQ(object->property("languages").toInt(), 2);
  EXPECT_EQ(object->property("product").toString(), QStringLiteral("Vastrel"));
  EXPECT_TRUE(object->property("emojiRefused").toBool());
  QObject* validator = object->property("validator").value<QObject*>();
  ASSERT_NE(validator, nullptr);
  EXPECT_EQ(validator->property("length").toInt(), 2);
  const QVariantList types = object->property("types").toList();
  ASSERT_EQ(types.size(), 5);
  for (const QVariant& type : types) EXPECT_NE(type.value<QObject*>(), nullptr);
}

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
  EXPECT_NE(first, &VastrelCommon::Ui::enumConvertInstance);
}

TEST(QtCommonModule, ImportsAndCarriesTheLicenceText) {
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  const auto object = Create(engine, R"(
import QtQuick
import qt_common_gui 1.0
DebugLogArea {}
)");
  ASSERT_TRUE(object);
  QFile licence(QStringLiteral(":/qt/qml/qt_common_gui/qml/resources/third-party-licenses/LGPL-3.0.txt"));
  ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
  EXPECT_TRUE(licence.readLine().contains("GNU LESSER GENERAL PUBLIC LICENSE"));
}

// Installs a catalogue for the life of the object.
class InstalledCatalogue {
 public:
  explicit InstalledCatalogue(const QString& path) {
    loaded_ = translator_.load(path) && QCoreApplication::installTranslator(&translator_);
  }
  ~InstalledCatalogue() { QCoreApplication::removeTranslator(&translator_); }
  bool loaded() const { return loaded_; }

 private:
  QTranslator translator_;
  bool loaded_ = false;
};

TEST(CommonModule, RussianCataloguesTranslate) {
  InstalledCatalogue common(QStringLiteral(":/vastrel/common/translations/ru_RU.qm"));
  ASSERT_TRUE(common.loaded());
  InstalledCatalogue qtCommon(QStringLiteral(":/qt_common_gui/translations/ru_RU.qm"));
  ASSERT_TRUE(qtCommon.loaded());

  VastrelCommon::Ui::EnumConvert convert;
  EXPECT_EQ(convert.deviceTypeToStr(VastrelCommon::Ui::DeviceType::None), QString::fromUtf8("Нет"));
  EXPECT_EQ(convert.deviceTypeToStr(VastrelCommon::Ui::DeviceType::Desktop), QString::fromUtf8("Абонент"));
  EXPECT_EQ(VastrelCommon::Ui::DeviceTypeToStr(VastrelCommon::Ui::DeviceType::Desktop), QString::fromUtf8("Абонент"));
  // Not translated in any language.
  EXPECT_EQ(VastrelCommon::Ui::StreamingProtocolToStr(VastrelCommon::Ui::StreamingProtocol::RtpOverUdp),
            QStringLiteral("UDP"));
  VastrelCommon::Ui::Helper helper;
  EXPECT_EQ(helper.ProductName(), QString::fromUtf8("Вастрел"));
  EXPECT_EQ(QCoreApplication::translate("LoginPasswordDialogWindow", "Passwords do not match!"),
            QString::fromUtf8("Пароли не совпадают!"));
  EXPECT_EQ(QCoreApplication::translate("DebugLogArea", "Level"), QString::fromUtf8("Уровень"));
}

}  // namespace
