// devemu --console with a stored KV514 end to end against the front-panel
// peer on 127.0.0.1: the panel connects once switched on and sends its
// boards; the board's frames are acknowledged and stored (GPO, GPI,
// tapped channel), stored changes go back to the board, an unknown
// command is logged, a board change imported from the edit folder sends
// one 0x40, and a restarted board is reached again. With no board the
// program stays near idle: one attempt a second and nothing stored.
//
// The peer listens on a port of its own, stored as the front-panel port:
// the default, 9070, is the link's address in every KV514 brain of the
// other test programs, which may run at the same time.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "EmuTestSupport.h"
#include "FrontPanelPeer.h"
#include "ProgramCopy.h"
#include "kv5xx/emu/core/EmuConfig.h"
#include "kv5xx/emu/core/EmuNetConfig.h"

namespace {

using Bytes = std::vector<uint8_t>;
using EmuTest::ChangeStored;
using EmuTest::FrontPanelPeer;
using EmuTest::ProgramCopy;

constexpr char kScriptFile[] = "storage/EmuButtonPressAlgorithm-EmuButtonPressAlgorithm.json";
constexpr char kConfigFile[] = "storage/EmuConfig-EmuConfig0.json";
constexpr char kNetFile[] = "storage/EmuNetConfig-EmuNetConfig0.json";

// The program's records made by a first start, then a KV514 whose front
// panel is 127.0.0.1:`port`, with the link's log lines on.
void PrepareKv514(ProgramCopy& copy, uint16_t port) {
  pid_t pid = copy.Start({"--console"});
  ASSERT_TRUE(EmuTest::WaitForFile(copy.App(kScriptFile), std::chrono::seconds(120))) << copy.Output();
  kill(pid, SIGTERM);
  ASSERT_EQ(ProgramCopy::Wait(pid, std::chrono::seconds(60)), 0) << copy.Output();
  ChangeStored<Kv5xx::EmuConfig>(copy.App(kConfigFile), L"EmuConfig0", [](Kv5xx::EmuConfig& config) {
    config.DeviceType = Vastrel::Core::DeviceType::KV514;
  });
  ChangeStored<Kv5xx::EmuNetConfig>(copy.App(kNetFile), L"EmuNetConfig0", [port](Kv5xx::EmuNetConfig& net) {
    net.ServerAIpAddrMain.clear();
    net.ServerBIpAddrMain.clear();
    net.DeviceFPIpAddr = L"127.0.0.1";
    net.DeviceFPPort = port;
  });
  EmuTest::WriteFile(copy.App("devemu.log_settings.json"),
                     R"({"LoggingLevel": 2, "LogStates": [{"Kv514MessageController": true},)"
                     R"( {"FrontPanelTCPClient": true}]})");
  std::filesystem::create_directories(copy.App("storage-edit"));
}

// The process's CPU time (user and system) in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

TEST(DevemuFrontPanel, TheBoardsFramesAreStoredAndAnsweredAndItIsReachedAgain) {
  FrontPanelPeer peer({});
  ASSERT_TRUE(peer.Start().IsOk());
  ProgramCopy copy;
  PrepareKv514(copy, peer.Port());

  const pid_t pid = copy.Start({"--console"});
  ASSERT_TRUE(peer.WaitAccepted(1, std::chrono::seconds(60))) << copy.Output();
  // Connected: the boards follow.
  ASSERT_TRUE(peer.WaitForCommand(0xAA, 0x40)) << copy.Log();
  const Bytes boards = peer.Frames().front();

  ASSERT_TRUE(peer.Send({0xAA, 0x21, 0x01, 0x00, 0x01, 0x01}));
  EXPECT_TRUE(peer.WaitForFrame({0x55, 0x21}));
  EXPECT_TRUE(copy.WaitForLog("Kv514MessageController: GPO from front panel: 13")) << copy.Log();

  ASSERT_TRUE(peer.Send({0xAA, 0x20, 0x00, 0x01, 0x00, 0x00}));
  EXPECT_TRUE(peer.WaitForFrame({0x55, 0x20}));
  EXPECT_TRUE(peer.WaitForFrame({0xAA, 0x20, 0x00, 0x01, 0x00, 0x00}));

  const Bytes tapped = {0xAA, 0x30, 0x01, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(peer.Send(tapped));
  EXPECT_TRUE(peer.WaitForFrame({0x55, 0x30}));
  EXPECT_TRUE(copy.WaitForLog("Kv514MessageController: TappedChannel from front panel: 1")) << copy.Log();
  // The stored change goes to the board as 0x30, and so does a later one.
  EXPECT_TRUE(peer.WaitForFrame(tapped));
  const Bytes later = {0xAA, 0x30, 0x07, 0x01, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(peer.Send(later));
  EXPECT_TRUE(peer.WaitForFrame({0x55, 0x30}, 2));
  EXPECT_TRUE(peer.WaitForFrame(later));

  Bytes unknown = {0xAA, 0x15};
  unknown.resize(36, 0x42);
  ASSERT_TRUE(peer.Send(unknown));
  EXPECT_TRUE(peer.WaitForFrame({0x55, 0x15}));
  EXPECT_TRUE(copy.WaitForLog("Unknown message from front panel")) << copy.Log();

  // A board type changed through the edit folder: one 0x40 with the new
  // types (the identity query after it marks the end of what it caused).
  ChangeStored<Kv5xx::EmuConfig>(
      copy.App(kConfigFile), L"EmuConfig0",
      [](Kv5xx::EmuConfig& config) { config.Kv514Boards[1].BoardType = VastrelCommon::Kv514BoardType::MIC; },
      copy.App("storage-edit/EmuConfig0.json"));
  Bytes changed = boards;
  changed[3] = 6;
  ASSERT_NE(changed, boards);
  ASSERT_TRUE(peer.WaitForFrame(changed, 1, std::chrono::seconds(60))) << copy.Log();
  ASSERT_TRUE(peer.Send({0xAA, 0x0E, 0x00}));
  ASSERT_TRUE(peer.WaitForFrame({0xAA, 0x0E, 0x00, '0', 'v', '2', '0', '2', '1', 'e', 'm'}));
  size_t changes = 0;
  for (const Bytes& frame : peer.Frames()) changes += frame == changed;
  EXPECT_EQ(changes, 1u);

  // The board restarts: the panel reaches it again and sends its boards.
  peer.Stop();
  ASSERT_TRUE(peer.Start().IsOk());
  ASSERT_TRUE(peer.WaitAccepted(2, std::chrono::seconds(30))) << copy.Log();
  EXPECT_TRUE(peer.WaitForFrame(changed, 2));

  kill(pid, SIGTERM);
  EXPECT_EQ(ProgramCopy::Wait(pid, std::chrono::seconds(60)), 0) << copy.Output();
  EXPECT_EQ(copy.CountInLog("Buffer too small."), 0u);
}

// No board listens: the link tries once a second (each refusal logged),
// stores nothing, and the program's CPU stays near idle.
TEST(DevemuFrontPanel, WithNoBoardTheProgramStaysNearIdle) {
  FrontPanelPeer closed({});
  ASSERT_TRUE(closed.Start().IsOk());
  const uint16_t port = closed.Port();
  closed.Stop();
  ProgramCopy copy;
  PrepareKv514(copy, port);

  const pid_t pid = copy.Start({"--console"});
  ASSERT_TRUE(copy.WaitForLog("FrontPanelTCPClient: Error #", 2, std::chrono::seconds(60))) << copy.Output();
  const size_t errorsBefore = copy.CountInLog("FrontPanelTCPClient: Error #");
  const long ticksBefore = CpuTicks(pid);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(copy.WaitForLog("FrontPanelTCPClient: Error #", errorsBefore + 4, std::chrono::seconds(60)));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long ticks = CpuTicks(pid) - ticksBefore;
  const size_t errors = copy.CountInLog("FrontPanelTCPClient: Error #") - errorsBefore;
  kill(pid, SIGTERM);
  EXPECT_EQ(ProgramCopy::Wait(pid, std::chrono::seconds(60)), 0) << copy.Output();

  // At most one attempt a second, and well under half a core.
  EXPECT_LE(double(errors), seconds + 2) << errors << " in " << seconds << " s";
  EXPECT_LT(double(ticks) / double(sysconf(_SC_CLK_TCK)), 0.5 * seconds) << ticks << " ticks in " << seconds << " s";
  EXPECT_EQ(copy.CountInLog("Kv514MessageController: Connected to front panel"), 0u);
  EXPECT_EQ(copy.CountInLog("Kv514MessageController: Not connected to front panel"), 0u);
}

}  // namespace
