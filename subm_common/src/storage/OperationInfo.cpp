// Operation records that travel with every storage change.

#include "core/Identifiers.h"
#include "storage/StorageValue.h"

namespace Storage {

// The fresh GUID keeps separately made operations apart wherever changes are grouped by Id.
OperationInfo::OperationInfo() : Id(cmn::CreateGuidString()) {}

std::shared_ptr<OperationInfo> MakeOperationInfo() { return std::make_shared<OperationInfo>(); }

// Only Initiator and Operation are filled in here; Id comes from the constructor, and other fields
// keep their initial values.
std::shared_ptr<OperationInfo> MakeSystemOperationInfo(const std::wstring& operation) {
  static const std::wstring kSystem = L"System";
  auto info = std::make_shared<OperationInfo>();
  info->Initiator = kSystem;
  info->Operation = operation;
  return info;
}

}  // namespace Storage
