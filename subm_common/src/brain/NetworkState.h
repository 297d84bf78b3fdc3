#pragma once
// The stored state of the network interfaces (type id "NetworkState"): the
// interfaces by name. No component makes or reads one; the type is
// registered so that the storage can load and keep a stored record.
//
// Thread affinity: none; a record is used by one thread at a time.

#include <string>
#include <unordered_map>

#include "sockets/NetInterface.h"
#include "storage/TypedValue.h"

namespace Core {

struct NetworkState {
  std::unordered_map<std::wstring, Network::NetInterface> Interfaces;

  // An array with one element per interface, in the map's order.
  void ToJson(JSON::Value& json) const;
  // Each array element that reads as an interface is stored under its name,
  // a later one replacing an earlier one of the same name; others are
  // skipped. Always true.
  bool FromJson(const JSON::Value& json);
};

inline constexpr wchar_t NetworkStateTypeId[] = L"NetworkState";
STORAGE_VALUE_TYPE(NetworkState, &NetworkStateTypeId);
using NetworkStateValue = Storage::TypedValue<NetworkState>;

}  // namespace Core
