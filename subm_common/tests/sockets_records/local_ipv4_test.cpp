// Dotted IPv4 texts, subnets under a mask, physical-address text and the
// machine's own list of local IPv4 addresses (its loopback address at least).

#include <gtest/gtest.h>

#include <string>

#include "sockets/LocalIpv4Addresses.h"

namespace {

using Network::Ipv4Octets;
using Network::LocalIpv4Address;
using Network::ParseIpv4Octets;

uint32_t Addr(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return (uint32_t{a} << 24) | (uint32_t{b} << 16) | (uint32_t{c} << 8) | d;
}

TEST(LocalIpv4, ParseDottedTexts) {
  struct Row {
    const wchar_t* text;
    bool valid;
    const char* octets;
  };
  const Row rows[] = {
      {L"192.168.1.7", true, "192.168.1.7"},
      {L" 10.+2.3x.4", true, "10.2.3.4"},  // blanks, a sign, digits up to the first other character
      {L"10.0.0", false, "0.0.0.0"},       // three parts
      {L"10.0.0.", false, "0.0.0.0"},      // a trailing '.' adds no part
      {L"1.2.3.4.5", false, "0.0.0.0"},
      {L"w.x.y.z", false, "0.0.0.0"},      // no numbers
      {L"1.2.3.z", false, "0.0.0.0"},
      {L"1.2.3.99999999999", false, "0.0.0.0"},  // out of a 32-bit integer's range
      {L"", false, "0.0.0.0"},
  };
  for (const Row& row : rows) {
    const Ipv4Octets octets = ParseIpv4Octets(row.text);
    EXPECT_EQ(octets.valid, row.valid) << testing::PrintToString(std::wstring(row.text));
    // A rejected text must also leave all four octets at zero, even where the first parts were
    // readable, as in "1.2.3.z".
    EXPECT_EQ(octets.ToString(), row.octets) << testing::PrintToString(std::wstring(row.text));
  }
}

TEST(LocalIpv4, SubnetComparesEveryOctetUnderTheMask) {
  struct Row {
    uint32_t mask;
    const wchar_t* server;
    bool inSubnet;
  };
  // The zero mask is only a start value: the loop copies this address and puts each row's mask
  // into the copy.
  const LocalIpv4Address local{Addr(10, 1, 2, 3), 0};
  const Row rows[] = {
      {Addr(255, 255, 0, 0), L"10.1.200.9", true},
      {Addr(255, 255, 255, 252), L"10.1.2.9", false},   // the last octet counts too
      {Addr(255, 255, 255, 252), L"10.1.2.1", true},
      {Addr(255, 255, 255, 255), L"10.1.2.3", true},
      {Addr(255, 255, 255, 255), L"10.1.2.4", false},
      {Addr(255, 0, 0, 0), L"11.1.2.3", false},
      {Addr(0, 0, 0, 0), L"8.8.8.8", true},
      {Addr(255, 255, 0, 0), L"10.1.x.9", false},       // not a number in every part: matches nothing
      {Addr(0, 0, 0, 0), L"a.b.c.d", false},
  };
  for (const Row& row : rows) {
    LocalIpv4Address address = local;
    address.mask = row.mask;
    EXPECT_EQ(address.IsInSubnet(ParseIpv4Octets(row.server)), row.inSubnet)
        << testing::PrintToString(std::wstring(row.server)) << " under " << testing::PrintToString(address.MaskToString());
  }
  EXPECT_EQ(local.AddressToString(), L"10.1.2.3");
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ((LocalIpv4Address{0, Addr(255, 255, 255, 0)}).MaskToString(), L"255.255.255.0");
}

TEST(LocalIpv4, MacAddressText) {
  EXPECT_EQ((Network::MacAddress{{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}, true}).ToString(), L"00:1a:2b:3c:4d:5e");
  // The text follows the number of bytes held, not a fixed six, and an address without bytes gives
  // an empty text.
  EXPECT_EQ((Network::MacAddress{{0xaa, 0xaa, 0xaa}, true}).ToString(), L"aa:aa:aa");
  EXPECT_EQ(Network::MacAddress{}.ToString(), L"");
}

TEST(LocalIpv4, TheMachineListsItsLoopbackAddress) {
  const Network::LocalIpv4Addresses adapters;
  bool loopback = false;
  for (const auto& [name, adapter] : adapters) {
    for (const LocalIpv4Address& address : adapter.addresses) {
      EXPECT_NE(address.address, 0u) << "0.0.0.0 is left out";
      if (address.AddressToString() == L"127.0.0.1") {
        loopback = true;
        EXPECT_EQ(address.MaskToString(), L"255.0.0.0");
        EXPECT_TRUE(address.IsInSubnet(ParseIpv4Octets(L"127.9.9.9")));
      }
    }
  }
  EXPECT_TRUE(loopback);
  const Network::MacAddress mac = Network::FindMacAddressByIp(L"127.0.0.1");
  // The flag and the bytes answer different questions: found says that an interface has this IP,
  // while empty bytes say that the interface has no physical address.
  EXPECT_TRUE(mac.found);
  EXPECT_TRUE(mac.bytes.empty()) << "the loopback interface has no physical address";
  EXPECT_FALSE(Network::FindMacAddressByIp(L"127.0.0.1 ").found) << "compared as text";
  EXPECT_FALSE(Network::FindMacAddressByIp(L"203.0.113.77").found);
}

}  // namespace
