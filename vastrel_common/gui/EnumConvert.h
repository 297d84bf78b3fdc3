#pragma once
// The display texts of the user-interface enumerations (Enums.h) and the
// value lists that combo boxes take as models: the QML singleton
// `EnumConvert` of the module vastrel_common.gui. Code outside QML reaches the
// texts through the free functions below, which use the process-wide
// instance enumConvertInstance (built before main, see EnumValueMaps.cpp).
//
// Converters: one per enumeration, the text of a value translated in the
// context "VastrelCommon::Ui::EnumConvert" at the moment of the call (a few
// texts, such as "VOX", "UDP" and the DECT controller models, are the same in
// every language); a value without a text gives the empty string.
//
// Lists: a value item is a map with "number" (the value as a 32-bit integer)
// and "string" (its display text). The getAll lists are built once, by the
// constructor, with the translators installed at that moment, and handed out
// as shared copies; every other list is built and translated at each call.
// QML passes a JavaScript array for a QList or std::vector argument.
// Nothing fails: values outside an enumeration give empty texts or are
// ignored.
//
// Thread affinity: GUI thread (the process-wide instance is built before main
// and only read afterwards).

#include <QtQml/qqmlregistration.h>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <array>
#include <cstdint>
#include <vector>

#include "vastrel_common/gui/Enums.h"

namespace VastrelCommon {
namespace Ui {

// The remark that follows the first mode of a group in an operation-mode
// menu. Not registered with the meta-object system: QML never names it.
enum class IntercomOperationModeComment : int32_t {
  None = 0,
  WithTap = 1,
  Mutable = 2,
  MutableWithTap = 3,
  Forced = 4,
  TelephoneHybrid = 5
};

class EnumConvert : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  EnumConvert();
  ~EnumConvert() override;

