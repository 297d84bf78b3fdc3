#include "audiodevs/AmbrelinkDeviceInfo.h"

#include "core/EnumNameTable.h"

namespace Ambrelink {

namespace {

const cmn::EnumNameTable<int32_t>& UnitTypeNames() {
  static const cmn::EnumNameTable<int32_t> names({
      {int32_t(UnitType::Kv140), L"KV140"},
      {int32_t(UnitType::Kv260), L"KV260"},
      {int32_t(UnitType::Kv2), L"KV2"},
  });
  return names;
}

}  // namespace

std::wstring UnitTypeToText(int32_t code) { return UnitTypeNames().GetName(code); }

int32_t UnitTypeFromText(std::wstring_view text) { return UnitTypeNames().GetValue(text, 0); }

}  // namespace Ambrelink
