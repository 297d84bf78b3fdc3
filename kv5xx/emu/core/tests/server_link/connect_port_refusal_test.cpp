// A server whose "connect" names no usable RTP port (0, negative, above
// 65535, beyond 32 bits, not a whole number, text) is not logged in to:
// the whole "connect" is refused with one line that quotes the port as the
// server wrote it, the panel stays unconnected and sends no audio, and its
// login time-out moves it on to server B, which it logs in to.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ServerLinkFixture.h"
#include "ServerPeer.h"
#include "core/TextConv.h"
#include "kv5xx/emu/core/EmuNetConfig.h"

namespace {

using EmuTest::ServerPeer;
using Kv5xx::EmuNetConfig;
using namespace std::chrono_literals;

class ConnectPortRefusal : public EmuTest::ServerLinkTest {
 protected:
  void SetUp() override {
    ServerLinkTest::SetUp();
    if (capture_.Log()) capture_.Log()->SetLogStreamState(L"AudioManager", true);
  }
  // Lines that hold `part` and came before the first line that holds
  // `until` (B may log in before a test thread sees the time-out's line).
  size_t CountBefore(const std::wstring& part, const std::wstring& until) {
    size_t count = 0;
    for (const std::wstring& line : capture_.Matching(L"")) {
      if (line.find(until) != std::wstring::npos) break;
      count += line.find(part) != std::wstring::npos ? 1 : 0;
    }
    return count;
  }
};

TEST_F(ConnectPortRefusal, AConnectWithoutAUsablePortIsRefusedWholeAndTheLoginTimeOutMovesOn) {
  const wchar_t* ports[] = {L"0", L"-1", L"65536", L"4294967295", L"4294967296", L"\"4000\"", L"5004.5"};
  for (const wchar_t* port : ports) {
    SCOPED_TRACE(cmn::WideToUtf8(port));
    ServerPeer::Options refusedOptions;
    refusedOptions.rtp = true;  // counts whatever audio reaches it
    refusedOptions.rtpPortJson = port;
    ServerPeer a(refusedOptions);
    ServerPeer::Options bOptions;
    bOptions.address = L"127.0.0.2";
    ServerPeer b(bOptions);
    ASSERT_TRUE(a.Start().IsOk());
    ASSERT_TRUE(b.Start().IsOk());
    StartBrain([&](EmuNetConfig& net) {
      EmuTest::UseLoopbackServers(net, a.Port(), b.Port());
      net.LoginTimeoutMs = 1500;
    });
    const std::wstring refused = std::wstring(L"Can not create JsonMsg \"connect\": wrong 'connect' message! ") +
                                 L"\"rtp-port\" " + port + L" refused: a port is 1 to 65535";
    const size_t refusedBefore = capture_.Count(refused);
    const size_t namedBefore = capture_.Count(L"\"rtp-port\"");
    const size_t connectedBefore = capture_.Count(L"ServerMessageController: Connected, self: ");
    const size_t audioBefore = capture_.Count(L"AudioManager: Started");
    SwitchOn(true);

    ASSERT_TRUE(a.WaitForMessage(L"login"));
    EXPECT_TRUE(capture_.WaitFor(refused, refusedBefore + 1));
    const std::wstring timeout =
        L"No answer to \"login\" from 127.0.0.1:" + std::to_wstring(a.Port()) + L" within 1500 ms: moving on";
    ASSERT_TRUE(capture_.WaitFor(timeout, 1, 20s));
    ASSERT_TRUE(capture_.Flush(L"--- left A ---"));
    EXPECT_EQ(CountBefore(L"ServerMessageController: Connected, self: ", timeout), connectedBefore)
        << "counted connected to A";
    EXPECT_EQ(CountBefore(L"AudioManager: Started", timeout), audioBefore) << "audio started for A";
    EXPECT_EQ(a.Rtp().Packets(), 0u);

    ASSERT_TRUE(b.WaitForMessage(L"login", 1, 20s));
    EXPECT_TRUE(WaitWorkState([](const Kv5xx::EmuWorkState& s) { return s.ConnectedToServer; }));
    EXPECT_EQ(Read<Kv5xx::EmuWorkState>(Kv5xx::EmuWorkStateKey()).ActiveServerIpAddr1, L"127.0.0.2");
    ASSERT_TRUE(capture_.Flush(L"--- on B ---"));
    EXPECT_EQ(capture_.Count(refused), refusedBefore + 1) << "one line for the one refusal";
    EXPECT_EQ(capture_.Count(L"\"rtp-port\""), namedBefore + 1) << "no second line names the port";
    StopBrain();
  }
}

}  // namespace
