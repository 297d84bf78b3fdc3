// The panel bridge as the QML views see it: the nested DECT lists read as
// arrays of arrays, and a list read, changed in one place and written back
// reaches the bridge as one change.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQmlExpression>
#include <QSignalSpy>

#include "../support/QtApp.h"
#include "../support/QtPrint.h"
#include "kv5xx/emu/gui/QmlKv5xxBridge.h"

namespace {

using Kv5xx::QmlKv5xxBridge;

class QmlEngine : public ::testing::Test {
 protected:
  // The application must exist before the QML engine. This function runs before a fixture object
  // is built, and engine_ is a member of the fixture, so SetUp or a test body would be too late.
  static void SetUpTestSuite() {
    EnsureQtApplication();
  }

  // Runs `body` as the body of a function in a QML context that sees the
  // bridge as "bridge" and returns what it returns.
  QVariant Run(const QString& body) {
    engine_.rootContext()->setContextProperty(QStringLiteral("bridge"), &bridge_);
    // The wrapping function allows a return and several statements in one expression, and it keeps
    // var names local, so a variable declared by one script is not left for the next Run.
    QQmlExpression expression(engine_.rootContext(), nullptr, "(function() { " + body + " })()");
    const QVariant result = expression.evaluate();
    // A script error is reported here with its text, but the test goes on with the result as it
    // is.
    EXPECT_FALSE(expression.hasError()) << expression.error().toString().toStdString();
    return result;
  }

  QQmlEngine engine_;
  QmlKv5xxBridge bridge_;
};

TEST_F(QmlEngine, NestedListsReadAsArrays) {
  bridge_.screenDect516NSetLed(2, 3, 1);
  auto states = bridge_.dectCtrlState();
  states[1][2] = true;
  bridge_.setDectCtrlState(states);
  EXPECT_EQ(Run("return bridge.dectButtonLeds[2][2][0] + ',' + bridge.dectButtonLeds[2][2][1]").toString(),
            "white,grey");
  EXPECT_EQ(Run("return bridge.dectCtrlState[1][2] === true && bridge.dectCtrlState[1][1] === false").toBool(), true);
  // Four boards times 10 plus the four controllers of the first row gives 44, so one number checks
  // both lengths.
  EXPECT_EQ(Run("return bridge.dectCtrlState.length * 10 + bridge.dectCtrlState[0].length").toInt(), 44);
  EXPECT_EQ(Run("return bridge.dectCtrlType[3][3]").toInt(), 0);
  EXPECT_EQ(Run("return bridge.kv514Boards.length").toInt(), 4);
  EXPECT_EQ(Run("return bridge.id").toString(), "Test ID");
}

TEST_F(QmlEngine, AListWrittenBackFromQmlChangesTheBridgeOnce) {
  QSignalSpy states(&bridge_, &QmlKv5xxBridge::dectCtrlStateChanged);
  QSignalSpy ids(&bridge_, &QmlKv5xxBridge::dectCtrlIdChanged);
  Run("var s = bridge.dectCtrlState; bridge.dectCtrlState = s;");
  EXPECT_EQ(states.count(), 0);
  Run("var s = bridge.dectCtrlState; s[3][1] = true; bridge.dectCtrlState = s;");
  // A count of 1 covers both the element write and the assignment back: the two together may
  // announce the change only once.
  EXPECT_EQ(states.count(), 1);
  EXPECT_TRUE(bridge_.dectCtrlState()[3][1]);
  Run("var s = bridge.dectCtrlId; s[0][2] = 'abc1'; bridge.dectCtrlId = s;");
  EXPECT_EQ(ids.count(), 1);
  EXPECT_EQ(bridge_.dectCtrlId()[0][2], "abc1");
  Run("var t = bridge.dectCtrlType; t[2][0] = 2; bridge.dectCtrlType = t;");
  EXPECT_EQ(bridge_.dectCtrlType()[2][0], VastrelCommon::Ui::DectCtrlType::DECT_516N2);
}

TEST_F(QmlEngine, ViewsCallTheInvokables) {
  QSignalSpy leds(&bridge_, &QmlKv5xxBridge::dectButtonLedsChanged);
  // Mask 15 lights all four lamps of the controller, yet the list is announced once, not once per
  // lamp.
  EXPECT_EQ(Run("bridge.screenDect516NSetLed(0, 1, 15); return bridge.startMonitorDevice('x')").toInt(), 0);
  EXPECT_EQ(leds.count(), 1);
  EXPECT_EQ(Run("return bridge.isProductEmulator()").toBool(), false);
}

TEST_F(QmlEngine, EnumerationsAndLinesAreNumbersAndArrays) {
  // QML writes the enumeration as its number and reads the same number back; 9 is KV520 on the C++
  // side.
  EXPECT_EQ(Run("bridge.deviceType = 9; return bridge.deviceType").toInt(), 9);
  EXPECT_EQ(bridge_.deviceType(), VastrelCommon::Ui::DeviceType::KV520);
  EXPECT_EQ(Run("bridge.gpi = [true, false]; return bridge.gpi[0] && !bridge.gpi[1]").toBool(), true);
  EXPECT_EQ(bridge_.gpi(), (QVariantList{true, false}));
}

}  // namespace