  Q_INVOKABLE QString deviceConnectionStateToStr(VastrelCommon::Ui::DeviceConnectionState conn_state) const;
  Q_INVOKABLE QString dectRegistrationModeToStr(VastrelCommon::Ui::DectRegistrationMode mode) const;
  Q_INVOKABLE QString abonentTypeToStr(VastrelCommon::Ui::AbonentType abo_type) const;
  Q_INVOKABLE QString abonentCellTypeToStr(VastrelCommon::Ui::AbonentCellType abo_cell_type) const;
  Q_INVOKABLE QString intercomConnectionStateToStr(VastrelCommon::Ui::IntercomConnectionState icom_conn_state) const;
  Q_INVOKABLE QString intercomIoModeToStr(VastrelCommon::Ui::IntercomIoMode icom_io_mode) const;
  Q_INVOKABLE QString intercomNetworkStatusToStr(VastrelCommon::Ui::IntercomNetworkStatus icom_net_status) const;
  Q_INVOKABLE QString intercomPartnerCaptToStr(VastrelCommon::Ui::IntercomPartnerCaps icom_caps) const;
  Q_INVOKABLE QString intercomOperationModeToStr(VastrelCommon::Ui::IntercomOperationMode op_mode) const;
  Q_INVOKABLE QString intercomOperationModeCommentToStr(VastrelCommon::Ui::IntercomOperationModeComment comm) const;
  Q_INVOKABLE QString intercomRoleToStr(VastrelCommon::Ui::IntercomRole role) const;
  Q_INVOKABLE QString intercomTapModeToStr(VastrelCommon::Ui::IntercomTapMode tap_mode) const;
  Q_INVOKABLE QString serviceTapModeToStr(VastrelCommon::Ui::ServiceTapMode tap_mode) const;
  Q_INVOKABLE QString intercomVoxModeToStr(VastrelCommon::Ui::IntercomVoxMode vox_mode) const;
  Q_INVOKABLE QString eFreeChannelTypeToStr(VastrelCommon::Ui::EFreeChannelSlotType type) const;
  Q_INVOKABLE QString
  intercomSpeakControlModeToStr(VastrelCommon::Ui::IntercomSpeakControlMode speak_control_mode) const;
  Q_INVOKABLE QString
  intercomStateControlModeToStr(VastrelCommon::Ui::IntercomStateControlMode state_control_mode) const;
  Q_INVOKABLE QString intercomConnectionTypeToStr(VastrelCommon::Ui::IntercomConnectionType conn_type) const;
  Q_INVOKABLE QString intercomCommutationTypeToStr(VastrelCommon::Ui::IntercomCommutationType comm_type) const;
  Q_INVOKABLE QString deviceTypeToStr(VastrelCommon::Ui::DeviceType dev_type) const;
  Q_INVOKABLE QString sipStatusToStr(VastrelCommon::Ui::SipStatus abo_sip_status) const;
  Q_INVOKABLE QString systemNameToStr(VastrelCommon::Ui::SystemName system_name) const;
  Q_INVOKABLE QString serverRoleToStr(VastrelCommon::Ui::ServerRedundancyRole server_role) const;
  Q_INVOKABLE QString serverStateToStr(VastrelCommon::Ui::ServerRedundancyState server_state) const;
  Q_INVOKABLE QString
  redundancyConnectionStateToStr(VastrelCommon::Ui::RedundancyConnectionState connection_state) const;
  Q_INVOKABLE QString streamingProtocolToStr(VastrelCommon::Ui::StreamingProtocol streaming_protocol) const;
  Q_INVOKABLE QString callActionOnBusyAbonentToStr(VastrelCommon::Ui::CallActionOnBusyAbonent call_action) const;
  Q_INVOKABLE QString dectAbonentTypeToStr(VastrelCommon::Ui::DectAbonentType dect_abonent_type) const;
  Q_INVOKABLE QString dectCtrlTypeToStr(VastrelCommon::Ui::DectCtrlType dect_ctrl_type) const;
  Q_INVOKABLE QString audioIoModeToStr(VastrelCommon::Ui::AudioIoMode io_mode) const;
  Q_INVOKABLE QString interfaceLanguageToStr(VastrelCommon::Ui::UiLanguage ui_language) const;
  Q_INVOKABLE QString noiseReductionLevelToStr(VastrelCommon::Ui::NoiseReductionLevel noise_reduction_level_conv) const;
  Q_INVOKABLE QString
  connectionSpecialAbilityToStr(VastrelCommon::Ui::EConnectionSpecialAbility connection_special_ability) const;
  Q_INVOKABLE QString serverRunningModeToStr(VastrelCommon::Ui::ServerRunningMode server_running_mode) const;
  Q_INVOKABLE QString userRoleToStr(VastrelCommon::Ui::UserRole usr_role) const;
  Q_INVOKABLE QString pageSwitchingModeToStr(VastrelCommon::Ui::EPageSwitchingMode mode) const;
  Q_INVOKABLE QString isolatedPageModeToStr(VastrelCommon::Ui::EKv5xxIsolatedPageMode mode) const;
  Q_INVOKABLE QString stretchBufferTypeToStr(VastrelCommon::Ui::StretchBufferType type) const;
  Q_INVOKABLE QString userValueToStr(VastrelCommon::Ui::UserValue value) const;
  Q_INVOKABLE QString protocolVersionToStr(uint32_t version) const;
  Q_INVOKABLE QString audioCodecTypeToStr(VastrelCommon::Ui::AudioCodecType type) const;
  Q_INVOKABLE QString SourceTransmissionModeToStr(VastrelCommon::Ui::SourceTransmissionMode mode) const;
  Q_INVOKABLE QString telHybridConferenceModeToStr(VastrelCommon::Ui::TelHybridConferenceMode mode) const;
  Q_INVOKABLE QString telHybridCallAutoHangupToStr(VastrelCommon::Ui::TelephoneHybridCallAutoHangup thcah) const;
  Q_INVOKABLE QString telephoneHybridAirSwitchModeToStr(VastrelCommon::Ui::TelephoneHybridAirSwitchMode mode) const;
  Q_INVOKABLE QString automatonTypeToStr(VastrelCommon::Ui::AutomatonType type) const;
  Q_INVOKABLE QString intercomConnectionSubtypeToStr(VastrelCommon::Ui::IntercomConnectionSubtype subtype) const;
  Q_INVOKABLE QString audioResamplerTypeToStr(VastrelCommon::Ui::AudioResamplerType type) const;
  Q_INVOKABLE QString combinedTypeToStr(VastrelCommon::Ui::CombinedVariableType type) const;
  Q_INVOKABLE QString opusAppTypeToStr(VastrelCommon::Ui::OpusAppType type) const;
  Q_INVOKABLE QString opusFrameSizeToStr(VastrelCommon::Ui::OpusFrameSize size) const;
  Q_INVOKABLE QString opusBandwidthToStr(VastrelCommon::Ui::OpusBandwidth bandwidth) const;
  Q_INVOKABLE QString
  incomingConnectionIndicationToStr(VastrelCommon::Ui::EIncomingConnectionIndication indication) const;
  Q_INVOKABLE QString kv514BoardTypeToStr(VastrelCommon::Ui::Kv514BoardType type) const;
  Q_INVOKABLE QString
  audioSpectrumAnalyzerWindowTypeToStr(VastrelCommon::Ui::AudioSpectrumAnalyzerWindowType type) const;
  Q_INVOKABLE QString trunkRoleToStr(VastrelCommon::Ui::TrunkRole role) const;
  Q_INVOKABLE QString trunkOperationModeToStr(VastrelCommon::Ui::TrunkOperationMode mode) const;
  Q_INVOKABLE QString auditActionTypeToStr(VastrelCommon::Ui::EAuditActionType type) const;
  Q_INVOKABLE QString kv514MicBoardGainAdjustingModeToStr(VastrelCommon::Ui::Kv514MicBoardGainAdjustingMode mode) const;
  Q_INVOKABLE QString zontraServiceTypeToStr(VastrelCommon::Ui::ZontraServiceType type) const;
  Q_INVOKABLE QString dbgLevelToStr(VastrelCommon::Ui::DbgLevel level) const;
  Q_INVOKABLE QString commutatorTapControlModeToStr(VastrelCommon::Ui::CommutatorTapControlMode mode) const;
  Q_INVOKABLE QString qtQuickBackendToStr(VastrelCommon::Ui::QtQuickBackend backend) const;
  Q_INVOKABLE QString windowBehaviorToStr(VastrelCommon::Ui::WindowBehavior behavior) const;

