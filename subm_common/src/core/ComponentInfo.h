#pragma once
// The description handed to the factories of network components; they use
// only its name.
//
// Thread affinity: none; a plain value.

#include <string>

struct ComponentInfo {
  std::wstring name;
};
