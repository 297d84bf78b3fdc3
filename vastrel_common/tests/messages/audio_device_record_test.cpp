// The stored "AudioDevice" record: registered under its type id, read and
// written in the device reference's own JSON form.

#include <gtest/gtest.h>

#include "JsonTestUtil.h"
#include "storage/TypedValue.h"
#include "vastrel_common/json/AudioDeviceRecord.h"

namespace {

using msg_test::Canonical;
using msg_test::Json;
using msg_test::Utf8;

TEST(AudioDeviceRecord, NewValueIsADefaultReference) {
  auto value = Storage::CreateValue<media::AudioDeviceRef>();
  // ASSERT rather than EXPECT, because the lines below go through this pointer.
  ASSERT_TRUE(value);
  EXPECT_EQ(Utf8(value->GetTypeId()), "AudioDevice");
  EXPECT_EQ(value->Record(), media::AudioDeviceRef());
  JSON::Value out;
  value->ToJson(out);
  // A default reference writes all three keys, with its enums as names and not as numbers.
  EXPECT_EQ(Canonical(out), Canonical(L"{\"Name\":\"\",\"Type\":\"Undefined\",\"DriverType\":\"Platform\"}"));
}

TEST(AudioDeviceRecord, StoredTextReadsIntoTheReference) {
  struct Row {
    const wchar_t* value;
    const wchar_t* name;
    media::AudioDeviceType type;
    media::AudioDriverType driver;
  };
  // Reading is lenient. A missing DriverType gives Platform, and unknown names such as "sideways"
  // or "nowhere" fall back to Undefined and Platform without failing the read. A missing Name
  // leaves the text empty.
  const Row rows[] = {
      {L"{\"Name\":\"USB Audio\",\"Type\":\"Capture\",\"DriverType\":\"ASIO\"}", L"USB Audio",
       media::AudioDeviceType::Capture, media::AudioDriverType::ASIO},
      {L"{\"Name\":\"out\",\"Type\":\"Playback\"}", L"out", media::AudioDeviceType::Playback,
       media::AudioDriverType::Platform},
      {L"{\"Type\":\"sideways\",\"DriverType\":\"nowhere\"}", L"", media::AudioDeviceType::Undefined,
       media::AudioDriverType::Platform},
  };
  for (const Row& row : rows) {
    std::wstring key;
    // The stored form wraps the value: "type" selects the registered record type, "key" comes back
    // through the second argument, and "value" is the reference's own JSON.
    auto read = Storage::ReadValueFromJson(
        Json(std::wstring(L"{\"type\":\"AudioDevice\",\"key\":\"dev\",\"value\":") + row.value + L"}"), &key);
    auto typed = Storage::CastValue<media::AudioDeviceRef>(read);
    // An unreadable record or one of another type must stop here, before Record() is used.
    ASSERT_TRUE(typed) << Utf8(row.value);
    EXPECT_EQ(Utf8(key), "dev");
    EXPECT_EQ(typed->Record().name, row.name) << Utf8(row.value);
    EXPECT_EQ(typed->Record().type, row.type) << Utf8(row.value);
    EXPECT_EQ(typed->Record().driverType, row.driver) << Utf8(row.value);
  }
}

}  // namespace
