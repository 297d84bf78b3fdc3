// The base brain's configuration record and the network state record: their
// JSON forms, overrides over defaults, and their registration.

#include <gtest/gtest.h>

#include <set>

#include "brain/BaseBrainConfig.h"
#include "brain/NetworkState.h"
#include "json/JsonParser.h"
#include "json/JsonValue.h"

namespace {

using Core::BaseBrainConfig;

// Builds a config from JSON text. A failed parse or load only marks the test as failed and the
// config is still returned. FromJson is expected to return true even for a wrongly typed key or a
// root that is no object; the table below relies on that.
BaseBrainConfig Read(const std::string& text) {
  JSON::Value json;
  EXPECT_TRUE(JSON::ParseUtf8(text, json)) << text;
  BaseBrainConfig config;
  EXPECT_TRUE(config.FromJson(json));
  return config;
}

TEST(BaseBrainConfig, FactoryDefaults) {
  auto value = Storage::CreateValue<BaseBrainConfig>();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->GetTypeId(), L"BaseBrainConfig");
  EXPECT_FALSE(value->OperationLogEnabled());
  EXPECT_EQ(value->OperationLogRetentionDays(), 365u);
  EXPECT_EQ(value->OperationLogTotalBytesLimit(), 0u);
  EXPECT_TRUE(value->RedundancyOperationLogEnabled());
  EXPECT_EQ(value->WatchDogTimeoutSec(), 0u);
  EXPECT_FALSE(value->IgnoreStorageReadFailure());
  EXPECT_FALSE(value->NetworkMonitorEnabled());
  // The override is an optional, so "nothing stored" stays distinct from a stored 0, although the
  // getter returns 0 for both here.
  EXPECT_FALSE(value->Overrides.WatchDogTimeoutSec.has_value());
}

TEST(BaseBrainConfig, StoredKeyOverridesTheDefaultAndAllKeysAreWritten) {
  BaseBrainConfig config = Read("{\"WatchDogTimeoutSec\": 30}");
  // The defaults are set after reading, so the getters must choose between override and default
  // when called: the stored 30 beats 60, while OperationLogEnabled has no stored key and shows its
  // default.
  config.Defaults.WatchDogTimeoutSec = 60;
  config.Defaults.OperationLogEnabled = true;
  EXPECT_EQ(config.WatchDogTimeoutSec(), 30u);
  EXPECT_TRUE(config.OperationLogEnabled());

  JSON::Value json;
  config.ToJson(json);
  std::set<std::wstring> keys;
  json.ForEachItem([&](const std::wstring& key, const JSON::Value&) { keys.insert(key); });
  // Comparing whole sets makes a missing key fail as well as an extra one, so a key added to
  // ToJson must be added here too. The values checked below are the effective ones: 30 from the
  // override, true from the default.
  EXPECT_EQ(keys, (std::set<std::wstring>{L"OperationLogEnabled", L"OperationLogRetentionDays",
                                           L"OperationLogTotalBytesLimit", L"RedundancyOperationLogEnabled",
                                           L"WatchDogTimeoutSec", L"IgnoreStorageReadFailure",
                                           L"NetworkMonitorEnabled"}));
  EXPECT_EQ(json.At(L"WatchDogTimeoutSec").AsUInt32(), 30u);
  EXPECT_TRUE(json.At(L"OperationLogEnabled").AsBool());
  EXPECT_FALSE(json.At(L"NetworkMonitorEnabled").AsBool());
}

struct OverrideRow {
  const char* name;
  std::string text;
  std::function<bool(const BaseBrainConfig&)> check;
};

// Each row is read into a fresh config, so rows cannot affect one another. The byte limit of
// 10000000000 is beyond 32 bits and would be cut by a narrower type. For the watchdog, the plain
// getter keeps the stored 5 while the effective one gives 10; a 0 is not raised, as it means off.
TEST(BaseBrainConfig, OverridesTableDriven) {
  const OverrideRow rows[] = {
      {"wrong type keeps default", "{\"OperationLogRetentionDays\": \"30\"}",
       [](const BaseBrainConfig& c) {
         return !c.Overrides.OperationLogRetentionDays && c.OperationLogRetentionDays() == 365;
       }},
      {"large byte limit", "{\"OperationLogTotalBytesLimit\": 10000000000}",
       [](const BaseBrainConfig& c) { return c.OperationLogTotalBytesLimit() == 10000000000ull; }},
      {"short watchdog raised", "{\"WatchDogTimeoutSec\": 5}",
       [](const BaseBrainConfig& c) { return c.WatchDogTimeoutSec() == 5 && c.EffectiveWatchDogTimeoutSec() == 10; }},
      {"zero watchdog stays off", "{\"WatchDogTimeoutSec\": 0}",
       [](const BaseBrainConfig& c) { return c.EffectiveWatchDogTimeoutSec() == 0; }},
      {"ignore read failure", "{\"IgnoreStorageReadFailure\": true}",
       [](const BaseBrainConfig& c) { return c.IgnoreStorageReadFailure(); }},
      {"not an object", "[1, 2]", [](const BaseBrainConfig& c) { return !c.Overrides.WatchDogTimeoutSec; }},
  };
  for (const OverrideRow& row : rows) EXPECT_TRUE(row.check(Read(row.text))) << row.name;
}

