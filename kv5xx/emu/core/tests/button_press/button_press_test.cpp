// The button-press emulator of console mode: the default script stored at
// the first start, switching the panel on, the replay of a stored script
// while the work state reports a connection with its data, the screen of a
// joystick, restarts, stops and the pause that keeps short steps from
// flooding the server.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "ServerLinkFixture.h"
#include "kv5xx/emu/core/ButtonPressEmulatorController.h"
#include "kv5xx/emu/core/EmuButtonPressAlgorithm.h"
#include "kv5xx/emu/core/ServerLinkEvents.h"

namespace {

using Kv5xx::BtnAction;
using Kv5xx::BtnDirection;
using Kv5xx::ButtonPressEmulatorController;
using Kv5xx::EmuButtonPressStep;
using Kv5xx::EmuWorkState;
using Kv5xx::ScreenJoystickActionData;
using Vastrel::Core::DeviceType;
using Clock = std::chrono::steady_clock;

// Replays stored button scripts on a console brain without a server and checks the joystick events
// it posts. Start stores the script, subscribes and waits until the panel is on; SetConnected then
// writes the connection fields to the work state, which begins or ends the replay. The event
// handler adds each event with its time to posted_ under mutex_ and wakes WaitPosted, and tests
// read the list through PostedSoFar. The controller itself is reached inside InBrain.
struct Posted {
  ScreenJoystickActionData data;
  Clock::time_point at;
};

class ButtonPress : public EmuTest::ServerLinkTest {
 protected:
  void SetUp() override {
    // ConnectionWithoutServerRtpPortLogsAndStartsNothing waits for a line of this log stream.
    if (capture_.Log()) capture_.Log()->SetLogStreamState(L"ButtonPressEmulatorController", true);
  }

  // Starts a console brain playing `type` with `script` stored (none when
  // empty); the panel has no server to connect to, so only the test moves
  // the connection fields.
  void Start(DeviceType type, const std::vector<EmuButtonPressStep>& script) {
    brain_ = std::make_unique<Kv5xx::Brain>(Kv5xx::BrainMode::Console, app_.WidePath());
    ASSERT_TRUE(brain_->Init().IsOk());
    Change<Kv5xx::EmuNetConfig>(Kv5xx::EmuNetConfigKey(), EmuTest::ClearServers);
    Change<Kv5xx::EmuConfig>(Kv5xx::EmuConfigKey(), [type](Kv5xx::EmuConfig& c) { c.DeviceType = type; });
    // The script must be in storage before brain_->Start, because one that is first created during
    // the start is not replayed until the next.
    if (!script.empty()) {
      auto value = Storage::CreateValue<Kv5xx::EmuButtonPressAlgorithm>();
      value->Record().EmuButtonPressSteps = script;
      Storage::StoreValue(brain_->GetStorage(), Kv5xx::EmuButtonPressAlgorithmKey(), value,
                          Storage::MakeSystemOperationInfo(L"Test"));
    }
    // Subscribing before the start means that no early event is missed.
    brain_->Subscribe(Kv5xx::kEventScreenJoystickAction, [this](const Sync::Event& event) {
      if (auto* action = dynamic_cast<const Kv5xx::ScreenJoystickActionEvent*>(&event)) {
        std::lock_guard<std::mutex> lock(mutex_);
        posted_.push_back({action->data, Clock::now()});
        changed_.notify_all();
      }
    });
    ASSERT_TRUE(brain_->Start().IsOk());
    ASSERT_TRUE(WaitWorkState([](const EmuWorkState& s) { return s.Started; })) << "switched on at start";
  }

  // Connection data as the server link stores them.
  static void Connect(EmuWorkState& s) {
    s.ConnectedToServer = true;
    s.ClientIpAddr1 = L"127.0.0.1";
    s.ActiveServerIpAddr1 = L"127.0.0.1";
    // The port must not be zero: with 0 the controller logs the lack of connection data and
    // replays nothing.
    s.ActiveServerRtpPort = 20000;
  }
  void SetConnected(bool on) {
    Change<EmuWorkState>(Kv5xx::EmuWorkStateKey(), [on](EmuWorkState& s) {
      if (on) {
        Connect(s);
      } else {
        // The addresses and the port stay, so the flag alone has to end the replay.
        s.ConnectedToServer = false;
      }
    });
  }

