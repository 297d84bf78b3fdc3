/*
 * Converts interface and address descriptions to JSON and back, and parses and prints six-byte
 * physical addresses. Enumerations travel as names through the four tables, and addresses travel
 * as text. NetInterface hands its address list to NetAddress entry by entry, and on reading it
 * rebuilds the map keys from the parsed addresses. Reading is strict about the IP and broadcast
 * texts and the presence of the address list, while the other members fall back to defaults.
 */
#include "sockets/NetInterface.h"

#include <cstdio>

#include "core/TextConv.h"
#include "json/JsonValue.h"

namespace Network {
namespace {

// The result -1 for any other character also tells Parse where a group of digits ends.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads "IP" or "Broadcast": present, a string, and a valid address text.
bool ReadAddress(const JSON::Value& object, std::wstring_view key, boost::asio::ip::address& out) {
  const JSON::Value* member = object.IsObject() ? object.FindItem(key) : nullptr;
  if (member == nullptr || !member->IsString()) return false;
  boost::system::error_code error;
  // The text is parsed into a temporary, so `out` keeps its earlier value when the text is not an
  // address.
  const boost::asio::ip::address parsed = boost::asio::ip::make_address(cmn::WideToUtf8(member->AsWString()), error);
  if (error) return false;
  out = parsed;
  return true;
}

// A missing member and an unknown name can give different results. A missing "Type" is looked up
// as "Undefined" and gives -1, while a name that is not in the table gives E(0), which for that
// enumeration is the loopback value.
template <class E>
E ReadName(const JSON::Value& object, std::wstring_view key, const cmn::EnumNameTable<E>& table,
           const wchar_t* defaultName) {
  const std::wstring name = object.Get<std::wstring>(key, std::wstring(defaultName));
  return table.GetValue(name, E(0));
}

}  // namespace

// The table is a function-local static, so it is built once even if several threads call at the
// same time, and the returned reference stays good for the life of the program. The three
// functions below work the same way.
const cmn::EnumNameTable<AddressFamily>& AddressFamilyNames() {
  static const cmn::EnumNameTable<AddressFamily> table({
      {kAddressFamilyUnspecified, L"Unspecified"},
      {kAddressFamilyV4, L"V4"},
      {kAddressFamilyV6, L"V6"},
  });
  return table;
}

const cmn::EnumNameTable<AddressScope>& AddressScopeNames() {
  static const cmn::EnumNameTable<AddressScope> table({
      {kAddressScopeAbonent, L"Abonent"},
      {kAddressScopeHost, L"Host"},
      {kAddressScopeLink, L"Link"},
      {kAddressScopeGlobal, L"Global"},
  });
  return table;
}

const cmn::EnumNameTable<InterfaceState>& InterfaceStateNames() {
  static const cmn::EnumNameTable<InterfaceState> table({
      {kInterfaceStateUndefined, L"Undefined"},
      {kInterfaceStateDown, L"Down"},
      {kInterfaceStateNoCarrier, L"NoCarrier"},
      {kInterfaceStateDormant, L"Dormant"},
      {kInterfaceStateRunning, L"Running"},
  });
  return table;
}

const cmn::EnumNameTable<InterfaceType>& InterfaceTypeNames() {
  static const cmn::EnumNameTable<InterfaceType> table({
      {kInterfaceTypeUndefined, L"Undefined"},
      {kInterfaceTypeLoopback, L"Loopback"},
      {kInterfaceTypeEthernet, L"Ethernet"},
  });
  return table;
}

namespace {
// The tables are made while the program starts, before any thread reads them.
[[maybe_unused]] const bool g_tablesBuilt =
    (AddressFamilyNames(), AddressScopeNames(), InterfaceStateNames(), InterfaceTypeNames(), true);
}  // namespace

// --- EthernetAddress ---------------------------------------------------------

bool EthernetAddress::Parse(std::string_view text) {
  // The groups are collected in a local array and copied to `bytes` only after the whole text has
  // matched, so a partly read address is not left behind.
  std::array<uint8_t, 6> parsed{};
  char separator = 0;
  size_t pos = 0;
  for (size_t group = 0; group < parsed.size(); ++group) {
    if (group > 0) {
      // The first separator found is remembered, and the later ones must equal it: "0:1:2:3:4:5"
      // passes, but "0:1-2:3:4:5" fails at the second separator.
      if (pos >= text.size() || (text[pos] != ':' && text[pos] != '-') ||
          (separator != 0 && text[pos] != separator)) {
        Clear();
        return false;
      }
      separator = text[pos++];
    }
    int value = 0;
    size_t digits = 0;
    // At most two digits are taken, so "1a" gives 1 * 16 + 10 = 26 and a lone "5" gives 5. A third
    // digit is left standing where a separator or the end is expected, and fails there.
    while (digits < 2 && pos < text.size() && HexDigitValue(text[pos]) >= 0) {
      value = value * 16 + HexDigitValue(text[pos++]);
      ++digits;
    }
    if (digits == 0) {
      Clear();
      return false;
    }
    parsed[group] = static_cast<uint8_t>(value);
  }
  if (pos != text.size()) {
    Clear();
    return false;
  }
  bytes = parsed;
  return true;
}

std::string EthernetAddress::ToString(char separator) const {
  // The text takes 6 * 2 digits and 5 separators, 17 characters and the terminator, so it fits the
  // buffer.
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%02x%c%02x%c%02x%c%02x%c%02x%c%02x", bytes[0], separator, bytes[1],
                separator, bytes[2], separator, bytes[3], separator, bytes[4], separator, bytes[5]);
  return buffer;
}

