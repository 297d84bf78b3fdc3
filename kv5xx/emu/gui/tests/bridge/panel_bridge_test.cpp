// The panel bridge: its defaults, the setters' change rule, the DECT lamp
// and switch-off operations and what the GUI controller hands to the views.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <cstdint>

#include "../support/QtPrint.h"
#include "../support/SignalLog.h"
#include "kv5xx/emu/gui/QmlKv5xxBridge.h"

namespace {

using Kv5xx::QmlKv5xxBridge;
namespace ui = VastrelCommon::Ui;

const QString kGrey = QStringLiteral("grey");
const QString kWhite = QStringLiteral("white");

// A new bridge already holds full-size tables: four boards, four DECT controllers for each board
// and four lamps for each controller. Later tests index into them, at [3][2] for instance, without
// filling them first, so they rely on these sizes.
TEST(PanelBridge, NewObjectHoldsItsDefaults) {
  QmlKv5xxBridge bridge;
  EXPECT_EQ(bridge.id(), "Test ID");
  EXPECT_EQ(bridge.property("id").toString(), "Test ID");
  EXPECT_EQ(bridge.deviceId(), "Test ID");
  EXPECT_EQ(bridge.deviceType(), ui::DeviceType::None);
  EXPECT_EQ(bridge.deviceFPIP(), "127.0.0.1");
  EXPECT_EQ(bridge.deviceFPPort(), 9070);
  EXPECT_TRUE(bridge.rtpStreamState());
  EXPECT_EQ(bridge.led(), (QVariantList{0, 0, 0}));
  EXPECT_TRUE(bridge.gpi().isEmpty());
  EXPECT_TRUE(bridge.gpo().isEmpty());
  EXPECT_FALSE(bridge.connected());
  EXPECT_FALSE(bridge.deviceStarted());
  EXPECT_EQ(bridge.kv514Boards(), QList<ui::Kv514BoardType>(4, ui::Kv514BoardType::None));
  EXPECT_EQ(bridge.dectCtrlState(), QList<QList<bool>>(4, QList<bool>(4, false)));
  EXPECT_EQ(bridge.dectCtrlId(), QList<QList<QString>>(4, QList<QString>(4, QString())));
  EXPECT_EQ(bridge.dectCtrlType(), QList<QList<ui::DectCtrlType>>(4, QList<ui::DectCtrlType>(4, ui::DectCtrlType::DECT_516)));
  EXPECT_EQ(bridge.dectButtonLeds(), QList<QList<QList<QString>>>(4, QList<QList<QString>>(4, QList<QString>(4, kGrey))));
  EXPECT_FALSE(bridge.isProductEmulator());
  EXPECT_EQ(QString(bridge.metaObject()->className()), "Kv5xx::QmlKv5xxBridge");
}

TEST(PanelBridge, DeviceIdRefusesEmptyAndSignalsOnlyChanges) {
  QmlKv5xxBridge bridge;
  QSignalSpy changed(&bridge, &QmlKv5xxBridge::deviceIdChanged);
  bridge.setDeviceId(QString());
  bridge.setDeviceId(QStringLiteral("Test ID"));
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(bridge.deviceId(), "Test ID");
  bridge.setDeviceId(QStringLiteral("panel-7"));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(bridge.id(), "panel-7");
}

TEST(PanelBridge, NestedListWrittenBackEqualEmitsNothingAndOneChangeEmitsOnce) {
  QmlKv5xxBridge bridge;
  QSignalSpy states(&bridge, &QmlKv5xxBridge::dectCtrlStateChanged);
  QSignalSpy leds(&bridge, &QmlKv5xxBridge::dectButtonLedsChanged);
  QSignalSpy types(&bridge, &QmlKv5xxBridge::dectCtrlTypeChanged);
  QSignalSpy boards(&bridge, &QmlKv5xxBridge::kv514BoardsChanged);
  QSignalSpy lamps(&bridge, &QmlKv5xxBridge::ledChanged);

  // Read and written back unchanged, also through the property system as
  // QML does it.
  bridge.setDectCtrlState(bridge.dectCtrlState());
  bridge.setDectButtonLeds(bridge.dectButtonLeds());
  bridge.setDectCtrlType(bridge.dectCtrlType());
  bridge.setKv514Boards(bridge.kv514Boards());
  bridge.setLed(QVariantList{0, 0, 0});
  ASSERT_TRUE(bridge.setProperty("dectCtrlState", bridge.property("dectCtrlState")));
  EXPECT_EQ(states.count() + leds.count() + types.count() + boards.count() + lamps.count(), 0);

  auto changedStates = bridge.dectCtrlState();
  changedStates[3][2] = true;
  bridge.setDectCtrlState(changedStates);
  bridge.setDectCtrlState(changedStates);
  EXPECT_EQ(states.count(), 1);

  auto changedLeds = bridge.dectButtonLeds();
  changedLeds[0][3][1] = kWhite;
  bridge.setDectButtonLeds(changedLeds);
  EXPECT_EQ(leds.count(), 1);

  auto changedTypes = bridge.dectCtrlType();
  changedTypes[1][1] = ui::DectCtrlType::DECT_516N2;
  bridge.setDectCtrlType(changedTypes);
  EXPECT_EQ(types.count(), 1);
  EXPECT_EQ(bridge.dectCtrlType()[1][1], ui::DectCtrlType::DECT_516N2);
}

TEST(PanelBridge, SetLedLightsTheControllersLampsFromABitMask) {
  QmlKv5xxBridge bridge;
  QSignalSpy leds(&bridge, &QmlKv5xxBridge::dectButtonLedsChanged);
  // The board number counts from 0 and the controller number from 1, so (1, 2, 5) reaches the row
  // [1][1]. Bit n of the mask lights lamp n: 5 is binary 0101, which makes lamps 0 and 2 white and
  // leaves 1 and 3 grey.
  bridge.screenDect516NSetLed(1, 2, 5);
  ASSERT_EQ(leds.count(), 1);
  EXPECT_EQ(bridge.dectButtonLeds()[1][1], (QList<QString>{kWhite, kGrey, kWhite, kGrey}));
  // Only that controller changed.
  auto expected = QList<QList<QList<QString>>>(4, QList<QList<QString>>(4, QList<QString>(4, kGrey)));
  expected[1][1] = QList<QString>{kWhite, kGrey, kWhite, kGrey};
  EXPECT_EQ(bridge.dectButtonLeds(), expected);

  // The same mask again, controller 0 (none) and places outside the boards
  // change nothing.
  bridge.screenDect516NSetLed(1, 2, 5);
  bridge.screenDect516NSetLed(1, 0, 5);
  // Boards run from 0 to 3, so 4 and -1 are outside; controllers run from 1 to 4, so 5 is too.
  bridge.screenDect516NSetLed(4, 1, 15);
  bridge.screenDect516NSetLed(-1, 1, 15);
  bridge.screenDect516NSetLed(0, 5, 15);
  EXPECT_EQ(leds.count(), 1);
  EXPECT_EQ(bridge.dectButtonLeds(), expected);

  // The mask replaces the whole row instead of adding to it: 8 is binary 1000, so lamp 3 lights
  // and lamps 0 and 2, lit before, go dark.
  bridge.screenDect516NSetLed(1, 2, 8);
  EXPECT_EQ(bridge.dectButtonLeds()[1][1], (QList<QString>{kGrey, kGrey, kGrey, kWhite}));
}

// Switching off emits one action per active place, by rising board index, and only then announces
// each list that changed. The ids stay stored, so dectCtrlIdChanged must be missing from the log.
TEST(PanelBridge, TurnOffAllDectReportsEachActiveControllerThenTheLists) {
  QmlKv5xxBridge bridge;
  auto states = bridge.dectCtrlState();
  states[0][1] = true;
  states[2][3] = true;
  bridge.setDectCtrlState(states);
  auto ids = bridge.dectCtrlId();
  ids[0][1] = QStringLiteral("1a2b");
  ids[2][3] = QStringLiteral("ff00");
  bridge.setDectCtrlId(ids);
  // Controller 4 is index 3, the place made active above, and mask 3 lights its lamps 0 and 1.
  // Without a lit lamp the lamp list would not change, and the signal expected for it below would
  // not come.
  bridge.screenDect516NSetLed(2, 4, 3);

  SignalLog log;
  // Watching starts after the setup, so the setters' own signals stay out of the log. The log
  // keeps the order across different signals, while the spy on the actions keeps their arguments.
  log.Watch(&bridge, &QmlKv5xxBridge::screenDect516NCtrlAction, "action");
  log.Watch(&bridge, &QmlKv5xxBridge::dectCtrlStateChanged, "dectCtrlStateChanged");
  log.Watch(&bridge, &QmlKv5xxBridge::dectButtonLedsChanged, "dectButtonLedsChanged");
  log.Watch(&bridge, &QmlKv5xxBridge::dectCtrlIdChanged, "dectCtrlIdChanged");
  QSignalSpy actions(&bridge, &QmlKv5xxBridge::screenDect516NCtrlAction);

  bridge.turnOffAllDect();
  EXPECT_EQ(log.Entries(), (QStringList{"action", "action", "dectCtrlStateChanged", "dectButtonLedsChanged"}));
  ASSERT_EQ(actions.count(), 2);
  // The second and third arguments are the board and the controller, both counted from 0, unlike
  // the controller number that screenDect516NSetLed takes. The last one is the id stored for that
  // place.
  EXPECT_EQ(actions[0], (QVariantList{3, 0, 1, 0, QStringLiteral("1a2b")}));
  EXPECT_EQ(actions[1], (QVariantList{3, 2, 3, 0, QStringLiteral("ff00")}));
  EXPECT_EQ(bridge.dectCtrlState(), QList<QList<bool>>(4, QList<bool>(4, false)));
  EXPECT_EQ(bridge.dectButtonLeds(), QList<QList<QList<QString>>>(4, QList<QList<QString>>(4, QList<QString>(4, kGrey))));
  EXPECT_EQ(bridge.dectCtrlId(), ids);

  // Nothing on: no action, no change.
  log.Clear();
  bridge.turnOffAllDect();
  EXPECT_TRUE(log.Entries().isEmpty());
}

// The lamps are grey from the start, so turning them off leaves an equal list and
// dectButtonLedsChanged must not appear.
TEST(PanelBridge, TurnOffAllDectWithDarkLampsChangesOnlyTheStates) {
  QmlKv5xxBridge bridge;
  auto states = bridge.dectCtrlState();
  states[3][0] = true;
  bridge.setDectCtrlState(states);
  SignalLog log;
  log.Watch(&bridge, &QmlKv5xxBridge::screenDect516NCtrlAction, "action");
  log.Watch(&bridge, &QmlKv5xxBridge::dectCtrlStateChanged, "dectCtrlStateChanged");
  log.Watch(&bridge, &QmlKv5xxBridge::dectButtonLedsChanged, "dectButtonLedsChanged");
  bridge.turnOffAllDect();
  EXPECT_EQ(log.Entries(), (QStringList{"action", "dectCtrlStateChanged"}));
}

TEST(PanelBridge, TurnOffAllDectStaysInsideShortLists) {
  QmlKv5xxBridge bridge;
  // The active places are [0][1] and [1][0], but the ids hold only [0][0] and there are no lamp
  // rows at all. Each active place still gets its action, with an empty string for the absent id,
  // and the state rows keep their uneven lengths of 2 and 1.
  bridge.setDectCtrlState({{false, true}, {true}});
  bridge.setDectCtrlId({{QStringLiteral("a")}});
  bridge.setDectButtonLeds({});
  QSignalSpy actions(&bridge, &QmlKv5xxBridge::screenDect516NCtrlAction);
  bridge.turnOffAllDect();
  ASSERT_EQ(actions.count(), 2);
  EXPECT_EQ(actions[0], (QVariantList{3, 0, 1, 0, QString()}));
  EXPECT_EQ(actions[1], (QVariantList{3, 1, 0, 0, QString()}));
  EXPECT_EQ(bridge.dectCtrlState(), (QList<QList<bool>>{{false, false}, {false}}));
}

// The reset restores the full 4 by 4 table whatever shape was stored, here rows of 2, 4, 0 and 0
// ids. As no dectCtrlIdChanged comes, a view bound to dectCtrlId is not told to read it again.
TEST(PanelBridge, ResetDectIdsEmptiesThemWithoutSignal) {
  QmlKv5xxBridge bridge;
  bridge.setDectCtrlId({{QStringLiteral("1"), QStringLiteral("2")}, QList<QString>(4, QStringLiteral("3")), {}, {}});
  QSignalSpy ids(&bridge, &QmlKv5xxBridge::dectCtrlIdChanged);
  bridge.resetDectCtrId();
  EXPECT_EQ(ids.count(), 0);
  EXPECT_EQ(bridge.dectCtrlId(), QList<QList<QString>>(4, QList<QString>(4, QString())));
}

TEST(PanelBridge, ButtonLampsByDeviceType) {
  struct Case {
    const char* name;
    ui::DeviceType type;
    int index;
    int expectedIndex;  // -1: no signal
  };
  // On the KV520 the lamp numbers 4 and 3 come out as 0 and 1, that is 4 minus the number, while 0
  // and 5 are dropped. The other two types pass the number through unchanged. A negative number is
  // dropped for all three types.
  const Case cases[] = {
      {"KV520 lamp 4 is its first", ui::DeviceType::KV520, 4, 0},
      {"KV520 lamp 3 is its second", ui::DeviceType::KV520, 3, 1},
      {"KV520 has no lamp 5", ui::DeviceType::KV520, 5, -1},
      {"KV520 has no lamp 0", ui::DeviceType::KV520, 0, -1},
      {"KV520 negative", ui::DeviceType::KV520, -1, -1},
      {"KV511 passes 5", ui::DeviceType::KV511, 5, 5},
      {"KV511 passes 4", ui::DeviceType::KV511, 4, 4},
      {"KV511 negative", ui::DeviceType::KV511, -1, -1},
      {"None passes 5", ui::DeviceType::None, 5, 5},
      {"None negative", ui::DeviceType::None, -1, -1},
  };
  for (const Case& c : cases) {
    QmlKv5xxBridge bridge;
    bridge.setDeviceType(c.type);
    QSignalSpy lamp(&bridge, &QmlKv5xxBridge::buttonLedUpdated);
    bridge.updateButtonLed(c.index, 255, 0, 0);
    if (c.expectedIndex < 0) {
      EXPECT_EQ(lamp.count(), 0) << c.name;
      continue;
    }
    // A failed ASSERT leaves the whole test, so the reads of lamp[0] below cannot run on an empty
    // spy.
    ASSERT_EQ(lamp.count(), 1) << c.name;
    EXPECT_EQ(lamp[0][0].toInt(), c.expectedIndex) << c.name;
    EXPECT_EQ(lamp[0][1].value<QColor>(), QColor(255, 0, 0, 255)) << c.name;
  }
}

TEST(PanelBridge, ScreenBytesArriveAsSignedNumbers) {
  QmlKv5xxBridge bridge;
  QSignalSpy region(&bridge, &QmlKv5xxBridge::screenRegionUpdated);
  const uint8_t bytes[] = {0x81, 0x00, 0x7f, 0x80, 0xff};
  bridge.updateScreenRegion(QStringLiteral("p1"), 2, 8, 16, 5, 8, bytes, sizeof(bytes));
  ASSERT_EQ(region.count(), 1);
  const QVariantList& args = region[0];
  EXPECT_EQ(args[0].toString(), "p1");
  EXPECT_EQ(args[1].toInt(), 2);
  EXPECT_EQ(args[2].toInt(), 8);
  EXPECT_EQ(args[3].toInt(), 16);
  EXPECT_EQ(args[4].toInt(), 5);
  EXPECT_EQ(args[5].toInt(), 8);
  const QVariantList data = args[6].toList();
  // Bytes from 0x80 up arrive as their value minus 256: 0x81 is 129 and becomes -127, 0x80 becomes
  // -128 and 0xff becomes -1.
  EXPECT_EQ(data, (QVariantList{-127, 0, 127, -128, -1}));
  // Bits 0 and 7 of 0x81 are lit: the top and the bottom pixel of the page.
  const int first = data[0].toInt();
  // The sign does not disturb the bit tests: the low eight bits of -127 are 1000 0001, so a view
  // can mask the number as if it were the byte.
  EXPECT_TRUE(first & 0x01);
  EXPECT_TRUE(first & 0x80);
  EXPECT_FALSE(first & 0x7e);
}

TEST(PanelBridge, ClearScreenAndMonitorStart) {
  QmlKv5xxBridge bridge;
  QSignalSpy cleared(&bridge, &QmlKv5xxBridge::screenCleared);
  bridge.clearScreen(QStringLiteral("p1"), 3);
  ASSERT_EQ(cleared.count(), 1);
  EXPECT_EQ(cleared[0], (QVariantList{QStringLiteral("p1"), 3}));
  EXPECT_EQ(bridge.startMonitorDevice(QStringLiteral("p1")), 0);
  EXPECT_EQ(bridge.startMonitorDevice(QString()), 0);
}

TEST(PanelBridge, PlainSettersSignalOnlyChanges) {
  QmlKv5xxBridge bridge;
  SignalLog log;
  log.Watch(&bridge, &QmlKv5xxBridge::deviceFPPortChanged, "port");
  log.Watch(&bridge, &QmlKv5xxBridge::deviceStartedChanged, "started");
  log.Watch(&bridge, &QmlKv5xxBridge::gpiChanged, "gpi");
  log.Watch(&bridge, &QmlKv5xxBridge::deviceTypeChanged, "type");
  // Port 9070, started false and type None are the defaults, so their first writes are silent. The
  // gpi list starts empty, so there the first write signals and the second, equal one does not.
  // One entry for each setter remains, in call order.
  bridge.setDeviceFPPort(9070);
  bridge.setDeviceFPPort(9071);
  bridge.setDeviceStarted(false);
  bridge.setDeviceStarted(true);
  bridge.setGpi({false, true});
  bridge.setGpi({false, true});
  bridge.setDeviceType(ui::DeviceType::None);
  bridge.setDeviceType(ui::DeviceType::KV520);
  EXPECT_EQ(log.Entries(), (QStringList{"port", "started", "gpi", "type"}));
}

}  // namespace