  // The count is the total since Start, not the number of new events: WaitPosted(2) after
  // WaitPosted(1) waits for one more. Events that arrived before the call count too, as the
  // predicate is tested first.
  bool WaitPosted(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return posted_.size() >= count; });
  }
  // Returns a copy, so a test can walk through it while the handler goes on appending.
  std::vector<Posted> PostedSoFar() {
    std::lock_guard<std::mutex> lock(mutex_);
    return posted_;
  }
  ButtonPressEmulatorController* Emulator() {
    return brain_->GetController<ButtonPressEmulatorController>(
        static_cast<int32_t>(Kv5xx::ControllerId::ButtonPressEmulatorController));
  }

  bool Emulating() {
    bool running = false;
    // The lambda writes to a local by reference, so this relies on InBrain returning only after it
    // has run.
    InBrain([&] { running = Emulator()->IsEmulating(); });
    return running;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Posted> posted_;
};

TEST(ButtonPressRules, ScreenOfAJoystickAndWholePeriodsOfAWait) {
  struct Case {
    DeviceType type;
    int32_t joystick;
    int32_t screen;
  };
  // A joystick other than zero gives a screen only on some types: 3 on a KV518 is screen 1, but 3
  // on a KV511 is screen 0. A negative number gives 0 as well.
  const Case cases[] = {{DeviceType::KV518, 3, 1}, {DeviceType::KV522, 5, 2}, {DeviceType::KV522, 0, 0},
                        {DeviceType::KV518, -4, 0}, {DeviceType::KV511, 3, 0}, {DeviceType::KV520, 4, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(ButtonPressEmulatorController::ScreenIdFor(c.type, c.joystick), c.screen)
        << static_cast<int>(c.type) << " joystick " << c.joystick;
  }
  // A period is 100 ms and a part of one is dropped, so 250 gives 2 and 99 gives 0. A negative
  // wait counts as none.
  EXPECT_EQ(ButtonPressEmulatorController::PeriodsOf(99), 0);
  EXPECT_EQ(ButtonPressEmulatorController::PeriodsOf(100), 1);
  EXPECT_EQ(ButtonPressEmulatorController::PeriodsOf(250), 2);
  EXPECT_EQ(ButtonPressEmulatorController::PeriodsOf(-100), 0);
}

TEST_F(ButtonPress, FirstStartStoresTheDefaultScriptSwitchesOnAndReplaysNothing) {
  Start(DeviceType::KV522, {});
  const auto script = Read<Kv5xx::EmuButtonPressAlgorithm>(Kv5xx::EmuButtonPressAlgorithmKey());
  const std::vector<EmuButtonPressStep> expected = {{0, BtnDirection::down, BtnAction::pressed, 10},
                                                    {0, BtnDirection::down, BtnAction::released, 10}};
  EXPECT_EQ(script.EmuButtonPressSteps, expected);

  SetConnected(true);
  // The time allowed spans several periods, so a replay that had begun would show up.
  EXPECT_FALSE(WaitPosted(1, std::chrono::milliseconds(400))) << "the new script is replayed from the next start";
}

TEST_F(ButtonPress, AStepOnAKv518PostsItsScreenEveryTwoPeriods) {
  // A wait of 250 ms is two whole periods, so events come about 200 ms apart.
  Start(DeviceType::KV518, {{3, BtnDirection::down, BtnAction::pressed, 250}});
  SetConnected(true);
  ASSERT_TRUE(WaitPosted(5));
  SetConnected(false);
  const std::vector<Posted> posted = PostedSoFar();
  for (const Posted& p : posted) {
    EXPECT_EQ(p.data.JoystickId, 3);
    EXPECT_EQ(p.data.Direction, 2);
    EXPECT_EQ(p.data.Action, 1);
    EXPECT_EQ(p.data.ScreenId, 1);
  }
  // Four waits of two periods; the first event may be handled up to a
  // period late on a loaded machine, which shortens the span.
  const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(posted[4].at - posted[0].at);
  // Four waits of 200 ms make 800 ms, less one period of 100 ms for a late first event. The upper
  // limit is wide to allow for a slow machine.
  EXPECT_GE(span.count(), 700);
  EXPECT_LT(span.count(), 5000);
}

TEST_F(ButtonPress, AKv511AlwaysPostsScreenZero) {
  Start(DeviceType::KV511, {{3, BtnDirection::left, BtnAction::released, 100}});
  SetConnected(true);
  ASSERT_TRUE(WaitPosted(2));
  for (const Posted& p : PostedSoFar()) {
    EXPECT_EQ(p.data.JoystickId, 3);
    EXPECT_EQ(p.data.Direction, 3);
    EXPECT_EQ(p.data.Action, 2);
    EXPECT_EQ(p.data.ScreenId, 0);
  }
}

TEST_F(ButtonPress, StopInTheMiddleOfALongWaitReturnsAtOnce) {
  Start(DeviceType::KV522, {{1, BtnDirection::up, BtnAction::clicked, 60000}});
  SetConnected(true);
  // After the first event the replay is inside the wait of its only step, which is where the stop
  // has to reach it.
  ASSERT_TRUE(WaitPosted(1));
  ASSERT_TRUE(Emulating());
  std::chrono::milliseconds took{};
  InBrain([&] {
    // The clock starts inside the lambda, so time spent waiting for the brain to take the call is
    // not counted.
    const auto begin = Clock::now();
    Emulator()->StopEmulation();
    took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin);
  });
  EXPECT_LT(took.count(), 2000) << "the wait of one period at most, not the step's minute";
  EXPECT_FALSE(Emulating());
}

