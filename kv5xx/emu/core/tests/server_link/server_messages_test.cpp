// The servers' messages to the panel, sent by servers of our own on
// 127.0.0.1 (A) and 127.0.0.2 (B): what they store, what the panel answers
// and sends on its own changes, which events they post for the window, and
// moving between the servers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ServerLinkFixture.h"
#include "ServerPeer.h"
#include "core/TextConv.h"
#include "kv5xx/emu/core/EmuAudioConfig.h"
#include "kv5xx/emu/core/ServerLinkEvents.h"
#include "vastrel_common/json/FrontMessages.h"
#include "vastrel_common/json/SessionMessages.h"
#include "vastrel_common/json/SetupMessages.h"
#include "vastrel_core/json/CoreMessages.h"

namespace {

using EmuTest::ServerPeer;
using Kv5xx::EmuAudioConfig;
using Kv5xx::EmuConfig;
using Kv5xx::EmuNetConfig;
using Kv5xx::EmuWorkState;
using namespace std::chrono_literals;

// Copies of the brain events for the window (29, 35, 39), as they arrive.
class WindowEvents {
 public:
  // The event arrives as a const reference to the base, so it is copied as its concrete type; a
  // copy made through the base would lose the derived fields. An event of any other type is stored
  // as a null entry, which Size and WaitCount count and Of skips.
  void Add(const Sync::Event& event) {
    std::shared_ptr<Sync::Event> copy;
    if (auto* e = dynamic_cast<const Kv5xx::UserAuthorizationServerRequestEvent*>(&event)) {
      copy = std::make_shared<Kv5xx::UserAuthorizationServerRequestEvent>(*e);
    } else if (auto* e = dynamic_cast<const Kv5xx::ServerScreenEvent*>(&event)) {
      copy = std::make_shared<Kv5xx::ServerScreenEvent>(*e);
    } else if (auto* e = dynamic_cast<const Kv5xx::ServerLedEvent*>(&event)) {
      copy = std::make_shared<Kv5xx::ServerLedEvent>(*e);
    }
    // The copy is made before the lock is taken, so readers are held up just for the append.
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(copy);
    changed_.notify_all();
  }
  // Counts everything recorded since the start, not what arrives after the call, so it returns at
  // once if enough events are already there. It gives up after 20 seconds with false, and callers
  // assert on that.
  bool WaitCount(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] { return events_.size() >= count; });
  }
  // Returns the events of one type in the order they arrived. The shared pointers keep them alive
  // after the lock is released.
  template <class T>
  std::vector<std::shared_ptr<T>> Of() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::shared_ptr<T>> out;
    for (const auto& e : events_) {
      if (auto typed = std::dynamic_pointer_cast<T>(e)) out.push_back(typed);
    }
    return out;
  }
  // The total over all types. Tests compare it before and after a step to show that nothing was
  // posted.
  size_t Size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::shared_ptr<Sync::Event>> events_;
};

ServerPeer::Options PeerOn(const wchar_t* address) {
  ServerPeer::Options options;
  options.address = address;
  // Not the panel's own default, so that the connect's rate shows.
  options.samplingRate = 48000;
  return options;
}

// Walks back from the newest message and stops at the first with that type text. If its object is
// not a T, the result is null; older messages are not tried. The returned pointer does not own the
// message, so the peer must still hold it while the caller reads.
template <class T>
T* LastOf(ServerPeer& peer, const std::wstring& type) {
  const auto messages = peer.Messages();
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (it->type == type) return dynamic_cast<T*>(it->message.get());
  }
  return nullptr;
}

// A "connect" whose "rtp-port" is written as the signed number given.
class ConnectWithPort : public Network::Vastrel::JsonMsgConnect {
 public:
  explicit ConnectWithPort(int64_t port) : port_(port) {}
  // The base writes a complete message first, and one key is then replaced. The rest stays a valid
  // connect, so a refusal can be blamed on the port alone. If the base fails, its error is passed
  // on and the port is not written.
  ErrInfo Serialize(JSON::Value& target) const override {
    ErrInfo written = JsonMsgConnect::Serialize(target);
    if (written.IsOk()) target.Item(L"rtp-port").SetInt64(port_);
    return written;
  }

 private:
  int64_t port_;
};

// Every test starts with the panel switched on and connected to A, while B listens without a
// connection. Tests then either send through a peer, which exercises the whole path, or call the
// controller inside the brain, which skips the transport.
class ServerMessages : public EmuTest::ServerLinkTest {
 protected:
  void SetUp() override {
    ServerLinkTest::SetUp();
    if (capture_.Log()) {
      // Every message the transports send or receive is written to the log
      // (the password check needs them).
      for (const wchar_t* id : {L"AbonentJsonClient", L"JsonTcpManager", L"JsonMessageXchange"}) {
        capture_.Log()->SetLogStreamState(id, true);
      }
    }
    // The peers start before the brain because the panel's configuration needs their ports.
    ASSERT_TRUE(a_.Start().IsOk());
    ASSERT_TRUE(b_.Start().IsOk());
    StartBrain([&](EmuNetConfig& net) {
      EmuTest::UseLoopbackServers(net, a_.Port(), b_.Port());
      net.RtpPort = kOwnRtpPort;
    });
    for (int32_t id : {Kv5xx::kEventServerScreen, Kv5xx::kEventServerLed,
                       Kv5xx::kEventUserAuthorizationServerRequest}) {
      // Subscribed before the switch-on, so no event posted during the first connection can be
      // missed.
      brain_->Subscribe(id, [this](const Sync::Event& event) { events_.Add(event); });
    }
    SwitchOn(true);
    ASSERT_TRUE(a_.WaitForMessage(L"login"));
    // The login arrives at A before the panel has handled A's answer. Tests that read the
    // connection fields need this second wait.
    ASSERT_TRUE(WaitConnected());
  }

