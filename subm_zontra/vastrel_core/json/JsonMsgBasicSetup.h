#pragma once
// Network::Vastrel::Core::JsonMsgBasicSetup: the "setup" message with which
// the server configures a device's audio (sampling rate, streaming protocol,
// channel mask, per-channel gains, mutes, ids, names, test modes and enabled
// flags, level and silence thresholds, RTP delays, codec with parameters,
// synchronisation profile) and in which a device reports its version texts.
// Its body is also the first part of "login" and "connect", which derive
// from it and pass their own type name.
//
// Per-channel values travel under a prefix and the channel index
// ("gain-in-2"); "max-chans" is the highest index written plus one and
// sizes every per-channel list on reading. A "max-chans" above
// Vastrel::Core::kMaxChans refuses the message; a negative one reads as 0.
//
// Optional members are written only when present and read as absent when
// their key is missing or unreadable. Reading fails only for the envelope
// and an oversized "max-chans".
//
// Thread affinity: none; one thread uses a message at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "json/transport/JsonMsg.h"
#include "media/AudioCodecType.h"
#include "media/CodecParameters.h"
#include "vastrel_core/json/CoreEnums.h"
#include "vastrel_core/json/RtpSync.h"

namespace Network::Vastrel::Core {

class JsonMsgBasicSetup : public JsonMsg {
 public:
  explicit JsonMsgBasicSetup(const wchar_t* type = L"setup");

  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  uint32_t samplingRate = 0;
  std::optional<bool> enabled;
  std::optional<::Vastrel::Core::StreamingProtocol> streamingProtocol;
  std::optional<bool> disablePacketPipe;
  std::optional<uint32_t> chanMask;
  std::wstring buildVer;
  std::wstring buildDate;
  std::wstring hwFirmware;
  std::wstring fpFirmware;
  std::optional<media::AudioCodecType> rtpAudioCodecType;
  // Only for a compressed codec type that has parameters.
  std::shared_ptr<media::CodecParameters> rtpAudioCodecParams;
  std::optional<RtpIoSyncParams> rtpIoSyncProfile;
  std::optional<uint32_t> rtpAudioDataLength;
  // Per channel, index = channel number.
  std::vector<std::optional<float>> gainIn;
  std::vector<std::optional<float>> gainOut;
  std::vector<bool> muteIn;
  std::vector<bool> muteOut;
  std::vector<std::optional<std::wstring>> chanId;
  std::vector<std::optional<std::wstring>> chanName;
  std::vector<std::optional<uint32_t>> testMode;
  std::vector<std::optional<bool>> chanEnabled;
  std::wstring deviceName;
  std::optional<float> nominalLevel;
  std::optional<float> levelOverflow;
  std::optional<float> silenceAudioThr;
  std::optional<uint32_t> silenceCountThr;
  std::optional<uint32_t> rtpDelayMax;
  std::optional<uint32_t> rtpDelay;
  // The number of a Network::StretchBufferType.
  std::optional<uint32_t> stretchBufferType;
  std::wstring errors;
  std::optional<bool> useOwnRtpQueueParams;
};

}  // namespace Network::Vastrel::Core
