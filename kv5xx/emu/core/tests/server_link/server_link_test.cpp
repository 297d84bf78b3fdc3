// The panel's server link against servers of our own on 127.0.0.1 and
// 127.0.0.2: the candidate list, the login and connection-state messages,
// moving between servers, TLS with a verified server, and the connection
// fields of the running state.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ServerLinkFixture.h"
#include "ServerPeer.h"
#include "core/TextConv.h"
#include "json/JsonValue.h"
#include "sockets/LocalIpv4Addresses.h"
#include "vastrel_common/json/SetupMessages.h"
#include "vastrel_core/json/CoreMessages.h"

namespace {

using EmuTest::ServerPeer;
using Kv5xx::EmuNetConfig;
using Kv5xx::EmuWorkState;

// Peers speak plain TCP unless secure is passed as true, which here just the TLS test does.
ServerPeer::Options PeerOn(const wchar_t* address, bool secure = false) {
  ServerPeer::Options options;
  options.address = address;
  options.secure = secure;
  return options;
}

// Scans the whole list and keeps overwriting, so the newest message of that type wins. The result
// is an empty string if none has arrived, which is why callers wait for the message first.
std::wstring LastText(ServerPeer& peer, const std::wstring& type) {
  std::wstring text;
  for (const ServerPeer::Received& r : peer.Messages())
    if (r.type == type) text = r.text;
  return text;
}

class ServerLink : public EmuTest::ServerLinkTest {
 protected:
  // Servers A and B on their own addresses; the panel's own address is
  // 127.0.0.1 for both.
  void StartWithServers(uint32_t portA, uint32_t portB, bool tls = false, const std::wstring& caFile = L"") {
    // The arguments are captured by reference, so the edit has to run before this method returns.
    // A port of 0 is allowed and leaves that server without a candidate.
    StartBrain([&](EmuNetConfig& net) {
      EmuTest::UseLoopbackServers(net, portA, portB);
      net.UseTls = tls;
      net.TlsCaFile = caFile;
    });
  }
};

TEST_F(ServerLink, SwitchedOnPanelLogsInToServerAAndReportsItsConnection) {
  ServerPeer a(PeerOn(L"127.0.0.1"));
  ASSERT_TRUE(a.Start().IsOk());
  // This test starts no peer for server B. Its port is still nonzero because a port of 0 would
  // drop B from the candidate list, and the checks below expect two candidates.
  StartWithServers(a.Port(), 15351);
  SwitchOn(true);

  ASSERT_TRUE(a.WaitForMessage(L"login"));
  // The raw text is searched instead of parsed, so these checks pin the exact spelling on the
  // wire, including the lack of a space after the colon.
  const std::wstring login = LastText(a, L"login");
  EXPECT_NE(login.find(L"\"peer-type\":\"KV522\""), std::wstring::npos) << cmn::WideToUtf8(login);
  EXPECT_NE(login.find(L"\"hw-firmware\":\"Emu-1\""), std::wstring::npos);
  EXPECT_NE(login.find(L"\"fp-firmware\":\"0v123456\""), std::wstring::npos);
  EXPECT_NE(login.find(L"\"capabilities\":{\"rtp-over-tcp\":true}"), std::wstring::npos);
  EXPECT_NE(login.find(L"\"tcp-addr-server-b\":\"127.0.0.2\""), std::wstring::npos);
  EXPECT_NE(login.find(L"\"num-chans\":1"), std::wstring::npos);
  EXPECT_NE(login.find(L"\"board-revision\":1"), std::wstring::npos);
  EXPECT_NE(login.find(L"\"gpi-amount\":4"), std::wstring::npos);
  JSON::Value built;
  // The login is built a second time to look at keys that must be absent. A failed ASSERT in here
  // returns from the lambda alone; the test itself would go on with whatever is in built.
  InBrain([&] {
    Network::Vastrel::JsonMsgLogin message;
    ASSERT_TRUE(Controller()->BuildLogin(message));
    ASSERT_TRUE(message.Serialize(built).IsOk());
  });
  EXPECT_FALSE(built.FindItem(L"mac-addr")) << "loopback's all-zero physical address names no hardware";
  EXPECT_FALSE(built.FindItem(L"mac-addr2")) << "no reserve address";
  EXPECT_EQ(built.At(L"build-date").AsWString().substr(0, 1), L" ");
  EXPECT_EQ(built.At(L"build-ver").AsWString(), L"v1.12.0.79") << "the program's version text";

  ASSERT_TRUE(a.WaitForMessage(L"connections_state"));
  // back() takes the newest message whatever its type, so the cast also checks that
  // connections_state was the last to arrive. The pointer is borrowed; the peer's list has to keep
  // the message alive.
  auto* state = dynamic_cast<Network::Vastrel::Core::JsonMsgConnectState*>(
      a.Messages().back().message.get());
  ASSERT_TRUE(state);
  // A1 is the connected link and reads 1. B1 reads 2, the same as A2 and B2, although server B has
  // an address and a port.
  EXPECT_EQ(state->connectionStateA1, 1u);
  EXPECT_EQ(state->connectionStateA2, 2u);
  EXPECT_EQ(state->connectionStateB1, 2u);
  EXPECT_EQ(state->connectionStateB2, 2u);
  EXPECT_TRUE(capture_.WaitFor(L"ServerMessageController: Connected to 127.0.0.1:" + std::to_wstring(a.Port())));

  std::vector<VtlClient::JsonClientParams> candidates;
  // The list is assigned to a local inside the brain, so the checks afterwards work on a copy that
  // the link cannot change under them.
  InBrain([&] { candidates = Controller()->GetClientParams(); });
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0].name, L"A");
  EXPECT_EQ(candidates[1].name, L"B");
  EXPECT_EQ(candidates[1].serverAddress, L"127.0.0.2");
  // The pipe towards the server ends in the candidate's name, so A and B do not share one. The
  // pipe from the server carries no such suffix.
  EXPECT_EQ(candidates[0].toTcpPipe, L"EmulatorTcpAudio.to_tcp.A");
  EXPECT_EQ(candidates[1].toTcpPipe, L"EmulatorTcpAudio.to_tcp.B");
  EXPECT_EQ(candidates[1].fromTcpPipe, L"EmulatorTcpAudio.from_tcp");
  EXPECT_FALSE(candidates[0].secure);
}