  // Cached lists, built by the constructor: the enumeration's keys in
  // declaration order less the values the list leaves out (see EnumLists.cpp).
  Q_INVOKABLE QVariantList getAllStreamingProtocols() const;
  Q_INVOKABLE QVariantList getAllSipSecondLineActions() const;
  Q_INVOKABLE QVariantList getAllDectCtrlTypes() const;
  Q_INVOKABLE QVariantList getAllIntercomOperationModes() const;
  Q_INVOKABLE QVariantList getAllIntercomRoles() const;
  Q_INVOKABLE QVariantList getAllIntercomTapModes() const;
  Q_INVOKABLE QVariantList getAllServiceTapModes() const;
  Q_INVOKABLE QVariantList getAllIntercomVoxModes() const;
  Q_INVOKABLE QVariantList getAllFreeChannelSlotTypes() const;
  Q_INVOKABLE QVariantList getAllIntercomSpeakControlModes() const;
  Q_INVOKABLE QVariantList getAllIntercomStateControlModes() const;
  Q_INVOKABLE QVariantList getAllLanguages() const;
  Q_INVOKABLE QVariantList getAllNoiseReductionLevel() const;
  Q_INVOKABLE QVariantList getAllUserRoles() const;
  Q_INVOKABLE QVariantList getAllPageSwitchingModes() const;
  Q_INVOKABLE QVariantList getAllIsolatedPageModes() const;
  Q_INVOKABLE QVariantList getAllStretchBufferTypes() const;
  Q_INVOKABLE QVariantList getAllUserValues() const;
  Q_INVOKABLE QVariantList getAllEncodings() const;
  Q_INVOKABLE QVariantList getAllSourceTransmissionModes() const;
  Q_INVOKABLE QVariantList getAllTelHybridConferenceModes() const;
  Q_INVOKABLE QVariantList getAllTelHybridCallAutoHangups() const;
  Q_INVOKABLE QVariantList getAllTelHybridAirSwitchModes() const;
  Q_INVOKABLE QVariantList getAllAutomationTypes() const;
  Q_INVOKABLE QVariantList getAllAudioResamplerTypes() const;
  Q_INVOKABLE QVariantList getAllOpusAppTypes() const;
  Q_INVOKABLE QVariantList getAllOpusFrameSizes() const;
  Q_INVOKABLE QVariantList getAllOpusBandwidths() const;
  Q_INVOKABLE QVariantList getAllIncomingConnectionIndication() const;
  Q_INVOKABLE QVariantList getAllKv514BoardTypes() const;
  Q_INVOKABLE QVariantList getAllAudioSpectrumAnalyzerWindowTypes() const;
  Q_INVOKABLE QVariantList getAllTrunkRoles() const;
  Q_INVOKABLE QVariantList getAllTrunkOperationModes() const;
  Q_INVOKABLE QVariantList getAllDbgLevels() const;
  Q_INVOKABLE QVariantList getAllKv514MicBoardGainAdjustingMode() const;
  Q_INVOKABLE QVariantList getAllCommutatorTapControlModes() const;
  Q_INVOKABLE QVariantList getAllQtQuickBackend() const;

  // Built from the sequence passed, in its order. The operation modes get
  // the remark of their group after the first mode of each group (" – " and
  // the remark) and, with add_separators, separators before the remark
  // groups other than "with Tap" and before VOX and Off (never first).
  Q_INVOKABLE QVariantList getIntercomOperationModesWithComments(
      std::vector<VastrelCommon::Ui::IntercomOperationMode> modes, bool add_separators) const;
  Q_INVOKABLE QVariantList
  getIntercomOperationModesWithComments(std::vector<VastrelCommon::Ui::IntercomOperationMode> modes) const;
  Q_INVOKABLE QVariantList
  getIntercomConnectionStates(std::vector<VastrelCommon::Ui::IntercomConnectionState> states) const;
  Q_INVOKABLE QVariantList getIntercomVoxModes(std::vector<VastrelCommon::Ui::IntercomVoxMode> modes) const;

