// The converters of EnumConvert: one switch per enumeration, translated in
// the class's context at call time. The list methods are in EnumLists.cpp.
#include "vastrel_common/gui/EnumConvert.h"

#include <QtCore/QMetaEnum>

#include "vastrel_common/gui/EnumValueMaps.h"

namespace VastrelCommon {
namespace Ui {

// Sets the pattern of the switches below: one text for each named value, and a null QString, which
// shows as blank, for a value no case names, such as an integer cast to the enumeration. Because
// of the default label, compilers do not give their usual warning about a missing enumerator, so a
// newly added one stays blank until it gets a case.
QString EnumConvert::deviceConnectionStateToStr(DeviceConnectionState conn_state) const {
  switch (conn_state) {
    case DeviceConnectionState::NotConfigured:
      // The English literal is both the key of the translation and the text shown when no
      // translation is found. Changing one letter cuts it off from existing translations until
      // these are updated. It must stay a literal inside the tr call, where lupdate can find it.
      return tr("Not configured");
    case DeviceConnectionState::Disconnected:
      return tr("Disconnected");
    case DeviceConnectionState::Connected:
      return tr("Connected");
    default:
      return {};
  }
}

// Direct is also the text of SourceTransmissionMode::Default. Equal literals without a second tr
// argument share one translation within this class, so the two cannot be worded differently in
// another language unless one of them gets a disambiguation.
QString EnumConvert::dectRegistrationModeToStr(DectRegistrationMode mode) const {
  switch (mode) {
    case DectRegistrationMode::Roaming:
      return tr("Roaming");
    case DectRegistrationMode::Direct:
      return tr("Direct");
    default:
      return {};
  }
}

// Both literals come back in other converters: Abonent for a tap mode, the desktop device and a
// user role, Group for a connection type. A changed translation shows in all these places.
QString EnumConvert::abonentTypeToStr(AbonentType abo_type) const {
  switch (abo_type) {
    case AbonentType::Abonent:
      return tr("Abonent");
    case AbonentType::Group:
      return tr("Group");
    default:
      return {};
  }
}

// These literals equal the enumerator names, but nothing ties them together: renaming an
// enumerator leaves the shown text as it was, unlike in systemNameToStr.
QString EnumConvert::abonentCellTypeToStr(AbonentCellType abo_cell_type) const {
  switch (abo_cell_type) {
    case AbonentCellType::Regular:
      return tr("Regular");
    case AbonentCellType::Enforced:
      return tr("Enforced");
    case AbonentCellType::PreAssigned:
      return tr("PreAssigned");
    default:
      return {};
  }
}

// Undefined is a named state with its own text, so a view can tell it from a value outside the
// cases, which comes back empty.
QString EnumConvert::intercomConnectionStateToStr(IntercomConnectionState icom_conn_state) const {
  switch (icom_conn_state) {
    case IntercomConnectionState::Undefined:
      return tr("Undefined");
    case IntercomConnectionState::Off:
      return tr("Off");
    case IntercomConnectionState::Listen:
      return tr("Listen");
    case IntercomConnectionState::Speak:
      return tr("Speak");
    case IntercomConnectionState::Dialog:
      return tr("Dialog");
    case IntercomConnectionState::Tap:
      return tr("Tap");
    default:
      return {};
  }
}

// In gives Talk and Out gives Listen. The pair must not be swapped on the assumption that In means
// listening.
QString EnumConvert::intercomIoModeToStr(IntercomIoMode icom_io_mode) const {
  switch (icom_io_mode) {
    case IntercomIoMode::Io:
      return tr("Dialog");
    case IntercomIoMode::In:
      return tr("Talk");
    case IntercomIoMode::Out:
      return tr("Listen");
    default:
      return {};
  }
}

QString EnumConvert::intercomNetworkStatusToStr(IntercomNetworkStatus icom_net_status) const {
  switch (icom_net_status) {
    case IntercomNetworkStatus::NetDisconnected:
      // The second argument is a disambiguation for translators and is never shown. It lets this
      // Disconnected be translated apart from those of devices and redundancy. When no translation
      // carries it, Qt tries the plain entry and then shows the literal.
      return tr("Disconnected", "Not connected");
    case IntercomNetworkStatus::NetConnected:
      return tr("Connected");
    default:
      return {};
  }
}

// The capabilities are matched as one value out of two, not as a set of flags: a number equal to
// neither enumerator gives an empty text.
QString EnumConvert::intercomPartnerCaptToStr(IntercomPartnerCaps icom_caps) const {
  switch (icom_caps) {
    case IntercomPartnerCaps::WithControl:
      return tr("With control");
    case IntercomPartnerCaps::WithoutControl:
      return tr("Without control");
    default:
      return {};
  }
}

// The bracketed letters go with the comment that CommentForOperationMode gives for the same mode:
// (T) with WithTap, (M) with Mutable, (MT) with MutableWithTap, (TH) with TelephoneHybrid and (F)
// with Forced. Without them the eight modes whose text begins with Dialog would look alike. Change
// the two switches together.
QString EnumConvert::intercomOperationModeToStr(IntercomOperationMode op_mode) const {
  switch (op_mode) {
    case IntercomOperationMode::Undefined:
      return tr("Undefined");
    case IntercomOperationMode::Any:
      return tr("Any");
    case IntercomOperationMode::Vox:
      // Written the same in every language, hence a plain literal; inside tr it would turn up in
      // the translation files as a text to translate.
      return QStringLiteral("VOX");
    case IntercomOperationMode::ListenTap:
      return tr("Tap");
    case IntercomOperationMode::ListenDialog:
      return tr("Dialog");
    case IntercomOperationMode::ListenTapDialog:
      return tr("Dialog (T)");
    case IntercomOperationMode::OffTapDialog:
      return tr("Dialog (MT)");
    case IntercomOperationMode::OffListenDialog:
      return tr("Dialog (M)");
    case IntercomOperationMode::OffListen:
      return tr("Listen (M)");
    case IntercomOperationMode::OffSpeak:
      return tr("Speak (M)");
    case IntercomOperationMode::OffDialog:
      return tr("Dialog (TH)");
    case IntercomOperationMode::OffTap:
      return tr("Tap (M)");
    // No (F) here, unlike the other four forced modes; CommentForOperationMode likewise leaves
    // this one out of its Forced group.
    case IntercomOperationMode::ForcedOff:
      return tr("Off");
    case IntercomOperationMode::ForcedListen:
      return tr("Listen (F)");
    case IntercomOperationMode::ForcedTap:
      return tr("Tap (F)");
    case IntercomOperationMode::ForcedSpeak:
      return tr("Speak (F)");
    case IntercomOperationMode::ForcedDialog:
      return tr("Dialog (F)");
    // The marks (I) and (IT) of the independent modes have no long form: CommentForOperationMode
    // has no case for these two and answers None.
    case IntercomOperationMode::IndependentDialog:
      return tr("Dialog (I)");
    case IntercomOperationMode::IndependentTapDialog:
      return tr("Dialog (IT)");
    default:
      return {};
  }
}

// Writes out what CommentForOperationMode found. None has no case and takes the default, so a mode
// without a comment gives an empty text: OffTap becomes Mutable and shows that word, while
// ListenDialog becomes None and shows nothing.
QString EnumConvert::intercomOperationModeCommentToStr(IntercomOperationModeComment comm) const {
  switch (comm) {
    case IntercomOperationModeComment::WithTap:
      return tr("with Tap");
    case IntercomOperationModeComment::Mutable:
      return tr("Mutable");
    case IntercomOperationModeComment::MutableWithTap:
      return tr("Mutable with Tap");
    case IntercomOperationModeComment::Forced:
      return tr("Forced");
    case IntercomOperationModeComment::TelephoneHybrid:
      return tr("Telephone Hybrid");
    default:
      return {};
  }
}

// Master is the same literal as in trunkRoleToStr and shares its translation. The InGroup texts
// are bare enumerator names, but since they pass through tr, a translation file can give them
// readable wording without a change here.
QString EnumConvert::intercomRoleToStr(IntercomRole role) const {
  switch (role) {
    case IntercomRole::Default:
      // The default role has a word of its own; blank is kept for values outside the cases.
      return tr("Participant");
    case IntercomRole::Master:
      return tr("Master");
    case IntercomRole::Program:
      return tr("Program");
    case IntercomRole::ReplicationMaster:
      return tr("Replication Master");
    case IntercomRole::TelephoneHybridAir:
      // The same literal as the TelephoneHybrid comment of an operation mode, so one translation
      // serves the role and the comment.
      return tr("Telephone Hybrid");
    case IntercomRole::Assistant:
      return tr("Assistant");
    case IntercomRole::Reporter:
      return tr("Reporter");
    case IntercomRole::InGroupSource:
      return tr("InGroupSource");
    case IntercomRole::InGroupDestination:
      return tr("InGroupDestination");
    case IntercomRole::InGroupExternal:
      return tr("InGroupExternal");
    case IntercomRole::InGroupOut:
      return tr("InGroupOut");
    case IntercomRole::InGroupMaster:
      return tr("InGroupMaster");
    default:
      return {};
  }
}

// serviceTapModeToStr ends here as well, once its map has turned a service value into one of
// these, so a changed text shows for both enumerations.
QString EnumConvert::intercomTapModeToStr(IntercomTapMode tap_mode) const {
  switch (tap_mode) {
    case IntercomTapMode::TapIn:
      return tr("Input");
    case IntercomTapMode::TapOut:
      return tr("Output");
    case IntercomTapMode::TapAbonent:
      return tr("Abonent");
    case IntercomTapMode::TapDeviceIn:
      // TapDeviceIn shows Microphone, while TapDevice, the shorter name, shows Device; the pair is
      // easily mixed up.
      return tr("Microphone");
    case IntercomTapMode::TapDevice:
      return tr("Device");
    default:
      return {};
  }
}

// Holds no tap mode texts itself, so that a tap reads the same whichever enumeration it comes
// from. A new service value needs an entry in the map; without one it is not blank, as in the
// switches, but reads Input.
QString EnumConvert::serviceTapModeToStr(ServiceTapMode tap_mode) const {
  // Disabled has a text of its own; every other value shows as the tap mode
  // it stands for (a value outside the table as TapIn, "Input").
  if (tap_mode == ServiceTapMode::Disabled) return tr("Disabled");
  // intercomTapModeToStr has no text for Disabled, so that value must have left before this line.
  return intercomTapModeToStr(ServiceTapModeToIntercomTapModeMap.ToUi(tap_mode));
}

// Each text names a pair and is one literal. It is not put together from the state texts Off,
// Speak and so on, so a new translation of those does not carry over to this list.
QString EnumConvert::intercomVoxModeToStr(IntercomVoxMode vox_mode) const {
  switch (vox_mode) {
    case IntercomVoxMode::OffSpeak:
      return tr("Off-Speak");
    case IntercomVoxMode::OffDialog:
      return tr("Off-Dialog");
    case IntercomVoxMode::ListenSpeak:
      return tr("Listen-Speak");
    case IntercomVoxMode::ListenDialog:
      return tr("Listen-Dialog");
    case IntercomVoxMode::TapSpeak:
      return tr("Tap-Speak");
    case IntercomVoxMode::TapDialog:
      return tr("Tap-Dialog");
    default:
      return {};
  }
}

// Invisible is an ordinary named value with a text, so keeping such a slot off the screen is left
// to the caller. FreeChannelTypeToStr below forwards here.
QString EnumConvert::eFreeChannelTypeToStr(EFreeChannelSlotType type) const {
  switch (type) {
    case EFreeChannelSlotType::Permanent:
      return tr("Permanent");
    case EFreeChannelSlotType::Temporary:
      return tr("Temporary");
    case EFreeChannelSlotType::Invisible:
      return tr("Invisible");
    default:
      return {};
  }
}

// Auto, Click and Hold are also the literals of commutatorTapControlModeToStr, and Auto that of
// telephoneHybridAirSwitchModeToStr. The enumerations are separate, but their translations are
// shared.
QString EnumConvert::intercomSpeakControlModeToStr(IntercomSpeakControlMode speak_control_mode) const {
  switch (speak_control_mode) {
    case IntercomSpeakControlMode::Auto:
      return tr("Auto");
    case IntercomSpeakControlMode::Click:
      return tr("Click");
    case IntercomSpeakControlMode::Hold:
      return tr("Hold");
    default:
      return {};
  }
}

// Cycle appears again in pageSwitchingModeToStr. Translators see one entry for both, so a word
// that fits states but not pages needs a disambiguation argument in one of the two.
QString EnumConvert::intercomStateControlModeToStr(IntercomStateControlMode state_control_mode) const {
  switch (state_control_mode) {
    case IntercomStateControlMode::Classic:
      return tr("Classic");
    case IntercomStateControlMode::Cycle:
      return tr("Cycle");
    default:
      return {};
  }
}

// A group connection takes the same literal as AbonentType::Group, so the connection and the
// abonent read alike, whatever the language.
QString EnumConvert::intercomConnectionTypeToStr(IntercomConnectionType conn_type) const {
  switch (conn_type) {
    case IntercomConnectionType::PartnerConnection:
      return tr("Partner Connection");
    case IntercomConnectionType::GroupConnection:
      return tr("Group");
    default:
      return {};
  }
}

// Admin is a different literal from the Administrator of userRoleToStr, so the two are translated
// separately.
QString EnumConvert::intercomCommutationTypeToStr(IntercomCommutationType comm_type) const {
  switch (comm_type) {
    case IntercomCommutationType::Admin:
      return tr("Admin");
    case IntercomCommutationType::Intercom:
      return tr("Intercom");
    default:
      return {};
  }
}

// Model names go through tr as well, so a translation can change a model's spelling; without an
// entry the literal is shown. The order of the cases has no effect, and a new model may go in
// anywhere. DeviceTypeToStr below picks it up without a change.
QString EnumConvert::deviceTypeToStr(DeviceType dev_type) const {
  switch (dev_type) {
    case DeviceType::None:
      return tr("None");
    case DeviceType::KV514:
      return tr("KV-514");
    case DeviceType::Desktop:
      // The desktop type does not show its own name. Its text is shared with AbonentType::Abonent,
      // so the word on screen alone does not tell a device from an abonent.
      return tr("Abonent");
    case DeviceType::KV511:
      return tr("KV-511");
    case DeviceType::KV512:
      return tr("KV-512");
    case DeviceType::KV513:
      return tr("KV-513");
    case DeviceType::KV513QR:
      // The QR variant is set apart from the plain KV-513 by words, not by its suffix, unlike
      // KV-526Z and KV-550W, whose letter is shown.
      return tr("KV-513 Belt Pack");
    case DeviceType::KV515:
      return tr("KV-515");
    case DeviceType::KV518:
      return tr("KV-518");
    case DeviceType::KV520:
      return tr("KV-520");
    case DeviceType::KV522:
      return tr("KV-522");
    case DeviceType::KV526:
      return tr("KV-526");
    case DeviceType::KV526Z:
      return tr("KV-526Z");
    case DeviceType::KV530:
      return tr("KV-530");
    case DeviceType::KV534:
      return tr("KV-534");
    case DeviceType::KV542:
      return tr("KV-542");
    case DeviceType::KV550:
      return tr("KV-550");
    case DeviceType::KV550W:
      return tr("KV-550W");
    case DeviceType::SipProxy:
      return tr("SIP proxy");
    case DeviceType::Trunk:
      return tr("Trunk");
    case DeviceType::Ingest:
      return tr("Ingest");
    case DeviceType::Virtual:
      return tr("Virtual device");
    case DeviceType::DECT:
      return tr("DECT");
    case DeviceType::KV517:
      return tr("KV-517");
    case DeviceType::Zontra:
      return tr("Zontra");
    default:
      return {};
  }
}

// SipRegError says only that registration failed; the value carries no cause, so a view that wants
// to show one must get it elsewhere.
QString EnumConvert::sipStatusToStr(SipStatus abo_sip_status) const {
  switch (abo_sip_status) {
    case SipStatus::None:
      return tr("None");
    case SipStatus::Disabled:
      return tr("Disabled");
    case SipStatus::SipRegError:
      return tr("Registration error");
    case SipStatus::Online:
      return tr("Online");
    case SipStatus::Connecting:
      return tr("Connecting");
    case SipStatus::Conversation:
      return tr("Conversation");
    default:
      return {};
  }
}

// Takes the text from Qt's meta-object data in place of a switch, so a new enumerator works at
// once and a renamed one changes what is shown. SystemName must be registered with the meta-object
// system (Q_ENUM or its like), else fromType does not compile.
QString EnumConvert::systemNameToStr(SystemName system_name) const {
  // The key's own name, the same in every language.
  const QMetaEnum metaEnum = QMetaEnum::fromType<SystemName>();
  // valueToKey answers a null pointer for a value without a key, and fromLatin1 turns that into a
  // null QString, so an unknown value is empty here as in the switches.
  return QString::fromLatin1(metaEnum.valueToKey(static_cast<int>(system_name)));
}

// A and B are labels and not words, so they stay out of the translation files.
QString EnumConvert::serverRoleToStr(ServerRedundancyRole server_role) const {
  switch (server_role) {
    case ServerRedundancyRole::A:
      return QStringLiteral("A");
    case ServerRedundancyRole::B:
      return QStringLiteral("B");
    default:
      return {};
  }
}

// No other converter here uses these three literals, so they can be reworded without a side effect
// on another text.
QString EnumConvert::serverStateToStr(ServerRedundancyState server_state) const {
  switch (server_state) {
    case ServerRedundancyState::Inactive:
      return tr("Inactive");
    case ServerRedundancyState::Standby:
      return tr("Standby");
    case ServerRedundancyState::Active:
      return tr("Active");
    default:
      return {};
  }
}

// ConnectSent and WaitConnect are run together like their enumerators and need a translation entry
// to read as words, in English too. Connected and Disconnected share the entries of the device
// connection state.
QString EnumConvert::redundancyConnectionStateToStr(RedundancyConnectionState connection_state) const {
  switch (connection_state) {
    case RedundancyConnectionState::Disconnected:
      return tr("Disconnected");
    case RedundancyConnectionState::ConnectSent:
      return tr("ConnectSent");
    case RedundancyConnectionState::WaitConnect:
      return tr("WaitConnect");
    case RedundancyConnectionState::Connected:
      return tr("Connected");
    default:
      return {};
  }
}

// Both values carry RTP; the text shows just the transport beneath it. Protocol names are not
// translated, hence the plain literals.
QString EnumConvert::streamingProtocolToStr(StreamingProtocol streaming_protocol) const {
  switch (streaming_protocol) {
    case StreamingProtocol::RtpOverUdp:
      return QStringLiteral("UDP");
    case StreamingProtocol::RtpOverTcp:
      return QStringLiteral("TCP");
    default:
      return {};
  }
}

// Even with both enumerators handled the default is needed: an enumeration variable can hold a
// number that is neither, and without a return for it control would run off the end of a function
// that must return a QString, which is undefined behaviour.
QString EnumConvert::callActionOnBusyAbonentToStr(CallActionOnBusyAbonent call_action) const {
  switch (call_action) {
    case CallActionOnBusyAbonent::Join:
      return tr("Join");
    case CallActionOnBusyAbonent::Reject:
      return tr("Reject");
    default:
      return {};
  }
}

QString EnumConvert::dectAbonentTypeToStr(DectAbonentType dect_abonent_type) const {
  switch (dect_abonent_type) {
    case DectAbonentType::Unit:
      return tr("Unit");
    case DectAbonentType::Router:
      return tr("Router");
    default:
      return {};
  }
}

// Model codes without the hyphen that deviceTypeToStr writes, KV516 here against KV-517 there, and
// not translated. A search for one spelling does not find the other.
QString EnumConvert::dectCtrlTypeToStr(DectCtrlType dect_ctrl_type) const {
  switch (dect_ctrl_type) {
    case DectCtrlType::DECT_516:
      return QStringLiteral("KV516");
    case DectCtrlType::DECT_516N:
      return QStringLiteral("KV516N");
    case DectCtrlType::DECT_516N2:
      return QStringLiteral("KV516N2");
    default:
      return {};
  }
}

// Default is also the literal of stretchBufferTypeToStr and qtQuickBackendToStr, so its one
// translation has to suit an audio mode, a buffer type and a graphics backend.
QString EnumConvert::audioIoModeToStr(AudioIoMode io_mode) const {
  switch (io_mode) {
    case AudioIoMode::Default:
      return tr("Default");
    case AudioIoMode::MonoIo:
      return tr("Mono In/Out");
    case AudioIoMode::MonoIn:
      return tr("Mono In");
    case AudioIoMode::MonoOut:
      return tr("Mono Out");
    case AudioIoMode::StereoIo:
      return tr("Stereo In/Out");
    case AudioIoMode::StereoIn:
      return tr("Stereo In");
    case AudioIoMode::StereoOut:
      return tr("Stereo Out");
    default:
      return {};
  }
}

// The language names go through tr, so each is shown in the language now in use and not in its
// own: with a Russian translation loaded, en_US gives the Russian word for English.
QString EnumConvert::interfaceLanguageToStr(UiLanguage ui_language) const {
  switch (ui_language) {
    case UiLanguage::en_US:
      return tr("English");
    case UiLanguage::ru_RU:
      return tr("Russian");
    default:
      return {};
  }
}

// VeryHigh is one word in the literal and so in the translation key. Adding a space here means
// changing the key in the translation files at the same time.
QString EnumConvert::noiseReductionLevelToStr(NoiseReductionLevel noise_reduction_level_conv) const {
  switch (noise_reduction_level_conv) {
    case NoiseReductionLevel::Low:
      return tr("Low");
    case NoiseReductionLevel::Moderate:
      return tr("Moderate");
    case NoiseReductionLevel::High:
      return tr("High");
    case NoiseReductionLevel::VeryHigh:
      return tr("VeryHigh");
    default:
      return {};
  }
}

QString EnumConvert::connectionSpecialAbilityToStr(EConnectionSpecialAbility connection_special_ability) const {
  switch (connection_special_ability) {
    case EConnectionSpecialAbility::CallPreDefinedNumber:
      // The enumerator speaks of a predefined number, the screen of a telephone book.
      // CallAnyNumber is a separate value whose text follows its name.
      return tr("Telephone book");
    case EConnectionSpecialAbility::OnAir:
      return tr("On air");
    case EConnectionSpecialAbility::OffAir:
      return tr("Off air");
    case EConnectionSpecialAbility::HangUp:
      return tr("Hang up");
    case EConnectionSpecialAbility::CallAnyNumber:
      return tr("Call any number");
    case EConnectionSpecialAbility::AllowingOffPartner:
      return tr("Allowing to off partner");
    case EConnectionSpecialAbility::DialAdditionalNumber:
      return tr("Dial additional number");
    case EConnectionSpecialAbility::SetSpeakControlMode:
      // Names the setting only; its current value has texts of its own in
      // intercomSpeakControlModeToStr.
      return tr("Speak control mode");
    default:
      return {};
  }
}

// Redundancy names the running mode alone. The role and the state of such a server come from
// serverRoleToStr and serverStateToStr.
QString EnumConvert::serverRunningModeToStr(ServerRunningMode server_running_mode) const {
  switch (server_running_mode) {
    case ServerRunningMode::Offline:
      return tr("Offline");
    case ServerRunningMode::Standalone:
      return tr("Standalone");
    case ServerRunningMode::Redundancy:
      return tr("Redundancy");
    default:
      return {};
  }
}

// These texts are for display. Decisions about a user must go by the enumerator, since a
// translation may change any of the words.
QString EnumConvert::userRoleToStr(UserRole usr_role) const {
  switch (usr_role) {
    case UserRole::Abonent:
      return tr("Abonent");
    case UserRole::Operator:
      return tr("Operator");
    case UserRole::Coordinator:
      return tr("Coordinator");
    case UserRole::Admin:
      return tr("Administrator");
    default:
      return {};
  }
}

// Combined is matched as a value of its own, like Cycle and Shift; the switch does not test bits.
QString EnumConvert::pageSwitchingModeToStr(EPageSwitchingMode mode) const {
  switch (mode) {
    case EPageSwitchingMode::Cycle:
      return tr("Cycle");
    case EPageSwitchingMode::Shift:
      return tr("Shift");
    case EPageSwitchingMode::Combined:
      return tr("Combined");
    default:
      return {};
  }
}

QString EnumConvert::isolatedPageModeToStr(EKv5xxIsolatedPageMode mode) const {
  switch (mode) {
    case EKv5xxIsolatedPageMode::None:
      // The second argument keeps this None apart from the None of device types, SIP states,
      // connection subtypes and board types, which may need another ending in an inflected
      // language such as Russian.
      return tr("None", "IsolatedPageMode");
    case EKv5xxIsolatedPageMode::SwitchSelfConnectionStateToDefault:
      // The two long enumerators are replaced by short phrases that share no word with them, so
      // finding the code behind a text on screen takes a search for the literal.
      return tr("Turn off conversations");
    case EKv5xxIsolatedPageMode::SwitchPartnerIgnoringStateInConnections:
      return tr("Profile mode");
    default:
      return {};
  }
}

// tr compares literals exactly: Bypass here and ByPass in audioResamplerTypeToStr are two entries,
// while Soxr, written alike in both, is one.
QString EnumConvert::stretchBufferTypeToStr(StretchBufferType type) const {
  switch (type) {
    case StretchBufferType::Default:
      return tr("Default");
    case StretchBufferType::Channels:
      return tr("Channels");
    case StretchBufferType::Soxr:
      return tr("Soxr");
    case StretchBufferType::Bypass:
      return tr("Bypass");
    default:
      return {};
  }
}

// A three-way value: Undefined shows Without fixation where False shows Fixation OFF. A caller
// that reduced the value to a bool before the call would lose that difference.
QString EnumConvert::userValueToStr(UserValue value) const {
  switch (value) {
    case UserValue::Undefined:
      return tr("Without fixation");
    case UserValue::False:
      return tr("Fixation OFF");
    case UserValue::True:
      return tr("Fixation ON");
    default:
      return {};
  }
}

// Takes a plain number in place of an enumeration. Versions 0 and 1 share a label and cannot be
// told apart on screen, 2 gives Custom PCM, and 3 or above is empty until it gets a case.
QString EnumConvert::protocolVersionToStr(uint32_t version) const {
  switch (version) {
    case 0:
    case 1:
      return tr("Legacy 16-bit");
    case 2:
      return tr("Custom PCM");
    default:
      return {};
  }
}

// The number of bits alone does not name a format: PCM32Fixed and PCM32Float are both 32-bit and
// differ only in the word Fixed or Float, so a translation must keep that word.
// AudioCodecTypeToStr below forwards here.
QString EnumConvert::audioCodecTypeToStr(AudioCodecType type) const {
  switch (type) {
    case AudioCodecType::PCM16Fixed:
      return tr("PCM Fixed 16-bit");
    case AudioCodecType::PCM24Fixed:
      return tr("PCM Fixed 24-bit");
    case AudioCodecType::PCM32Fixed:
      return tr("PCM Fixed 32-bit");
    case AudioCodecType::PCM32Float:
      return tr("PCM Float 32-bit");
    case AudioCodecType::OPUS:
      return tr("Compressed (Opus)");
    case AudioCodecType::CompressedPCM:
      return tr("Compressed (PCM)");
    default:
      return {};
  }
}

// The capital S sets this method apart from the others of the class, and callers must write it so,
// since names are case-sensitive in C++ and in QML.
QString EnumConvert::SourceTransmissionModeToStr(SourceTransmissionMode mode) const {
  switch (mode) {
    case SourceTransmissionMode::Default:
      // Shown as Direct, so the text names a mode and does not tell the user that it is the
      // default one.
      return tr("Direct");
    case SourceTransmissionMode::ToAll:
      return tr("ToAll");
    default:
      return {};
  }
}

// Off and On serve telHybridCallAutoHangupToStr as well. The two stay separate methods because C++
// does not convert one enumeration to another implicitly.
QString EnumConvert::telHybridConferenceModeToStr(TelHybridConferenceMode mode) const {
  switch (mode) {
    case TelHybridConferenceMode::Off:
      return tr("Off");
    case TelHybridConferenceMode::On:
      return tr("On");
    default:
      return {};
  }
}

// The words do not say what is switched, so a view has to put a label beside them.
QString EnumConvert::telHybridCallAutoHangupToStr(TelephoneHybridCallAutoHangup thcah) const {
  switch (thcah) {
    case TelephoneHybridCallAutoHangup::Off:
      return tr("Off");
    case TelephoneHybridCallAutoHangup::On:
      return tr("On");
    default:
      return {};
  }
}

QString EnumConvert::telephoneHybridAirSwitchModeToStr(TelephoneHybridAirSwitchMode mode) const {
  switch (mode) {
    case TelephoneHybridAirSwitchMode::Manual:
      return tr("Manual");
    case TelephoneHybridAirSwitchMode::Auto:
      return tr("Auto");
    default:
      return {};
  }
}

QString EnumConvert::automatonTypeToStr(AutomatonType type) const {
  switch (type) {
    case AutomatonType::Full:
      return tr("Full");
    case AutomatonType::ConditionOperated:
      return tr("Condition operated");
    default:
      return {};
  }
}

QString EnumConvert::intercomConnectionSubtypeToStr(IntercomConnectionSubtype subtype) const {
  switch (subtype) {
    case IntercomConnectionSubtype::None:
      return tr("None");
    case IntercomConnectionSubtype::Multiabonent:
      return tr("Multiabonent");
    case IntercomConnectionSubtype::MultiabonentReferenced:
      // Shown as Autogroup, so the two Multiabonent values do not look related on screen although
      // their enumerators do.
      return tr("Autogroup");
    case IntercomConnectionSubtype::Selector:
      return tr("Selector");
    case IntercomConnectionSubtype::Proxy:
      return tr("Proxy");
    default:
      return {};
  }
}

QString EnumConvert::audioResamplerTypeToStr(AudioResamplerType type) const {
  switch (type) {
    case AudioResamplerType::ByPass:
      return tr("ByPass");
    case AudioResamplerType::Lin:
      return tr("Lin");
    case AudioResamplerType::Bez2:
      return tr("Bez2");
    case AudioResamplerType::Bez3:
      return tr("Bez3");
    case AudioResamplerType::Chb44:
      return tr("Chb44");
    case AudioResamplerType::Bez3f:
      return tr("Bez3f");
    case AudioResamplerType::Bez6:
      // Display text only: the JSON of RtpIoSyncParams uses the bare name Bez6, so this string,
      // with its added word, must not be stored or read back as a name. The recommendation is part
      // of the literal and moves only by editing both texts and their translations.
      return tr("Bez6 (Recommended)");
    case AudioResamplerType::Lg6:
      return tr("Lg6");
    case AudioResamplerType::Soxr:
      return tr("Soxr");
    default:
      return {};
  }
}

// The texts mostly begin with the kind of object they belong to, because titles and lifetimes
// occur for several kinds: Device lifetime, Abonent lifetime, Connection lifetime. A new variable
// needs the same prefix to stay distinct. CombinedTypeToStr below forwards here.
QString EnumConvert::combinedTypeToStr(CombinedVariableType type) const {
  switch (type) {
    case CombinedVariableType::DeviceEnabled:
      return tr("Device enabled");
    case CombinedVariableType::DeviceTitle:
      return tr("Device title");
    case CombinedVariableType::DeviceConnectionState:
      return tr("Device connection state");
    case CombinedVariableType::DeviceType:
      return tr("Device type");
    case CombinedVariableType::DeviceMicGain:
      return tr("Device mic gain");
    case CombinedVariableType::DeviceSpeakerGain:
      return tr("Device speaker gain");
    case CombinedVariableType::DeviceHeadsetMicGain:
      return tr("Device headset mic gain");
    case CombinedVariableType::DeviceHeadsetSpeakerGain:
      return tr("Device headset speaker gain");
    case CombinedVariableType::DeviceGPI:
      return tr("GPI");
    case CombinedVariableType::DeviceGPO:
      return tr("GPO");
    case CombinedVariableType::DeviceLifetime:
      return tr("Device lifetime");
    case CombinedVariableType::AbonentEnabled:
      return tr("Abonent enabled");
    case CombinedVariableType::AbonentTitle:
      // The abonent's title shows as Renaming, where the title variables of devices and
      // connections show as Device title and Connection title. Remember this word when tracing a
      // text back to its enumerator.
      return tr("Renaming");
    case CombinedVariableType::AbonentLifetime:
      return tr("Abonent lifetime");
    case CombinedVariableType::ConnectionTitle:
      return tr("Connection title");
    case CombinedVariableType::ConnectionCommutationType:
      return tr("Connection commutation type");
    case CombinedVariableType::ConnectionBlockState:
      return tr("Connection block state");
    case CombinedVariableType::ConnectionActivityState:
      return tr("Connection activity state");
    case CombinedVariableType::ConnectionAuthor:
      return tr("Connection author");
    case CombinedVariableType::ConnectionLifetime:
      return tr("Connection lifetime");
    case CombinedVariableType::InConnectionAbonentConnectState:
      // The prefix InConnection marks the variables of an abonent or channel inside a connection,
      // so that InConnection abonent lifetime is not taken for Abonent lifetime, a variable of its
      // own.
      return tr("InConnection abonent connect state");
    case CombinedVariableType::InConnectionAbonentOperationMode:
      return tr("InConnection abonent operation mode");
    case CombinedVariableType::InConnectionAbonentRole:
      return tr("InConnection abonent role");
    case CombinedVariableType::InConnectionAbonentSlot:
      return tr("InConnection abonent slot");
    case CombinedVariableType::InConnectionAbonentLifetime:
      return tr("InConnection abonent lifetime");
    case CombinedVariableType::InConnectionAbonentPartnerName:
      return tr("InConnection abonent partner name");
    case CombinedVariableType::InConnectionChannelMicGain:
      return tr("InConnection channel mic gain");
    case CombinedVariableType::InConnectionChannelSpeakerGain:
      return tr("InConnection channel speaker gain");
    case CombinedVariableType::ServerOperationState:
      return tr("Server operation state");
    default:
      return {};
  }
}

// The values match the application types of the Opus encoder; RestrictedDelay, its low-delay type,
// shows as Min Delay.
QString EnumConvert::opusAppTypeToStr(OpusAppType type) const {
  switch (type) {
    case OpusAppType::Voip:
      return tr("VoIP");
    case OpusAppType::Audio:
      return tr("Audio");
    case OpusAppType::RestrictedDelay:
      return tr("Min Delay");
    default:
      return {};
  }
}

// The text is the number of milliseconds without a unit, which the view must add. In MS_2_5 the
// second underscore stands for the decimal point. The numbers are fixed literals and not formatted
// for the locale, so a language that writes 2,5 needs a translation entry.
QString EnumConvert::opusFrameSizeToStr(OpusFrameSize size) const {
  switch (size) {
    case OpusFrameSize::MS_2_5:
      return tr("2.5");
    case OpusFrameSize::MS_5:
      return tr("5");
    case OpusFrameSize::MS_10:
      return tr("10");
    case OpusFrameSize::MS_20:
      return tr("20");
    case OpusFrameSize::MS_40:
      return tr("40");
    case OpusFrameSize::MS_60:
      return tr("60");
    case OpusFrameSize::MS_80:
      return tr("80");
    case OpusFrameSize::MS_100:
      return tr("100");
    case OpusFrameSize::MS_120:
      return tr("120");
    default:
      return {};
  }
}

// The kHz figures are the audio bandwidths of Opus and not sample rates. A sample rate must be at
// least twice the bandwidth: Narrow Band with 4 kHz goes with 8 kHz sampling, Full Band with 20
// kHz goes with 48 kHz.
QString EnumConvert::opusBandwidthToStr(OpusBandwidth bandwidth) const {
  switch (bandwidth) {
    case OpusBandwidth::NB:
      return tr("Narrow Band (4 kHz)");
    case OpusBandwidth::MB:
      return tr("Medium Band (6 kHz)");
    case OpusBandwidth::WB:
      return tr("Wide Band (8 kHz)");
    case OpusBandwidth::SWB:
      return tr("Super-wide Band (12kHz)");
    case OpusBandwidth::FB:
      return tr("Full Band (20kHz)");
    default:
      return {};
  }
}

// Off is a choice of its own and shows a word, so a blank text here means an unknown value and not
// a disabled indication.
QString EnumConvert::incomingConnectionIndicationToStr(EIncomingConnectionIndication indication) const {
  switch (indication) {
    case EIncomingConnectionIndication::FlashingScreen:
      return tr("Flashing screen");
    case EIncomingConnectionIndication::FlashingIcon:
      return tr("Flashing icon");
    case EIncomingConnectionIndication::Off:
      return tr("Off");
    default:
      return {};
  }
}

// None takes the same translation entry as the None of device types, SIP states and connection
// subtypes, and DECT that of the device type.
QString EnumConvert::kv514BoardTypeToStr(Kv514BoardType type) const {
  switch (type) {
    case Kv514BoardType::None:
      return tr("None");
    case Kv514BoardType::AES:
      return tr("AES");
    case Kv514BoardType::Analog:
      return tr("Analog");
    case Kv514BoardType::Dante:
      return tr("Dante");
    case Kv514BoardType::Dante_Ex:
      return tr("Dante_Ex");
    case Kv514BoardType::DECT:
      return tr("DECT");
    case Kv514BoardType::MIC:
      return tr("MIC");
    default:
      return {};
  }
}

// Dirichlet is the rectangular window, which weights every sample alike, and is a choice apart
// from NotUsed. Blackman, Nuttall, BlackmanNuttall and BlackmanHarris are different windows, so
// the similar names must not be merged.
QString EnumConvert::audioSpectrumAnalyzerWindowTypeToStr(AudioSpectrumAnalyzerWindowType type) const {
  switch (type) {
    case AudioSpectrumAnalyzerWindowType::NotUsed:
      return tr("NotUsed");
    case AudioSpectrumAnalyzerWindowType::Dirichlet:
      return tr("Dirichlet");
    case AudioSpectrumAnalyzerWindowType::Lanczos:
      return tr("Lanczos");
    case AudioSpectrumAnalyzerWindowType::Hanning:
      return tr("Hanning");
    case AudioSpectrumAnalyzerWindowType::Hamming:
      return tr("Hamming");
    case AudioSpectrumAnalyzerWindowType::Blackman:
      return tr("Blackman");
    case AudioSpectrumAnalyzerWindowType::Nuttall:
      return tr("Nuttall");
    case AudioSpectrumAnalyzerWindowType::BlackmanNuttall:
      return tr("BlackmanNuttall");
    case AudioSpectrumAnalyzerWindowType::BlackmanHarris:
      return tr("BlackmanHarris");
    case AudioSpectrumAnalyzerWindowType::FlatTop:
      return tr("FlatTop");
    default:
      return {};
  }
}

// Unknown has a case and a text, so a trunk with that role does not show a blank one.
QString EnumConvert::trunkRoleToStr(TrunkRole role) const {
  switch (role) {
    case TrunkRole::Master:
      return tr("Master");
    case TrunkRole::Partner:
      return tr("Partner");
    case TrunkRole::Unknown:
      return tr("Unknown");
    default:
      return {};
  }
}

QString EnumConvert::trunkOperationModeToStr(TrunkOperationMode mode) const {
  switch (mode) {
    case TrunkOperationMode::Conference:
      return tr("Conference");
    case TrunkOperationMode::Proxy:
      return tr("Proxy");
    default:
      return {};
  }
}

// An action type without a case would show as a blank action, so a new one needs its text here.
// AuditActionTypeToStr below forwards to this method.
QString EnumConvert::auditActionTypeToStr(EAuditActionType type) const {
  switch (type) {
    case EAuditActionType::Authorization:
      // Authorization is shown as Login, which pairs it with the Logout below.
      return tr("Login");
    case EAuditActionType::Logout:
      return tr("Logout");
    case EAuditActionType::CreateUser:
      return tr("User creation");
    case EAuditActionType::DeleteUser:
      return tr("User deletion");
    case EAuditActionType::ChangeUserRole:
      return tr("User role change");
    case EAuditActionType::ChangeUserName:
      return tr("User name change");
    case EAuditActionType::ChangeUserPassword:
      return tr("User password change");
    case EAuditActionType::ResetUserPassword:
      return tr("User password reset");
    case EAuditActionType::AbonentEnableDBLogging:
      return tr("Abonent enabled DB logging");
    case EAuditActionType::LoginDoppelgangerKv5xx:
      return tr("Login doppelganger KV5xx");
    case EAuditActionType::NotAuditEvent:
      // Even the value that marks no audit event has a text; a caller that does not want it listed
      // must filter it out.
      return tr("Not audit event");
    default:
      return {};
  }
}

// Two usual ways to set an amplifier's gain: at once, or when the signal next crosses zero, which
// avoids an audible click. Only the text is made here; the mode is not applied.
QString EnumConvert::kv514MicBoardGainAdjustingModeToStr(Kv514MicBoardGainAdjustingMode mode) const {
  switch (mode) {
    case Kv514MicBoardGainAdjustingMode::ImmediateGainUpdate:
      return tr("ImmediateGainUpdate");
    case Kv514MicBoardGainAdjustingMode::ZeroCrossingGainUpdate:
      return tr("ZeroCrossingGainUpdate");
    default:
      return {};
  }
}

QString EnumConvert::zontraServiceTypeToStr(ZontraServiceType type) const {
  switch (type) {
    case ZontraServiceType::Undefined:
      return tr("Undefined");
    case ZontraServiceType::Logging:
      return tr("Logging");
    case ZontraServiceType::RtpProxy:
      // RtpProxy shows as Transcoder, and SharedMem, SysAudio and Vastrel show as gateways, so a
      // text on screen cannot be matched to its enumerator by name alone.
      return tr("Transcoder");
    case ZontraServiceType::SharedMem:
      return tr("ShMemGateway");
    case ZontraServiceType::SysAudio:
      return tr("SysAudioGateway");
    case ZontraServiceType::Vastrel:
      return tr("VastrelGateway");
    case ZontraServiceType::HttpStreamer:
      return tr("HttpStreamer");
    case ZontraServiceType::VoiceRecognition:
      return tr("VoiceRecognition");
    case ZontraServiceType::Meter:
      return tr("Meter");
    default:
      return {};
  }
}

// The digits 0 to 5 are part of the literals and are not worked out from the enumerator's value,
// so renumbering the enumeration would leave them as they are. NoLevel has no digit.
QString EnumConvert::dbgLevelToStr(DbgLevel level) const {
  switch (level) {
    case DbgLevel::NoLevel:
      return tr("No level");
    case DbgLevel::ErrorsOnly:
      return tr("0 Errors only");
    case DbgLevel::ObjsThreads:
      return tr("1 Objects threads");
    case DbgLevel::ConnStatus:
      return tr("2 Connection status");
    case DbgLevel::Statistics:
      return tr("3 Statistics");
    case DbgLevel::ProcDetails:
      return tr("4 Process details");
    case DbgLevel::Everything:
      return tr("5 Everything");
    default:
      return {};
  }
}

// A method apart from intercomSpeakControlModeToStr, though the words are the same. The wording
// can part only once the literals differ or carry a disambiguation.
QString EnumConvert::commutatorTapControlModeToStr(CommutatorTapControlMode mode) const {
  switch (mode) {
    case CommutatorTapControlMode::Auto:
      return tr("Auto");
    case CommutatorTapControlMode::Click:
      return tr("Click");
    case CommutatorTapControlMode::Hold:
      return tr("Hold");
    default:
      return {};
  }
}

// Display text, not the identifiers Qt itself takes: the QSG_RHI_BACKEND setting, for example,
// expects d3d11 where this gives Direct3D11.
QString EnumConvert::qtQuickBackendToStr(QtQuickBackend backend) const {
  switch (backend) {
    case QtQuickBackend::Default:
      return tr("Default");
    case QtQuickBackend::Software:
      return tr("Software");
    case QtQuickBackend::OpenGL:
      return tr("OpenGL");
    case QtQuickBackend::Direct3D11:
      return tr("Direct3D11");
    case QtQuickBackend::Direct3D12:
      return tr("Direct3D12");
    default:
      return {};
  }
}

QString EnumConvert::windowBehaviorToStr(WindowBehavior behavior) const {
  switch (behavior) {
    case WindowBehavior::Ordinary:
      return tr("Ordinary");
    case WindowBehavior::Modal:
      return tr("Modal");
    case WindowBehavior::StaysOnTop:
      return tr("Always on top");
    default:
      return {};
  }
}

// Sorts a mode into the comment that intercomOperationModeCommentToStr writes out. OffTapDialog,
// for example, has the name Dialog (MT), becomes MutableWithTap here and then reads Mutable with
// Tap.
IntercomOperationModeComment CommentForOperationMode(IntercomOperationMode mode) {
  using M = IntercomOperationMode;
  using C = IntercomOperationModeComment;
  switch (mode) {
    case M::ListenTapDialog:
      return C::WithTap;
    case M::OffTapDialog:
      return C::MutableWithTap;
    case M::OffListenDialog:
    case M::OffListen:
    case M::OffSpeak:
    case M::OffTap:
      return C::Mutable;
    // OffDialog stays out of the Mutable group above although its name begins with Off, in keeping
    // with its mark (TH).
    case M::OffDialog:
      return C::TelephoneHybrid;
    case M::ForcedListen:
    case M::ForcedTap:
    case M::ForcedSpeak:
    case M::ForcedDialog:
      return C::Forced;
    // Undefined, Any, Vox, ListenTap, ListenDialog, ForcedOff and the two independent modes end
    // here, as does an unknown number. None has no text, so no comment appears for them.
    default:
      return C::None;
  }
}

// These functions give C++ code a text without an EnumConvert of its own. They forward to one
// shared instance, so a changed case above reaches their callers too, and an unknown value is
// empty here as well. The text is made at each call: a caller that keeps the QString keeps the old
// language after a translator change.
QString AudioCodecTypeToStr(AudioCodecType type) { return enumConvertInstance.audioCodecTypeToStr(type); }
QString CombinedTypeToStr(CombinedVariableType type) { return enumConvertInstance.combinedTypeToStr(type); }
QString DeviceTypeToStr(DeviceType type) { return enumConvertInstance.deviceTypeToStr(type); }
QString AuditActionTypeToStr(EAuditActionType type) { return enumConvertInstance.auditActionTypeToStr(type); }
QString FreeChannelTypeToStr(EFreeChannelSlotType type) { return enumConvertInstance.eFreeChannelTypeToStr(type); }
QString IntercomCommutationTypeToStr(IntercomCommutationType type) {
  return enumConvertInstance.intercomCommutationTypeToStr(type);
}
QString StreamingProtocolToStr(StreamingProtocol protocol) {
  return enumConvertInstance.streamingProtocolToStr(protocol);
}

}  // namespace Ui
}  // namespace VastrelCommon