TEST_F(ServerLink, AClosedConnectionMovesToServerBAndTheNextOneBackToA) {
  ServerPeer a(PeerOn(L"127.0.0.1"));
  ServerPeer b(PeerOn(L"127.0.0.2"));
  ASSERT_TRUE(a.Start().IsOk());
  ASSERT_TRUE(b.Start().IsOk());
  StartWithServers(a.Port(), b.Port());
  SwitchOn(true);

  ASSERT_TRUE(a.WaitForMessage(L"login"));
  // The panel must be logged in to A before the close. Otherwise the move to B could come from a
  // failed first attempt rather than from a closed connection.
  a.CloseConnections();
  ASSERT_TRUE(b.WaitForMessage(L"login"));
  EXPECT_TRUE(capture_.WaitFor(L"Going to next address: 1"));
  b.CloseConnections();
  // The count covers all logins since the peer started. A still holds its first one, so the return
  // to A shows as the second.
  ASSERT_TRUE(a.WaitForMessage(L"login", 2));
  EXPECT_TRUE(capture_.WaitFor(L"Going to next address: 0"));
  EXPECT_TRUE(capture_.WaitFor(L"ServerMessageController: Disconnected from 127.0.0.2:" + std::to_wstring(b.Port())));
}

// With the controller's own lines switched off (the default), a server
// the panel was logged in to that goes away still gets one line, with the
// candidate the panel dials next; so does a login left unanswered.
TEST_F(ServerLink, ALostServerAndTheNextCandidateAreLoggedWithDefaultSettings) {
  if (capture_.Log()) capture_.Log()->SetLogStreamState(L"ServerMessageController", false);
  ServerPeer a(PeerOn(L"127.0.0.1"));
  ServerPeer::Options silent = PeerOn(L"127.0.0.2");
  // B accepts the connection but leaves the login unanswered, which makes the panel run into its
  // login timeout instead of a closed connection.
  silent.answerLogin = false;
  ServerPeer b(silent);
  ASSERT_TRUE(a.Start().IsOk());
  ASSERT_TRUE(b.Start().IsOk());
  StartBrain([&](EmuNetConfig& net) {
    EmuTest::UseLoopbackServers(net, a.Port(), b.Port());
    // The same 1000 appears in the timeout line expected below; change both together.
    net.LoginTimeoutMs = 1000;
  });
  SwitchOn(true);
  ASSERT_TRUE(a.WaitForMessage(L"login"));
  // The login reaching A is not enough. A close that came before the panel had taken A's answer
  // would not count as losing a server it was logged in to, and the expected line would be
  // missing.
  ASSERT_TRUE(WaitWorkState([](const EmuWorkState& s) { return s.ConnectedToServer; }));
  a.CloseConnections();
  const std::wstring portA = std::to_wstring(a.Port());
  const std::wstring portB = std::to_wstring(b.Port());
  EXPECT_TRUE(capture_.WaitFor(L"ServerMessageController: Server 127.0.0.1:" + portA + L" lost (closed); next: B 127.0.0.2:" +
                               portB));
  EXPECT_TRUE(capture_.WaitFor(L"ServerMessageController: No answer to \"login\" from 127.0.0.2:" + portB +
                               L" within 1000 ms: moving on to A 127.0.0.1:" + portA));
  // Count does not wait, so a marker is flushed through first. Lines logged before it are then in
  // the capture.
  ASSERT_TRUE(capture_.Flush(L"--- moved ---"));
  // The one line belongs to A. B's timeout must not add a second.
  EXPECT_EQ(capture_.Count(L" lost ("), 1u) << "a server never logged in to is not lost";
}

