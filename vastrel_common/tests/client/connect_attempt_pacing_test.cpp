// When one position of the server client may dial: the retry period of the
// same server, the one immediate move to another server, and a round of
// servers that cannot be shorter than the period.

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

TEST(ConnectAttemptPacing, RetryPeriodAndTheOneImmediateMove) {
  const JsonClientParams a = Server(L"127.0.0.1");
  const JsonClientParams b = Server(L"127.0.0.2");
  struct Step {
    const char* what;
    const JsonClientParams& entry;
    int64_t at;
    bool may;
  };
  // Each step that may dial is taken as an attempt.
  const Step steps[] = {
      {"the first attempt goes at once", a, 1000, true},
      {"the same server waits for the period", a, 5999, false},
      {"a move to another server goes at once", b, 1001, true},
      {"a second move within the period waits", a, 1002, false},
      {"back to the first server only after the period", a, 6000, true},
      {"the move waits for a period after the attempt before", b, 6000, false},
      {"then the move is free again", b, 6001, true},
      {"but not a third attempt", a, 10999, false},
      {"one period after the attempt before the last", a, 11000, true},
      {"the same server again after a long pause", a, 60000, true},
      {"and its move", b, 60000, true},
      {"a reconnect to the server just dialled waits", b, 64999, false},
  };
  ConnectAttemptPacing pacing;
  EXPECT_FALSE(pacing.LastAttemptMs());
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(pacing.MayAttempt(step.entry, step.at), step.may);
    if (step.may) {
      pacing.NoteAttempt(step.entry, step.at);
      EXPECT_EQ(pacing.LastAttemptMs(), step.at);
    }
  }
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

}  // namespace
