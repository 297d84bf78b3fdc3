#pragma once
// Helpers of the emulator core tests: a temporary folder, file reading and
// the record JSON of a stored value.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kv5xx/emu/core/EmuNetConfig.h"
#include "core/TextConv.h"
#include "json/JsonParser.h"
#include "json/JsonValue.h"
#include "storage/StorageValue.h"
#include "subm_common/tests/support/TempFiles.h"

namespace EmuTest {

// This suite's folders are named emu_core_*.
class TempFolder : public TestSupport::TempFolder {
 public:
  TempFolder() : TestSupport::TempFolder("emu_core") {}
};
using TestSupport::ReadFile;
using TestSupport::WriteFile;

// No server for the panel to connect to: every server address empty.
inline void ClearServers(Kv5xx::EmuNetConfig& net) {
  net.ServerAIpAddrMain.clear();
  net.ServerAIpAddrReserve.clear();
  net.ServerBIpAddrMain.clear();
  net.ServerBIpAddrReserve.clear();
}

// The panel on 127.0.0.1 with server A at 127.0.0.1:`portA` and, when
// `portB` is given, server B at 127.0.0.2:`portB` (no server B otherwise);
// no reserve addresses, so that every connection goes to a test peer.
inline void UseLoopbackServers(Kv5xx::EmuNetConfig& net, uint32_t portA,
                               std::optional<uint32_t> portB = std::nullopt) {
  net.IpAddrMain = L"127.0.0.1";
  net.IpAddrReserve.clear();
  ClearServers(net);
  net.ServerAIpAddrMain = L"127.0.0.1";
  net.ServerAPort = portA;
  if (portB) {
    net.ServerBIpAddrMain = L"127.0.0.2";
    net.ServerBPort = *portB;
  }
}

// A value read from the record JSON {"type", "key", "value"} as the storage
// reads its files; null when the record is not readable.
inline std::shared_ptr<Storage::ValueBase> ReadRecord(const std::wstring& typeId, const std::string& valueJson) {
  const std::string text = "{\"type\":\"" + cmn::WideToUtf8(typeId) + "\",\"key\":\"k\",\"value\":" + valueJson + "}";
  return Storage::ReadValueFromText(text);
}

// The "value" member of the value's record JSON.
inline JSON::Value WrittenValue(const Storage::ValueBase& value) {
  JSON::Value record;
  Storage::WriteValueToJson(value, record);
  return record.At(L"value");
}

// The member names of an object, in key order.
inline std::vector<std::wstring> MemberNames(const JSON::Value& object) {
  std::vector<std::wstring> names;
  object.ForEachItem([&](const std::wstring& name, const JSON::Value&) { names.push_back(name); });
  return names;
}

}  // namespace EmuTest
