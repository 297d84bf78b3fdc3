/*
 * Keeps one table of names per enum and converts stretch-buffer types through theirs. The argument
 * of NameTableOf only selects the overload; its value is not looked at.
 */
#include "vastrel_core/json/RtpSync.h"

namespace Network {

const cmn::EnumNameTable<StretchBufferType>& NameTableOf(StretchBufferType) {
  // A local static is built once, on the first call, even with several threads, and the returned
  // reference stays good until program exit.
  static const cmn::EnumNameTable<StretchBufferType> table({
      {StretchBufferType::Default, L"Default"},
      {StretchBufferType::Channels, L"Channels"},
      {StretchBufferType::Soxr, L"Soxr"},
      {StretchBufferType::Bypass, L"Bypass"},
      {StretchBufferType::DD, L"DD"},
  });
  return table;
}

const cmn::EnumNameTable<ProtocolVersion>& NameTableOf(ProtocolVersion) {
  // The first name of a value wins: the two later pairs add nothing.
  static const cmn::EnumNameTable<ProtocolVersion> table({
      {ProtocolVersion::Legacy, L"Legacy"},
      {ProtocolVersion::Ver1, L"Ver1"},
      {ProtocolVersion::MinVersion, L"MinVersion"},
      {ProtocolVersion::MaxVersion, L"MaxVersion"},
  });
  return table;
}

const std::wstring& StretchBufferTypeToStr(StretchBufferType type) { return NameTableOf(type).ToName(type); }
StretchBufferType StrToStretchBufferType(std::wstring_view name) {
  return NameTableOf(StretchBufferType{}).FromName(name);
}

}  // namespace Network
