/*
 * Gives each listed interface enumeration its Qt meta-type id. RegisterEnumMetaTypes passes the
 * whole list of types to one variadic template, which asks for the id of each in turn. Nothing is
 * stored here; the results live in Qt's own registry.
 */
#include "vastrel_common/gui/EnumMetaTypes.h"

#include <QtCore/QMetaType>

#include "vastrel_common/gui/Enums.h"

namespace VastrelCommon {
namespace Ui {
namespace {

// Asking a QMetaType for its id registers the type if that has not happened yet, so the call is
// made for this effect and the id is dropped. The comma fold runs the calls from left to right,
// one per type.
template <typename... Enumeration>
void Register() {
  (QMetaType::fromType<Enumeration>().id(), ...);
}

}  // namespace

// Every enumeration of the namespace's meta-object, in its order.
void RegisterEnumMetaTypes() {
  // The list is kept by hand: an enumeration added to Enums.h is not registered by this function
  // until it is named here, and the compiler does not report one that is left out.
  Register<
      DeviceConnectionState,
      DectRegistrationMode,
      AbonentType,
      AbonentCellType,
      AbonentVoiceState,
      IntercomConnectionState,
      IntercomIoMode,
      IntercomOperationMode,
      IntercomRole,
      IntercomTapMode,
      ServiceTapMode,
      IntercomVoxMode,
      EFreeChannelSlotType,
      IntercomSpeakControlMode,
      IntercomStateControlMode,
      IntercomConnectionType,
      IntercomCommutationType,
      IntercomNetworkStatus,
      IntercomPartnerCaps,
      DeviceType,
      SipStatus,
      SystemName,
      SipCallState,
      CallActionOnBusyAbonent,
      SipCallDirection,
      ServerRedundancyRole,
      ServerRedundancyState,
      RedundancyConnectionState,
      StreamingProtocol,
      Kv511Mode,
      DectAbonentType,
      DectCtrlType,
      AudioIoMode,
      UiLanguage,
      NoiseReductionLevel,
      UserRole,
      EConnectionSpecialAbility,
      ServerRunningMode,
      EPageSwitchingMode,
      EKv5xxIsolatedPageMode,
      StretchBufferType,
      UserValue,
      AudioCodecType,
      AudioResamplerType,
      VuIconValue,
      PflType,
      ETestMode,
      SipTransportType,
      SourceTransmissionMode,
      SpecificIcon,
      AutomatonType,
      TelHybridConferenceMode,
      TelephoneHybridCallAutoHangup,
      TelephoneHybridAirSwitchMode,
      StateMachineField,
      AutomationParameterType,
      IntercomConnectionSubtype,
      CombinedVariableType,
      OpusAppType,
      OpusFrameSize,
      OpusBandwidth,
      RtpPayloadProtocolVersion,
      EIncomingConnectionIndication,
      Kv514BoardType,
      Kv514MicBoardGainAdjustingMode,
      InputSelect,
      DeviceMode,
      NominalLevel,
      DectClientStateParamId,
      DeviceMonitoredState,
      AudioSpectrumAnalyzerWindowType,
      TrunkRole,
      TrunkOperationMode,
      EAuditActionType,
      RtpStreamState,
      Kv5xxVolumeOffState,
      ZontraServiceType,
      DbgLevel,
      CommutatorTapControlMode,
      Kv5xxDeviceClass,
      QtQuickBackend,
      WindowBehavior>();
}

}  // namespace Ui
}  // namespace VastrelCommon
