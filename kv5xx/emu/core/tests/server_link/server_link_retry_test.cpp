// How often the panel's server link dials, and that it never stays where
// it cannot log in: servers A and B that refuse or close at once are tried
// in turn, no server sooner than the retry period after its previous
// attempt and no more than twice (the one immediate move) in any period,
// with the process near idle; a server killed and started again is back within the
// retry time; a single server that answers with "error" or an unusable
// "server_mode" is logged in to again after the retry time; a server that
// never answers the "login" is left after the login time-out. A server
// the panel was logged in to that goes away is left for the next at once;
// a candidate without an own address is dialled from any address; a
// switch-on and a server's "reset" dial at once, but a server that resets
// every login is dialled once per period. The client's retry period is set
// to kPeriod, so that the tests wait out a few periods in seconds; the
// tests of what goes at once keep the program's 5000 ms.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "LoopbackListeners.h"
#include "ServerLinkFixture.h"
#include "ServerPeer.h"
#include "core/TextConv.h"
#include "json/transport/JsonMsg.h"
#include "vastrel_common/json/SessionMessages.h"
#include "vastrel_core/json/CoreMessages.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using EmuTest::ClosingListener;
using EmuTest::RefusingPort;
using EmuTest::ServerPeer;
using EmuTest::TricklingServer;
using Kv5xx::EmuNetConfig;

constexpr wchar_t kAttempt[] = L"AbonentJsonClient: Attempt to connect JSON client ";
constexpr auto kPeriod = 1500ms;
// Attempts closer than this lie within one period (the slack is for the
// delivery of the events the times are taken from).
constexpr auto kWithinPeriod = kPeriod * 9 / 10;

// The end of the client's log line of an attempt from 127.0.0.1 to `server`.
std::wstring AttemptTo(const wchar_t* server) {
  return std::wstring(L" with self addr 127.0.0.1:0 to ") + server + L":";
}

// CPU time of this process (all threads), in seconds.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Pairs of attempts `apart` places apart that lie within one period.
size_t TooSoon(const std::vector<Clock::time_point>& times, size_t apart) {
  size_t count = 0;
  for (size_t i = apart; i < times.size(); ++i) count += times[i] - times[i - apart] < kWithinPeriod ? 1 : 0;
  return count;
}

class ServerLinkRetry : public EmuTest::ServerLinkTest {
 protected:
  void SetUp() override {
    ServerLinkTest::SetUp();
    // Read when the brain makes its server client.
    if (capture_.Log()) capture_.Log()->SetLogStreamState(L"AbonentJsonClient", true);
  }
  void StartWith(uint32_t portA, std::optional<uint32_t> portB, uint32_t loginTimeoutMs = 10000) {
    StartBrain([&](EmuNetConfig& net) {
      EmuTest::UseLoopbackServers(net, portA, portB);
      net.LoginTimeoutMs = loginTimeoutMs;
    });
    UseTestPeriod();
  }
  // Before the panel is switched on: the client's positions take the period
  // at their first attempt.
  void UseTestPeriod() { brain_->GetServerClient()->SetRetryPeriodMs(kPeriod.count()); }
};

// Both servers refuse, or accept and close at once: switched on, the panel
// keeps trying them in turn at the retry period's pace, and stays idle.
TEST_F(ServerLinkRetry, RefusingOrClosingServersAreDialledAtTheRetryPace) {
  for (const bool closing : {false, true}) {
    SCOPED_TRACE(closing ? "servers that close at once" : "servers that refuse");
    std::unique_ptr<ClosingListener> a, b;
    uint32_t portA = 0, portB = 0;
    if (closing) {
      a = std::make_unique<ClosingListener>("127.0.0.1");
      b = std::make_unique<ClosingListener>("127.0.0.2");
      portA = a->Port();
      portB = b->Port();
    } else {
      portA = RefusingPort("127.0.0.1");
      portB = RefusingPort("127.0.0.2");
    }
    StartWith(portA, portB);
    const size_t before = capture_.Count(kAttempt);
    const double cpuBefore = ProcessCpuSeconds();
    const auto start = Clock::now();
    SwitchOn(true);
    std::this_thread::sleep_for(kPeriod * 12 / 5);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const size_t attempts = capture_.Count(kAttempt) - before;
    SwitchOn(false);
    StopBrain();

    // A and B at once, then both again after each retry period.
    EXPECT_GE(attempts, 4u);
    EXPECT_LE(attempts, 6u) << "two servers over 2.4 periods";
    EXPECT_LT(cpu / seconds, 0.25) << cpu << " s of CPU in " << seconds << " s";
    if (closing) {
      std::vector<Clock::time_point> all = a->Accepts();
      const std::vector<Clock::time_point> fromB = b->Accepts();
      EXPECT_EQ(TooSoon(all, 1), 0u) << "A dialled again within the retry period";
      EXPECT_EQ(TooSoon(fromB, 1), 0u) << "B dialled again within the retry period";
      all.insert(all.end(), fromB.begin(), fromB.end());
      std::sort(all.begin(), all.end());
      EXPECT_EQ(TooSoon(all, 2), 0u) << "three attempts within one retry period";
      EXPECT_GE(all.size(), 4u);
    }
  }
}

