// The "Config" record: its JSON form both ways with the three sets of
// defaults, the legacy address key, the registration under its type id, and
// the connection string, whose parts are percent-encoded so that no value
// can end its part or add options.

#include <gtest/gtest.h>

#include <string>

#include "core/TextConv.h"
#include "db_service/core/Config.h"
#include "json/JsonArrayReaders.h"
#include "json/JsonParser.h"
#include "json/JsonValue.h"
#include "storage/RecordFieldTypes.h"
#include "storage/StorageValue.h"

namespace {

using DbService::Config;

// A text that does not parse is recorded as a failure with the text printed, but the test goes on
// with whatever `value` holds, so a first failure here explains the ones that follow it.
JSON::Value Parse(const std::string& text) {
  JSON::Value value;
  EXPECT_TRUE(JSON::ParseUtf8(text, value)) << text;
  return value;
}

// Goes through Write and ToText, so the comparisons are of exact text: the expected strings have
// to list the members in alphabetical order and without blanks, as the output does.
std::string Written(const Config& config) {
  JSON::Value json;
  config.Write(json);
  return cmn::WideToUtf8(json.ToText());
}

TEST(DbsvcConfig, FreshRecordDefaults) {
  const Config config;
  // The defaults of a record that was just constructed. The database port is 5432 here while the
  // REST port is 0 and both addresses are empty; the next test shows the fuller set that is used
  // when a record is written for the first time.
  EXPECT_EQ(Written(config),
            "{\"DatabaseParameters\":{\"Address\":\"\",\"ConnectTimeoutSec\":5,\"DatabaseName\":\"\",\"Password\":\"\",\"Port\":5432,"
            "\"Username\":\"\"},\"RestServerAddresses\":[],\"RestServerPort\":0,\"SecuredRestServer\":false,"
            "\"SystemLogConfig\":{\"RowsLimit\":100000}}");
}

TEST(DbsvcConfig, WrittenWhenNoneDefaults) {
  Config config;
  // Fills in the local addresses, the REST port 9990 and the user name, but leaves the database
  // name empty. It also overwrites values that are already set: the ConnectTimeout test calls it
  // on a time-out of 0 and gets 5.
  DbService::ApplyWrittenWhenNoneDefaults(config);
  EXPECT_EQ(config.RestServerAddresses, std::vector<std::wstring>{L"127.0.0.1"});
  EXPECT_EQ(config.RestServerPort, 9990);
  EXPECT_FALSE(config.SecuredRestServer);
  EXPECT_EQ(config.DatabaseParameters.Address, L"127.0.0.1");
  EXPECT_EQ(config.DatabaseParameters.Port, 5432);
  EXPECT_EQ(config.DatabaseParameters.DatabaseName, L"");
  EXPECT_EQ(config.DatabaseParameters.Username, L"postgres");
  EXPECT_EQ(config.SystemLogConfig.RowsLimit, 100000);
}

// Each row reads a record into a fresh one and writes it back.
TEST(DbsvcConfig, ReadingTable) {
  struct Row {
    const char* what;
    const char* json;
    bool readable;
    const char* written;  // when readable
  };
  // A missing group and an empty one differ. Without "DatabaseParameters" the port stays at the
  // fresh 5432, as in the legacy row, but with the group present and "Port" missing or unusable it
  // reads as 0, while the time-out keeps its 5 and the rows limit its 100000. A number beyond 16
  // bits also gives 0 and is not cut down: 70000 does not become 70000 - 65536 = 4464. Of the
  // wrong types, only a bad address list makes the record unreadable.
  const Row rows[] = {
      {"every key", R"({"SecuredRestServer":true,"RestServerAddresses":["10.0.0.1","10.0.0.2","10.0.0.3"],
         "RestServerPort":8443,"DatabaseParameters":{"Address":"db","Port":6000,"DatabaseName":"ev",
         "Username":"u","Password":"p","ConnectTimeoutSec":30},"SystemLogConfig":{"RowsLimit":7}})",
       true,
       R"({"DatabaseParameters":{"Address":"db","ConnectTimeoutSec":30,"DatabaseName":"ev","Password":"p","Port":6000,"Username":"u"},)"
       R"("RestServerAddresses":["10.0.0.1","10.0.0.2","10.0.0.3"],"RestServerPort":8443,"SecuredRestServer":true,)"
       R"("SystemLogConfig":{"RowsLimit":7}})"},
      {"legacy single address", R"({"RestServerIp":"127.0.0.5"})", true,
       R"({"DatabaseParameters":{"Address":"","ConnectTimeoutSec":5,"DatabaseName":"","Password":"","Port":5432,"Username":""},)"
       R"("RestServerAddresses":["127.0.0.5"],"RestServerPort":0,"SecuredRestServer":false,)"
       R"("SystemLogConfig":{"RowsLimit":100000}})"},
      {"port too large and port as text, empty groups",
       R"({"RestServerAddresses":[],"RestServerPort":70000,"DatabaseParameters":{},"SystemLogConfig":{}})", true,
       R"({"DatabaseParameters":{"Address":"","ConnectTimeoutSec":5,"DatabaseName":"","Password":"","Port":0,"Username":""},)"
       R"("RestServerAddresses":[],"RestServerPort":0,"SecuredRestServer":false,)"
       R"("SystemLogConfig":{"RowsLimit":100000}})"},
      {"values of the wrong type",
       R"({"RestServerAddresses":["a"],"RestServerPort":"9990","SecuredRestServer":"yes",
          "DatabaseParameters":{"Address":1,"Port":-1,"Password":false,"ConnectTimeoutSec":"x"},"SystemLogConfig":{"RowsLimit":"x"}})",
       true,
       R"({"DatabaseParameters":{"Address":"","ConnectTimeoutSec":5,"DatabaseName":"","Password":"","Port":0,"Username":""},)"
       R"("RestServerAddresses":["a"],"RestServerPort":0,"SecuredRestServer":false,)"
       R"("SystemLogConfig":{"RowsLimit":100000}})"},
      {"no address key", R"({"RestServerPort":9990})", false, nullptr},
      {"address array of numbers", R"({"RestServerAddresses":[1,2]})", false, nullptr},
      {"address not an array", R"({"RestServerAddresses":"127.0.0.1"})", false, nullptr},
  };
  for (const Row& row : rows) {
    // A fresh record for each row, so that a member the JSON leaves out shows its default and not
    // the value of the row before.
    Config config;
    const bool readable = config.Read(Parse(row.json));
    EXPECT_EQ(readable, row.readable) << row.what;
    // The unreadable rows carry a null `written`. Should one of them turn out readable, the line
    // above reports it and this check keeps the null pointer out of the string comparison.
    if (readable && row.written) {
      EXPECT_EQ(Written(config), row.written) << row.what;
    }
  }
}

