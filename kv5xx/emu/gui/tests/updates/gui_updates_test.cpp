// The GUI controller's update handlers on a running window-mode brain: the
// initial load of the stored records, record changes stored on the brain
// thread, and brain events posted as the controllers post them.
// Before any Qt header: the message set names a member `slots`, which Qt
// defines as a keyword macro.
#include "vastrel_common/json/FrontMessages.h"
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <QtTest/QSignalSpy>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "AlsaTestConfig.h"
#include "UpdatesFixture.h"
#include "kv5xx/emu/core/AudioEvents.h"
#include "kv5xx/emu/core/FrontPanelEvents.h"
#include "kv5xx/emu/core/ServerLinkEvents.h"
#include "subm_devavivov/FrontPanelMessages.h"

// The audio devices of the test's own ALSA configuration.
TestSupport::AlsaTestConfig g_alsa;

namespace UpdatesTest {
namespace {

namespace ui = VastrelCommon::Ui;
using Kv5xx::EmuAudioConfig;
using Kv5xx::EmuConfig;
using Kv5xx::EmuNetConfig;
using Kv5xx::EmuUserConfig;
using Kv5xx::EmuWorkState;
using CoreType = Vastrel::Core::DeviceType;

// Adds to the running brain a record of the DECT actions it is sent and a way to post brain
// events. The subscriber appends to dect_ on the brain's side while the test reads it from its own
// thread, so both go through mutex_.
class GuiUpdates : public UpdatesTest {
 public:
  // The DECT control data the bridge posts for the front panel (event 27).
  std::vector<DevAvivov::Message::Dect516NClientData> DectActions() {
    // Settles before taking the lock: the handler needs the same mutex, and waiting for the brain
    // while holding it could block both threads. The result is a copy, so later events do not
    // alter what a test is checking.
    Settle();
    std::lock_guard<std::mutex> lock(mutex_);
    return dect_;
  }
  // Call it once, and from StartBrain's callback when the actions of the initial load matter,
  // since a later subscription misses them. A second call would add another handler and record
  // each action twice. The handler refers to this fixture, whose TearDown stops the brain before
  // the members go.
  void WatchDectActions() {
    brain_->Subscribe(Kv5xx::kEventDectCtrlAction, [this](const Sync::Event& event) {
      std::lock_guard<std::mutex> lock(mutex_);
      dect_.push_back(static_cast<const Kv5xx::DectCtrlActionEvent&>(event).data);
    });
  }
  // Returns after the event's updates have run on this thread, so a test can check the bridge on
  // the next line.
  void Post(std::shared_ptr<Sync::Event> event) {
    brain_->PostEvent(std::move(event));
    Settle();
  }

