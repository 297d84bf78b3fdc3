// The module vastrel_common.gui as the program builds it: its qmldir names
// every file of the module in order, each type resolves and can be made,
// the folders' qmldir files point at the module, the compiled units are
// found by their resource path, the singletons are one per engine and the
// static plug-in is one object.
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QMetaType>
#include <QtCore/QPluginLoader>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlEngineExtensionPlugin>

#include <memory>
#include <string>
#include <vector>

#include "UnitCacheHooks.h"
#include "vastrel_common/gui/Enums.h"

// Defined with the plug-in; registered by the plug-in target's start-up object.
extern const QStaticPlugin qt_static_plugin_vastrel_common_guiPlugin();

namespace {

// One row feeds three tests: its qmldir line is built from name and path, a small QML text from
// name and required, and a compiled unit is looked up by path. A new QML file therefore needs just
// one row here, at its place in the qmldir order, plus the new count in the qmldir test.
struct ModuleFile {
  // The type name as QML writes it, which is also the first word of the file's qmldir line (after
  // "singleton" for Style).
  const char* name;
  // Relative and without a leading slash, because it is appended to kModuleFolder, which ends in
  // one.
  const char* path;  // in the module's resource folder
  // What a user must give when making one (its required properties).
  const char* required;
};

// The module's QML files in the order of its qmldir; Style is the singleton.
const ModuleFile kModuleFiles[] = {
    {"Style", "qml/emu_kv5xx/Style.qml", ""},
    {"CommonSlider", "qml/components/CommonSlider.qml", ""},
    {"CommonGainSlider", "qml/components/CommonGainSlider.qml", ""},
    {"CommonVolumeControlHorizontal", "qml/components/CommonVolumeControlHorizontal.qml", ""},
    {"VtlCommonGroupBox", "qml/components/VtlCommonGroupBox.qml", ""},
    {"VtlCommonInternalFrame", "qml/components/VtlCommonInternalFrame.qml", ""},
    {"VtlCommonTabButton", "qml/components/VtlCommonTabButton.qml", ""},
    {"LoginPasswordDialogWindow", "qml/components/LoginPasswordDialogWindow.qml", ""},
    {"VolumeLevelsControlVerticalBase", "qml/components/VolumeLevelsControlVerticalBase.qml", ""},
    {"Joystick", "qml/emu_kv5xx/Joystick.qml", "joystick_id: 0"},
    {"JoystickButton", "qml/emu_kv5xx/JoystickButton.qml", "idx: 0"},
    {"JoystickBottomSegment", "qml/emu_kv5xx/JoystickBottomSegment.qml", ""},
    {"JoystickControl", "qml/emu_kv5xx/JoystickControl.qml", ""},
    {"JoystickLeftSegment", "qml/emu_kv5xx/JoystickLeftSegment.qml", ""},
    {"JoystickRightSegment", "qml/emu_kv5xx/JoystickRightSegment.qml", ""},
    {"JoystickUpperSegment", "qml/emu_kv5xx/JoystickUpperSegment.qml", ""},
    {"JoystickMenu", "qml/emu_kv5xx/JoystickMenu.qml", ""},
    {"LegacyJoystick", "qml/emu_kv5xx/LegacyJoystick.qml", "joystick_id: 0"},
    {"IconButton", "qml/emu_kv5xx/IconButton.qml", ""},
    {"ControlScreen", "qml/emu_kv5xx/ControlScreen.qml", "bridgeObj: null; deviceObj: null"},
    {"SettingTextField", "qml/emu_kv5xx/SettingTextField.qml", ""},
    {"SettingComboBox", "qml/emu_kv5xx/SettingComboBox.qml", ""},
    {"CommonLabel", "qml/emu_kv5xx/CommonLabel.qml", ""},
    {"BaseArea", "qml/emu_kv5xx/BaseArea.qml", "bridgeObj: null; deviceObj: null"},
    {"CommonButton", "qml/emu_kv5xx/CommonButton.qml", ""},
    {"KeyFace", "qml/emu_kv5xx/KeyFace.qml", ""},
    {"Kv522Area", "qml/emu_kv5xx/Kv522Area.qml", "bridgeObj: null; deviceObj: null"},
    {"Kv534Area", "qml/emu_kv5xx/Kv534Area.qml", "bridgeObj: null; deviceObj: null"},
    {"Kv518Area", "qml/emu_kv5xx/Kv518Area.qml", "bridgeObj: null; deviceObj: null"},
    {"Kv513QRArea", "qml/emu_kv5xx/Kv513QRArea.qml", "bridgeObj: null; deviceObj: null"},
    {"Kv512Area", "qml/emu_kv5xx/Kv512Area.qml", "bridgeObj: null; deviceObj: null"},
    {"ControllessArea", "qml/emu_kv5xx/ControllessArea.qml", "bridgeObj: null; deviceObj: null"},
    {"ControllessScreen", "qml/emu_kv5xx/ControllessScreen.qml", "bridgeObj: null; deviceObj: null"},
    {"ControllessScreenKv514", "qml/emu_kv5xx/ControllessScreenKv514.qml", "bridgeObj: null; deviceObj: null"},
    {"CommonCheckbox", "qml/emu_kv5xx/CommonCheckbox.qml", ""},
    {"CommonRect", "qml/emu_kv5xx/CommonRect.qml", ""},
    {"Circle", "qml/emu_kv5xx/Circle.qml", ""},
    {"ScreenCanvas", "qml/emu_kv5xx/ScreenCanvas.qml", "bridgeObj: null; deviceObj: null"},
    {"Kv526Area", "qml/emu_kv5xx/Kv526Area.qml", "bridgeObj: null; deviceObj: null"},
    {"Kv530Area", "qml/emu_kv5xx/Kv530Area.qml", "bridgeObj: null; deviceObj: null"},
    {"Kv550Area", "qml/emu_kv5xx/Kv550Area.qml", "bridgeObj: null; deviceObj: null"},
    {"Kv520Area", "qml/emu_kv5xx/Kv520Area.qml", "bridgeObj: null; deviceObj: null"},
    {"ButtonControlScreen", "qml/emu_kv5xx/ButtonControlScreen.qml", "bridgeObj: null; deviceObj: null"},
    {"ButtonControl", "qml/emu_kv5xx/ButtonControl.qml", "btnAmount: 2; bridgeObj: null; screenId: 0; useClick: false"},
    {"CommonBoard", "qml/emu_kv5xx/CommonBoard.qml", "deviceObj: null"},
    {"DectControl", "qml/emu_kv5xx/DectControl.qml", "deviceObj: null; numOfBoard: 0"},
    {"Kv550WArea", "qml/emu_kv5xx/Kv550WArea.qml", "bridgeObj: null; deviceObj: null"},
    {"Kv542Area", "qml/emu_kv5xx/Kv542Area.qml", "bridgeObj: null; deviceObj: null"},
    {"EncoderControl", "qml/emu_kv5xx/EncoderControl.qml", "controlId: 0"},
    {"Kv513Area", "qml/emu_kv5xx/Kv513Area.qml", "bridgeObj: null; deviceObj: null"},
    {"VolumeControl", "qml/emu_kv5xx/VolumeControl.qml", ""},
    {"VtlCommon", "qml/VtlCommon.qml", ""},
    {"Kv514Area", "qml/emu_kv5xx/Kv514Area.qml", "bridgeObj: null; deviceObj: null"},
    {"Kv517Area", "qml/emu_kv5xx/Kv517Area.qml", "bridgeObj: null; deviceObj: null"},
};

// Begins and ends with a slash and has no scheme, so the same text serves both forms of address:
// ":" in front makes a QFile resource path, "qrc:" in front makes a URL.
const QString kModuleFolder = QStringLiteral("/qt/qml/vastrel_common/gui/");

// A file that can't be opened gives an empty list, so a missing qmldir shows up as a failed
// comparison with the expected lines. Blank lines and the final newline are dropped and don't
// count.
QStringList ReadLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Makes the root object of a QML text given in memory. The caller owns the result, which is null
// on failure, and must destroy it before the engine; the tests ensure this by declaring the engine
// first.
std::unique_ptr<QObject> Create(QQmlEngine& engine, const QByteArray& qml, QString* errors = nullptr) {
  QQmlComponent component(&engine);
  // No file has to exist at this URL: it only gives the text a base address for relative look-ups
  // and a name in error messages.
  component.setData(qml, QUrl(QStringLiteral("qrc:/test/Probe.qml")));
  std::unique_ptr<QObject> object(component.create());
  // Read after create(), so that errors which arise only while the object is made, such as a
  // required property left unset, are included. A successful call overwrites the text of an
  // earlier failure with an empty one.
  if (errors != nullptr) *errors = component.errorString();
  return object;
}

TEST(CommonModuleFiles, QmldirListsEveryFileInOrder) {
  // These six header lines take indexes 0 to 5; the table's rows follow from index 6.
  QStringList expected{"module vastrel_common.gui",
                       "linktarget vastrel_common_guiplugin",
                       "optional plugin vastrel_common_guiplugin",
                       "classname vastrel_common_guiPlugin",
                       "typeinfo vastrel_common_gui.qmltypes",
                       "prefer :/qt/qml/vastrel_common/gui/"};
  for (const ModuleFile& file : kModuleFiles) {
    // The second row, for example, gives "CommonSlider 1.0 qml/components/CommonSlider.qml".
    expected.append(QString::fromLatin1(file.name) + " 1.0 " + file.path);
  }
  // Index 6 is the first table row, which turns into "singleton Style 1.0
  // qml/emu_kv5xx/Style.qml". Another header line, or a different first row, would put the word on
  // the wrong line.
  expected[6].prepend(QStringLiteral("singleton "));
  // With the header this makes 60 expected lines. The fixed number keeps a row from being lost or
  // added unnoticed.
  ASSERT_EQ(std::size(kModuleFiles), 54u);
  // The lists are compared whole, so a missing, extra or misplaced line fails.
  EXPECT_EQ(ReadLines(":" + kModuleFolder + "qmldir"), expected);

  // Each folder's own qmldir must hold this one line and nothing else, so it declares no types or
  // module name of its own.
  for (const char* folder : {"qml", "qml/components", "qml/emu_kv5xx"}) {
    EXPECT_EQ(ReadLines(":" + kModuleFolder + folder + "/qmldir"),
              QStringList{"prefer :/qt/qml/vastrel_common/gui/"})
        << folder;
  }
  // Only the presence of the images in the resources is checked; they are not decoded.
  for (const char* image : {"Logo.png", "LogoPellago.png", "baseline_arrow_drop_up_black_18dp.png",
                            "baseline_arrow_drop_down_black_18dp.png", "baseline_arrow_left_black_18dp.png",
                            "baseline_arrow_right_black_18dp.png", "baseline_radio_button_checked_black_18dp.png"}) {
    EXPECT_TRUE(QFile::exists(":" + kModuleFolder + "qml/resources/images/" + image)) << image;
  }
}

TEST(CommonModuleFiles, EveryTypeResolvesAndIsMade) {
  QQmlEngine engine;
  // The engine turns the module's dots into folders below this path, and so finds
  // vastrel_common/gui/qmldir in the resources.
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QString errors;
  // A singleton can't be made with braces as the other types are, so a small object reads it
  // through its properties.
  const auto style = Create(engine,
                            "import QtQuick\nimport vastrel_common.gui 1.0 as VtlCommonUi\n"
                            "QtObject { property var style: VtlCommonUi.Style; property int width: "
                            "VtlCommonUi.Style.AreaWidth.KV514 }",
                            &errors);
  ASSERT_TRUE(style) << errors.toStdString();
  EXPECT_NE(style->property("style").value<QObject*>(), nullptr);
  // An int property starts at 0, so a binding that fails to find AreaWidth.KV514 would leave 0 and
  // be caught here.
  EXPECT_GT(style->property("width").toInt(), 0);

  for (const ModuleFile& file : kModuleFiles) {
    if (QByteArray(file.name) == "Style") continue;
    // The Joystick row, for example, becomes "VtlCommonUi.Joystick { joystick_id: 0 }". Without
    // its required value the object would not be made, although the type itself resolves.
    const auto object = Create(engine,
                               QByteArray("import QtQuick\nimport vastrel_common.gui 1.0 as VtlCommonUi\n") +
                                   "VtlCommonUi." + file.name + " { " + file.required + " }",
                               &errors);
    // An expectation rather than an assertion, so one run names every type that fails.
    EXPECT_TRUE(object) << file.name << ": " << errors.toStdString();
  }
}

// The cells the screen areas share are no types of the module either.
TEST(CommonModuleFiles, AreaCellsAreNoTypesOfTheModule) {
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  // Three checks belong together for each name: it can't be made, the reason is that the name is
  // unknown, and its file does exist. Without the last one a misspelt name in this list would
  // pass.
  for (const char* cell : {"ScreenCell", "MenuCell", "KeypadCell", "PanelRow", "PanelCell", "KeyDialCell",
                           "BoardCell"}) {
    QString errors;
    EXPECT_FALSE(Create(engine, QByteArray("import vastrel_common.gui 1.0\n") + cell + " {}", &errors)) << cell;
    EXPECT_TRUE(errors.contains(QString::fromLatin1(cell) + " is not a type")) << errors.toStdString();
    EXPECT_TRUE(QFile::exists(":" + kModuleFolder + "qml/emu_kv5xx/cells/" + cell + ".qml")) << cell;
  }
}

// The ahead-of-time compiled units come from the module's registry by the
// file's qrc path, cleaned of "." steps and doubled separators; no other
// scheme finds them.
TEST(CommonModuleFiles, CompiledUnitsFoundByCleanedQrcPath) {
  for (const ModuleFile& file : kModuleFiles) {
    // Exactly one unit per file: none would mean the file was not compiled into the registry, two
    // that it was found twice.
    EXPECT_EQ(QmlTestSupport::UnitsFor(QUrl("qrc:" + kModuleFolder + file.path)).size(), 1u) << file.path;
  }
  const auto style = QmlTestSupport::UnitsFor(QUrl("qrc:" + kModuleFolder + "qml/emu_kv5xx/Style.qml"));
  ASSERT_EQ(style.size(), 1u);
  // Four spellings of one path: a "." step, a doubled slash, an empty authority with "." and ".."
  // steps, and no slash after the scheme. In the third, "./qml/components/../emu_kv5xx//Style.qml"
  // comes down to "qml/emu_kv5xx/Style.qml".
  const char* const sameFile[] = {
      "qrc:/qt/qml/vastrel_common/gui/qml/emu_kv5xx/./Style.qml",
      "qrc:/qt/qml/vastrel_common/gui/qml//emu_kv5xx/Style.qml",
      "qrc:///qt/qml/vastrel_common/gui/./qml/components/../emu_kv5xx//Style.qml",
      "qrc:qt/qml/vastrel_common/gui/qml/emu_kv5xx/Style.qml",
  };
  for (const char* url : sameFile) {
    // Compared with the unit found by the plain path, not just counted, so a spelling that led to
    // another file's unit would fail.
    EXPECT_EQ(QmlTestSupport::UnitsFor(QUrl(QString::fromLatin1(url))), style) << url;
  }
  // The right path under the file scheme, a name that is not in the module, and a resource that
  // exists but is not QML: each must give an empty result.
  const char* const noUnit[] = {
      "file:/qt/qml/vastrel_common/gui/qml/emu_kv5xx/Style.qml",
      "file:///qt/qml/vastrel_common/gui/qml/emu_kv5xx/Style.qml",
      "qrc:/qt/qml/vastrel_common/gui/qml/emu_kv5xx/Missing.qml",
      "qrc:/qt/qml/vastrel_common/gui/qmldir",
  };
  for (const char* url : noUnit) {
    EXPECT_TRUE(QmlTestSupport::UnitsFor(QUrl(QString::fromLatin1(url))).empty()) << url;
  }
}

// Each engine makes its own instance of every singleton on first use and
// gives the same one to every view.
TEST(CommonModuleFiles, SingletonsAreOnePerEngine) {
  // The order of this array must match the class names below, since the loop pairs them by index.
  const QByteArray view =
      "import QtQuick\nimport vastrel_common.gui 1.0 as VtlCommonUi\n"
      "QtObject { property var singletons: [VtlCommonUi.EnumConvert, VtlCommonUi.EnumTranslator,"
      " VtlCommonUi.Helper, VtlCommonUi.Validator, VtlCommonUi.Style] }";
  // Style has no entry because it is written in QML and has no C++ class name to ask for; the null
  // skips that check only.
  const char* const classes[] = {"VastrelCommon::Ui::EnumConvert", "VastrelCommon::Ui::EnumTranslator",
                                 "VastrelCommon::Ui::Helper", "VastrelCommon::Ui::Validator", nullptr};
  // Both engines are declared before the objects, so they outlive them.
  QQmlEngine engine;
  QQmlEngine other;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  other.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QString errors;
  const auto first = Create(engine, view, &errors);
  ASSERT_TRUE(first) << errors.toStdString();
  const auto second = Create(engine, view);
  const auto elsewhere = Create(other, view);
  ASSERT_TRUE(second && elsewhere);
  const QVariantList a = first->property("singletons").toList();
  const QVariantList b = second->property("singletons").toList();
  const QVariantList c = elsewhere->property("singletons").toList();
  // All three sizes are settled before the loop, which uses one index for the three lists and for
  // the five class names.
  ASSERT_EQ(a.size(), 5);
  ASSERT_EQ(b.size(), 5);
  ASSERT_EQ(c.size(), 5);
  for (int i = 0; i < a.size(); ++i) {
    QObject* instance = a[i].value<QObject*>();
    ASSERT_NE(instance, nullptr) << i;
    if (classes[i] != nullptr) {
      // qt_metacast answers with a pointer only when the object's class, or one it inherits, has
      // this name.
      EXPECT_NE(instance->qt_metacast(classes[i]), nullptr) << classes[i];
    }
    EXPECT_EQ(instance, b[i].value<QObject*>()) << i;
    // The same position in the second engine must hold another object; one shared across engines
    // would fail here.
    EXPECT_NE(instance, c[i].value<QObject*>()) << i;
  }
}

// Every enumeration of the namespace has its meta-type, so values pass to
// invokable methods as their own type.
TEST(CommonModuleFiles, EnumerationsHaveMetaTypes) {
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  // The import comes before the look-ups because QMetaType::fromName finds only types already
  // registered. The object itself is not needed and is destroyed at once.
  ASSERT_TRUE(Create(engine, "import QtQml\nimport vastrel_common.gui 1.0\nQtObject {}"));
  const QMetaObject& enums = VastrelCommon::Ui::staticMetaObject;
  // The exact count keeps the loop from passing on an empty or shortened namespace; a new
  // enumeration has to raise it.
  ASSERT_EQ(enums.enumeratorCount(), 82);
  for (int i = 0; i < enums.enumeratorCount(); ++i) {
    const QMetaEnum meta = enums.enumerator(i);
    const QMetaType type = QMetaType::fromName(QByteArray("VastrelCommon::Ui::") + meta.name());
    EXPECT_TRUE(type.isValid()) << meta.name();
    EXPECT_TRUE(type.flags().testFlag(QMetaType::IsEnumeration)) << meta.name();
    // An enumeration's meta-type refers to the meta-object that encloses it, so the addresses must
    // be equal, not just the names.
    EXPECT_EQ(type.metaObject(), &enums) << meta.name();
  }
}

// Global because a Qt message handler is a plain function and can carry no state of its own. While
// this is null, messages are dropped.
std::vector<std::string>* capturedMessages = nullptr;
void CaptureMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
  if (capturedMessages != nullptr) capturedMessages->push_back(text.toStdString());
}