// The legacy key fails in another way than "RestServerAddresses" does: a wrong type there makes
// Read return false, while a number under "RestServerIp" lets JSON::Exception out of Read. A
// caller has to be ready for both.
TEST(DbsvcConfig, LegacyAddressThatIsNoTextIsAnAccessError) {
  Config config;
  EXPECT_THROW(config.Read(Parse(R"({"RestServerIp":5})")), JSON::Exception);
}

TEST(DbsvcConfig, NegativeRowsLimitIsWrittenUnsignedAndReadBackAsTheDefault) {
  Config config;
  config.RestServerAddresses = {L"127.0.0.1"};
  config.SystemLogConfig.RowsLimit = -1;
  const std::string written = Written(config);
  // -1 is written as 2^32 - 1 = 4294967295. Read does not accept that number for the field and
  // leaves the default, so a negative limit does not survive being stored and loaded again.
  EXPECT_NE(written.find("\"RowsLimit\":4294967295"), std::string::npos) << written;
  Config again;
  ASSERT_TRUE(again.Read(Parse(written)));
  EXPECT_EQ(again.SystemLogConfig.RowsLimit, 100000);
}

// An edit of the stored record is taken as the service wrote it, and
// refused where a field cannot hold what it is given.
TEST(DbsvcConfig, AnEditOfWhatAFieldCannotHoldIsRefused) {
  struct Row {
    const char* value;
    const wchar_t* refusal;  // empty: taken
  };
  // The number after "it reads as" is what the field gives back when it is written: 0 for both
  // ports, and for the limit the unsigned form of -1 from the test above. Members the record
  // leaves out are no reason for a refusal, nor is the legacy key, although the written form has
  // no "RestServerIp". Nested fields are named by their path, as in "DatabaseParameters.Port".
  const Row rows[] = {
      {R"({"RestServerAddresses":["127.0.0.1"],"RestServerPort":9990,"SecuredRestServer":false,)"
       R"("DatabaseParameters":{"Address":"127.0.0.1","ConnectTimeoutSec":5,"DatabaseName":"","Password":"",)"
       R"("Port":5432,"Username":"postgres"},"SystemLogConfig":{"RowsLimit":100000}})",
       L""},
      {R"({"RestServerIp":"10.0.0.1","RestServerPort":80})", L""},
      {R"({"RestServerAddresses":[],"RestServerPort":70000})",
       L"field \"RestServerPort\" is 70000, which it cannot hold (it reads as 0)"},
      {R"({"RestServerAddresses":[],"DatabaseParameters":{"Port":-1}})",
       L"field \"DatabaseParameters.Port\" is -1, which it cannot hold (it reads as 0)"},
      {R"({"RestServerAddresses":[],"SystemLogConfig":{"RowsLimit":-1}})",
       L"field \"SystemLogConfig.RowsLimit\" is -1, which it cannot hold (it reads as 4294967295)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    // The stored form wraps the fields in "type", "key" and "value". ReadValueFromJson is given no
    // class, so it has to find Config by the "type" text.
    const JSON::Value record = Parse(std::string(R"({"type":"Config","key":"Config","value":)") + row.value + "}");
    const std::shared_ptr<Storage::ValueBase> read = Storage::ReadValueFromJson(record);
    // Stops the test here, because the next line dereferences the pointer.
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Storage::FindRefusedFieldOfRecord(record, *read), row.refusal);
  }
}

