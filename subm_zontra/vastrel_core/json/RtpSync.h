#pragma once
// The stretch-buffer types of the message set, the versions of the RTP
// synchronisation protocol, and the synchronisation record
// that the setup message, the client RTP parameters and the emulator's audio
// configuration carry. The synchronisation schemes and resampler types, with
// their names, are the transport layer's (sockets/RtpSyncNames.h).
//
// Thread affinity: none; the tables are built on first use and only read.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/EnumNameTable.h"
#include "sockets/RtpSyncNames.h"

namespace Network {

enum class StretchBufferType : int32_t {
  Default = 0,
  DD = 1,
  Soxr = 2,
  Bypass = 3,
  Channels = 4,
};

// The empty text for a value without a name; an unknown name reads as 0
// (Default).
const cmn::EnumNameTable<StretchBufferType>& NameTableOf(StretchBufferType);

const std::wstring& StretchBufferTypeToStr(StretchBufferType type);
StretchBufferType StrToStretchBufferType(std::wstring_view name);

// The versions of the RTP synchronisation protocol. MinVersion and
// MaxVersion are the same values under other names: the table writes and
// reads only "Legacy" and "Ver1".
enum class ProtocolVersion : int32_t {
  Legacy = 0,
  Ver1 = 1,
  MinVersion = Legacy,
  MaxVersion = Ver1,
};
const cmn::EnumNameTable<ProtocolVersion>& NameTableOf(ProtocolVersion);

// The synchronisation of a stream's RTP input and output. JSON:
// {"Scheme": name, "ResamplerType": name} (Vastrel::Core::SerializeRtpIoSyncParams).
struct RtpIoSyncParams {
  SyncScheme scheme = SyncScheme::NoSync;
  ResamplerType resamplerType = ResamplerType::None;

  friend bool operator==(const RtpIoSyncParams&, const RtpIoSyncParams&) = default;
};

}  // namespace Network
