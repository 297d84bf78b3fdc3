// Console mode against servers of our own (A with a tone as RTP over TCP on
// 127.0.0.1, B silent on 127.0.0.2): the log says once that the server's
// stream started and once that it stopped, whichever way it ends: the
// server closes the connection, sends "error" or a standalone
// "server_mode", the panel is switched off, the program stops, or the
// stream times out before any of these.

#include <gtest/gtest.h>

#include <chrono>
#include <cwchar>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ServerLinkFixture.h"
#include "ServerPeer.h"
#include "core/TextConv.h"
#include "json/transport/JsonMsg.h"
#include "kv5xx/emu/core/EmuNetConfig.h"
#include "vastrel_core/json/CoreMessages.h"

namespace {

using EmuTest::ServerPeer;
using namespace std::chrono_literals;

enum class Way { kServerCloses, kError, kServerModeStandalone, kSwitchedOff, kProgramStops, kTimeOutThenServerCloses };

std::string NameOf(Way way) {
  switch (way) {
    case Way::kServerCloses: return "ServerClosesTheConnection";
    case Way::kError: return "ServerSendsError";
    case Way::kServerModeStandalone: return "ServerSendsStandaloneMode";
    case Way::kSwitchedOff: return "PanelSwitchedOff";
    case Way::kProgramStops: return "ProgramStops";
    case Way::kTimeOutThenServerCloses: return "TimeOutThenServerCloses";
  }
  return "?";
}

void PrintTo(Way way, std::ostream* out) { *out << NameOf(way); }

ServerPeer::Options ToneServer() {
  ServerPeer::Options options;
  options.address = L"127.0.0.1";
  options.rtp = true;
  options.rtpOverTcp = true;
  options.toneHz = 440;
  return options;
}

ServerPeer::Options SilentServer() {
  ServerPeer::Options options;
  options.address = L"127.0.0.2";
  return options;
}

constexpr wchar_t kReceiving[] = L"RtpStretchTransceiver.Receiver: RTP receiving: payload type ";
constexpr wchar_t kStopped[] = L"RtpStretchTransceiver.Receiver: RTP stopped: ";

class ConsoleStreamStop : public EmuTest::ServerLinkTest, public ::testing::WithParamInterface<Way> {
 protected:
  void SetUp() override {
    ServerLinkTest::SetUp();
    // "AudioManager: Stopped" comes after the manager stopped its stream.
    if (capture_.Log()) capture_.Log()->SetLogStreamState(L"AudioManager", true);
    ASSERT_TRUE(a_.Start().IsOk());
    ASSERT_TRUE(b_.Start().IsOk());
    StartBrain([&](Kv5xx::EmuNetConfig& net) {
      EmuTest::UseLoopbackServers(net, a_.Port(), b_.Port());
      net.Protocol = Vastrel::Core::StreamingProtocol::RtpOverTcp;
    });
    SwitchOn(true);
    ASSERT_TRUE(a_.WaitForMessage(L"login"));
  }

  // The stop lines of streams that carried packets (a silent stream at B
  // says "nothing received" at its own time-out).
  std::vector<std::wstring> StopsWithPackets() {
    std::vector<std::wstring> stops;
    for (const std::wstring& line : capture_.Matching(kStopped)) {
      if (line.find(L" packets in ") != std::wstring::npos) stops.push_back(line);
    }
    return stops;
  }

  ServerPeer a_{ToneServer()};
  ServerPeer b_{SilentServer()};
};

TEST_P(ConsoleStreamStop, TheLogSaysOnceThatTheStreamStopped) {
  ASSERT_TRUE(capture_.WaitFor(kReceiving)) << "the server's stream started";
  // The tone starts at the login, the panel's stream a little later: 50
  // packets more once it has started.
  const size_t wanted = a_.Rtp().TonePacketsSent() + 50;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (a_.Rtp().TonePacketsSent() < wanted && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_GE(a_.Rtp().TonePacketsSent(), wanted);
  EXPECT_TRUE(StopsWithPackets().empty()) << "nothing stopped yet";

  switch (GetParam()) {
    case Way::kServerCloses:
      a_.CloseConnections();
      break;
    case Way::kError: {
      Network::JsonMsgError error;
      error.text = L"no licence";
      ASSERT_TRUE(a_.Send(error));
      break;
    }
    case Way::kServerModeStandalone: {
      Network::Vastrel::Core::JsonMsgServerMode mode;
      mode.mode = 1;
      ASSERT_TRUE(a_.Send(mode));
      break;
    }
    case Way::kSwitchedOff:
      SwitchOn(false);
      break;
    case Way::kProgramStops:
      StopBrain();
      break;
    case Way::kTimeOutThenServerCloses:
      // The connection stays while the tone ends: the stream times out.
      a_.Rtp().StopTone();
      ASSERT_TRUE(capture_.WaitFor(L"RtpStretchTransceiver.Receiver: RTP STREAM ERROR"));
      ASSERT_TRUE(capture_.WaitFor(kStopped));
      a_.CloseConnections();
      break;
  }
  if (GetParam() != Way::kProgramStops) {
    EXPECT_TRUE(capture_.WaitFor(L"AudioManager: Stopped")) << "the panel stopped its stream";
  }
  ASSERT_TRUE(capture_.Flush(L"stream stop settled"));

  const std::vector<std::wstring> stops = StopsWithPackets();
  ASSERT_EQ(stops.size(), 1u) << "one stop line for the one stream";
  unsigned packets = 0;
  double seconds = 0, rate = 0;
  const std::wstring& line = stops[0];
  const size_t at = line.find(L"RTP stopped: ");
  ASSERT_EQ(swscanf(line.c_str() + at, L"RTP stopped: %u packets in %lf s (%lf a second)", &packets, &seconds, &rate),
            3)
      << cmn::WideToUtf8(line);
  EXPECT_GE(packets, 40u) << "most of the 50 sent at least: " << cmn::WideToUtf8(line);
  EXPECT_GT(rate, 0.0) << cmn::WideToUtf8(line);
  EXPECT_NE(line.find(L"-byte packets"), std::wstring::npos) << cmn::WideToUtf8(line);
  EXPECT_EQ(capture_.Count(kReceiving), 1u) << "the tone server's stream started once";
}

INSTANTIATE_TEST_SUITE_P(Ways, ConsoleStreamStop,
                         ::testing::Values(Way::kServerCloses, Way::kError, Way::kServerModeStandalone,
                                           Way::kSwitchedOff, Way::kProgramStops, Way::kTimeOutThenServerCloses),
                         [](const ::testing::TestParamInfo<Way>& info) { return NameOf(info.param); });

}  // namespace