// A panel area's debug lines reach the console only while it asks for them.
TEST(CommonModuleFiles, AreaDebugLinesOnlyWhenEnabled) {
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QString errors;
  // Made before the handler is installed, so anything logged during creation does not count.
  const auto area = Create(engine,
                           "import vastrel_common.gui 1.0 as VtlCommonUi\n"
                           "VtlCommonUi.BaseArea { deviceObj: null; bridgeObj: null }",
                           &errors);
  ASSERT_TRUE(area) << errors.toStdString();
  std::vector<std::string> messages;
  capturedMessages = &messages;
  const QtMessageHandler previous = qInstallMessageHandler(CaptureMessage);
  // Functions written in QML without typed parameters take QVariant arguments, so the text is
  // wrapped in one; the call by name has to match that signature.
  QMetaObject::invokeMethod(area.get(), "dbgLog", Q_ARG(QVariant, QStringLiteral("silent")));
  area->setProperty("dbgLogEnabled", true);
  QMetaObject::invokeMethod(area.get(), "dbgLog", Q_ARG(QVariant, QStringLiteral("spoken")));
  // The old handler comes back before the check, so a failure is reported with normal logging. The
  // pointer is cleared as well, because messages is destroyed before the area and the engine,
  // which could still log.
  qInstallMessageHandler(previous);
  capturedMessages = nullptr;
  // The whole list is compared: "silent" must be absent, "spoken" must arrive once with nothing
  // added to it, and no other message may come in between.
  EXPECT_EQ(messages, std::vector<std::string>{"spoken"});
}

