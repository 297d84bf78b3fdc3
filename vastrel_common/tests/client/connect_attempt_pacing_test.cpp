// When one position of the server client may dial: the retry period of the
// same server, the one immediate move to another server, a round of
// servers that cannot be shorter than the period, and restarts: one goes at
// once, restarts in a row get one attempt per period.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vastrel_common/json/ConnectAttemptPacing.h"

namespace {

using VtlClient::ConnectAttemptPacing;
using VtlClient::JsonClientParams;

JsonClientParams Server(const wchar_t* address) {
  JsonClientParams p;
  p.name = L"A";
  p.serverAddress = address;
  p.serverPort = 15351;
  return p;
}

// One step of a table: a client may dial `entry` at `at` (ms) or not, after
// a restart of the client when `restart` is set. Each step that may dial is
// taken as an attempt.
struct Step {
  const char* what;
  const JsonClientParams& entry;
  int64_t at;
  bool restart;
  bool may;
};

template <size_t N>
void RunSteps(ConnectAttemptPacing& pacing, const Step (&steps)[N]) {
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.restart) pacing.NoteRestart();
    EXPECT_EQ(pacing.MayAttempt(step.entry, step.at), step.may);
    if (step.may) {
      pacing.NoteAttempt(step.entry, step.at);
      EXPECT_EQ(pacing.LastAttemptMs(), step.at);
    }
  }
}

TEST(ConnectAttemptPacing, RetryPeriodAndTheOneImmediateMove) {
  const JsonClientParams a = Server(L"127.0.0.1");
  const JsonClientParams b = Server(L"127.0.0.2");
  const Step steps[] = {
      {"the first attempt goes at once", a, 1000, false, true},
      {"the same server waits for the period", a, 5999, false, false},
      {"a move to another server goes at once", b, 1001, false, true},
      {"a second move within the period waits", a, 1002, false, false},
      {"back to the first server only after the period", a, 6000, false, true},
      {"the move waits for a period after the attempt before", b, 6000, false, false},
      {"then the move is free again", b, 6001, false, true},
      {"but not a third attempt", a, 10999, false, false},
      {"one period after the attempt before the last", a, 11000, false, true},
      {"the same server again after a long pause", a, 60000, false, true},
      {"and its move", b, 60000, false, true},
      {"a reconnect to the server just dialled waits", b, 64999, false, false},
  };
  ConnectAttemptPacing pacing;
  EXPECT_FALSE(pacing.LastAttemptMs());
  RunSteps(pacing, steps);
}

// A list that moves through four refusing servers as fast as it is let:
// a round costs at least the period and no server is dialled twice in it.
TEST(ConnectAttemptPacing, RoundsOfRefusingServersCostThePeriod) {
  const std::vector<JsonClientParams> servers = {Server(L"127.0.0.1"), Server(L"127.0.0.2"), Server(L"127.0.0.3"),
                                                 Server(L"127.0.0.4")};
  ConnectAttemptPacing pacing;
  std::vector<std::vector<int64_t>> dialled(servers.size());
  std::vector<int64_t> all;
  size_t next = 0;
  for (int64_t now = 0; now <= 60000; now += 10) {
    if (!pacing.MayAttempt(servers[next], now)) continue;
    pacing.NoteAttempt(servers[next], now);
    dialled[next].push_back(now);
    all.push_back(now);
    next = (next + 1) % servers.size();  // refused at once: on to the next
  }
  EXPECT_EQ(all.size(), 25u) << "two attempts (a pair 10 ms apart) every 5000 ms from 0 to 60000 ms";
  for (size_t i = 2; i < all.size(); ++i) EXPECT_GE(all[i] - all[i - 2], 5000) << i;
  for (const auto& times : dialled) {
    for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 5000);
  }
}

// A server that makes the client restart after every login: the first
// restart dials at once, the ones that follow wait for one attempt per
// period; after a pause, or after a run of moves between refusing servers,
// a restart is immediate again.
TEST(ConnectAttemptPacing, ARestartDialsAtOnceButRestartsInARowOncePerPeriod) {
  const JsonClientParams a = Server(L"127.0.0.1");
  const JsonClientParams b = Server(L"127.0.0.2");
  const Step steps[] = {
      {"the switch-on", a, 0, true, true},
      {"a restart right after it goes at once", a, 100, true, true},
      {"a second one waits", a, 200, true, false},
      {"until one period after the first attempt", a, 5000, false, true},
      {"the next restart waits a period", a, 5100, true, false},
      {"and goes a period after the last attempt", a, 10000, false, true},
      {"after a pause a restart goes at once", a, 60000, true, true},
      {"and one more", a, 60050, true, true},
      {"but not a third", a, 60100, true, false},
      {"refused: a move to b", b, 65050, false, true},
      {"refused: back to a after the period", a, 70050, false, true},
      {"refused: b again", b, 70060, false, true},
      {"a restart right after the moves goes at once", a, 70100, true, true},
  };
  ConnectAttemptPacing pacing;
  RunSteps(pacing, steps);
}

// Restarts as fast as they are let, with a period of the owner's choice:
// one attempt per period after the first two.
TEST(ConnectAttemptPacing, RestartsInARowKeepTheChosenPeriod) {
  const JsonClientParams a = Server(L"127.0.0.1");
  ConnectAttemptPacing pacing(1000);
  std::vector<int64_t> dialled;
  for (int64_t now = 0; now <= 10000; now += 10) {
    pacing.NoteRestart();
    if (!pacing.MayAttempt(a, now)) continue;
    pacing.NoteAttempt(a, now);
    dialled.push_back(now);
  }
  ASSERT_GE(dialled.size(), 2u);
  EXPECT_EQ(dialled[1], 10) << "the first restart at once";
  EXPECT_EQ(dialled.size(), 12u) << "then one a period from 1000 to 10000 ms";
  for (size_t i = 2; i < dialled.size(); ++i) EXPECT_GE(dialled[i] - dialled[i - 1], 990) << i;
}

}  // namespace
