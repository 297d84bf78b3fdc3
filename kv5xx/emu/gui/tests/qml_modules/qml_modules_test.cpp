// The program's three QML modules as the start-up unit registers them: emu.gui
// imports with its singleton and every component, its compiled units are
// found by resource path, its plug-in is one object, its qmldir and catalogue
// are in the resources.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QPluginLoader>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlEngineExtensionPlugin>

#include <map>
#include <memory>
#include <string>

#include "TranslationCatalogue.h"
#include "UnitCacheHooks.h"

// Defined with the plug-in; registered by the plug-in target's start-up object.
extern const QStaticPlugin qt_static_plugin_emu_guiPlugin();

namespace {

// The order matters: the qmldir test expects the type lines in this order and takes the first 11
// names, up to EmuPropertyNotifier, as files of the components folder and the remaining 8 as files
// directly in qml.
const char* const kEmuComponents[] = {
    "EmuTextField",     "EmuObjectIntField",     "EmuLabel",          "EmuObjectStrField", "EmuCheckBox",
    "EmuGpioCheckBox",  "EmuObjectCheckBox",     "EmuComboBox",       "EmuObjectComboBox", "EmuButton",
    "EmuPropertyNotifier", "Kv5xxEmuApplication",
    "ApplicationWindowArea", "Common",           "SettingsTabArea",   "AudioSettingsArea", "NetworkSettingsArea",
    "StateSettingsArea", "GpioController"};

TEST(EmuGuiModule, ImportsTheSingletonAndEveryComponent) {
  QQmlEngine engine;
  // Module names resolve to folders under this root, so emu.gui is looked for in
  // qrc:/qt/qml/emu/gui.
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQmlComponent images(&engine);
  // The singleton cannot be created as an element, so a small object binds a property to one of
  // its values; evaluating the binding is what loads Images.
  images.setData("import QtQuick\nimport emu.gui 1.0\nQtObject { property string play: Images.playBtn }",
                 QUrl(QStringLiteral("qrc:/test/Images.qml")));
  // The caller owns what create() returns. The pointer is declared after the engine and the
  // component, so the object is destroyed before both of them.
  std::unique_ptr<QObject> imagesUser(images.create());
  ASSERT_TRUE(imagesUser) << images.errorString().toStdString();
  EXPECT_EQ(imagesUser->property("play").toString(),
            QStringLiteral("resources/images/settings/outline_play_arrow_black_24dp.png"));
  // The singleton gives a path relative to the qml folder. Joining it to that folder shows that
  // the picture itself is in the resources, not just that the string is right. QFile takes the
  // ":/" form where the engine takes "qrc:/".
  EXPECT_TRUE(QFile::exists(QStringLiteral(":/qt/qml/emu/gui/qml/") + imagesUser->property("play").toString()));

  // The object-bound fields need their object and property named.
  const std::map<std::string, QByteArray> required = {
      {"EmuObjectIntField", "settingsObject: null; settingField: \"x\""},
      {"EmuObjectStrField", "settingsObject: null; settingField: \"x\""},
      {"EmuObjectCheckBox", "settingsObject: null; settingField: \"x\""},
      {"EmuObjectComboBox", "object: null; propertyName: \"x\""}};
  // A type with an unset required property gives a null object from create(), so those types get
  // the values of the map above. EmuLabel is tried with an empty body, EmuObjectComboBox with
  // "object: null; propertyName: "x"".
  for (const char* type : kEmuComponents) {
    QQmlComponent component(&engine);
    const auto properties = required.find(type);
    component.setData(QByteArray("import QtQuick\nimport emu.gui 1.0\n") + type + " { " +
                          (properties == required.end() ? QByteArray() : properties->second) + " }",
                      QUrl(QStringLiteral("qrc:/test/Probe.qml")));
    std::unique_ptr<QObject> object(component.create());
    // A non-fatal check, so that one broken type does not hide the state of those after it in the
    // list.
    EXPECT_TRUE(object) << type << ": " << component.errorString().toStdString();
  }
}

TEST(EmuGuiModule, CommonModulesImportBesideIt) {
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQmlComponent component(&engine);
  // Each property reaches a different part of the common modules: an enumeration, a helper's
  // function and a component from each module. The two components are created as property values,
  // so a failure to load either makes the whole object null.
  component.setData(R"(
import QtQuick
import emu.gui 1.0
import vastrel_common.gui 1.0 as VtlCommonUi
import qt_common_gui 1.0
Item {
    property int kv514: VtlCommonUi.Enums.DeviceType.KV514
    property string product: VtlCommonUi.Helper.ProductName()
    property var slider: VtlCommonUi.CommonGainSlider {}
    property var log: DebugLogArea {}
}
)",
                    QUrl(QStringLiteral("qrc:/test/Probe.qml")));
  std::unique_ptr<QObject> object(component.create());
  ASSERT_TRUE(object) << component.errorString().toStdString();
  // A missing property would convert to 0, so the value 1 also shows that the enumeration was
  // resolved.
  EXPECT_EQ(object->property("kv514").toInt(), 1);
  EXPECT_EQ(object->property("product").toString(), QStringLiteral("Vastrel"));
}