  // Polls the stored record every 10 ms. It sees the flag and not which server set it, so after a
  // move between servers a true may still stem from the old connection.
  bool WaitConnected(bool connected = true) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (Read<EmuWorkState>(Kv5xx::EmuWorkStateKey()).ConnectedToServer == connected) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // Everything the panel sent to `peer` before this call has arrived once
  // this returns true: the panel sends in order on one connection, and a
  // button press queued behind the earlier work goes out last. The press
  // carries a mark of its own (the console mode's button-press emulator
  // sends presses too while connected).
  // Waits until the panel has handled what the peer sent before and what
  // the test posted to the brain before: a "bootloader" the panel answers
  // travels behind the peer's messages on the same connection, and the
  // press posted after its answer comes back behind the test's events.
  bool Settle(ServerPeer& peer) {
    // Counted before the send, so an answer to an earlier bootloader cannot be taken for this one.
    const size_t answers = peer.Count(L"bootloader");
    if (!peer.Send(Network::Vastrel::JsonMsgBootloader{}) || !peer.WaitForMessage(L"bootloader", answers + 1)) {
      return false;
    }
    // A new mark per call keeps a press left over from an earlier Settle from ending this one too
    // soon.
    const int32_t mark = ++settleMark_;
    // The mark travels in the action field and comes back as the third number of the button entry,
    // which the loop below compares.
    brain_->PostEvent(
        std::make_shared<Kv5xx::DialerButtonActionEvent>(Kv5xx::DialerButtonActionData{kSettleButton, 0, mark}));
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& button : OwnButtons(peer)) {
        if (button[0] == kSettleButton && button[2] == static_cast<uint32_t>(mark)) return true;
      }
      // Sleeps until one more button event arrives or 50 ms pass. The result is ignored on
      // purpose, because the loop rescans the whole list either way and the deadline decides.
      peer.WaitForMessage(L"btn", peer.Count(L"btn") + 1, 50ms);
    }
    return false;
  }
  // The presses of this test ("btn_id", "direction_id", "action"), in order:
  // those whose button id is 900 or above.
  static std::vector<std::vector<uint32_t>> OwnButtons(ServerPeer& peer) {
    // Messages of other classes give null in the cast and are passed over. Settle's own presses
    // use id 999, so they are in this list too, and tests that count entries must allow for them.
    std::vector<std::vector<uint32_t>> buttons;
    for (const auto& received : peer.Messages()) {
      auto* b = dynamic_cast<Network::Vastrel::JsonMsgButtonEvent*>(received.message.get());
      if (b && b->btnId >= 900) buttons.push_back({b->btnId, b->directionId, b->action});
    }
    return buttons;
  }

  // The stored value object of a record: the same object means nothing
  // was stored.
  template <class T>
  std::shared_ptr<const Storage::TypedValue<T>> Stored(const std::wstring& key) {
    // The caller's shared pointer keeps the old object alive, so a newly stored one cannot land at
    // the same address. That makes comparing two of these pointers a sound test for whether
    // anything was stored.
    std::shared_ptr<const Storage::TypedValue<T>> value;
    InBrain([&] { value = Storage::GetValue<T>(brain_->GetStorage(), key); });
    return value;
  }

  static constexpr int32_t kSettleButton = 999;
  // The panel's RTP port, announced in its login (not the state's default).
  static constexpr uint32_t kOwnRtpPort = 13777;
  int32_t settleMark_ = 0;
  ServerPeer a_{PeerOn(L"127.0.0.1")};
  ServerPeer b_{PeerOn(L"127.0.0.2")};
  WindowEvents events_;
};

TEST_F(ServerMessages, ConnectStoresTheConnectionFieldsAndItsSetupKeysWithoutEchoingThem) {
  // These first values come from the connect that A sent in answer to the login; the test has not
  // sent anything yet.
  EmuWorkState state = Read<EmuWorkState>(Kv5xx::EmuWorkStateKey());
  EXPECT_TRUE(state.ConnectedToServer);
  EXPECT_EQ(state.ActiveServerIpAddr1, L"127.0.0.1");
  EXPECT_EQ(state.ActiveServerRtpPort, 20000u);
  EXPECT_EQ(state.ControlPort, a_.Port());
  EXPECT_EQ(state.ClientIpAddr1, L"127.0.0.1");
  EXPECT_EQ(state.ClientRtpPort, kOwnRtpPort) << "the audio listens where the login said";
  EXPECT_EQ(state.SamplingRate, 48000u);
  EXPECT_TRUE(capture_.WaitFor(L"Storage connect state updated: connected"));
  // Taken before the send, so that a setup echoed by the panel would show as a higher count.
  const size_t setups = a_.Count(L"setup");

  Network::Vastrel::JsonMsgConnect connect;
  connect.rtpPort = 20002;
  connect.samplingRate = 16000;
  connect.chanId = {L"77"};
  connect.gainIn = {2.5f};
  connect.rtpDelay = 45;
  connect.rtpDelayMax = 90;
  connect.deviceName = L"Desk 7";
  connect.chanName = {L"Operator 7"};
  connect.streamingProtocol = Vastrel::Core::StreamingProtocol::RtpOverTcp;
  ASSERT_TRUE(a_.Send(connect));
  // The connect that followed the login was the first, so this one is the second.
  ASSERT_TRUE(capture_.WaitFor(L"Received message \"connect\"", 2));
  // A count that should stay the same needs a fixed point in time. After Settle, a setup sent in
  // answer to the connect would already have arrived.
  ASSERT_TRUE(Settle(a_));
  EXPECT_EQ(a_.Count(L"setup"), setups) << "the server's own values are not sent back";

  // One message is spread over several records: port, rate, channel id and gain go to the work
  // state, the delays to the audio settings, the names to the entry of the current device type,
  // and the protocol to the network settings.
  state = Read<EmuWorkState>(Kv5xx::EmuWorkStateKey());
  EXPECT_EQ(state.ActiveServerRtpPort, 20002u);
  EXPECT_EQ(state.SamplingRate, 16000u);
  EXPECT_EQ(state.AbonentId, L"77");
  EXPECT_EQ(state.InputGain, 2.5f);
  const EmuAudioConfig audio = Read<EmuAudioConfig>(Kv5xx::EmuAudioConfigKey());
  EXPECT_EQ(audio.RtpQueueParams.recvDelay, 45u);
  EXPECT_EQ(audio.RtpQueueParams.recvDelayMax, 90u);
  const EmuConfig config = Read<EmuConfig>(Kv5xx::EmuConfigKey());
  // Checked first because at() throws when the device type has no entry.
  ASSERT_TRUE(config.DeviceInfo.count(config.DeviceType));
  EXPECT_EQ(config.DeviceInfo.at(config.DeviceType).DeviceName, L"Desk 7");
  EXPECT_EQ(config.DeviceInfo.at(config.DeviceType).AbonentName, L"Operator 7");
  EXPECT_EQ(Read<EmuNetConfig>(Kv5xx::EmuNetConfigKey()).Protocol, Vastrel::Core::StreamingProtocol::RtpOverTcp);
}

