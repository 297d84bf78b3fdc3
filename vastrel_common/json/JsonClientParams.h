#pragma once
// VtlClient::JsonClientParams: one connection of the server client to one
// server address (a plain value).

#include <cstdint>
#include <string>

namespace VtlClient {

// Every field takes part in the change test.
struct JsonClientParams {
  std::wstring name;  // server slot ("A", "B"): start of the label, group of the duplicate filter
  std::wstring serverAddress;
  uint32_t serverPort = 0;
  bool secure = false;
  std::wstring selfAddress;  // empty: chosen by the system
  uint32_t selfPort = 0;     // 0: chosen by the system
  std::wstring toTcpPipe;    // packets sent to the server as binary frames
  std::wstring fromTcpPipe;  // binary frames from the server

  bool operator==(const JsonClientParams& other) const = default;
};

}  // namespace VtlClient
