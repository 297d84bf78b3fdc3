#pragma once
// The RTP media path's synchronisation schemes and resampler types, and
// their names. The transport records carry them as numbers; the message
// set reads and writes them by name; the media path logs them.
//
// The resampler types are the codes of the signal-processing layer's direct
// resamplers. 5 has two names: it is written "Bez6", and both "Bez6" and
// "Default" read as 5. Names are exact and case-sensitive; a name outside a
// table reads as 0 (NoSync, Lin) and a value outside it writes as the empty
// text.
//
// Thread affinity: none; the tables are built on first use and only read.

#include <cstdint>
#include <string>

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

const cmn::EnumNameTable<SyncScheme>& NameTableOf(SyncScheme);
const cmn::EnumNameTable<ResamplerType>& NameTableOf(ResamplerType);

std::wstring SyncSchemeToStr(uint32_t scheme);
uint32_t StrToSyncScheme(const std::wstring& name);
std::wstring ResamplerTypeToStr(int32_t type);
int32_t StrToResamplerType(const std::wstring& name);

}  // namespace Network
