// The KV514 front-panel controller of a running emulator brain against the
// front-panel peer on 127.0.0.1: the link follows the panel's switch and
// the model; every frame of the board is acknowledged first and then
// stored, answered or handed to the window; the window's actions and the
// stored changes reach the board; oversized frames and unknown commands
// are logged at the pace of repeated failures and the link goes on; a
// board that resets in the middle of a frame meets an empty parser on its
// next connection; a board that floods is held back within the client's
// bound, its next query is answered and the brain's stop ends while it
// still sends; with no board nothing is stored and the refusal is said.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FrontPanelPeer.h"
#include "RefusalPacePeriod.h"
#include "RunningBrain.h"
#include "core/TextConv.h"
#include "kv5xx/emu/core/EmuConfig.h"
#include "kv5xx/emu/core/EmuNetConfig.h"
#include "kv5xx/emu/core/FrontPanelEvents.h"
#include "kv5xx/emu/core/Kv514MessageController.h"
#include "diag/RefusalPace.h"
#include "kv5xx/emu/core/ServerLinkEvents.h"
#include "subm_devavivov/FrontPanelTCPClient.h"

namespace {

using Bytes = std::vector<uint8_t>;
using EmuTest::FrontPanelPeer;
using Vastrel::Core::DeviceType;
using VastrelCommon::Kv514BoardType;

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A screen region frame with pixel bytes counting up.
Bytes Screen(uint8_t x, uint8_t y, uint8_t width, uint8_t height) {
  Bytes frame = {0xAA, 0x01, 0x00, x, y, width, height};
  for (size_t i = 0; i < size_t(width) * (height / 8); ++i) frame.push_back(uint8_t(i % 0x50));
  return frame;
}

const Bytes kSentinel = {0xAA, 0x0E, 0x01};  // answered with its acknowledgement only
const Bytes kSentinelAck = {0x55, 0x0E};

class FrontPanelTest : public EmuTest::RunningBrainTest {
 protected:
  void SetUp() override {
    // The pace of repeated failure lines is process-wide.
    diag::ResetRefusalPace();
    if (capture_.Log()) {
      capture_.Log()->SetLogStreamState(L"Kv514MessageController", true);
      capture_.Log()->SetLogStreamState(L"FrontPanelTCPClient", true);
    }
  }

  // A brain of `type` whose front-panel address is the peer's (or a port
  // where nobody listens); the button-press emulator of console mode
  // switches the panel on at start.
  void StartBrain(DeviceType type, bool withPeer = true) {
    ASSERT_TRUE(peer_.Start().IsOk());
    const uint16_t port = peer_.Port();
    if (!withPeer) peer_.Stop();
    brain_ = std::make_unique<Kv5xx::Brain>(Kv5xx::BrainMode::Console, app_.WidePath());
    ASSERT_TRUE(brain_->Init().IsOk());
    Change<Kv5xx::EmuNetConfig>(Kv5xx::EmuNetConfigKey(), [port](Kv5xx::EmuNetConfig& net) {
      EmuTest::ClearServers(net);
      net.DeviceFPIpAddr = L"127.0.0.1";
      net.DeviceFPPort = port;
    });
    Change<Kv5xx::EmuConfig>(Kv5xx::EmuConfigKey(), [type](Kv5xx::EmuConfig& config) { config.DeviceType = type; });
    brain_->Subscribe(Kv5xx::kEventDectServerData, [this](const Sync::Event& event) {
      if (auto* e = dynamic_cast<const Kv5xx::DectServerDataEvent*>(&event)) {
        std::lock_guard<std::mutex> lock(eventsMutex_);
        dect_.push_back(e->data);
      }
    });
    brain_->Subscribe(Kv5xx::kEventFrontPanelScreen, [this](const Sync::Event& event) {
      if (auto* e = dynamic_cast<const Kv5xx::FrontPanelScreenEvent*>(&event)) {
        std::lock_guard<std::mutex> lock(eventsMutex_);
        screens_.push_back(e->data);
      }
    });
    ASSERT_TRUE(brain_->Start().IsOk());
    ASSERT_TRUE(WaitWorkState([](const Kv5xx::EmuWorkState& s) { return s.Started; }));
  }

