#pragma once
// The enumerations of the user interface, namespace VastrelCommon::Ui: the
// values that the QML views, the singletons of the module vastrel_common.gui
// and the emulator's bridge objects pass to each other. Each is a scoped
// enumeration registered with the namespace's meta-object, in this order, so
// that QML names its values only in the scoped form (`Enums.DeviceType.KV514`),
// the list builders of EnumConvert walk its keys by name, and a value crosses
// between QML and the native classes as an integer of the declared width
// (the unsigned ones carry the unsigned-enumeration flag).
//
// The numbering is the interface's own and can differ from the core's (the UI
// DeviceType KV517 is 23, the core device type KV517 is 2); the value maps of
// EnumValueMaps.h convert between the two. UiLanguage and Kv5xxDeviceClass are
// shared with the stored records of vastrel_common/json, which declare them
// from the same files.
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

// Connection state of a device.
enum class DeviceConnectionState : int32_t { NotConfigured = 0, Disconnected = 1, Connected = 2 };
Q_ENUM_NS(DeviceConnectionState)

// DECT registration mode.
enum class DectRegistrationMode : uint32_t { Roaming = 0, Direct = 1, Undefined = 2 };
Q_ENUM_NS(DectRegistrationMode)

// A single abonent or a group.
enum class AbonentType : int32_t { Abonent = 0, Group = 1 };
Q_ENUM_NS(AbonentType)

// Kind of an abonent cell.
enum class AbonentCellType : int32_t { Regular = 0, Enforced = 1, PreAssigned = 2 };
Q_ENUM_NS(AbonentCellType)

// Bit set: 1 local talk, 2 remote talk, 4 local listen, 8 remote listen; `Dialog` is all four bits.
enum class AbonentVoiceState : int32_t {
  Off = 0,
  LocalTalk = 1,
  RemoteTalk = 2,
  LocalListen = 4,
  RemoteListen = 8,
  Dialog = 15
};
Q_ENUM_NS(AbonentVoiceState)

// State of an abonent in an intercom connection.
enum class IntercomConnectionState : int32_t { Undefined = 0, Off = 1, Listen = 2, Speak = 3, Dialog = 4, Tap = 5 };
Q_ENUM_NS(IntercomConnectionState)

// Direction of an abonent's channel: both ways, in, out.
enum class IntercomIoMode : int32_t { Io = 0, In = 1, Out = 2 };
Q_ENUM_NS(IntercomIoMode)

// Operation mode of an abonent in a connection.
enum class IntercomOperationMode : uint32_t {
  Undefined = 0,
  Any = 1,
  Vox = 2,
  ListenTap = 3,
  ListenDialog = 4,
  ListenTapDialog = 5,
  OffTapDialog = 6,
  OffListenDialog = 7,
  OffListen = 8,
  OffSpeak = 9,
  OffDialog = 10,
  OffTap = 11,
  ForcedOff = 12,
  ForcedListen = 13,
  ForcedTap = 14,
  ForcedSpeak = 15,
  ForcedDialog = 16,
  IndependentDialog = 17,
  IndependentTapDialog = 18
};
Q_ENUM_NS(IntercomOperationMode)

// Role of an abonent in a connection.
enum class IntercomRole : int32_t {
  Default = 0,
  Master = 1,
  Program = 2,
  ReplicationMaster = 3,
  TelephoneHybridAir = 4,
  Assistant = 5,
  Reporter = 6,
  InGroupSource = 7,
  InGroupDestination = 8,
  InGroupExternal = 9,
  InGroupOut = 10,
  InGroupMaster = 11
};
Q_ENUM_NS(IntercomRole)

// Tap mode.
enum class IntercomTapMode : int32_t { TapIn = 0, TapOut = 1, TapAbonent = 2, TapDeviceIn = 3, TapDevice = 4 };
Q_ENUM_NS(IntercomTapMode)

// Service tap mode: `Disabled` or one of the tap modes.
enum class ServiceTapMode : int32_t { Disabled = 0, TapIn = 1, TapOut = 2, TapAbonent = 3, TapDevice = 4 };
Q_ENUM_NS(ServiceTapMode)

