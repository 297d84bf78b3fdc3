// The stored connection information and device version: JSON in, fields,
// JSON out, and their registration with the key storage.

#include <gtest/gtest.h>

#include "JsonTestUtil.h"
#include "storage/TypedValue.h"
#include "vastrel_core/json/DeviceRecords.h"

namespace {

namespace vc = Vastrel::Core;
using msg_test::Canonical;
using msg_test::Json;
using msg_test::Utf8;

// The nine address and port members as JSON text without braces, since Merge adds them before
// parsing. The two secure flags are left out: a new record writes them true and reading {} makes
// them false, so no single default fits both.
const std::wstring kConnectionDefaults =
    L"\"SelfIpAddr1\":\"\",\"SelfIpAddr2\":\"\",\"SelfRtpPort\":0,\"ServerIpAddrA1\":\"\",\"ServerIpAddrA2\":\"\","
    L"\"ServerTcpPortA\":0,\"ServerIpAddrB1\":\"\",\"ServerIpAddrB2\":\"\",\"ServerTcpPortB\":0";

TEST(ConnectionInfo, NewRecordAndReadDefaultsDiffer) {
  JSON::Value fresh;
  vc::ToJson(vc::ConnectionInfo(), fresh);
  EXPECT_EQ(Canonical(fresh),
            Canonical(L"{" + kConnectionDefaults + L",\"ServerSecureTcpA\":true,\"ServerSecureTcpB\":true}"));

  struct Row {
    const char* name;
    const wchar_t* in;
    std::wstring out;  // own keys over the defaults
  };
  // 65535, the top of the 16-bit range, is kept, while 70000 and -1 lie outside it and "5004" is
  // text, so those three read 0 and the read still succeeds. The number 1 reads as a true flag.
  const Row rows[] = {
      {"empty object: secure flags false", L"{}", L"\"ServerSecureTcpA\":false,\"ServerSecureTcpB\":false"},
      {"every key", L"{\"SelfIpAddr1\":\"10.0.0.5\",\"SelfIpAddr2\":\"10.0.1.5\",\"SelfRtpPort\":5004,"
                    L"\"ServerIpAddrA1\":\"a1\",\"ServerIpAddrA2\":\"a2\",\"ServerTcpPortA\":15355,"
                    L"\"ServerIpAddrB1\":\"b1\",\"ServerIpAddrB2\":\"b2\",\"ServerTcpPortB\":65535,"
                    L"\"ServerSecureTcpA\":true,\"ServerSecureTcpB\":1}",
       L"\"SelfIpAddr1\":\"10.0.0.5\",\"SelfIpAddr2\":\"10.0.1.5\",\"SelfRtpPort\":5004,\"ServerIpAddrA1\":\"a1\","
       L"\"ServerIpAddrA2\":\"a2\",\"ServerTcpPortA\":15355,\"ServerIpAddrB1\":\"b1\",\"ServerIpAddrB2\":\"b2\","
       L"\"ServerTcpPortB\":65535,\"ServerSecureTcpA\":true,\"ServerSecureTcpB\":true"},
      {"ports that do not fit or are text read 0", L"{\"SelfRtpPort\":70000,\"ServerTcpPortA\":\"5004\","
                                                   L"\"ServerTcpPortB\":-1}",
       L"\"ServerSecureTcpA\":false,\"ServerSecureTcpB\":false"},
  };
  for (const Row& row : rows) {
    // The flags of a new record start true, so false in the first row proves that the read sets a
    // missing flag and does not leave it alone.
    vc::ConnectionInfo info;
    EXPECT_TRUE(vc::FromJson(info, Json(row.in))) << row.name;
    JSON::Value out;
    vc::ToJson(info, out);
    // A row lists only what differs from the defaults; the ports row names just the flags, so its
    // ports must come out 0.
    EXPECT_EQ(Canonical(out), Canonical(msg_test::Merge(kConnectionDefaults, row.out)))
        << row.name;
  }
}

TEST(DeviceVersion, JsonInFieldsJsonOut) {
  // The fields start non-empty so that the test can see the read clear those whose keys are
  // missing.
  vc::DeviceVersion version{L"v", L"d", L"h", L"f"};
  EXPECT_TRUE(vc::FromJson(version, Json(L"{\"BuildDate\":\"2024-01-02\"}")));
  EXPECT_EQ(Utf8(version.buildDate), "2024-01-02");
  EXPECT_TRUE(version.buildVersion.empty() && version.hwFirmware.empty() && version.fpFirmware.empty());
  JSON::Value out;
  vc::ToJson(version, out);
  EXPECT_EQ(Canonical(out), Canonical(L"{\"BuildVersion\":\"\",\"BuildDate\":\"2024-01-02\",\"HwFirmware\":\"\","
                                      L"\"FpFirmware\":\"\"}"));
}

TEST(DeviceRecords, RegisteredByTypeId) {
  auto connection = Storage::CreateValue<vc::ConnectionInfo>();
  ASSERT_TRUE(connection);
  EXPECT_EQ(Utf8(connection->GetTypeId()), "VtlConnectionInfo");
  EXPECT_TRUE(connection->Record().serverSecureTcpA);
  auto version = Storage::CreateValue<vc::DeviceVersion>();
  ASSERT_TRUE(version);
  EXPECT_EQ(Utf8(version->GetTypeId()), "DeviceVersion");

  // The "type" text selects the record class. Here the missing flag reads false, while the value
  // created above holds true.
  auto read = Storage::CastValue<vc::ConnectionInfo>(Storage::ReadValueFromJson(
      Json(L"{\"type\":\"VtlConnectionInfo\",\"key\":\"c\",\"value\":{\"SelfRtpPort\":5006}}")));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Record().selfRtpPort, 5006);
  EXPECT_FALSE(read->Record().serverSecureTcpB);
}

}  // namespace