TEST(CommonModuleFiles, PluginAskedTwiceGivesOneObject) {
  const QStaticPlugin plugin = qt_static_plugin_vastrel_common_guiPlugin();
  QObject* first = plugin.instance();
  ASSERT_NE(first, nullptr);
  // The second call must return the object made by the first instead of making another.
  EXPECT_EQ(plugin.instance(), first);
  EXPECT_STREQ(first->metaObject()->className(), "vastrel_common_guiPlugin");
  // The cast shows that the object really is a QML extension plug-in; the class name alone would
  // not prove it.
  EXPECT_NE(qobject_cast<QQmlEngineExtensionPlugin*>(first), nullptr);
  const QJsonObject meta = plugin.metaData();
  // The metadata is read from the plug-in's description, separately from the object, so the class
  // name is checked in both places.
  EXPECT_EQ(meta.value(QStringLiteral("IID")).toString(),
            QStringLiteral("org.qt-project.Qt.QQmlEngineExtensionInterface"));
  EXPECT_EQ(meta.value(QStringLiteral("className")).toString(), QStringLiteral("vastrel_common_guiPlugin"));
  // The uri is an array even for one module. On a mismatch the whole metadata is printed.
  EXPECT_EQ(meta.value(QStringLiteral("uri")).toArray(), QJsonArray{QStringLiteral("vastrel_common.gui")})
      << QJsonDocument(meta).toJson().toStdString();
}

}  // namespace
