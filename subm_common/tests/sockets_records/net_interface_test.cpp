/*
 * Checks how network interface records are read from text and JSON and written back. Hardware
 * addresses and name tables come first, then whole interfaces with their address lists, then
 * single addresses. Much of the weight is on failed or partial input: which fields fall back to a
 * default, which keep what was read before the failure, and which elements stay in the list. The
 * JSON inputs go through the real parser, so most cases start from text as a sender would write
 * it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/JsonParser.h"
#include "json/JsonValue.h"
#include "sockets/NetInterface.h"

namespace {

using Network::EthernetAddress;
using Network::NetAddress;
using Network::NetInterface;

// Both texts have to be valid addresses, since make_address throws otherwise; an IPv6 address,
// which has no broadcast, passes "::".
NetAddress MakeAddress(const char* ip, const char* broadcast, int family, int scope, uint32_t flags, uint8_t prefix) {
  NetAddress a;
  a.Address = boost::asio::ip::make_address(ip);
  a.Broadcast = boost::asio::ip::make_address(broadcast);
  a.Family = family;
  a.Scope = scope;
  a.Flags = flags;
  a.PrefixLength = prefix;
  return a;
}

JSON::Value ParseText(const std::wstring& text) {
  JSON::Value value;
  // A non-fatal check, because gtest's fatal ones only compile in functions returning void. After
  // a parse error the value is still returned and the caller's own checks go on.
  EXPECT_TRUE(JSON::Parse(text, value)) << text;
  return value;
}

TEST(EthernetAddress, ParseTable) {
  struct Row {
    const char* text;
    bool ok;
    std::array<uint8_t, 6> bytes;
  };
  // One or two hex digits make a group, so "A" reads as 0x0a. Either separator is accepted, but
  // the first one used must be kept throughout, and nothing may come before or after the six
  // groups.
  const Row rows[] = {
      {"aa-bb-cc-dd-ee-ff", true, {0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}},
      {"00:1a:2b:3c:4d:5e", true, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}},
      {"A:b:C:d:E:f", true, {0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f}},
      {"aa:bb-cc:dd:ee:ff", false, {}},   // mixed separators
      {"aa:bb:cc:dd:ee", false, {}},      // five groups
      {"aa:bb:cc:dd:ee:ff:", false, {}},  // a trailing character
      {"aa:bb:cc:dd:ee:fff", false, {}},  // three digits
      {"aaa:bb:cc:dd:ee:ff", false, {}},
      {"aa::bb:cc:dd:ee", false, {}},
      {"gg:bb:cc:dd:ee:ff", false, {}},
      {" aa:bb:cc:dd:ee:ff", false, {}},
      {"aa.bb.cc.dd.ee.ff", false, {}},
      {"", false, {}},
  };
  for (const Row& row : rows) {
    EthernetAddress address;
    // Starts from non-zero bytes so that a rejected text is seen to clear the address; leaving the
    // old bytes in place would fail the next comparison.
    address.bytes = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(address.Parse(row.text), row.ok) << row.text;
    EXPECT_EQ(address.bytes, row.bytes) << row.text;
  }
}

TEST(EthernetAddress, TextForm) {
  EthernetAddress address;
  address.bytes = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
  EXPECT_EQ(address.ToString(':'), "00:1a:2b:3c:4d:5e");
  EXPECT_EQ(address.ToString('-'), "00-1a-2b-3c-4d-5e");
  address.bytes.fill(0x11);
  // Without an argument the separator is ':'.
  EXPECT_EQ(address.ToString(), "11:11:11:11:11:11");
  address.Clear();
  EXPECT_EQ(address.ToString(), "00:00:00:00:00:00");
}

TEST(NetInterface, NameTables) {
  EXPECT_EQ(Network::AddressFamilyNames().GetName(Network::kAddressFamilyV6), L"V6");
  EXPECT_EQ(Network::AddressScopeNames().GetValue(L"Global"), Network::kAddressScopeGlobal);
  EXPECT_EQ(Network::InterfaceStateNames().GetName(Network::kInterfaceStateNoCarrier), L"NoCarrier");
  // The two directions fail differently: an unknown value gives an empty name, an unknown name
  // gives 0.
  EXPECT_EQ(Network::InterfaceTypeNames().GetName(static_cast<Network::InterfaceType>(7)), L"");
  EXPECT_EQ(Network::InterfaceTypeNames().GetValue(L"Token ring"), 0);
}

TEST(NetInterface, JsonRoundTripThroughText) {
  NetInterface in;
  in.Index = 3;
  in.Name = "eth0 \xC3\xA9";  // UTF-8 survives the wide text of the JSON form
  in.Type = Network::kInterfaceTypeEthernet;
  in.Flags = 0x1043;
  in.State = Network::kInterfaceStateRunning;
  in.MTU = 1500;
  ASSERT_TRUE(in.EthernetAddress.Parse("00:1a:2b:3c:4d:5e"));
  ASSERT_TRUE(in.BroadbandAddress.Parse("ff:ff:ff:ff:ff:ff"));
  const NetAddress v4 = MakeAddress("192.168.1.7", "192.168.1.255", Network::kAddressFamilyV4,
                                    Network::kAddressScopeGlobal, 0x80, 24);
  const NetAddress v6 =
      MakeAddress("fe80::1a2b:3cff:fe4d:5e", "::", Network::kAddressFamilyV6, Network::kAddressScopeLink, 0, 64);
  // The map is keyed by the address's own text, without the prefix length, and the lookups after
  // the round trip rely on the reader building the same keys.
  in.Addresses.emplace(v4.ToString(), v4);
  in.Addresses.emplace(v6.ToString(), v6);

  JSON::Value json;
  in.ToJson(json);
  // Type and State are written as names, not numbers, so they depend on the name tables in both
  // directions.
  EXPECT_EQ(json.At(L"Type").AsWString(), L"Ethernet");
  EXPECT_EQ(json.At(L"State").AsWString(), L"Running");
  EXPECT_EQ(json.At(L"EthernetAddress").AsWString(), L"00:1a:2b:3c:4d:5e");
  EXPECT_EQ(json.At(L"Addresses").Size(), 2u);

  NetInterface out;
  // Goes through text and the parser instead of handing over the tree, so that escaping, number
  // formatting and the non-ASCII name are covered too.
  ASSERT_TRUE(out.FromJson(ParseText(json.ToText())));
  EXPECT_EQ(out.Index, in.Index);
  EXPECT_EQ(out.Name, in.Name);
  EXPECT_EQ(out.Type, in.Type);
  EXPECT_EQ(out.Flags, in.Flags);
  EXPECT_EQ(out.State, in.State);
  EXPECT_EQ(out.MTU, in.MTU);
  EXPECT_EQ(out.EthernetAddress, in.EthernetAddress);
  EXPECT_EQ(out.BroadbandAddress, in.BroadbandAddress);
  ASSERT_EQ(out.Addresses.size(), 2u);
  EXPECT_EQ(out.Addresses.at("192.168.1.7"), v4);
  EXPECT_EQ(out.Addresses.at("fe80::1a2b:3cff:fe4d:5e"), v6);
}

TEST(NetInterface, MissingMembersTakeTheirDefaults) {
  NetInterface out;
  // Set beforehand to show that a missing member overwrites the old value with its default; -1
  // below proves that 9 did not survive.
  out.Index = 9;
  // "Addresses" is the one member that has to be there; the read fails without it.
  ASSERT_TRUE(out.FromJson(ParseText(L"{\"Addresses\":[]}")));
  EXPECT_EQ(out.Index, -1);
  EXPECT_EQ(out.Name, "");
  EXPECT_EQ(out.Type, -1);
  EXPECT_EQ(out.State, -1);
  EXPECT_EQ(out.MTU, 0);
  EXPECT_EQ(out.EthernetAddress, EthernetAddress());
  EXPECT_TRUE(out.Addresses.empty());
}

TEST(NetInterface, ReadEdgeCases) {
  struct Row {
    const wchar_t* text;
    bool ok;
    int type;
    int state;
    const char* ethernet;
    size_t addresses;
  };
  // For type and state, -1 means that the member was absent, while a name that the table does not
  // hold, such as "Token ring", gives 0. A malformed hardware address only leaves zeros and does
  // not fail the read. Trouble in "Addresses" does fail it, but what was read earlier stays: the
  // fourth row keeps type 1, and the "bogus" row ends with two addresses, the unreadable one
  // included.
  const Row rows[] = {
      {LR"({"Type":"Token ring","State":"Sleeping","Addresses":[]})", true, 0, 0, "00:00:00:00:00:00", 0},
      {LR"({"Type":"Loopback","EthernetAddress":"aa:bb-cc:dd:ee:ff","Addresses":[]})", true, 0, -1,
       "00:00:00:00:00:00", 0},
      {LR"({"EthernetAddress":"aa-bb-cc-dd-ee-ff","Addresses":[]})", true, -1, -1, "aa:bb:cc:dd:ee:ff", 0},
      {LR"({"Type":"Ethernet"})", false, 1, -1, "00:00:00:00:00:00", 0},             // no "Addresses"
      {LR"({"Addresses":{}})", false, -1, -1, "00:00:00:00:00:00", 0},               // not an array
      {LR"({"Addresses":[{"IP":"10.0.0.1","Broadcast":"10.0.0.255"},{"IP":"bogus","Broadcast":"1.2.3.4"}]})", false,
       -1, -1, "00:00:00:00:00:00", 2},
      {LR"({"Addresses":[{"IP":"10.0.0.1","Broadcast":"10.0.0.255"},{"IP":"10.0.0.1","Broadcast":"10.0.0.3"}]})", true,
       -1, -1, "00:00:00:00:00:00", 1},  // the same text twice: the later one stays
  };
  for (const Row& row : rows) {
    NetInterface out;
    EXPECT_EQ(out.FromJson(ParseText(row.text)), row.ok) << row.text;
    EXPECT_EQ(out.Type, row.type) << row.text;
    EXPECT_EQ(out.State, row.state) << row.text;
    EXPECT_EQ(out.EthernetAddress.ToString(), row.ethernet) << row.text;
    EXPECT_EQ(out.Addresses.size(), row.addresses) << row.text;
  }
  NetInterface twice;
  // Index 6 is the row with the repeated IP; rows inserted before it shift this index.
  ASSERT_TRUE(twice.FromJson(ParseText(rows[6].text)));
  EXPECT_EQ(twice.Addresses.at("10.0.0.1").Broadcast.to_string(), "10.0.0.3");
}

TEST(NetInterface, ValuesOutsideTheTablesAreWrittenAsEmptyNames) {
  NetInterface in;
  // 42 and 17 have no name, so the round trip loses them: they are written as "" and read back as
  // 0. An empty name that is present differs from a missing member, which would give -1.
  in.Type = 42;
  in.State = 17;
  JSON::Value json;
  in.ToJson(json);
  EXPECT_EQ(json.At(L"Type").AsWString(), L"");
  EXPECT_EQ(json.At(L"State").AsWString(), L"");
  NetInterface out;
  ASSERT_TRUE(out.FromJson(json));
  EXPECT_EQ(out.Type, 0);
  EXPECT_EQ(out.State, 0);
}

TEST(NetAddress, ReadStopsAtTheFirstFailure) {
  NetAddress a;
  EXPECT_FALSE(a.FromJson(ParseText(LR"({"IP":"10.1.2.3","Broadcast":"nope","Flags":5})")));
  EXPECT_EQ(a.Address.to_string(), "10.1.2.3");  // read before the failure
  // Flags is read after Broadcast, so the 5 in the text is not reached and the default stays.
  EXPECT_EQ(a.Flags, 0u);
  EXPECT_FALSE(a.FromJson(ParseText(LR"({"Broadcast":"10.1.2.255"})")));
  // An IP given as a number is refused just like a missing one.
  EXPECT_FALSE(a.FromJson(ParseText(LR"({"IP":7,"Broadcast":"10.1.2.255"})")));

  NetAddress b;
  ASSERT_TRUE(b.FromJson(ParseText(LR"({"IP":"::1","Broadcast":"::","PrefixLength":300,"Scope":"Host"})")));
  // Only the low byte is kept: 300 is 0x12C, which leaves 0x2C, or 44.
  EXPECT_EQ(b.PrefixLength, 300 & 0xFF);
  EXPECT_EQ(b.Scope, Network::kAddressScopeHost);
  // The family comes only from its own member; it is not worked out from the IP, although "::1" is
  // plainly IPv6.
  EXPECT_EQ(b.Family, Network::kAddressFamilyUnspecified);
  EXPECT_EQ(b.ToString(), "::1");

  NetAddress defaults;
  EXPECT_EQ(defaults.ToString(), "0.0.0.0");
}

TEST(NetAddress, ReadNetAddressesKeepsTheFailingElement) {
  // Three elements to begin with, so the empty result shows that the list is cleared even when the
  // JSON is not an array.
  std::vector<NetAddress> out(3);
  EXPECT_FALSE(Network::ReadNetAddresses(ParseText(L"{}"), out));
  EXPECT_TRUE(out.empty());
  // Reading stops at the second element, whose IP is unreadable. That element stays in the list
  // and the valid third one is not read, hence a size of 2.
  EXPECT_FALSE(Network::ReadNetAddresses(
      ParseText(LR"([{"IP":"1.2.3.4","Broadcast":"1.2.3.255"},{"IP":"x"},{"IP":"5.6.7.8","Broadcast":"5.6.7.255"}])"),
      out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].ToString(), "1.2.3.4");
  EXPECT_TRUE(Network::ReadNetAddresses(ParseText(L"[]"), out));
  EXPECT_TRUE(out.empty());
}

}  // namespace
