#pragma once
// The small session messages around a panel's login: "reset", "bootloader",
// "user-authorization", "statistics", "rest-notifications-ready",
// "vu-login", "audio-login", "audio-connect", "set-rtp-endpoint" and
// "send-dtmf-req". Plain members are always written and read with their
// default; optional ones are written when present and read as absent when
// missing or unreadable. Reading fails only for the envelope and, in
// "bootloader", a present "DeviceReady" or "FlashPort" of the wrong kind.
// The passwords of "user-authorization" are masked in logs
// (JsonMsg::ToLogString).
//
// Thread affinity: none; one thread uses a message at a time.

#include <cstdint>
#include <optional>
#include <string>

#include "json/transport/JsonMsg.h"
#include "vastrel_common/json/IntercomAbonentRef.h"
#include "vastrel_core/json/RtpQueueParams.h"

namespace Network::Vastrel {

class JsonMsgReset : public JsonMsg {
 public:
  JsonMsgReset() : JsonMsg(L"reset") {}
};

class JsonMsgRestNotificationsReady : public JsonMsg {
 public:
  JsonMsgRestNotificationsReady() : JsonMsg(L"rest-notifications-ready") {}
};

class JsonMsgBootloader : public JsonMsg {
 public:
  JsonMsgBootloader() : JsonMsg(L"bootloader") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::optional<bool> deviceReady;        // "DeviceReady": present when the key is; strict
  std::optional<std::wstring> flashAddr;  // "FlashAddr": present only for a string
  std::optional<uint32_t> flashPort;      // "FlashPort": present only for an integer; strict
};

class JsonMsgUserAuthorization : public JsonMsg {
 public:
  JsonMsgUserAuthorization() : JsonMsg(L"user-authorization") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::optional<std::wstring> login;             // "Login"
  std::optional<std::wstring> password;          // "Password"
  std::optional<std::wstring> newPassword;       // "NewPassword"
  std::optional<bool> needAuthorize;             // "NeedAuthorize"
  std::optional<bool> needChangePassword;        // "NeedChangePassword"
  std::optional<bool> authorizationalResult;     // "AuthorizationalResult"
  std::optional<std::wstring> error;             // "Error"
  std::optional<bool> showLastLiteral;           // "ShowLastLiteral"
  std::optional<bool> hideLiterals;              // "HideLiterals"
};

class JsonMsgStatistics : public JsonMsg {
 public:
  JsonMsgStatistics() : JsonMsg(L"statistics") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::optional<uint64_t> minRtpBufferFullness;  // "MinRtpBufferFullness"
  std::optional<float> avgRtpBufferFullness;     // "AvgRtpBufferFullness"
  std::optional<uint64_t> maxRtpBufferFullness;  // "MaxRtpBufferFullness"
};

class JsonMsgVuLogin : public JsonMsg {
 public:
  JsonMsgVuLogin() : JsonMsg(L"vu-login") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::wstring streamId;  // "StreamId"
};

class JsonMsgAudioLogin : public JsonMsg {
 public:
  JsonMsgAudioLogin() : JsonMsg(L"audio-login") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::wstring streamId;                // "StreamId"
  uint32_t channels = 1;                // "Channels"; a missing key keeps the value
  int32_t overriddenRecvDelay = 0;      // "OverriddenRecvDelay", written unsigned
  int32_t overriddenRecvDelayMax = 0;   // "OverriddenRecvDelayMax", written unsigned
};

class JsonMsgAudioConnect : public JsonMsg {
 public:
  JsonMsgAudioConnect() : JsonMsg(L"audio-connect") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  int32_t recvDelayMax = 0;            // "RecvDelayMax", written unsigned
  int32_t recvDelay = 0;               // "RecvDelay", written unsigned
  int32_t samplingRate = 0;            // "SamplingRate", written unsigned
  uint32_t channels = 0;               // "Channels"; a missing key keeps the value
  int32_t rtpAudioPacketLengthMs = 10;  // "RtpAudioPacketLengthMs", written unsigned
  StretchBufferParams stretchBufParams;  // "StretchBufParams"
};

class JsonMsgSetRtpEndpoint : public JsonMsg {
 public:
  JsonMsgSetRtpEndpoint() : JsonMsg(L"set-rtp-endpoint") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  std::wstring rtpAddr0;                  // "rtp-addr0"
  std::wstring rtpAddr1;                  // "rtp-addr1"
  int32_t rtpPort = 0;                    // "rtp-port", written unsigned
  std::optional<uint32_t> samplingRate;   // "sampling-rate": present only for an integer; strict
};

class JsonMsgSendDTMF : public JsonMsg {
 public:
  JsonMsgSendDTMF() : JsonMsg(L"send-dtmf-req") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  VastrelCommon::IntercomAbonentRef vtlAbonent;  // "VtlAbonent"
  std::wstring dtmf;                             // "DTMF"
};

}  // namespace Network::Vastrel
