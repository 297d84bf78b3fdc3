// Console mode against a server of our own with RTP over UDP, where the
// network record names no own address for the server the panel reaches:
// a reserve server with the record's default empty reserve address (also
// one on an address of its own while the own main address is another), a
// main server written as a host name, and an empty main address. The
// panel's own address is then the one it logged in over; its login
// announces it in the field of that path ("rtp-addr2" over a reserve,
// "rtp-addr" over a main address), the server sends there, and the audio
// flows both ways: the server counts the panel's packets, the panel counts
// the server's tone.

#include <gtest/gtest.h>

#include <chrono>
#include <cwchar>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "RtpPeer.h"
#include "ServerLinkFixture.h"
#include "ServerPeer.h"
#include "core/TextConv.h"
#include "kv5xx/emu/core/EmuNetConfig.h"
#include "vastrel_common/json/SetupMessages.h"

namespace {

using EmuTest::ServerPeer;
using Kv5xx::EmuNetConfig;
using namespace std::chrono_literals;

constexpr wchar_t kStopped[] = L"RtpStretchTransceiver.Receiver: RTP stopped: ";

class ConsoleOwnAddress : public EmuTest::ServerLinkTest {
 protected:
  void SetUp() override {
    ServerLinkTest::SetUp();
    if (capture_.Log()) capture_.Log()->SetLogStreamState(L"AudioManager", true);
  }

  // Packets of the panel's receiver from its last stop line (none: -1).
  long ReceivedByThePanel() {
    const std::vector<std::wstring> lines = capture_.Matching(kStopped);
    if (lines.empty()) return -1;
    unsigned packets = 0;
    const size_t at = lines.back().find(L"RTP stopped: ");
    return swscanf(lines.back().c_str() + at, L"RTP stopped: %u packets in ", &packets) == 1 ? long(packets) : -1;
  }
};

TEST_F(ConsoleOwnAddress, AServerWithoutAnOwnAddressInTheRecordCarriesAudioBothWays) {
  // What the login announces: a fixed text, or (null) the address the login
  // came from, which the server sees as its source.
  struct Row {
    const char* what;
    const wchar_t* server;  // the stand-in's address
    std::function<void(EmuNetConfig&, uint32_t port)> net;
    const wchar_t* rtpAddr;
    const wchar_t* rtpAddr2;
  };
  const Row rows[] = {
      {"a reserve server, the own reserve address empty", L"127.0.0.1",
       [](EmuNetConfig& net, uint32_t port) {
         // Nothing listens on A's main address: the panel moves to the reserve.
         net.ServerAIpAddrMain = L"127.0.0.2";
         net.ServerAIpAddrReserve = L"127.0.0.1";
         net.ServerAPort = port;
         net.IpAddrReserve.clear();
       },
       L"127.0.0.1", nullptr},
      {"only the reserve up, on an address of its own, the own main address another", L"127.0.0.3",
       [](EmuNetConfig& net, uint32_t port) {
         net.IpAddrMain = L"127.0.0.5";
         net.ServerAIpAddrMain = L"127.0.0.2";
         net.ServerAIpAddrReserve = L"127.0.0.3";
         net.ServerAPort = port;
         net.IpAddrReserve.clear();
       },
       L"127.0.0.5", nullptr},
      {"a main server written as a host name", L"127.0.0.1",
       [](EmuNetConfig& net, uint32_t port) {
         net.ServerAIpAddrMain = L"localhost";
         net.ServerAPort = port;
       },
       L"127.0.0.1", L""},
      {"the own main address empty", L"127.0.0.1",
       [](EmuNetConfig& net, uint32_t port) {
         net.ServerAIpAddrMain = L"127.0.0.1";
         net.ServerAPort = port;
         net.IpAddrMain.clear();
       },
       nullptr, L""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ServerPeer::Options options;
    options.address = row.server;
    options.rtp = true;
    options.toneHz = 440;
    ServerPeer server(options);
    ASSERT_TRUE(server.Start().IsOk());
    const uint16_t ownRtpPort = EmuTest::RtpPeer::FreeUdpPort();
    StartBrain([&](EmuNetConfig& net) {
      EmuTest::UseLoopbackServers(net, server.Port());
      net.RtpPort = ownRtpPort;
      row.net(net, server.Port());
    });
    const size_t stopsBefore = capture_.Count(kStopped);
    SwitchOn(true);
    ASSERT_TRUE(server.WaitForMessage(L"login"));
    std::shared_ptr<Network::JsonMsg> first;
    for (const ServerPeer::Received& r : server.Messages()) {
      if (r.type == L"login" && !first) first = r.message;
    }
    const auto* login = dynamic_cast<const Network::Vastrel::JsonMsgLogin*>(first.get());
    ASSERT_NE(login, nullptr);
    const std::wstring source = login->peerAddr.AddressToString();
    EXPECT_EQ(login->rtpAddr, row.rtpAddr ? row.rtpAddr : source) << "\"rtp-addr\"";
    EXPECT_EQ(login->rtpAddr2, row.rtpAddr2 ? row.rtpAddr2 : source) << "\"rtp-addr2\"";
    ASSERT_TRUE(WaitWorkState([](const Kv5xx::EmuWorkState& s) { return s.ConnectedToServer; }));
    EXPECT_EQ(Read<Kv5xx::EmuWorkState>(Kv5xx::EmuWorkStateKey()).ClientIpAddr1, source)
        << "the address the panel logged in over, as announced";
    EXPECT_TRUE(server.Rtp().WaitPackets(100, 10s)) << "the panel's audio reaches the server";
    EXPECT_TRUE(capture_.WaitFor(L"RtpStretchTransceiver.Receiver: RTP receiving: payload type ", 1, 10s))
        << "the server's tone reaches the panel";
    // A second of the tone, then the stream stops and counts it.
    std::this_thread::sleep_for(1s);
    SwitchOn(false);
    EXPECT_TRUE(capture_.WaitFor(kStopped, stopsBefore + 1, 10s));
    ASSERT_TRUE(capture_.Flush(L"--- stopped ---"));
    EXPECT_GE(ReceivedByThePanel(), 50) << "packets the panel received";
    EXPECT_EQ(capture_.Count(L"Connected but not received server connection data"), 0u);
    EXPECT_TRUE(server.Notices().empty()) << cmn::WideToUtf8(server.Notices().front());
    StopBrain();
  }
}

}  // namespace
