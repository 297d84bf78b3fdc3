#include "vastrel_core/json/RtpSync.h"

namespace Network {

const cmn::EnumNameTable<StretchBufferType>& NameTableOf(StretchBufferType) {
  static const cmn::EnumNameTable<StretchBufferType> table({
      {StretchBufferType::Default, L"Default"},
      {StretchBufferType::Channels, L"Channels"},
      {StretchBufferType::Soxr, L"Soxr"},
      {StretchBufferType::Bypass, L"Bypass"},
      {StretchBufferType::DD, L"DD"},
  });
  return table;
}

const std::wstring& StretchBufferTypeToStr(StretchBufferType type) { return NameTableOf(type).ToName(type); }
StretchBufferType StrToStretchBufferType(std::wstring_view name) {
  return NameTableOf(StretchBufferType{}).FromName(name);
}

}  // namespace Network