// A connected panel sent a "connect" whose "rtp-port" is outside 1 to
// 65535 refuses all of it, with one line that names the key and the value
// as sent: nothing of the message is taken and the connection stays.
TEST_F(ServerMessages, EveryUnusableRtpPortRefusesTheWholeConnect) {
  const EmuWorkState before = Read<EmuWorkState>(Kv5xx::EmuWorkStateKey());
  // 0 and 65536 lie just outside the range. 109980 would turn into 44444, a valid port, if it were
  // cut to 16 bits, and -1 would turn into 65535, so the check has to see the number as sent.
  for (const int64_t port : {int64_t{0}, int64_t{-1}, int64_t{65536}, int64_t{109980}}) {
    SCOPED_TRACE(port);
    ConnectWithPort connect(port);
    connect.samplingRate = 32000;
    // The id differs from case to case, for example 765536 for port 65536, so a value taken from
    // any of the messages would show up.
    connect.chanId = {L"7" + std::to_wstring(port)};
    ASSERT_TRUE(a_.Send(connect));
    EXPECT_TRUE(capture_.WaitFor(L"Can not create JsonMsg \"connect\": wrong 'connect' message! \"rtp-port\" " +
                                 std::to_wstring(port) + L" refused: a port is 1 to 65535"));
    // Settle needs a working connection in both directions, so it also shows that the refusal did
    // not break the link.
    ASSERT_TRUE(Settle(a_));
    const EmuWorkState state = Read<EmuWorkState>(Kv5xx::EmuWorkStateKey());
    EXPECT_TRUE(state.ConnectedToServer);
    EXPECT_EQ(state.ActiveServerRtpPort, before.ActiveServerRtpPort) << "the refused port is not taken";
    EXPECT_EQ(state.SamplingRate, before.SamplingRate) << "nor the rest of the message";
    EXPECT_EQ(state.AbonentId, before.AbonentId) << "nor the rest of the message";
  }
  EXPECT_EQ(a_.OpenConnections(), 1u) << "the connection stays";
}

// Numbers the panel cannot use are refused one by one, each with a line
// that names its key and value; the message's other values are taken and
// the connection stays.
TEST_F(ServerMessages, NumbersOutOfRangeAreRefusedAndTheRestKept) {
  const EmuWorkState before = Read<EmuWorkState>(Kv5xx::EmuWorkStateKey());
  const EmuAudioConfig audioBefore = Read<EmuAudioConfig>(Kv5xx::EmuAudioConfigKey());
  // The upper limit for the delays below depends on this packet length, so the test stops if it is
  // not 10 ms.
  ASSERT_EQ(before.RtpAudioDataLengthMs, 10u);

  Network::Vastrel::JsonMsgConnect connect;
  connect.rtpPort = 20003;
  connect.samplingRate = 32000;
  connect.chanId = {L"78"};
  connect.rtpDelay = 4294967295u;
  // The delay in milliseconds must fit a signed 32-bit number, whose maximum is 2147483647. This
  // value is the first that does not.
  connect.rtpDelayMax = 214748365u;  // 2147483650 ms in packets of 10 ms
  ASSERT_TRUE(a_.Send(connect));
  EXPECT_TRUE(capture_.WaitFor(L"ServerMessageController: \"connect\": \"rtp-delay\" 4294967295 refused"));
  EXPECT_TRUE(capture_.WaitFor(L"ServerMessageController: \"connect\": \"rtp-delay-max\" 214748365 refused"));
  ASSERT_TRUE(Settle(a_));

  // The port, rate and id came in the same message as the refused delays and must have been stored
  // all the same.
  const EmuWorkState state = Read<EmuWorkState>(Kv5xx::EmuWorkStateKey());
  EXPECT_TRUE(state.ConnectedToServer);
  EXPECT_EQ(state.ActiveServerRtpPort, 20003u);
  EXPECT_EQ(state.SamplingRate, 32000u);
  EXPECT_EQ(state.AbonentId, L"78");
  const EmuAudioConfig audio = Read<EmuAudioConfig>(Kv5xx::EmuAudioConfigKey());
  EXPECT_EQ(audio.RtpQueueParams.recvDelay, audioBefore.RtpQueueParams.recvDelay);
  EXPECT_EQ(audio.RtpQueueParams.recvDelayMax, audioBefore.RtpQueueParams.recvDelayMax);

  // The same keys in range are taken, also from "setup"; the largest delay
  // that fits is.
  Network::Vastrel::JsonMsgSetup setup;
  setup.rtpDelay = 40;
  // 214748364 packets of 10 ms are 2147483640 ms, just inside the limit.
  setup.rtpDelayMax = 214748364u;
  ASSERT_TRUE(a_.Send(setup));
  connect.rtpPort = 65535;
  // Without the two keys the connect says nothing about the delays, so the 40 read below must be
  // the one the setup stored.
  connect.rtpDelay.reset();
  connect.rtpDelayMax.reset();
  ASSERT_TRUE(a_.Send(connect));
  ASSERT_TRUE(Settle(a_));
  EXPECT_EQ(Read<EmuWorkState>(Kv5xx::EmuWorkStateKey()).ActiveServerRtpPort, 65535u);
  EXPECT_EQ(Read<EmuAudioConfig>(Kv5xx::EmuAudioConfigKey()).RtpQueueParams.recvDelay, 40u);
  EXPECT_EQ(a_.OpenConnections(), 1u) << "the connection stays";
  // B was never dialled, so the refusals did not push the panel to the next server either.
  EXPECT_EQ(b_.Accepted(), 0u);
  // The refusal lines start with the message name in quotes, which this pattern catches. The two
  // are those from the first connect.
  EXPECT_EQ(capture_.Matching(L"ServerMessageController: \"").size(), 2u) << "in range: nothing more refused";
}

TEST_F(ServerMessages, AMessageThatArrivesAfterTheSwitchOffIsIgnored) {
  SwitchOn(false);
  ASSERT_FALSE(Read<EmuWorkState>(Kv5xx::EmuWorkStateKey()).ConnectedToServer);
  auto connect = std::make_shared<Network::Vastrel::JsonMsgConnect>();
  connect->rtpPort = 20004;
  connect->samplingRate = 48000;
  // The sender is the configured server A, so the address gives no reason to ignore the message;
  // the switched-off state is what decides.
  connect->peerAddr.SetFromString(L"127.0.0.1:" + std::to_wstring(a_.Port()));
  VtlClient::ServerTcpMessageEvent late;
  late.message = connect;
  // Handed straight to the controller, because a peer has no connection left to send it on once
  // the panel is off.
  InBrain([&] { Controller()->OnServerMessage(late); });
  const EmuWorkState state = Read<EmuWorkState>(Kv5xx::EmuWorkStateKey());
  EXPECT_FALSE(state.ConnectedToServer);
  EXPECT_NE(state.ActiveServerRtpPort, 20004u);
  EXPECT_TRUE(capture_.WaitFor(L"ServerMessageController: Switched off: \"connect\" ignored"));
}

