// The window's side of a switched-on panel against our peers on
// 127.0.0.1: a server's screens and lamps and the loss of its connection
// (server peer, KV522), and the front panel's screen regions (front-panel
// peer, KV514), each reaching the bridge the views draw from.
// Before any Qt header: the message set names a member `slots`, which Qt
// defines as a keyword macro.
#include "vastrel_common/json/FrontMessages.h"
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <QtTest/QSignalSpy>
#include <cstdint>
#include <vector>

#include "FrontPanelPeer.h"
#include "ServerPeer.h"
#include "UpdatesFixture.h"

namespace UpdatesTest {
namespace {

using Kv5xx::EmuConfig;
using Kv5xx::EmuNetConfig;
using Kv5xx::EmuWorkState;
using CoreType = Vastrel::Core::DeviceType;

class GuiUpdatesPeers : public UpdatesTest {
 protected:
  void SwitchOn() { Store<EmuWorkState>(Kv5xx::EmuWorkStateKey(), [](EmuWorkState& w) { w.Started = true; }); }
  bool WaitConnected(bool connected) {
    return WaitGui([&] { return Bridge().connected() == connected; });
  }
};

TEST_F(GuiUpdatesPeers, ServerScreensLampsAndTheLostConnection) {
  EmuTest::ServerPeer server(EmuTest::ServerPeer::Options{});
  ASSERT_TRUE(server.Start().IsOk());
  StartBrain([&] {
    Store<EmuNetConfig>(Kv5xx::EmuNetConfigKey(), [&](EmuNetConfig& net) {
      EmuTest::UseLoopbackServers(net, server.Port());
    });
    Store<EmuConfig>(Kv5xx::EmuConfigKey(), [](EmuConfig& c) {
      c.DeviceType = CoreType::KV522;
      c.DeviceInfo[CoreType::KV522].DeviceId = L"kv522-peer";
    });
  });
  QSignalSpy drawn(&Bridge(), &Kv5xx::QmlKv5xxBridge::screenRegionUpdated);
  QSignalSpy lamps(&Bridge(), &Kv5xx::QmlKv5xxBridge::buttonLedUpdated);
  QSignalSpy cleared(&Bridge(), &Kv5xx::QmlKv5xxBridge::screenCleared);
  Bridge().setDeviceStarted(true);
  SwitchOn();
  ASSERT_TRUE(server.WaitForMessage(L"login"));
  ASSERT_TRUE(WaitConnected(true));

  Network::Vastrel::JsonMsgScreen screen;  // no "device_id"
  screen.screenId = 6;
  screen.x = 2;
  screen.y = 8;
  screen.width = 2;
  screen.height = 8;
  screen.attachment = {0x0f, 0xf0};
  screen.attSize = 2;
  ASSERT_TRUE(server.Send(screen));
  Network::Vastrel::JsonMsgLed led;
  led.ledId = 1;
  led.red = 255;
  ASSERT_TRUE(server.Send(led));
  ASSERT_TRUE(WaitGui([&] { return drawn.size() >= 1 && lamps.size() >= 1; }));
  EXPECT_EQ(drawn[0], (QList<QVariant>{QString(), 6, 2, 8, 2, 8, QVariantList{0x0f, -16}}));
  EXPECT_EQ(lamps[0][1].value<QColor>(), QColor(255, 0, 0));

  // The server goes: every screen of the KV522 is cleared.
  server.CloseConnections();
  ASSERT_TRUE(WaitConnected(false));
  Settle();
  ASSERT_EQ(cleared.size(), 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(cleared[i][0].toString(), "kv522-peer");
    EXPECT_EQ(cleared[i][1].toInt(), i);
  }
}

TEST_F(GuiUpdatesPeers, FrontPanelScreenOfTwelveRowsHandsOverOneBand) {
  EmuTest::FrontPanelPeer board(EmuTest::FrontPanelPeer::Options{});
  ASSERT_TRUE(board.Start().IsOk());
  StartBrain([&] {
    Store<EmuNetConfig>(Kv5xx::EmuNetConfigKey(), [&](EmuNetConfig& net) {
      EmuTest::ClearServers(net);
      net.DeviceFPIpAddr = L"127.0.0.1";
      net.DeviceFPPort = board.Port();
    });
    Store<EmuConfig>(Kv5xx::EmuConfigKey(), [](EmuConfig& c) {
      c.DeviceType = CoreType::KV514;
      c.DeviceInfo[CoreType::KV514].DeviceId = L"kv514-board";
    });
  });
  QSignalSpy drawn(&Bridge(), &Kv5xx::QmlKv5xxBridge::screenRegionUpdated);
  SwitchOn();
  ASSERT_TRUE(board.WaitAccepted(1));
  ASSERT_TRUE(board.WaitForCommand(0xAA, 0x40));
  // 10 columns of 12 rows: one whole band of eight rows, 10 bytes.
  EmuTest::FrontPanelPeer::Bytes frame = {0xAA, 0x01, 0x00, 3, 8, 10, 12};
  for (uint8_t i = 0; i < 10; ++i) frame.push_back(i);
  ASSERT_TRUE(board.Send(frame));
  ASSERT_TRUE(WaitGui([&] { return drawn.size() >= 1; }));
  EXPECT_EQ(drawn[0][0].toString(), "kv514-board");
  EXPECT_EQ(drawn[0][2].toInt(), 3);
  EXPECT_EQ(drawn[0][3].toInt(), 8);
  EXPECT_EQ(drawn[0][4].toInt(), 10);
  EXPECT_EQ(drawn[0][5].toInt(), 12);
  EXPECT_EQ(drawn[0][6].toList(), (QVariantList{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

}  // namespace
}  // namespace UpdatesTest
