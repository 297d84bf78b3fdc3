#pragma once
// Vastrel::Core::ClientRtpParams: the complete RTP settings of a client as
// the server hands them over (addresses, UDP or a TCP packet pipe, audio
// format, receive queue and synchronisation), kept in the key storage as the
// record "ClientRtpParams". It is the media path's stream record
// (Network::RtpIoInfo) with a JSON form of its own:
//
//   "ServerIpAddress1/2"  send transport addresses ("10.0.0.1:5004", "" unset)
//   "ClientIpAddress1/2"  receive transport addresses
//   "RtpQueueParams"      receive delays of the base transport (queue form)
//   "RtpFormat"           the audio format (required when reading)
//   "RtpAudioDataLength"  packet length, only when present
//   "UseTcp", "TcpAudioSendPipeId", "TcpAudioRecvPipeId"
//   "RtpIoSyncParams"     scheme and resampler (sync form)
//   "RtpSyncProtocolVersion"
//
// Failure promises: reading raises the JSON access error when "RtpFormat" is
// missing or "RtpAudioDataLength" is no number; the key storage counts that
// as a failed read. Fields read before the failure keep their new values.
//
// Thread affinity: none; a plain value.

#include "storage/TypedValue.h"
#include "vastrel_core/json/RtpIoInfo.h"

namespace JSON {
class Value;
}

namespace Vastrel::Core {

class ClientRtpParams : public Network::RtpIoInfo {
 public:
  ClientRtpParams() = default;
  ClientRtpParams(const ClientRtpParams&) = default;
  ClientRtpParams& operator=(const ClientRtpParams&) = default;
  virtual ~ClientRtpParams() = default;

  // Over a packet pipe never; over UDP when either direction has no address.
  virtual bool IsIncomplete() const;

  bool operator!=(const ClientRtpParams& other) const {
    return static_cast<const Network::RtpIoInfo&>(*this) != static_cast<const Network::RtpIoInfo&>(other);
  }
};

void ToJson(const ClientRtpParams& params, JSON::Value& target);
bool FromJson(ClientRtpParams& params, const JSON::Value& source);

inline constexpr wchar_t ClientRtpParamsTypeId[] = L"ClientRtpParams";
STORAGE_VALUE_TYPE(ClientRtpParams, &ClientRtpParamsTypeId);

}  // namespace Vastrel::Core