// --- NetAddress ----------------------------------------------------------------

std::string NetAddress::ToString() const { return Address.to_string(); }

void NetAddress::ToJson(JSON::Value& object) const {
  // A value that is already an object is kept, so members under other names survive the call.
  if (!object.IsObject()) object.MakeObject();
  object.Item(L"IP").SetString(cmn::Utf8ToWide(Address.to_string()));
  object.Item(L"Broadcast").SetString(cmn::Utf8ToWide(Broadcast.to_string()));
  object.Item(L"Scope").SetString(AddressScopeNames().GetName(static_cast<AddressScope>(Scope)));
  object.Item(L"Family").SetString(AddressFamilyNames().GetName(static_cast<AddressFamily>(Family)));
  object.Item(L"Flags").SetUInt32(Flags);
  object.Item(L"PrefixLength").SetInt32(PrefixLength);
}

bool NetAddress::FromJson(const JSON::Value& object) {
  if (!ReadAddress(object, L"IP", Address)) return false;
  if (!ReadAddress(object, L"Broadcast", Broadcast)) return false;
  Scope = ReadName(object, L"Scope", AddressScopeNames(), L"Abonent");
  Family = ReadName(object, L"Family", AddressFamilyNames(), L"Unspecified");
  Flags = object.Get<uint32_t>(L"Flags", 0u);
  // Only the low byte is kept: 24 stays 24, and 280 becomes 24 as well.
  PrefixLength = static_cast<uint8_t>(object.Get<uint32_t>(L"PrefixLength", 0u) & 0xFFu);
  return true;
}

bool ReadNetAddresses(const JSON::Value& array, std::vector<NetAddress>& out) {
  out.clear();
  if (!array.IsArray()) return false;
  for (const JSON::Value& element : array.GetElements()) {
    // The entry is added before it is read, which is why a failing element is still the last one
    // in `out`.
    out.emplace_back();
    if (!out.back().FromJson(element)) return false;
  }
  return true;
}

// --- NetInterface --------------------------------------------------------------

void NetInterface::ToJson(JSON::Value& object) const {
  if (!object.IsObject()) object.MakeObject();
  object.Item(L"Index").SetInt32(Index);
  object.Item(L"Name").SetString(cmn::Utf8ToWide(Name));
  object.Item(L"Flags").SetUInt32(Flags);
  object.Item(L"Type").SetString(InterfaceTypeNames().GetName(static_cast<InterfaceType>(Type)));
  object.Item(L"State").SetString(InterfaceStateNames().GetName(static_cast<InterfaceState>(State)));
  object.Item(L"MTU").SetUInt32(static_cast<uint32_t>(MTU));
  object.Item(L"EthernetAddress").SetString(cmn::Utf8ToWide(EthernetAddress.ToString(':')));
  object.Item(L"BroadbandAddress").SetString(cmn::Utf8ToWide(BroadbandAddress.ToString(':')));
  JSON::Value& addresses = object.Item(L"Addresses");
  addresses.MakeArray();
  // The array gets its full size first, with an object in each place, so that the loop can fill
  // the elements by index. The map is unordered, so the order of the elements carries no meaning.
  addresses.ResizeArray(Addresses.size(), JSON::kTypeObject);
  size_t i = 0;
  for (const auto& [text, address] : Addresses) address.ToJson(addresses.Element(i++));
}

bool NetInterface::FromJson(const JSON::Value& object) {
  Index = object.Get<int32_t>(L"Index", -1);
  Name = cmn::WideToUtf8(object.Get<std::wstring>(L"Name", std::wstring()));
  Flags = object.Get<uint32_t>(L"Flags", 0u);
  Type = ReadName(object, L"Type", InterfaceTypeNames(), L"Undefined");
  State = ReadName(object, L"State", InterfaceStateNames(), L"Undefined");
  MTU = static_cast<int>(object.Get<uint32_t>(L"MTU", 0u));
  // A missing or malformed physical address does not fail the read. It just leaves six zero bytes,
  // and the same holds for the broadband address below.
  if (!EthernetAddress.Parse(cmn::WideToUtf8(object.Get<std::wstring>(L"EthernetAddress", std::wstring()))))
    EthernetAddress.Clear();
  if (!BroadbandAddress.Parse(cmn::WideToUtf8(object.Get<std::wstring>(L"BroadbandAddress", std::wstring()))))
    BroadbandAddress.Clear();

  const JSON::Value* member = object.IsObject() ? object.FindItem(L"Addresses") : nullptr;
  if (member == nullptr) return false;
  std::vector<NetAddress> list;
  // The result is kept until the end, because the entries read before a failure, and the failing
  // one itself, still replace the old contents of the map.
  const bool ok = ReadNetAddresses(*member, list);
  Addresses.clear();
  for (NetAddress& address : list) {
    // The key is made in a statement of its own, before the address is moved from. When two
    // entries have the same address text, the later one wins.
    std::string key = address.ToString();
    Addresses.insert_or_assign(std::move(key), std::move(address));
  }
  return ok;
}

}  // namespace Network
