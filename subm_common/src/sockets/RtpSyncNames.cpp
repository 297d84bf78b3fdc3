/*
 * Converts synchronisation schemes and resampler types between numbers and names through one
 * static table per enum. The four conversion functions pick their table by overload and leave the
 * lookup, with its fallback value, to it.
 */
#include "sockets/RtpSyncNames.h"

namespace Network {

// The argument's value is ignored; its type alone selects the overload, so callers pass
// SyncScheme{}.
const cmn::EnumNameTable<SyncScheme>& NameTableOf(SyncScheme) {
  static const cmn::EnumNameTable<SyncScheme> table({
      {SyncScheme::NoSync, L"NoSync"},
      {SyncScheme::Channels, L"Channels"},
      {SyncScheme::PtpOff, L"PtpOff"},
      {SyncScheme::PtpOn, L"PtpOn"},
      {SyncScheme::PtpOff_KV5XX, L"PtpOff_KV5XX"},
  });
  return table;
}

const cmn::EnumNameTable<ResamplerType>& NameTableOf(ResamplerType) {
  using T = ResamplerType;
  static const cmn::EnumNameTable<ResamplerType> table = cmn::EnumNameTable<ResamplerType>::WithAliases({
      {T::None, {L"None"}},
      {T::Lin, {L"Lin"}},
      {T::Bez2, {L"Bez2"}},
      {T::Bez3, {L"Bez3"}},
      {T::Chb44, {L"Chb44"}},
      {T::Bez3f, {L"Bez3f"}},
      {T::Bez6, {L"Bez6", L"Default"}},
      {T::Lg6, {L"Lg6"}},
      {T::Soxr, {L"Soxr"}},
  });
  return table;
}

// The cast accepts numbers without an enumerator, such as 3, because the enum has a fixed
// underlying type; the table then finds no name.
std::wstring SyncSchemeToStr(uint32_t scheme) { return NameTableOf(SyncScheme{}).GetName(SyncScheme(scheme)); }

uint32_t StrToSyncScheme(const std::wstring& name) {
  return uint32_t(NameTableOf(SyncScheme{}).GetValue(name, SyncScheme::NoSync));
}

std::wstring ResamplerTypeToStr(int32_t type) {
  return NameTableOf(ResamplerType{}).GetName(ResamplerType(type));
}

int32_t StrToResamplerType(const std::wstring& name) {
  return int32_t(NameTableOf(ResamplerType{}).GetValue(name, ResamplerType::Lin));
}

}  // namespace Network
