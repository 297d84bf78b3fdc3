// The value maps between core values and the UI enumerations: every table
// both ways with its fallbacks, the ordering and first-pair rules of the
// table itself, the text-keyed tables and the lookups the bridge calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "vastrel_common/gui/EnumValueMaps.h"

namespace {

using namespace VastrelCommon::Ui;

// Checks value maps by turning both sides of a lookup into int64_t, so that enumerations and
// integers of different width and sign compare as plain numbers. ExpectMap takes a table and a
// hand-written list of number pairs, works out the expected reverse direction from that list, and
// then probes one step beyond each end for the fallbacks. The first test runs the tables through
// it; the next ones pin named values and gaps inside the ranges, which ExpectMap does not probe.
// The last test builds small maps of its own to show how repeated keys are settled.
template <typename T>
int64_t Num(T value) {
  // The branch is chosen at compile time. A scoped enumeration has no implicit conversion to an
  // integer, so it takes its own path.
  if constexpr (std::is_enum_v<T>) {
    // Going through the underlying type keeps the sign: -1 in an int enumeration stays -1, while
    // the top value of an unsigned 32-bit one becomes 4294967295.
    return static_cast<int64_t>(static_cast<std::underlying_type_t<T>>(value));
  } else {
    // A 64-bit unsigned value above INT64_MAX would turn negative here, so such cores are compared
    // directly in the last test.
    return static_cast<int64_t>(value);
  }
}

// Checks `map` against its (core, UI) pairs: each core value to its UI
// value, each UI value back to its largest core value, and values just
// outside the pairs on both sides to the fallbacks.
template <typename Core, typename UiT>
void ExpectMap(const char* name, const EnumValueMap<Core, UiT>& map,
               std::initializer_list<std::pair<int64_t, int64_t>> pairs, int64_t fallbackCore, int64_t fallbackUi) {
  // Expected reverse direction, keyed by UI value. It has to be complete before any ToCore check,
  // because a later pair may still raise the core value expected for a UI value.
  std::map<int64_t, int64_t> back;
  // Starting from the opposite limits lets the first pair set all four bounds.
  int64_t maxCore = INT64_MIN, minCore = INT64_MAX, maxUi = INT64_MIN, minUi = INT64_MAX;
  for (const auto& [core, ui] : pairs) {
    EXPECT_EQ(Num(map.ToUi(static_cast<Core>(core))), ui) << name << ": core " << core;
    // emplace leaves an existing entry untouched and reports added as false, so a UI value seen
    // again reaches the next line with its earlier core value.
    auto [it, added] = back.emplace(ui, core);
    // Keeps the larger core value, which is the map's own rule for a UI value named twice. A list
    // with {-1, A} and {0, A} would expect 0 back.
    if (!added) it->second = std::max(it->second, core);
    maxCore = std::max(maxCore, core), minCore = std::min(minCore, core);
    maxUi = std::max(maxUi, ui), minUi = std::min(minUi, ui);
  }
  // Walks the distinct UI values, so a pair repeated in the list is checked only once in this
  // direction.
  for (const auto& [ui, core] : back) {
    EXPECT_EQ(Num(map.ToCore(static_cast<UiT>(ui))), core) << name << ": UI " << ui;
  }
  // Values next to the pairs are outside the table (an unsigned -1 wraps to
  // the type's largest value, which no table uses).
  for (int64_t core : {maxCore + 1, minCore - 1}) {
    // For IntercomConnectionStateMap the cores run from 0 to 4, so 5 and -1 are tried and both
    // must give UI 0. Holes between the smallest and largest core are not tried.
    EXPECT_EQ(Num(map.ToUi(static_cast<Core>(core))), fallbackUi) << name << ": core " << core;
  }
  for (int64_t ui : {maxUi + 1, minUi - 1}) {
    // For the same table the UI values run from 1 to 5, so 6 and 0 are tried and both must give
    // core 240.
    EXPECT_EQ(Num(map.ToCore(static_cast<UiT>(ui))), fallbackCore) << name << ": UI " << ui;
  }
}

// Both sides are written as bare numbers, so renumbering an enumerator on either side fails here
// even if the table still compiles. Pair order does not matter to ExpectMap. The last two
// arguments are the fallback core value and then the fallback UI value.
TEST(ValueMaps, EveryTableBothWaysWithItsFallbacks) {
  // Cores 9 to 11 have no pair. The numbers stop running in parallel early: core 2 goes to UI 23,
  // and cores 19, 20 and 21 go to 16, 17 and 15.
  ExpectMap("DeviceTypeMap", DeviceTypeMap,
            {{0, 0},   {1, 1},   {3, 2},   {4, 3},   {5, 4},   {6, 5},   {7, 6},   {8, 7},   {12, 8},
             {13, 9},  {14, 10}, {15, 11}, {16, 12}, {17, 13}, {18, 14}, {21, 15}, {19, 16}, {20, 17},
             {22, 18}, {23, 19}, {24, 20}, {25, 21}, {26, 22}, {2, 23},  {27, 24}},
            0, 0);
  // The numbers are equal on both sides but sparse, and 0 has no pair: it is reached only as the
  // fallback.
  ExpectMap("AudioCodecTypeMap", AudioCodecTypeMap, {{3, 3}, {7, 7}, {11, 11}, {15, 15}, {27, 27}, {28, 28}}, 0, 0);
  // The pairs for 0 and 5 appear twice, matching the enumeration's MinVersion and MaxVersion,
  // which share the values of Legacy and CompressedLavx.
  ExpectMap("RtpPayloadProtocolVersionMap", RtpPayloadProtocolVersionMap,
            {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {0, 0}, {5, 5}}, 0, 0);
  ExpectMap("Kv5xxDeviceClassMap", Kv5xxDeviceClassMap, {{0, 0}, {1, 1}}, 0, 0);
  // 0 and 1 are crossed, so a plain cast between the two sides would swap Permanent and Temporary.
  ExpectMap("EFreeChannelSlotTypeMap", EFreeChannelSlotTypeMap, {{0, 1}, {1, 0}, {2, 2}}, 0, 0);
  ExpectMap("IntercomCommutationTypeMap", IntercomCommutationTypeMap, {{0, 0}, {1, 1}}, 0, 0);
  // Here the core side is itself an enumeration. Its value 0, Disabled, has no pair and is the
  // probe below the smallest core; it gives UI 0, the same result as core 1.
  ExpectMap("ServiceTapModeToIntercomTapModeMap", ServiceTapModeToIntercomTapModeMap, {{1, 0}, {2, 1}, {3, 2}, {4, 4}},
            0, 0);
  ExpectMap("DectCtrlTypeMap", DectCtrlTypeMap, {{0, 0}, {1, 1}, {2, 2}}, 0, 0);
  ExpectMap("Kv514BoardTypeMap", Kv514BoardTypeMap, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}, 0, 0);
  ExpectMap("NoiseReductionLevelMap", NoiseReductionLevelMap, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 0, 0);
  ExpectMap("StreamingProtocolMap", StreamingProtocolMap, {{1, 1}, {0, 0}}, 0, 0);
  ExpectMap("UiLanguageMap", UiLanguageMap, {{0, 0}, {1, 1}}, 0, 0);
  // The UI numbering is rotated by one: cores 0, 1 and 2 become 1, 2 and 0.
  ExpectMap("DeviceConnectionStateMap", DeviceConnectionStateMap, {{0, 1}, {1, 2}, {2, 0}}, 0, 0);
  // The fallbacks differ by direction. An unknown core gives UI 2, Undefined, but Undefined has no
  // pair and goes back as core 0, so it does not survive a round trip.
  ExpectMap("DectRegistrationModeMap", DectRegistrationModeMap, {{0, 0}, {1, 1}}, 0, 2);
  // UI 0, Undefined, has no pair in this list and goes back as 240, a number well away from the
  // cores 0 to 4.
  ExpectMap("IntercomConnectionStateMap", IntercomConnectionStateMap, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}, 240, 0);
  // Most cores become the next number up, but cores 5 and 6 break the run: 5 goes to 7 and 6 stays
  // 6.
  ExpectMap("IntercomOperationModeMap", IntercomOperationModeMap,
            {{0, 1},
             {1, 2},
             {2, 3},
             {3, 4},
             {4, 5},
             {6, 6},
             {5, 7},
             {7, 8},
             {8, 9},
             {9, 10},
             {10, 11},
             {11, 12},
             {12, 13},
             {13, 14},
             {14, 15},
             {15, 16},
             {16, 17},
             {17, 18}},
            0, 0);
  // Cores 4 and 6 have no pair. The other tap table below shares cores 1, 2, 3 and 7 but gives
  // them different UI numbers.
  ExpectMap("IntercomTapModeMap", IntercomTapModeMap, {{1, 0}, {2, 1}, {3, 2}, {5, 3}, {7, 4}}, 0, 0);
  ExpectMap("ServiceTapModeMap", ServiceTapModeMap, {{1, 1}, {2, 2}, {3, 3}, {7, 4}}, 0, 0);
  // In hexadecimal the cores are 0x200, 0x300, 0x201, 0x301, 0x204 and 0x304. The high byte
  // separates Speak (2) from Dialog (3), and the low byte separates Off (0), Listen (1) and Tap
  // (4).
  ExpectMap("IntercomVoxModeMap", IntercomVoxModeMap, {{512, 0}, {768, 1}, {513, 2}, {769, 3}, {516, 4}, {772, 5}}, 0,
            0);
  // Cores 1 and 2 have no pair, so from core 3 on the UI number is the core less 2.
  ExpectMap("EConnectionSpecialAbilityMap", EConnectionSpecialAbilityMap,
            {{0, 0}, {3, 1}, {4, 2}, {5, 3}, {6, 4}, {7, 5}, {8, 6}, {9, 7}, {10, 8}}, 0, 0);
  // UI 0, None, is paired with no core and appears only as the fallback.
  ExpectMap("SipStatusMap", SipStatusMap, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}, 0, 0);
  ExpectMap("AudioIoModeMap", AudioIoModeMap, {{0, 0}, {7, 1}, {5, 2}, {6, 3}, {11, 4}, {9, 5}, {10, 6}}, 0, 0);
  // UI 1, DuplicateDelete, has no pair, and neither has core 1.
  ExpectMap("StretchBufferTypeMap", StretchBufferTypeMap, {{0, 0}, {4, 2}, {2, 3}, {3, 4}}, 0, 0);
  // Undefined is paired with core -1, yet an unknown UI value goes back as core 0, the core of
  // False.
  ExpectMap("UserValueMap", UserValueMap, {{-1, 0}, {0, 1}, {1, 2}}, 0, 0);
  // UI 11, UiDeviceId, has no pair, so core 11 goes to UI 12.
  ExpectMap("AutomationParameterTypeMap", AutomationParameterTypeMap,
            {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}, {11, 12}}, 0, 0);
  ExpectMap("OpusFrameSizeMap", OpusFrameSizeMap,
            {{5001, 0}, {5002, 1}, {5003, 2}, {5004, 3}, {5005, 4}, {5006, 5}, {5007, 6}, {5008, 7}, {5009, 8}}, 0, 0);
  ExpectMap("QtQuickBackendMap", QtQuickBackendMap, {{0, 0}, {1, 1}, {3, 2}, {4, 3}, {8, 4}}, 0, 0);
  // 7 is missing on both sides; TellingValues checks that it takes the fallback.
  ExpectMap("ZontraServiceTypeMap", ZontraServiceTypeMap,
            {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {8, 8}, {9, 9}, {10, 10}}, 0, 0);
  ExpectMap("AbonentCellTypeMap", AbonentCellTypeMap, {{0, 0}, {1, 1}, {2, 2}}, 0, 0);
  ExpectMap("AbonentTypeMap", AbonentTypeMap, {{0, 0}, {1, 1}}, 0, 0);
  // The pair for -1 moves the lower probe to -2.
  ExpectMap("AudioResamplerTypeMap", AudioResamplerTypeMap,
            {{-1, -1}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}, 0, 0);
  ExpectMap("AudioSpectrumAnalyzerWindowTypeMap", AudioSpectrumAnalyzerWindowTypeMap,
            {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}}, 0, 0);
  ExpectMap("EAuditActionTypeMap", EAuditActionTypeMap,
            {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}}, 0, 0);
  ExpectMap("AutomatonTypeMap", AutomatonTypeMap, {{0, 0}, {1, 1}}, 0, 0);
  ExpectMap("CallActionOnBusyAbonentMap", CallActionOnBusyAbonentMap, {{0, 0}, {1, 1}}, 0, 0);
  ExpectMap("CommutatorTapControlModeMap", CommutatorTapControlModeMap, {{0, 0}, {1, 1}, {2, 2}}, 0, 0);
  ExpectMap("DectAbonentTypeMap", DectAbonentTypeMap, {{0, 0}, {1, 1}}, 0, 0);
  ExpectMap("EIncomingConnectionIndicationMap", EIncomingConnectionIndicationMap, {{0, 0}, {1, 1}, {2, 2}}, 0, 0);
  ExpectMap("IntercomConnectionSubtypeMap", IntercomConnectionSubtypeMap, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}, 0,
            0);
  ExpectMap("IntercomConnectionTypeMap", IntercomConnectionTypeMap, {{0, 0}, {1, 1}}, 0, 0);
  ExpectMap("IntercomIoModeMap", IntercomIoModeMap, {{0, 0}, {1, 1}, {2, 2}}, 0, 0);
  ExpectMap("IntercomNetworkStatusMap", IntercomNetworkStatusMap, {{0, 0}, {1, 1}}, 0, 0);
  ExpectMap("IntercomPartnerCapsMap", IntercomPartnerCapsMap, {{0, 0}, {1, 1}}, 0, 0);
  ExpectMap("IntercomRoleMap", IntercomRoleMap,
            {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}, {11, 11}}, 0, 0);
  // 3, Unavailable, is both a regular pair and the fallback in both directions.
  ExpectMap("IntercomSpeakControlModeMap", IntercomSpeakControlModeMap, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 3, 3);
  ExpectMap("IntercomStateControlModeMap", IntercomStateControlModeMap, {{0, 0}, {1, 1}}, 0, 0);
  // The fallback 0 is not a named enumerator on the UI side, so callers can receive a value
  // without a key. The same holds for the bandwidth table that follows.
  ExpectMap("OpusAppTypeMap", OpusAppTypeMap, {{2048, 2048}, {2049, 2049}, {2051, 2051}}, 0, 0);
  ExpectMap("OpusBandwidthMap", OpusBandwidthMap,
            {{1101, 1101}, {1102, 1102}, {1103, 1103}, {1104, 1104}, {1105, 1105}}, 0, 0);
  ExpectMap("EPageSwitchingModeMap", EPageSwitchingModeMap, {{0, 0}, {1, 1}, {2, 2}}, 0, 0);
  ExpectMap("PflTypeMap", PflTypeMap, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}},
            0, 0);
  ExpectMap("RedundancyConnectionStateMap", RedundancyConnectionStateMap, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 0, 0);
  // An unknown value becomes 0, None, and not -1, although -1 is the key called Unknown.
  ExpectMap("RtpStreamStateMap", RtpStreamStateMap, {{-1, -1}, {0, 0}, {1, 1}, {2, 2}}, 0, 0);
  ExpectMap("ServerRedundancyRoleMap", ServerRedundancyRoleMap, {{0, 0}, {1, 1}}, 0, 0);
  ExpectMap("ServerRedundancyStateMap", ServerRedundancyStateMap, {{0, 0}, {1, 1}, {2, 2}}, 0, 0);
  ExpectMap("ServerRunningModeMap", ServerRunningModeMap, {{0, 0}, {1, 1}, {2, 2}}, 0, 0);
  ExpectMap("SipCallStateMap", SipCallStateMap, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}, 0, 0);
  ExpectMap("SourceTransmissionModeMap", SourceTransmissionModeMap, {{0, 0}, {1, 1}}, 0, 0);
  ExpectMap("SystemNameMap", SystemNameMap, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}, 0, 0);
  ExpectMap("TelHybridConferenceModeMap", TelHybridConferenceModeMap, {{0, 0}, {1, 1}}, 0, 0);
  ExpectMap("TelephoneHybridAirSwitchModeMap", TelephoneHybridAirSwitchModeMap, {{0, 0}, {1, 1}}, 0, 0);
  ExpectMap("TelephoneHybridCallAutoHangupMap", TelephoneHybridCallAutoHangupMap, {{0, 0}, {1, 1}}, 0, 0);
  ExpectMap(
      "ETestModeMap", ETestModeMap,
      {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}, {11, 11}, {12, 12}}, 0,
      0);
  ExpectMap("Kv511ModeMap", Kv511ModeMap, {{0, 0}, {1, 1}}, 0, 0);
  ExpectMap("Kv514MicBoardGainAdjustingModeMap", Kv514MicBoardGainAdjustingModeMap, {{0, 0}, {1, 1}}, 0, 0);
  ExpectMap("EKv5xxIsolatedPageModeMap", EKv5xxIsolatedPageModeMap, {{0, 0}, {1, 1}, {2, 2}}, 0, 0);
  ExpectMap("TrunkOperationModeMap", TrunkOperationModeMap, {{0, 0}, {1, 1}}, 0, 0);
  // Here the fallback is 2, Unknown, in both directions, so an unexpected number does not turn
  // into Master, which is 0.
  ExpectMap("TrunkRoleMap", TrunkRoleMap, {{0, 0}, {1, 1}, {2, 2}}, 2, 2);
  ExpectMap("UserRoleMap", UserRoleMap, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 0, 0);
  ExpectMap("WindowBehaviorMap", WindowBehaviorMap, {{0, 0}, {1, 1}, {2, 2}}, 0, 0);
  ExpectMap("DeviceModeMap", DeviceModeMap, {{0, 0}, {1, 1}}, 0, 0);
}

