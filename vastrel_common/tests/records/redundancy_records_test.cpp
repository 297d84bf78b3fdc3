// The stored server redundancy records.

#include <gtest/gtest.h>

#include "JsonTestUtil.h"
#include "core/Identifiers.h"
#include "vastrel_common/json/Redundancy.h"

namespace {

using msg_test::Canonical;
using msg_test::Json;
using msg_test::RunRecordRows;
using msg_test::Utf8;

// Checks the JSON form of the server redundancy configuration and operation state, and that
// Storage can create and read both record types. The first two tests write records to JSON and
// read them back, covering the values a fresh record holds, those an empty object gives and enum
// values without a name. The last test goes through Storage, where the type id ties the stored
// text to the record class.
const auto kRead = [](auto& r, const JSON::Value& v) { return Redundancy::FromJson(r, v); };
const auto kWrite = [](const auto& r, JSON::Value& v) { Redundancy::ToJson(r, v); };

TEST(ServerRedundancyConfig, JsonInFieldsJsonOut) {
  // The leftover key shows that ToJson replaces what the target value held instead of adding to
  // it.
  JSON::Value fresh = Json(L"{\"stale\":1}");
  Redundancy::ToJson(Redundancy::ServerRedundancyConfig(), fresh);
  EXPECT_EQ(Canonical(fresh),
            Canonical(L"{\"RedundancyIpAddrA0\":\"127.0.0.1\",\"RedundancyIpAddrA1\":\"127.0.0.3\","
                      L"\"RedundancyIpAddrB0\":\"127.0.0.2\",\"RedundancyIpAddrB1\":\"127.0.0.4\","
                      L"\"RedundancyServerPort\":15355,\"RedundancySecureTCP\":true,\"RedundancyRole\":\"A\","
                      L"\"OperationMode\":\"Standalone\"}"));
  // Reading an empty object does not give a fresh record: the four addresses become empty and the
  // mode Offline, where a new record has loopback addresses and Standalone. Port, secure flag and
  // role are the same in both.
  const std::wstring emptyRead =
      L"{\"RedundancyIpAddrA0\":\"\",\"RedundancyIpAddrA1\":\"\",\"RedundancyIpAddrB0\":\"\","
      L"\"RedundancyIpAddrB1\":\"\",\"RedundancyServerPort\":15355,\"RedundancySecureTCP\":true,"
      L"\"RedundancyRole\":\"A\",\"OperationMode\":\"Offline\"}";
  // Role and mode names are case-sensitive, so "b" reads as A and "standalone" as Offline, which
  // gives the same text as the empty object.
  RunRecordRows<Redundancy::ServerRedundancyConfig>(
      {{"empty object", L"{}", nullptr, emptyRead},
       {"lower-case role and mode", L"{\"RedundancyRole\":\"b\",\"OperationMode\":\"standalone\"}", nullptr, emptyRead},
       {"every key", L"{\"RedundancyIpAddrA0\":\"a0\",\"RedundancyIpAddrA1\":\"a1\",\"RedundancyIpAddrB0\":\"b0\","
                     L"\"RedundancyIpAddrB1\":\"b1\",\"RedundancyServerPort\":9000,\"RedundancySecureTCP\":false,"
                     L"\"RedundancyRole\":\"B\",\"OperationMode\":\"Redundancy\"}",
        nullptr,
        L"{\"RedundancyIpAddrA0\":\"a0\",\"RedundancyIpAddrA1\":\"a1\",\"RedundancyIpAddrB0\":\"b0\","
        L"\"RedundancyIpAddrB1\":\"b1\",\"RedundancyServerPort\":9000,\"RedundancySecureTCP\":false,"
        L"\"RedundancyRole\":\"B\",\"OperationMode\":\"Redundancy\"}"}},
      kRead, kWrite);
  Redundancy::ServerRedundancyConfig invalid;
  // A mode outside the enum is written as "Invalid". The reader has no mode for that name and
  // falls back to Offline, so the value 5 does not survive the round trip.
  invalid.operationMode = Redundancy::OperationMode(5);
  JSON::Value out;
  Redundancy::ToJson(invalid, out);
  EXPECT_EQ(Utf8(out.At(L"OperationMode").AsWString()), "Invalid");
  ASSERT_TRUE(Redundancy::FromJson(invalid, out));
  EXPECT_EQ(invalid.operationMode, Redundancy::OperationMode::Offline);
}

TEST(ServerOperationState, JsonInFieldsJsonOut) {
  Redundancy::ServerOperationState state;
  state.runningState = Redundancy::RunningState(7);
  // Above 4294967295, so a generation squeezed through 32 bits on either side would come back
  // changed.
  state.generation = 5000000000ull;
  // The GUID is created during the run, so the expected text has to be built from the same bytes.
  cmn::CreateGuid(state.configGuid.data());
  const std::wstring guidText = cmn::GuidToWString(state.configGuid.data());
  JSON::Value out;
  Redundancy::ToJson(state, out);
  EXPECT_EQ(Canonical(out), Canonical(L"{\"RunningState\":\"Invalid\",\"ConfigGUID\":\"" + guidText +
                                      L"\",\"Generation\":5000000000}"));

  Redundancy::ServerOperationState back;
  ASSERT_TRUE(Redundancy::FromJson(back, out));
  // 7 went out as "Invalid", and for the running state an unknown name reads as Failure.
  EXPECT_EQ(back.runningState, Redundancy::RunningState::Failure);
  EXPECT_EQ(back.configGuid, state.configGuid);
  EXPECT_EQ(back.generation, 5000000000ull);

  // A state without "ConfigGUID" keeps its GUID; "Stopped" reads as 0.
  ASSERT_TRUE(Redundancy::FromJson(back, Json(L"{\"RunningState\":\"Stopped\"}")));
  EXPECT_EQ(back.configGuid, state.configGuid);
  EXPECT_EQ(back.runningState, Redundancy::RunningState::Stopped);
  // The earlier 5000000000 is gone: a missing generation is reset to 0, while a missing GUID is
  // kept.
  EXPECT_EQ(back.generation, 0u);
}

TEST(RedundancyRecords, RegisteredByTypeId) {
  auto config = Storage::CreateValue<Redundancy::ServerRedundancyConfig>();
  ASSERT_TRUE(config);
  // This id is also the "type" text in stored JSON, as the read below shows for the state record.
  EXPECT_EQ(Utf8(config->GetTypeId()), "ServerRedundancyConfig");
  EXPECT_EQ(config->Record().serverPort, 15355);
  auto state = Storage::CreateValue<Redundancy::ServerOperationState>();
  ASSERT_TRUE(state);
  EXPECT_EQ(Utf8(state->GetTypeId()), "ServerOperationState");
  // "type" names the record and "value" holds its JSON. CastValue gives the typed holder, which is
  // checked before Record() is used.
  auto read = Storage::CastValue<Redundancy::ServerOperationState>(Storage::ReadValueFromJson(
      Json(L"{\"type\":\"ServerOperationState\",\"key\":\"s\",\"value\":{\"RunningState\":\"Active\"}}")));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Record().runningState, Redundancy::RunningState::Active);
}

}  // namespace