TEST(DbsvcConfig, RegisteredUnderItsTypeId) {
  auto value = Storage::CreateValue<Config>();
  ASSERT_NE(value, nullptr);
  // This is the same text that stored records carry in their "type" member. Changing it on one
  // side alone would leave those records without a class to read them.
  EXPECT_EQ(value->GetTypeId(), L"Config");
  EXPECT_EQ(value->DatabaseParameters.Port, 5432);
  EXPECT_TRUE(value->RestServerAddresses.empty());
}

TEST(DbsvcConfig, ConnectionStringEncodesEveryPart) {
  struct Row {
    const wchar_t* address;
    uint16_t port;
    const wchar_t* database;
    const wchar_t* user;
    const wchar_t* password;
    std::wstring expected;
  };
  // What the default connect time-out of 5 s adds (the ConnectTimeout test).
  const std::wstring bounds = L"&connect_timeout=5&keepalives=1"
                              L"&keepalives_idle=5&keepalives_interval=5&keepalives_count=3&tcp_user_timeout=20000";
  // The empty row shows that "user=" and "password=" are written even without a value, and that an
  // empty database name leaves "/?" behind the port. In the last row the blank becomes %20 and not
  // a plus sign, the accented letter U+00E9 is encoded as its two UTF-8 bytes, %C3%A9, and the
  // unreserved characters ~-._ stay as they are.
  const Row rows[] = {
      {L"127.0.0.1", 5432, L"events", L"postgres", L"pw", L"postgresql://127.0.0.1:5432/events?user=postgres&password=pw" + bounds},
      {L"127.0.0.1", 5432, L"", L"", L"", L"postgresql://127.0.0.1:5432/?user=&password=" + bounds},
      // An ampersand or an at sign cannot add options or a host.
      {L"db.local", 6543, L"ev", L"a@b", L"p&sslmode=disable", 
       L"postgresql://db.local:6543/ev?user=a%40b&password=p%26sslmode%3Ddisable" + bounds},
      {L"h/x?y", 1, L"d b", L"u:1", L"\u00e9~-._", L"postgresql://h%2Fx%3Fy:1/d%20b?user=u%3A1&password=%C3%A9~-._" + bounds},
  };
  for (const Row& row : rows) {
    Config config;
    config.DatabaseParameters.Address = row.address;
    config.DatabaseParameters.Port = row.port;
    config.DatabaseParameters.DatabaseName = row.database;
    config.DatabaseParameters.Username = row.user;
    config.DatabaseParameters.Password = row.password;
    EXPECT_EQ(config.GetConnectionString(), row.expected);
  }
}