  // Started, connected, and the board types that follow the connection
  // received.
  void StartConnected() {
    StartBrain(DeviceType::KV514);
    ASSERT_TRUE(WaitWorkState([](const Kv5xx::EmuWorkState& s) { return s.ConnectedToServer; }));
    ASSERT_TRUE(peer_.WaitForCommand(0xAA, 0x40));
  }

  Kv5xx::Kv514MessageController* Controller() {
    return brain_->GetController<Kv5xx::Kv514MessageController>(
        static_cast<int32_t>(Kv5xx::ControllerId::Kv514MessageController));
  }

  // Sends `frame`, then the sentinel, and returns what the board received
  // in between (the sentinel's acknowledgement left off): frames are
  // handled in order, so everything `frame` caused has arrived by then.
  Bytes Exchange(const Bytes& frame) {
    const size_t before = peer_.Frames().size();
    // A query of its own is acknowledged like the sentinel.
    const bool query = frame.size() >= 2 && frame[0] == 0xAA && frame[1] == 0x0E;
    const size_t sentinels = CountFrames(kSentinelAck) + (query ? 1 : 0);
    EXPECT_TRUE(peer_.Send(Join({frame, kSentinel})));
    EXPECT_TRUE(peer_.WaitForFrame(kSentinelAck, sentinels + 1));
    const std::vector<Bytes> frames = peer_.Frames();
    Bytes received;
    for (size_t i = before; i + 1 < frames.size(); ++i) received = Join({received, frames[i]});
    return received;
  }

  size_t CountFrames(const Bytes& frame) {
    size_t count = 0;
    for (const Bytes& f : peer_.Frames()) count += f == frame;
    return count;
  }

  // Frames received after the first `from` ones.
  std::vector<Bytes> FramesFrom(size_t from) {
    const std::vector<Bytes> frames = peer_.Frames();
    return std::vector<Bytes>(frames.begin() + std::min(from, frames.size()), frames.end());
  }

  // Valid frames of the board, about 8 KiB: queries that want only their
  // acknowledgement, DECT lamp data, unknown commands and GPO states.
  static Bytes FloodChunk() {
    Bytes chunk;
    while (chunk.size() < 8192) {
      chunk = Join({chunk, {0xAA, 0x0E, 0x01}, {0xAA, 0x13, 9, 0x21, 0x05, 0}, {0xAA, 0x0E, 0x01},
                    Join({{0xAA, 0x15}, Bytes(34, 0x33)}), {0xAA, 0x21, 1, 0, 1, 1}});
    }
    return chunk;
  }

  // The board's send buffer is small, as a board's is: what waits in it
  // behind a flood is little.
  static FrontPanelPeer::Options BoardOptions() {
    FrontPanelPeer::Options options;
    options.sendBufferBytes = 64 * 1024;
    return options;
  }

