// The intercom state record: names in and out and the rules of its connect
// state (operation, vox, speak-control and state-control modes).

#include <gtest/gtest.h>

#include <algorithm>

#include "JsonTestUtil.h"
#include "vastrel_common/json/IntercomState.h"

namespace {

namespace vcm = VastrelCommon;
using msg_test::Canonical;
using msg_test::Json;
using msg_test::Utf8;
using S = vcm::IntercomConnectionState;
using M = vcm::IntercomOperationMode;
using D = vcm::IntercomDialogMode;
using C = vcm::IntercomSpeakControlMode;

// Checks the intercom state record: how its names are read and written, and which connect state it
// ends up with under each operation mode. Rows start from JSON or from a record built by Make, run
// one reader or setter and compare the result. StateOut supplies the text of a default record with
// a row's own keys laid over it, so a row lists only what differs. The mode table that the setters
// rely on is spelled out near the end, followed by the name tables.
std::wstring StateOut(const std::wstring& own) {
  return msg_test::Merge(
      L"\"ConnectState\":\"Off\",\"OperationMode\":\"ForcedOff\",\"TapMode\":\"TapAbonent\","
      L"\"VoxMode\":\"ListenDialog\",\"Role\":\"Default\",\"SpeakControlMode\":\"Unavailable\","
      L"\"DialogMode\":\"ListeningDialog\",\"StateControlMode\":\"Classic\"",
      own);
}

TEST(IntercomState, JsonInFieldsJsonOut) {
  struct Row {
    const char* name;
    const wchar_t* in;
    const wchar_t* out;  // own keys over the defaults' names
  };
  // Two kinds of replacement happen here. An unknown name takes its member's fallback, and a
  // connect state the mode refuses becomes the mode's home state. The fallback need not be the
  // default: a missing SpeakControlMode is Unavailable, an unknown one is Auto. Under Vox with
  // TapSpeak only Tap and Speak pass, so Listen ends as Tap.
  const Row rows[] = {
      {"empty object gives the defaults", L"{}", L""},
      {"OffSpeak refuses Dialog: home state", L"{\"OperationMode\":\"OffSpeak\",\"ConnectState\":\"Dialog\"}",
       L"\"OperationMode\":\"OffSpeak\""},
      {"Vox: Listen is neither idle nor voice of TapSpeak",
       L"{\"OperationMode\":\"Vox\",\"VoxMode\":\"TapSpeak\",\"ConnectState\":\"Listen\"}",
       L"\"OperationMode\":\"Vox\",\"VoxMode\":\"TapSpeak\",\"ConnectState\":\"Tap\""},
      {"Vox: Speak is the voice state", L"{\"OperationMode\":\"Vox\",\"VoxMode\":\"TapSpeak\",\"ConnectState\":\"Speak\"}",
       L"\"OperationMode\":\"Vox\",\"VoxMode\":\"TapSpeak\",\"ConnectState\":\"Speak\""},
      {"OffTapDialog takes Listen", L"{\"OperationMode\":\"OffTapDialog\",\"ConnectState\":\"Listen\"}",
       L"\"OperationMode\":\"OffTapDialog\",\"ConnectState\":\"Listen\""},
      {"OffDialog refuses Listen", L"{\"OperationMode\":\"OffDialog\",\"ConnectState\":\"Listen\"}",
       L"\"OperationMode\":\"OffDialog\""},
      {"second name Mute", L"{\"OperationMode\":\"Mute\"}", L""},
      {"second name AlwaysListen", L"{\"OperationMode\":\"AlwaysListen\",\"ConnectState\":\"Listen\"}",
       L"\"OperationMode\":\"ListenDialog\",\"ConnectState\":\"Listen\""},
      {"unknown operation mode is ForcedOff", L"{\"OperationMode\":\"forcedoff\",\"ConnectState\":\"Speak\"}", L""},
      {"InGroupReturn reads as InGroupExternal", L"{\"Role\":\"InGroupReturn\"}", L"\"Role\":\"InGroupExternal\""},
      {"unknown speak control mode is Auto", L"{\"SpeakControlMode\":\"Never\"}", L"\"SpeakControlMode\":\"Auto\""},
      {"unknown tap and vox modes fall back", L"{\"TapMode\":\"Tap\",\"VoxMode\":\"Loud\"}", L""},
      {"Any takes every state", L"{\"OperationMode\":\"Any\",\"ConnectState\":\"Speak\",\"TapMode\":\"TapDevice\"}",
       L"\"OperationMode\":\"Any\",\"ConnectState\":\"Speak\",\"TapMode\":\"TapDevice\""},
      {"Disabled is refused", L"{\"OperationMode\":\"Any\",\"ConnectState\":\"Disabled\"}",
       L"\"OperationMode\":\"Any\""},
      {"dialog and state control modes are read last",
       L"{\"OperationMode\":\"ListenTapDialog\",\"ConnectState\":\"Dialog\",\"DialogMode\":\"TappingDialog\","
       L"\"StateControlMode\":\"Cycle\"}",
       L"\"OperationMode\":\"ListenTapDialog\",\"ConnectState\":\"Dialog\",\"DialogMode\":\"TappingDialog\","
       L"\"StateControlMode\":\"Cycle\""},
  };
  for (const Row& row : rows) {
    // A fresh record for each row, since the expected text takes the missing keys from the
    // defaults. The default mode is ForcedOff, which allows Off alone.
    vcm::IntercomState state;
    // Reading succeeds in all rows; a refused state or unknown name is replaced, not reported. The
    // mode must be in place before the connect state is judged, and DialogMode applied after it,
    // because entering Dialog can set the dialog mode by itself.
    EXPECT_TRUE(vcm::FromJson(state, Json(row.in))) << row.name;
    JSON::Value out;
    vcm::ToJson(state, out);
    EXPECT_EQ(Canonical(out), Canonical(StateOut(row.out))) << row.name;
  }
}

// Fills the members directly, bypassing the setters, so a test can start from a state the mode
// would refuse, such as OffListen holding Dialog. The two default arguments match the record's own
// defaults.
vcm::IntercomState Make(M mode, S state, D dialog = D::ListeningDialog,
                        vcm::IntercomStateControlMode control = vcm::IntercomStateControlMode::Classic) {
  vcm::IntercomState s;
  s.operationMode = mode;
  s.connectState = state;
  s.dialogMode = dialog;
  s.stateControlMode = control;
  return s;
}

// The result says whether the requested state was taken, not whether the record changed. A refused
// request can still move it, as when Vox goes from Dialog to Listen.
TEST(IntercomState, SetConnectState) {
  struct Row {
    const char* name;
    vcm::IntercomState start;
    S requested;
    bool taken;
    S state;
    D dialog;
  };
  // Under Classic, entering Dialog derives the dialog mode from the state being left: Tap gives
  // TappingDialog, Listen gives ListeningDialog even if tapping was stored. OffTapDialog taps even
  // from Off, and Cycle leaves the dialog mode alone. A refusal goes to the home state, so
  // ForcedDialog stays in Dialog but is reset to listening. Disabled is the exception: the record
  // keeps Listen instead of going to the home state of Any, which is Off.
  const Row rows[] = {
      {"from Tap to Dialog taps", Make(M::ListenTapDialog, S::Tap), S::Dialog, true, S::Dialog, D::TappingDialog},
      {"from Listen to Dialog listens", Make(M::ListenTapDialog, S::Listen, D::TappingDialog), S::Dialog, true,
       S::Dialog, D::ListeningDialog},
      {"OffTapDialog always taps", Make(M::OffTapDialog, S::Off), S::Dialog, true, S::Dialog, D::TappingDialog},
      {"Cycle leaves the dialog mode", Make(M::ListenTapDialog, S::Tap, D::ListeningDialog,
                                             vcm::IntercomStateControlMode::Cycle),
       S::Dialog, true, S::Dialog, D::ListeningDialog},
      {"a forced Dialog's home state", Make(M::ForcedDialog, S::Dialog, D::TappingDialog), S::Off, false, S::Dialog,
       D::ListeningDialog},
      {"Disabled is refused", Make(M::Any, S::Listen), S::Disabled, false, S::Listen, D::ListeningDialog},
      {"Vox falls back to its idle state", Make(M::Vox, S::Dialog), S::Tap, false, S::Listen, D::ListeningDialog},
      {"a mode outside the table allows Off only", Make(M(40), S::Off), S::Speak, false, S::Off, D::ListeningDialog},
  };
  for (const Row& row : rows) {
    // The rows are const and the setter changes the record, so it works on a copy.
    vcm::IntercomState state = row.start;
    EXPECT_EQ(state.SetConnectState(row.requested), row.taken) << row.name;
    EXPECT_EQ(state.connectState, row.state) << row.name;
    EXPECT_EQ(state.dialogMode, row.dialog) << row.name;
  }
}

// Here true means that the connect state was left as it was. The new speak control mode is stored
// either way.
TEST(IntercomState, SetSpeakControlMode) {
  struct Row {
    const char* name;
    vcm::IntercomState start;
    C mode;
    bool unchanged;
    S state;
  };
  // A change of mode ends a state that carries speech. Dialog drops to Tap or Listen according to
  // the dialog mode, and Speak under OffSpeak drops to Off. Forced modes and Any are exempt, and
  // Tap is silent already. Make leaves the speak control mode at Unavailable, so setting
  // Unavailable in the last row is no change and Dialog survives.
  const Row rows[] = {
      {"tapping dialog drops to Tap", Make(M::ListenTapDialog, S::Dialog, D::TappingDialog), C::Click, false, S::Tap},
      {"listening dialog drops to Listen", Make(M::ListenTapDialog, S::Dialog), C::Hold, false, S::Listen},
      {"forced modes keep their state", Make(M::ForcedDialog, S::Dialog, D::TappingDialog), C::Click, true, S::Dialog},
      {"Any keeps its state", Make(M::Any, S::Speak), C::Click, true, S::Speak},
      {"a silent state stays", Make(M::ListenTapDialog, S::Tap), C::Click, true, S::Tap},
      {"OffSpeak drops Speak to Off", Make(M::OffSpeak, S::Speak), C::Auto, false, S::Off},
      {"the same mode changes nothing", Make(M::ListenTapDialog, S::Dialog), C::Unavailable, true, S::Dialog},
  };
  for (const Row& row : rows) {
    vcm::IntercomState state = row.start;
    EXPECT_EQ(state.SetSpeakControlMode(row.mode), row.unchanged) << row.name;
    EXPECT_EQ(state.speakControlMode, row.mode) << row.name;
    EXPECT_EQ(state.connectState, row.state) << row.name;
    // The dialog mode is kept even when Dialog is left, unlike in SetConnectState, which can
    // rewrite it.
    EXPECT_EQ(state.dialogMode, row.start.dialogMode) << row.name;
  }
}

TEST(IntercomState, AssignAppliesTheRulesAndCopiesTheDialogMode) {
  // OffSpeak allows Speak, so nothing is corrected. TappingDialog is not the default, so the
  // equality below shows that it was copied as well as the role.
  vcm::IntercomState source = Make(M::OffSpeak, S::Speak, D::TappingDialog);
  source.role = vcm::IntercomRole::Reporter;
  vcm::IntercomState target;
  EXPECT_TRUE(target.Assign(source));
  EXPECT_EQ(target, source);

  vcm::IntercomState refused = Make(M::OffListen, S::Dialog);
  // False does not mean the target was left alone: OffListen has been copied, and only the refused
  // Dialog was replaced by the home state Off.
  EXPECT_FALSE(target.Assign(refused));
  EXPECT_EQ(target.connectState, S::Off);
  EXPECT_EQ(target.operationMode, M::OffListen);

  // A record that holds Disabled keeps it through the re-checks.
  vcm::IntercomState disabled = Make(M::OffListen, S::Disabled);
  // OffListen does not list Disabled, so a plain lookup in the table would have moved this record
  // to Off.
  EXPECT_TRUE(disabled.SetSpeakControlMode(C::Click));
  EXPECT_EQ(disabled.connectState, S::Disabled);
}

// Each mode's default state, the states it allows, and whether it forces
// one, for every mode of the table.
TEST(IntercomState, ModeTableLookups) {
  struct Row {
    M mode;
    S home;
    std::vector<S> allowed;  // of Off, Listen, Speak, Dialog, Tap
    bool forced;
  };
  // Vox allows nothing in this table because its states come from the vox mode. Its home here is
  // Off, while a Vox record with the default ListenDialog falls back to Listen, so code using
  // these lookups must treat Vox separately. OffTapDialog allows Listen although its name does not
  // mention it.
  const Row rows[] = {
      {M::Any, S::Off, {S::Off, S::Listen, S::Speak, S::Dialog, S::Tap}, false},
      {M::Vox, S::Off, {}, false},
      {M::ListenTap, S::Listen, {S::Listen, S::Tap}, false},
      {M::ListenDialog, S::Listen, {S::Listen, S::Dialog}, false},
      {M::ListenTapDialog, S::Listen, {S::Listen, S::Dialog, S::Tap}, false},
      {M::OffListenDialog, S::Off, {S::Off, S::Listen, S::Dialog}, false},
      {M::OffTapDialog, S::Off, {S::Off, S::Listen, S::Dialog, S::Tap}, false},
      {M::OffListen, S::Off, {S::Off, S::Listen}, false},
      {M::OffSpeak, S::Off, {S::Off, S::Speak}, false},
      {M::OffDialog, S::Off, {S::Off, S::Dialog}, false},
      {M::OffTap, S::Off, {S::Off, S::Tap}, false},
      {M::ForcedOff, S::Off, {S::Off}, true},
      {M::ForcedListen, S::Listen, {S::Listen}, true},
      {M::ForcedTap, S::Tap, {S::Tap}, true},
      {M::ForcedSpeak, S::Speak, {S::Speak}, true},
      {M::ForcedDialog, S::Dialog, {S::Dialog}, true},
      {M::IndependentDialog, S::Off, {S::Off, S::Listen, S::Speak, S::Dialog}, false},
      {M::IndependentTapDialog, S::Off, {S::Off, S::Listen, S::Speak, S::Dialog, S::Tap}, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(vcm::DefaultConnectState(row.mode), row.home) << int(row.mode);
    EXPECT_EQ(vcm::IsForcedOperationMode(row.mode), row.forced) << int(row.mode);
    // Disabled appears in no row's list, so this loop also demands that every mode refuses it,
    // even Any.
    for (S state : {S::Off, S::Listen, S::Speak, S::Dialog, S::Tap, S::Disabled}) {
      const bool allowed = std::find(row.allowed.begin(), row.allowed.end(), state) != row.allowed.end();
      EXPECT_EQ(vcm::IsConnectStateAllowed(row.mode, state), allowed) << int(row.mode) << " state " << int(state);
    }
  }
}

TEST(IntercomState, AllowedStatesAndNames) {
  // This list is narrower than IsConnectStateAllowed: Listen is accepted for the mode in the table
  // above but is not listed here. The two are not interchangeable, and the order of the list is
  // compared too.
  EXPECT_EQ(vcm::AllowedConnectStates(M::IndependentTapDialog), (std::vector<S>{S::Off, S::Tap, S::Speak, S::Dialog}));
  EXPECT_TRUE(vcm::AllowedConnectStates(M::Vox).empty());
  // The last named mode is 17, so 18 is the first value past the table; it gives an empty list and
  // no error.
  EXPECT_TRUE(vcm::AllowedConnectStates(M(18)).empty());
  msg_test::ExpectNames(vcm::NameTableOf(M{}),
                        {{0, L"Any"}, {1, L"Vox"}, {2, L"ListenTap"}, {3, L"ListenDialog"}, {4, L"ListenTapDialog"},
                         {5, L"OffListenDialog"}, {6, L"OffTapDialog"}, {7, L"OffListen"}, {8, L"OffSpeak"},
                         {9, L"OffDialog"}, {10, L"OffTap"}, {11, L"ForcedOff"}, {12, L"ForcedListen"},
                         {13, L"ForcedTap"}, {14, L"ForcedSpeak"}, {15, L"ForcedDialog"}, {16, L"IndependentDialog"},
                         {17, L"IndependentTapDialog"}});
  // These second names are only for reading. "AlwaysListen" reads as 3, but 3 is written as
  // "ListenDialog", so a record that used the second name changes its text after a round trip.
  for (const auto& [name, value] : {std::pair{L"AlwaysListen", 3}, {L"Dialog", 5}, {L"OnlyListen", 7},
                                    {L"OnlySpeak", 8}, {L"Mute", 11}}) {
    EXPECT_EQ(int(vcm::NameTableOf(M{}).FromName(name)), value) << Utf8(name);
  }
  // The argument only selects the table by its type; its value, 0, has no name here. The listed
  // values combine like bits: 3 is 1 + 2, 5 is 4 + 1 and 7 is 4 + 3.
  msg_test::ExpectNames(vcm::NameTableOf(vcm::IntercomTapMode{}),
                        {{1, L"TapIn"}, {2, L"TapOut"}, {3, L"TapAbonent"}, {5, L"TapDeviceIn"}, {7, L"TapDevice"}});
  // Each value is the sum of a voice half (512 for Speak, 768 for Dialog) and an idle half (0 for
  // Off, 1 for Listen, 4 for Tap). TapDialog is therefore 768 + 4 = 772.
  msg_test::ExpectNames(vcm::NameTableOf(vcm::IntercomVoxMode{}),
                        {{512, L"OffSpeak"}, {768, L"OffDialog"}, {513, L"ListenSpeak"}, {769, L"ListenDialog"},
                         {516, L"TapSpeak"}, {772, L"TapDialog"}});
  // 514 would be 512 + 2, and no idle half has the value 2, so the name is empty.
  EXPECT_EQ(Utf8(vcm::NameTableOf(vcm::IntercomVoxMode{}).ToName(vcm::IntercomVoxMode(514))), "");
  msg_test::ExpectNames(vcm::NameTableOf(C{}), {{0, L"Auto"}, {1, L"Click"}, {2, L"Hold"}, {3, L"Unavailable"}});
  msg_test::ExpectNames(vcm::NameTableOf(vcm::IntercomStateControlMode{}), {{0, L"Classic"}, {1, L"Cycle"}});
}

TEST(TappedAbonentState, JsonInFieldsJsonOut) {
  struct Row {
    const wchar_t* in;
    S state;
    float gain;
    const wchar_t* out;
  };
  // The last row shows that nothing is converted: the text "1" is no number and gives a gain of 0,
  // and "tap" in lower case gives Off.
  const Row rows[] = {
      {L"{}", S::Off, 0.0f, L"{\"IcomState\":\"Off\",\"OutGain\":0.0}"},
      {L"{\"IcomState\":\"Tap\",\"OutGain\":0.5}", S::Tap, 0.5f, L"{\"IcomState\":\"Tap\",\"OutGain\":0.5}"},
      {L"{\"IcomState\":\"tap\",\"OutGain\":\"1\"}", S::Off, 0.0f, L"{\"IcomState\":\"Off\",\"OutGain\":0.0}"},
  };
  for (const Row& row : rows) {
    // Dialog and 3 are expected by no row, so Off and 0 in the result must come from the reader.
    vcm::TappedAbonentState state{S::Dialog, 3.0f};
    EXPECT_TRUE(vcm::FromJson(state, Json(row.in)));
    EXPECT_EQ(state.icomState, row.state) << Utf8(row.in);
    EXPECT_EQ(state.outGain, row.gain) << Utf8(row.in);
    JSON::Value out;
    vcm::ToJson(state, out);
    EXPECT_EQ(Canonical(out), Canonical(row.out)) << Utf8(row.in);
  }
}

}  // namespace
