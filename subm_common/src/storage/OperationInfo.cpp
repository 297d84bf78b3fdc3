// Operation records that travel with every storage change.

#include <atomic>
#include <cstdio>

#include "storage/StorageValue.h"

namespace Storage {
namespace {
// Interim identifier until the shared GUID helper is in place.
std::wstring NewOperationId() {
  static std::atomic<uint64_t> counter{0};
  wchar_t text[40];
  std::swprintf(text, 40, L"00000000-0000-0000-%016llX", static_cast<unsigned long long>(++counter));
  return text;
}
}  // namespace

OperationInfo::OperationInfo() : Id(NewOperationId()) {}

std::shared_ptr<OperationInfo> MakeOperationInfo() { return std::make_shared<OperationInfo>(); }

std::shared_ptr<OperationInfo> MakeSystemOperationInfo(const std::wstring& operation) {
  static const std::wstring kSystem = L"System";
  auto info = std::make_shared<OperationInfo>();
  info->Initiator = kSystem;
  info->Operation = operation;
  return info;
}

}  // namespace Storage