  std::mutex mutex_;
  std::vector<DevAvivov::Message::Dect516NClientData> dect_;
};

// Stores records with recognisable values before the brain starts, then compares what the bridge
// and the settings page show. The callback runs while starting_ is set, so each Store works
// directly on this thread, and the values have to reach the window through the start.
TEST_F(GuiUpdates, InitialLoadShowsEveryStoredRecord) {
  StartBrain([this] {
    WatchDectActions();
    Store<EmuConfig>(Kv5xx::EmuConfigKey(), [](EmuConfig& config) {
      config.DeviceType = CoreType::KV550;
      config.DeviceInfo[CoreType::KV550] = {L"D-550", L"Desk", L"Abonent 5"};
      // Four boards, of which only index 1 is a DECT board. Its type, id and state lists hold one
      // entry each, so the checks below also cover how the load fills the three controllers the
      // record does not mention.
      config.Kv514Boards = std::vector<Kv5xx::Kv514Board>(4);
      Kv5xx::Kv514Board& dect = config.Kv514Boards[1];
      dect.BoardType = VastrelCommon::Kv514BoardType::DECT;
      dect.DectCtrlType = {VastrelCommon::DectCtrlType::KV516N};
      dect.DectCtrlId = {L"1A"};
      dect.DectCtrlState = {true};
      // One bit for each input, lowest first: 0b101 must show as 1, 0, 1.
      config.GPI = 0b101;
    });
    Store<EmuNetConfig>(Kv5xx::EmuNetConfigKey(), [](EmuNetConfig& net) {
      net.Protocol = Vastrel::Core::StreamingProtocol::RtpOverTcp;
      net.RtpPort = 7002;
      net.ServerAIpAddrMain = L"10.1.2.3";
      net.ServerBPort = 4444;
      net.DeviceFPIpAddr = L"10.9.9.9";
      net.DeviceFPPort = 9099;
      net.AutoSelfIpEnabled = true;
    });
    Store<EmuAudioConfig>(Kv5xx::EmuAudioConfigKey(), [](EmuAudioConfig& audio) {
      audio.InputMuted = true;
      audio.RecordQueueSizeMs = 250;
      audio.PlaybackQueueSizeMs = 260;
      // Two files in a fixed order; the page has to list them in the same order.
      audio.PlaybackFiles = {L"a.wav", L"b.wav"};
      audio.AudioProcessorInfo.echoCanceller = true;
    });
    // The load, not the change handler, is to show the mute.
    Bridge().showInputMuted(false);
    Store<EmuUserConfig>(Kv5xx::EmuUserConfigKey(), [](EmuUserConfig& user) {
      user.Language = 1;
      user.ColorScheme = 2;
      user.ShowGpio = true;
    });
    Store<EmuWorkState>(Kv5xx::EmuWorkStateKey(), [](EmuWorkState& work) {
      work.AbonentId = L"ab-1";
      // The fraction tells cutting off from rounding: 7.9 has to show as 7, where rounding would
      // give 8.
      work.NominalLevel = 7.9f;
      work.InputSelect = 3;
      work.led = {5, 6};
      // Bit 1 alone is set, so the output at index 1 must show 1.
      work.GPO = 0b10;
    });
  });
  Kv5xx::QmlBridge& bridge = Bridge();
  EXPECT_EQ(bridge.deviceId(), "D-550");
  EXPECT_EQ(bridge.deviceType(), ui::DeviceType::KV550);
  EXPECT_EQ(View().deviceName(), "Desk");
  EXPECT_EQ(View().abonentName(), "Abonent 5");
  EXPECT_EQ(View().abonentUniq(), "ab-1");
  using B = ui::Kv514BoardType;
  // The three boards left at their defaults show as None, and the DECT board keeps its position.
  EXPECT_EQ(bridge.kv514Boards(), (QList<B>{B::None, B::DECT, B::None, B::None}));
  // The missing controllers show off, without id, as DECT_516.
  using D = ui::DectCtrlType;
  EXPECT_EQ(bridge.dectCtrlType()[1], (QList<D>{D::DECT_516N, D::DECT_516, D::DECT_516, D::DECT_516}));
  EXPECT_EQ(bridge.dectCtrlId()[1], (QList<QString>{"1A", "", "", ""}));
  EXPECT_EQ(bridge.dectCtrlState()[1], (QList<bool>{true, false, false, false}));
  EXPECT_TRUE(bridge.inputMuted());
  EXPECT_EQ(View().recordQueueSizeMs(), 250);
  EXPECT_EQ(View().playbackQueueSizeMs(), 260);
  EXPECT_TRUE(View().echoCancellerEnabled());
  EXPECT_EQ(View().filePaths(), (QVariantList{"a.wav", "b.wav"}));
  EXPECT_EQ(View().streamingProtocol(), ui::StreamingProtocol::RtpOverTcp);
  EXPECT_EQ(View().rtpPort(), 7002);
  EXPECT_EQ(View().serverIpAddrA1(), "10.1.2.3");
  EXPECT_EQ(View().serverPortB(), 4444);
  EXPECT_EQ(bridge.deviceFPIP(), "10.9.9.9");
  EXPECT_EQ(bridge.deviceFPPort(), 9099);
  EXPECT_TRUE(View().autoSelfIpEnabled()) << "the stored Auto self IP tick shows";
  EXPECT_EQ(bridge.nomLevel(), 7);
  EXPECT_EQ(bridge.inputSelect(), 3);
  EXPECT_FALSE(bridge.connected());
  EXPECT_EQ(bridge.uiLanguage(), ui::UiLanguage::ru_RU);
  EXPECT_EQ(View().uiColorTheme(), 2);
  EXPECT_TRUE(bridge.showGpio());
  // Asserted before indexing, as a shorter list would make the accesses below invalid.
  ASSERT_GE(bridge.gpi().size(), 3);
  EXPECT_EQ(bridge.gpi()[0].toInt(), 1);
  EXPECT_EQ(bridge.gpi()[1].toInt(), 0);
  EXPECT_EQ(bridge.gpi()[2].toInt(), 1);
  ASSERT_GE(bridge.gpo().size(), 2);
  EXPECT_EQ(bridge.gpo()[1].toInt(), 1);
  EXPECT_EQ(bridge.led(), (QVariantList{5u, 6u}));
  // Loaded, not edited: nothing for Apply or Reset.
  EXPECT_FALSE(View().modified());
  // The DECT board's base is initialised once.
  const auto actions = DectActions();
  // The count is asserted first because actions[0] is read next. A second action would mean that
  // the load had initialised the base again or had announced a controller although the panel is
  // off.
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].ParamId(), static_cast<int>(ui::DectClientStateParamId::DectBaseInit));
  // The upper four bits carry the board, here index 1, the only DECT board stored above.
  EXPECT_EQ(actions[0].BoardAndController() >> 4, 1);
  // A stored mute is shown, not written back with the audio page's values.
  const EmuAudioConfig audio = Stored<EmuAudioConfig>(Kv5xx::EmuAudioConfigKey());
  // Had showing the mute stored the audio page, the record would hold whatever the page showed at
  // that moment. 250 is the value stored before the start.
  EXPECT_EQ(audio.RecordQueueSizeMs, 250u);
  EXPECT_TRUE(audio.InputMuted);
}

