// The duplicate-message filter on a clock of the test's own: off it passes
// everything and remembers nothing; on it reports each key's second copy;
// the purge runs once a period and keeps young keys; the log lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../subm_common/tests/support/LogCapture.h"
#include "vastrel_common/json/JsonMsgFilter.h"

namespace {

class JsonMsgFilterTest : public ::testing::Test {
 protected:
  JsonMsgFilterTest() : capture_(TestSupport::LogCapture::Filters::kLift) {
    if (capture_.HasLog()) capture_.Log()->SetLogStreamState(L"JsonMsgFilter", true);
  }
  bool Logged(const std::wstring& text) {
    capture_.Flush(L"filter test marker " + std::to_wstring(++flushes_));
    return capture_.Count(text) > 0;
  }

  TestSupport::LogCapture capture_;
  int64_t now_ = 1000;
  int flushes_ = 0;
};

TEST_F(JsonMsgFilterTest, OffPassesEverythingAndRemembersNothing) {
  JsonMsgFilter filter([this] { return now_; });
  EXPECT_FALSE(filter.IsEnabled());
  EXPECT_FALSE(filter.IsDuplicate(L"A-1"));
  EXPECT_FALSE(filter.IsDuplicate(L"A-1"));
  EXPECT_EQ(filter.PendingCount(), 0u);
  filter.UnregisterClient(L"A#Abonent-JSON-client.0");
  EXPECT_FALSE(Logged(L"JsonMsgFilter: Trying to unregister")) << "an off filter writes nothing";
}

TEST_F(JsonMsgFilterTest, OnReportsTheSecondCopyOfEachKey) {
  JsonMsgFilter filter([this] { return now_; });
  filter.SetEnabled(true);
  struct Row {
    const wchar_t* key;
    bool duplicate;
  };
  const Row rows[] = {
      {L"A-17", false}, {L"B-17", false}, {L"A-17", true}, {L"A-17", false},
      {L"B-17", true},  {L"a-17", false}, {L"17", false},  {L"17", true},
  };
  for (const Row& row : rows) EXPECT_EQ(filter.IsDuplicate(row.key), row.duplicate) << row.key;
  EXPECT_EQ(filter.PendingCount(), 2u) << "A-17 (third copy) and a-17 wait";
  filter.SetEnabled(false);
  EXPECT_FALSE(filter.IsDuplicate(L"A-17"));
  filter.SetEnabled(true);
  EXPECT_TRUE(filter.IsDuplicate(L"A-17")) << "switching off keeps the pending keys";
}

TEST_F(JsonMsgFilterTest, PurgeRunsOncePerPeriodAndKeepsYoungKeys) {
  JsonMsgFilter filter([this] { return now_; });
  filter.SetEnabled(true);
  filter.IsDuplicate(L"old-1");  // first call: records the purge time (1000)
  now_ = 1002;
  filter.IsDuplicate(L"old-2");
  now_ = 1009;
  filter.IsDuplicate(L"young");  // 9 s after the purge time: no purge
  EXPECT_EQ(filter.PendingCount(), 3u);
  now_ = 1012;
  EXPECT_FALSE(filter.IsDuplicate(L"other"));  // purge: old-1 and old-2 are 10 s or more old
  EXPECT_TRUE(Logged(L"JsonMsgFilter: expected 3 messages to be duplicated but they weren't, queue cleared"));
  EXPECT_FALSE(filter.IsDuplicate(L"old-1")) << "forgotten";
  EXPECT_TRUE(filter.IsDuplicate(L"young")) << "younger than the period: kept";

  // Next purge no sooner than 1022; with nothing pending it writes nothing.
  EXPECT_TRUE(filter.IsDuplicate(L"other"));
  EXPECT_TRUE(filter.IsDuplicate(L"old-1"));
  now_ = 1022;
  EXPECT_FALSE(filter.IsDuplicate(L"fresh"));
  EXPECT_EQ(capture_.Count(L"queue cleared"), 1u);
}

TEST_F(JsonMsgFilterTest, UnregisterOfAnUnknownNameIsLoggedWhenOn) {
  JsonMsgFilter filter([this] { return now_; });
  filter.SetEnabled(true);
  filter.UnregisterClient(L"B#Abonent-JSON-client.1");
  EXPECT_TRUE(Logged(L"JsonMsgFilter: Trying to unregister not registered client: B#Abonent-JSON-client.1"));
}

}  // namespace
