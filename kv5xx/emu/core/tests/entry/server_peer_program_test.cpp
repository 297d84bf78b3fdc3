// vtl-server-peer as users run it: started with RTP (over UDP or as binary
// frames of the connection), a devemu --console panel logged in to it and
// hearing its tone, then stopped with SIGTERM while the panel is still
// connected. It ends at once with exit code 0 and prints its RTP report.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "EmuTestSupport.h"
#include "ProgramCopy.h"
#include "RtpPeer.h"
#include "kv5xx/emu/core/EmuNetConfig.h"
#include "storage/TypedValue.h"

namespace {

using EmuTest::ProgramCopy;
using namespace std::chrono_literals;

// The peer program in a folder of its own, its output read back.
class PeerProgram {
 public:
  explicit PeerProgram(const std::string& rtp) {
    pid_ = EmuTest::StartProgram({VTL_SERVER_PEER_PATH, "--address", "127.0.0.1", "--port", "0", "--rtp", rtp,
                                  "--tone", "440"},
                                 Out(), {});
  }
  ~PeerProgram() {
    if (pid_ > 0) ProgramCopy::Wait(pid_, 0s);
  }

  std::string Out() const { return folder_.Sub("stdout"); }
  std::string Output() const { return EmuTest::ReadFile(Out()); }
  // The listening port it prints, 0 until it has printed it.
  uint32_t Port() const {
    std::smatch match;
    const std::string output = Output();
    static const std::regex listening("listening on 127\\.0\\.0\\.1:([0-9]+)");
    return std::regex_search(output, match, listening) ? static_cast<uint32_t>(std::stoul(match[1])) : 0;
  }
  bool WaitFor(const std::function<bool()>& done, std::chrono::seconds deadline = 60s) const {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  // SIGTERM, then the exit code (-1: it did not end within the deadline).
  int Stop(std::chrono::seconds deadline) {
    kill(pid_, SIGTERM);
    const int code = ProgramCopy::Wait(pid_, deadline);
    pid_ = 0;
    return code;
  }

 private:
  EmuTest::TempFolder folder_;
  pid_t pid_ = 0;
};

class ServerPeerProgram : public ::testing::TestWithParam<const char*> {};

TEST_P(ServerPeerProgram, StopsInOrderWithAConnectedPanel) {
  const std::string rtp = GetParam();
  PeerProgram peer(rtp);
  ASSERT_TRUE(peer.WaitFor([&] { return peer.Port() != 0; })) << peer.Output();

  ProgramCopy copy;
  auto net = Storage::CreateValue<Kv5xx::EmuNetConfig>();
  ASSERT_TRUE(net);
  net->Record() = Kv5xx::MakeDefaultEmuNetConfig();
  EmuTest::UseLoopbackServers(net->Record(), peer.Port());
  net->Record().RtpPort = EmuTest::RtpPeer::FreeUdpPort();
  net->Record().Protocol = rtp == "tcp" ? Vastrel::Core::StreamingProtocol::RtpOverTcp
                                        : Vastrel::Core::StreamingProtocol::RtpOverUdp;
  const std::wstring key = L"EmuNetConfig0";
  std::filesystem::create_directories(copy.App("storage"));
  EmuTest::WriteFile(copy.App("storage/EmuNetConfig-EmuNetConfig0.json"), Storage::WriteValueToText(*net, &key));

  const pid_t panel = copy.Start({"--console"});
  ASSERT_TRUE(peer.WaitFor([&] { return peer.Output().find("\"msg\":\"login\"") != std::string::npos; }))
      << peer.Output() << copy.Output();
  // The panel hears the tone: RTP runs both ways while the peer stops.
  EXPECT_TRUE(copy.WaitForLog("RTP STREAM OK", 1, 60s)) << copy.Log();

  EXPECT_EQ(peer.Stop(30s), 0) << peer.Output();
  const std::string output = peer.Output();
  // Its report, whether or not the panel's first packets had come yet.
  EXPECT_TRUE(std::regex_search(output, std::regex("rtp: [0-9]+ packets received, tone [0-9.]+ Hz; [1-9][0-9]* "
                                                   "packets sent")))
      << output;

  kill(panel, SIGTERM);
  EXPECT_EQ(ProgramCopy::Wait(panel, 60s), 0) << copy.Output();
}

INSTANTIATE_TEST_SUITE_P(Rtp, ServerPeerProgram, ::testing::Values("on", "tcp"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "tcp" ? std::string("OverTcp")
                                                                   : std::string("OverUdp");
                         });

}  // namespace