TEST_F(ServerMessages, SetupBelowThePacketLengthIsCorrectedAndNotEchoedAndAGainChangeIsSent) {
  // Lets setups that are still on their way arrive before they are counted.
  ASSERT_TRUE(Settle(a_));
  const size_t setups = a_.Count(L"setup");
  Network::Vastrel::JsonMsgSetup setup;
  setup.rtpAudioDataLength = 20;
  // A delay of 5 ms is shorter than the 20 ms packet set in the same message, so the panel has to
  // raise it to at least 20.
  setup.rtpDelay = 5;
  setup.rtpDelayMax = 60;
  ASSERT_TRUE(a_.Send(setup));
  ASSERT_TRUE(capture_.WaitFor(L"Rtp parameters validated with errors: "));
  EXPECT_TRUE(capture_.WaitFor(L"Receive delay is less than rtp packet length"));
  const EmuAudioConfig audio = Read<EmuAudioConfig>(Kv5xx::EmuAudioConfigKey());
  EXPECT_TRUE(audio.UseOwnRtpQueueParams);
  EXPECT_GE(audio.RtpQueueParams.recvDelay, 20u) << "corrected to at least one packet";
  EXPECT_EQ(Read<EmuWorkState>(Kv5xx::EmuWorkStateKey()).RtpAudioDataLengthMs, 20u);
  // The correction changes the stored queue, and a local change of the queue normally sends a
  // setup. Settle gives such a setup time to appear, so the unchanged count shows it was held
  // back.
  ASSERT_TRUE(Settle(a_));
  EXPECT_EQ(a_.Count(L"setup"), setups) << "the corrected queue is not sent back while the setup is handled";

  brain_->PostEvent(std::make_shared<Kv5xx::GainChangeEvent>(3.0f, -2.0f));
  // Exactly one more than before: the gain change is local, so this time the server has to be
  // told.
  ASSERT_TRUE(a_.WaitForMessage(L"setup", setups + 1));
  auto* sent = LastOf<Network::Vastrel::JsonMsgSetup>(a_, L"setup");
  ASSERT_TRUE(sent);
  ASSERT_FALSE(sent->gainIn.empty());
  EXPECT_EQ(sent->gainIn[0], std::optional<float>(3.0f));
  EXPECT_EQ(sent->gainOut[0], std::optional<float>(-2.0f));
  // The corrected delay travels along with the gains, which tells a full setup from one that
  // carries the device part.
  EXPECT_EQ(sent->rtpDelay, audio.RtpQueueParams.recvDelay) << "a full setup";
  EmuWorkState state = Read<EmuWorkState>(Kv5xx::EmuWorkStateKey());
  EXPECT_EQ(state.InputGain, 3.0f);
  EXPECT_EQ(state.OutputGain, -2.0f);

  // Moves below 1e-7 send and store nothing.
  const auto before = Stored<EmuWorkState>(Kv5xx::EmuWorkStateKey());
  brain_->PostEvent(std::make_shared<Kv5xx::GainChangeEvent>(3.0f + 5e-8f, -2.0f));
  // The gain event was posted before Settle's press, so it has been handled once Settle returns.
  ASSERT_TRUE(Settle(a_));
  EXPECT_EQ(a_.Count(L"setup"), setups + 1);
  // Compares the stored objects, so even a write of equal values would be noticed.
  EXPECT_EQ(Stored<EmuWorkState>(Kv5xx::EmuWorkStateKey()), before);
}

TEST_F(ServerMessages, AGainChangeWithoutAConnectionIsDropped) {
  // The panel is switched off while its servers are changed, and comes back with a single
  // candidate on which nothing answers.
  SwitchOn(false);
  Change<EmuNetConfig>(Kv5xx::EmuNetConfigKey(), [](EmuNetConfig& net) {
    net.ServerAPort = 1;  // nothing listens there
    net.ServerBIpAddrMain.clear();
  });
  SwitchOn(true);
  // Taken after the switch-on, so that the comparison covers the gain event and not what switching
  // on stores.
  const auto before = Stored<EmuWorkState>(Kv5xx::EmuWorkStateKey());
  InBrain([&] { Controller()->OnGainChange(Kv5xx::GainChangeEvent(6.0f, 6.0f)); });
  const EmuWorkState state = Read<EmuWorkState>(Kv5xx::EmuWorkStateKey());
  EXPECT_NE(state.InputGain, 6.0f);
  EXPECT_EQ(Stored<EmuWorkState>(Kv5xx::EmuWorkStateKey()), before);
}

// The cases run in order on one record, and later ones build on earlier ones: the second NaN case
// needs the NaN the first one stored.
TEST_F(ServerMessages, UpdateStepsWriteOnlyCarriedKeysThatDiffer) {
  struct Case {
    const char* what;
    std::function<void(Network::Vastrel::JsonMsgSetup&)> fill;
    // Whether the record object must be replaced, and not whether the message carried a key.
    bool stored;
    std::function<void(const EmuWorkState&)> check;
  };
  // Known starting values. The first case sends the same -4 and must store nothing, while the
  // sampling rate of 0 must leave 32000 in place.
  Change<EmuWorkState>(Kv5xx::EmuWorkStateKey(), [](EmuWorkState& s) {
    s.OutputGain = -4.0f;
    s.SamplingRate = 32000;
  });
  const Case cases[] = {
      {"gain-out-0 equal to the stored gain", [](auto& m) { m.gainOut = {-4.0f}; }, false, nullptr},
      {"sampling-rate 0 means not set", [](auto& m) { m.samplingRate = 0; }, false,
       [](const EmuWorkState& s) { EXPECT_EQ(s.SamplingRate, 32000u); }},
      {"a list without element 0", [](auto& m) { m.gainOut = {std::nullopt, 1.0f}; }, false, nullptr},
      {"a NaN gain differs from every gain", [](auto& m) { m.gainIn = {std::numeric_limits<float>::quiet_NaN()}; },
       true, [](const EmuWorkState& s) { EXPECT_TRUE(std::isnan(s.InputGain)); }},
      {"a NaN gain differs from itself", [](auto& m) { m.gainIn = {std::numeric_limits<float>::quiet_NaN()}; }, true,
       nullptr},
      {"sampling-rate and gpo", [](auto& m) {
         m.samplingRate = 8000;
         m.gpo = 5;
       },
       true, [](const EmuWorkState& s) {
         EXPECT_EQ(s.SamplingRate, 8000u);
         EXPECT_EQ(s.GPO, 5u);
       }},
  };
  // Flushing first gives the count below a fixed starting point, since log lines from the setup
  // phase may still be under way.
  capture_.Flush(L"update steps start");
  const size_t logged = capture_.Count(L"Rtp parameters");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = Stored<EmuWorkState>(Kv5xx::EmuWorkStateKey());
    Network::Vastrel::JsonMsgSetup setup;
    c.fill(setup);
    // The setup goes directly to the handler. Its handling mark must be down again on return,
    // because local changes made while it is up would not be sent to the server.
    InBrain([&] {
      Controller()->HandleSetup(setup);
      EXPECT_FALSE(Controller()->IsHandlingServerMessage());
    });
    const auto after = Stored<EmuWorkState>(Kv5xx::EmuWorkStateKey());
    // NaN compares unequal even to itself, so a comparison by value always finds a difference and
    // stores again. That is why both NaN cases expect a new object.
    EXPECT_EQ(after != before, c.stored);
    if (c.check) c.check(after->Record());
  }
  // None of the cases carries a packet length or a delay, so the check of the RTP parameters must
  // not have logged anything.
  EXPECT_EQ(capture_.Count(L"Rtp parameters"), logged);
}