// Uses enumerator names where the table test uses numbers, so a mix-up of names shows here. It
// also covers values in the gaps between pairs.
TEST(ValueMaps, TellingValues) {
  EXPECT_EQ(DeviceTypeMap.ToCore(DeviceType::KV517), 2u);
  EXPECT_EQ(DeviceTypeMap.ToUi(2), DeviceType::KV517);
  EXPECT_EQ(DeviceTypeMap.ToUi(10), DeviceType::None);  // KV516N is a DECT controller
  EXPECT_EQ(EFreeChannelSlotTypeMap.ToCore(EFreeChannelSlotType::Permanent), 1);
  EXPECT_EQ(EFreeChannelSlotTypeMap.ToCore(EFreeChannelSlotType::Temporary), 0);
  // Core 1 is a gap that ExpectMap leaves out: around pairs 3 to 28 it tries only 2 and 29.
  EXPECT_EQ(AudioCodecTypeMap.ToUi(1), AudioCodecType::Undefined);
  EXPECT_EQ(AudioCodecTypeMap.ToUi(27), AudioCodecType::OPUS);
  EXPECT_EQ(ServiceTapModeToIntercomTapModeMap.ToUi(ServiceTapMode::TapDevice), IntercomTapMode::TapDevice);
  EXPECT_EQ(ServiceTapModeToIntercomTapModeMap.ToUi(ServiceTapMode::TapAbonent), IntercomTapMode::TapAbonent);
  // An unknown service mode gives TapIn, exactly what ServiceTapMode::TapIn gives, so a caller
  // cannot tell them apart by the result.
  EXPECT_EQ(ServiceTapModeToIntercomTapModeMap.ToUi(static_cast<ServiceTapMode>(9)), IntercomTapMode::TapIn);
  // Undefined and 240 lead to each other, so this value survives the round trip in both
  // directions.
  EXPECT_EQ(IntercomConnectionStateMap.ToCore(IntercomConnectionState::Undefined), 240);
  EXPECT_EQ(IntercomConnectionStateMap.ToUi(240), IntercomConnectionState::Undefined);
  EXPECT_EQ(UserValueMap.ToCore(UserValue::Undefined), -1);
  EXPECT_EQ(QtQuickBackendMap.ToCore(QtQuickBackend::Direct3D12), 8);
  EXPECT_EQ(IntercomVoxModeMap.ToCore(IntercomVoxMode::TapDialog), 0x304u);
  EXPECT_EQ(IntercomSpeakControlModeMap.ToCore(static_cast<IntercomSpeakControlMode>(7)), 3);
  EXPECT_EQ(IntercomSpeakControlModeMap.ToUi(7), IntercomSpeakControlMode::Unavailable);
  EXPECT_EQ(TrunkRoleMap.ToUi(9), TrunkRole::Unknown);
  EXPECT_EQ(TrunkRoleMap.ToCore(static_cast<TrunkRole>(9)), 2u);
  // Vastrel is 7, the number left out of the table.
  EXPECT_EQ(ZontraServiceTypeMap.ToCore(ZontraServiceType::Vastrel), 0u);
  EXPECT_EQ(AutomationParameterTypeMap.ToCore(AutomationParameterType::UiDeviceId), 0);
  EXPECT_EQ(AutomationParameterTypeMap.ToUi(11), AutomationParameterType::Message);
  EXPECT_EQ(IntercomRoleMap.ToCore(IntercomRole::InGroupMaster), 11u);
}

