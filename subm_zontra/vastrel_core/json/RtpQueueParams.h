#pragma once
// The receive-queue settings of an RTP stream (Network::RtpQueueParams with
// its stretch-buffer choice Network::StretchBufferParams) and the one JSON
// form of each, shared by the emulator's audio configuration, "audio-connect"
// and the client RTP parameters; and the JSON form of the synchronisation
// record Network::RtpIoSyncParams ("rtp-io-sync-profile" of "setup").
//
// Every reader takes each key with a default and reports true.
//
// Thread affinity: none.

#include <cstdint>
#include <optional>
#include <string>

#include "vastrel_core/json/RtpSync.h"

namespace JSON {
class Value;
}

namespace Network {

struct StretchBufferParams {
  StretchBufferType type = StretchBufferType::Default;
  std::wstring args;

  friend bool operator==(const StretchBufferParams&, const StretchBufferParams&) = default;
};

struct RtpQueueParams {
  uint32_t recvDelayMax = 30;  // milliseconds
  uint32_t recvDelay = 15;     // milliseconds
  // Two values that the media path may use; no JSON form carries them and
  // the comparison leaves them out.
  std::optional<uint32_t> extra1;
  std::optional<uint32_t> extra2;
  StretchBufferParams stretchBufferParams;

  // Delays, stretch-buffer type and argument text (exactly, case included).
  bool operator==(const RtpQueueParams& other) const {
    return recvDelayMax == other.recvDelayMax && recvDelay == other.recvDelay &&
           stretchBufferParams == other.stretchBufferParams;
  }
  bool operator!=(const RtpQueueParams& other) const { return !(*this == other); }
};

}  // namespace Network

namespace Vastrel::Core {

// {"RecvDelayMax", "RecvDelay", "StretchBufferParams": {"Type", "Args"}}.
// Reading keeps a delay the record holds when its key is missing or
// unreadable; "Type" reads "Default" when missing.
bool SerializeRtpQueueParams(const Network::RtpQueueParams& params, JSON::Value& target);
bool DeserializeRtpQueueParams(Network::RtpQueueParams& params, const JSON::Value& source);
// The inner {"Type", "Args"} object alone ("StretchBufParams" of "audio-connect").
bool SerializeStretchBufferParams(const Network::StretchBufferParams& params, JSON::Value& target);
bool DeserializeStretchBufferParams(Network::StretchBufferParams& params, const JSON::Value& source);
// {"Scheme", "ResamplerType"} by name; reading gives "NoSync" and "None"
// for missing keys and 0 for unknown names, and always sets both.
bool SerializeRtpIoSyncParams(const Network::RtpIoSyncParams& params, JSON::Value& target);
bool DeserializeRtpIoSyncParams(Network::RtpIoSyncParams& params, const JSON::Value& source);

}  // namespace Vastrel::Core