// The unit that the registered lookups give for `url`; fails when more than
// one module claims it.
const QQmlPrivate::CachedQmlUnit* FindUnit(const QString& url) {
  // A doubly claimed path fails the test but still returns the first unit, so the caller's own
  // checks go on. The check has to be an EXPECT: the fatal ASSERT forms need a function that
  // returns void.
  const auto units = QmlTestSupport::UnitsFor(QUrl(url));
  EXPECT_LE(units.size(), 1u) << url.toStdString() << " is claimed twice";
  return units.empty() ? nullptr : units.front();
}

TEST(CompiledUnits, FoundByQrcPathWithOrWithoutTheLeadingSlash) {
  // The modules' registries (besides those of Qt's own modules).
  ASSERT_GE(QmlTestSupport::UnitCacheLookups().size(), 3u);

  const QString folder = QStringLiteral("qt/qml/emu/gui/qml/");
  for (const char* type : {"Images", "Kv5xxEmuApplication", "Common", "GpioController"}) {
    EXPECT_NE(FindUnit("qrc:/" + folder + type + ".qml"), nullptr) << type;
  }
  EXPECT_NE(FindUnit("qrc:/" + folder + "components/EmuComboBox.qml"), nullptr);

  // Serves as the reference for the other spellings. They are compared by pointer, so each must
  // reach this very unit and not just some unit; "components/../Common.qml", for instance, has to
  // be reduced to "Common.qml" before the lookup.
  const auto* common = FindUnit("qrc:/" + folder + "Common.qml");
  ASSERT_NE(common, nullptr);
  EXPECT_EQ(FindUnit("qrc:" + folder + "Common.qml"), common);
  EXPECT_EQ(FindUnit("qrc:/" + folder + "components/../Common.qml"), common);
  EXPECT_EQ(FindUnit("qrc:///" + folder + "./Common.qml"), common);

  // Another scheme, a path not compiled, an empty path: no unit.
  EXPECT_EQ(FindUnit("file:/" + folder + "Kv5xxEmuApplication.qml"), nullptr);
  EXPECT_EQ(FindUnit("qrc:/" + folder + "Missing.qml"), nullptr);
  EXPECT_EQ(FindUnit(QStringLiteral("qrc:")), nullptr);

  // The common modules' registries.
  EXPECT_NE(FindUnit(QStringLiteral("qrc:/qt/qml/vastrel_common/gui/qml/components//CommonGainSlider.qml")),
            nullptr);
  EXPECT_NE(FindUnit(QStringLiteral("qrc:/qt/qml/qt_common_gui/qml/DebugLogArea.qml")), nullptr);
}

TEST(Plugins, AskedTwiceGiveOneObject) {
  const QStaticPlugin plugin = qt_static_plugin_emu_guiPlugin();
  // Both calls must give the same address; a second object would mean a second plug-in with its
  // own state.
  QObject* first = plugin.instance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(plugin.instance(), first);
  EXPECT_STREQ(first->metaObject()->className(), "emu_guiPlugin");
  EXPECT_NE(qobject_cast<QQmlEngineExtensionPlugin*>(first), nullptr);

  // The metadata is compiled into the plug-in and can be read without its instance. The engine
  // recognises a QML plug-in by the IID and matches it to an import by the uri list.
  const QJsonObject meta = plugin.metaData();
  EXPECT_EQ(meta.value(QStringLiteral("IID")).toString(),
            QStringLiteral("org.qt-project.Qt.QQmlEngineExtensionInterface"));
  EXPECT_EQ(meta.value(QStringLiteral("className")).toString(), QStringLiteral("emu_guiPlugin"));
  EXPECT_EQ(meta.value(QStringLiteral("uri")).toArray(),
            QJsonArray{QStringLiteral("emu.gui")})
      << QJsonDocument(meta).toJson().toStdString();

  // The three modules' plug-ins, each registered once.
  QStringList classes;
  // Counting by class name keeps the check independent of other static plug-ins in the list. A
  // count of 0 means that a plug-in's registration was not linked in, 2 that it was linked in
  // twice.
  for (const QStaticPlugin& staticPlugin : QPluginLoader::staticPlugins()) {
    classes.append(staticPlugin.metaData().value(QStringLiteral("className")).toString());
  }
  EXPECT_EQ(classes.count(QStringLiteral("emu_guiPlugin")), 1);
  EXPECT_EQ(classes.count(QStringLiteral("vastrel_common_guiPlugin")), 1);
  EXPECT_EQ(classes.count(QStringLiteral("qt_common_guiPlugin")), 1);
}

