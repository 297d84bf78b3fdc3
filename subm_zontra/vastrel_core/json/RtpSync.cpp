#include "vastrel_core/json/RtpSync.h"

namespace Network {

const cmn::EnumNameTable<SyncScheme>& NameTableOf(SyncScheme) {
  static const cmn::EnumNameTable<SyncScheme> table({
      {SyncScheme::Channels, L"Channels"},
      {SyncScheme::NoSync, L"NoSync"},
      {SyncScheme::PtpOff, L"PtpOff"},
      {SyncScheme::PtpOff_KV5XX, L"PtpOff_KV5XX"},
      {SyncScheme::PtpOn, L"PtpOn"},
  });
  return table;
}

const cmn::EnumNameTable<ResamplerType>& NameTableOf(ResamplerType) {
  using T = ResamplerType;
  // "Default" comes after "Bez6" for 5 and is dropped: 5 keeps "Bez6".
  static const cmn::EnumNameTable<ResamplerType> table({
      {T::None, L"None"},
      {T::Bez2, L"Bez2"},
      {T::Bez3, L"Bez3"},
      {T::Bez3f, L"Bez3f"},
      {T::Bez6, L"Bez6"},
      {T::Chb44, L"Chb44"},
      {T::Lg6, L"Lg6"},
      {T::Lin, L"Lin"},
      {T::Bez6, L"Default"},
      {T::Soxr, L"Soxr"},
  });
  return table;
}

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

const std::wstring& SyncSchemeToStr(SyncScheme scheme) { return NameTableOf(scheme).ToName(scheme); }
SyncScheme StrToSyncScheme(std::wstring_view name) { return NameTableOf(SyncScheme{}).FromName(name); }
const std::wstring& ResamplerTypeToStr(ResamplerType type) { return NameTableOf(type).ToName(type); }
ResamplerType StrToResamplerType(std::wstring_view name) { return NameTableOf(ResamplerType{}).FromName(name); }
const std::wstring& StretchBufferTypeToStr(StretchBufferType type) { return NameTableOf(type).ToName(type); }
StretchBufferType StrToStretchBufferType(std::wstring_view name) {
  return NameTableOf(StretchBufferType{}).FromName(name);
}

}  // namespace Network