// Four candidates that refuse are tried in their order; the third (the
// first after the one immediate move) only after the retry period.
TEST_F(ServerLinkRetry, CandidatesAreTriedInOrderNoSoonerThanTheRetryTime) {
  StartBrain([](EmuNetConfig& net) {
    net.IpAddrMain = L"127.0.0.1";
    net.IpAddrReserve = L"127.0.0.1";
    net.ServerAIpAddrMain = L"127.0.0.3";
    net.ServerBIpAddrMain = L"127.0.0.4";
    net.ServerAIpAddrReserve = L"127.0.0.5";
    net.ServerBIpAddrReserve = L"127.0.0.6";
    net.ServerAPort = RefusingPort("127.0.0.3");
    net.ServerBPort = net.ServerAPort;
  });
  UseTestPeriod();
  const auto start = Clock::now();
  SwitchOn(true);
  ASSERT_TRUE(capture_.WaitFor(L"Going to next address: 1", 1, 20s));
  ASSERT_TRUE(capture_.WaitFor(L"Going to next address: 2", 1, 20s));
  ASSERT_TRUE(capture_.WaitFor(AttemptTo(L"127.0.0.5"), 1, 20s));
  EXPECT_GE(Clock::now() - start, kPeriod) << "the reserve of A came within the retry period";
  ASSERT_TRUE(capture_.WaitFor(AttemptTo(L"127.0.0.6"), 1, 20s));
  ASSERT_TRUE(capture_.WaitFor(L"Going to next address: 0", 1, 20s));
  ASSERT_TRUE(capture_.WaitFor(AttemptTo(L"127.0.0.3"), 2, 20s));
  EXPECT_GE(Clock::now() - start, 2 * kPeriod) << "a round of four costs two retry periods";
  // The sixth attempt (B again, the one immediate move) has ended and the
  // seventh waits for the retry period: every move is logged once, one for
  // each attempt that ended.
  ASSERT_TRUE(capture_.WaitFor(L"Going to next address: 2", 2, 20s));
  ASSERT_TRUE(capture_.Flush(L"--- six attempts ---"));
  EXPECT_EQ(capture_.Count(L"AbonentJsonClient: Disconnected JSON client "), 6u);
  EXPECT_EQ(capture_.Count(L"Going to next address: "), 6u);
  std::vector<std::wstring> order;
  for (const std::wstring& line : capture_.Matching(kAttempt)) {
    order.push_back(line.substr(line.find(L" to 127.") + 4, 9));
  }
  EXPECT_EQ(order, (std::vector<std::wstring>{L"127.0.0.3", L"127.0.0.4", L"127.0.0.5", L"127.0.0.6", L"127.0.0.3",
                                              L"127.0.0.4"}));
}

// Server A stops while the panel is logged in and starts again on its port:
// in between A and the closing B are tried at the retry pace, and the panel
// is back within the retry time (and a pass of the client) of the restart.
TEST_F(ServerLinkRetry, AServerKilledWhileConnectedIsBackWithinTheRetryTime) {
  auto a = std::make_unique<ServerPeer>(ServerPeer::Options{});
  ASSERT_TRUE(a->Start().IsOk());
  const uint32_t portA = a->Port();
  ClosingListener b("127.0.0.2");
  StartWith(portA, b.Port());
  SwitchOn(true);
  ASSERT_TRUE(a->WaitForMessage(L"login"));
  ASSERT_TRUE(WaitWorkState([](const Kv5xx::EmuWorkState& s) { return s.ConnectedToServer; }));

  const size_t before = capture_.Count(kAttempt);
  a.reset();  // killed
  std::this_thread::sleep_for(kPeriod * 8 / 5);
  ServerPeer::Options again;
  again.port = portA;
  a = std::make_unique<ServerPeer>(again);
  ASSERT_TRUE(a->Start().IsOk());
  const auto restarted = Clock::now();
  ASSERT_TRUE(a->WaitForMessage(L"login", 1, 30s));
  const auto back = Clock::now() - restarted;
  EXPECT_LE(back, kPeriod + 3000ms) << "the retry time, a pass of the client and some load";
  EXPECT_TRUE(WaitWorkState([](const Kv5xx::EmuWorkState& s) { return s.ConnectedToServer; }));

  // About 1.6 periods down: B at once, then A and B about every period.
  EXPECT_LE(capture_.Count(kAttempt) - before, 7u);
  EXPECT_EQ(TooSoon(b.Accepts(), 1), 0u) << "B dialled again within the retry period";
}

