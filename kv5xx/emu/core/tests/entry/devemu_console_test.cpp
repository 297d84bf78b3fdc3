// devemu --console end to end against the server peer on 127.0.0.1: the
// first start in a fresh folder stores the default button-press script and
// presses nothing; the next start presses the script's keys ("btn" to the
// server, at most 20 a second), sends the 1 kHz test file as RTP and
// receives the server's RTP, by UDP and as binary frames of the server
// connection.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "EmuTestSupport.h"
#include "ProgramCopy.h"
#include "RtpPeer.h"
#include "ServerPeer.h"
#include "core/TextConv.h"
#include "kv5xx/emu/core/EmuAudioConfig.h"
#include "kv5xx/emu/core/EmuNetConfig.h"
#include "storage/TypedValue.h"

namespace {

using EmuTest::ChangeStored;
using EmuTest::ProgramCopy;
using EmuTest::ServerPeer;
using EmuTest::WaitForFile;

// Takes one copy of the program through two runs in the same folder, once for each RTP transport.
// The first run makes the stored records; they are then edited on disk while no program runs, so
// the second run starts with the loopback address, the ports and the tone file already in place.
// One peer serves the whole test and counts over both runs. The log and the order of the messages
// are checked after the second run has ended.
constexpr char kScriptFile[] = "storage/EmuButtonPressAlgorithm-EmuButtonPressAlgorithm.json";

// The parameter is true for RTP inside the server connection and false for UDP. It sets the peer's
// options and the panel's stored Protocol alike, since the two must agree.
class DevemuConsole : public ::testing::TestWithParam<bool> {};

TEST_P(DevemuConsole, PressesTheScriptsKeysAndCarriesRtpBothWays) {
  const bool overTcp = GetParam();
  ASSERT_EQ(std::system("command -v sox > /dev/null"), 0) << "sox makes the test tone";
  ServerPeer::Options options;
  options.rtp = true;
  options.rtpOverTcp = overTcp;
  options.toneHz = 440;
  ServerPeer peer(options);
  ASSERT_TRUE(peer.Start().IsOk());

  ProgramCopy copy;
  pid_t pid = copy.Start({"--console"});
  ASSERT_TRUE(WaitForFile(copy.App(kScriptFile), std::chrono::seconds(120))) << copy.Output();
  kill(pid, SIGTERM);
  // The exit is awaited before the records are edited, since a running program could still write
  // its own values over them.
  ASSERT_EQ(ProgramCopy::Wait(pid, std::chrono::seconds(60)), 0) << copy.Output();
  EXPECT_EQ(peer.Count(L"btn"), 0u);

  const std::string tone = copy.App("tone.wav");
  // Two seconds of mono 32-bit float at 16 kHz. Its 1000 Hz differs from the peer's 440 Hz, so the
  // frequency measured at the end tells the panel's audio from the peer's own.
  ASSERT_EQ(std::system(("sox -n -r 16000 -c 1 -e floating-point -b 32 '" + tone + "' synth 2 sine 1000 vol 0.5")
                            .c_str()),
            0);
  const uint16_t rtpPort = EmuTest::RtpPeer::FreeUdpPort();
  ChangeStored<Kv5xx::EmuNetConfig>(copy.App("storage/EmuNetConfig-EmuNetConfig0.json"), L"EmuNetConfig0",
                                    [&](Kv5xx::EmuNetConfig& net) {
                                      net.IpAddrMain = L"127.0.0.1";
                                      net.ServerAIpAddrMain = L"127.0.0.1";
                                      net.ServerAPort = peer.Port();
                                      net.ServerBIpAddrMain.clear();
                                      net.RtpPort = rtpPort;
                                      net.Protocol = overTcp ? Vastrel::Core::StreamingProtocol::RtpOverTcp
                                                             : Vastrel::Core::StreamingProtocol::RtpOverUdp;
                                    });
  ChangeStored<Kv5xx::EmuAudioConfig>(copy.App("storage/EmuAudioConfig-EmuAudioConfig0.json"), L"EmuAudioConfig0",
                                      [&](Kv5xx::EmuAudioConfig& audio) {
                                        audio.PlaybackFiles = {cmn::Utf8ToWide(tone)};
                                      });

  pid = copy.Start({"--console"});
  // Six messages show that pressing is under way, which keeps start-up and login out of the
  // measured time.
  ASSERT_TRUE(peer.WaitForMessage(L"btn", 6, std::chrono::seconds(60))) << copy.Output();
  const auto first = std::chrono::steady_clock::now();
  const size_t firstCount = peer.Count(L"btn");
  // Waiting for RTP also sets how long the presses are counted.
  ASSERT_TRUE(peer.Rtp().WaitPackets(300, std::chrono::seconds(60)));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
  const size_t pressed = peer.Count(L"btn") - firstCount;
  kill(pid, SIGTERM);
  EXPECT_EQ(ProgramCopy::Wait(pid, std::chrono::seconds(60)), 0) << copy.Output();

  // A window of 6 s allows 20 * 6 + 2 = 122 messages. The 2 covers messages that arrive between
  // reading the clock and reading the count.
  EXPECT_LE(double(pressed), 20.0 * seconds + 2) << pressed << " in " << seconds << " s";
  std::vector<std::wstring> actions;
  for (const ServerPeer::Received& r : peer.Messages()) {
    if (r.type != L"btn") continue;
    EXPECT_NE(r.text.find(L"\"btn_id\":0"), std::wstring::npos) << cmn::WideToUtf8(r.text);
    EXPECT_NE(r.text.find(L"\"direction_id\":2"), std::wstring::npos) << cmn::WideToUtf8(r.text);
    // Another action becomes "?" rather than being skipped, so it fails the comparison below.
    actions.push_back(r.text.find(L"\"action\":1") != std::wstring::npos   ? L"1"
                      : r.text.find(L"\"action\":2") != std::wstring::npos ? L"2"
                                                                            : L"?");
  }
  ASSERT_GE(actions.size(), 2u);
  // Actions alternate 1, 2, 1, 2 from the very first message. An odd total passes, as SIGTERM may
  // fall between the two.
  for (size_t i = 0; i < actions.size(); ++i) EXPECT_EQ(actions[i], i % 2 == 0 ? L"1" : L"2") << i;

  EXPECT_NEAR(peer.Rtp().ReceivedToneFrequency(), 1000.0, 1.0);
  const std::string log = copy.Log();
  EXPECT_NE(log.find("RTP STREAM OK"), std::string::npos) << "the server's RTP reached the panel";
  EXPECT_NE(log.find("RTP receiving: payload type "), std::string::npos) << "the log says what came in";
  // The program's stop ends the stream: the log says so, once per stream.
  EXPECT_EQ(copy.CountInLog("RTP stopped: "), copy.CountInLog("RTP receiving: ")) << log;
  EXPECT_NE(log.find(" packets in "), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Protocols, DevemuConsole, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("RtpOverTcp") : std::string("RtpOverUdp");
                         });

}  // namespace