// Voice-operated switching between two connection states named in the key: first `Off`, `Listen` or
// `Tap`, then `Speak` or `Dialog`.
enum class IntercomVoxMode : int32_t {
  OffSpeak = 0,
  OffDialog = 1,
  ListenSpeak = 2,
  ListenDialog = 3,
  TapSpeak = 4,
  TapDialog = 5
};
Q_ENUM_NS(IntercomVoxMode)

// Kind of a free channel slot.
enum class EFreeChannelSlotType : int32_t { Permanent = 0, Temporary = 1, Invisible = 2 };
Q_ENUM_NS(EFreeChannelSlotType)

// How speaking is controlled.
enum class IntercomSpeakControlMode : int32_t { Auto = 0, Click = 1, Hold = 2, Unavailable = 3 };
Q_ENUM_NS(IntercomSpeakControlMode)

// Control of the connection state: classic or cycle.
enum class IntercomStateControlMode : int32_t { Classic = 0, Cycle = 1 };
Q_ENUM_NS(IntercomStateControlMode)

// Partner connection or group connection.
enum class IntercomConnectionType : int32_t { PartnerConnection = 0, GroupConnection = 1 };
Q_ENUM_NS(IntercomConnectionType)

// Commutation type: administrative or intercom.
enum class IntercomCommutationType : int32_t { Admin = 0, Intercom = 1 };
Q_ENUM_NS(IntercomCommutationType)

// Network status of an intercom abonent.
enum class IntercomNetworkStatus : int32_t { NetDisconnected = 0, NetConnected = 1 };
Q_ENUM_NS(IntercomNetworkStatus)

// Partner with or without control.
enum class IntercomPartnerCaps : int32_t { WithControl = 0, WithoutControl = 1 };
Q_ENUM_NS(IntercomPartnerCaps)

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

// SIP registration and call status of an abonent.
enum class SipStatus : int32_t {
  None = 0,
  Disabled = 1,
  SipRegError = 2,
  Online = 3,
  Connecting = 4,
  Conversation = 5
};
Q_ENUM_NS(SipStatus)

// Operating system name.
enum class SystemName : int32_t {
  Undefined = 0,
  Windows = 1,
  Linux = 2,
  FreeBSD = 3,
  macOS = 4,
  iOS = 5,
  Android = 6
};
Q_ENUM_NS(SystemName)

// State of a SIP call.
enum class SipCallState : int32_t {
  Null = 0,
  Calling = 1,
  Incoming = 2,
  Early = 3,
  Connecting = 4,
  Confirmed = 5,
  Disconnected = 6
};
Q_ENUM_NS(SipCallState)

// Action on a call to a busy abonent: join or reject.
enum class CallActionOnBusyAbonent : uint32_t { Join = 0, Reject = 1 };
Q_ENUM_NS(CallActionOnBusyAbonent)

// Direction of a SIP call.
enum class SipCallDirection : int32_t { Undefined = 0, Incoming = 1, Outgoing = 2 };
Q_ENUM_NS(SipCallDirection)

// Server A or server B of the redundant pair.
enum class ServerRedundancyRole : uint32_t { A = 0, B = 1 };
Q_ENUM_NS(ServerRedundancyRole)

// State of a server in the redundant pair.
enum class ServerRedundancyState : uint32_t { Inactive = 0, Standby = 1, Active = 2 };
Q_ENUM_NS(ServerRedundancyState)

// State of a redundancy connection.
enum class RedundancyConnectionState : uint32_t { Disconnected = 0, ConnectSent = 1, WaitConnect = 2, Connected = 3 };
Q_ENUM_NS(RedundancyConnectionState)

// RTP carried over UDP or over TCP.
enum class StreamingProtocol : int32_t { RtpOverUdp = 0, RtpOverTcp = 1 };
Q_ENUM_NS(StreamingProtocol)

// Mode of the KV511 panel.
enum class Kv511Mode : uint32_t { Default = 0, Program = 1 };
Q_ENUM_NS(Kv511Mode)

// DECT unit or DECT router.
enum class DectAbonentType : uint32_t { Unit = 0, Router = 1 };
Q_ENUM_NS(DectAbonentType)

// Model of a DECT controller.
enum class DectCtrlType : uint32_t { DECT_516 = 0, DECT_516N = 1, DECT_516N2 = 2 };
Q_ENUM_NS(DectCtrlType)