TEST_F(ServerLink, TlsLinkTrustsTheConfiguredCaAndRefusesACertificateForAnotherAddress) {
  if (capture_.Log()) capture_.Log()->SetLogStreamState(L"AbonentJsonClient", true);
  const TestSupport::TestCertificate cert = TestSupport::MakeServerCertificate(app_.Sub("tls"));
  // The peers' options name no certificate, so the folder is set before either peer starts.
  Network::OpenSSLSessionImpl::SetCertificateFolder(cmn::Utf8ToWide(app_.Sub("tls")));
  Network::OpenSSLSessionImpl::ResetForTesting();
  ServerPeer a(PeerOn(L"127.0.0.1", true));
  ServerPeer b(PeerOn(L"127.0.0.2", true));  // its certificate names 127.0.0.1 only
  ASSERT_TRUE(a.Start().IsOk());
  ASSERT_TRUE(b.Start().IsOk());
  // The server's own certificate doubles as the CA file. Trust is therefore the same for both
  // peers, and what separates B from A is the address the certificate names.
  StartWithServers(a.Port(), b.Port(), true, cmn::Utf8ToWide(cert.certPath));
  SwitchOn(true);

  ASSERT_TRUE(a.WaitForMessage(L"login"));
  std::vector<VtlClient::JsonClientParams> candidates;
  InBrain([&] { candidates = Controller()->GetClientParams(); });
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_TRUE(candidates[0].secure);

  // Closing A is what makes the panel dial B, whose certificate does not fit its address.
  a.CloseConnections();
  EXPECT_TRUE(capture_.WaitFor(L"server certificate refused: "));
  EXPECT_TRUE(capture_.WaitFor(L"Going to next address: 1"));
  // The refusal comes before the panel says anything, so B never sees a login.
  EXPECT_EQ(b.Count(L"login"), 0u);
  // The client's line for the refused server says why, not "OK".
  const std::wstring toB = L"\" from 127.0.0.2:" + std::to_wstring(b.Port()) + L" (";
  EXPECT_TRUE(capture_.WaitFor(toB + L"Error: Server certificate refused: IP address mismatch)"));
  // The wait above has already found a matching line, so this loop has at least one line to look
  // at.
  for (const std::wstring& line : capture_.Matching(toB)) {
    EXPECT_EQ(line.find(L"(OK)"), std::wstring::npos) << cmn::WideToUtf8(line);
  }
}

