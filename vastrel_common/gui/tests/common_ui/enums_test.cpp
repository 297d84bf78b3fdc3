// The enumerations of the user interface as the namespace's meta-object
// presents them: names in declaration order, keys and values, scoping and
// the width and signedness of each enumeration's metatype.
#include "vastrel_common/gui/Enums.h"

#include <gtest/gtest.h>

#include <QtCore/QMetaEnum>
#include <QtCore/QMetaType>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

namespace {

namespace ui = VastrelCommon::Ui;

// Holds the expected meta-object of the UI namespace as a table with one row per enumeration, and
// compares it index by index with what Qt reports. A row carries the metatype beside the name,
// since size and signedness come from QMetaType while keys, scoping and order come from QMetaEnum.
// KeysOf flattens a meta-enum into one string, so a single comparison covers key names, values and
// their order. The smaller tests then cover registration for QML, keys that share a value, and the
// conversion of a variant to text.
struct Row {
  // Unqualified name, as QMetaEnum::name reports it.
  const char* name;
  // Taken from the C++ type itself, so the row does not compile if the enumeration is renamed or
  // removed.
  QMetaType type;
  // Signedness of the underlying type, not of the values: UiLanguage has only 0 and 1 but is
  // declared unsigned.
  bool isSigned;
  // In bytes.
  int size;
  // Must match the output of KeysOf character by character, including the single space and the
  // comma with a space.
  const char* keys;  // "Key value, Key value, ..."
};

// The argument E is used twice, as text for the name and with the ui:: prefix for the type, so the
// two cannot drift apart. Long key lists are several adjacent literals that the compiler joins,
// which is why a break may fall between a key and its number.
#define ROW(E, isSigned, size, keys) \
  Row { #E, QMetaType::fromType < ui::E>(), isSigned, size, keys }

// The meta-enum's keys as "Key value, ..." in key order.
QString KeysOf(const QMetaEnum& metaEnum) {
  // Collected in a list first, so that separators stand only between entries and an enumeration
  // without keys gives an empty string.
  QStringList keys;
  // keyCount counts names, not distinct values, so two keys with the same value both appear:
  // "Legacy 0" and later "MinVersion 0".
  for (int i = 0; i < metaEnum.keyCount(); ++i) {
    // The first arg fills %1 with the key and the second fills %2 with the value as a signed
    // decimal, which gives for example "ByPass -1".
    keys.append(QStringLiteral("%1 %2").arg(QLatin1String(metaEnum.key(i))).arg(metaEnum.value(i)));
  }
  return keys.join(QStringLiteral(", "));
}

TEST(UiEnums, MetaObjectListsEveryEnumerationWithItsKeysAndWidth) {
  // The position of a row is the index of its enumeration in the meta-object, so a new enumeration
  // needs its row at the matching place and not at the end. Values are not always consecutive: in
  // AbonentVoiceState, Dialog is 15, the sum of 1, 2, 4 and 8, and in SipTransportType the IPv6
  // kinds are the plain ones plus IPV6_BEGIN, so UDP6 is 128 + 1 = 129. DectClientStateParamId is
  // the only one stored in a single byte.
  const Row rows[] = {
      ROW(DeviceConnectionState, true, 4, "NotConfigured 0, Disconnected 1, Connected 2"),
      ROW(DectRegistrationMode, false, 4, "Roaming 0, Direct 1, Undefined 2"),
      ROW(AbonentType, true, 4, "Abonent 0, Group 1"),
      ROW(AbonentCellType, true, 4, "Regular 0, Enforced 1, PreAssigned 2"),
      ROW(AbonentVoiceState, true, 4, "Off 0, LocalTalk 1, RemoteTalk 2, LocalListen 4, RemoteListen 8, Dialog 15"),
      ROW(IntercomConnectionState, true, 4, "Undefined 0, Off 1, Listen 2, Speak 3, Dialog 4, Tap 5"),
      ROW(IntercomIoMode, true, 4, "Io 0, In 1, Out 2"),
      ROW(IntercomOperationMode, false, 4,
          "Undefined 0, Any 1, Vox 2, ListenTap 3, ListenDialog 4, ListenTapDialog 5, OffTapDialog 6, OffListenDialog "
          "7, OffListen 8, OffSpeak 9, OffDialog 10, OffTap 11, ForcedOff 12, ForcedListen 13, ForcedTap 14, "
          "ForcedSpeak 15, ForcedDialog 16, IndependentDialog 17, IndependentTapDialog 18"),
      ROW(IntercomRole, true, 4,
          "Default 0, Master 1, Program 2, ReplicationMaster 3, TelephoneHybridAir 4, Assistant 5, Reporter 6, "
          "InGroupSource 7, InGroupDestination 8, InGroupExternal 9, InGroupOut 10, InGroupMaster 11"),
      ROW(IntercomTapMode, true, 4, "TapIn 0, TapOut 1, TapAbonent 2, TapDeviceIn 3, TapDevice 4"),
      ROW(ServiceTapMode, true, 4, "Disabled 0, TapIn 1, TapOut 2, TapAbonent 3, TapDevice 4"),
      ROW(IntercomVoxMode, true, 4, "OffSpeak 0, OffDialog 1, ListenSpeak 2, ListenDialog 3, TapSpeak 4, TapDialog 5"),
      ROW(EFreeChannelSlotType, true, 4, "Permanent 0, Temporary 1, Invisible 2"),
      ROW(IntercomSpeakControlMode, true, 4, "Auto 0, Click 1, Hold 2, Unavailable 3"),
      ROW(IntercomStateControlMode, true, 4, "Classic 0, Cycle 1"),
      ROW(IntercomConnectionType, true, 4, "PartnerConnection 0, GroupConnection 1"),
      ROW(IntercomCommutationType, true, 4, "Admin 0, Intercom 1"),
      ROW(IntercomNetworkStatus, true, 4, "NetDisconnected 0, NetConnected 1"),
      ROW(IntercomPartnerCaps, true, 4, "WithControl 0, WithoutControl 1"),
      ROW(DeviceType, true, 4,
          "None 0, KV514 1, Desktop 2, KV511 3, KV512 4, KV513 5, KV513QR 6, KV515 7, KV518 8, KV520 9, KV522 10, "
          "KV526 11, KV526Z 12, KV530 13, KV534 14, KV542 15, KV550 16, KV550W 17, SipProxy 18, Trunk 19, Ingest 20, "
          "Virtual 21, DECT 22, KV517 23, Zontra 24"),
      ROW(SipStatus, true, 4, "None 0, Disabled 1, SipRegError 2, Online 3, Connecting 4, Conversation 5"),
      ROW(SystemName, true, 4, "Undefined 0, Windows 1, Linux 2, FreeBSD 3, macOS 4, iOS 5, Android 6"),
      ROW(SipCallState, true, 4, "Null 0, Calling 1, Incoming 2, Early 3, Connecting 4, Confirmed 5, Disconnected 6"),
      ROW(CallActionOnBusyAbonent, false, 4, "Join 0, Reject 1"),
      ROW(SipCallDirection, true, 4, "Undefined 0, Incoming 1, Outgoing 2"),
      ROW(ServerRedundancyRole, false, 4, "A 0, B 1"),
      ROW(ServerRedundancyState, false, 4, "Inactive 0, Standby 1, Active 2"),
      ROW(RedundancyConnectionState, false, 4, "Disconnected 0, ConnectSent 1, WaitConnect 2, Connected 3"),
      ROW(StreamingProtocol, true, 4, "RtpOverUdp 0, RtpOverTcp 1"),
      ROW(Kv511Mode, false, 4, "Default 0, Program 1"),
      ROW(DectAbonentType, false, 4, "Unit 0, Router 1"),
      ROW(DectCtrlType, false, 4, "DECT_516 0, DECT_516N 1, DECT_516N2 2"),
      ROW(AudioIoMode, true, 4, "Default 0, MonoIo 1, MonoIn 2, MonoOut 3, StereoIo 4, StereoIn 5, StereoOut 6"),
      ROW(UiLanguage, false, 4, "en_US 0, ru_RU 1"),
      ROW(NoiseReductionLevel, false, 4, "Low 0, Moderate 1, High 2, VeryHigh 3"),
      ROW(UserRole, false, 4, "Abonent 0, Operator 1, Coordinator 2, Admin 3"),
      ROW(EConnectionSpecialAbility, false, 4,
          "NoAbility 0, CallPreDefinedNumber 1, OnAir 2, OffAir 3, HangUp 4, CallAnyNumber 5, AllowingOffPartner 6, "
          "DialAdditionalNumber 7, SetSpeakControlMode 8"),
      ROW(ServerRunningMode, false, 4, "Offline 0, Standalone 1, Redundancy 2"),
      ROW(EPageSwitchingMode, false, 4, "Cycle 0, Shift 1, Combined 2"),
      ROW(EKv5xxIsolatedPageMode, false, 4,
          "None 0, SwitchSelfConnectionStateToDefault 1, SwitchPartnerIgnoringStateInConnections 2"),
      ROW(StretchBufferType, false, 4, "Default 0, DuplicateDelete 1, Channels 2, Soxr 3, Bypass 4"),
      ROW(UserValue, false, 4, "Undefined 0, False 1, True 2"),
      ROW(AudioCodecType, false, 4,
          "Undefined 0, PCM16Fixed 3, PCM24Fixed 7, PCM32Fixed 11, PCM32Float 15, OPUS 27, CompressedPCM 28"),
      ROW(AudioResamplerType, true, 4, "ByPass -1, Lin 0, Bez2 1, Bez3 2, Chb44 3, Bez3f 4, Bez6 5, Lg6 6, Soxr 7"),
      ROW(VuIconValue, false, 4,
          "None 0, DialogueOutSignal 1, DialogueInSignal 2, Listening 3, ListeningIdle 4, ListeningTalking 5, "
          "ListeningTalkingIdle 6, Muted 7, Talking 8, TalkingIdle 9, MonoInIdle 10, MonoInNoSignal 11, MonoInSignal "
          "12, MonoOutIdle 13, MonoOutNoSignal 14, MonoOutSignal 15, StereoInLeftIdleRightIdle 16, "
          "StereoInLeftIdleRightSignal 17, StereoInLeftSignalRightIdle 18, StereoInLeftSignalRightSignal 19, "
          "StereoOutLeftIdleRightIdle 20, StereoOutLeftIdleRightSignal 21, StereoOutLeftSignalRightIdle 22, "
          "StereoOutLeftSignalRightSignal 23, StereoIOInIdleOutSignal 24, StereoIOInIdleOutIdle 25, "
          "StereoIOInSignalOutIdle 26, StereoIOInSignalOutSignal 27, FBListening 28, FBListeningIdle 29, "
          "FBListeningTalking 30, FBListeningTalkingIdle 31, FBMuted 32, FBTalking 33, FFListening 34, FBTalkingIdle "
          "35, FFListeningIdle 36, FFListeningTalking 37, FFListeningTalkingIdle 38, FFMuted 39, FFTalking 40, "
          "FFTalkingIdle 41"),
      ROW(PflType, false, 4,
          "Off 0, Listen 1, Dialog 2, AbonentListen 3, ServerListen 4, ServerDialog 5, MixDialog 6, Speak 7, "
          "ServerSpeak 8, MixSpeak 9"),
      ROW(ETestMode, false, 4,
          "Off 0, Tone 1, Loop 2, LoopAndTone 3, LoopBack 4, Tone2 5, LoopAndTone2 6, ToneServer 7, Tone2Server 8, "
          "ToneAll 9, Tone2All 10, MuteIn 11, PlayAudioFile 12"),
      ROW(SipTransportType, true, 4,
          "UNSPECIFIED 0, UDP 1, TCP 2, TLS 3, DTLS 4, SCTP 5, LOOP 6, DGRAM 7, START_OTHER 8, IPV6_BEGIN 128, UDP6 "
          "129, TCP6 130, TLS6 131, DTLS6 132"),
      ROW(SourceTransmissionMode, true, 4, "Default 0, ToAll 1"),
      ROW(SpecificIcon, true, 4,
          "None 0, DectOn 1, DectOff 2, SipDisabled 3, SipRegError 4, SipOnline 5, SipConnecting 6, SipConversation 7"),
      ROW(AutomatonType, true, 4, "Full 0, ConditionOperated 1"),
      ROW(TelHybridConferenceMode, true, 4, "Off 0, On 1"),
      ROW(TelephoneHybridCallAutoHangup, true, 4, "Off 0, On 1"),
      ROW(TelephoneHybridAirSwitchMode, false, 4, "Manual 0, Auto 1"),
      ROW(StateMachineField, true, 4, "EventTypes 0, ActionTypes 1, VariableTypes 2"),
      ROW(AutomationParameterType, true, 4,
          "Undefined 0, DeviceId 1, GpioPinNum 2, AbonentId 3, AutomationId 4, IntercomConnectionState 5, SipStatus 6, "
          "ServerRole 7, OnOff 8, SwitchOperation 9, Direction 10, UiDeviceId 11, Message 12"),
      ROW(IntercomConnectionSubtype, true, 4, "None 0, Multiabonent 1, MultiabonentReferenced 2, Selector 3, Proxy 4"),
      ROW(CombinedVariableType, true, 4,
          "DeviceEnabled 0, DeviceTitle 1, DeviceConnectionState 2, DeviceType 3, DeviceMicGain 4, DeviceSpeakerGain "
          "5, DeviceHeadsetMicGain 6, DeviceHeadsetSpeakerGain 7, DeviceGPI 8, DeviceGPO 9, DeviceLifetime 10, "
          "AbonentEnabled 11, AbonentTitle 12, AbonentLifetime 13, ConnectionTitle 14, ConnectionCommutationType 15, "
          "ConnectionBlockState 16, ConnectionAutoMuteEnabled 17, ConnectionActivityState 18, ConnectionAuthor 19, "
          "ConnectionLifetime 20, InConnectionAbonentConnectState 21, InConnectionAbonentOperationMode 22, "
          "InConnectionAbonentRole 23, InConnectionAbonentSlot 24, InConnectionAbonentLifetime 25, "
          "InConnectionAbonentPartnerName 26, InConnectionChannelMicGain 27, InConnectionChannelSpeakerGain 28, "
          "ServerOperationState 29, Unknown 30"),
      ROW(OpusAppType, false, 4, "Voip 2048, Audio 2049, RestrictedDelay 2051"),
      ROW(OpusFrameSize, true, 4, "MS_2_5 0, MS_5 1, MS_10 2, MS_20 3, MS_40 4, MS_60 5, MS_80 6, MS_100 7, MS_120 8"),
      ROW(OpusBandwidth, true, 4, "NB 1101, MB 1102, WB 1103, SWB 1104, FB 1105"),
      ROW(RtpPayloadProtocolVersion, false, 4,
          "Legacy 0, LegacyCorrection 1, MultiPcm 2, Compressed 3, CompressedPcm 4, CompressedLavx 5, MinVersion 0, "
          "MaxVersion 5"),
      ROW(EIncomingConnectionIndication, false, 4, "FlashingScreen 0, FlashingIcon 1, Off 2"),
      ROW(Kv514BoardType, false, 4, "None 0, AES 1, Analog 2, Dante 3, Dante_Ex 4, DECT 5, MIC 6"),
      ROW(Kv514MicBoardGainAdjustingMode, false, 4, "ImmediateGainUpdate 0, ZeroCrossingGainUpdate 1"),
      ROW(InputSelect, false, 4, "LeftChannel 0, RightChannel 1, MixedChannels 2"),
      ROW(DeviceMode, false, 4, "MicAndSpeaker 0, Headset 1"),
      ROW(NominalLevel, false, 4, "Plus6Db 0, Minus10Db 1"),
      ROW(DectClientStateParamId, false, 1,
          "DectButtonRelease 0, DectButtonPress 1, DectUnitAppear 2, DectUnitDisappear 3, DectBaseInit 4, "
          "DectUnitRegistered 5, DectBaseReset 6"),
      ROW(DeviceMonitoredState, false, 4, "NotMonitored 0, Monitored 1"),
      ROW(AudioSpectrumAnalyzerWindowType, false, 4,
          "NotUsed 0, Dirichlet 1, Lanczos 2, Hanning 3, Hamming 4, Blackman 5, Nuttall 6, BlackmanNuttall 7, "
          "BlackmanHarris 8, FlatTop 9, MaxType 10"),
      ROW(TrunkRole, false, 4, "Master 0, Partner 1, Unknown 2"),
      ROW(TrunkOperationMode, false, 4, "Conference 0, Proxy 1"),
      ROW(EAuditActionType, false, 4,
          "Authorization 0, Logout 1, CreateUser 2, DeleteUser 3, ChangeUserRole 4, ChangeUserName 5, "
          "ChangeUserPassword 6, ResetUserPassword 7, AbonentEnableDBLogging 8, LoginDoppelgangerKv5xx 9, "
          "NotAuditEvent 10"),
      ROW(RtpStreamState, true, 4, "Unknown -1, None 0, Ok 1, Error 2"),
      ROW(Kv5xxVolumeOffState, false, 4, "None 0, Speaker 1, Mic 2, SpeakerMic 3"),
      ROW(ZontraServiceType, false, 4,
          "Undefined 0, Logging 1, Generator 2, RtpProxy 3, SharedMem 4, AES67 5, SysAudio 6, Vastrel 7, HttpStreamer "
          "8, VoiceRecognition 9, Meter 10"),
      ROW(DbgLevel, true, 4,
          "NoLevel -1, ErrorsOnly 0, ObjsThreads 1, ConnStatus 2, Statistics 3, ProcDetails 4, Everything 5"),
      ROW(CommutatorTapControlMode, false, 4, "Auto 0, Click 1, Hold 2"),
      ROW(Kv5xxDeviceClass, false, 4, "Hardware 0, Emulator 1"),
      ROW(QtQuickBackend, false, 4, "Default 0, Software 1, OpenGL 2, Direct3D11 3, Direct3D12 4"),
      ROW(WindowBehavior, false, 4, "Ordinary 0, Modal 1, StaysOnTop 2"),
  };
  // The namespace has a meta-object of its own, which belongs to no class and is reached through a
  // free variable.
  const QMetaObject& meta = ui::staticMetaObject;
  EXPECT_STREQ(meta.className(), "VastrelCommon::Ui");
  // Stops the test on a mismatch. Otherwise every row after a missing or added enumeration would
  // fail, and the loop could ask for an index that does not exist.
  ASSERT_EQ(meta.enumeratorCount(), int(std::size(rows)));
  // No offset is needed as it is for a class's methods, since a namespace has no base whose
  // enumerations would come first.
  for (int i = 0; i < int(std::size(rows)); ++i) {
    const Row& row = rows[i];
    const QMetaEnum metaEnum = meta.enumerator(i);
    EXPECT_STREQ(metaEnum.name(), row.name) << "enumeration " << i;
    // The lookup by name must lead back to the same index, which also rules out a second
    // enumeration of that name earlier in the list.
    EXPECT_EQ(meta.indexOfEnumerator(row.name), i) << row.name;
    // True for an enum class, whose keys are written with the enumeration's name in front.
    EXPECT_TRUE(metaEnum.isScoped()) << row.name;
    // Would be true if the type were registered as a set of flags, in which case keys could be
    // combined into one value.
    EXPECT_FALSE(metaEnum.isFlag()) << row.name;
    // Converted to std::string so that the contents are compared and a failure prints both lists
    // as readable text.
    EXPECT_EQ(KeysOf(metaEnum).toStdString(), row.keys) << row.name;
    // The width matters wherever values are stored or passed on as raw integers: changing the
    // underlying type alters it without touching a single key.
    EXPECT_EQ(row.type.sizeOf(), row.size) << row.name;
    // Shows that the metatype is known to Qt as an enumeration and not as some opaque value type.
    EXPECT_TRUE(row.type.flags() & QMetaType::IsEnumeration) << row.name;
    // The masked flags are a QFlags object, so they are turned into a bool before being compared.
    // The flag marks unsigned types, hence the negation of isSigned.
    EXPECT_EQ(bool(row.type.flags() & QMetaType::IsUnsignedEnumeration), !row.isSigned) << row.name;
  }
}

// Class info entries are plain name and value strings that the QML engine reads when it registers
// the namespace.
TEST(UiEnums, ClassInfoRegistersTheScopedFormOnly) {
  const QMetaObject& meta = ui::staticMetaObject;
  // Guards the fixed indices used below.
  ASSERT_EQ(meta.classInfoCount(), 3);
  // With this entry set to "false", QML code reaches a key only through its enumeration, as in
  // DeviceType.None. That is needed here because many enumerations share key names such as None,
  // Off, Default and Undefined, which would collide if they were offered unscoped.
  EXPECT_STREQ(meta.classInfo(0).name(), "RegisterEnumClassesUnscoped");
  EXPECT_STREQ(meta.classInfo(0).value(), "false");
  // The name QML.Element occurs twice with different values, so the entries are read by index; a
  // lookup by name could return only one of them.
  EXPECT_STREQ(meta.classInfo(1).name(), "QML.Element");
  EXPECT_STREQ(meta.classInfo(1).value(), "auto");
  // Carries an explicit element name, Enums, where the entry before it has "auto".
  EXPECT_STREQ(meta.classInfo(2).name(), "QML.Element");
  EXPECT_STREQ(meta.classInfo(2).value(), "Enums");
}

// Two keys may share one value, and going from value to key must then give a stable answer. It
// depends on the order of declaration, so moving MinVersion or MaxVersion to the front would
// change the names that come back.
TEST(UiEnums, RepeatedValuesLookUpTheFirstKey) {
  const QMetaEnum versions = QMetaEnum::fromType<ui::RtpPayloadProtocolVersion>();
  // Eight keys for six distinct values, 0 to 5.
  EXPECT_EQ(versions.keyCount(), 8);
  // Both Legacy and MinVersion are 0; the search runs in key order and stops at Legacy.
  EXPECT_STREQ(versions.valueToKey(0), "Legacy");
  EXPECT_STREQ(versions.valueToKey(5), "CompressedLavx");
  // From key to value there is no ambiguity, so the later name works as well and gives the same 5
  // as CompressedLavx.
  EXPECT_EQ(versions.keyToValue("MaxVersion"), 5);
  EXPECT_EQ(QMetaEnum::fromType<ui::AudioResamplerType>().keyToValue("ByPass"), -1);
}

// The conversion goes through the registered meta-enum, so a variant holding an enumerator gives
// its key and not its number: UiLanguage::ru_RU is 1 but reads as "ru_RU". Renaming a key
// therefore changes any text produced this way.
TEST(UiEnums, AVariantConvertsToTheKeyName) {
  EXPECT_EQ(QVariant::fromValue(ui::UiLanguage::ru_RU).toString(), QStringLiteral("ru_RU"));
  EXPECT_EQ(QVariant::fromValue(ui::DeviceType::KV530).toString(), QStringLiteral("KV530"));
  EXPECT_EQ(QVariant::fromValue(ui::Kv5xxDeviceClass::Emulator).toString(), QStringLiteral("Emulator"));
}

}  // namespace