TEST(DbsvcConfig, ConnectTimeout) {
  // The time-out reaches libpq as its connect_timeout, and bounds a running
  // query: the database's statement_timeout of 12 times it (set once the
  // session is open, not in the connection string), keep-alive probes
  // every time-out, a TCP user time-out of four; the service itself cuts a
  // query off one time-out after the database's. 0 leaves libpq's own wait
  // without end and bounds no query.
  Config config;
  config.DatabaseParameters.Address = L"db";
  // Worked for 12 s: the TCP user time-out is 4 * 12 * 1000 = 48000 ms, the statement time-out 12
  // * 12 * 1000 = 144000 ms, and the service's own bound one time-out more, 144000 + 12000 =
  // 156000 ms. The service's bound has to be the later one, so that the database gets to end the
  // query first.
  config.DatabaseParameters.ConnectTimeoutSec = 12;
  EXPECT_EQ(config.GetConnectionString(),
            L"postgresql://db:5432/?user=&password=&connect_timeout=12"
            L"&keepalives=1&keepalives_idle=12&keepalives_interval=12&keepalives_count=3&tcp_user_timeout=48000");
  EXPECT_EQ(config.DatabaseParameters.StatementTimeoutMs(), 144000);
  EXPECT_EQ(config.DatabaseParameters.QueryBoundMs(), 156000);
  // PostgreSQL's largest time-out, an int of milliseconds, caps them.
  config.DatabaseParameters.ConnectTimeoutSec = 2000000000;
  // 2000000000 s times 12000 is far beyond 32 bits, so this checks that the result is held at 2^31
  // - 1 and does not wrap to a small or negative time-out. The TCP user time-out, four times the
  // value, meets the same cap.
  EXPECT_EQ(config.DatabaseParameters.StatementTimeoutMs(), 2147483647);
  EXPECT_NE(config.GetConnectionString().find(L"&tcp_user_timeout=2147483647"), std::wstring::npos);
  config.DatabaseParameters.ConnectTimeoutSec = 0;
  // With 0 the keep-alive options and the TCP user time-out go as well as connect_timeout, so the
  // string ends with the password.
  EXPECT_EQ(config.GetConnectionString(), L"postgresql://db:5432/?user=&password=");
  EXPECT_EQ(config.DatabaseParameters.StatementTimeoutMs(), 0);
  EXPECT_EQ(config.DatabaseParameters.QueryBoundMs(), 0);
  // Read as written, and present in every record written.
  Config read;
  // A 0 in the record is a setting of its own and is kept; the default of 5 stands in when the
  // member is missing or is no number.
  ASSERT_TRUE(read.Read(Parse(R"({"RestServerAddresses":[],"DatabaseParameters":{"ConnectTimeoutSec":0}})")));
  EXPECT_EQ(read.DatabaseParameters.ConnectTimeoutSec, 0);
  DbService::ApplyWrittenWhenNoneDefaults(read);
  EXPECT_EQ(read.DatabaseParameters.ConnectTimeoutSec, 5);
}

TEST(JsonArrayReaders, StringAndRecordArrays) {
  // The list starts with an element to show that the reader replaces the contents and does not
  // append to them.
  std::vector<std::wstring> texts{L"old"};
  EXPECT_TRUE(JSON::ReadStringArray(Parse(R"(["a","b"])"), texts));
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"a", L"b"}));
  // Reading stops at the first element that is no text: "a" was already taken, and "b" is never
  // reached. A caller that must keep its old list on failure has to read into another one.
  EXPECT_FALSE(JSON::ReadStringArray(Parse(R"(["a",1,"b"])"), texts));
  EXPECT_EQ(texts, std::vector<std::wstring>{L"a"});
  EXPECT_FALSE(JSON::ReadStringArray(Parse(R"(5)"), texts));
  EXPECT_TRUE(texts.empty());

  struct Rec {
    // Marks a record that the reader function has not filled, which the check after the failing
    // array relies on.
    int value = -1;
  };
  // Returns false before touching `rec`, so a refused element leaves the record as it was
  // constructed.
  auto reader = [](Rec& rec, const JSON::Value& element) {
    if (!element.IsInteger()) return false;
    rec.value = element.AsInt32();
    return true;
  };
  std::vector<Rec> records;
  EXPECT_TRUE(JSON::ReadRecordArray(Parse("[1,2]"), records, reader));
  ASSERT_EQ(records.size(), 2u);
  // The record is added before the reader function runs on it. For [3,"x",4] the list therefore
  // ends as 3 and an unfilled -1, and 4 is not read; ReadStringArray, in contrast, drops the
  // element that failed.
  EXPECT_FALSE(JSON::ReadRecordArray(Parse(R"([3,"x",4])"), records, reader));
  ASSERT_EQ(records.size(), 2u);  // the failing element stays
  EXPECT_EQ(records[0].value, 3);
  EXPECT_EQ(records[1].value, -1);
  // Something that is no array empties the list as well, so the two records of the call before are
  // gone.
  EXPECT_FALSE(JSON::ReadRecordArray(Parse("{}"), records, reader));
  EXPECT_TRUE(records.empty());
}

}  // namespace