// A single server that answers with "error", or with a "server_mode" the
// panel cannot use, is left and logged in to again: no sooner than the
// retry period after the previous attempt, and not never.
TEST_F(ServerLinkRetry, ASingleServerIsLoggedInToAgainAfterErrorOrServerMode) {
  ServerPeer a(ServerPeer::Options{});
  ASSERT_TRUE(a.Start().IsOk());
  StartWith(a.Port(), std::nullopt);
  SwitchOn(true);
  ASSERT_TRUE(a.WaitForMessage(L"login"));
  auto last = Clock::now();

  Network::JsonMsgError error;
  error.text = L"no licence";
  Network::Vastrel::Core::JsonMsgServerMode standalone;
  standalone.mode = 1;
  const std::pair<const char*, const Network::JsonMsg*> moves[] = {{"error", &error}, {"server_mode 1", &standalone}};
  size_t logins = 1;
  for (const auto& [what, message] : moves) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(WaitWorkState([](const Kv5xx::EmuWorkState& s) { return s.ConnectedToServer; }));
    ASSERT_TRUE(a.Send(*message));
    ASSERT_TRUE(a.WaitForMessage(L"login", ++logins, 30s)) << "never logged in again";
    EXPECT_GE(Clock::now() - last, kWithinPeriod) << "logged in again within the retry period";
    last = Clock::now();
  }
  EXPECT_TRUE(capture_.WaitFor(L"Going to next address: 0", 2));
}

// A server that accepts and trickles a frame that never ends keeps the
// connection busy but never answers the "login": after the login time-out
// the panel moves on to B, and with A alone dials A again.
TEST_F(ServerLinkRetry, AServerThatNeverAnswersTheLoginIsLeftAfterTheLoginTimeout) {
  for (const bool withB : {true, false}) {
    SCOPED_TRACE(withB ? "on to B" : "A again");
    TricklingServer a("127.0.0.1");
    ServerPeer b([] {
      ServerPeer::Options options;
      options.address = L"127.0.0.2";
      return options;
    }());
    ASSERT_TRUE(b.Start().IsOk());
    StartWith(a.Port(), withB ? std::optional<uint32_t>(b.Port()) : std::nullopt, 1500);
    const std::wstring timeout =
        L"No answer to \"login\" from 127.0.0.1:" + std::to_wstring(a.Port()) + L" within 1500 ms: moving on";
    const size_t timeouts = capture_.Count(timeout);
    SwitchOn(true);
    ASSERT_TRUE(a.WaitAccepts(1, 20s));
    EXPECT_TRUE(capture_.WaitFor(timeout, timeouts + 1, 20s));
    if (withB) {
      ASSERT_TRUE(b.WaitForMessage(L"login", 1, 20s));
      EXPECT_TRUE(WaitWorkState([](const Kv5xx::EmuWorkState& s) { return s.ConnectedToServer; }));
    } else {
      EXPECT_TRUE(a.WaitAccepts(2, 20s)) << "A is dialled again";
    }
    SwitchOn(false);
    StopBrain();
  }
}

// A server the panel has been logged in to for longer than the retry
// period goes away: the link moves once, and B gets the login at once.
TEST_F(ServerLinkRetry, ALoggedInServerThatGoesAwayIsLeftForBAtOnce) {
  auto a = std::make_unique<ServerPeer>(ServerPeer::Options{});
  ServerPeer b([] {
    ServerPeer::Options options;
    options.address = L"127.0.0.2";
    return options;
  }());
  ASSERT_TRUE(a->Start().IsOk());
  ASSERT_TRUE(b.Start().IsOk());
  StartWith(a->Port(), b.Port());
  SwitchOn(true);
  ASSERT_TRUE(a->WaitForMessage(L"login"));
  ASSERT_TRUE(WaitWorkState([](const Kv5xx::EmuWorkState& s) { return s.ConnectedToServer; }));
  std::this_thread::sleep_for(kPeriod * 13 / 10);

  const size_t moves = capture_.Count(L"Going to next address: ");
  const auto killed = Clock::now();
  a.reset();
  ASSERT_TRUE(b.WaitForMessage(L"login", 1, 20s));
  const auto failover = Clock::now() - killed;
  EXPECT_LT(failover, 1000ms) << std::chrono::duration<double>(failover).count() << " s";
  EXPECT_TRUE(WaitWorkState([](const Kv5xx::EmuWorkState& s) { return s.ConnectedToServer; }));
  // Late ends would show as further moves by now.
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(capture_.Flush(L"--- after the failover ---"));
  EXPECT_EQ(capture_.Count(L"Going to next address: ") - moves, 1u) << "one lost connection, one move";
  EXPECT_EQ(b.Count(L"login"), 1u);
}

