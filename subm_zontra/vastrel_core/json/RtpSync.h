#pragma once
// Names of the RTP media path's synchronisation schemes, resampler types
// and stretch-buffer types, and the synchronisation record that the setup
// message, the client RTP parameters and the emulator's audio
// configuration carry.
//
// The resampler types are the codes of the signal-processing layer's
// direct resamplers. Their table lists "Default" after "Bez6" for 5; the
// first name wins, so 5 is written "Bez6" and the text "Default" is not a
// name (it reads as 0, Lin, like every unknown text).
//
// Thread affinity: none; the tables are built on first use and only read.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/EnumNameTable.h"

namespace Network {

enum class SyncScheme : uint32_t {
  NoSync = 0,
  Channels = 1,
  PtpOff = 2,
  PtpOn = 6,
  PtpOff_KV5XX = 10,
};

enum class ResamplerType : int32_t {
  None = -1,
  Lin = 0,
  Bez2 = 1,
  Bez3 = 2,
  Chb44 = 3,
  Bez3f = 4,
  Bez6 = 5,
  Lg6 = 6,
  Soxr = 7,
};

enum class StretchBufferType : int32_t {
  Default = 0,
  DD = 1,
  Soxr = 2,
  Bypass = 3,
  Channels = 4,
};

// Every table gives the empty text for a value without a name; an unknown
// name reads as 0 (NoSync, Lin, Default).
const cmn::EnumNameTable<SyncScheme>& NameTableOf(SyncScheme);
const cmn::EnumNameTable<ResamplerType>& NameTableOf(ResamplerType);
const cmn::EnumNameTable<StretchBufferType>& NameTableOf(StretchBufferType);

const std::wstring& SyncSchemeToStr(SyncScheme scheme);
SyncScheme StrToSyncScheme(std::wstring_view name);
const std::wstring& ResamplerTypeToStr(ResamplerType type);
ResamplerType StrToResamplerType(std::wstring_view name);
const std::wstring& StretchBufferTypeToStr(StretchBufferType type);
StretchBufferType StrToStretchBufferType(std::wstring_view name);

// The synchronisation of a stream's RTP input and output. JSON:
// {"Scheme": name, "ResamplerType": name} (Vastrel::Core::SerializeRtpIoSyncParams).
struct RtpIoSyncParams {
  SyncScheme scheme = SyncScheme::NoSync;
  ResamplerType resamplerType = ResamplerType::None;

  friend bool operator==(const RtpIoSyncParams&, const RtpIoSyncParams&) = default;
};

}  // namespace Network