TEST_F(ServerMessages, ErrorAndServerModeMoveToTheNextServer) {
  // An error message from the server is enough to make the panel leave it, although the connection
  // itself is still good.
  Network::JsonMsgError error;
  error.text = L"no licence";
  ASSERT_TRUE(a_.Send(error));
  EXPECT_TRUE(capture_.WaitFor(L"ServerMessageController: Error: no licence"));
  ASSERT_TRUE(b_.WaitForMessage(L"login"));
  EXPECT_TRUE(capture_.WaitFor(L"Going to next address: 1"));
  ASSERT_TRUE(WaitConnected());
  // The connected flag may still be the one from A. The connect received from B's address is the
  // proof that the panel is now with B.
  ASSERT_TRUE(capture_.WaitFor(L"Received message \"connect\" from 127.0.0.2:" + std::to_wstring(b_.Port())));

  // Redundancy while connected: a log line only.
  Network::Vastrel::Core::JsonMsgServerMode mode;
  mode.mode = 2;
  ASSERT_TRUE(b_.Send(mode));
  EXPECT_TRUE(capture_.WaitFor(L"ServerMessageController: Switching servers, new server is: 127.0.0.2:" +
                               std::to_wstring(b_.Port())));
  // A move would close B's connection. After Settle the panel has handled the mode message, so one
  // open connection means it stayed.
  ASSERT_TRUE(Settle(b_));
  EXPECT_EQ(b_.OpenConnections(), 1u);

  // Standalone moves on even while connected.
  const size_t loginsA = a_.Count(L"login");
  mode.mode = 1;
  ASSERT_TRUE(b_.Send(mode));
  ASSERT_TRUE(a_.WaitForMessage(L"login", loginsA + 1));
  ASSERT_TRUE(WaitConnected());

  // Redundancy while not connected: logged, and on to the next.
  Change<EmuWorkState>(Kv5xx::EmuWorkStateKey(), [](EmuWorkState& s) { s.ConnectedToServer = false; });
  const size_t loginsB = b_.Count(L"login");
  mode.mode = 2;
  ASSERT_TRUE(a_.Send(mode));
  EXPECT_TRUE(capture_.WaitFor(L"ServerMessageController: Received ServerMode message but not connected yet"));
  ASSERT_TRUE(b_.WaitForMessage(L"login", loginsB + 1));
}

TEST_F(ServerMessages, BootloaderResetScreenAndLed) {
  Network::Vastrel::JsonMsgBootloader bootloader;
  bootloader.flashAddr = L"10.0.0.1";
  bootloader.flashPort = 69;
  ASSERT_TRUE(a_.Send(bootloader));
  ASSERT_TRUE(a_.WaitForMessage(L"bootloader"));
  auto* answer = LastOf<Network::Vastrel::JsonMsgBootloader>(a_, L"bootloader");
  // The answer carries the ready flag and does not repeat the address and port it was sent.
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->deviceReady, std::optional<bool>(true));
  EXPECT_FALSE(answer->flashAddr);
  EXPECT_FALSE(answer->flashPort);

  Network::Vastrel::JsonMsgScreen tooBig;
  tooBig.screenId = 9;
  // One byte above the limit of 64 times 1024, so 65537 bytes; the screen sent after it has
  // exactly 65536 and must pass.
  tooBig.attachment.assign(64 * 1024 + 1, 0x5a);
  // The size field is set to match the attachment, so the limit is the sole reason to drop this
  // screen.
  tooBig.attSize = static_cast<uint32_t>(tooBig.attachment.size());
  ASSERT_TRUE(a_.Send(tooBig));
  Network::Vastrel::JsonMsgScreen screen;
  screen.screenId = 3;
  screen.width = 2;
  screen.attachment.assign(64 * 1024, 0x11);
  screen.attSize = static_cast<uint32_t>(screen.attachment.size());
  ASSERT_TRUE(a_.Send(screen));
  Network::Vastrel::JsonMsgLed led;
  led.ledId = 2;
  led.green = 200;
  ASSERT_TRUE(a_.Send(led));
  // The messages arrive in the order sent. Once the events of the second screen and the LED are
  // here, the oversized screen has been handled as well, and finding a single screen event proves
  // it was dropped.
  ASSERT_TRUE(events_.WaitCount(2));
  EXPECT_TRUE(capture_.WaitFor(L"ServerMessageController: Screen #9 dropped: its 65537 bytes exceed 65536"));
  const auto screens = events_.Of<Kv5xx::ServerScreenEvent>();
  ASSERT_EQ(screens.size(), 1u);
  // The pointer is borrowed from the event, which the list above keeps alive.
  auto* shown = dynamic_cast<Network::Vastrel::JsonMsgScreen*>(screens[0]->data.get());
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->screenId, 3u);
  EXPECT_EQ(shown->attachment.size(), 64u * 1024);
  const auto leds = events_.Of<Kv5xx::ServerLedEvent>();
  ASSERT_EQ(leds.size(), 1u);
  auto* lamp = dynamic_cast<Network::Vastrel::JsonMsgLed*>(leds[0]->data.get());
  ASSERT_TRUE(lamp);
  EXPECT_EQ(lamp->green, 200);
  EXPECT_TRUE(capture_.WaitFor(L"ServerMessageController: Screen #3"));
  EXPECT_TRUE(capture_.WaitFor(L"ServerMessageController: LED #2"));

  ASSERT_TRUE(a_.Send(Network::Vastrel::JsonMsgReset()));
  // The second reset must wait for this login, because the first reset closes the connection and a
  // message sent too early would be lost with it.
  ASSERT_TRUE(a_.WaitForMessage(L"login", 2));
  ASSERT_TRUE(a_.Send(Network::Vastrel::JsonMsgReset()));
  ASSERT_TRUE(a_.WaitForMessage(L"login", 3));
  EXPECT_TRUE(capture_.WaitFor(L"ServerMessageController: JSON TCP client stopped", 2));
  // A reset restarts the client but does not count as switching the panel off.
  EXPECT_TRUE(Read<EmuWorkState>(Kv5xx::EmuWorkStateKey()).Started);
}