// A file that cannot be opened gives an empty list, so the comparison in the caller fails and
// prints the expected lines. Empty lines are dropped, which also removes the piece after the final
// newline.
QStringList ReadLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(Resources, QmldirFilesOfTheModule) {
  QStringList expected{"module emu.gui",
                       "linktarget kv5xx_emu_guiplugin",
                       "optional plugin kv5xx_emu_guiplugin",
                       "classname emu_guiPlugin",
                       "typeinfo kv5xx_emu_gui.qmltypes",
                       "prefer :/qt/qml/emu/gui/",
                       "singleton Images 1.0 qml/Images.qml"};
  // Both 19 and 11 follow kEmuComponents and must change with it. Index 10 gives
  // "EmuPropertyNotifier 1.0 qml/components/EmuPropertyNotifier.qml", index 11 gives
  // "Kv5xxEmuApplication 1.0 qml/Kv5xxEmuApplication.qml".
  for (int i = 0; i < 19; ++i) {
    const QString type = QString::fromLatin1(kEmuComponents[i]);
    expected.append(type + " 1.0 qml/" + (i < 11 ? "components/" : "") + type + ".qml");
  }
  EXPECT_EQ(ReadLines(QStringLiteral(":/qt/qml/emu/gui/qmldir")), expected);

  for (const char* folder : {":/qt/qml/emu/gui/qml/qmldir", ":/qt/qml/emu/gui/qml/components/qmldir"}) {
    EXPECT_EQ(ReadLines(QString::fromLatin1(folder)), QStringList{"prefer :/qt/qml/emu/gui/"}) << folder;
  }
  // Only the head of the file is compared, so further types may follow. mid() on a shorter list
  // returns what there is, which then fails the comparison without reading out of range.
  EXPECT_EQ(ReadLines(QStringLiteral(":/qt/qml/qt_common_gui/qmldir")).mid(0, 7),
            (QStringList{"module qt_common_gui", "linktarget qt_commonplugin", "optional plugin qt_commonplugin",
                         "classname qt_common_guiPlugin", "typeinfo qt_common.qmltypes",
                         "prefer :/qt/qml/qt_common_gui/", "DebugLogArea 1.0 qml/DebugLogArea.qml"}));
  EXPECT_EQ(ReadLines(QStringLiteral(":/qt/qml/vastrel_common/gui/qmldir")).mid(0, 6),
            (QStringList{"module vastrel_common.gui", "linktarget vastrel_common_guiplugin",
                         "optional plugin vastrel_common_guiplugin", "classname vastrel_common_guiPlugin",
                         "typeinfo vastrel_common_gui.qmltypes", "prefer :/qt/qml/vastrel_common/gui/"}));
  EXPECT_TRUE(QFile::exists(QStringLiteral(":/qt/qml/emu/gui/qml/resources/vastrel-emulator.ico")));
}

TEST(Resources, RussianCatalogueOfTheModuleTranslates) {
  const TestSupport::InstalledCatalogue russian(QStringLiteral(":/kv5xx/emu/translations/ru_RU.qm"));
  ASSERT_TRUE(russian.loaded());
  // translate() returns the source text when no catalogue has the entry, so the Russian text can
  // only come from the loaded one. The leading space is part of the lookup key.
  EXPECT_EQ(QCoreApplication::translate("Kv5xxEmuApplication", " Emulator"), QString::fromUtf8(" Эмулятор"));
}

}  // namespace

int main(int argc, char** argv) {
  // Qt reads the platform while the application object is constructed, so this must come first.
  // With these two settings the tests need neither a display nor a graphics card.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QUICK_BACKEND", "software");
  // Removes the test framework's own options from argv before Qt parses the rest.
  testing::InitGoogleTest(&argc, argv);
  QGuiApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