// The record's reserve own address is empty by default: A's reserve is
// then dialled from any address, and the link keeps going round, so a
// server A that opens later is logged in to within one round.
TEST_F(ServerLinkRetry, ACandidateWithoutOwnAddressIsDialledAndTheRoundGoesOn) {
  const uint32_t portA = RefusingPort("127.0.0.1");
  StartBrain([&](EmuNetConfig& net) {
    EmuTest::UseLoopbackServers(net, portA, RefusingPort("127.0.0.2"));
    net.ServerAIpAddrReserve = L"127.0.0.3";
    net.IpAddrReserve.clear();
  });
  UseTestPeriod();
  SwitchOn(true);
  // A and B have refused; A's reserve comes after the retry period, then A.
  ASSERT_TRUE(capture_.WaitFor(L"Going to next address: 2", 1, 20s));
  ServerPeer::Options options;
  options.port = portA;
  ServerPeer a(options);
  ASSERT_TRUE(a.Start().IsOk());
  const auto opened = Clock::now();
  ASSERT_TRUE(a.WaitForMessage(L"login", 1, 20s)) << "never logged in";
  EXPECT_LE(Clock::now() - opened, kPeriod + 2000ms) << "the retry period, a pass and some load";
  ASSERT_TRUE(capture_.Flush(L"--- logged in ---"));
  EXPECT_EQ(capture_.Count(L" with self addr :0 to 127.0.0.3:"), 1u) << "A's reserve was dialled on the way";
  EXPECT_EQ(capture_.Count(L"Going to next address: 0"), 1u);
}

// Switched off and on, or told "reset", within a second of a dial: the
// start dials at once instead of waiting out the program's retry period.
TEST_F(ServerLinkRetry, ASwitchOnOrAResetDialsAtOnce) {
  for (const char* how : {"switched off and on", "reset"}) {
    SCOPED_TRACE(how);
    ServerPeer a(ServerPeer::Options{});
    ASSERT_TRUE(a.Start().IsOk());
    StartBrain([&](EmuNetConfig& net) { EmuTest::UseLoopbackServers(net, a.Port()); });
    SwitchOn(true);
    ASSERT_TRUE(a.WaitForMessage(L"login"));
    const auto start = Clock::now();
    if (std::string(how) == "reset") {
      ASSERT_TRUE(a.Send(Network::Vastrel::JsonMsgReset{}));
    } else {
      SwitchOn(false);
      SwitchOn(true);
    }
    ASSERT_TRUE(a.WaitForMessage(L"login", 2, 20s));
    const auto took = Clock::now() - start;
    EXPECT_LT(took, 1500ms) << std::chrono::duration<double>(took).count() << " s: the retry period was waited out";
    StopBrain();
  }
}

// A server that answers every "login" with "reset": the first reset dials
// at once, the ones after it get one connection per period, not one per
// reset.
TEST_F(ServerLinkRetry, AServerThatResetsEveryLoginIsDialledOncePerPeriod) {
  ServerPeer::Options options;
  options.resetOnLogin = true;
  ServerPeer a(options);
  ASSERT_TRUE(a.Start().IsOk());
  StartWith(a.Port(), std::nullopt);
  const double cpuBefore = ProcessCpuSeconds();
  const auto start = Clock::now();
  SwitchOn(true);
  ASSERT_TRUE(a.WaitForMessage(L"login", 2, 20s));
  {
    // Between the two connections: the reset's round trip, the client's
    // restart and a dial, not a retry period.
    const std::vector<Clock::time_point> first = a.AcceptTimes();
    ASSERT_GE(first.size(), 2u);
    EXPECT_LT(first[1] - first[0], kPeriod / 2) << "the first reset waited out the period: "
                                                << std::chrono::duration<double>(first[1] - first[0]).count() << " s";
  }
  std::this_thread::sleep_for(kPeriod * 4);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = ProcessCpuSeconds() - cpuBefore;
  const std::vector<Clock::time_point> accepts = a.AcceptTimes();
  SwitchOn(false);
  StopBrain();

  // The switch-on and the first reset at once, then one a period: the
  // n-th connection after those two no sooner than n periods after the
  // first (a late one lets the next catch up with that pace).
  EXPECT_GE(accepts.size(), 4u) << "the server is still dialled";
  EXPECT_LE(accepts.size(), 7u) << "over four periods";
  for (size_t i = 2; i < accepts.size(); ++i) {
    EXPECT_GE(accepts[i] - accepts[0], kWithinPeriod * (i - 1)) << "connection " << i << " came too soon";
  }
  EXPECT_EQ(TooSoon(accepts, 2), 0u) << "three connections within one period";
  EXPECT_LT(cpu / seconds, 0.25) << cpu << " s of CPU in " << seconds << " s";
}

}  // namespace