// The gain controller is touched only when the setting changes to true. The last case shows the
// difference: the setting was already true, so the controller, switched on by the test, stays on.
TEST_F(ServerMessages, IntercomDeviceSettingsSwitchTheGainControllerOffOnly) {
  struct Case {
    const char* what;
    std::optional<bool> disable;
    bool disabledBefore;
    bool disabledAfter;
    bool gainControllerAfter;
  };
  const Case cases[] = {
      {"true switches the gain controller off", true, false, true, false},
      {"false leaves the gain controller on", false, true, false, true},
      {"no key changes nothing", std::nullopt, false, false, true},
      {"the same value changes nothing", true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both fields are set anew for every case, so the cases do not depend on each other.
    Change<EmuAudioConfig>(Kv5xx::EmuAudioConfigKey(), [&](EmuAudioConfig& audio) {
      audio.DisableAutoGainControl = c.disabledBefore;
      audio.AudioProcessorInfo.gainController = true;
    });
    Network::Vastrel::JsonMsgIntercomDeviceSettings settings;
    settings.disableAutoGainControl = c.disable;
    // Set in all cases, including the one without the tested key, to show that another key in the
    // message has no effect on these two fields.
    settings.allowOffPartner = true;
    InBrain([&] { Controller()->HandleIntercomDeviceSettings(settings); });
    const EmuAudioConfig audio = Read<EmuAudioConfig>(Kv5xx::EmuAudioConfigKey());
    EXPECT_EQ(audio.DisableAutoGainControl, c.disabledAfter);
    EXPECT_EQ(audio.AudioProcessorInfo.gainController, c.gainControllerAfter);
  }
}

TEST_F(ServerMessages, LocalChangesSendSetups) {
  ASSERT_TRUE(Settle(a_));
  // Kept as a running total: each wait below raises it by one and asks for exactly the next setup.
  // At the end it is the count that must not have grown.
  size_t setups = a_.Count(L"setup");

  // The receive queue: a full setup.
  Change<EmuAudioConfig>(Kv5xx::EmuAudioConfigKey(), [](EmuAudioConfig& audio) {
    audio.RtpQueueParams.recvDelay = 41;
  });
  ASSERT_TRUE(a_.WaitForMessage(L"setup", ++setups));
  auto* sent = LastOf<Network::Vastrel::JsonMsgSetup>(a_, L"setup");
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->rtpDelay, std::optional<uint32_t>(41));
  EXPECT_FALSE(sent->gainIn.empty());

  // The abonent's name: the device part only.
  Change<EmuConfig>(Kv5xx::EmuConfigKey(), [](EmuConfig& config) {
    // The name and the inputs change in one store, so one setup has to carry both.
    config.DeviceInfo[config.DeviceType].AbonentName = L"Gate";
    config.GPI = 3;
  });
  ASSERT_TRUE(a_.WaitForMessage(L"setup", ++setups));
  sent = LastOf<Network::Vastrel::JsonMsgSetup>(a_, L"setup");
  ASSERT_TRUE(sent);
  ASSERT_FALSE(sent->chanName.empty());
  EXPECT_EQ(sent->chanName[0], std::optional<std::wstring>(L"Gate"));
  EXPECT_EQ(sent->gpi, std::optional<uint64_t>(3));
  EXPECT_EQ(sent->streamingProtocol, Vastrel::Core::StreamingProtocol::RtpOverUdp);
  // The delay was sent in the setup before this one. Its absence here shows that the device part
  // is a message of its own and not the full setup again.
  EXPECT_FALSE(sent->rtpDelay) << "no queue keys in the device part";
  EXPECT_TRUE(sent->gainIn.empty() || !sent->gainIn[0]);

  // The streaming protocol: the device part.
  Change<EmuNetConfig>(Kv5xx::EmuNetConfigKey(), [](EmuNetConfig& net) {
    net.Protocol = Vastrel::Core::StreamingProtocol::RtpOverTcp;
  });
  ASSERT_TRUE(a_.WaitForMessage(L"setup", ++setups));
  // Looked up again because LastOf returned the previous setup; the old pointer does not follow
  // new messages.
  sent = LastOf<Network::Vastrel::JsonMsgSetup>(a_, L"setup");
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->streamingProtocol, Vastrel::Core::StreamingProtocol::RtpOverTcp);

  // Changes that send nothing: the device type alone, other audio fields.
  Change<EmuConfig>(Kv5xx::EmuConfigKey(), [](EmuConfig& config) {
    config.DeviceType = Vastrel::Core::DeviceType::KV520;
  });
  Change<EmuAudioConfig>(Kv5xx::EmuAudioConfigKey(), [](EmuAudioConfig& audio) {
    // Inverted rather than set, so the record really changes whatever its default is.
    audio.AudioProcessorInfo.noiseSuppression = !audio.AudioProcessorInfo.noiseSuppression;
  });
  // Both changes were stored before this point, so a setup they caused would arrive ahead of
  // Settle's press.
  ASSERT_TRUE(Settle(a_));
  EXPECT_EQ(a_.Count(L"setup"), setups);
}

