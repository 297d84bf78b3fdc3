// Lines of failures that repeat with every attempt, as a user with the
// default log settings sees them: a server name that does not resolve, an
// IPv6 address, a port where nothing listens, a server that never answers
// the "login" and one that closes after every login. The panel keeps dialling each one at the retry
// pace; the debug log says what is wrong once a minute per server and
// reason, not once per attempt. A minute is shrunk to kPace and the retry
// period to kPace / 12 (5 s of a minute), so that a run of kPace stands for
// a minute of the program.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackListeners.h"
#include "ServerLinkFixture.h"
#include "ServerPeer.h"
#include "core/TextConv.h"
#include "diag/RefusalPace.h"

namespace {

using namespace std::chrono_literals;
using EmuTest::ClosingListener;
using EmuTest::ServerPeer;
using EmuTest::TricklingServer;
using Kv5xx::EmuNetConfig;

constexpr auto kPace = 1200ms;
constexpr auto kRetry = kPace / 12;

class RepeatedFailureLines : public EmuTest::ServerLinkTest {
 protected:
  void SetUp() override {
    ServerLinkTest::SetUp();
    // The default settings: the components' own lines off (read when the
    // brain makes them), the default level.
    if (capture_.Log()) {
      for (const wchar_t* id : {L"ServerMessageController", L"AbonentJsonClient", L"JsonMessageXchange",
                                L"JsonTcpManager"}) {
        capture_.Log()->SetLogStreamState(id, false);
      }
    }
    diag::SetRefusalPacePeriodMs(kPace.count());
  }
  void TearDown() override {
    diag::SetRefusalPacePeriodMs(0);
    if (capture_.Log()) capture_.Log()->SetLoggingLevel(5);
    ServerLinkTest::TearDown();
  }
};

TEST_F(RepeatedFailureLines, AServerThatFailsAtEveryAttemptIsNamedOnceAMinute) {
  struct Row {
    const char* what;
    // Sets server A; returns the text that names it in the log.
    std::function<std::wstring(EmuNetConfig&)> server;
    const wchar_t* reason;  // a line that says what is wrong
    std::function<size_t()> accepted;  // connections the server took (null: none can come)
  };
  ServerPeer::Options closing;
  closing.closeOnLogin = true;
  ServerPeer closer(closing);
  ASSERT_TRUE(closer.Start().IsOk());
  TricklingServer frozen("127.0.0.1");
  const uint16_t refusing = EmuTest::RefusingPort("127.0.0.1");
  const std::wstring refused =
      L"Connection to 127.0.0.1:" + std::to_wstring(refusing) + L" refused: no server listens there";
  const Row rows[] = {
      // No host name (a blank in it): the system's resolver refuses it
      // without asking the name server, so nothing leaves the machine.
      {"a name that does not resolve",
       [](EmuNetConfig& net) {
         net.ServerAIpAddrMain = L"no such server";
         return std::wstring(L"no such server");
       },
       L"Can not resolve host name 'no such server'", nullptr},
      {"an IPv6 address",
       [](EmuNetConfig& net) {
         net.ServerAIpAddrMain = L"::1";
         return std::wstring(L"'::1'");
       },
       L"'::1' is an IPv6 address: only IPv4 addresses are supported", nullptr},
      {"a port where nothing listens",
       [&](EmuNetConfig& net) {
         net.ServerAPort = refusing;
         return L"127.0.0.1:" + std::to_wstring(refusing);
       },
       refused.c_str(), nullptr},
      {"a server that never answers the login",
       [&](EmuNetConfig& net) {
         net.ServerAPort = frozen.Port();
         net.LoginTimeoutMs = static_cast<uint32_t>(kRetry.count());
         return L"127.0.0.1:" + std::to_wstring(frozen.Port());
       },
       L"No answer to \"login\" from 127.0.0.1:", [&] { return frozen.Accepts().size(); }},
      {"a server that closes after every login",
       [&](EmuNetConfig& net) {
         net.ServerAPort = closer.Port();
         // The row before shortened it; a loaded machine may otherwise take
         // a close for an unanswered login too.
         net.LoginTimeoutMs = EmuNetConfig::kDefaultLoginTimeoutMs;
         return L"127.0.0.1:" + std::to_wstring(closer.Port());
       },
       L" lost (closed); next: A 127.0.0.1:", [&] { return closer.Accepted(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::wstring server;
    StartBrain([&](EmuNetConfig& net) {
      EmuTest::UseLoopbackServers(net, 15351);
      server = row.server(net);
    });
    brain_->GetServerClient()->SetRetryPeriodMs(kRetry.count());
    // Only what the default level lets through from here on.
    ASSERT_TRUE(capture_.Flush(L"--- switching on ---"));
    if (capture_.Log()) capture_.Log()->SetLoggingLevel(2);
    const size_t before = capture_.Count(server);
    const size_t reasonsBefore = capture_.Count(row.reason);
    const size_t acceptedBefore = row.accepted ? row.accepted() : 0;
    SwitchOn(true);
    std::this_thread::sleep_for(kPace);
    SwitchOn(false);
    ASSERT_TRUE(capture_.Flush(L"--- switched off ---"));
    if (capture_.Log()) capture_.Log()->SetLoggingLevel(5);
    StopBrain();

    // The run lasts one pace; with the switching around it, a reason may
    // open a second pace and be said again, but never once per attempt.
    const std::vector<std::wstring> named = capture_.Matching(server);
    std::map<std::wstring, size_t> timesSaid;
    for (size_t i = before; i < named.size(); ++i) ++timesSaid[named[i]];
    for (const auto& [line, times] : timesSaid) {
      EXPECT_LE(times, 2u) << "a minute of attempts, one line a minute: " << cmn::WideToUtf8(line);
    }
    EXPECT_LE(named.size() - before, 4u) << "at most two reasons a server, each said at most twice";
    EXPECT_GE(capture_.Count(row.reason) - reasonsBefore, 1u) << "the reason is said";
    // The server was dialled more often than the lines allowed (a minute
    // holds 12 retry periods; the login time-out and a loaded machine take
    // some).
    if (row.accepted) {
      EXPECT_GE(row.accepted() - acceptedBefore, 3u);
    }
  }
}

// Two lines that do not name the server but come with the attempts: a
// connection that is up and yet no connection of the client is active (a
// server that closes at once), and an own address of the network record
// that does not resolve (the audio has nothing to listen on). Three paces
// of attempts write each line once a pace at most (with the switching
// around the run, one more), while the server is dialled more often.
TEST_F(RepeatedFailureLines, LinesWithoutTheServersNameArePacedToo) {
  constexpr auto kLongPace = 2500ms;
  // The panel looks again, 500 ms after a connection came up, for one
  // that is active; a retry period longer than that keeps the brain from
  // falling behind the dialling.
  constexpr auto kLongRetry = 700ms;
  struct Row {
    const char* what;
    std::function<void(EmuNetConfig&)> net;
    const wchar_t* line;
    std::function<size_t()> accepted;
  };
  ClosingListener closing("127.0.0.1");
  ServerPeer::Options closeOnLogin;
  closeOnLogin.closeOnLogin = true;
  ServerPeer closer(closeOnLogin);
  ASSERT_TRUE(closer.Start().IsOk());
  const Row rows[] = {
      {"a server that closes at once",
       [&](EmuNetConfig& net) { net.ServerAPort = closing.Port(); },
       L"Connection is not fully succeed: Connected but got 0 active connections...",
       [&] { return closing.Accepts().size(); }},
      {"an own address that does not resolve",
       [&](EmuNetConfig& net) {
         net.ServerAPort = closer.Port();
         net.IpAddrMain = L"no such own";  // refused without asking, as above
       },
       L"own address IpAddrMain \"no such own\" is not usable", [&] { return closer.Accepted(); }},
  };
  diag::SetRefusalPacePeriodMs(kLongPace.count());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    StartBrain([&](EmuNetConfig& net) {
      EmuTest::UseLoopbackServers(net, 15351);
      row.net(net);
    });
    brain_->GetServerClient()->SetRetryPeriodMs(kLongRetry.count());
    ASSERT_TRUE(capture_.Flush(L"--- switching on ---"));
    if (capture_.Log()) capture_.Log()->SetLoggingLevel(2);
    const size_t before = capture_.Count(row.line);
    const size_t acceptedBefore = row.accepted();
    SwitchOn(true);
    std::this_thread::sleep_for(3 * kLongPace);
    SwitchOn(false);
    ASSERT_TRUE(capture_.Flush(L"--- switched off ---"));
    if (capture_.Log()) capture_.Log()->SetLoggingLevel(5);
    StopBrain();

    const size_t said = capture_.Count(row.line) - before;
    const size_t accepted = row.accepted() - acceptedBefore;
    EXPECT_GE(said, 1u) << "the line is said";
    EXPECT_LE(said, 4u) << "three paces, a line a pace; dialled " << accepted << " times";
    EXPECT_GE(accepted, 6u) << "the server was dialled more often than the lines allow";
  }
}

}  // namespace