TEST_F(ServerLink, SwitchingOffStopsTheClientAndClearsTheConnectionFields) {
  ServerPeer a(PeerOn(L"127.0.0.1"));
  ASSERT_TRUE(a.Start().IsOk());
  // With port 0 for B, A is the sole candidate, and the panel has no other server to move to.
  StartWithServers(a.Port(), 0);
  SwitchOn(true);
  ASSERT_TRUE(a.WaitForMessage(L"login"));
  // The fields are filled by hand so that the switch-off has non-default values to clear. Without
  // this, zeros afterwards would prove nothing.
  Change<EmuWorkState>(Kv5xx::EmuWorkStateKey(), [](EmuWorkState& s) {
    s.ConnectedToServer = true;  // a change that starts or stops nothing
    s.GPO = 5;
    s.led = {1, 2, 3, 4};
    s.ClientIpAddr1 = L"127.0.0.1";
  });
  // The connection is still open, so the change above did not restart the client.
  EXPECT_EQ(a.OpenConnections(), 1u);

  SwitchOn(false);
  // Read without waiting: the fields must be cleared by the time SwitchOn returns. The closing of
  // the connection is seen from the peer's side and gets a wait of its own.
  const EmuWorkState state = Read<EmuWorkState>(Kv5xx::EmuWorkStateKey());
  EXPECT_FALSE(state.ConnectedToServer);
  EXPECT_EQ(state.GPO, 0u);
  EXPECT_EQ(state.led, (std::vector<uint32_t>{0, 0, 0, 0}));
  EXPECT_EQ(state.ClientIpAddr1, L"127.0.0.1") << "kept from the last connection";
  EXPECT_TRUE(a.WaitNoConnection());
  EXPECT_TRUE(capture_.WaitFor(L"ServerMessageController: Disconnected, self: 127.0.0.1, RTP -> "));
  EXPECT_TRUE(capture_.WaitFor(L"ServerMessageController: JSON TCP client stopped"));
}