TEST_F(ButtonPress, ConnectionWithoutServerRtpPortLogsAndStartsNothing) {
  Start(DeviceType::KV522, {{1, BtnDirection::up, BtnAction::clicked, 100}});
  Change<EmuWorkState>(Kv5xx::EmuWorkStateKey(), [](EmuWorkState& s) {
    Connect(s);
    // The port is zeroed in the same change that connects, so the controller at no time sees
    // complete data.
    s.ActiveServerRtpPort = 0;
  });
  // Waiting for the log line first proves that the change was handled; the silence checked next is
  // then not mere delay.
  EXPECT_TRUE(capture_.WaitFor(L"ButtonPressEmulatorController: Connected but not received server connection data"));
  EXPECT_FALSE(WaitPosted(1, std::chrono::milliseconds(300)));
}

TEST_F(ButtonPress, ChangedConnectionDataRestartFromTheFirstStep) {
  Start(DeviceType::KV522, {{1, BtnDirection::up, BtnAction::clicked, 60000},
                            {2, BtnDirection::up, BtnAction::clicked, 60000}});
  SetConnected(true);
  ASSERT_TRUE(WaitPosted(1));
  // The panel stays connected and only an address changes. Each step waits 60 s while WaitPosted
  // gives up after 20 s, so a second event in time can only come from a restart.
  Change<EmuWorkState>(Kv5xx::EmuWorkStateKey(), [](EmuWorkState& s) { s.ClientIpAddr2 = L"127.0.0.2"; });
  ASSERT_TRUE(WaitPosted(2));
  EXPECT_EQ(PostedSoFar()[1].data.JoystickId, 1) << "a new replay, not the second step a minute later";

  SetConnected(false);
  EXPECT_FALSE(Emulating());
}

TEST_F(ButtonPress, AKv514NeverReplays) {
  Start(DeviceType::KV514, {{1, BtnDirection::up, BtnAction::clicked, 100}});
  SetConnected(true);
  EXPECT_FALSE(WaitPosted(1, std::chrono::milliseconds(300)));
  EXPECT_FALSE(Emulating());
}

TEST_F(ButtonPress, AScriptOfShortStepsPausesOnePeriodAfterEachPass) {
  // Both waits, 10 and 99, round down to zero periods, so without the pause after a pass nothing
  // would slow the replay.
  Start(DeviceType::KV522, {{0, BtnDirection::down, BtnAction::pressed, 10},
                            {0, BtnDirection::down, BtnAction::released, 99}});
  const auto begin = Clock::now();
  SetConnected(true);
  ASSERT_TRUE(WaitPosted(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const size_t count = PostedSoFar().size();
  // Read after the count and measured from before the connection, so the limit errs on the
  // generous side. For 500 ms it is 2 * (5 + 1) = 12 events.
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
  // Two events per pass and at most one pass begun per period.
  EXPECT_LE(count, static_cast<size_t>(2 * (elapsed / 100 + 1))) << "a pass without a pause floods the server";
  const std::vector<Posted> posted = PostedSoFar();
  EXPECT_EQ(posted[0].data.Action, 1);
  EXPECT_EQ(posted[1].data.Action, 2);
}

TEST_F(ButtonPress, BrainStopEndsTheReplay) {
  Start(DeviceType::KV522, {{1, BtnDirection::up, BtnAction::clicked, 60000}});
  SetConnected(true);
  ASSERT_TRUE(WaitPosted(1));
  const auto begin = Clock::now();
  StopBrain();
  // The limit is well below the step's 60 s, so passing shows that the stop cut the wait short.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count(), 20000);
}

}  // namespace