// One record per row: the shown value is first changed on the bridge side;
// storing the record unchanged leaves it so, a change of the record shows
// the stored value again.
struct UnchangedRow {
  const char* name;
  // Changes only what the window shows and leaves the record alone, so that the two differ.
  std::function<void(GuiUpdates&)> disturb;
  std::function<void(GuiUpdates&)> storeUnchanged;
  // Has to make a real difference to the record. Four of the five rows change another field than
  // the one disturbed, which shows that a change brings back the record's other values too.
  std::function<void(GuiUpdates&)> storeChanged;
  // True as long as the disturbed value is still shown. It is asked after each of the three steps
  // and must answer true, true, false.
  std::function<bool(GuiUpdates&)> disturbed;
};

// Store writes the record even when the change function does nothing, so the window does get an
// update with equal content. The rows prove that such an update is dropped, while a real change
// replaces what the window shows.
TEST_F(GuiUpdates, UnchangedRecordUpdatesNothing) {
  StartBrain();
  const std::vector<UnchangedRow> rows = {
      {"device record", [](GuiUpdates& t) { t.Bridge().setDeviceId("elsewhere"); },
       [](GuiUpdates& t) { t.Store<EmuConfig>(Kv5xx::EmuConfigKey(), [](EmuConfig&) {}); },
       [](GuiUpdates& t) { t.Store<EmuConfig>(Kv5xx::EmuConfigKey(), [](EmuConfig& c) { c.GPI ^= 1; }); },
       [](GuiUpdates& t) { return t.Bridge().deviceId() == "elsewhere"; }},
      {"network record", [](GuiUpdates& t) { t.View().setStreamingProtocol(ui::StreamingProtocol::RtpOverTcp); },
       [](GuiUpdates& t) { t.Store<EmuNetConfig>(Kv5xx::EmuNetConfigKey(), [](EmuNetConfig&) {}); },
       [](GuiUpdates& t) { t.Store<EmuNetConfig>(Kv5xx::EmuNetConfigKey(), [](EmuNetConfig& n) { ++n.RtpPort; }); },
       [](GuiUpdates& t) { return t.View().streamingProtocol() == ui::StreamingProtocol::RtpOverTcp; }},
      {"work state", [](GuiUpdates& t) { t.Bridge().setInputSelect(99); },
       [](GuiUpdates& t) { t.Store<EmuWorkState>(Kv5xx::EmuWorkStateKey(), [](EmuWorkState&) {}); },
       [](GuiUpdates& t) { t.Store<EmuWorkState>(Kv5xx::EmuWorkStateKey(), [](EmuWorkState& w) { ++w.DeviceMode; }); },
       [](GuiUpdates& t) { return t.Bridge().inputSelect() == 99; }},
      {"audio record", [](GuiUpdates& t) { t.View().setDisableAutoGainControl(!t.View().disableAutoGainControl()); },
       [](GuiUpdates& t) { t.Store<EmuAudioConfig>(Kv5xx::EmuAudioConfigKey(), [](EmuAudioConfig&) {}); },
       [](GuiUpdates& t) {
         // The disturbed value is the gain control switch, so a different field, the queue size,
         // is changed here.
         t.Store<EmuAudioConfig>(Kv5xx::EmuAudioConfigKey(), [](EmuAudioConfig& a) { ++a.RecordQueueSizeMs; });
       },
       [](GuiUpdates& t) {
         // Compared with the stored record instead of a fixed value, because the disturbing step
         // flips whatever the page showed before.
         return t.View().disableAutoGainControl() !=
                t.Stored<EmuAudioConfig>(Kv5xx::EmuAudioConfigKey()).DisableAutoGainControl;
       }},
      {"user record", [](GuiUpdates& t) { t.View().setUiColorTheme(7); },
       [](GuiUpdates& t) { t.Store<EmuUserConfig>(Kv5xx::EmuUserConfigKey(), [](EmuUserConfig&) {}); },
       [](GuiUpdates& t) {
         // This row changes the very field it disturbed: the page shows 7, the record gets 1, and
         // 7 has to go.
         t.Store<EmuUserConfig>(Kv5xx::EmuUserConfigKey(), [](EmuUserConfig& u) { u.ColorScheme = 1; });
       },
       [](GuiUpdates& t) { return t.View().uiColorTheme() == 7; }},
  };
  for (const UnchangedRow& row : rows) {
    SCOPED_TRACE(row.name);
    row.disturb(*this);
    // Without this, a disturbing step that had no effect would let the last check of the row pass
    // for nothing.
    ASSERT_TRUE(row.disturbed(*this));
    row.storeUnchanged(*this);
    EXPECT_TRUE(row.disturbed(*this)) << "an unchanged record was shown";
    row.storeChanged(*this);
    EXPECT_FALSE(row.disturbed(*this)) << "a changed record was not shown";
  }
}