// Mono or stereo, and in, out or both.
enum class AudioIoMode : int32_t {
  Default = 0,
  MonoIo = 1,
  MonoIn = 2,
  MonoOut = 3,
  StereoIo = 4,
  StereoIn = 5,
  StereoOut = 6
};
Q_ENUM_NS(AudioIoMode)

// Interface language; the core names are "en" and "ru".
#include "vastrel_common/json/UiLanguageEnum.inc"
Q_ENUM_NS(UiLanguage)

// Noise-suppression level.
enum class NoiseReductionLevel : uint32_t { Low = 0, Moderate = 1, High = 2, VeryHigh = 3 };
Q_ENUM_NS(NoiseReductionLevel)

// Role of a user account.
enum class UserRole : uint32_t { Abonent = 0, Operator = 1, Coordinator = 2, Admin = 3 };
Q_ENUM_NS(UserRole)

// Special abilities of a connection.
enum class EConnectionSpecialAbility : uint32_t {
  NoAbility = 0,
  CallPreDefinedNumber = 1,
  OnAir = 2,
  OffAir = 3,
  HangUp = 4,
  CallAnyNumber = 5,
  AllowingOffPartner = 6,
  DialAdditionalNumber = 7,
  SetSpeakControlMode = 8
};
Q_ENUM_NS(EConnectionSpecialAbility)

// Running mode of the server.
enum class ServerRunningMode : uint32_t { Offline = 0, Standalone = 1, Redundancy = 2 };
Q_ENUM_NS(ServerRunningMode)

// How a panel switches its pages.
enum class EPageSwitchingMode : uint32_t { Cycle = 0, Shift = 1, Combined = 2 };
Q_ENUM_NS(EPageSwitchingMode)

// Behaviour of an isolated page of a panel.
enum class EKv5xxIsolatedPageMode : uint32_t {
  None = 0,
  SwitchSelfConnectionStateToDefault = 1,
  SwitchPartnerIgnoringStateInConnections = 2
};
Q_ENUM_NS(EKv5xxIsolatedPageMode)

// Kind of stretch buffer on the receiving side.
enum class StretchBufferType : uint32_t { Default = 0, DuplicateDelete = 1, Channels = 2, Soxr = 3, Bypass = 4 };
Q_ENUM_NS(StretchBufferType)

// A yes/no setting that may be left open.
enum class UserValue : uint32_t { Undefined = 0, False = 1, True = 2 };
Q_ENUM_NS(UserValue)

// Audio codec: a subset of the media library's codec types, with the same numbers. `Undefined` is only
// the fallback.
enum class AudioCodecType : uint32_t {
  Undefined = 0,
  PCM16Fixed = 3,
  PCM24Fixed = 7,
  PCM32Fixed = 11,
  PCM32Float = 15,
  OPUS = 27,
  CompressedPCM = 28
};
Q_ENUM_NS(AudioCodecType)

// Resampler of a stream; `ByPass` is -1.
enum class AudioResamplerType : int32_t {
  ByPass = -1,
  Lin = 0,
  Bez2 = 1,
  Bez3 = 2,
  Chb44 = 3,
  Bez3f = 4,
  Bez6 = 5,
  Lg6 = 6,
  Soxr = 7
};
Q_ENUM_NS(AudioResamplerType)

// Icon of a VU indicator.
enum class VuIconValue : uint32_t {
  None = 0,
  DialogueOutSignal = 1,
  DialogueInSignal = 2,
  Listening = 3,
  ListeningIdle = 4,
  ListeningTalking = 5,
  ListeningTalkingIdle = 6,
  Muted = 7,
  Talking = 8,
  TalkingIdle = 9,
  MonoInIdle = 10,
  MonoInNoSignal = 11,
  MonoInSignal = 12,
  MonoOutIdle = 13,
  MonoOutNoSignal = 14,
  MonoOutSignal = 15,
  StereoInLeftIdleRightIdle = 16,
  StereoInLeftIdleRightSignal = 17,
  StereoInLeftSignalRightIdle = 18,
  StereoInLeftSignalRightSignal = 19,
  StereoOutLeftIdleRightIdle = 20,
  StereoOutLeftIdleRightSignal = 21,
  StereoOutLeftSignalRightIdle = 22,
  StereoOutLeftSignalRightSignal = 23,
  StereoIOInIdleOutSignal = 24,
  StereoIOInIdleOutIdle = 25,
  StereoIOInSignalOutIdle = 26,
  StereoIOInSignalOutSignal = 27,
  FBListening = 28,
  FBListeningIdle = 29,
  FBListeningTalking = 30,
  FBListeningTalkingIdle = 31,
  FBMuted = 32,
  FBTalking = 33,
  FFListening = 34,
  FBTalkingIdle = 35,
  FFListeningIdle = 36,
  FFListeningTalking = 37,
  FFListeningTalkingIdle = 38,
  FFMuted = 39,
  FFTalking = 40,
  FFTalkingIdle = 41
};
Q_ENUM_NS(VuIconValue)