TEST_F(ServerMessages, PanelActionsGoOutAsButtonEvents) {
  ASSERT_TRUE(Settle(a_));
  // This already includes the press of the Settle above. The number is used as the offset at which
  // the test's own presses begin.
  const size_t before = OwnButtons(a_).size();
  brain_->PostEvent(
      std::make_shared<Kv5xx::ScreenJoystickActionEvent>(Kv5xx::ScreenJoystickActionData{901, 2, 3, 4}));
  brain_->PostEvent(std::make_shared<Kv5xx::MenuJoystickActionEvent>(Kv5xx::MenuJoystickActionData{905, 6, 7}));
  Kv5xx::GainJoystickActionData gain;
  gain.JoystickId = 908;
  gain.Direction = 9;
  gain.Action = 10;
  brain_->PostEvent(std::make_shared<Kv5xx::GainJoystickActionEvent>(gain));
  Kv5xx::DialerButtonActionData dial;
  dial.JoystickId = 911;
  dial.Direction = 12;
  dial.Action = 13;
  brain_->PostEvent(std::make_shared<Kv5xx::DialerButtonActionEvent>(dial));
  ASSERT_TRUE(Settle(a_));
  const auto buttons = OwnButtons(a_);
  // Four actions plus the press of the second Settle make five. The comparison below takes just
  // the first four.
  ASSERT_EQ(buttons.size(), before + 5);
  const std::vector<std::vector<uint32_t>> expected = {{901, 2, 3}, {905, 6, 7}, {908, 9, 10}, {911, 12, 13}};
  EXPECT_EQ(std::vector<std::vector<uint32_t>>(buttons.begin() + before, buttons.begin() + before + 4), expected);
  EXPECT_TRUE(capture_.WaitFor(L"Pressed joystick, ScreenId = 4, JoystickId = 901, Direction = 2, Action = 3"));
  EXPECT_TRUE(capture_.WaitFor(L"Pressed menu joystick, JoystickId = 905, Direction = 6, Action = 7"));
  EXPECT_TRUE(capture_.WaitFor(L"Pressed gain joystick, JoystickId = 908, Direction = 9, Action = 10"));
  EXPECT_TRUE(capture_.WaitFor(L"Pressed dialer button, JoystickId = 911, Direction = 12, Action = 13"));
}

// --- the user-authorization relay -------------------------------------------

using Kv5xx::UserAuthorizationServerRequestEvent;