TEST_F(ServerLink, CandidatesFollowTheConfiguredAddressesAndPorts) {
  struct Case {
    const char* what;
    EmuNetConfig net;
    std::vector<std::wstring> servers;  // candidate server addresses, in order
  };
  // No own address: every candidate is dialled from any address; nothing
  // listens there, so the link may have moved on its own before the calls
  // below, which then move it one candidate each.
  EmuNetConfig all;
  all.ServerAIpAddrMain = L"127.0.0.3";
  all.ServerBIpAddrMain = L"127.0.0.4";
  all.ServerAIpAddrReserve = L"127.0.0.5";
  all.ServerBIpAddrReserve = L"127.0.0.6";
  all.ServerAPort = 1;
  all.ServerBPort = 2;
  EmuNetConfig noB = all;
  noB.ServerBPort = 0;
  EmuNetConfig none = all;
  none.ServerAPort = 0;
  none.ServerBPort = 0;
  const Case cases[] = {
      {"all four in order", all, {L"127.0.0.3", L"127.0.0.4", L"127.0.0.5", L"127.0.0.6"}},
      {"port 0 gives no candidate", noB, {L"127.0.0.3", L"127.0.0.5"}},
      {"no port at all", none, {}},
  };
  StartBrain([](EmuNetConfig&) {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The configuration is replaced while the panel is off, and the switch-on that follows builds
    // the candidates from it.
    Change<EmuNetConfig>(Kv5xx::EmuNetConfigKey(), [&](EmuNetConfig& net) { net = c.net; });
    SwitchOn(true);
    std::vector<std::wstring> servers;
    std::vector<uint32_t> indexes;
    // The list, the starting index and the moves are taken in one call, so that a move the link
    // makes on its own does not fall between them and shift the sequence.
    InBrain([&] {
      for (const auto& p : Controller()->GetClientParams()) servers.push_back(p.serverAddress);
      indexes.push_back(Controller()->GetClientParamsIndex());
      for (size_t i = 0; i < servers.size(); ++i) {
        Controller()->ReconnextOnNextInterface(true);
        indexes.push_back(Controller()->GetClientParamsIndex());
      }
    });
    EXPECT_EQ(servers, c.servers);
    // From where the link stood one full round in order, back to there;
    // without any candidate, nothing moves.
    std::vector<uint32_t> round;
    // The loop runs one step past the number of candidates, to come back to the start. With four
    // candidates and a start at 2, the expected indexes are 2, 3, 0, 1, 2. With none, the list is
    // a single 0, and the division by zero is avoided.
    for (uint32_t i = 0; i <= servers.size(); ++i) {
      round.push_back(servers.empty() ? 0 : (indexes.front() + i) % servers.size());
    }
    EXPECT_EQ(indexes, round);
    EXPECT_LE(brain_->GetServerClient()->GetClientCount(), 1u) << "one candidate at a time";
    SwitchOn(false);
  }
  EXPECT_TRUE(capture_.WaitFor(L"ServerMessageController: Couldn't start JSON TCP client: no valid addresses found "
                               L"in config"));
  // The panel is now off and its last configuration gave no candidates. A move must cope with the
  // empty list and leave the index at 0.
  InBrain([&] { Controller()->ReconnextOnNextInterface(true); });
  InBrain([&] { EXPECT_EQ(Controller()->GetClientParamsIndex(), 0u); });
}

// Zero bytes give no value even with the flag set, so the login can leave the key out. Single zero
// bytes are fine: 02, 0, 0, ab, 0, 1 comes out as lower-case pairs, each padded to two digits.
TEST(ServerLinkLogin, PhysicalAddressOnlyWhenAnAdapterHasARealOne) {
  using Kv5xx::ServerMessageController;
  EXPECT_FALSE(ServerMessageController::MacAddressForLogin(Network::MacAddress{}));
  EXPECT_FALSE(ServerMessageController::MacAddressForLogin(Network::MacAddress{{0, 0, 0, 0, 0, 0}, true}));
  EXPECT_FALSE(ServerMessageController::MacAddressForLogin(Network::MacAddress{{}, true}));
  EXPECT_EQ(ServerMessageController::MacAddressForLogin(Network::MacAddress{{0x02, 0, 0, 0xab, 0, 1}, true}),
            std::optional<std::wstring>(L"02:00:00:ab:00:01"));
}

// No peer is needed here. That the client stays unstarted is read from the candidate list, which
// is still empty after the switch-on.
TEST_F(ServerLink, ANonPanelDeviceTypeNeverStartsTheClient) {
  StartBrain([](EmuNetConfig&) {},
             [](Kv5xx::EmuConfig& config) { config.DeviceType = Vastrel::Core::DeviceType::KV514; });
  SwitchOn(true);
  InBrain([&] { EXPECT_TRUE(Controller()->GetClientParams().empty()); });
}

// The panel is never switched on in this test, so the lookup has to work from the configuration
// alone.
TEST_F(ServerLink, SelfAddressBelongsToTheMatchingServerEndpoint) {
  StartBrain([](EmuNetConfig& net) {
    net.IpAddrMain = L"10.0.0.9";
    net.IpAddrReserve = L"10.1.0.9";
    net.ServerAIpAddrMain = L"10.0.0.1";
    net.ServerBIpAddrMain = L"10.0.0.2";
    net.ServerAIpAddrReserve = L"10.1.0.1";
    net.ServerBIpAddrReserve = L"10.1.0.2";
    net.ServerAPort = 100;
    net.ServerBPort = 200;
  });
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"10.0.0.1:100", L"10.0.0.9"}, {L"10.0.0.2:200", L"10.0.0.9"}, {L"10.1.0.1:100", L"10.1.0.9"},
      {L"10.1.0.2:200", L"10.1.0.9"}, {L"10.0.0.1:200", L""},         {L"10.0.0.1", L""},
  };
  for (const auto& [endpoint, self] : cases) {
    // Named captures: clang 14 cannot capture structured bindings.
    InBrain([&, &endpoint = endpoint, &self = self] {
      EXPECT_EQ(Controller()->GetSelfAddressForServer(endpoint), self) << cmn::WideToUtf8(endpoint);
    });
  }
}

}  // namespace