// PFL mode.
enum class PflType : uint32_t {
  Off = 0,
  Listen = 1,
  Dialog = 2,
  AbonentListen = 3,
  ServerListen = 4,
  ServerDialog = 5,
  MixDialog = 6,
  Speak = 7,
  ServerSpeak = 8,
  MixSpeak = 9
};
Q_ENUM_NS(PflType)

// Test mode (tones and loops).
enum class ETestMode : uint32_t {
  Off = 0,
  Tone = 1,
  Loop = 2,
  LoopAndTone = 3,
  LoopBack = 4,
  Tone2 = 5,
  LoopAndTone2 = 6,
  ToneServer = 7,
  Tone2Server = 8,
  ToneAll = 9,
  Tone2All = 10,
  MuteIn = 11,
  PlayAudioFile = 12
};
Q_ENUM_NS(ETestMode)

// SIP transport; the IPv6 kinds are 128 plus the IPv4 kind.
enum class SipTransportType : int32_t {
  UNSPECIFIED = 0,
  UDP = 1,
  TCP = 2,
  TLS = 3,
  DTLS = 4,
  SCTP = 5,
  LOOP = 6,
  DGRAM = 7,
  START_OTHER = 8,
  IPV6_BEGIN = 128,
  UDP6 = 129,
  TCP6 = 130,
  TLS6 = 131,
  DTLS6 = 132
};
Q_ENUM_NS(SipTransportType)

// Transmission mode of a source: default or to all.
enum class SourceTransmissionMode : int32_t { Default = 0, ToAll = 1 };
Q_ENUM_NS(SourceTransmissionMode)

// Special status icon of an abonent (DECT and SIP states).
enum class SpecificIcon : int32_t {
  None = 0,
  DectOn = 1,
  DectOff = 2,
  SipDisabled = 3,
  SipRegError = 4,
  SipOnline = 5,
  SipConnecting = 6,
  SipConversation = 7
};
Q_ENUM_NS(SpecificIcon)

// Kind of automaton.
enum class AutomatonType : int32_t { Full = 0, ConditionOperated = 1 };
Q_ENUM_NS(AutomatonType)

// Conference mode of a telephone hybrid.
enum class TelHybridConferenceMode : int32_t { Off = 0, On = 1 };
Q_ENUM_NS(TelHybridConferenceMode)

// Automatic hang-up of a telephone hybrid.
enum class TelephoneHybridCallAutoHangup : int32_t { Off = 0, On = 1 };
Q_ENUM_NS(TelephoneHybridCallAutoHangup)

// Air switching of a telephone hybrid.
enum class TelephoneHybridAirSwitchMode : uint32_t { Manual = 0, Auto = 1 };
Q_ENUM_NS(TelephoneHybridAirSwitchMode)

// Field of an automation state machine.
enum class StateMachineField : int32_t { EventTypes = 0, ActionTypes = 1, VariableTypes = 2 };
Q_ENUM_NS(StateMachineField)

// Type of an automation parameter.
enum class AutomationParameterType : int32_t {
  Undefined = 0,
  DeviceId = 1,
  GpioPinNum = 2,
  AbonentId = 3,
  AutomationId = 4,
  IntercomConnectionState = 5,
  SipStatus = 6,
  ServerRole = 7,
  OnOff = 8,
  SwitchOperation = 9,
  Direction = 10,
  UiDeviceId = 11,
  Message = 12
};
Q_ENUM_NS(AutomationParameterType)