// Each case fills a message from the server, passes it to the handler and checks the event for the
// window. Logins and passwords the server sends are never handed on, and a login request takes
// precedence over a result in the same message.
TEST_F(ServerMessages, ServerAuthorizationMessagesBecomeWindowEvents) {
  struct Case {
    const char* what;
    std::function<void(Network::Vastrel::JsonMsgUserAuthorization&)> fill;
    bool posted;
    std::function<void(const UserAuthorizationServerRequestEvent&)> check;
    // The cases share one user record. It stays op1 until the successful login as op7 and is op7
    // for the cases after that.
    std::wstring storedLogin;  // AbonentLogin afterwards
  };
  Change<Kv5xx::EmuUserConfig>(Kv5xx::EmuUserConfigKey(), [](Kv5xx::EmuUserConfig& user) { user.AbonentLogin = L"op1"; });
  const Case cases[] = {
      {"a login request", [](auto& m) {
         m.needAuthorize = true;
         m.showLastLiteral = false;
         m.login = L"op1";
         m.password = L"never-passed";
       },
       true, [](const auto& e) {
         EXPECT_EQ(e.NeedAuthorize, std::optional<bool>(true));
         EXPECT_EQ(e.ShowLastLiteral, std::optional<bool>(false));
         EXPECT_FALSE(e.HideLiterals);
         EXPECT_FALSE(e.Login);
         EXPECT_FALSE(e.Password);
       },
       L"op1"},
      {"a login request with a result is a login request only", [](auto& m) {
         m.needAuthorize = true;
         m.hideLiterals = true;
         m.authorizationalResult = true;
         m.login = L"op9";
       },
       true, [](const auto& e) {
         EXPECT_EQ(e.NeedAuthorize, std::optional<bool>(true));
         EXPECT_EQ(e.HideLiterals, std::optional<bool>(true));
         EXPECT_FALSE(e.AuthorizationalResult);
         EXPECT_FALSE(e.Error);
       },
       L"op1"},
      {"a password change request", [](auto& m) {
         m.needChangePassword = true;
         m.newPassword = L"never-passed";
       },
       true, [](const auto& e) {
         EXPECT_EQ(e.NeedChangePassword, std::optional<bool>(true));
         EXPECT_FALSE(e.NeedAuthorize);
         EXPECT_FALSE(e.NewPassword);
       },
       L"op1"},
      {"a failed login without an error text", [](auto& m) {
         m.authorizationalResult = false;
         m.login = L"op2";
       },
       true, [](const auto& e) {
         EXPECT_EQ(e.AuthorizationalResult, std::optional<bool>(false));
         EXPECT_EQ(e.Error, std::optional<std::wstring>(L""));
       },
       L"op1"},
      {"a failed login with its error", [](auto& m) {
         m.authorizationalResult = false;
         m.error = L"wrong password";
       },
       true, [](const auto& e) { EXPECT_EQ(e.Error, std::optional<std::wstring>(L"wrong password")); }, L"op1"},
      {"a successful login with the stored login", [](auto& m) {
         m.authorizationalResult = true;
         m.login = L"op1";
       },
       true, [](const auto& e) { EXPECT_EQ(e.AuthorizationalResult, std::optional<bool>(true)); }, L"op1"},
      {"a successful login with a new login", [](auto& m) {
         m.authorizationalResult = true;
         m.login = L"op7";
       },
       true, nullptr, L"op7"},
      {"requests that are false", [](auto& m) {
         m.needAuthorize = false;
         m.needChangePassword = false;
       },
       false, nullptr, L"op7"},
      {"nothing at all", [](auto&) {}, false, nullptr, L"op7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The recorder keeps events across cases, so each case compares against the size it started
    // with.
    const size_t before = events_.Size();
    const auto user = Stored<Kv5xx::EmuUserConfig>(Kv5xx::EmuUserConfigKey());
    Network::Vastrel::JsonMsgUserAuthorization message;
    c.fill(message);
    InBrain([&] { Controller()->HandleServerMsgUserAuthorization(message); });
    InBrain([] {});  // the events it posted have been handed out
    ASSERT_EQ(events_.Size(), before + (c.posted ? 1 : 0));
    // back() is the newest event of this type, which is the one just posted. Cases without a check
    // only care that an event came.
    if (c.posted && c.check) c.check(*events_.Of<UserAuthorizationServerRequestEvent>().back());
    EXPECT_EQ(Read<Kv5xx::EmuUserConfig>(Kv5xx::EmuUserConfigKey()).AbonentLogin, c.storedLogin);
    if (c.storedLogin == L"op1") {
      // A successful login with the name already stored must not write either, so the same object
      // has to be found again.
      EXPECT_EQ(Stored<Kv5xx::EmuUserConfig>(Kv5xx::EmuUserConfigKey()), user) << "nothing stored";
    }
  }
}

// The round trip: the request goes from A through the panel to the window, and the window's
// answers, posted as events, come back to A as messages.
TEST_F(ServerMessages, AServerLoginRequestReachesTheWindowAndTheAnswerTheServer) {
  Network::Vastrel::JsonMsgUserAuthorization request;
  request.needAuthorize = true;
  ASSERT_TRUE(a_.Send(request));
  ASSERT_TRUE(events_.WaitCount(1));
  EXPECT_EQ(events_.Of<UserAuthorizationServerRequestEvent>().at(0)->NeedAuthorize, std::optional<bool>(true));
  InBrain([&] { EXPECT_TRUE(Controller()->IsAuthorizationRequested()); });

  struct Answer {
    const char* what;
    std::function<void(Kv5xx::UserAuthorizationDesktopRequestEvent&)> fill;
    // An answer goes out if it carries one of the two request fields. Their presence counts and
    // not their value, so NeedAuthorize set to false is still sent.
    bool sent;
    std::function<void(const Network::Vastrel::JsonMsgUserAuthorization&)> check;
  };
  const Answer answers[] = {
      {"a login, even with NeedAuthorize false", [](auto& e) {
         e.NeedAuthorize = false;
         e.Login = L"op7";
         e.Password = L"s3cret-pw";
         e.NewPassword = L"n3w-s3cret";
         e.AuthorizationalResult = true;
       },
       true, [](const auto& m) {
         EXPECT_EQ(m.login, std::optional<std::wstring>(L"op7"));
         EXPECT_EQ(m.password, std::optional<std::wstring>(L"s3cret-pw"));
         EXPECT_EQ(m.needAuthorize, std::optional<bool>(false));
         EXPECT_FALSE(m.newPassword);
         EXPECT_FALSE(m.authorizationalResult);
       }},
      {"a password change", [](auto& e) {
         e.NeedChangePassword = true;
         e.Login = L"op7";
         e.Password = L"s3cret-pw";
         e.NewPassword = L"n3w-s3cret";
       },
       true, [](const auto& m) {
         EXPECT_EQ(m.newPassword, std::optional<std::wstring>(L"n3w-s3cret"));
         EXPECT_EQ(m.needChangePassword, std::optional<bool>(true));
         EXPECT_FALSE(m.needAuthorize);
       }},
      {"neither request", [](auto& e) {
         e.Login = L"op7";
         e.Password = L"s3cret-pw";
       },
       false, nullptr},
  };
  for (const Answer& answer : answers) {
    SCOPED_TRACE(answer.what);
    // Counted per case, because the messages of earlier answers stay in the peer's list.
    const size_t before = a_.Count(L"user-authorization");
    auto event = std::make_shared<Kv5xx::UserAuthorizationDesktopRequestEvent>();
    answer.fill(*event);
    brain_->PostEvent(event);
    // Covers both outcomes: an answer that is sent has arrived by now, and one that is not sent
    // can be ruled out.
    ASSERT_TRUE(Settle(a_));
    ASSERT_EQ(a_.Count(L"user-authorization"), before + (answer.sent ? 1 : 0));
    // Without this the check would look at the answer of an earlier case.
    if (!answer.sent) continue;
    auto* sent = LastOf<Network::Vastrel::JsonMsgUserAuthorization>(a_, L"user-authorization");
    ASSERT_TRUE(sent);
    answer.check(*sent);
  }

  ASSERT_TRUE(capture_.Flush(L"user-authorization test marker"));
  if (capture_.Log()) {
    // Two of the three answers are sent, so at least two such lines must exist. They also prove
    // that the search below looks through a log that really contains the answers.
    EXPECT_GE(capture_.Count(L"==> post: {\"Login\":\"op7\""), 2u) << "the answers were logged";
  }
  // Both test passwords contain this fragment, so one search covers them. The transports' own
  // lines were switched on in SetUp, which puts the messages as sent and received within its
  // reach.
  EXPECT_EQ(capture_.Count(L"s3cret"), 0u) << "no password in the debug log";
}

TEST_F(ServerMessages, AnAbonentSwitchedOffAfterALoginRequestIsAskedAgain) {
  // Sends the channel's enabled state through the setup handler. The empty second call lets events
  // posted by the first be handed out before the caller counts them.
  auto setAbonent = [&](bool enabled) {
    Network::Vastrel::JsonMsgSetup setup;
    setup.chanEnabled = {enabled};
    InBrain([&] { Controller()->HandleSetup(setup); });
    InBrain([] {});
  };
  // Switched on first, because switching off only has an effect when it is a change.
  setAbonent(true);
  setAbonent(false);
  EXPECT_EQ(events_.Size(), 0u) << "no login was asked for";

  setAbonent(true);
  Network::Vastrel::JsonMsgUserAuthorization request;
  request.needAuthorize = true;
  request.showLastLiteral = true;
  InBrain([&] { Controller()->HandleServerMsgUserAuthorization(request); });
  setAbonent(false);
  // The first event is the login request itself, the second the repeat caused by the switch-off.
  ASSERT_TRUE(events_.WaitCount(2));
  const auto again = events_.Of<UserAuthorizationServerRequestEvent>().at(1);
  EXPECT_EQ(again->NeedAuthorize, std::optional<bool>(true));
  // The repeated request is built fresh and does not remember the display option that came with
  // the original.
  EXPECT_FALSE(again->ShowLastLiteral) << "only NeedAuthorize";
  setAbonent(false);
  EXPECT_EQ(events_.Size(), 2u) << "only a change to false asks again";

  // A login request lasts until server A's address changes.
  SwitchOn(false);
  InBrain([&] { EXPECT_TRUE(Controller()->IsAuthorizationRequested()); });
  // Changed while the panel is off. The check before it has shown that the switch-off alone keeps
  // the request, so it is the new address that clears it.
  Change<EmuNetConfig>(Kv5xx::EmuNetConfigKey(), [](EmuNetConfig& net) { net.ServerAIpAddrMain = L"127.0.0.3"; });
  InBrain([&] { EXPECT_FALSE(Controller()->IsAuthorizationRequested()); });
  // The same change from on to off as before, but with no request pending it posts nothing, and
  // the total stays at two.
  setAbonent(true);
  setAbonent(false);
  EXPECT_EQ(events_.Size(), 2u);
}

}  // namespace
