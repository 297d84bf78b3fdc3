/*
 * Answers questions about device types, receive delays and codecs in the UI's own enum values.
 * Most device questions follow one path: the UI value is mapped to its core value, a rule function
 * decides, and the result comes back as a plain value or as a list of number and text pairs. The
 * delay methods differ, comparing the UI type directly with constants kept here. The methods are
 * const and build their answer anew on each call, so they can be called in any order.
 */
#include "vastrel_common/gui/Validator.h"

#include <QtCore/QVariantMap>
#include <vector>

#include "vastrel_common/gui/EnumConvert.h"
#include "vastrel_common/gui/EnumValueMaps.h"
#include "vastrel_common/json/DeviceTypeRules.h"
#include "vastrel_core/json/CoreEnums.h"

namespace VastrelCommon {
namespace Ui {

namespace {

// For a SipProxy these two values serve both as the delays handed out and as the lower limits in
// the getValid methods.
constexpr uint32_t kSipProxyRecvDelay = 60;
constexpr uint32_t kSipProxyRecvDelayMax = 120;
constexpr uint32_t kRecvDelay = 15;
constexpr uint32_t kRecvDelayMax = 30;
// The PCM codecs are the UI codec values up to PCM32Float.
constexpr int kLastPcmCodec = static_cast<int>(AudioCodecType::PCM32Float);

// Codecs, complexities and presets all share this shape, so renaming a key changes each of those
// lists for its readers.
QVariantMap MakeItem(int number, const QString& text) {
  return QVariantMap{{QStringLiteral("number"), number}, {QStringLiteral("string"), text}};
}

// The Vastrel::Core predicates take the enum type, whereas the device rules are given the result
// of ToCore() as it is.
Vastrel::Core::DeviceType CoreType(DeviceType type) {
  return static_cast<Vastrel::Core::DeviceType>(DeviceTypeMap.ToCore(type));
}

// Both the codec lists and isRtpCodecEnabled() draw on this one query, which keeps their answers
// consistent.
std::vector<media::AudioCodecType> CoreCodecs(DeviceType type, RtpPayloadProtocolVersion version,
                                              Kv5xxDeviceClass deviceClass) {
  return GetAvailableRtpCodecs(DeviceTypeMap.ToCore(type), RtpPayloadProtocolVersionMap.ToCore(version),
                               static_cast<Kv5xxDeviceClass>(Kv5xxDeviceClassMap.ToCore(deviceClass)));
}

QVariantList CodecItems(DeviceType type, RtpPayloadProtocolVersion version, Kv5xxDeviceClass deviceClass,
                        bool pcmOnly) {
  QVariantList items;
  for (media::AudioCodecType coreCodec : CoreCodecs(type, version, deviceClass)) {
    const AudioCodecType codec = AudioCodecTypeMap.ToUi(static_cast<uint32_t>(coreCodec));
    // The limit is a UI value, so the codec has to be mapped before this test. PCM32Float itself
    // passes; codecs above it are skipped, which can leave the list empty.
    if (pcmOnly && static_cast<int>(codec) > kLastPcmCodec) continue;
    items.append(MakeItem(static_cast<int>(codec), AudioCodecTypeToStr(codec)));
  }
  return items;
}

}  // namespace

uint32_t Validator::getRtpRecvDelayMax(DeviceType dev_type) const {
  return dev_type == DeviceType::SipProxy ? kSipProxyRecvDelayMax : kRecvDelayMax;
}

uint32_t Validator::getRtpRecvDelay(DeviceType dev_type) const {
  return dev_type == DeviceType::SipProxy ? kSipProxyRecvDelay : kRecvDelay;
}

// Only raises, and only for a SipProxy: 100 becomes 120, while 150 stays 150. Other types get
// their delay back unchanged, whatever it is.
uint32_t Validator::getValidRecvDelayMax(DeviceType dev_type, uint32_t delay) const {
  return dev_type == DeviceType::SipProxy && delay < kSipProxyRecvDelayMax ? kSipProxyRecvDelayMax : delay;
}

// Works like getValidRecvDelayMax() with the lower limit of 60: 40 becomes 60 and 90 stays. The
// delay is not compared with the maximum, so a caller has to keep the two in order.
uint32_t Validator::getValidRecvDelay(DeviceType dev_type, uint32_t delay) const {
  return dev_type == DeviceType::SipProxy && delay < kSipProxyRecvDelay ? kSipProxyRecvDelay : delay;
}

QVariantList Validator::getAllComplexities() const {
  QVariantList items;
  // Both ends count, giving ten items from 1 to 10.
  for (int complexity = 1; complexity <= 10; ++complexity) {
    items.append(MakeItem(complexity, QString::number(complexity)));
  }
  return items;
}

QVariantList Validator::getAllAudioCodecPresets() const {
  // The texts are translated when the list is built, so a list fetched earlier keeps its old
  // language; the numbers identify the presets.
  return {MakeItem(0, tr("Default")), MakeItem(1, tr("Custom"))};
}

QVariantList Validator::getAvailableRtpCodecs(DeviceType dev_type, RtpPayloadProtocolVersion protocol_ver,
                                              Kv5xxDeviceClass dev_class) const {
  return CodecItems(dev_type, protocol_ver, dev_class, false);
}

// Without a device class the answer is the one for Hardware; the other two-argument overloads use
// the same default.
QVariantList Validator::getAvailableRtpCodecs(DeviceType dev_type, RtpPayloadProtocolVersion protocol_ver) const {
  return getAvailableRtpCodecs(dev_type, protocol_ver, Kv5xxDeviceClass::Hardware);
}

QVariantList Validator::getAvailablePcmRtpCodecs(DeviceType dev_type, RtpPayloadProtocolVersion protocol_ver,
                                                 Kv5xxDeviceClass dev_class) const {
  return CodecItems(dev_type, protocol_ver, dev_class, true);
}

QVariantList Validator::getAvailablePcmRtpCodecs(DeviceType dev_type,
                                                 RtpPayloadProtocolVersion protocol_ver) const {
  return getAvailablePcmRtpCodecs(dev_type, protocol_ver, Kv5xxDeviceClass::Hardware);
}

bool Validator::isRtpCodecEnabled(DeviceType dev_type, RtpPayloadProtocolVersion protocol_ver,
                                  Kv5xxDeviceClass dev_class) const {
  // One codec of any kind is enough, so a device can be enabled here while its PCM list is empty.
  return !CoreCodecs(dev_type, protocol_ver, dev_class).empty();
}

bool Validator::isRtpCodecEnabled(DeviceType dev_type, RtpPayloadProtocolVersion protocol_ver) const {
  return isRtpCodecEnabled(dev_type, protocol_ver, Kv5xxDeviceClass::Hardware);
}

bool Validator::isDeviceTypeKv5xx(DeviceType type) const { return Vastrel::Core::IsKv5xxDeviceType(CoreType(type)); }

bool Validator::isDeviceTypeKv522Like(DeviceType type) const {
  return IsKv522LikeDeviceType(DeviceTypeMap.ToCore(type));
}

bool Validator::isGatewayDevice(DeviceType type) const { return Vastrel::Core::IsGatewayDeviceType(CoreType(type)); }

bool Validator::canSetChannelsCount(DeviceType type) const { return CanSetChannelsCount(DeviceTypeMap.ToCore(type)); }

int32_t Validator::getServiceChannelSlot(DeviceType type, int screen_id) const {
  return GetServiceChannelSlot(DeviceTypeMap.ToCore(type), screen_id);
}

uint32_t Validator::getControlScreenIndexByType(DeviceType type) const {
  return GetControlScreenIndex(DeviceTypeMap.ToCore(type));
}

QStringList Validator::getAvailableIoCount(DeviceType type) const {
  QStringList counts;
  // The counts become decimal texts in the order the rules give them, unlike the number and text
  // pairs of the other lists.
  for (uint32_t count : GetAvailableIoCounts(DeviceTypeMap.ToCore(type))) counts.append(QString::number(count, 10));
  return counts;
}

bool Validator::isServiceDevice(DeviceType type) const {
  // The caller supplies only a device type, so the service type is passed as Undefined.
  return Vastrel::Core::IsServiceDeviceType(CoreType(type), Vastrel::Core::ServiceType::Undefined);
}

}  // namespace Ui
}  // namespace VastrelCommon