  FrontPanelPeer peer_{BoardOptions()};
  std::mutex eventsMutex_;
  std::vector<DevAvivov::Message::Dect516NServerData> dect_;
  std::vector<std::shared_ptr<DevAvivov::FrontPanelMsg>> screens_;
};

Bytes BoardTypesFrame(const Kv5xx::EmuConfig& config) {
  Bytes frame = {0xAA, 0x40, 0, 0, 0, 0};
  for (size_t i = 0; i < 4 && i < config.Kv514Boards.size(); ++i) frame[2 + i] = uint8_t(config.Kv514Boards[i].BoardType);
  return frame;
}

TEST_F(FrontPanelTest, TheLinkFollowsTheSwitchAndSendsTheBoardsOnConnect) {
  StartConnected();
  EXPECT_EQ(peer_.Accepted(), 1u);
  const Kv5xx::EmuConfig config = Read<Kv5xx::EmuConfig>(Kv5xx::EmuConfigKey());
  EXPECT_EQ(peer_.Frames().front(), BoardTypesFrame(config));

  SwitchOn(false);
  EXPECT_FALSE(Controller()->GetClient()->IsRunning());
  EXPECT_FALSE(Read<Kv5xx::EmuWorkState>(Kv5xx::EmuWorkStateKey()).ConnectedToServer);
  ASSERT_TRUE(peer_.WaitOpenConnections(0));

  SwitchOn(true);
  ASSERT_TRUE(peer_.WaitAccepted(2));
  ASSERT_TRUE(WaitWorkState([](const Kv5xx::EmuWorkState& s) { return s.ConnectedToServer; }));

  // The brain's stop ends the link and clears the connection.
  brain_->Stop();
  EXPECT_FALSE(Controller()->GetClient()->IsRunning());
  auto state = Storage::GetValue<Kv5xx::EmuWorkState>(brain_->GetStorage(), Kv5xx::EmuWorkStateKey());
  ASSERT_TRUE(state);
  EXPECT_FALSE(state->ConnectedToServer);
  brain_->Deinit();
  brain_.reset();
}

// The panels the server link serves never start the link; the others do.
TEST_F(FrontPanelTest, OnlyTheModelsOutsideTheServerLinkStartTheLink) {
  struct Row {
    DeviceType type;
    bool link;
  };
  const Row rows[] = {{DeviceType::KV511, false}, {DeviceType::KV522, false}, {DeviceType::KV542, false},
                      {DeviceType::KV514, true},  {DeviceType::KV517, true},  {DeviceType::KV516, true}};
  for (const Row& row : rows) {
    StartBrain(row.type, false);
    EXPECT_EQ(Controller()->GetClient()->IsRunning(), row.link) << int(row.type);
    SwitchOn(false);
    EXPECT_FALSE(Controller()->GetClient()->IsRunning()) << int(row.type);
    StopBrain();
  }
}

TEST_F(FrontPanelTest, BoardFramesAreAcknowledgedFirstThenHandled) {
  StartConnected();
  const Bytes unknown15 = Join({{0xAA, 0x15}, Bytes(34, 0x33)});
  struct Row {
    const char* name;
    Bytes frame;
    Bytes reply;  // everything the board receives in answer, in order
  };
  const Row rows[] = {
      {"GPO", {0xAA, 0x21, 1, 0, 1, 1}, {0x55, 0x21}},
      {"tapped channel, echoed as a change", {0xAA, 0x30, 1, 0, 0, 0, 0, 0, 0, 0},
       {0x55, 0x30, 0xAA, 0x30, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"GPI, echoed as a change", {0xAA, 0x20, 0, 1, 0, 0}, {0x55, 0x20, 0xAA, 0x20, 0, 1, 0, 0}},
      {"identity query", {0xAA, 0x0E, 0}, {0x55, 0x0E, 0xAA, 0x0E, 0x00, '0', 'v', '2', '0', '2', '1', 'e', 'm'}},
      {"another query", {0xAA, 0x0E, 1}, {0x55, 0x0E}},
      {"DECT lamp data", {0xAA, 0x13, 9, 0x21, 0x05, 0}, {0x55, 0x13}},
      {"unknown command", unknown15, {0x55, 0x15}},
      {"a 128 x 64 screen", Screen(0, 0, 128, 64), {0x55, 0x01}},
      {"acknowledgements need no answer", {0x55, 0x02, 0x55, 0x20, 0x55, 0x30}, {}},
      {"noise needs no answer", {0x13, 0x55, 0x12, 0x00}, {}},
  };
  for (const Row& row : rows) EXPECT_EQ(FrontPanelPeer::Hex(Exchange(row.frame)), FrontPanelPeer::Hex(row.reply)) << row.name;

  const Kv5xx::EmuWorkState state = Read<Kv5xx::EmuWorkState>(Kv5xx::EmuWorkStateKey());
  EXPECT_EQ(state.GPO, 13u);
  EXPECT_EQ(state.TappedChannel, 1u);
  EXPECT_EQ(Read<Kv5xx::EmuConfig>(Kv5xx::EmuConfigKey()).GPI, 2u);
  ASSERT_TRUE(capture_.Flush(L"front panel test marker"));
  EXPECT_EQ(capture_.Count(L"Unknown message from front panel"), 1u);
  {
    std::lock_guard<std::mutex> lock(eventsMutex_);
    ASSERT_EQ(dect_.size(), 1u);
    EXPECT_EQ(Bytes(dect_[0].bytes, dect_[0].bytes + 3), (Bytes{9, 0x21, 0x05}));
    ASSERT_EQ(screens_.size(), 1u);
    const DevAvivov::FrontPanelMsgScreen* screen = DevAvivov::AsScreen(screens_[0].get());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->start, 0xAA);
    EXPECT_EQ(screen->command, 0x01);
    EXPECT_EQ(screen->width, 128);
    EXPECT_EQ(screen->height, 64);
    const Bytes frame = Screen(0, 0, 128, 64);
    EXPECT_EQ(Bytes(screen->pixels, screen->pixels + 1024), Bytes(frame.begin() + 7, frame.end()));
  }
}

// The stored values, with the operation that stored them: a store even
// of the value already stored.
TEST_F(FrontPanelTest, StoredValuesCarryTheirOperation) {
  StartConnected();
  std::vector<std::wstring> operations;
  Storage::NotifyHandle handle = 0;
  InBrain([&] {
    handle = brain_->GetStorage()->SubscribeAll([&operations](const std::vector<Storage::NotifyStruct>& changes) {
      for (const auto& change : changes) {
        if (change.OperationInfo) operations.push_back(change.OperationInfo->Operation);
      }
    });
  });
  Exchange({0xAA, 0x21, 0, 0, 0, 0});  // GPO 0, as stored
  Exchange({0xAA, 0x20, 0, 0, 0, 0});  // GPI 0, as stored
  Exchange({0xAA, 0x30, 0, 0, 0, 0, 0, 0, 0, 0});
  std::vector<std::wstring> seen;
  InBrain([&] {
    seen = operations;
    brain_->GetStorage()->Unsubscribe(handle);
  });
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"Kv514MessageController::HandleGPO::updateWorkStateValue",
                                             L"Kv514MessageController::HandleGPI::updateWorkStateValue",
                                             L"Kv514MessageController::HandleTappedChannel::updateWorkStateValue"}));
}