// Here the core side is text: QString in one table and wide strings in the other. Matching is
// exact, so "in" misses the key "In" and yields the fallback Io.
TEST(ValueMaps, TextKeyedTables) {
  EXPECT_EQ(IntercomIoModeTextMap.ToUi(QStringLiteral("In")), IntercomIoMode::In);
  EXPECT_EQ(IntercomIoModeTextMap.ToUi(QStringLiteral("Out")), IntercomIoMode::Out);
  EXPECT_EQ(IntercomIoModeTextMap.ToUi(QStringLiteral("in")), IntercomIoMode::Io);
  EXPECT_EQ(IntercomIoModeTextMap.ToCore(IntercomIoMode::Io), QStringLiteral("Io"));
  EXPECT_EQ(IntercomIoModeTextMap.ToCore(static_cast<IntercomIoMode>(3)), QString());
  EXPECT_EQ(SipCallDirectionTextMap.ToUi(L"Outgoing"), SipCallDirection::Outgoing);
  EXPECT_EQ(SipCallDirectionTextMap.ToUi(L""), SipCallDirection::Undefined);
  EXPECT_EQ(SipCallDirectionTextMap.ToCore(SipCallDirection::Incoming), L"Incoming");
  EXPECT_EQ(SipCallDirectionTextMap.ToCore(SipCallDirection::Undefined), L"");
}