// A network record stored while the window runs (an imported file) shows
// whole, so that the start switch, which writes what the page shows, keeps
// it; no network edit is pending afterwards.
TEST_F(GuiUpdates, ChangedNetworkRecordShowsEveryField) {
  StartBrain();
  // Set by hand, so that the last check proves that showing the record clears the mark and not
  // just that it was never set.
  View().setConnectionStateModified(true);
  Store<EmuNetConfig>(Kv5xx::EmuNetConfigKey(), [](EmuNetConfig& net) {
    // Each address and port has a value of its own, so two fields shown in each other's place fail
    // the test. For example, the ports of servers A and B are 4321 and 4322.
    net.RtpPort = 7102;
    net.IpAddrMain = L"10.0.0.7";
    net.IpAddrReserve = L"10.0.1.7";
    net.ServerAIpAddrMain = L"10.1.2.30";
    net.ServerAIpAddrReserve = L"10.1.3.30";
    net.ServerAPort = 4321;
    net.ServerBIpAddrMain = L"10.2.2.30";
    net.ServerBIpAddrReserve = L"10.2.3.30";
    net.ServerBPort = 4322;
    net.DeviceFPIpAddr = L"10.9.9.30";
    net.DeviceFPPort = 9071;
    net.Protocol = Vastrel::Core::StreamingProtocol::RtpOverTcp;
  });
  EXPECT_EQ(View().rtpPort(), 7102);
  EXPECT_EQ(View().ipAddr1(), "10.0.0.7");
  EXPECT_EQ(View().ipAddr2(), "10.0.1.7");
  EXPECT_EQ(View().serverIpAddrA1(), "10.1.2.30");
  EXPECT_EQ(View().serverIpAddrA2(), "10.1.3.30");
  EXPECT_EQ(View().serverPortA(), 4321);
  EXPECT_EQ(View().serverIpAddrB1(), "10.2.2.30");
  EXPECT_EQ(View().serverIpAddrB2(), "10.2.3.30");
  EXPECT_EQ(View().serverPortB(), 4322);
  EXPECT_EQ(Bridge().deviceFPIP(), "10.9.9.30");
  EXPECT_EQ(Bridge().deviceFPPort(), 9071);
  EXPECT_EQ(View().streamingProtocol(), ui::StreamingProtocol::RtpOverTcp);
  EXPECT_FALSE(View().connectionStateModified());
}

// A work state that says both switched off and connected is not shown: input 5 stays in the record
// while the bridge keeps 0. Once the connection flag falls as well, the same record is shown and
// the 5 appears, although the second store does not touch InputSelect.
TEST_F(GuiUpdates, SwitchedOffWhileConnectedIsHeldBack) {
  StartBrain();
  Store<EmuWorkState>(Kv5xx::EmuWorkStateKey(), [](EmuWorkState& w) {
    w.Started = false;
    w.ConnectedToServer = true;
    w.InputSelect = 5;
  });
  EXPECT_EQ(Bridge().inputSelect(), 0);
  EXPECT_FALSE(Bridge().connected());
  Store<EmuWorkState>(Kv5xx::EmuWorkStateKey(), [](EmuWorkState& w) { w.ConnectedToServer = false; });
  EXPECT_EQ(Bridge().inputSelect(), 5);
}

TEST_F(GuiUpdates, DroppedConnectionClearsEveryScreenOfTheModel) {
  struct Row {
    CoreType type;
    // The number of screens to be cleared, one signal for each; 0 means that no signal may come.
    int screens;
  };
  StartBrain();
  // All rows share one brain, so each also covers a change of model at run time. The row with no
  // screens stands between two that have some, which would expose a count kept from the model
  // before.
  for (const Row& row : {Row{CoreType::KV534, 14}, Row{CoreType::KV512, 0}, Row{CoreType::KV522, 7}}) {
    SCOPED_TRACE(static_cast<int>(row.type));
    Store<EmuConfig>(Kv5xx::EmuConfigKey(), [&](EmuConfig& c) {
      c.DeviceType = row.type;
      // The id is made from the type, so a clear that carried the id of the previous row would be
      // noticed.
      c.DeviceInfo[row.type].DeviceId = L"panel-" + std::to_wstring(static_cast<int>(row.type));
    });
    // Connected while switched off is stored but not shown; its loss is.
    Store<EmuWorkState>(Kv5xx::EmuWorkStateKey(), [](EmuWorkState& w) { w.ConnectedToServer = true; });
    // Made after the connected state was stored, so it counts only the clears that the loss
    // causes.
    QSignalSpy cleared(&Bridge(), &Kv5xx::QmlKv5xxBridge::screenCleared);
    Store<EmuWorkState>(Kv5xx::EmuWorkStateKey(), [](EmuWorkState& w) { w.ConnectedToServer = false; });
    // Both the number and the order matter: for 7 screens the signals must carry 0 to 6, each once
    // and ascending.
    ASSERT_EQ(cleared.size(), row.screens);
    for (int i = 0; i < cleared.size(); ++i) {
      EXPECT_EQ(cleared[i][0].toString(), QString::fromStdWString(L"panel-" + std::to_wstring(static_cast<int>(row.type))));
      EXPECT_EQ(cleared[i][1].toInt(), i);
    }
  }
}

