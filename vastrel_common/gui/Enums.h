#pragma once
// The enumerations of the user interface, namespace VastrelCommon::Ui: the
// values that the QML views, the singletons of the module vastrel_common.gui
// and the emulator's bridge objects pass to each other. QML sees the
// namespace as `Enums` of vastrel_common.gui and names a value only in the
// scoped form (`Enums.DeviceType.KV514`).
//
// The numbering is the interface's own and can differ from the core's (the UI
// DeviceType KV517 is 23, the core device type KV517 is 2); the value maps of
// EnumValueMaps.h convert between the two.
//
// Thread affinity: none; constants only.

#include <QtCore/qobjectdefs.h>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

namespace VastrelCommon {
namespace Ui {

Q_NAMESPACE
Q_CLASSINFO("RegisterEnumClassesUnscoped", "false")
QML_ELEMENT
QML_NAMED_ELEMENT(Enums)

// Device (abonent) type.
enum class DeviceType : int32_t {
  None = 0,
  KV514 = 1,
  Desktop = 2,
  KV511 = 3,
  KV512 = 4,
  KV513 = 5,
  KV513QR = 6,
  KV515 = 7,
  KV518 = 8,
  KV520 = 9,
  KV522 = 10,
  KV526 = 11,
  KV526Z = 12,
  KV530 = 13,
  KV534 = 14,
  KV542 = 15,
  KV550 = 16,
  KV550W = 17,
  SipProxy = 18,
  Trunk = 19,
  Ingest = 20,
  Virtual = 21,
  DECT = 22,
  KV517 = 23,
  Zontra = 24
};
Q_ENUM_NS(DeviceType)

// RTP carried over UDP or over TCP.
enum class StreamingProtocol : int32_t { RtpOverUdp = 0, RtpOverTcp = 1 };
Q_ENUM_NS(StreamingProtocol)

// Model of a DECT controller.
enum class DectCtrlType : uint32_t { DECT_516 = 0, DECT_516N = 1, DECT_516N2 = 2 };
Q_ENUM_NS(DectCtrlType)

// Shared with the stored records (the json layer names its codes "en" and
// "ru"); declared once, here and there, by the same file.
#include "vastrel_common/json/UiLanguageEnum.inc"
Q_ENUM_NS(UiLanguage)

// Noise-suppression level of the audio processor.
enum class NoiseReductionLevel : uint32_t { Low = 0, Moderate = 1, High = 2, VeryHigh = 3 };
Q_ENUM_NS(NoiseReductionLevel)

// Kind of board in a slot of the KV514.
enum class Kv514BoardType : uint32_t { None = 0, AES = 1, Analog = 2, Dante = 3, Dante_Ex = 4, DECT = 5, MIC = 6 };
Q_ENUM_NS(Kv514BoardType)

// Input channel selection.
enum class InputSelect : uint32_t { LeftChannel = 0, RightChannel = 1, MixedChannels = 2 };
Q_ENUM_NS(InputSelect)

// Microphone and speaker, or headset.
enum class DeviceMode : uint32_t { MicAndSpeaker = 0, Headset = 1 };
Q_ENUM_NS(DeviceMode)

// Nominal level: +6 dB or -10 dB.
enum class NominalLevel : uint32_t { Plus6Db = 0, Minus10Db = 1 };
Q_ENUM_NS(NominalLevel)

// Parameter of a DECT client state report.
enum class DectClientStateParamId : uint8_t {
  DectButtonRelease = 0,
  DectButtonPress = 1,
  DectUnitAppear = 2,
  DectUnitDisappear = 3,
  DectBaseInit = 4,
  DectUnitRegistered = 5,
  DectBaseReset = 6
};
Q_ENUM_NS(DectClientStateParamId)

}  // namespace Ui
}  // namespace VastrelCommon