  // Built at each call: every key not in the list passed, in declaration
  // order, or sorted by lower-cased display text (UTF-16 code units, no
  // locale) for the Sorted ones. Without an argument nothing is left out.
  Q_INVOKABLE QVariantList getDeviceTypesExcept(const QList<VastrelCommon::Ui::DeviceType>& exclude_devices) const;
  Q_INVOKABLE QVariantList getDeviceTypesExcept() const;
  Q_INVOKABLE QVariantList
  getDeviceTypesSortedExcept(const QList<VastrelCommon::Ui::DeviceType>& exclude_devices) const;
  Q_INVOKABLE QVariantList getDeviceTypesSortedExcept() const;
  Q_INVOKABLE QVariantList
  getServerRedundancyStatesExcept(const QList<VastrelCommon::Ui::ServerRedundancyState>& exclude_states) const;
  Q_INVOKABLE QVariantList getServerRedundancyStatesExcept() const;
  Q_INVOKABLE QVariantList
  getDeviceConnectionStatesExcept(const QList<VastrelCommon::Ui::DeviceConnectionState>& exclude_states) const;
  Q_INVOKABLE QVariantList getDeviceConnectionStatesExcept() const;
  Q_INVOKABLE QVariantList
  getDeviceConnectionStatesSortedExcept(const QList<VastrelCommon::Ui::DeviceConnectionState>& exclude_states) const;
  Q_INVOKABLE QVariantList getDeviceConnectionStatesSortedExcept() const;
  Q_INVOKABLE QVariantList
  getAudioResamplerTypesExcept(const QList<VastrelCommon::Ui::AudioResamplerType>& exclude_types) const;
  Q_INVOKABLE QVariantList getAudioResamplerTypesExcept() const;
  Q_INVOKABLE QVariantList
  getFreeChannelSlotTypesExcept(const QList<VastrelCommon::Ui::EFreeChannelSlotType>& exclude_types) const;
  Q_INVOKABLE QVariantList getFreeChannelSlotTypesExcept() const;
  Q_INVOKABLE QVariantList getEncodingsExcept(const QList<VastrelCommon::Ui::AudioCodecType>& exclude_codec) const;
  Q_INVOKABLE QVariantList getOpusAppTypesExcept(const QList<VastrelCommon::Ui::OpusAppType>& exclude_types) const;
  Q_INVOKABLE QVariantList getOpusFrameSizesExcept(const QList<VastrelCommon::Ui::OpusFrameSize>& exclude_sizes) const;
  Q_INVOKABLE QVariantList
  getOpusBandwidthsExcept(const QList<VastrelCommon::Ui::OpusBandwidth>& exclude_bandwidths) const;
  Q_INVOKABLE QVariantList
  getStreamingProtocolsExcept(const QList<VastrelCommon::Ui::StreamingProtocol>& exclude_protocols) const;
  Q_INVOKABLE QVariantList getStreamingProtocolsExcept() const;

  Q_INVOKABLE QVariantList getAllWindowBehavior() const;

  // How many lists the constructor caches.
  static constexpr int kCachedListCount = 38;

 private:
  std::array<QVariantList, kCachedListCount> cached_;
};

// The instance the free functions and the list builders use; built before
// main, before any translator is installed, so its cached lists are English.
extern EnumConvert enumConvertInstance;

// The converters' texts for callers outside QML.
QString AudioCodecTypeToStr(AudioCodecType type);
QString CombinedTypeToStr(CombinedVariableType type);
QString DeviceTypeToStr(DeviceType type);
QString AuditActionTypeToStr(EAuditActionType type);
QString FreeChannelTypeToStr(EFreeChannelSlotType type);
QString IntercomCommutationTypeToStr(IntercomCommutationType type);
// "UDP" or "TCP", the same in every language.
QString StreamingProtocolToStr(StreamingProtocol protocol);

// The remark group of an operation mode: ListenTapDialog WithTap,
// OffTapDialog MutableWithTap, OffListenDialog, OffListen, OffSpeak and
// OffTap Mutable, OffDialog TelephoneHybrid, the four Forced modes but
// ForcedOff Forced, every other value None.
IntercomOperationModeComment CommentForOperationMode(IntercomOperationMode mode);

}  // namespace Ui
}  // namespace VastrelCommon