// A change of the work state makes the bridge announce the controllers that are present, but only
// while the panel is started. The same kind of store is made twice, before and after the start, to
// show that the start makes the difference.
TEST_F(GuiUpdates, RunningPanelReannouncesItsDectControllers) {
  StartBrain();
  Store<EmuConfig>(Kv5xx::EmuConfigKey(), [](EmuConfig& c) {
    c.Kv514Boards = std::vector<Kv5xx::Kv514Board>(5);
    Kv5xx::Kv514Board& board = c.Kv514Boards[2];
    // Controllers 1 and 3 are present, 0 and 2 are not, so exactly two announcements are due, in
    // ascending order.
    board.DectCtrlState = {false, true, false, true};
    board.DectCtrlType = {VastrelCommon::DectCtrlType::KV516, VastrelCommon::DectCtrlType::KV516N2,
                          VastrelCommon::DectCtrlType::KV516, VastrelCommon::DectCtrlType::KV516N};
    // Only the controllers that are present have an id, so an announcement taken from the wrong
    // index would show an empty text.
    board.DectCtrlId = {L"", L"2B", L"", L"4D"};
    // A fifth board is not announced.
    c.Kv514Boards[4].DectCtrlState = {true, true, true, true};
  });
  QSignalSpy appear(&Bridge(), &Kv5xx::QmlKv5xxBridge::screenDect516NCtrlAction);
  // Switched off: nothing announced.
  Store<EmuWorkState>(Kv5xx::EmuWorkStateKey(), [](EmuWorkState& w) { ++w.DeviceMode; });
  EXPECT_EQ(appear.size(), 0);

  // Sets the bridge's own started flag only; the stored work state still says what it said before.
  Bridge().setDeviceStarted(true);
  // Empties the shown table, so the states checked at the end must have been filled in again from
  // the record.
  Bridge().setDectCtrlState({});
  // DeviceMode is raised merely to make the record differ, as an unchanged work state would update
  // nothing.
  Store<EmuWorkState>(Kv5xx::EmuWorkStateKey(), [](EmuWorkState& w) { ++w.DeviceMode; });
  const int unitAppear = static_cast<int>(ui::DectClientStateParamId::DectUnitAppear);
  ASSERT_EQ(appear.size(), 2);
  // The arguments are the action, the board, the controller, the controller's type as a number and
  // its id. Board 2, controller 1 is a KV516N2, which arrives as 2; controller 3 is a KV516N,
  // which arrives as 1.
  EXPECT_EQ(appear[0], (QList<QVariant>{unitAppear, 2, 1, 2, QString("2B")}));
  EXPECT_EQ(appear[1], (QList<QVariant>{unitAppear, 2, 3, 1, QString("4D")}));
  // The shown table has all five boards, though the fifth is left out of the announcements.
  ASSERT_EQ(Bridge().dectCtrlState().size(), 5);
  EXPECT_EQ(Bridge().dectCtrlState()[2], (QList<bool>{false, true, false, true}));
}

TEST_F(GuiUpdates, DeviceRecordChangeClearsTheAbonentIdUntilTheNextWorkState) {
  StartBrain();
  Store<EmuWorkState>(Kv5xx::EmuWorkStateKey(), [](EmuWorkState& w) { w.AbonentId = L"ab-9"; });
  EXPECT_EQ(View().abonentUniq(), "ab-9");
  // Flipping a bit always changes the record, whatever it held, so the update cannot be dropped as
  // equal.
  Store<EmuConfig>(Kv5xx::EmuConfigKey(), [](EmuConfig& c) { c.GPI ^= 2; });
  EXPECT_EQ(View().abonentUniq(), "");
  // The stored id was never lost: this store does not touch AbonentId, yet the update shows the
  // record's value again.
  Store<EmuWorkState>(Kv5xx::EmuWorkStateKey(), [](EmuWorkState& w) { ++w.DeviceMode; });
  EXPECT_EQ(View().abonentUniq(), "ab-9");
}

