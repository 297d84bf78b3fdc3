#pragma once
// The machine's local IPv4 addresses, by which the emulator finds the local
// address that faces a configured server (the one whose subnet holds the
// server's address) and the physical address behind a local address.
//
// Network::LocalIpv4Addresses lists the interfaces that are up when it is
// constructed (getifaddrs): per interface name its IPv4 addresses with
// their masks, in the system's order, and its physical address (from
// /sys/class/net/<name>/address). A failing system call leaves the list
// empty; nothing here reports errors.
//
// Thread affinity: none; the values are used by one thread at a time.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Network {

// The four parts of a dotted IPv4 text.
struct Ipv4Octets {
  uint16_t octets[4] = {0, 0, 0, 0};
  // False when the text was not four parts that each begin with a number:
  // such octets match no subnet.
  bool valid = false;

  std::string ToString() const;
};

// Splits at '.'; with exactly four parts each is read as a decimal integer
// (leading blanks and a sign allowed, reading stops at the first other
// character). Any other text gives four zeros that are not valid.
Ipv4Octets ParseIpv4Octets(const std::wstring& text);

struct LocalIpv4Address {
  uint32_t address = 0;  // host order: the first octet in the high byte
  uint32_t mask = 0;

  std::wstring AddressToString() const;
  std::wstring MaskToString() const;
  // True when every octet of `octets` agrees with this address in every bit
  // the mask sets; never for octets that are not valid.
  bool IsInSubnet(const Ipv4Octets& octets) const;
};

struct LocalIpv4Adapter {
  std::vector<LocalIpv4Address> addresses;
  std::vector<uint8_t> physicalAddress;
};

class LocalIpv4Addresses : public std::map<std::wstring, LocalIpv4Adapter> {
 public:
  // Lists the interfaces that are up and have an IPv4 address or a
  // physical address.
  LocalIpv4Addresses();
};

// The first address (interfaces in name order, each one's addresses in
// order) whose subnet holds `first` or `second` (dotted texts, tried in that
// order for each address); null when none does. A text that is not four
// numbers matches nothing.
const LocalIpv4Address* FindAddressFacing(const LocalIpv4Addresses& adapters, const std::wstring& first,
                                          const std::wstring& second);

struct MacAddress {
  std::vector<uint8_t> bytes;
  bool found = false;

  // Two lower-case hexadecimal digits per byte, joined by ':'; empty for
  // no bytes.
  std::wstring ToString() const;
};

// The physical address of the interface that holds `ip` (dotted text,
// compared as text), searched in interface-name order.
MacAddress FindMacAddressByIp(const std::wstring& ip);

}  // namespace Network