// Subtype of an intercom connection.
enum class IntercomConnectionSubtype : int32_t {
  None = 0,
  Multiabonent = 1,
  MultiabonentReferenced = 2,
  Selector = 3,
  Proxy = 4
};
Q_ENUM_NS(IntercomConnectionSubtype)

// Kind of combined variable (device, abonent, connection and server properties).
enum class CombinedVariableType : int32_t {
  DeviceEnabled = 0,
  DeviceTitle = 1,
  DeviceConnectionState = 2,
  DeviceType = 3,
  DeviceMicGain = 4,
  DeviceSpeakerGain = 5,
  DeviceHeadsetMicGain = 6,
  DeviceHeadsetSpeakerGain = 7,
  DeviceGPI = 8,
  DeviceGPO = 9,
  DeviceLifetime = 10,
  AbonentEnabled = 11,
  AbonentTitle = 12,
  AbonentLifetime = 13,
  ConnectionTitle = 14,
  ConnectionCommutationType = 15,
  ConnectionBlockState = 16,
  ConnectionAutoMuteEnabled = 17,
  ConnectionActivityState = 18,
  ConnectionAuthor = 19,
  ConnectionLifetime = 20,
  InConnectionAbonentConnectState = 21,
  InConnectionAbonentOperationMode = 22,
  InConnectionAbonentRole = 23,
  InConnectionAbonentSlot = 24,
  InConnectionAbonentLifetime = 25,
  InConnectionAbonentPartnerName = 26,
  InConnectionChannelMicGain = 27,
  InConnectionChannelSpeakerGain = 28,
  ServerOperationState = 29,
  Unknown = 30
};
Q_ENUM_NS(CombinedVariableType)

// Opus application; the numbers are the Opus library's application constants.
enum class OpusAppType : uint32_t { Voip = 2048, Audio = 2049, RestrictedDelay = 2051 };
Q_ENUM_NS(OpusAppType)

// Opus frame duration (2.5, 5, 10, 20, 40, 60, 80, 100, 120 ms).
enum class OpusFrameSize : int32_t {
  MS_2_5 = 0,
  MS_5 = 1,
  MS_10 = 2,
  MS_20 = 3,
  MS_40 = 4,
  MS_60 = 5,
  MS_80 = 6,
  MS_100 = 7,
  MS_120 = 8
};
Q_ENUM_NS(OpusFrameSize)

// Opus bandwidth; the numbers are the Opus library's bandwidth constants.
enum class OpusBandwidth : int32_t { NB = 1101, MB = 1102, WB = 1103, SWB = 1104, FB = 1105 };
Q_ENUM_NS(OpusBandwidth)

// Version of the RTP payload protocol; MinVersion and MaxVersion repeat the values of Legacy and
// CompressedLavx (a value lookup gives the first key).
enum class RtpPayloadProtocolVersion : uint32_t {
  Legacy = 0,
  LegacyCorrection = 1,
  MultiPcm = 2,
  Compressed = 3,
  CompressedPcm = 4,
  CompressedLavx = 5,
  MinVersion = 0,
  MaxVersion = 5
};
Q_ENUM_NS(RtpPayloadProtocolVersion)

// How an incoming connection is shown.
enum class EIncomingConnectionIndication : uint32_t { FlashingScreen = 0, FlashingIcon = 1, Off = 2 };
Q_ENUM_NS(EIncomingConnectionIndication)

// Kind of board in a slot of the KV514.
enum class Kv514BoardType : uint32_t { None = 0, AES = 1, Analog = 2, Dante = 3, Dante_Ex = 4, DECT = 5, MIC = 6 };
Q_ENUM_NS(Kv514BoardType)

// How a microphone board of the KV514 applies a new gain.
enum class Kv514MicBoardGainAdjustingMode : uint32_t { ImmediateGainUpdate = 0, ZeroCrossingGainUpdate = 1 };
Q_ENUM_NS(Kv514MicBoardGainAdjustingMode)

// Input channel selection: left, right or mixed.
enum class InputSelect : uint32_t { LeftChannel = 0, RightChannel = 1, MixedChannels = 2 };
Q_ENUM_NS(InputSelect)