TEST(ValueMaps, BridgeLookupsUseTheTables) {
  // Both results are widened to int64_t so that lookups with different return types fit one table.
  struct Row {
    const char* name;
    int64_t got;
    int64_t expected;
  };
  // Rows wrap ToUi results in Num because scoped enumerations do not convert implicitly; the
  // ToCore results convert by themselves. Each group mixes paired values with ones outside the
  // table, such as device core 11, which lies in the gap from 9 to 11, and UI 25, one past the
  // last device type.
  const Row rows[] = {
      {"ToCoreDeviceType(KV517)", ToCoreDeviceType(DeviceType::KV517), 2},
      {"ToUiDeviceType(2)", Num(ToUiDeviceType(2)), Num(DeviceType::KV517)},
      {"ToUiDeviceType(11)", Num(ToUiDeviceType(11)), 0},
      {"ToCoreDeviceType(25)", ToCoreDeviceType(static_cast<DeviceType>(25)), 0},
      {"ToUiLanguage(1)", Num(ToUiLanguage(1)), 1},
      {"ToUiLanguage(7)", Num(ToUiLanguage(7)), 0},
      {"ToCoreLanguage(ru_RU)", ToCoreLanguage(UiLanguage::ru_RU), 1},
      {"ToUiStreamingProtocol(1)", Num(ToUiStreamingProtocol(1)), 1},
      {"ToUiStreamingProtocol(5)", Num(ToUiStreamingProtocol(5)), 0},
      {"ToCoreStreamingProtocol(RtpOverTcp)", ToCoreStreamingProtocol(StreamingProtocol::RtpOverTcp), 1},
      {"ToUiNoiseReductionLevel(3)", Num(ToUiNoiseReductionLevel(3)), 3},
      {"ToUiNoiseReductionLevel(-1)", Num(ToUiNoiseReductionLevel(-1)), 0},
      {"ToCoreNoiseReductionLevel(High)", ToCoreNoiseReductionLevel(NoiseReductionLevel::High), 2},
      {"ToUiDectCtrlType(2)", Num(ToUiDectCtrlType(2)), 2},
      {"ToUiDectCtrlType(3)", Num(ToUiDectCtrlType(3)), 0},
      {"ToCoreDectCtrlType(9)", ToCoreDectCtrlType(static_cast<DectCtrlType>(9)), 0},
      {"ToUiKv514BoardType(6)", Num(ToUiKv514BoardType(6)), 6},
      {"ToUiKv514BoardType(7)", Num(ToUiKv514BoardType(7)), 0},
      {"ToCoreKv514BoardType(Dante_Ex)", ToCoreKv514BoardType(Kv514BoardType::Dante_Ex), 4},
  };
  for (const Row& row : rows) EXPECT_EQ(row.got, row.expected) << row.name;
}

