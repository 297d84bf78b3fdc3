/*
 * Converts host text to an IPv4 socket address and back. Set and SetFromHostPort lead to Resolve,
 * which asks a replaceable, process-wide lookup function or, when none is installed, the system
 * resolver. An address that is not set holds a reserved byte pattern, which Clear writes and
 * IsValid tests for.
 */
#include "sockets/SockAddr.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>
#include <cwchar>
#include <memory>
#include <mutex>

#include "core/ErrInfo.h"
#include "core/FormatW.h"
#include "core/TextConv.h"

namespace Network {
namespace {

// 0.255.255.0 in network order: the bytes 00 FF FF 00.
constexpr uint8_t kNotSetBytes[4] = {0x00, 0xFF, 0xFF, 0x00};

struct HostLookupSlot {
  std::mutex mutex;
  std::shared_ptr<const HostLookup> lookup;  // empty: the system's
};

HostLookupSlot& TheHostLookup() {
  static HostLookupSlot slot;
  return slot;
}

int LookUpHost(const std::string& host, in_addr& address) {
  std::shared_ptr<const HostLookup> lookup;
  {
    HostLookupSlot& slot = TheHostLookup();
    std::lock_guard<std::mutex> lock(slot.mutex);
    // Copying the pointer lets the lookup run outside the lock: a slow resolver does not block
    // SetHostLookup, and a function replaced meanwhile lives until this call ends.
    lookup = slot.lookup;
  }
  return lookup ? (*lookup)(host, address) : SystemHostLookup(host, address);
}

}  // namespace

int SystemHostLookup(const std::string& host, in_addr& address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* list = nullptr;
  const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &list);
  if (rc != 0) return rc;
  // Stays the result when the list holds no entry large enough for an IPv4 address.
  int result = EAI_NONAME;
  for (addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_addr != nullptr && entry->ai_addrlen >= sizeof(sockaddr_in)) {
      address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
      result = 0;
      break;
    }
  }
  freeaddrinfo(list);
  return result;
}

// An empty function restores the system lookup. Calls already running finish with the function
// they copied.
void SetHostLookup(HostLookup lookup) {
  HostLookupSlot& slot = TheHostLookup();
  std::shared_ptr<const HostLookup> next = lookup ? std::make_shared<const HostLookup>(std::move(lookup)) : nullptr;
  std::lock_guard<std::mutex> lock(slot.mutex);
  slot.lookup = std::move(next);
}

void SockAddr::Clear() {
  std::memset(&addr_, 0, sizeof(addr_));
  addr_.sin_family = AF_INET;
  std::memcpy(&addr_.sin_addr, kNotSetBytes, 4);
}

bool SockAddr::IsValid() const { return std::memcmp(&addr_.sin_addr, kNotSetBytes, 4) != 0; }

bool SockAddr::operator==(const SockAddr& other) const {
  return addr_.sin_family == other.addr_.sin_family && addr_.sin_port == other.addr_.sin_port &&
         addr_.sin_addr.s_addr == other.addr_.sin_addr.s_addr;
}

bool SockAddr::Set(const wchar_t* host, int32_t port) {
  if (host == nullptr || *host == L'\0') {
    Clear();
    return false;
  }
  // A failure is dropped unchecked here: the debug log gets it.
  return Resolve(host, port).IsOk() && IsValid();
}

// Clearing first means that each failure leaves the address not set, never the previous one.
ErrInfo SockAddr::Resolve(const wchar_t* host, int32_t port) {
  Clear();
  ERRINFO(ei);
  if (host == nullptr || *host == L'\0') return ei.SetAppError(L"No host name or address");
  const std::string narrow = cmn::WideToUtf8(host);
  in6_addr v6{};
  // IPv6 literals are caught here to give a specific message, since the system lookup asks for
  // IPv4 only.
  if (inet_pton(AF_INET6, narrow.c_str(), &v6) == 1) {
    return ei.SetAppError(cmn::FormatW(L"'%ls' is an IPv6 address: only IPv4 addresses are supported", host));
  }
  in_addr found{};
  const int rc = LookUpHost(narrow, found);
  if (rc != 0) return ei.SetSysError(rc, cmn::FormatW(L"Can not resolve host name '%ls'", host));
  addr_.sin_addr = found;
  std::memset(addr_.sin_zero, 0, sizeof(addr_.sin_zero));
  SetPort(port);
  return ei;
}

bool SockAddr::SetFromHostPort(const wchar_t* text) {
  Clear();
  if (text == nullptr) return false;
  const wchar_t* colon = std::wcschr(text, L':');
  if (colon == nullptr) return false;
  const std::wstring host(text, colon);
  const long port = std::wcstol(colon + 1, nullptr, 10);
  return Set(host.c_str(), static_cast<int32_t>(port));
}

std::wstring SockAddr::AddressToString() const {
  // The address is stored in network order, so its bytes in memory are already in dotted order on
  // any host.
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&addr_.sin_addr);
  return cmn::FormatW(L"%u.%u.%u.%u", unsigned(b[0]), unsigned(b[1]), unsigned(b[2]), unsigned(b[3]));
}

std::wstring SockAddr::ToString() const {
  std::wstring text = AddressToString();
  if (Port() != 0) text += cmn::FormatW(L":%u", unsigned(Port()));
  return text;
}

}  // namespace Network
