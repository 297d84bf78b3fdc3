/*
 * Answers audio and panel questions about a device from its wire number. Packet limits, the queue
 * limit, input and output counts and the kind of channel list come from one table indexed by that
 * number, while codecs, screens and slots are chosen by tests on the number itself. A new device
 * type therefore needs a table row and a look at those tests. The two validators hand back a
 * corrected copy with flags, and ToText turns the flags into text.
 */
#include "vastrel_common/json/DeviceTypeRules.h"

#include <algorithm>
#include <array>
#include <limits>

#include "vastrel_core/json/CoreEnums.h"

namespace VastrelCommon {
namespace {

using media::AudioCodecType;
using Vastrel::Core::DeviceType;

// Table rows are filled by position, so the field order here must match their braces. ioCounts
// only selects a list; the numbers themselves are in GetAvailableIoCounts.
struct TypeRule {
  uint32_t minPacket;
  uint32_t maxPacket;
  uint32_t queueLimit;
  uint32_t gpi;
  uint32_t gpo;
  enum IoCounts { kNone, kDesktop, kSipProxy, kMany } ioCounts;
};

constexpr TypeRule kPanel(uint32_t gpi, uint32_t gpo) { return {2, 20, 200, gpi, gpo, TypeRule::kNone}; }
constexpr TypeRule kFixed{1, 1, 9999, 0, 0, TypeRule::kNone};

// Indexed by the core device type.
constexpr std::array<TypeRule, 28> kRules = {{
    kFixed,                                // 0 None
    {1, 1, 9999, 4, 4, TypeRule::kNone},   // 1 KV514
    {1, 1, 9999, 4, 4, TypeRule::kNone},   // 2 KV517
    {10, 20, 9999, 0, 0, TypeRule::kDesktop},  // 3 Desktop
    kPanel(4, 4),                          // 4 KV511
    kPanel(0, 0),                          // 5 KV512
    kPanel(5, 4),                          // 6 KV513
    kPanel(0, 0),                          // 7 KV513QR
    kPanel(4, 4),                          // 8 KV515
    kFixed,                                // 9 KV516
    kFixed,                                // 10 KV516N
    kFixed,                                // 11 KV516N2
    kPanel(4, 4),                          // 12 KV518
    kPanel(1, 1),                          // 13 KV520
    kPanel(4, 4),                          // 14 KV522
    kPanel(4, 4),                          // 15 KV526
    kPanel(4, 4),                          // 16 KV526Z
    kPanel(4, 4),                          // 17 KV530
    kPanel(0, 0),                          // 18 KV534
    kPanel(4, 4),                          // 19 KV550
    kPanel(4, 4),                          // 20 KV550W
    kPanel(4, 4),                          // 21 KV542
    {1, 20, 9999, 0, 0, TypeRule::kSipProxy},  // 22 SipProxy
    kFixed,                                // 23 Trunk
    {1, 1, 9999, 0, 0, TypeRule::kMany},   // 24 Ingest
    {1, 1, 9999, 0, 0, TypeRule::kMany},   // 25 Virtual
    kFixed,                                // 26 DECT
    {1, 1000, 9999, 0, 0, TypeRule::kNone},  // 27 ZONTRA
}};

// A number past the last row, such as 28, falls back to row 0, so callers need no range check of
// their own.
const TypeRule& RuleOf(uint32_t deviceType) { return deviceType < kRules.size() ? kRules[deviceType] : kRules[0]; }

// The range test must come first: the core enum is built from a signed number, and a value above
// 2147483647 would not fit.
bool IsKv5xx(uint32_t deviceType) {
  return deviceType <= uint32_t(std::numeric_limits<int32_t>::max()) &&
         Vastrel::Core::IsKv5xxDeviceType(DeviceType(int32_t(deviceType)));
}

// The 64-bit factor keeps the product exact until it is capped; 10 times 4294967295 would wrap in
// 32 bits.
uint32_t Times(uint64_t factor, uint32_t length) {
  return uint32_t(std::min<uint64_t>(factor * length, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

std::wstring RtpParamsValidation::ToText() const {
  static const std::pair<uint32_t, const wchar_t*> kTexts[] = {
      {RecvDelayLessThanPacket, L"Receive delay is less than rtp packet length"},
      {MaxRecvDelayLessThanRecvDelay, L"Max receive delay is less than receive delay"},
      {MaxRecvDelayMoreThanQueue, L"Max receive delay is more than rtp queue length"},
      {PacketLessThanMinimal, L"Rtp packet length is less than minimal"},
      {PacketMoreThanMaximal, L"Rtp packet length is more than maximal"},
  };
  std::wstring text;
  // The table order gives the text order. Flags 5 (1 and 4) give "Receive delay is less than rtp
  // packet length; Max receive delay is more than rtp queue length"; a bit without a row adds
  // nothing.
  for (const auto& [flag, notice] : kTexts) {
    if ((flags & flag) == 0) continue;
    if (!text.empty()) text += L"; ";
    text += notice;
  }
  return text;
}

std::vector<AudioCodecType> GetAvailableRtpCodecs(uint32_t deviceType, uint32_t protocolVersion,
                                                  Ui::Kv5xxDeviceClass deviceClass) {
  std::vector<AudioCodecType> codecs = {AudioCodecType::PCM16Fixed};
  const bool kv5xx = IsKv5xx(deviceType);
  if ((kv5xx && deviceClass == Ui::Kv5xxDeviceClass::Hardware) || deviceType == 25 || deviceType == 26) return codecs;
  const bool emulatedPanel = kv5xx && deviceClass == Ui::Kv5xxDeviceClass::Emulator;
  // The version tests add up instead of excluding each other: an emulated panel at version 3 gets
  // PCM16Fixed, the three wider PCM kinds and OPUS, and at version 4 CompressedPCM as well.
  // SipProxy (22) skips the wider kinds but still takes OPUS from version 3.
  if (protocolVersion >= 2 && deviceType != 22) {
    codecs.insert(codecs.end(), {AudioCodecType::PCM24Fixed, AudioCodecType::PCM32Fixed, AudioCodecType::PCM32Float});
  }
  if (protocolVersion >= 3 && (deviceType == 3 || deviceType == 22 || deviceType == 23 || deviceType == 24 ||
                               deviceType == 27 || emulatedPanel)) {
    codecs.push_back(AudioCodecType::OPUS);
  }
  if (protocolVersion >= 4 &&
      (deviceType == 1 || deviceType == 2 || deviceType == 24 || deviceType == 27 || emulatedPanel)) {
    codecs.push_back(AudioCodecType::CompressedPCM);
  }
  return codecs;
}

uint32_t GetMinRtpAudioDataLength(uint32_t deviceType) { return RuleOf(deviceType).minPacket; }
uint32_t GetMaxRtpAudioDataLength(uint32_t deviceType) { return RuleOf(deviceType).maxPacket; }
uint32_t GetMaxRtpQueueLength(uint32_t deviceType) { return RuleOf(deviceType).queueLimit; }

std::optional<RtpAudioDataLengthCorrection> ValidateRtpAudioDataLength(uint32_t audioDataLength,
                                                                       uint32_t deviceType) {
  const TypeRule& rule = RuleOf(deviceType);
  RtpAudioDataLengthCorrection result{audioDataLength, {}};
  // Both tests read the incoming length, and no row has a minimum above its maximum, so at most
  // one flag is set. For KV511 (2 to 20) a length of 30 becomes 20 with flag 32, and 1 becomes 2
  // with flag 16.
  if (audioDataLength < rule.minPacket) {
    result.validation.flags |= RtpParamsValidation::PacketLessThanMinimal;
    result.audioDataLength = rule.minPacket;
  }
  if (audioDataLength > rule.maxPacket) {
    result.validation.flags |= RtpParamsValidation::PacketMoreThanMaximal;
    result.audioDataLength = rule.maxPacket;
  }
  if (result.validation.IsOk()) return std::nullopt;
  return result;
}

std::optional<RtpQueueParamsCorrection> ValidateRtpQueueParams(const Network::RtpQueueParams& params,
                                                               uint32_t audioDataLength, uint32_t deviceType) {
  const uint32_t limit = RuleOf(deviceType).queueLimit;
  RtpQueueParamsCorrection result{params, {}};
  const bool delayShort = params.recvDelay < audioDataLength;
  const bool maxShort = params.recvDelayMax < params.recvDelay;
  // Either fault replaces both delays, so the new pair stays in proportion to the packet. With
  // packet 20 on KV511, a delay of 10 and a maximum of 300 become 5 * 20 = 100 and min(200, 200) =
  // 200.
  if (delayShort || maxShort) {
    result.queueParams.recvDelay = Times(5, audioDataLength);
    result.queueParams.recvDelayMax = std::min(Times(10, audioDataLength), limit);
    if (delayShort) result.validation.flags |= RtpParamsValidation::RecvDelayLessThanPacket;
    if (maxShort) result.validation.flags |= RtpParamsValidation::MaxRecvDelayLessThanRecvDelay;
  }
  // In the example above the incoming maximum of 300 also exceeds the limit of 200, so flag 4
  // joins flag 1 and the result carries flags 5.
  if (params.recvDelayMax > limit) {
    result.queueParams.recvDelayMax = limit;
    result.validation.flags |= RtpParamsValidation::MaxRecvDelayMoreThanQueue;
  }
  if (result.validation.IsOk()) return std::nullopt;
  return result;
}

std::vector<uint32_t> GetAvailableIoCounts(uint32_t deviceType) {
  switch (RuleOf(deviceType).ioCounts) {
    case TypeRule::kDesktop:
      return {1, 2};
    case TypeRule::kSipProxy:
      return {16};
    case TypeRule::kMany:
      return {1, 2, 4, 6, 8, 16, 17, 24, 32};
    case TypeRule::kNone:
      break;
  }
  return {};
}

// These are the types whose table row has an ioCounts other than kNone, so the two must be changed
// together.
bool CanSetChannelsCount(uint32_t deviceType) {
  return deviceType == 3 || deviceType == 22 || deviceType == 24 || deviceType == 25;
}

bool IsKv522LikeDeviceType(uint32_t deviceType) {
  // The range relies on the table numbering, where 12 is KV518 and 21 is KV542; it includes KV520
  // (13).
  return deviceType == 5 || deviceType == 7 || (deviceType >= 12 && deviceType <= 21);
}

uint32_t GetControlScreenIndex(uint32_t deviceType) {
  switch (deviceType) {
    case 14:  // KV522
    case 18:  // KV534
      return 6;
    case 15:  // KV526
    case 16:  // KV526Z
      return 3;
    case 12:  // KV518
    case 17:  // KV530
    case 19:  // KV550
    case 20:  // KV550W
    case 21:  // KV542
      return 4;
    default:
      return 0;
  }
}

int32_t GetServiceChannelSlot(uint32_t deviceType, int screenId) {
  // The screen matters for KV542 alone: screen 4 gives slot 12 and screen 5 gives -2, while KV522
  // gives 12 whatever the screen.
  constexpr int32_t kNone = -2;
  switch (deviceType) {
    case 12:  // KV518
      return 8;
    case 14:  // KV522
    case 18:  // KV534
      return 12;
    case 15:  // KV526
      return 14;
    case 17:  // KV530
    case 19:  // KV550
    case 20:  // KV550W
      return 18;
    case 21:  // KV542
      return screenId == 4 || screenId == 9 ? 12 : kNone;
    default:
      return kNone;
  }
}

uint32_t GetGpiCount(uint32_t deviceType) { return RuleOf(deviceType).gpi; }
uint32_t GetGpoCount(uint32_t deviceType) { return RuleOf(deviceType).gpo; }

int32_t NormalizeDectClientState(int32_t state) { return state == 1 || state == 2 ? state : 0; }

}  // namespace VastrelCommon
