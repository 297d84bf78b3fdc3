#pragma once
// Network::SockAddr: the 16-byte IPv4 socket address that sockets bind to,
// connect to, send to and report as a source. It has the layout of the
// sockets interface's sockaddr_in, so it is passed to bind, connect, sendto
// and recvfrom unchanged. The address 0.255.255.0 means "not set".
//
// Failures of Set are reported by its bool result; the error record it builds
// reaches the debug log when Set returns. Resolve hands the record to the
// caller instead (a client that retries a server whose name does not resolve
// paces its own lines). IPv6 is not spoken: an IPv6 literal ("::1") is
// refused as such, and a name that has only IPv6 addresses does not
// resolve.
//
// Host names are looked up through one process-wide lookup: the system's
// resolver, unless a test has put a stand-in for the name server in its
// place (tests send nothing off the machine).
//
// Thread affinity: none; a plain value. The lookup may be replaced from any
// thread; a lookup under way finishes with the one it began with.

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <string>

#include "core/ErrInfo.h"

namespace Network {

class SockAddr {
 public:
  SockAddr() { Clear(); }
  SockAddr(const wchar_t* host, int32_t port) {
    Clear();
    Set(host, port);
  }

  void Clear();
  // Resolves `host` (a name or dotted text; IPv4 only) and stores it with the
  // low 16 bits of `port`; true when the stored address is set.
  bool Set(const wchar_t* host, int32_t port);
  // The same, with the failure as the result: "Can not resolve host name
  // '...'" (a system error with the resolver's code), or an application
  // error for an IPv6 literal or an empty host.
  ErrInfo Resolve(const wchar_t* host, int32_t port);
  bool SetHost(const std::wstring& host, int32_t port) { return Set(host.c_str(), port); }
  // "host:port"; false when the text holds no ':'.
  bool SetFromHostPort(const wchar_t* text);
  bool SetFromString(const std::wstring& text) { return SetFromHostPort(text.c_str()); }

  bool IsValid() const;
  bool HasAddressAndPort() const { return IsValid() && Port() != 0; }
  // Family, address and port; the tail is not compared.
  bool operator==(const SockAddr& other) const;
  bool operator!=(const SockAddr& other) const { return !(*this == other); }

  // "a.b.c.d:port", or "a.b.c.d" when the port is 0.
  std::wstring ToString() const;
  std::wstring AddressToString() const;

  uint16_t Port() const { return ntohs(addr_.sin_port); }
  // The address in network order.
  uint32_t AddressNetOrder() const { return addr_.sin_addr.s_addr; }
  void SetPort(int32_t port) { addr_.sin_port = htons(static_cast<uint16_t>(port & 0xFFFF)); }

  const sockaddr* Raw() const { return reinterpret_cast<const sockaddr*>(&addr_); }
  sockaddr* Raw() { return reinterpret_cast<sockaddr*>(&addr_); }
  static constexpr socklen_t RawSize() { return sizeof(sockaddr_in); }

 private:
  sockaddr_in addr_;
};

static_assert(sizeof(SockAddr) == 16, "SockAddr keeps the 16-byte socket address layout");

// Looks up `host` (UTF-8): 0 with its first IPv4 address in `address`, or
// the getaddrinfo code of the failure.
using HostLookup = std::function<int(const std::string& host, in_addr& address)>;
// The system's resolver (getaddrinfo, IPv4 only).
int SystemHostLookup(const std::string& host, in_addr& address);
// Puts `lookup` in the system's place; an empty one gives it back.
void SetHostLookup(HostLookup lookup);

}  // namespace Network
