#pragma once
// Helpers of the query tests: a database per test, times and JSON texts.

#include <gtest/gtest.h>

#include <string>

#include "EventStoreDatabase.h"
#include "core/DateTime.h"
#include "core/TextConv.h"
#include "json/JsonUtf8Writer.h"

namespace DbServiceTest {

// year-month-day hour:minute:second
inline UnpackedValue At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  UnpackedValue value;
  value.year = static_cast<uint16_t>(year);
  value.month = static_cast<uint16_t>(month);
  value.day = static_cast<uint16_t>(day);
  value.hour = static_cast<uint16_t>(hour);
  value.minute = static_cast<uint16_t>(minute);
  value.second = static_cast<uint16_t>(second);
  return value;
}

// The reply text that `write` makes.
template <class Writer>
std::string JsonText(Writer&& write) {
  JSON::Utf8Writer writer;
  write(writer);
  return writer.TakeText();
}

class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db_.Ready()) << db_.Error();
    session_ = db_.OpenSession();
  }
  void Load(const std::string& sql) { ASSERT_TRUE(db_.Exec(sql)) << db_.Error(); }

  EventStoreDatabase db_;
  std::unique_ptr<soci::session> session_;
};

}  // namespace DbServiceTest