// Posts server messages straight to the brain, without a connection, and checks the signals the
// views draw from.
TEST_F(GuiUpdates, ServerScreenAndLamp) {
  StartBrain();
  QSignalSpy drawn(&Bridge(), &Kv5xx::QmlKv5xxBridge::screenRegionUpdated);
  QSignalSpy lamps(&Bridge(), &Kv5xx::QmlKv5xxBridge::buttonLedUpdated);
  struct Row {
    const char* name;
    std::optional<std::wstring> deviceId;
    QString shownId;
  };
  // A message without an id reaches the views with an empty one; the panel's own id is not put in
  // its place.
  for (const Row& row : {Row{"without device_id", std::nullopt, ""}, Row{"with device_id", L"dev-7", "dev-7"}}) {
    SCOPED_TRACE(row.name);
    // Starts each row with an empty spy, so that drawn[0] belongs to the message just posted.
    drawn.clear();
    auto screen = std::make_shared<Network::Vastrel::JsonMsgScreen>();
    screen->deviceId = row.deviceId;
    screen->screenId = 2;
    screen->x = 1;
    screen->y = 8;
    screen->width = 3;
    screen->height = 8;
    screen->attachment = {0x01, 0x80, 0x7f};
    Post(std::make_shared<Kv5xx::ServerScreenEvent>(std::shared_ptr<Network::JsonMsg>(screen)));
    ASSERT_EQ(drawn.size(), 1);
    // The bytes arrive as signed numbers: 0x80 becomes -128, while 0x01 and 0x7f stay 1 and 127.
    EXPECT_EQ(drawn[0], (QList<QVariant>{row.shownId, 2, 1, 8, 3, 8, QVariantList{1, -128, 127}}));
  }
  // Another message under the screen event is ignored.
  drawn.clear();
  // The event's type alone does not decide: its message is a lamp message here, so nothing may be
  // drawn.
  Post(std::make_shared<Kv5xx::ServerScreenEvent>(std::make_shared<Network::Vastrel::JsonMsgLed>()));
  EXPECT_EQ(drawn.size(), 0);

  auto led = std::make_shared<Network::Vastrel::JsonMsgLed>();
  led->ledId = 2;
  led->red = 10;
  led->green = 20;
  led->blue = 30;
  Post(std::make_shared<Kv5xx::ServerLedEvent>(std::shared_ptr<Network::JsonMsg>(led)));
  ASSERT_EQ(lamps.size(), 1);
  EXPECT_EQ(lamps[0][0].toInt(), 2);
  EXPECT_EQ(lamps[0][1].value<QColor>(), QColor(10, 20, 30));
}

TEST_F(GuiUpdates, FrontPanelScreenHandsOverWholeBandsOfItsRecord) {
  StartBrain();
  // The front panel's message has no device id in this test, so the signal must carry the one the
  // bridge holds.
  Bridge().setDeviceId("fp-1");
  QSignalSpy drawn(&Bridge(), &Kv5xx::QmlKv5xxBridge::screenRegionUpdated);
  struct Row {
    uint8_t width;
    uint8_t height;
    // The expected size is the width times the whole bands of eight rows, at most 1024. 10 x 12
    // gives 10 * 1 = 10, 128 x 64 gives 128 * 8 = 1024, and 255 x 255 would need 255 * 31 = 7905
    // but gets 1024.
    int bytes;
  };
  // 12 rows are one band of eight; a region larger than the record holds
  // hands over the 1024 bytes it has.
  for (const Row& row : {Row{10, 12, 10}, Row{128, 64, 1024}, Row{255, 255, 1024}, Row{5, 7, 0}}) {
    SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
    drawn.clear();
    auto screen = std::make_shared<DevAvivov::FrontPanelMsgScreen>();
    screen->x = 4;
    screen->y = 16;
    screen->width = row.width;
    screen->height = row.height;
    // Fills the whole record, whatever the region's size; the values repeat after 256, and only
    // the number handed over is compared.
    for (uint32_t i = 0; i < DevAvivov::FrontPanelMsgScreen::kMaxPixelBytes; ++i) screen->pixels[i] = uint8_t(i);
    Post(std::make_shared<Kv5xx::FrontPanelScreenEvent>(std::shared_ptr<DevAvivov::FrontPanelMsg>(screen)));
    // Holds for 5 x 7 too: less than one band gives an empty list of bytes, but the signal is
    // still sent.
    ASSERT_EQ(drawn.size(), 1);
    EXPECT_EQ(drawn[0][0].toString(), "fp-1");
    EXPECT_EQ(drawn[0][1].toInt(), 0);
    EXPECT_EQ(drawn[0][2].toInt(), 4);
    EXPECT_EQ(drawn[0][3].toInt(), 16);
    EXPECT_EQ(drawn[0][6].toList().size(), row.bytes);
  }
}