TEST_F(FrontPanelTest, OversizedFramesAreDroppedAndTheLinkGoesOn) {
  StartConnected();
  // 129 x 64: 1032 pixel bytes, longer than any screen region.
  EXPECT_EQ(FrontPanelPeer::Hex(Exchange(Screen(0, 0, 129, 64))), "55 01");
  EXPECT_TRUE(capture_.WaitFor(L"Front panel frame 0x01 of 1039 bytes dropped"));
  // 255 x 255 outgrows the parser at its 2049th byte; its rest is noise
  // without start bytes (pixels below 0x50), and the next frame counts.
  EXPECT_EQ(FrontPanelPeer::Hex(Exchange(Screen(0, 0, 255, 255))), "");
  ASSERT_TRUE(capture_.WaitFor(L"Buffer too small."));
  EXPECT_EQ(FrontPanelPeer::Hex(Exchange({0xAA, 0x21, 1, 1, 1, 1})), "55 21");
  EXPECT_EQ(Read<Kv5xx::EmuWorkState>(Kv5xx::EmuWorkStateKey()).GPO, 15u);
  std::lock_guard<std::mutex> lock(eventsMutex_);
  EXPECT_TRUE(screens_.empty());
}

// A board that sends garbage over and over: one line per kind, then at
// the pace's period one more that counts the ones left out.
TEST_F(FrontPanelTest, GarbageIsLoggedAtThePaceOfRepeatedFailures) {
  StartConnected();
  const Bytes unknown15 = Join({{0xAA, 0x15}, Bytes(34, 0x33)});
  Bytes burst;
  for (int i = 0; i < 200; ++i) burst = Join({burst, unknown15});
  for (int i = 0; i < 3; ++i) burst = Join({burst, Screen(0, 0, 255, 255)});  // outgrows the parser
  for (int i = 0; i < 5; ++i) burst = Join({burst, Screen(0, 0, 129, 64)});   // longer than a screen
  Exchange(burst);
  ASSERT_TRUE(capture_.Flush(L"front panel test marker 1"));
  EXPECT_EQ(capture_.Count(L"Unknown message from front panel"), 1u);
  EXPECT_EQ(capture_.Count(L"Buffer too small."), 1u);
  EXPECT_EQ(capture_.Count(L"Front panel frame 0x01 of 1039 bytes dropped"), 1u);

  {
    TestSupport::RefusalPacePeriod shortPace(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Exchange(Join({unknown15, Screen(0, 0, 255, 255)}));
  }
  ASSERT_TRUE(capture_.Flush(L"front panel test marker 2"));
  EXPECT_EQ(capture_.Count(L"Unknown message from front panel"), 2u);
  EXPECT_EQ(capture_.Count(L"Unknown message from front panel (199 more since the last line)"), 1u);
  // The parser's failure in its own words: no source location.
  const std::vector<std::wstring> dropped = capture_.Matching(L"Front panel data dropped: ");
  ASSERT_EQ(dropped.size(), 2u);
  EXPECT_NE(dropped[0].find(L"Kv514MessageController: Front panel data dropped: Error: Buffer too small."),
            std::wstring::npos) << cmn::WideToUtf8(dropped[0]);
  EXPECT_NE(dropped[1].find(L"Front panel data dropped: Error: Buffer too small. (2 more since the last line)"),
            std::wstring::npos) << cmn::WideToUtf8(dropped[1]);
  for (const std::wstring& line : dropped) {
    EXPECT_EQ(line.find(L"Method="), std::wstring::npos) << cmn::WideToUtf8(line);
    EXPECT_EQ(line.find(L"  "), std::wstring::npos) << cmn::WideToUtf8(line);
  }
}

// A board that resets in the middle of a 128 x 64 screen frame (10 of its
// 1031 bytes sent) and comes back: the new connection starts with an
// empty parser, so its first query is answered and no screen region is
// made of its bytes.
TEST_F(FrontPanelTest, ANewConnectionStartsWithAnEmptyParser) {
  StartConnected();
  const Bytes screen = Screen(0, 0, 128, 64);
  ASSERT_TRUE(peer_.Send(Bytes(screen.begin(), screen.begin() + 10)));
  bool partial = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!partial && std::chrono::steady_clock::now() < end) {
    InBrain([&] { partial = Controller()->GetParser().GetLength() == 10; });
    if (!partial) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(partial) << "the ten bytes reached the parser";
  peer_.CloseConnections();
  ASSERT_TRUE(peer_.WaitAccepted(2));
  // The board types follow the new connection's start.
  ASSERT_TRUE(peer_.WaitForCommand(0xAA, 0x40, 2));

  EXPECT_EQ(FrontPanelPeer::Hex(Exchange({0xAA, 0x0E, 0})), "55 0e aa 0e 00 30 76 32 30 32 31 65 6d");
  EXPECT_EQ(FrontPanelPeer::Hex(Exchange({0xAA, 0x21, 1, 1, 0, 0})), "55 21");
  const Bytes small = Screen(1, 2, 16, 8);
  EXPECT_EQ(FrontPanelPeer::Hex(Exchange(small)), "55 01");
  EXPECT_EQ(Read<Kv5xx::EmuWorkState>(Kv5xx::EmuWorkStateKey()).GPO, 3u);
  std::lock_guard<std::mutex> lock(eventsMutex_);
  ASSERT_EQ(screens_.size(), 1u);
  const DevAvivov::FrontPanelMsgScreen* region = DevAvivov::AsScreen(screens_[0].get());
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(region->x, 1);
  EXPECT_EQ(region->y, 2);
  EXPECT_EQ(region->width, 16);
  EXPECT_EQ(region->height, 8);
  EXPECT_EQ(Bytes(region->pixels, region->pixels + 16), Bytes(small.begin() + 7, small.end()));
}

// Valid frames as fast as the board can send them, with an identity query
// now and then: what waits for the brain thread stays within the client's
// bound (the client stops reading and the board waits, as TCP makes it),
// the queries are answered while the flood goes on, and a query sent after
// the flood is answered soon after it.
TEST_F(FrontPanelTest, AFloodIsHeldBackAndItsQueriesAreAnswered) {
  StartConnected();
  peer_.KeepAcknowledgements(false);
  const Bytes chunk = FloodChunk();
  const Bytes query = {0xAA, 0x0E, 0x00};
  const Bytes identity = {0xAA, 0x0E, 0x00, '0', 'v', '2', '0', '2', '1', 'e', 'm'};
  std::atomic<bool> flooding{true};
  std::atomic<size_t> queries{0};
  std::thread flooder([&] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (size_t n = 0; flooding && std::chrono::steady_clock::now() < end; ++n) {
      if (!peer_.Send(chunk)) break;
      if (n % 16 == 15 && peer_.Send(query)) ++queries;
    }
  });
  // Answered while the board still floods (bounded generously: without the
  // bounded reads no answer leaves before the flood ends).
  const bool answeredDuringFlood = peer_.WaitForFrame(identity, 1, std::chrono::seconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  flooding = false;
  flooder.join();
  EXPECT_TRUE(answeredDuringFlood);

  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(peer_.Send(query));
  // About a second here; bounded generously for a loaded machine (without
  // the bound it waits for everything queued before it, a minute or more).
  ASSERT_TRUE(peer_.WaitForFrame(identity, queries + 1, std::chrono::seconds(20))) << queries;
  const auto answeredMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count();
  std::printf("%zu queries during the flood; the one after it answered in %lld ms\n", queries.load(),
              static_cast<long long>(answeredMs));
  const DevAvivov::ReceiveBacklog& backlog = Controller()->GetClient()->GetReceiveBacklog();
  EXPECT_GT(backlog.Stalls(), 0u) << "the flood filled the backlog";
  EXPECT_LE(backlog.PeakBytes(), DevAvivov::FrontPanelTCPClient::kMaxReceiveBacklogBytes);
  EXPECT_TRUE(WaitWorkState([](const Kv5xx::EmuWorkState& s) { return s.ConnectedToServer; }));
}

// A board that floods, with the default log settings: the link stops
// reading while the brain has its share, and no read pass waits for room
// with the socket's lock held, so the lock-time lines of the socket (a
// hold of 5 ms or more writes "LOCK: TcpSock::_SockMutex ...") stay rare:
// at most two in 10 s of flood (a thread put off by a loaded machine while
// it holds the lock), where a pass that waited under the lock wrote one
// nearly every time (a hundred and more).
TEST_F(FrontPanelTest, AFloodingBoardHoldsTheSocketsLockBriefly) {
  if (capture_.Log()) {
    capture_.Log()->SetLogStreamState(L"Kv514MessageController", false);
    capture_.Log()->SetLogStreamState(L"FrontPanelTCPClient", false);
  }
  StartConnected();
  peer_.KeepAcknowledgements(false);
  const Bytes chunk = FloodChunk();
  const DevAvivov::ReceiveBacklog& backlog = Controller()->GetClient()->GetReceiveBacklog();
  const uint64_t stallsBefore = backlog.Stalls();
  ASSERT_TRUE(capture_.Flush(L"--- flooding ---"));
  const size_t locksBefore = capture_.Count(L"LOCK: TcpSock::_SockMutex");
  std::atomic<bool> flooding{true};
  std::thread flooder([&] {
    while (flooding) {
      if (!peer_.Send(chunk)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(10));
  flooding = false;
  flooder.join();
  ASSERT_TRUE(capture_.Flush(L"--- flooded ---"));
  const size_t locks = capture_.Count(L"LOCK: TcpSock::_SockMutex") - locksBefore;
  EXPECT_GT(backlog.Stalls(), stallsBefore) << "the flood filled the backlog";
  EXPECT_LE(backlog.PeakBytes(), DevAvivov::FrontPanelTCPClient::kMaxReceiveBacklogBytes);
  EXPECT_LE(locks, 2u) << "lock-time lines of the socket in 10 s of flood";
  for (const std::wstring& line : capture_.Matching(L"LOCK: TcpSock::_SockMutex")) {
    std::printf("%s\n", cmn::WideToUtf8(line).c_str());
  }
}

// The brain stops while the board still floods: the stop ends (the link
// reads nothing more once the stop begins) and the link is down after it.
TEST_F(FrontPanelTest, TheStopEndsWhileTheBoardStillFloods) {
  StartConnected();
  peer_.KeepAcknowledgements(false);
  const Bytes chunk = FloodChunk();
  std::atomic<bool> flooding{true};
  std::thread flooder([&] {
    while (flooding) {
      if (!peer_.Send(chunk)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // The flood under way for a while (the client has long stopped reading).
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::atomic<bool> stopped{false};
  const auto begin = std::chrono::steady_clock::now();
  std::thread stopper([&] {
    brain_->Stop();
    stopped = true;
  });
  while (!stopped && std::chrono::steady_clock::now() < begin + std::chrono::seconds(20)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const bool stoppedInTime = stopped;
  const auto stopMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
  flooding = false;  // an unbounded drain ends once the board stops
  stopper.join();
  flooder.join();
  EXPECT_TRUE(stoppedInTime) << "the stop took " << stopMs << " ms";
  std::printf("the stop took %lld ms while the board flooded\n", static_cast<long long>(stopMs));
  EXPECT_FALSE(Controller()->GetClient()->IsRunning());
  EXPECT_GT(Controller()->GetClient()->GetReceiveBacklog().Stalls(), 0u) << "the flood filled the backlog";
  EXPECT_LE(Controller()->GetClient()->GetReceiveBacklog().PeakBytes(),
            DevAvivov::FrontPanelTCPClient::kMaxReceiveBacklogBytes);
  brain_->Deinit();
  brain_.reset();
}

// A frame the parser would never give: too short for its command.
TEST_F(FrontPanelTest, ShortFramesHandedOnAreDropped) {
  StartConnected();
  InBrain([&] {
    const uint8_t gpo[3] = {0xAA, 0x21, 1};
    Controller()->HandleFrame(gpo, sizeof(gpo));
    const uint8_t screen[9] = {0xAA, 0x01, 0, 0, 0, 128, 64, 1, 2};
    Controller()->HandleFrame(screen, sizeof(screen));
  });
  ASSERT_TRUE(capture_.Flush(L"front panel test marker"));
  EXPECT_EQ(capture_.Count(L"Front panel frame 0x21 of 3 bytes dropped: shorter than 6 bytes"), 1u);
  EXPECT_EQ(capture_.Count(L"Front panel screen region 128 x 64 dropped"), 1u);
  EXPECT_EQ(Read<Kv5xx::EmuWorkState>(Kv5xx::EmuWorkStateKey()).GPO, 0u);
}

TEST_F(FrontPanelTest, WindowActionsAndStoredChangesReachTheBoard) {
  StartConnected();
  size_t from = peer_.Frames().size();
  brain_->PostEvent(std::make_shared<Kv5xx::ScreenJoystickActionEvent>(Kv5xx::ScreenJoystickActionData{3, 2, 1, 1}));
  DevAvivov::Message::Dect516NClientData dect;
  for (uint8_t i = 0; i < 9; ++i) dect.bytes[i] = uint8_t(0x10 + i);
  brain_->PostEvent(std::make_shared<Kv5xx::DectCtrlActionEvent>(dect));
  const Bytes joystick = {0xAA, 0x02, 3, 2, 1};
  const Bytes dectFrame = {0xAA, 0x12, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18};
  ASSERT_TRUE(peer_.WaitForFrame(dectFrame));
  EXPECT_EQ(FramesFrom(from), (std::vector<Bytes>{joystick, dectFrame}));

  struct Row {
    const char* name;
    std::function<void()> change;
    std::vector<Bytes> frames;
  };
  const Row rows[] = {
      {"GPI 5", [&] { Change<Kv5xx::EmuConfig>(Kv5xx::EmuConfigKey(), [](Kv5xx::EmuConfig& c) { c.GPI = 5; }); },
       {{0xAA, 0x20, 1, 0, 1, 0}}},
      {"type of board 2",
       [&] {
         Change<Kv5xx::EmuConfig>(Kv5xx::EmuConfigKey(), [](Kv5xx::EmuConfig& c) {
           c.Kv514Boards[0].BoardType = Kv514BoardType::AES;
           c.Kv514Boards[1].BoardType = Kv514BoardType::DECT;
           c.Kv514Boards[2].BoardType = Kv514BoardType::MIC;
           c.Kv514Boards[3].BoardType = Kv514BoardType::Dante_Ex;
         });
       },
       {{0xAA, 0x40, 1, 5, 6, 4}}},
      {"a DECT id of a board",
       [&] { Change<Kv5xx::EmuConfig>(Kv5xx::EmuConfigKey(), [](Kv5xx::EmuConfig& c) { c.Kv514Boards[1].DectCtrlId[2] = L"1A"; }); },
       {{0xAA, 0x40, 1, 5, 6, 4}}},
      {"two boards: None for the missing",
       [&] { Change<Kv5xx::EmuConfig>(Kv5xx::EmuConfigKey(), [](Kv5xx::EmuConfig& c) { c.Kv514Boards.resize(2); }); },
       {{0xAA, 0x40, 1, 5, 0, 0}}},
      {"no boards: nothing", [&] { Change<Kv5xx::EmuConfig>(Kv5xx::EmuConfigKey(), [](Kv5xx::EmuConfig& c) { c.Kv514Boards.clear(); }); },
       {}},
      {"tapped channel",
       [&] {
         Change<Kv5xx::EmuWorkState>(Kv5xx::EmuWorkStateKey(),
                                     [](Kv5xx::EmuWorkState& s) { s.TappedChannel = 0x0102030405060708ull; });
       },
       {{0xAA, 0x30, 8, 7, 6, 5, 4, 3, 2, 1}}},
      {"the same tapped channel: nothing",
       [&] {
         Change<Kv5xx::EmuWorkState>(Kv5xx::EmuWorkStateKey(),
                                     [](Kv5xx::EmuWorkState& s) { s.TappedChannel = 0x0102030405060708ull; });
       },
       {}},
  };
  for (const Row& row : rows) {
    from = peer_.Frames().size();
    row.change();
    // The sentinel's answer marks the end of what the change sent.
    Exchange({});
    std::vector<Bytes> frames = FramesFrom(from);
    frames.pop_back();
    EXPECT_EQ(frames, row.frames) << row.name;
  }
}

// With no board listening every attempt is refused; ConnectedToServer
// stays false and nothing is stored.
TEST_F(FrontPanelTest, WithNoBoardNothingIsStored) {
  StartBrain(DeviceType::KV514, false);
  size_t stores = 0;
  Storage::NotifyHandle handle = 0;
  InBrain([&] {
    handle = brain_->GetStorage()->SubscribeKey(Kv5xx::EmuWorkStateKey(),
                                                [&stores](const std::vector<Storage::NotifyStruct>&) { ++stores; });
  });
  const bool refused = capture_.WaitFor(L"FrontPanelTCPClient: Error #", 3, std::chrono::seconds(20));
  size_t seen = 0;
  InBrain([&] {
    seen = stores;
    brain_->GetStorage()->Unsubscribe(handle);
  });
  ASSERT_TRUE(refused);
  EXPECT_EQ(seen, 0u);
  // Said as a refusal, with the address, once within the pace's minute.
  const std::wstring line = L"FrontPanelTCPClient: Connection to 127.0.0.1:" + std::to_wstring(peer_.Port()) + L" refused";
  ASSERT_TRUE(capture_.Flush(L"front panel test marker"));
  EXPECT_EQ(capture_.Count(line), 1u);
  EXPECT_FALSE(Read<Kv5xx::EmuWorkState>(Kv5xx::EmuWorkStateKey()).ConnectedToServer);
  EXPECT_LE(Controller()->GetClient()->GetOpenCount(), 5u);
}

}  // namespace
