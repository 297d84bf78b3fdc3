// The value lists of EnumConvert: the cached and per-call lists with what
// they leave out, the sorted lists in both languages, the grouped
// operation-mode menu, the sequence lists and what a language switch does to
// cached and per-call lists.
#include <gtest/gtest.h>

#include <QtCore/QVariantMap>
#include <string>
#include <vector>

#include "Russian.h"
#include "vastrel_common/gui/EnumConvert.h"

namespace {

using namespace VastrelCommon::Ui;
using common_ui_test::Russian;
using common_ui_test::U;

// Takes the values in list order. Since most lists here are compared by number and by text, a
// swapped pair shows up in both comparisons.
std::vector<int> Numbers(const QVariantList& list) {
  std::vector<int> numbers;
  for (const QVariant& item : list) numbers.push_back(item.toMap().value(QStringLiteral("number")).toInt());
  return numbers;
}

// Gives an empty string both for an item without a text and for one whose text is empty; some
// lists below do contain empty texts.
QStringList Texts(const QVariantList& list) {
  QStringList texts;
  for (const QVariant& item : list) texts.append(item.toMap().value(QStringLiteral("string")).toString());
  return texts;
}


// One cached list as expected: entry i of numbers belongs to entry i of texts, so both must have
// the same length and order.
struct ListRow {
  // The bare method name without parentheses or arguments, as invokeMethod looks it up. A
  // misspelled name compiles and fails at run time.
  const char* method;
  std::vector<int> numbers;
  QStringList texts;
};

// Calls each cached list by name through the meta-object, so that one loop serves all of them and
// the way QML reaches them is covered too. The numbers are the enumeration values and not
// positions: encodings start at 3, the resampler types at -1 and the Opus application types at
// 2048.
TEST(EnumLists, CachedListsLeaveOutTheirValues) {
  // What a list leaves out shows in its first number. The encodings lack 0, which
  // getEncodingsExcept does return, and the operation modes start at 2, without the 0 that reads
  // "Undefined". A value without a text stays in its list: stretch buffer type 1 appears with an
  // empty string.
  const ListRow rows[] = {
      {"getAllStreamingProtocols", {0, 1}, {"UDP", "TCP"}},
      {"getAllSipSecondLineActions", {0, 1}, {"Join", "Reject"}},
      {"getAllDectCtrlTypes", {0, 1, 2}, {"KV516", "KV516N", "KV516N2"}},
      {"getAllIntercomOperationModes",
       {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
       {"VOX", "Tap", "Dialog", "Dialog (T)", "Dialog (MT)", "Dialog (M)", "Listen (M)", "Speak (M)", "Dialog (TH)",
        "Tap (M)", "Off", "Listen (F)", "Tap (F)", "Speak (F)", "Dialog (F)", "Dialog (I)", "Dialog (IT)"}},
      {"getAllIntercomRoles",
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
       {"Participant", "Master", "Program", "Replication Master", "Telephone Hybrid", "Assistant", "Reporter",
        "InGroupSource", "InGroupDestination", "InGroupExternal", "InGroupOut", "InGroupMaster"}},
      {"getAllIntercomTapModes", {0, 1, 2, 3, 4}, {"Input", "Output", "Abonent", "Microphone", "Device"}},
      {"getAllServiceTapModes", {0, 1, 2, 3, 4}, {"Disabled", "Input", "Output", "Abonent", "Device"}},
      {"getAllIntercomVoxModes",
       {0, 1, 2, 3, 4, 5},
       {"Off-Speak", "Off-Dialog", "Listen-Speak", "Listen-Dialog", "Tap-Speak", "Tap-Dialog"}},
      {"getAllFreeChannelSlotTypes", {0, 1, 2}, {"Permanent", "Temporary", "Invisible"}},
      {"getAllIntercomSpeakControlModes", {0, 1, 2}, {"Auto", "Click", "Hold"}},
      {"getAllIntercomStateControlModes", {0, 1}, {"Classic", "Cycle"}},
      {"getAllLanguages", {0, 1}, {"English", "Russian"}},
      {"getAllNoiseReductionLevel", {0, 1, 2, 3}, {"Low", "Moderate", "High", "VeryHigh"}},
      {"getAllUserRoles", {0, 1, 2, 3}, {"Abonent", "Operator", "Coordinator", "Administrator"}},
      {"getAllPageSwitchingModes", {0, 1, 2}, {"Cycle", "Shift", "Combined"}},
      {"getAllIsolatedPageModes", {0, 1, 2}, {"None", "Turn off conversations", "Profile mode"}},
      {"getAllStretchBufferTypes", {0, 1, 2, 3, 4}, {"Default", "", "Channels", "Soxr", "Bypass"}},
      {"getAllUserValues", {0, 1, 2}, {"Without fixation", "Fixation OFF", "Fixation ON"}},
      {"getAllEncodings",
       {3, 7, 11, 15, 27, 28},
       {"PCM Fixed 16-bit", "PCM Fixed 24-bit", "PCM Fixed 32-bit", "PCM Float 32-bit", "Compressed (Opus)",
        "Compressed (PCM)"}},
      {"getAllSourceTransmissionModes", {0, 1}, {"Direct", "ToAll"}},
      {"getAllTelHybridConferenceModes", {0, 1}, {"Off", "On"}},
      {"getAllTelHybridCallAutoHangups", {0, 1}, {"Off", "On"}},
      {"getAllTelHybridAirSwitchModes", {0, 1}, {"Manual", "Auto"}},
      {"getAllAutomationTypes", {0, 1}, {"Full", "Condition operated"}},
      {"getAllAudioResamplerTypes",
       {-1, 0, 1, 2, 3, 4, 5, 6, 7},
       {"ByPass", "Lin", "Bez2", "Bez3", "Chb44", "Bez3f", "Bez6 (Recommended)", "Lg6", "Soxr"}},
      {"getAllOpusAppTypes", {2048, 2049, 2051}, {"VoIP", "Audio", "Min Delay"}},
      {"getAllOpusFrameSizes", {0, 1, 2, 3, 4, 5, 6, 7, 8}, {"2.5", "5", "10", "20", "40", "60", "80", "100", "120"}},
      {"getAllOpusBandwidths",
       {1101, 1102, 1103, 1104, 1105},
       {"Narrow Band (4 kHz)", "Medium Band (6 kHz)", "Wide Band (8 kHz)", "Super-wide Band (12kHz)",
        "Full Band (20kHz)"}},
      {"getAllIncomingConnectionIndication", {0, 1, 2}, {"Flashing screen", "Flashing icon", "Off"}},
      {"getAllKv514BoardTypes", {0, 1, 2, 3, 4, 5, 6}, {"None", "AES", "Analog", "Dante", "Dante_Ex", "DECT", "MIC"}},
      {"getAllTrunkRoles", {0, 1}, {"Master", "Partner"}},
      {"getAllAudioSpectrumAnalyzerWindowTypes",
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
       {"NotUsed", "Dirichlet", "Lanczos", "Hanning", "Hamming", "Blackman", "Nuttall", "BlackmanNuttall",
        "BlackmanHarris", "FlatTop"}},
      {"getAllTrunkOperationModes", {0, 1}, {"Conference", "Proxy"}},
      {"getAllDbgLevels",
       {0, 1, 2, 3, 4, 5},
       {"0 Errors only", "1 Objects threads", "2 Connection status", "3 Statistics", "4 Process details",
        "5 Everything"}},
      {"getAllKv514MicBoardGainAdjustingMode", {0, 1}, {"ImmediateGainUpdate", "ZeroCrossingGainUpdate"}},
      {"getAllCommutatorTapControlModes", {0, 1, 2}, {"Auto", "Click", "Hold"}},
      {"getAllQtQuickBackend", {0, 1, 2, 3, 4}, {"Default", "Software", "OpenGL", "Direct3D11", "Direct3D12"}},
      {"getAllWindowBehavior", {0, 1, 2}, {"Ordinary", "Modal", "Always on top"}},
  };
  EnumConvert convert;
  // Ties the table to the number of lists the class caches. A list added there without a row here
  // ends the test at once instead of going unchecked.
  ASSERT_EQ(std::size(rows), size_t(EnumConvert::kCachedListCount));
  for (const ListRow& row : rows) {
    QVariantList list;
    // Returns false when no invokable method has this name and signature, which then ends the test
    // with the name in the message. The connection has to be direct, because the list is needed as
    // soon as the call returns.
    ASSERT_TRUE(QMetaObject::invokeMethod(&convert, row.method, Qt::DirectConnection, Q_RETURN_ARG(QVariantList, list)))
        << row.method;
    EXPECT_EQ(Numbers(list), row.numbers) << row.method;
    EXPECT_EQ(Texts(list), row.texts) << row.method;
  }
}

// The argument names the values to leave out; the remaining items keep their declared order and
// their own numbers.
TEST(EnumLists, PerCallListsLeaveOutWhatIsPassed) {
  EnumConvert convert;
  // Excluding nothing gives the full enumeration of seven, one more than the cached list, because
  // Undefined is included here. It comes first, with number 0 and an empty text.
  const QVariantList encodings = convert.getEncodingsExcept({});
  ASSERT_EQ(encodings.size(), 7);
  EXPECT_EQ(Numbers(encodings).front(), 0);
  EXPECT_EQ(Texts(encodings).front(), QString());
  // Of the three values passed, two are in the list and 99 matches nothing, so 7 - 2 = 5 encodings
  // remain.
  EXPECT_EQ(Numbers(convert.getEncodingsExcept(
                {AudioCodecType::Undefined, AudioCodecType::OPUS, static_cast<AudioCodecType>(99)})),
            (std::vector<int>{3, 7, 11, 15, 28}));
  const QVariantList devices = convert.getDeviceTypesExcept();
  ASSERT_EQ(devices.size(), 25);
  EXPECT_EQ(Texts(devices).front(), QStringLiteral("None"));
  EXPECT_EQ(Texts(devices).back(), QStringLiteral("Zontra"));
  // None is passed twice but can be removed once: 25 - 2 = 23. The unsigned literal matches the
  // type of size().
  EXPECT_EQ(Numbers(convert.getDeviceTypesExcept({DeviceType::None, DeviceType::None, DeviceType::Zontra})).size(),
            23u);
  // Leaving out the middle value 1 gives 0 and 2; the items are not renumbered, so a view can use
  // "number" as the enumeration value.
  EXPECT_EQ(Numbers(convert.getServerRedundancyStatesExcept({ServerRedundancyState::Standby})),
            (std::vector<int>{0, 2}));
  EXPECT_EQ(Texts(convert.getServerRedundancyStatesExcept()), (QStringList{"Inactive", "Standby", "Active"}));
  EXPECT_EQ(Numbers(convert.getDeviceConnectionStatesExcept()), (std::vector<int>{0, 1, 2}));
  // ByPass has the value -1, so an exclusion must also work for negative numbers.
  EXPECT_EQ(Numbers(convert.getAudioResamplerTypesExcept({AudioResamplerType::ByPass})),
            (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(Texts(convert.getAudioResamplerTypesExcept()).front(), QStringLiteral("ByPass"));
  EXPECT_EQ(Numbers(convert.getFreeChannelSlotTypesExcept({EFreeChannelSlotType::Temporary})),
            (std::vector<int>{0, 2}));
  EXPECT_EQ(Numbers(convert.getFreeChannelSlotTypesExcept()), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Numbers(convert.getOpusAppTypesExcept({OpusAppType::Audio})), (std::vector<int>{2048, 2051}));
  // Cuts both ends of the list. The numbers are the enumeration values 0 to 8 and not
  // milliseconds: MS_2_5 is 0 and MS_120 is 8.
  EXPECT_EQ(Numbers(convert.getOpusFrameSizesExcept({OpusFrameSize::MS_2_5, OpusFrameSize::MS_120})),
            (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(Texts(convert.getOpusBandwidthsExcept({OpusBandwidth::NB, OpusBandwidth::MB, OpusBandwidth::WB})),
            (QStringList{"Super-wide Band (12kHz)", "Full Band (20kHz)"}));
  EXPECT_EQ(Texts(convert.getStreamingProtocolsExcept({StreamingProtocol::RtpOverUdp})), (QStringList{"TCP"}));
  EXPECT_EQ(Numbers(convert.getStreamingProtocolsExcept()), (std::vector<int>{0, 1}));
}

// Runs the same sorted lists on one object first in English and then in Russian. The order depends
// on the language, so a view must not rely on the position of an item.
TEST(EnumLists, SortedListsInBothLanguages) {
  EnumConvert convert;
  EXPECT_EQ(
      Numbers(convert.getDeviceTypesSortedExcept()),
      (std::vector<int>{2, 22, 20, 3, 4, 5, 6, 1, 7, 23, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0, 18, 19, 21, 24}));
  EXPECT_EQ(Numbers(convert.getDeviceTypesSortedExcept({DeviceType::Desktop, DeviceType::None})),
            (std::vector<int>{22, 20, 3, 4, 5, 6, 1, 7, 23, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 24}));
  // By text the order is the reverse of the declared one: the numbers are 2, 1, 0. Leaving out
  // Disconnected, 1, in the next check therefore gives 2 and then 0.
  EXPECT_EQ(Texts(convert.getDeviceConnectionStatesSortedExcept()),
            (QStringList{"Connected", "Disconnected", "Not configured"}));
  EXPECT_EQ(Numbers(convert.getDeviceConnectionStatesSortedExcept({DeviceConnectionState::Disconnected})),
            (std::vector<int>{2, 0}));

  // Installed after the object was built and used. The changed order below shows that both the
  // texts and the sorting are made at each call.
  Russian russian;
  ASSERT_TRUE(russian.loaded());
  // Trunk, 19, is now last as "Транк". Zontra, 24, which ended the English list, stands before
  // Desktop, 2, which had led it.
  EXPECT_EQ(
      Numbers(convert.getDeviceTypesSortedExcept()),
      (std::vector<int>{22, 3, 4, 5, 6, 1, 7, 23, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 24, 2, 21, 20, 0, 19}));
  const QVariantList states = convert.getDeviceConnectionStatesSortedExcept();
  // In Russian the order by text happens to agree with the values, so the texts are compared too,
  // to show that the translation was in use.
  EXPECT_EQ(Numbers(states), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Texts(states), (QStringList{U("Не настроен"), U("Не подключен"), U("Подключен")}));
  EXPECT_EQ(Numbers(convert.getDeviceConnectionStatesSortedExcept({DeviceConnectionState::NotConfigured})),
            (std::vector<int>{1, 2}));
}

// Separates the two kinds of list by when they take their language. Cached lists keep the one in
// force when their object was built, so after a language switch an existing object still shows the
// old texts in them.
TEST(EnumLists, CachedListsKeepTheirLanguagePerCallListsFollow) {
  // The order of these three objects is the point of the test: one converter before the catalogue
  // and one after it. The first has none of its lists read before the switch and still answers in
  // English, so the lists are filled with the object and not on first use.
  EnumConvert english;
  Russian russian;
  ASSERT_TRUE(russian.loaded());
  EnumConvert translated;
  EXPECT_EQ(Texts(english.getAllLanguages()), (QStringList{"English", "Russian"}));
  // The shared instance also dates from before the catalogue and behaves like the first object.
  EXPECT_EQ(Texts(enumConvertInstance.getAllNoiseReductionLevel()),
            (QStringList{"Low", "Moderate", "High", "VeryHigh"}));
  EXPECT_EQ(Texts(translated.getAllLanguages()), (QStringList{U("Английский"), U("Русский")}));
  // This text reads the same in both languages, so even a list built under the Russian catalogue
  // starts with "VOX".
  EXPECT_EQ(Texts(translated.getAllIntercomOperationModes()).front(), QStringLiteral("VOX"));
  // Built at the call: the language installed now, on either object.
  EXPECT_EQ(Texts(english.getStreamingProtocolsExcept()), (QStringList{"UDP", "TCP"}));
  EXPECT_EQ(Texts(english.getServerRedundancyStatesExcept()), (QStringList{U("Неактивен"), U("Резерв"), U("Активен")}));
  // A sequence list is also built at the call, so it is in Russian although its object is the
  // English one.
  EXPECT_EQ(Texts(english.getIntercomVoxModes({IntercomVoxMode::TapDialog})), (QStringList{U("Подслушка-Диалог")}));
  EXPECT_EQ(english.deviceTypeToStr(DeviceType::Trunk), U("Транк"));
}

// One entry as "number string role" ("-" for a separator).
QStringList Entries(const QVariantList& list) {
  // Flattens the menu to short strings, so that numbers, texts and separators can be compared in
  // one list. The checks inside use EXPECT: a malformed item is reported, and the rest is still
  // converted.
  QStringList entries;
  for (const QVariant& item : list) {
    const QVariantMap map = item.toMap();
    if (map.value(QStringLiteral("delegateRole")).toString() == QStringLiteral("separator")) {
      // A separator carries -1 and no text, so its number cannot be taken for one of the modes.
      EXPECT_EQ(map.value(QStringLiteral("number")).toInt(), -1);
      EXPECT_EQ(map.value(QStringLiteral("string")).toString(), QString());
      entries.append(QStringLiteral("-"));
    } else {
      EXPECT_EQ(map.value(QStringLiteral("delegateRole")).toString(), QStringLiteral("item"));
      // The number fills %1 first and leaves %2 for the text. A mode without a text ends in a
      // space, as in "99 ".
      entries.append(QStringLiteral("%1 %2")
                         .arg(map.value(QStringLiteral("number")).toInt())
                         .arg(map.value(QStringLiteral("string")).toString()));
    }
  }
  return entries;
}

// Casts without a range check, so that a test can also pass numbers such as 99 that are no mode.
// The order is kept, because remarks and separators depend on it.
std::vector<IntercomOperationMode> Modes(std::initializer_list<int> numbers) {
  std::vector<IntercomOperationMode> modes;
  for (int number : numbers) modes.push_back(static_cast<IntercomOperationMode>(number));
  return modes;
}

// Three things are decided along the order passed: which modes carry a remark, where a separator
// goes, and what happens to unknown modes.
TEST(EnumLists, GroupedOperationModesWithRemarksAndSeparators) {
  EnumConvert convert;
  const auto all = Modes({2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
  // A separator stands where the group changes: 2 to 5, 6, 7 to 9, 10 and 11, 12, and 13 to 18.
  // Six groups give five separators, so 17 modes become 22 entries. A remark follows the dash
  // after the mode text, as for 7 but not for 8 and 9 of the same group.
  const QStringList grouped = {U("2 VOX"),
                               U("3 Tap"),
                               U("4 Dialog"),
                               U("5 Dialog (T) – with Tap"),
                               U("-"),
                               U("6 Dialog (MT) – Mutable with Tap"),
                               U("-"),
                               U("7 Dialog (M) – Mutable"),
                               U("8 Listen (M)"),
                               U("9 Speak (M)"),
                               U("-"),
                               U("10 Dialog (TH) – Telephone Hybrid"),
                               U("11 Tap (M)"),
                               U("-"),
                               U("12 Off"),
                               U("-"),
                               U("13 Listen (F) – Forced"),
                               U("14 Tap (F)"),
                               U("15 Speak (F)"),
                               U("16 Dialog (F)"),
                               U("17 Dialog (I)"),
                               U("18 Dialog (IT)")};
  EXPECT_EQ(Entries(convert.getIntercomOperationModesWithComments(all, true)), grouped);
  // The flat menu is derived from the grouped one: removeAll drops the entries equal to "-", 22 -
  // 5 = 17, and leaves the dashes inside texts alone. The remarks stay, so they do not depend on
  // the separators being requested.
  QStringList plain = grouped;
  plain.removeAll(QStringLiteral("-"));
  EXPECT_EQ(Entries(convert.getIntercomOperationModesWithComments(all, false)), plain);
  EXPECT_EQ(Entries(convert.getIntercomOperationModesWithComments(all)), plain);
  // The remark goes to the first mode of its group in the order passed.
  EXPECT_EQ(Entries(convert.getIntercomOperationModesWithComments(Modes({7, 6, 5, 8}))),
            (QStringList{U("7 Dialog (M) – Mutable"), U("6 Dialog (MT) – Mutable with Tap"),
                         U("5 Dialog (T) – with Tap"), U("8 Listen (M)")}));
  // No separator in front of the first entry.
  EXPECT_EQ(Entries(convert.getIntercomOperationModesWithComments(Modes({12, 13, 2}), true)),
            (QStringList{U("12 Off"), U("-"), U("13 Listen (F) – Forced"), U("-"), U("2 VOX")}));
  // An unknown mode is kept with its number and an empty text. Separators are requested, yet none
  // stands between 99 and 0, so these two count as one group.
  EXPECT_EQ(Entries(convert.getIntercomOperationModesWithComments(Modes({99, 0}), true)),
            (QStringList{U("99 "), U("0 Undefined")}));
  // With nothing to group there is no lone separator either.
  EXPECT_TRUE(convert.getIntercomOperationModesWithComments({}, true).isEmpty());

  Russian russian;
  ASSERT_TRUE(russian.loaded());
  // Remarks are translated along with the mode texts at the call, although the converter was built
  // before the catalogue was installed.
  EXPECT_EQ(Entries(convert.getIntercomOperationModesWithComments(Modes({5, 6}), true)),
            (QStringList{U("5 Диалог (П) – с подслушкой"), U("-"), U("6 Диалог (ОП) – отключаемый с подслушкой")}));
}

// Here the argument names the items to show and not those to leave out, so the result has the
// length and order of what is passed.
TEST(EnumLists, SequencesGiveOneItemPerElement) {
  EnumConvert convert;
  // Listen appears twice and gives two items, and 9, outside the enumeration, keeps its number
  // with an empty text. Neither is dropped, so positions in the result match positions in the
  // argument.
  const QVariantList states = convert.getIntercomConnectionStates(
      {IntercomConnectionState::Listen, IntercomConnectionState::Listen, static_cast<IntercomConnectionState>(9)});
  EXPECT_EQ(Numbers(states), (std::vector<int>{2, 2, 9}));
  EXPECT_EQ(Texts(states), (QStringList{"Listen", "Listen", ""}));
  // The order passed wins over the declared one: the tap mode stays in front of the off mode,
  // although its value is higher.
  EXPECT_EQ(Texts(convert.getIntercomVoxModes({IntercomVoxMode::TapSpeak, IntercomVoxMode::OffSpeak})),
            (QStringList{"Tap-Speak", "Off-Speak"}));
  // An empty argument means no items here, whereas for the Except lists it means that nothing is
  // left out.
  EXPECT_TRUE(convert.getIntercomConnectionStates({}).isEmpty());
  EXPECT_TRUE(convert.getIntercomVoxModes({}).isEmpty());
}

}  // namespace
