#pragma once
// What a device's audio path may do, by its core device type: the RTP codecs
// it may use, the shortest and longest RTP packet and its receive-queue
// limit (milliseconds of audio), the correction of RTP receive settings that
// break those limits with the notices that report it, the channel counts it
// offers and the general-purpose inputs and outputs of a panel.
//
// Every function is pure. A device type outside the core table behaves as
// None. The device type is taken as the number the wire protocol carries.
//
// A caller that validates both the packet length and the queue first
// corrects the length, validates the queue with the corrected length and
// ors the flags together.
//
// Thread affinity: none.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/AudioCodecType.h"
#include "vastrel_common/json/EnumNames.h"
#include "vastrel_core/json/RtpQueueParams.h"

namespace VastrelCommon {

// The notices of an RTP settings check, combined with bitwise or.
struct RtpParamsValidation {
  enum Flag : uint32_t {
    RecvDelayLessThanPacket = 1,
    MaxRecvDelayLessThanRecvDelay = 2,
    MaxRecvDelayMoreThanQueue = 4,
    PacketLessThanMinimal = 16,
    PacketMoreThanMaximal = 32,
  };

  uint32_t flags = 0;

  bool IsOk() const { return flags == 0; }
  // The texts of the set flags in flag order, joined by "; "; empty for none.
  std::wstring ToText() const;
};

struct RtpAudioDataLengthCorrection {
  uint32_t audioDataLength = 0;
  RtpParamsValidation validation;
};

struct RtpQueueParamsCorrection {
  Network::RtpQueueParams queueParams;
  RtpParamsValidation validation;
};

// PCM16Fixed always; then by protocol version the wider PCM kinds, Opus and
// compressed PCM where the type can take them. A panel's hardware (device
// class Hardware) and the virtual and DECT types get PCM16Fixed alone.
std::vector<media::AudioCodecType> GetAvailableRtpCodecs(uint32_t deviceType, uint32_t protocolVersion,
                                                         Ui::Kv5xxDeviceClass deviceClass);

uint32_t GetMinRtpAudioDataLength(uint32_t deviceType);
uint32_t GetMaxRtpAudioDataLength(uint32_t deviceType);
uint32_t GetMaxRtpQueueLength(uint32_t deviceType);

// Nothing when the packet length is within the type's limits; otherwise the
// nearer limit and the flag that says which one was broken.
std::optional<RtpAudioDataLengthCorrection> ValidateRtpAudioDataLength(uint32_t audioDataLength, uint32_t deviceType);

// Nothing when the delays fit the packet length and the type's queue limit;
// otherwise a copy of `params` with corrected delays (the stretch-buffer
// choice untouched) and the flags. Every test looks at the incoming values.
// A delay computed from a huge packet length stops at the largest 32-bit
// value instead of wrapping.
std::optional<RtpQueueParamsCorrection> ValidateRtpQueueParams(const Network::RtpQueueParams& params,
                                                               uint32_t audioDataLength, uint32_t deviceType);

// The selectable channel counts; empty for types with a fixed count.
std::vector<uint32_t> GetAvailableIoCounts(uint32_t deviceType);
// Desktop, SipProxy, Ingest and Virtual: the user chooses the channel count.
bool CanSetChannelsCount(uint32_t deviceType);
uint32_t GetGpiCount(uint32_t deviceType);
uint32_t GetGpoCount(uint32_t deviceType);

// The panels laid out as the KV522: KV512, KV513QR and KV518 to KV542.
bool IsKv522LikeDeviceType(uint32_t deviceType);

// Where a panel shows its service (free) channel: the index of the screen
// that holds it (0 for a type without one) and the joystick slot on that
// screen (-2 for none). KV542 has it on screens 4 and 9 only; KV520 and
// KV526Z have no slot although KV526Z names screen 3.
uint32_t GetControlScreenIndex(uint32_t deviceType);
int32_t GetServiceChannelSlot(uint32_t deviceType, int screenId);

// A DECT controller state as the panel view shows it: 1 and 2 stay, any
// other value is 0.
int32_t NormalizeDectClientState(int32_t state);

}  // namespace VastrelCommon