// Keys order by their own type: for a UI value named twice the larger core
// value goes back, signed or unsigned as the core type is; the first pair for
// a core value wins.
TEST(EnumValueMap, OrderingAndFirstPairRules) {
  enum class U : int32_t { A = 0, B = 1, C = 2 };
  // The second pair for core 5 is dropped, which leaves C in no pair. C is also the fallback UI
  // value, and 7 the fallback core.
  const EnumValueMap<int32_t, U> signedCore({{-1, U::A}, {5, U::B}, {5, U::C}, {0, U::A}, {3, U::B}}, 7, U::C);
  EXPECT_EQ(signedCore.ToUi(5), U::B);  // the repeat of core 5 is dropped
  EXPECT_EQ(signedCore.ToUi(-1), U::A);
  EXPECT_EQ(signedCore.ToCore(U::A), 0);  // -1 and 0 name A: 0 is larger
  // Cores 5 and 3 both name B, and the larger one wins although 3 comes later in the list.
  EXPECT_EQ(signedCore.ToCore(U::B), 5);
  EXPECT_EQ(signedCore.ToCore(U::C), 7);  // only in the dropped pair: the fallback
  // Core 4 has no pair, so the fallback C comes back.
  EXPECT_EQ(signedCore.ToUi(4), U::C);
  // Read as signed, 0xFFFFFFFF would be -1 and lose to 0; a result of 0 below would reveal a
  // signed comparison. No fallbacks are passed, so the constructor supplies them.
  const EnumValueMap<uint32_t, U> unsignedCore({{0xFFFFFFFFu, U::A}, {0, U::A}});
  EXPECT_EQ(unsignedCore.ToCore(U::A), 0xFFFFFFFFu);  // the largest as unsigned
  // The same check at 64 bits, where passing keys through int64_t would turn the larger one into
  // -1.
  const EnumValueMap<uint64_t, U> wideCore({{0xFFFFFFFFFFFFFFFFull, U::B}, {1, U::B}});
  EXPECT_EQ(wideCore.ToCore(U::B), 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(wideCore.ToUi(0xFFFFFFFFFFFFFFFFull), U::B);
}

}  // namespace