// Microphone and speaker, or headset.
enum class DeviceMode : uint32_t { MicAndSpeaker = 0, Headset = 1 };
Q_ENUM_NS(DeviceMode)

// Nominal level: +6 dB or -10 dB.
enum class NominalLevel : uint32_t { Plus6Db = 0, Minus10Db = 1 };
Q_ENUM_NS(NominalLevel)

// Parameter of a DECT client state report (button release and press, unit appear and disappear, base
// init, unit registered, base reset).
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

// Whether a device is monitored.
enum class DeviceMonitoredState : uint32_t { NotMonitored = 0, Monitored = 1 };
Q_ENUM_NS(DeviceMonitoredState)

// Window function of the audio spectrum analyser.
enum class AudioSpectrumAnalyzerWindowType : uint32_t {
  NotUsed = 0,
  Dirichlet = 1,
  Lanczos = 2,
  Hanning = 3,
  Hamming = 4,
  Blackman = 5,
  Nuttall = 6,
  BlackmanNuttall = 7,
  BlackmanHarris = 8,
  FlatTop = 9,
  MaxType = 10
};
Q_ENUM_NS(AudioSpectrumAnalyzerWindowType)

// Role of a trunk.
enum class TrunkRole : uint32_t { Master = 0, Partner = 1, Unknown = 2 };
Q_ENUM_NS(TrunkRole)

// Operation mode of a trunk.
enum class TrunkOperationMode : uint32_t { Conference = 0, Proxy = 1 };
Q_ENUM_NS(TrunkOperationMode)

// Kind of audit action.
enum class EAuditActionType : uint32_t {
  Authorization = 0,
  Logout = 1,
  CreateUser = 2,
  DeleteUser = 3,
  ChangeUserRole = 4,
  ChangeUserName = 5,
  ChangeUserPassword = 6,
  ResetUserPassword = 7,
  AbonentEnableDBLogging = 8,
  LoginDoppelgangerKv5xx = 9,
  NotAuditEvent = 10
};
Q_ENUM_NS(EAuditActionType)

// State of an RTP stream; `Unknown` is -1.
enum class RtpStreamState : int32_t { Unknown = -1, None = 0, Ok = 1, Error = 2 };
Q_ENUM_NS(RtpStreamState)

// Volume-off state, a bit set: 1 speaker, 2 microphone.
enum class Kv5xxVolumeOffState : uint32_t { None = 0, Speaker = 1, Mic = 2, SpeakerMic = 3 };
Q_ENUM_NS(Kv5xxVolumeOffState)

// Kind of service of the media server.
enum class ZontraServiceType : uint32_t {
  Undefined = 0,
  Logging = 1,
  Generator = 2,
  RtpProxy = 3,
  SharedMem = 4,
  AES67 = 5,
  SysAudio = 6,
  Vastrel = 7,
  HttpStreamer = 8,
  VoiceRecognition = 9,
  Meter = 10
};
Q_ENUM_NS(ZontraServiceType)

// Debug-log level; `NoLevel` is -1.
enum class DbgLevel : int32_t {
  NoLevel = -1,
  ErrorsOnly = 0,
  ObjsThreads = 1,
  ConnStatus = 2,
  Statistics = 3,
  ProcDetails = 4,
  Everything = 5
};
Q_ENUM_NS(DbgLevel)

// How tapping is controlled on a commutator.
enum class CommutatorTapControlMode : uint32_t { Auto = 0, Click = 1, Hold = 2 };
Q_ENUM_NS(CommutatorTapControlMode)

// Hardware panel or emulator; the core names are "Hardware" and "Emulator".
#include "vastrel_common/json/Kv5xxDeviceClassEnum.inc"
Q_ENUM_NS(Kv5xxDeviceClass)

// Graphics back end of the QML scene.
enum class QtQuickBackend : uint32_t { Default = 0, Software = 1, OpenGL = 2, Direct3D11 = 3, Direct3D12 = 4 };
Q_ENUM_NS(QtQuickBackend)

// Behaviour of a window: ordinary, modal, always on top.
enum class WindowBehavior : uint32_t { Ordinary = 0, Modal = 1, StaysOnTop = 2 };
Q_ENUM_NS(WindowBehavior)

}  // namespace Ui
}  // namespace VastrelCommon
