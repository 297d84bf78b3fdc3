#pragma once
// The value maps between core values (the numbers of the server protocol, the
// stored records, the media library, Opus and Qt) and the user-interface
// enumerations of Enums.h, one constant table per enumeration, and the
// lookups over the tables that the emulator's bridge objects call. Each
// table's ToUi gives the UI value of a core value, its ToCore the core value
// of a UI value; a value the table lacks takes the table's fallback.
//
// The tables are built before main, in the order declared here, by the one
// translation unit that then builds the process-wide EnumConvert (whose
// constructor reads ServiceTapModeToIntercomTapModeMap), so that no table is
// read before it exists.
//
// Core device types 9, 10 and 11 (the DECT controller models) have no UI
// device type and show as None; every UI device type has a core partner.
//
// Thread affinity: none; the tables are built before main and only read.

#include <QtCore/QString>
#include <cstdint>
#include <string>

#include "vastrel_common/gui/EnumValueMap.h"
#include "vastrel_common/gui/Enums.h"

namespace VastrelCommon {
namespace Ui {

// Tables the views and bridge objects read. EFreeChannelSlotTypeMap swaps the
// first two values (UI Permanent 0 is core 1); StreamingProtocolMap,
// UiLanguageMap, DectCtrlTypeMap, Kv514BoardTypeMap and NoiseReductionLevelMap
// keep the numbers. ServiceTapModeToIntercomTapModeMap turns a service tap
// mode into the tap mode whose text it shows (Disabled has none: TapIn).
extern const EnumValueMap<uint32_t, DeviceType> DeviceTypeMap;
extern const EnumValueMap<uint32_t, AudioCodecType> AudioCodecTypeMap;
extern const EnumValueMap<uint32_t, RtpPayloadProtocolVersion> RtpPayloadProtocolVersionMap;
extern const EnumValueMap<uint32_t, Kv5xxDeviceClass> Kv5xxDeviceClassMap;
extern const EnumValueMap<int32_t, EFreeChannelSlotType> EFreeChannelSlotTypeMap;
extern const EnumValueMap<uint32_t, IntercomCommutationType> IntercomCommutationTypeMap;
extern const EnumValueMap<ServiceTapMode, IntercomTapMode> ServiceTapModeToIntercomTapModeMap;
extern const EnumValueMap<uint32_t, DectCtrlType> DectCtrlTypeMap;
extern const EnumValueMap<uint32_t, Kv514BoardType> Kv514BoardTypeMap;
extern const EnumValueMap<int32_t, NoiseReductionLevel> NoiseReductionLevelMap;
extern const EnumValueMap<int32_t, StreamingProtocol> StreamingProtocolMap;
extern const EnumValueMap<uint32_t, UiLanguage> UiLanguageMap;

// Tables whose numbering differs from the core's. IntercomConnectionStateMap
// stores a UI value without a partner as 240 (the core's Disabled);
// IntercomVoxModeMap's core value holds the second state of the key in its
// high byte and the first in its low byte (core states: 0 off, 1 listen,
// 2 speak, 3 dialog, 4 tap); AudioIoModeMap's core value is a bit set (1 in,
// 2 out, 4 mono, 8 stereo); OpusFrameSizeMap and QtQuickBackendMap hold the
// constants of Opus and of Qt's scene-graph graphics API (Direct3D12 is 8,
// a value Qt 6.4 does not name yet).
extern const EnumValueMap<uint32_t, DeviceConnectionState> DeviceConnectionStateMap;
extern const EnumValueMap<uint32_t, DectRegistrationMode> DectRegistrationModeMap;
extern const EnumValueMap<uint8_t, IntercomConnectionState> IntercomConnectionStateMap;
extern const EnumValueMap<uint32_t, IntercomOperationMode> IntercomOperationModeMap;
extern const EnumValueMap<uint32_t, IntercomTapMode> IntercomTapModeMap;
extern const EnumValueMap<uint32_t, ServiceTapMode> ServiceTapModeMap;
extern const EnumValueMap<uint32_t, IntercomVoxMode> IntercomVoxModeMap;
extern const EnumValueMap<uint32_t, EConnectionSpecialAbility> EConnectionSpecialAbilityMap;
extern const EnumValueMap<uint32_t, SipStatus> SipStatusMap;
extern const EnumValueMap<uint32_t, AudioIoMode> AudioIoModeMap;
extern const EnumValueMap<int32_t, StretchBufferType> StretchBufferTypeMap;
extern const EnumValueMap<int32_t, UserValue> UserValueMap;
extern const EnumValueMap<int32_t, AutomationParameterType> AutomationParameterTypeMap;
extern const EnumValueMap<uint32_t, OpusFrameSize> OpusFrameSizeMap;
extern const EnumValueMap<int32_t, QtQuickBackend> QtQuickBackendMap;
extern const EnumValueMap<uint32_t, ZontraServiceType> ZontraServiceTypeMap;
// Core side as text: "Io", "In", "Out" and "Incoming", "Outgoing".
extern const EnumValueMap<QString, IntercomIoMode> IntercomIoModeTextMap;
extern const EnumValueMap<std::wstring, SipCallDirection> SipCallDirectionTextMap;

// Tables that pair every key with the core value of the same number.
extern const EnumValueMap<uint32_t, AbonentCellType> AbonentCellTypeMap;
extern const EnumValueMap<uint32_t, AbonentType> AbonentTypeMap;
extern const EnumValueMap<int32_t, AudioResamplerType> AudioResamplerTypeMap;
extern const EnumValueMap<int32_t, AudioSpectrumAnalyzerWindowType> AudioSpectrumAnalyzerWindowTypeMap;
extern const EnumValueMap<int32_t, EAuditActionType> EAuditActionTypeMap;
extern const EnumValueMap<uint32_t, AutomatonType> AutomatonTypeMap;
extern const EnumValueMap<uint32_t, CallActionOnBusyAbonent> CallActionOnBusyAbonentMap;
extern const EnumValueMap<uint32_t, CommutatorTapControlMode> CommutatorTapControlModeMap;
extern const EnumValueMap<uint32_t, DectAbonentType> DectAbonentTypeMap;
extern const EnumValueMap<uint32_t, EIncomingConnectionIndication> EIncomingConnectionIndicationMap;
extern const EnumValueMap<int32_t, IntercomConnectionSubtype> IntercomConnectionSubtypeMap;
extern const EnumValueMap<uint32_t, IntercomConnectionType> IntercomConnectionTypeMap;
extern const EnumValueMap<int32_t, IntercomIoMode> IntercomIoModeMap;
extern const EnumValueMap<uint32_t, IntercomNetworkStatus> IntercomNetworkStatusMap;
extern const EnumValueMap<uint32_t, IntercomPartnerCaps> IntercomPartnerCapsMap;
extern const EnumValueMap<uint64_t, IntercomRole> IntercomRoleMap;
extern const EnumValueMap<int32_t, IntercomSpeakControlMode> IntercomSpeakControlModeMap;
extern const EnumValueMap<uint32_t, IntercomStateControlMode> IntercomStateControlModeMap;
extern const EnumValueMap<uint32_t, OpusAppType> OpusAppTypeMap;
extern const EnumValueMap<int32_t, OpusBandwidth> OpusBandwidthMap;
extern const EnumValueMap<uint32_t, EPageSwitchingMode> EPageSwitchingModeMap;
extern const EnumValueMap<int32_t, PflType> PflTypeMap;
extern const EnumValueMap<uint32_t, RedundancyConnectionState> RedundancyConnectionStateMap;
extern const EnumValueMap<int32_t, RtpStreamState> RtpStreamStateMap;
extern const EnumValueMap<uint32_t, ServerRedundancyRole> ServerRedundancyRoleMap;
extern const EnumValueMap<uint32_t, ServerRedundancyState> ServerRedundancyStateMap;
extern const EnumValueMap<uint32_t, ServerRunningMode> ServerRunningModeMap;
extern const EnumValueMap<uint32_t, SipCallState> SipCallStateMap;
extern const EnumValueMap<uint32_t, SourceTransmissionMode> SourceTransmissionModeMap;
extern const EnumValueMap<uint32_t, SystemName> SystemNameMap;
extern const EnumValueMap<uint32_t, TelHybridConferenceMode> TelHybridConferenceModeMap;
extern const EnumValueMap<uint32_t, TelephoneHybridAirSwitchMode> TelephoneHybridAirSwitchModeMap;
extern const EnumValueMap<uint32_t, TelephoneHybridCallAutoHangup> TelephoneHybridCallAutoHangupMap;
extern const EnumValueMap<uint32_t, ETestMode> ETestModeMap;
extern const EnumValueMap<uint32_t, Kv511Mode> Kv511ModeMap;
extern const EnumValueMap<int32_t, Kv514MicBoardGainAdjustingMode> Kv514MicBoardGainAdjustingModeMap;
extern const EnumValueMap<uint32_t, EKv5xxIsolatedPageMode> EKv5xxIsolatedPageModeMap;
extern const EnumValueMap<uint32_t, TrunkOperationMode> TrunkOperationModeMap;
extern const EnumValueMap<uint32_t, TrunkRole> TrunkRoleMap;
extern const EnumValueMap<uint32_t, UserRole> UserRoleMap;
extern const EnumValueMap<uint32_t, WindowBehavior> WindowBehaviorMap;
extern const EnumValueMap<uint32_t, DeviceMode> DeviceModeMap;

// Core device type to UI device type (None for a type without a partner) and
// back (0 for a UI value outside the table).
DeviceType ToUiDeviceType(uint32_t coreType);
uint32_t ToCoreDeviceType(DeviceType uiType);

DectCtrlType ToUiDectCtrlType(uint32_t coreType);
uint32_t ToCoreDectCtrlType(DectCtrlType uiType);

Kv514BoardType ToUiKv514BoardType(uint32_t coreType);
uint32_t ToCoreKv514BoardType(Kv514BoardType uiType);

NoiseReductionLevel ToUiNoiseReductionLevel(int32_t coreLevel);
int32_t ToCoreNoiseReductionLevel(NoiseReductionLevel uiLevel);

StreamingProtocol ToUiStreamingProtocol(int32_t coreProtocol);
int32_t ToCoreStreamingProtocol(StreamingProtocol uiProtocol);

// Stored language code: 1 gives ru_RU, any other code en_US.
UiLanguage ToUiLanguage(uint32_t coreLanguage);
uint32_t ToCoreLanguage(UiLanguage uiLanguage);

}  // namespace Ui
}  // namespace VastrelCommon