// Reading and writing differ on purpose here: a stored true takes effect in memory, but a config
// that is written out and read again comes back with the monitor off.
TEST(BaseBrainConfig, NetworkMonitorIsReadButWrittenAsFalse) {
  BaseBrainConfig config = Read("{\"NetworkMonitorEnabled\": true}");
  EXPECT_TRUE(config.NetworkMonitorEnabled());
  JSON::Value json;
  config.ToJson(json);
  EXPECT_FALSE(json.At(L"NetworkMonitorEnabled").AsBool());
}

TEST(BaseBrainConfig, RecordTextRoundTripAndClone) {
  auto value = Storage::CreateValue<BaseBrainConfig>();
  ASSERT_NE(value, nullptr);
  value->Overrides.WatchDogTimeoutSec = 42;
  value->Defaults.OperationLogRetentionDays = 7;
  const std::wstring key = L"BaseBrainConfig";
  // The key travels inside the text together with the value, and reading hands it back through the
  // second argument.
  const std::string text = Storage::WriteValueToText(*value, &key);
  std::wstring readKey;
  auto read = Storage::CastValue<BaseBrainConfig>(Storage::ReadValueFromText(text, &readKey));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(readKey, key);
  EXPECT_EQ(read->WatchDogTimeoutSec(), 42u);
  // The 7 was only a default, yet it survives because the text holds effective values. In the
  // record read back it is therefore an override, and the line between the two is lost.
  EXPECT_EQ(read->OperationLogRetentionDays(), 7u);

  auto clone = Storage::CloneValue<BaseBrainConfig>(value);
  ASSERT_NE(clone, nullptr);
  // Unlike the text form, a clone keeps overrides and defaults apart: 42 stays in Overrides and 7
  // in Defaults.
  EXPECT_EQ(clone->Overrides.WatchDogTimeoutSec, 42u);
  EXPECT_EQ(clone->Defaults.OperationLogRetentionDays, 7u);
}

// The index is the same for all interfaces, so in the test below only the name can tell them apart
// and the MTU shows which element was kept.
Network::NetInterface MakeInterface(const std::string& name, int mtu) {
  Network::NetInterface netInterface;
  netInterface.Name = name;
  netInterface.Index = 2;
  netInterface.MTU = mtu;
  return netInterface;
}

TEST(NetworkState, LaterElementOfTheSameNameWinsAndBadElementsAreSkipped) {
  JSON::Value array;
  array.MakeArray();
  for (const auto& netInterface : {MakeInterface("eth0", 1500), MakeInterface("lo", 65536), MakeInterface("eth0", 9000)}) {
    JSON::Value element;
    netInterface.ToJson(element);
    array.Append(std::move(element));
  }
  // A plain number among the objects must be skipped without making FromJson fail.
  JSON::Value notAnInterface;
  notAnInterface.SetInt32(5);
  array.Append(std::move(notAnInterface));
  Core::NetworkState state;
  EXPECT_TRUE(state.FromJson(array));
  // Four elements leave two entries: the second eth0 replaces the first, so its MTU is 9000
  // instead of 1500, and the number adds nothing.
  ASSERT_EQ(state.Interfaces.size(), 2u);
  EXPECT_EQ(state.Interfaces.at(L"eth0").MTU, 9000);
  EXPECT_EQ(state.Interfaces.at(L"lo").MTU, 65536);

  JSON::Value written;
  state.ToJson(written);
  ASSERT_TRUE(written.IsArray());
  EXPECT_EQ(written.Size(), 2u);
  Core::NetworkState again;
  EXPECT_TRUE(again.FromJson(written));
  EXPECT_EQ(again.Interfaces.at(L"eth0").MTU, 9000);
}

TEST(NetworkState, RegisteredAndEmptyStateWritesAnArray) {
  auto value = Storage::CreateValue<Core::NetworkState>();
  ASSERT_NE(value, nullptr);
  const std::wstring key = L"NetworkState";
  const std::string text = Storage::WriteValueToText(*value, &key);
  // An exact text match, so it also depends on the writer putting no spaces around the colon. An
  // empty state must give an empty array, not null or a missing value.
  EXPECT_NE(text.find("\"value\":[]"), std::string::npos) << text;
  // Reading takes no type from the caller, so a result here needs the type to be registered.
  EXPECT_NE(Storage::ReadValueFromText(text), nullptr);
}

}  // namespace