TEST_F(GuiUpdates, DectLampData) {
  StartBrain();
  DevAvivov::Message::Dect516NServerData data;
  data.bytes[1] = 0x12;  // board 1, controller 2
  // One bit for each lamp, lowest first. Bits 0 and 2 are set, so lamps 0 and 2 show white and the
  // other two grey.
  data.bytes[2] = 0b0101;
  Post(std::make_shared<Kv5xx::DectServerDataEvent>(data));
  // The message counts controllers from 1 and the table from 0, so controller 2 is found at index
  // 1. The board number is used as it is.
  const auto lamps = Bridge().dectButtonLeds()[1][1];
  EXPECT_EQ(lamps, (QList<QString>{"white", "grey", "white", "grey"}));
}

TEST_F(GuiUpdates, RtpInputStateTakesOnlyRunningAndStopped) {
  StartBrain();
  struct Row {
    uint32_t value;
    QString shown;
  };
  // The two texts are read from the bridge itself, so the test does not depend on their wording.
  Bridge().setRtpInputStreamActive(false);
  const QString inactive = Bridge().rtpInputStreamActive();
  Bridge().setRtpInputStreamActive(true);
  const QString active = Bridge().rtpInputStreamActive();
  // If both texts were equal, the rows below could not tell a change from none.
  ASSERT_NE(active, inactive);
  // The order matters, since an ignored value is recognised by the text staying as it was. 1
  // switches to inactive and 2 leaves it so; 0 switches to active and 7 leaves it so; the last 1
  // shows that changes are still taken after an ignored value.
  for (const Row& row : {Row{1, inactive}, Row{2, inactive}, Row{0, active}, Row{7, active}, Row{1, inactive}}) {
    SCOPED_TRACE(row.value);
    Post(std::make_shared<Kv5xx::RtpInputStateEvent>(static_cast<Network::RtpInputEvent>(row.value)));
    EXPECT_EQ(Bridge().rtpInputStreamActive(), row.shown);
  }
}

// Showing a mute that came from the record must not store the audio page. The page holds an edit
// that was not applied, and storing it would put that edit into the record unasked.
TEST_F(GuiUpdates, StoredMuteIsShownNotStoredAgain) {
  StartBrain();
  // An edit of the audio page that is not applied.
  View().setRecordQueueSizeMs(333);
  const EmuAudioConfig before = Stored<EmuAudioConfig>(Kv5xx::EmuAudioConfigKey());
  // Flipped instead of set, so it is a change whatever the record held at the start.
  Store<EmuAudioConfig>(Kv5xx::EmuAudioConfigKey(), [](EmuAudioConfig& a) { a.InputMuted = !a.InputMuted; });
  EXPECT_EQ(Bridge().inputMuted(), !before.InputMuted);
  // A write back would have put the page's 333 here.
  EXPECT_EQ(Stored<EmuAudioConfig>(Kv5xx::EmuAudioConfigKey()).RecordQueueSizeMs, before.RecordQueueSizeMs);
  // The edit outlives the update as well: a change of the mute alone does not reload the queue
  // size into the page.
  EXPECT_EQ(View().recordQueueSizeMs(), 333);
}

TEST_F(GuiUpdates, DeviceStatesReachTheStateTexts) {
  StartBrain();
  // A failure counts after a success (a failure while failing is not taken).
  Post(std::make_shared<Kv5xx::CaptureDeviceStateEvent>(std::make_pair(true, std::wstring())));
  Post(std::make_shared<Kv5xx::PlaybackDeviceStateEvent>(std::make_pair(true, std::wstring())));
  // The pair holds whether the device works and the error text. Capture and playback get different
  // texts, so one shown in the other's place would be noticed.
  Post(std::make_shared<Kv5xx::CaptureDeviceStateEvent>(std::make_pair(false, std::wstring(L"no capture"))));
  Post(std::make_shared<Kv5xx::PlaybackDeviceStateEvent>(std::make_pair(false, std::wstring(L"no playback"))));
  EXPECT_TRUE(Bridge().captureAudioDeviceState().contains("no capture"));
  EXPECT_TRUE(Bridge().playbackAudioDeviceState().contains("no playback"));
  // The next success has to take the old error out of the capture text.
  Post(std::make_shared<Kv5xx::CaptureDeviceStateEvent>(std::make_pair(true, std::wstring())));
  EXPECT_FALSE(Bridge().captureAudioDeviceState().contains("no capture"));
}

