// The list methods of EnumConvert: the cached getAll lists, the Except and
// SortedExcept lists built at each call and the lists built from a sequence
// the caller passes. Every enumeration list walks the keys of the
// enumeration's meta-enum by name through one builder, with the text from
// the converters of the process-wide instance.
#include <QtCore/QMetaEnum>
#include <QtCore/QSet>
#include <QtCore/QVariantMap>
#include <algorithm>
#include <array>

#include "vastrel_common/gui/EnumConvert.h"
#include "vastrel_common/gui/EnumListBuilder.h"

namespace VastrelCommon {
namespace Ui {

// These two keys are the whole contract of an item: SortedByText reads "string" back from the map,
// and BuildEnumList adds "role" to the same map when it is asked to.
QVariantMap MakeEnumListItem(int number, const QString& text) {
  return QVariantMap{{QStringLiteral("number"), number}, {QStringLiteral("string"), text}};
}

// Looks the enumeration up in the namespace's meta-object and walks its keys by index, so the
// items come out in declaration order. Exclusion goes by value, not by position or key name: two
// keys that share an excluded value both drop out, and two that share a kept value give two items.
// The texts are asked for during the call, so the list holds them as they were at that moment.
QVariantList BuildEnumList(const char* enumName, const QSet<int>& excluded, EnumTextOf text, EnumTextOf role) {
  QVariantList list;
  const QMetaObject& namespaceMeta = VastrelCommon::Ui::staticMetaObject;
  // The name has to match the declared one exactly. Qt answers -1 when it finds none, and the
  // caller then gets an empty list with no other sign of the mismatch.
  const int index = namespaceMeta.indexOfEnumerator(enumName);
  if (index < 0) return list;
  const QMetaEnum metaEnum = namespaceMeta.enumerator(index);
  // An upper bound: excluded keys leave part of the reserved room unused.
  list.reserve(metaEnum.keyCount());
  for (int key = 0; key < metaEnum.keyCount(); ++key) {
    // The index and the value are different things: values may have gaps or be negative, as the -1
    // left out for DbgLevel shows, so all that follows uses the value.
    const int value = metaEnum.value(key);
    // Tested before the text and role functions are called, so neither ever sees an excluded
    // value.
    if (excluded.contains(value)) continue;
    QVariantMap item = MakeEnumListItem(value, text(value));
    // With a role function the key is there even when the role is an empty string; without one the
    // item has no "role" key at all.
    if (role != nullptr) item.insert(QStringLiteral("role"), role(value));
    list.append(item);
  }
  return list;
}

// Works on its own copy of the list, so the caller's list keeps its order. Whole items move, and
// any "role" stays with its text.
QVariantList SortedByText(QVariantList list) {
  // std::sort is not stable, so items with equal texts may lose their declaration order.
  std::sort(list.begin(), list.end(), [](const QVariant& a, const QVariant& b) {
    // Lower-casing serves the comparison only; the stored texts keep their case. For "Beta" and
    // "alpha" the raw code units 66 and 97 would put "Beta" first, while "alpha" < "beta" puts
    // "alpha" first. No locale rules apply.
    return a.toMap().value(QStringLiteral("string")).toString().toLower() <
           b.toMap().value(QStringLiteral("string")).toString().toLower();
  });
  return list;
}

namespace {

// The converter's text of a value given as an integer.
#define TEXT_OF(Enum, converter) [](int value) { return enumConvertInstance.converter(static_cast<Enum>(value)); }

// One row of the table below: which enumeration to walk, how to name its values and which values
// to leave out. It holds only literals and a plain function pointer so that the table can be
// constexpr.
struct CachedList {
  // Looked up at run time, so the compiler does not check the spelling; a name the meta-object
  // lacks leaves that cached list empty.
  const char* enumName;
  // A lambda without captures converts to this pointer. It names the process-wide instance but
  // touches it only when called.
  EnumTextOf text;
  // How many leading slots of leftOut count. It is needed because unused slots hold 0, which is
  // also a value a row may leave out: {0} with count 1 drops value 0, {} with count 0 drops
  // nothing.
  int leftOutCount;
  // Room for two values; a row that leaves out more needs a larger array, and leftOutCount must
  // not exceed its size.
  std::array<int, 2> leftOut;
};

// In the order the constructor builds them; the getters index this table.
// Constant data, so it exists before any constructor runs.
constexpr CachedList kCachedLists[] = {
    {"StreamingProtocol", TEXT_OF(StreamingProtocol, streamingProtocolToStr), 0, {}},  // getAllStreamingProtocols
    {"CallActionOnBusyAbonent",
     TEXT_OF(CallActionOnBusyAbonent, callActionOnBusyAbonentToStr),
     0,
     {}},                                                               // getAllSipSecondLineActions
    {"DectCtrlType", TEXT_OF(DectCtrlType, dectCtrlTypeToStr), 0, {}},  // getAllDectCtrlTypes
    {"IntercomOperationMode",
     TEXT_OF(IntercomOperationMode, intercomOperationModeToStr),
     2,
     {0, 1}},                                                                    // getAllIntercomOperationModes
    {"IntercomRole", TEXT_OF(IntercomRole, intercomRoleToStr), 0, {}},           // getAllIntercomRoles
    {"IntercomTapMode", TEXT_OF(IntercomTapMode, intercomTapModeToStr), 0, {}},  // getAllIntercomTapModes
    {"ServiceTapMode", TEXT_OF(ServiceTapMode, serviceTapModeToStr), 0, {}},     // getAllServiceTapModes
    {"IntercomVoxMode", TEXT_OF(IntercomVoxMode, intercomVoxModeToStr), 0, {}},  // getAllIntercomVoxModes
    {"EFreeChannelSlotType",
     TEXT_OF(EFreeChannelSlotType, eFreeChannelTypeToStr),
     0,
     {}},  // getAllFreeChannelSlotTypes
    {"IntercomSpeakControlMode",
     TEXT_OF(IntercomSpeakControlMode, intercomSpeakControlModeToStr),
     1,
     {3}},  // getAllIntercomSpeakControlModes
    {"IntercomStateControlMode",
     TEXT_OF(IntercomStateControlMode, intercomStateControlModeToStr),
     0,
     {}},                                                                // getAllIntercomStateControlModes
    {"UiLanguage", TEXT_OF(UiLanguage, interfaceLanguageToStr), 0, {}},  // getAllLanguages
    {"NoiseReductionLevel",
     TEXT_OF(NoiseReductionLevel, noiseReductionLevelToStr),
     0,
     {}},                                                                                // getAllNoiseReductionLevel
    {"UserRole", TEXT_OF(UserRole, userRoleToStr), 0, {}},                               // getAllUserRoles
    {"EPageSwitchingMode", TEXT_OF(EPageSwitchingMode, pageSwitchingModeToStr), 0, {}},  // getAllPageSwitchingModes
    {"EKv5xxIsolatedPageMode",
     TEXT_OF(EKv5xxIsolatedPageMode, isolatedPageModeToStr),
     0,
     {}},                                                                              // getAllIsolatedPageModes
    {"StretchBufferType", TEXT_OF(StretchBufferType, stretchBufferTypeToStr), 0, {}},  // getAllStretchBufferTypes
    {"UserValue", TEXT_OF(UserValue, userValueToStr), 0, {}},                          // getAllUserValues
    {"AudioCodecType", TEXT_OF(AudioCodecType, audioCodecTypeToStr), 1, {0}},          // getAllEncodings
    {"SourceTransmissionMode",
     TEXT_OF(SourceTransmissionMode, SourceTransmissionModeToStr),
     0,
     {}},  // getAllSourceTransmissionModes
    {"TelHybridConferenceMode",
     TEXT_OF(TelHybridConferenceMode, telHybridConferenceModeToStr),
     0,
     {}},  // getAllTelHybridConferenceModes
    {"TelephoneHybridCallAutoHangup",
     TEXT_OF(TelephoneHybridCallAutoHangup, telHybridCallAutoHangupToStr),
     0,
     {}},  // getAllTelHybridCallAutoHangups
    {"TelephoneHybridAirSwitchMode",
     TEXT_OF(TelephoneHybridAirSwitchMode, telephoneHybridAirSwitchModeToStr),
     0,
     {}},                                                                  // getAllTelHybridAirSwitchModes
    {"AutomatonType", TEXT_OF(AutomatonType, automatonTypeToStr), 0, {}},  // getAllAutomationTypes
    {"AudioResamplerType", TEXT_OF(AudioResamplerType, audioResamplerTypeToStr), 0, {}},  // getAllAudioResamplerTypes
    {"OpusAppType", TEXT_OF(OpusAppType, opusAppTypeToStr), 0, {}},                       // getAllOpusAppTypes
    {"OpusFrameSize", TEXT_OF(OpusFrameSize, opusFrameSizeToStr), 0, {}},                 // getAllOpusFrameSizes
    {"OpusBandwidth", TEXT_OF(OpusBandwidth, opusBandwidthToStr), 0, {}},                 // getAllOpusBandwidths
    {"EIncomingConnectionIndication",
     TEXT_OF(EIncomingConnectionIndication, incomingConnectionIndicationToStr),
     0,
     {}},                                                                     // getAllIncomingConnectionIndication
    {"Kv514BoardType", TEXT_OF(Kv514BoardType, kv514BoardTypeToStr), 0, {}},  // getAllKv514BoardTypes
    {"TrunkRole", TEXT_OF(TrunkRole, trunkRoleToStr), 1, {2}},                // getAllTrunkRoles
    {"AudioSpectrumAnalyzerWindowType",
     TEXT_OF(AudioSpectrumAnalyzerWindowType, audioSpectrumAnalyzerWindowTypeToStr),
     1,
     {10}},  // getAllAudioSpectrumAnalyzerWindowTypes
    {"TrunkOperationMode", TEXT_OF(TrunkOperationMode, trunkOperationModeToStr), 0, {}},  // getAllTrunkOperationModes
    {"DbgLevel", TEXT_OF(DbgLevel, dbgLevelToStr), 1, {-1}},                              // getAllDbgLevels
    {"Kv514MicBoardGainAdjustingMode",
     TEXT_OF(Kv514MicBoardGainAdjustingMode, kv514MicBoardGainAdjustingModeToStr),
     0,
     {}},  // getAllKv514MicBoardGainAdjustingMode
    {"CommutatorTapControlMode",
     TEXT_OF(CommutatorTapControlMode, commutatorTapControlModeToStr),
     0,
     {}},                                                                     // getAllCommutatorTapControlModes
    {"QtQuickBackend", TEXT_OF(QtQuickBackend, qtQuickBackendToStr), 0, {}},  // getAllQtQuickBackend
    {"WindowBehavior", TEXT_OF(WindowBehavior, windowBehaviorToStr), 0, {}},  // getAllWindowBehavior
};
// Ties the number of rows, 38 at indices 0 to 37, to the size constant of the class. It checks the
// count only: swapping two rows still compiles and would make two getters return each other's
// lists.
static_assert(std::size(kCachedLists) == EnumConvert::kCachedListCount);

// A row that stands for no value. It has the same three keys as the rows of
// getIntercomOperationModesWithComments, and "delegateRole" is what tells the two kinds apart.
QVariantMap Separator() {
  return QVariantMap{{QStringLiteral("number"), -1},
                     {QStringLiteral("string"), QString()},
                     {QStringLiteral("delegateRole"), QStringLiteral("separator")}};
}

}  // namespace

// Fills every cached list once, in table order. The texts come through enumConvertInstance and not
// through this object, so whatever those converters read must be ready before this constructor
// runs.
EnumConvert::EnumConvert() {
  for (size_t i = 0; i < std::size(kCachedLists); ++i) {
    const CachedList& entry = kCachedLists[i];
    // Takes only the counted slots. Row 3 has {0, 1} and count 2 and gives the set {0, 1}; row 18
    // has {0} and count 1 and gives {0}; row 0 has count 0 and gives the empty set although its
    // slots hold zeros.
    const QSet<int> leftOut(entry.leftOut.begin(), entry.leftOut.begin() + entry.leftOutCount);
    // The slot number equals the row number, which the getters rely on. The texts are fixed here,
    // since the getters hand the lists out without asking the converters again.
    cached_[i] = BuildEnumList(entry.enumName, leftOut, entry.text);
  }
}

// std::array releases the cached lists in reverse order.
EnumConvert::~EnumConvert() = default;

// Each getter in this block is bound to its table row by a literal index, so inserting or moving a
// row means renumbering the getters after it. The lists are returned by value and shared
// implicitly: a caller that changes its list gets its own copy and the cache stays as it was.
QVariantList EnumConvert::getAllStreamingProtocols() const { return cached_[0]; }
QVariantList EnumConvert::getAllSipSecondLineActions() const { return cached_[1]; }
QVariantList EnumConvert::getAllDectCtrlTypes() const { return cached_[2]; }
// Row 3 leaves out the values 0 and 1.
QVariantList EnumConvert::getAllIntercomOperationModes() const { return cached_[3]; }
QVariantList EnumConvert::getAllIntercomRoles() const { return cached_[4]; }
QVariantList EnumConvert::getAllIntercomTapModes() const { return cached_[5]; }
QVariantList EnumConvert::getAllServiceTapModes() const { return cached_[6]; }
QVariantList EnumConvert::getAllIntercomVoxModes() const { return cached_[7]; }
// Covers the same values as getFreeChannelSlotTypesExcept() without arguments, but with the texts
// taken at construction instead of at the call.
QVariantList EnumConvert::getAllFreeChannelSlotTypes() const { return cached_[8]; }
// Row 9 leaves out the value 3.
QVariantList EnumConvert::getAllIntercomSpeakControlModes() const { return cached_[9]; }
QVariantList EnumConvert::getAllIntercomStateControlModes() const { return cached_[10]; }
QVariantList EnumConvert::getAllLanguages() const { return cached_[11]; }
QVariantList EnumConvert::getAllNoiseReductionLevel() const { return cached_[12]; }
QVariantList EnumConvert::getAllUserRoles() const { return cached_[13]; }
QVariantList EnumConvert::getAllPageSwitchingModes() const { return cached_[14]; }
QVariantList EnumConvert::getAllIsolatedPageModes() const { return cached_[15]; }
QVariantList EnumConvert::getAllStretchBufferTypes() const { return cached_[16]; }
QVariantList EnumConvert::getAllUserValues() const { return cached_[17]; }
// Row 18 leaves out the value 0, which getEncodingsExcept keeps unless the caller passes it.
QVariantList EnumConvert::getAllEncodings() const { return cached_[18]; }
QVariantList EnumConvert::getAllSourceTransmissionModes() const { return cached_[19]; }
QVariantList EnumConvert::getAllTelHybridConferenceModes() const { return cached_[20]; }
QVariantList EnumConvert::getAllTelHybridCallAutoHangups() const { return cached_[21]; }
QVariantList EnumConvert::getAllTelHybridAirSwitchModes() const { return cached_[22]; }
QVariantList EnumConvert::getAllAutomationTypes() const { return cached_[23]; }
QVariantList EnumConvert::getAllAudioResamplerTypes() const { return cached_[24]; }
QVariantList EnumConvert::getAllOpusAppTypes() const { return cached_[25]; }
QVariantList EnumConvert::getAllOpusFrameSizes() const { return cached_[26]; }
QVariantList EnumConvert::getAllOpusBandwidths() const { return cached_[27]; }
QVariantList EnumConvert::getAllIncomingConnectionIndication() const { return cached_[28]; }
QVariantList EnumConvert::getAllKv514BoardTypes() const { return cached_[29]; }
// Row 30 leaves out the value 2.
QVariantList EnumConvert::getAllTrunkRoles() const { return cached_[30]; }
// Row 31 leaves out the value 10.
QVariantList EnumConvert::getAllAudioSpectrumAnalyzerWindowTypes() const { return cached_[31]; }
QVariantList EnumConvert::getAllTrunkOperationModes() const { return cached_[32]; }
// Row 33 leaves out the value -1, the one negative value among the rows.
QVariantList EnumConvert::getAllDbgLevels() const { return cached_[33]; }
QVariantList EnumConvert::getAllKv514MicBoardGainAdjustingMode() const { return cached_[34]; }
QVariantList EnumConvert::getAllCommutatorTapControlModes() const { return cached_[35]; }
QVariantList EnumConvert::getAllQtQuickBackend() const { return cached_[36]; }
QVariantList EnumConvert::getAllWindowBehavior() const { return cached_[37]; }

// Keeps the caller's order and repeats. The first mode of each remark gets the remark appended to
// its text and later modes with that remark show their plain text, so the result depends on the
// order of the modes. If modes A and B share a remark, {A, B} gives "A – remark" and "B", while
// {B, A} puts the remark on B.
QVariantList EnumConvert::getIntercomOperationModesWithComments(std::vector<IntercomOperationMode> modes,
                                                                bool add_separators) const {
  QVariantList list;
  // Does nothing while the list is empty, so the result never opens with a separator.
  const auto separate = [&list, add_separators] {
    if (add_separators && !list.isEmpty()) list.append(Separator());
  };
  // Indexed by the number of the remark, so it has to grow with the enumeration: a remark numbered
  // 6 or higher fails the size test below and its modes appear without it.
  std::array<bool, 6> seen{};  // by remark
  for (IntercomOperationMode mode : modes) {
    QString text = enumConvertInstance.intercomOperationModeToStr(mode);
    const IntercomOperationModeComment comment = CommentForOperationMode(mode);
    const size_t group = static_cast<size_t>(comment);
    // The size test has to stand before seen[group], which does not check its index. A negative
    // number would become a huge size_t and fail the same test.
    if (comment != IntercomOperationModeComment::None && group < seen.size() && !seen[group]) {
      seen[group] = true;
      // The WithTap remark is added to the text without starting a new section.
      if (comment != IntercomOperationModeComment::WithTap) separate();
      // The separator, if any, is already in the list by now, so it stands above the row that
      // carries the remark.
      text += QStringLiteral(" \u2013 ") + enumConvertInstance.intercomOperationModeCommentToStr(comment);
    }
    // These two modes ask for a separator each time they occur, whether or not they carry a
    // remark.
    if (mode == IntercomOperationMode::Vox || mode == IntercomOperationMode::ForcedOff) separate();
    // "delegateRole" is set even when separators are off, so the rows have the same keys in both
    // cases.
    list.append(QVariantMap{{QStringLiteral("number"), static_cast<int>(mode)},
                            {QStringLiteral("string"), text},
                            {QStringLiteral("delegateRole"), QStringLiteral("item")}});
  }
  return list;
}

// The short form without separators; the remarks are still added. The vector is already this
// method's own copy, so it is moved on.
QVariantList EnumConvert::getIntercomOperationModesWithComments(std::vector<IntercomOperationMode> modes) const {
  return getIntercomOperationModesWithComments(std::move(modes), false);
}

// Follows the caller's sequence instead of the meta-enum: order and repeats are kept, nothing is
// filtered, and an empty vector gives an empty list.
QVariantList EnumConvert::getIntercomConnectionStates(std::vector<IntercomConnectionState> states) const {
  QVariantList list;
  for (IntercomConnectionState state : states) {
    list.append(MakeEnumListItem(static_cast<int>(state), enumConvertInstance.intercomConnectionStateToStr(state)));
  }
  return list;
}

// Same scheme as getIntercomConnectionStates. For every mode in declaration order there is
// getAllIntercomVoxModes.
QVariantList EnumConvert::getIntercomVoxModes(std::vector<IntercomVoxMode> modes) const {
  QVariantList list;
  for (IntercomVoxMode mode : modes) {
    list.append(MakeEnumListItem(static_cast<int>(mode), enumConvertInstance.intercomVoxModeToStr(mode)));
  }
  return list;
}

// The list of exclusions becomes a set of integers first, so repeats in it do no harm. The Except
// methods below work the same way and ask for the texts anew at each call.
QVariantList EnumConvert::getDeviceTypesExcept(const QList<DeviceType>& exclude_devices) const {
  return BuildEnumList("DeviceType", EnumValueSet(exclude_devices), TEXT_OF(DeviceType, deviceTypeToStr));
}
// The typed empty list selects the one-argument overload, which then leaves nothing out; the other
// forms without arguments do the same.
QVariantList EnumConvert::getDeviceTypesExcept() const { return getDeviceTypesExcept(QList<DeviceType>{}); }
// Excludes first and sorts what is left. The order follows the texts returned during this call, so
// it can change when they do.
QVariantList EnumConvert::getDeviceTypesSortedExcept(const QList<DeviceType>& exclude_devices) const {
  return SortedByText(BuildEnumList("DeviceType", EnumValueSet(exclude_devices), TEXT_OF(DeviceType, deviceTypeToStr)));
}
QVariantList EnumConvert::getDeviceTypesSortedExcept() const { return getDeviceTypesSortedExcept(QList<DeviceType>{}); }
QVariantList EnumConvert::getServerRedundancyStatesExcept(const QList<ServerRedundancyState>& exclude_states) const {
  return BuildEnumList("ServerRedundancyState", EnumValueSet(exclude_states), TEXT_OF(ServerRedundancyState, serverStateToStr));
}
QVariantList EnumConvert::getServerRedundancyStatesExcept() const {
  return getServerRedundancyStatesExcept(QList<ServerRedundancyState>{});
}
QVariantList EnumConvert::getDeviceConnectionStatesExcept(const QList<DeviceConnectionState>& exclude_states) const {
  return BuildEnumList("DeviceConnectionState", EnumValueSet(exclude_states),
                   TEXT_OF(DeviceConnectionState, deviceConnectionStateToStr));
}
QVariantList EnumConvert::getDeviceConnectionStatesExcept() const {
  return getDeviceConnectionStatesExcept(QList<DeviceConnectionState>{});
}
// Same items as getDeviceConnectionStatesExcept, ordered by text instead of by declaration.
QVariantList EnumConvert::getDeviceConnectionStatesSortedExcept(
    const QList<DeviceConnectionState>& exclude_states) const {
  return SortedByText(BuildEnumList("DeviceConnectionState", EnumValueSet(exclude_states),
                                TEXT_OF(DeviceConnectionState, deviceConnectionStateToStr)));
}
QVariantList EnumConvert::getDeviceConnectionStatesSortedExcept() const {
  return getDeviceConnectionStatesSortedExcept(QList<DeviceConnectionState>{});
}
// With an empty exclusion list it covers the same values as getAllAudioResamplerTypes, whose row
// leaves nothing out.
QVariantList EnumConvert::getAudioResamplerTypesExcept(const QList<AudioResamplerType>& exclude_types) const {
  return BuildEnumList("AudioResamplerType", EnumValueSet(exclude_types), TEXT_OF(AudioResamplerType, audioResamplerTypeToStr));
}
QVariantList EnumConvert::getAudioResamplerTypesExcept() const {
  return getAudioResamplerTypesExcept(QList<AudioResamplerType>{});
}
QVariantList EnumConvert::getFreeChannelSlotTypesExcept(const QList<EFreeChannelSlotType>& exclude_types) const {
  return BuildEnumList("EFreeChannelSlotType", EnumValueSet(exclude_types), TEXT_OF(EFreeChannelSlotType, eFreeChannelTypeToStr));
}
QVariantList EnumConvert::getFreeChannelSlotTypesExcept() const {
  return getFreeChannelSlotTypesExcept(QList<EFreeChannelSlotType>{});
}
// Leaves out only what the caller passes; the exclusion of value 0 in the cached list does not
// apply here.
QVariantList EnumConvert::getEncodingsExcept(const QList<AudioCodecType>& exclude_codec) const {
  return BuildEnumList("AudioCodecType", EnumValueSet(exclude_codec), TEXT_OF(AudioCodecType, audioCodecTypeToStr));
}
QVariantList EnumConvert::getOpusAppTypesExcept(const QList<OpusAppType>& exclude_types) const {
  return BuildEnumList("OpusAppType", EnumValueSet(exclude_types), TEXT_OF(OpusAppType, opusAppTypeToStr));
}
QVariantList EnumConvert::getOpusFrameSizesExcept(const QList<OpusFrameSize>& exclude_sizes) const {
  return BuildEnumList("OpusFrameSize", EnumValueSet(exclude_sizes), TEXT_OF(OpusFrameSize, opusFrameSizeToStr));
}
QVariantList EnumConvert::getOpusBandwidthsExcept(const QList<OpusBandwidth>& exclude_bandwidths) const {
  return BuildEnumList("OpusBandwidth", EnumValueSet(exclude_bandwidths), TEXT_OF(OpusBandwidth, opusBandwidthToStr));
}
// The result stays in declaration order; there is no sorting step as in the SortedExcept methods.
QVariantList EnumConvert::getStreamingProtocolsExcept(const QList<StreamingProtocol>& exclude_protocols) const {
  return BuildEnumList("StreamingProtocol", EnumValueSet(exclude_protocols), TEXT_OF(StreamingProtocol, streamingProtocolToStr));
}
QVariantList EnumConvert::getStreamingProtocolsExcept() const {
  return getStreamingProtocolsExcept(QList<StreamingProtocol>{});
}

}  // namespace Ui
}  // namespace VastrelCommon
