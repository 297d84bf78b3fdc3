// Packets and socket addresses: parsing, comparing and printing addresses,
// and the byte operations of packets.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>

#include <cstring>

#include "../support/LogCapture.h"
#include "core/TextConv.h"
#include "sockets/Packet.h"
#include "sockets/SockAddr.h"

namespace {

using Network::Packet;
using Network::SockAddr;

// Views the address object as raw bytes. This relies on SockAddr starting with the sockaddr_in
// layout: family in bytes 0 and 1, port in 2 and 3, IPv4 address in 4 to 7.
const uint8_t* AddrBytes(const SockAddr& a) { return reinterpret_cast<const uint8_t*>(&a); }

TEST(SockAddrTest, ParsesHostPortTexts) {
  struct Row {
    const wchar_t* text;
    bool result;
    bool valid;
    uint16_t port;
    const wchar_t* printed;
  };
  const Row rows[] = {
      {L"127.0.0.1:15351", true, true, 15351, L"127.0.0.1:15351"},
      {L"127.0.0.1", false, false, 0, L"0.255.255.0"},
      {L":80", false, false, 0, L"0.255.255.0"},
      {L"10.0.0.1:", true, true, 0, L"10.0.0.1"},
      {L"10.0.0.1:70000", true, true, 4464, L"10.0.0.1:4464"},
      {L"10.0.0.1: 25x", true, true, 25, L"10.0.0.1:25"},
      {L"localhost:8080", true, true, 8080, L"127.0.0.1:8080"},
  };
  for (const Row& row : rows) {
    SockAddr a;
    EXPECT_EQ(a.SetFromHostPort(row.text), row.result) << row.text;
    EXPECT_EQ(a.IsValid(), row.valid) << row.text;
    EXPECT_EQ(a.Port(), row.port) << row.text;
    EXPECT_EQ(a.ToString(), row.printed) << row.text;
  }
}

TEST(SockAddrTest, StoresPortInNetworkOrderAndKeepsTheLayout) {
  SockAddr a;
  ASSERT_TRUE(a.SetFromString(L"127.0.0.1:15351"));
  // 15351 is 0x3BF7, and network order puts the high byte 0x3B first.
  EXPECT_EQ(AddrBytes(a)[2], 0x3B);
  EXPECT_EQ(AddrBytes(a)[3], 0xF7);
  EXPECT_EQ(AddrBytes(a)[4], 127);
  EXPECT_EQ(AddrBytes(a)[7], 1);
  EXPECT_EQ(a.AddressToString(), L"127.0.0.1");
}

TEST(SockAddrTest, DefaultAndPortlessAddresses) {
  SockAddr none;
  EXPECT_FALSE(none.IsValid());
  EXPECT_FALSE(none.HasAddressAndPort());
  EXPECT_EQ(none.ToString(), L"0.255.255.0");
  // IsValid looks at the address alone, while HasAddressAndPort also wants a port other than 0, so
  // this address passes the first and fails the second.
  SockAddr portless(L"192.168.1.2", 0);
  EXPECT_TRUE(portless.IsValid());
  EXPECT_FALSE(portless.HasAddressAndPort());
  EXPECT_EQ(portless.ToString(), L"192.168.1.2");
  // The address that means "not set" never counts as set.
  SockAddr notSet(L"0.255.255.0", 80);
  EXPECT_FALSE(notSet.IsValid());
}

TEST(SockAddrTest, ComparesFamilyAddressAndPortButNotTheTail) {
  SockAddr a(L"10.1.2.3", 5000);
  SockAddr b(L"10.1.2.3", 5000);
  // Byte 12 lies in the padding after the IPv4 address (bytes 8 to 15 of a sockaddr_in), so a
  // comparison of the whole memory would call these two addresses different.
  reinterpret_cast<uint8_t*>(&b)[12] = 0x55;  // the tail
  EXPECT_TRUE(a == b);
  SockAddr c(L"10.1.2.3", 5001);
  EXPECT_FALSE(a == c);
}

// A name that is no host name (a blank in it) is refused by the system's
// resolver without asking the name server: the tests send nothing off the
// machine.
constexpr const wchar_t* kNoSuchHost = L"no such host";

TEST(SockAddrTest, UnresolvableHostLogsAndStaysUnset) {
  TestSupport::LogCapture capture;
  SockAddr a;
  EXPECT_FALSE(a.Set(kNoSuchHost, 80));
  EXPECT_FALSE(a.IsValid());
  // The port stays 0 although 80 was passed: a failed Set does not leave a half-filled address
  // behind.
  EXPECT_EQ(a.Port(), 0);
  EXPECT_TRUE(capture.WaitFor(L"Can not resolve host name 'no such host'"));
}

// Host names go through the lookup in the system's place (a test's stand-in
// for the name server) until it is given back.
TEST(SockAddrTest, HostNamesGoThroughTheLookupInPlace) {
  // A lookup returns 0 after filling in the address, or one of the resolver's EAI_ codes. This one
  // knows a single name and refuses the rest.
  Network::SetHostLookup([](const std::string& host, in_addr& address) {
    if (host != "panel-own") return EAI_NONAME;
    return inet_pton(AF_INET, "10.1.2.3", &address) == 1 ? 0 : EAI_FAIL;
  });
  SockAddr named;
  ErrInfo known = named.Resolve(L"panel-own", 80);
  SockAddr other;
  // The system could resolve localhost, so its failure here shows that the replaced lookup is
  // asked and that there is no fall-back to the system.
  ErrInfo unknown = other.Resolve(L"localhost", 80);
  // The lookup is set for the whole process, not for one address, so it has to be given back
  // before other tests resolve names. Doing it ahead of the checks keeps it off whatever they
  // find.
  Network::SetHostLookup(nullptr);
  EXPECT_TRUE(known.IsOk());
  EXPECT_EQ(named.ToString(), L"10.1.2.3:80");
  EXPECT_EQ(unknown.GetText(), L"Can not resolve host name 'localhost'");
  unknown.SetChecked();
  SockAddr local;
  EXPECT_TRUE(local.Resolve(L"localhost", 80).IsOk()) << "the system's resolver is back";
  EXPECT_EQ(local.ToString(), L"127.0.0.1:80");
}

// Resolve hands the reason to the caller: an IPv6 literal is refused as
// what it is, not as a name that does not resolve; nothing is logged.
TEST(SockAddrTest, ResolveNamesTheReasonAndLeavesTheLogToTheCaller) {
  struct Row {
    const wchar_t* host;
    bool ok;
    const wchar_t* text;
  };
  // The empty host has a text of its own too, so a caller can tell a missing name from one that
  // does not resolve.
  const Row rows[] = {
      {L"127.0.0.3", true, L""},
      {L"localhost", true, L""},
      {L"::1", false, L"'::1' is an IPv6 address: only IPv4 addresses are supported"},
      {L"fe80::1", false, L"'fe80::1' is an IPv6 address: only IPv4 addresses are supported"},
      {kNoSuchHost, false, L"Can not resolve host name 'no such host'"},
      {L"", false, L"No host name or address"},
  };
  TestSupport::LogCapture capture;
  for (const Row& row : rows) {
    SockAddr a;
    ErrInfo result = a.Resolve(row.host, 80);
    EXPECT_EQ(result.IsOk(), row.ok) << cmn::WideToUtf8(row.host);
    EXPECT_EQ(result.GetText(), row.text) << cmn::WideToUtf8(row.host);
    EXPECT_EQ(a.IsValid(), row.ok) << cmn::WideToUtf8(row.host);
    if (row.ok) {
      EXPECT_EQ(a.Port(), 80);
    }
    result.SetChecked();
  }
  // A count of zero proves something only after the earlier log lines have arrived, so the marker
  // is flushed through first.
  ASSERT_TRUE(capture.Flush(L"--- resolved ---"));
  EXPECT_EQ(capture.Count(L"::1"), 0u);
  EXPECT_EQ(capture.Count(kNoSuchHost), 0u);
  SockAddr v6;
  // Set fails for the same reason as Resolve but has only a bool to return, so the text goes to
  // the log instead.
  EXPECT_FALSE(v6.Set(L"::1", 80));
  EXPECT_TRUE(capture.WaitFor(L"'::1' is an IPv6 address")) << "Set logs the reason";
}

TEST(PacketTest, ResizeAppendAndEraseFront) {
  Packet p(4);
  EXPECT_GE(p.Capacity(), 4u);
  const uint8_t four[] = {1, 2, 3, 4};
  p.Append(four, 4);
  // Growing from 4 to 8 keeps the four bytes and fills positions 4 to 7 with zeros; shrinking to 2
  // afterwards keeps the front.
  p.Resize(8);
  ASSERT_EQ(p.Size(), 8u);
  for (size_t i = 4; i < 8; ++i) EXPECT_EQ(p.Data()[i], 0) << i;
  p.Resize(2);
  ASSERT_EQ(p.Size(), 2u);
  EXPECT_EQ(p.Data()[1], 2);

  const size_t capacity = p.Capacity();
  // A null source is ignored even with a count of 5, and so is a count of 0 with a real source.
  // Neither may change the size or make the buffer grow.
  p.Append(nullptr, 5);
  p.Append(four, 0);
  EXPECT_EQ(p.Size(), 2u);
  EXPECT_EQ(p.Capacity(), capacity);
}

TEST(PacketTest, EraseFrontTable) {
  struct Row {
    size_t count;
    const char* left;
  };
  // Erasing 9 of 5 bytes empties the packet just as erasing 5 does; the count is limited to the
  // size, so the remaining length cannot wrap below zero.
  const Row rows[] = {{0, "ABCDE"}, {3, "DE"}, {5, ""}, {9, ""}};
  for (const Row& row : rows) {
    auto p = Packet::Create(16);
    p->Append("ABCDE", 5);
    p->EraseFront(row.count);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p->Data()), p->Size()), row.left) << row.count;
  }
}

TEST(PacketTest, ReserveNeverShrinks) {
  Packet p(64);
  p.Reserve(8);
  // Capacities are compared with "at least", as a buffer may be larger than what was asked for.
  EXPECT_GE(p.Capacity(), 64u);
  p.Reserve(1000);
  EXPECT_GE(p.Capacity(), 1000u);
  EXPECT_EQ(p.Size(), 0u);
}

}  // namespace
