#pragma once
// What a device type allows, for the views: the QML singleton `Validator` of
// the module vastrel_common.gui. It turns the UI values into the core ones
// through the value maps and asks the device-type rules of the message set,
// so that a view and the server protocol judge a device alike. A device type
// the map lacks counts as None. Keeps no state.
//
// List items are maps with "number" (the value as a 32-bit integer) and
// "string" (its display text). The overloads without a device class answer
// as for Hardware; they let QML call with two arguments.
//
// Thread affinity: GUI thread (reads only constant tables).

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <cstdint>

#include "vastrel_common/gui/Enums.h"

namespace VastrelCommon {
namespace Ui {

class Validator : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  Validator() = default;

  // Receive delays in milliseconds: SipProxy 120 and 60, every other type
  // 30 and 15. The corrections raise a SipProxy delay below those to them
  // and pass every other value through.
  Q_INVOKABLE uint32_t getRtpRecvDelayMax(VastrelCommon::Ui::DeviceType dev_type) const;
  Q_INVOKABLE uint32_t getRtpRecvDelay(VastrelCommon::Ui::DeviceType dev_type) const;
  Q_INVOKABLE uint32_t getValidRecvDelayMax(VastrelCommon::Ui::DeviceType dev_type, uint32_t delay) const;
  Q_INVOKABLE uint32_t getValidRecvDelay(VastrelCommon::Ui::DeviceType dev_type, uint32_t delay) const;

  // 1 to 10 with their decimal texts.
  Q_INVOKABLE QVariantList getAllComplexities() const;
  // 0 "Default" and 1 "Custom", translated at the call.
  Q_INVOKABLE QVariantList getAllAudioCodecPresets() const;

  // The codecs in the rules' order; the Pcm lists leave out OPUS and
  // CompressedPCM. Enabled: the list is not empty.
  Q_INVOKABLE QVariantList getAvailableRtpCodecs(VastrelCommon::Ui::DeviceType dev_type,
                                                 VastrelCommon::Ui::RtpPayloadProtocolVersion protocol_ver,
                                                 VastrelCommon::Ui::Kv5xxDeviceClass dev_class) const;
  Q_INVOKABLE QVariantList getAvailableRtpCodecs(VastrelCommon::Ui::DeviceType dev_type,
                                                 VastrelCommon::Ui::RtpPayloadProtocolVersion protocol_ver) const;
  Q_INVOKABLE QVariantList getAvailablePcmRtpCodecs(VastrelCommon::Ui::DeviceType dev_type,
                                                    VastrelCommon::Ui::RtpPayloadProtocolVersion protocol_ver,
                                                    VastrelCommon::Ui::Kv5xxDeviceClass dev_class) const;
  Q_INVOKABLE QVariantList getAvailablePcmRtpCodecs(VastrelCommon::Ui::DeviceType dev_type,
                                                    VastrelCommon::Ui::RtpPayloadProtocolVersion protocol_ver) const;
  Q_INVOKABLE bool isRtpCodecEnabled(VastrelCommon::Ui::DeviceType dev_type,
                                     VastrelCommon::Ui::RtpPayloadProtocolVersion protocol_ver,
                                     VastrelCommon::Ui::Kv5xxDeviceClass dev_class) const;
  Q_INVOKABLE bool isRtpCodecEnabled(VastrelCommon::Ui::DeviceType dev_type,
                                     VastrelCommon::Ui::RtpPayloadProtocolVersion protocol_ver) const;

  Q_INVOKABLE bool isDeviceTypeKv5xx(VastrelCommon::Ui::DeviceType type) const;
  Q_INVOKABLE bool isDeviceTypeKv522Like(VastrelCommon::Ui::DeviceType type) const;
  Q_INVOKABLE bool isGatewayDevice(VastrelCommon::Ui::DeviceType type) const;
  Q_INVOKABLE bool canSetChannelsCount(VastrelCommon::Ui::DeviceType type) const;
  // The joystick slot of the service channel on `screen_id`, -2 for none; a
  // view takes a slot for it only on getControlScreenIndexByType's screen.
  Q_INVOKABLE int32_t getServiceChannelSlot(VastrelCommon::Ui::DeviceType type, int screen_id) const;
  Q_INVOKABLE uint32_t getControlScreenIndexByType(VastrelCommon::Ui::DeviceType type) const;
  // The selectable channel counts as decimal texts; empty for a fixed count.
  Q_INVOKABLE QStringList getAvailableIoCount(VastrelCommon::Ui::DeviceType type) const;
  Q_INVOKABLE bool isServiceDevice(VastrelCommon::Ui::DeviceType type) const;
};

// Built before main beside the value maps (see EnumValueMaps.cpp); nothing
// refers to it.
extern Validator validatorInstance;

}  // namespace Ui
}  // namespace VastrelCommon
