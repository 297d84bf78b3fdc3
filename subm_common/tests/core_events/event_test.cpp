/*
 * Checks that events carry a numeric id and that a payload can be read back from them. A table
 * pairs events, held through pointers to the base type, with expected ids. The other tests cast an
 * event by its id to reach its data, call a stored function and move a payload in.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "core/Event.h"

namespace {

struct IdCase {
  const char* name;
  std::shared_ptr<Sync::Event> event;
  int32_t id;
};

class EventIds : public ::testing::TestWithParam<IdCase> {};

TEST_P(EventIds, CarryTheirId) {
  // The public field and the getter are compared separately, so the two cannot drift apart.
  EXPECT_EQ(GetParam().event->id, GetParam().id);
  EXPECT_EQ(GetParam().event->GetId(), GetParam().id);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EventIds,
    ::testing::Values(IdCase{"do_void_func", std::make_shared<Sync::DoVoidFuncEvent>([] {}), 110001},
                      IdCase{"brain_started", std::make_shared<Sync::Event>(Sync::kEventBrainStarted), 110002},
                      IdCase{"brain_stopping", std::make_shared<Sync::Event>(Sync::kEventBrainStopping), 110003},
                      IdCase{"new_second", std::make_shared<Sync::NewSecondEvent>(1, 0), 110007},
                      IdCase{"new_minute", std::make_shared<Sync::NewMinuteEvent>(1), 110008},
                      IdCase{"new_hour", std::make_shared<Sync::NewHourEvent>(13), 110009},
                      IdCase{"event_base", std::make_shared<Sync::EventBase<3>>(), 3},
                      IdCase{"event_data", std::make_shared<Sync::EventData<32, std::wstring>>(L"text"), 32}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Events, HandlersCastByIdToReadThePayload) {
  std::shared_ptr<Sync::Event> event =
      std::make_shared<Sync::EventData<36, std::pair<bool, std::wstring>>>(std::make_pair(true, std::wstring(L"ok")));
  ASSERT_EQ(event->id, 36);
  // static_cast has no run-time check, so the id is asserted first and a mismatch leaves the test.
  // Both template arguments must match those used at construction.
  const auto& data = static_cast<const Sync::EventData<36, std::pair<bool, std::wstring>>&>(*event).data;
  EXPECT_TRUE(data.first);
  EXPECT_EQ(data.second, L"ok");

  Sync::NewSecondEvent second(1, 0);
  EXPECT_EQ(second.minute, 1);
  EXPECT_EQ(second.second, 0);

  int calls = 0;
  Sync::DoVoidFuncEvent fn([&] { ++calls; });
  fn.func();
  EXPECT_EQ(calls, 1);
}

TEST(Events, EventDataTakesMoveOnlyPayload) {
  Sync::EventData<33, std::unique_ptr<int>> event(std::make_unique<int>(5));
  ASSERT_NE(event.data, nullptr);
  EXPECT_EQ(*event.data, 5);
  EXPECT_EQ(event.id, 33);
  // kId needs no instance. The outer parentheses stop the macro from splitting its argument at the
  // template comma.
  EXPECT_EQ((Sync::EventData<33, int>::kId), 33);
}

}  // namespace
