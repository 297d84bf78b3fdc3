/*
 * Takes a snapshot of the machine's running network interfaces with their IPv4 addresses, masks
 * and hardware addresses, and answers questions from it. The constructor fills the container from
 * getifaddrs and reads hardware addresses from sysfs; the lookups then walk adapters and their
 * addresses and stop at the first match. Addresses and masks are kept in host byte order, so the
 * same shifts serve both printing and subnet tests. A snapshot does not follow later changes to
 * the interfaces.
 */
#include "sockets/LocalIpv4Addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <fstream>

#include "core/FormatW.h"
#include "core/TextConv.h"
#include "fs/Paths.h"

namespace Network {
namespace {

std::wstring DottedText(uint32_t value) {
  return cmn::FormatW(L"%u.%u.%u.%u", (value >> 24) & 0xFF, (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

// "aa:bb:cc:dd:ee:ff" from sysfs; empty when missing or all zero (loopback).
std::vector<uint8_t> PhysicalAddressOf(const std::string& name) {
  std::ifstream file("/sys/class/net/" + name + "/address");
  std::string text;
  if (!file || !std::getline(file, text)) return {};
  std::vector<uint8_t> bytes;
  bool anySet = false;
  size_t pos = 0;
  while (pos < text.size()) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str() + pos, &end, 16);
    const size_t used = static_cast<size_t>(end - (text.c_str() + pos));
    // Gives up on the whole address when a group has no hex digits or is too long. The value test
    // also catches a sign: "-1" is only two characters but wraps to a huge number.
    if (used == 0 || used > 2 || value > 0xFF) return {};
    bytes.push_back(static_cast<uint8_t>(value));
    anySet = anySet || value != 0;
    pos += used;
    if (pos < text.size() && text[pos] == ':') ++pos;
  }
  return anySet ? bytes : std::vector<uint8_t>();
}

}  // namespace

std::string Ipv4Octets::ToString() const {
  return std::to_string(octets[0]) + "." + std::to_string(octets[1]) + "." + std::to_string(octets[2]) + "." +
         std::to_string(octets[3]);
}

// Needs exactly four parts that each start with a number; otherwise the result comes back with
// valid unset, which IsInSubnet answers with false.
Ipv4Octets ParseIpv4Octets(const std::wstring& text) {
  Ipv4Octets result;
  const std::vector<std::wstring> parts = cmn::SplitString(text, L'.');
  if (parts.size() != 4) return result;
  uint16_t values[4];
  for (size_t i = 0; i < 4; ++i) {
    const wchar_t* begin = parts[i].c_str();
    wchar_t* end = nullptr;
    // wcstoll sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // reject a good number.
    errno = 0;
    const long long value = std::wcstoll(begin, &end, 10);
    if (end == begin || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return result;
    values[i] = static_cast<uint16_t>(value);
  }
  // Copied only after all four parts have parsed, so a failure never leaves a half-filled result.
  for (size_t i = 0; i < 4; ++i) result.octets[i] = values[i];
  result.valid = true;
  return result;
}

std::wstring LocalIpv4Address::AddressToString() const { return DottedText(address); }
std::wstring LocalIpv4Address::MaskToString() const { return DottedText(mask); }

bool LocalIpv4Address::IsInSubnet(const Ipv4Octets& octets) const {
  if (!octets.valid) return false;
  for (int i = 0; i < 4; ++i) {
    const int shift = 24 - 8 * i;
    const uint32_t maskOctet = (mask >> shift) & 0xFF;
    const uint32_t localOctet = (address >> shift) & 0xFF;
    if (((octets.octets[i] & 0xFF) & maskOctet) != (localOctet & maskOctet)) return false;
  }
  return true;
}

LocalIpv4Addresses::LocalIpv4Addresses() {
  ifaddrs* list = nullptr;
  // On failure the container simply stays empty, and the lookups then find nothing.
  if (::getifaddrs(&list) != 0) return;
  // The list has one entry per address, so an interface can turn up several times; indexing by
  // name gathers its entries in one adapter.
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // Up and running: the operational state "up".
    if (entry->ifa_name == nullptr || (entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_RUNNING) == 0) continue;
    const std::string name = entry->ifa_name;
    if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
      const uint32_t address = ntohl(in->sin_addr.s_addr);
      if (address == 0) continue;
      uint32_t mask = 0;
      if (entry->ifa_netmask != nullptr) mask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
      LocalIpv4Adapter& adapter = (*this)[cmn::Utf8ToWide(name)];
      adapter.addresses.push_back({address, mask});
      // Reads sysfs again only while no hardware address is known, so further addresses of the
      // same interface normally cost no file access.
      if (adapter.physicalAddress.empty()) adapter.physicalAddress = PhysicalAddressOf(name);
    } else if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_PACKET) {
      // An interface without IPv4 still counts when it has a physical address.
      std::vector<uint8_t> physical = PhysicalAddressOf(name);
      // Tested before indexing, since indexing alone would create an adapter with nothing in it.
      if (!physical.empty()) (*this)[cmn::Utf8ToWide(name)].physicalAddress = std::move(physical);
    }
  }
  ::freeifaddrs(list);
}

// Adapter order outranks candidate order: second can win on an earlier adapter even if first would
// match a later one. The pointer refers into adapters, so the caller must keep that object alive
// and unchanged while using it.
const LocalIpv4Address* FindAddressFacing(const LocalIpv4Addresses& adapters, const std::wstring& first,
                                          const std::wstring& second) {
  const Ipv4Octets candidates[] = {ParseIpv4Octets(first), ParseIpv4Octets(second)};
  for (const auto& [name, adapter] : adapters) {
    for (const LocalIpv4Address& address : adapter.addresses) {
      for (const Ipv4Octets& candidate : candidates) {
        if (address.IsInSubnet(candidate)) return &address;
      }
    }
  }
  return nullptr;
}

std::wstring MacAddress::ToString() const {
  std::wstring text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) text += L':';
    text += cmn::FormatW(L"%02x", static_cast<unsigned>(bytes[i]));
  }
  return text;
}

MacAddress FindMacAddressByIp(const std::wstring& ip) {
  MacAddress result;
  const LocalIpv4Addresses adapters;
  for (const auto& [name, adapter] : adapters) {
    for (const LocalIpv4Address& address : adapter.addresses) {
      if (address.AddressToString() == ip) {
        // Copied because the snapshot ends with this call. The bytes may be empty although found
        // is set, as for a loopback address.
        result.bytes = adapter.physicalAddress;
        result.found = true;
        return result;
      }
    }
  }
  return result;
}

}  // namespace Network