TEST_F(GuiUpdates, UserAuthorizationRequests) {
  StartBrain();
  QSignalSpy login(&Bridge(), &Kv5xx::QmlBridge::needUserAuthorization);
  QSignalSpy change(&Bridge(), &Kv5xx::QmlBridge::changePassword);
  QSignalSpy result(&Bridge(), &Kv5xx::QmlBridge::userAuthorizationResult);

  // Only one field is set. Fields left unset must not appear in the policy map and must not cause
  // a signal, which the sum of the three counts checks at once.
  auto onlyHide = std::make_shared<Kv5xx::UserAuthorizationServerRequestEvent>();
  onlyHide->HideLiterals = true;
  Post(onlyHide);
  EXPECT_EQ(Bridge().passwordPolicyConfig(), (QVariantMap{{"HideLiterals", true}}));
  EXPECT_EQ(login.size() + change.size() + result.size(), 0);

  // The login and the password requests carry the name from the user record, so it is stored
  // before the event is posted.
  Store<EmuUserConfig>(Kv5xx::EmuUserConfigKey(), [](EmuUserConfig& u) { u.AbonentLogin = L"operator"; });
  auto all = std::make_shared<Kv5xx::UserAuthorizationServerRequestEvent>();
  all->NeedAuthorize = true;
  all->NeedChangePassword = true;
  all->AuthorizationalResult = false;
  all->Error = L"wrong password";
  all->ShowLastLiteral = false;
  Post(all);
  // The policy map is replaced, not merged: HideLiterals from the first request is gone because
  // this one does not set it.
  EXPECT_EQ(Bridge().passwordPolicyConfig(), (QVariantMap{{"ShowLastLiteral", false}}));
  ASSERT_EQ(login.size(), 1);
  EXPECT_EQ(login[0][0].toString(), "operator");
  ASSERT_EQ(change.size(), 1);
  EXPECT_EQ(change[0][0].toString(), "operator");
  ASSERT_EQ(result.size(), 1);
  EXPECT_EQ(result[0], (QList<QVariant>{false, QString("wrong password")}));

  auto notNeeded = std::make_shared<Kv5xx::UserAuthorizationServerRequestEvent>();
  // Set to false, unlike the first request, where it was not set at all. Neither may ask for a
  // login, so the count stays at 1.
  notNeeded->NeedAuthorize = false;
  notNeeded->AuthorizationalResult = true;
  Post(notNeeded);
  EXPECT_EQ(login.size(), 1);
  ASSERT_EQ(result.size(), 2);
  // A result without an error text is reported with an empty string.
  EXPECT_EQ(result[1], (QList<QVariant>{true, QString()}));
}

TEST_F(GuiUpdates, UserRecordChangesAndTheFirstUserRecord) {
  StartBrain();
  QSignalSpy language(&Bridge(), &Kv5xx::QmlBridge::uiLanguageChanged);
  // Changes the user record without touching the language, so no language signal may follow.
  Store<EmuUserConfig>(Kv5xx::EmuUserConfigKey(), [](EmuUserConfig& u) { u.ShowGpio = !u.ShowGpio; });
  EXPECT_EQ(language.size(), 0);
  const bool gpio = Stored<EmuUserConfig>(Kv5xx::EmuUserConfigKey()).ShowGpio;
  EXPECT_EQ(Bridge().showGpio(), gpio);
  // Back to the language of the start: a change like any other.
  Store<EmuUserConfig>(Kv5xx::EmuUserConfigKey(), [](EmuUserConfig& u) { u.Language = 1; });
  // The second store returns to language 0 and must be announced as well, which makes two signals
  // in all.
  Store<EmuUserConfig>(Kv5xx::EmuUserConfigKey(), [](EmuUserConfig& u) { u.Language = 0; });
  EXPECT_EQ(language.size(), 2);
  EXPECT_EQ(Bridge().uiLanguage(), ui::UiLanguage::en_US);

  // A user record where none was stored is applied whole.
  InBrain([this] { brain_->GetStorage()->SetValue(Kv5xx::EmuUserConfigKey(), nullptr, Storage::MakeSystemOperationInfo(L"Test")); });
  // The bridge and the page are moved away from the values the new record will bring, true and 2,
  // so that the last checks cannot pass on what was shown before.
  Bridge().setShowGpio(false);
  View().setUiColorTheme(0);
  language.clear();
  InBrain([this] {
    // Built as a new value, because the record was removed above and there is none left to change.
    auto value = Storage::CreateValue<EmuUserConfig>();
    value->Record().Language = 0;
    value->Record().ColorScheme = 2;
    value->Record().ShowGpio = true;
    Storage::StoreValue(brain_->GetStorage(), Kv5xx::EmuUserConfigKey(), value,
                        Storage::MakeSystemOperationInfo(L"Test"));
  });
  Settle();
  // The language signal comes although the new record's language, 0, is the one already shown:
  // with no earlier record to compare with, each value is applied.
  EXPECT_EQ(language.size(), 1);
  EXPECT_EQ(View().uiColorTheme(), 2);
  EXPECT_TRUE(Bridge().showGpio());
}

}  // namespace
}  // namespace UpdatesTest
