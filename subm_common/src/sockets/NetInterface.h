#pragma once
// The value types that describe the machine's network side and their JSON
// forms: one address of an interface (NetAddress), one interface
// (NetInterface), a six-byte physical address (EthernetAddress), and the
// name tables of the enumerations those forms write by name.
//
// Thread affinity: none; values are used by one thread at a time. The name
// tables are built on first use and only read afterwards.

// Boost 1.74's Asio needs <utility> first under C++20.
#include <utility>

#include <boost/asio/ip/address.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/EnumNameTable.h"

namespace JSON {
class Value;
}

namespace Network {

enum AddressFamily : int {
  kAddressFamilyUnspecified = 0,
  kAddressFamilyV4 = 1,
  kAddressFamilyV6 = 2,
};

enum AddressScope : int {
  kAddressScopeAbonent = 0,
  kAddressScopeHost = 1,
  kAddressScopeLink = 2,
  kAddressScopeGlobal = 3,
};

enum InterfaceState : int {
  kInterfaceStateUndefined = -1,
  kInterfaceStateDown = 0,
  kInterfaceStateNoCarrier = 1,
  kInterfaceStateDormant = 2,
  kInterfaceStateRunning = 3,
};

enum InterfaceType : int {
  kInterfaceTypeUndefined = -1,
  kInterfaceTypeLoopback = 0,
  kInterfaceTypeEthernet = 1,
};

// A value outside a table has the empty name; an unknown name reads as 0.
const cmn::EnumNameTable<AddressFamily>& AddressFamilyNames();
const cmn::EnumNameTable<AddressScope>& AddressScopeNames();
const cmn::EnumNameTable<InterfaceState>& InterfaceStateNames();
const cmn::EnumNameTable<InterfaceType>& InterfaceTypeNames();

// A six-byte physical address.
struct EthernetAddress {
  std::array<uint8_t, 6> bytes{};

  void Clear() { bytes.fill(0); }
  // Six groups of one or two hexadecimal digits joined by five ':' or five
  // '-' (the same one throughout), nothing before or after. Anything else
  // leaves all six bytes zero and returns false.
  bool Parse(std::string_view text);
  // "00:1a:2b:3c:4d:5e" with `separator` between the groups.
  std::string ToString(char separator = ':') const;

  bool operator==(const EthernetAddress&) const = default;
};

// One address of an interface.
class NetAddress {
 public:
  NetAddress() = default;
  NetAddress(const NetAddress&) = default;
  NetAddress(NetAddress&&) noexcept = default;
  NetAddress& operator=(const NetAddress&) = default;
  NetAddress& operator=(NetAddress&&) noexcept = default;
  virtual ~NetAddress() = default;

  // The address in Boost.Asio's text form.
  std::string ToString() const;

  // Fills `object` (made an object) with "IP", "Broadcast", "Scope",
  // "Family", "Flags" and "PrefixLength".
  void ToJson(JSON::Value& object) const;
  // Reads the members in that order and stops at the first failure (members
  // before it stay set): a missing "IP" or "Broadcast", or one that is not an
  // IPv4 or IPv6 address text, fails.
  bool FromJson(const JSON::Value& object);

  bool operator==(const NetAddress&) const = default;

  boost::asio::ip::address Address;
  boost::asio::ip::address Broadcast;
  int Family = kAddressFamilyUnspecified;
  int Scope = kAddressScopeAbonent;
  uint32_t Flags = 0;
  uint8_t PrefixLength = 0;
};

// Empties `out`, then reads each element of `array` into a new entry; false
// when `array` is not an array or at the first element that fails (that
// element stays in `out`).
bool ReadNetAddresses(const JSON::Value& array, std::vector<NetAddress>& out);

// One network interface.
class NetInterface {
 public:
  NetInterface() = default;

  // Fills `object` (made an object) with the interface's members; the
  // addresses as an array in the map's order.
  void ToJson(JSON::Value& object) const;
  // Reads an object written by ToJson; missing members take their defaults
  // ("Index" -1, "Type" and "State" undefined). "Addresses" must be there:
  // the result is that of reading it.
  bool FromJson(const JSON::Value& object);

  int Index = 0;
  std::string Name;  // UTF-8
  int Type = kInterfaceTypeUndefined;
  uint32_t Flags = 0;
  int State = kInterfaceStateUndefined;
  int MTU = 0;
  Network::EthernetAddress EthernetAddress;
  Network::EthernetAddress BroadbandAddress;
  // Keyed by the address text (NetAddress::ToString).
  std::unordered_map<std::string, NetAddress> Addresses;
};

}  // namespace Network
