#pragma once
// Network::Vastrel::DeviceSpecificSetupData: the device-specific part that
// the application's "login", "connect" and "setup" add to the core bodies:
// SIP accounts per channel, gains, screensaver, board data, GPI and GPO,
// the slot layout. Optional members are written only when present and read
// as absent when missing or unreadable; the nine per-channel lists are
// sized by "max-chans" on reading (bounded like the core setup's) and set
// "max-chans" on writing when they hold an entry. "board-type-specific" is
// read, never written.
//
// Serialize and Deserialize of this part handle the part alone; the three
// messages override them to handle the whole message, so a caller holding
// only the device part handles the complete message. Reading fails on an
// oversized "max-chans", a "board-type-specific" that is no array ("Cannot
// deserialize board-type-specific"), a negative map key ("Cannot
// deserialize map_key of board-type-specific") and a "board-revision" that
// is no unsigned 32-bit integer. An element of "board-type-specific" or of a
// record list that cannot be read is left out; the rest of the message is
// read.
//
// Thread affinity: none; one thread uses a message at a time.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/ErrInfo.h"
#include "vastrel_common/json/ClientRecords.h"
#include "vastrel_common/json/EnumNames.h"
#include "vastrel_common/json/SipRecords.h"

namespace JSON {
class Value;
}

namespace Network::Vastrel {

class DeviceSpecificSetupData {
 public:
  virtual ~DeviceSpecificSetupData() = default;
  virtual ErrInfo Serialize(JSON::Value& target) const;
  virtual ErrInfo Deserialize(const JSON::Value& source);

  std::optional<VastrelCommon::DectRegistrationMode> registrationMode;  // "registration-mode"
  std::optional<bool> useScreensaver;                                   // "UseScreensaver"
  std::optional<uint32_t> screensaverOnTimeS;                           // "ScreensaverOnTimeS"
  std::optional<std::wstring> screensaverText;                          // "ScreensaverText"
  std::optional<uint32_t> gpiAmount;                                    // "gpi-amount"
  std::optional<uint32_t> gpoAmount;                                    // "gpo-amount"
  std::optional<uint32_t> customSlotsLayoutColumns;                     // "custom-slots-layout-columns"
  std::optional<uint32_t> customSlotsLayoutRows;                        // "custom-slots-layout-rows"
  std::optional<bool> chanCtrlBlockingMode;                             // "ChanCtrlBlockingMode"
  // Per channel, index = channel number.
  std::vector<std::optional<std::wstring>> sipDom;                        // "sip-dom-N"
  std::vector<std::optional<std::wstring>> sipLgn;                        // "sip-lgn-N"
  std::vector<std::optional<std::wstring>> sipUsrn;                       // "sip-usrn-N"
  std::vector<std::optional<std::wstring>> sipPwd;                        // "sip-pwd-N" (masked in logs)
  std::vector<std::optional<std::vector<std::wstring>>> sipAssistNums;    // "sip-assist-nums-N"
  std::vector<std::optional<std::vector<std::wstring>>> sipAssistIds;     // "sip-assist-ids-N"
  std::vector<std::optional<bool>> sipAutoJoinEnabled;                    // "sip-auto-join-enabled-N"
  std::vector<std::optional<std::vector<std::wstring>>> sipProxyList;     // "sip-proxy-list-N"
  std::optional<std::vector<VastrelCommon::SipTransportInfo>> sipTransportList;  // "sip-transport-list"
  std::vector<std::optional<std::wstring>> sipAbonTransport;              // "sip-abon-transport-N"
  std::optional<uint32_t> boardRevision;                                  // "board-revision"
  // "board-type-specific" by its non-negative "map_key"; read only.
  std::map<int32_t, VastrelCommon::Kv514MicBoardSpecific> boardTypeSpecific;
  std::optional<uint32_t> rtpDelayMs;                    // "rtp-delay-ms"
  std::optional<uint32_t> rtpDelayMaxMs;                 // "rtp-delay-max-ms"
  std::optional<bool> useHeadset;                        // "use-headset"
  std::optional<float> headsetSpeakerGain;               // "headset-speaker-gain"
  std::optional<float> headsetMicGain;                   // "headset-mic-gain"
  std::optional<float> deviceSpeakerGain;                // "device-speaker-gain"
  std::optional<float> deviceMicGain;                    // "device-mic-gain"
  std::optional<uint32_t> infoChannelView;               // "info-channel-view"
  std::optional<uint32_t> infoChannelTopView;            // "info-channel-top-view"
  std::optional<uint32_t> abonentPage;                   // "AbonentPage"
  std::optional<uint64_t> gpi;                           // "gpi"
  std::optional<uint64_t> gpo;                           // "gpo"
  std::optional<uint64_t> rtpBufferStatPeriod;           // "rtp-buffer-stat-period"
  std::optional<std::wstring> boardInfo;                 // "board-info"
  std::optional<std::vector<VastrelCommon::DeviceBoardInfo>> boardInfoExtended;  // "board-info-extended"
  std::optional<uint32_t> system;                        // "system"
  std::optional<std::wstring> mobileDeviceToken;         // "mobile-device-token"
  std::optional<bool> apnsIsProduction;                  // "apns-is-production"

 protected:
  // The device part alone, for the messages that carry it.
  ErrInfo SerializeDevicePart(JSON::Value& target) const;
  ErrInfo DeserializeDevicePart(const JSON::Value& source);
};

}  // namespace Network::Vastrel
