// The emulator's records: what a file gives each field, what is written,
// equality, the created values and the RTP parameter check.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>
#include <set>

#include "EmuTestSupport.h"
#include "kv5xx/emu/core/EmuAudioConfig.h"
#include "kv5xx/emu/core/EmuButtonPressAlgorithm.h"
#include "kv5xx/emu/core/EmuConfig.h"
#include "kv5xx/emu/core/EmuNetConfig.h"
#include "kv5xx/emu/core/EmuUserConfig.h"
#include "kv5xx/emu/core/EmuWorkState.h"
#include "json/JsonParser.h"
#include "storage/RecordFieldTypes.h"
#include "storage/TypedValue.h"
#include "vastrel_common/json/DeviceTypeRules.h"

namespace {

using namespace Kv5xx;
using Vastrel::Core::DeviceType;
using EmuTest::ReadRecord;

// Wraps `valueJson` in a record under T's own type id and casts the result to T. A null pointer
// means the record could not be read as a T, which is how the array case below sees its refusal,
// so a caller has to test the pointer before using it.
template <class T>
std::shared_ptr<Storage::TypedValue<T>> Read(const std::string& valueJson) {
  return Storage::CastValue<T>(ReadRecord(Storage::TypedValue<T>::TypeIdText(), valueJson));
}

// The match covers the whole text: a `#` and exactly eight digits or capital hex letters.
// `#0012ABCD` passes, while `#1`, lower-case letters or a ninth digit fail.
bool IsUniqueTag(const std::wstring& id) {
  return std::regex_match(cmn::WideToUtf8(id), std::regex("^#[0-9A-F]{8}$"));
}

// Holds for a config whose identities were generated rather than read. A failed ASSERT returns
// from this helper only, so the caller's own checks after the call still run.
void ExpectFreshDefaultInfo(const EmuConfig& config) {
  ASSERT_EQ(config.DeviceInfo.size(), 17u);
  std::set<std::wstring> ids;
  for (DeviceType type : EmuDeviceInfoTypes()) {
    // Asserted before the lookup below, because `at` throws on a missing key and would end the
    // test with an exception instead of naming the type.
    ASSERT_EQ(config.DeviceInfo.count(type), 1u) << Vastrel::Core::DeviceTypeToStr(type);
    const EmuDeviceInfo& info = config.DeviceInfo.at(type);
    EXPECT_TRUE(IsUniqueTag(info.DeviceId)) << cmn::WideToUtf8(info.DeviceId);
    EXPECT_TRUE(info.DeviceName.empty());
    EXPECT_TRUE(info.AbonentName.empty());
    ids.insert(info.DeviceId);
  }
  // Equal ids collapse into one element of the set, so two entries that shared an id would leave
  // 16 here.
  EXPECT_EQ(ids.size(), 17u) << "every entry gets its own id";
  // The loop asks only for types in the list, so the absence of KV516 is checked by itself.
  EXPECT_EQ(config.DeviceInfo.count(DeviceType::KV516), 0u);
}

// What a file gives the fields: one row per edge case.
struct ReadRow {
  const char* name;
  // Runs as its own function, so a failed ASSERT inside ends that row alone and the rows after it
  // still run.
  std::function<void()> check;
};

// Feeds hand-written JSON through the readers and checks the values they fill in. These differ in
// places from both the file's text and the values of the MakeDefault functions, so a change to a
// reader's fallback shows here first.
TEST(EmuRecords, ReadersTakeTheMissingValuesAndRejectOnlyANonObjectDeviceInfo) {
  const ReadRow rows[] = {
      {"EmuConfig without DeviceInfo gets 17 fresh identities",
       [] {
         auto v = Read<EmuConfig>(R"({"DeviceType":"KV520"})");
         // Guards the dereferences below: an unreadable record gives null, and the row stops here
         // instead of crashing the test program.
         ASSERT_TRUE(v);
         ExpectFreshDefaultInfo(*v);
         EXPECT_EQ(v->DeviceType, DeviceType::KV520);
       }},
      {"EmuConfig with an empty DeviceInfo gets 17 fresh identities",
       [] {
         auto v = Read<EmuConfig>(R"({"DeviceInfo":{}})");
         ASSERT_TRUE(v);
         ExpectFreshDefaultInfo(*v);
         // A missing device type reads as None, whereas MakeDefaultEmuConfig gives KV522.
         EXPECT_EQ(v->DeviceType, DeviceType::None);
       }},
      {"EmuConfig with one DeviceInfo member keeps exactly it",
       [] {
         auto v = Read<EmuConfig>(R"({"DeviceInfo":{"KV520":{"DeviceId":"#1","DeviceName":"n","AbonentName":7}}})");
         ASSERT_TRUE(v);
         // The 17 identities are generated only for a missing or empty DeviceInfo. One member is
         // enough to switch that off, and the other 16 types then have no entry, so looking them
         // up with `at` would throw.
         ASSERT_EQ(v->DeviceInfo.size(), 1u);
         const EmuDeviceInfo& info = v->DeviceInfo.at(DeviceType::KV520);
         EXPECT_EQ(info.DeviceId, L"#1");
         EXPECT_EQ(info.DeviceName, L"n");
         EXPECT_EQ(info.AbonentName, L"") << "a mistyped text reads as empty";
       }},
      {"EmuConfig whose DeviceInfo is an array is not readable",
       [] { EXPECT_FALSE(Read<EmuConfig>(R"({"DeviceInfo":[]})")); }},
      {"EmuConfig: unknown names go under None, the name that sorts last wins",
       [] {
         auto v = Read<EmuConfig>(R"({"DeviceInfo":{"Bogus":{"DeviceId":"b"},"Other":{"DeviceId":"o"}}})");
         ASSERT_TRUE(v);
         // Both unknown names land on the single key None, so the later store replaces the earlier
         // one: Bogus puts in `b`, then Other overwrites it with `o`.
         ASSERT_EQ(v->DeviceInfo.size(), 1u);
         EXPECT_EQ(v->DeviceInfo.at(DeviceType::None).DeviceId, L"o");
       }},
      {"EmuConfig without Kv514Boards has no boards; a board without lists has empty lists",
       [] {
         auto v = Read<EmuConfig>(R"({})");
         ASSERT_TRUE(v);
         EXPECT_TRUE(v->Kv514Boards.empty());
         auto w = Read<EmuConfig>(R"({"Kv514Boards":[{"BoardType":"DECT"},{"BoardType":"Nope"},5,{}]})");
         ASSERT_TRUE(w);
         // The list holds DECT, Nope, 5 and an empty object. Reading stops at the 5, so the
         // readable empty object behind it is lost too and two boards remain, not three.
         ASSERT_EQ(w->Kv514Boards.size(), 2u) << "an element that is no object ends the list";
         EXPECT_EQ(w->Kv514Boards[0].BoardType, VastrelCommon::Kv514BoardType::DECT);
         EXPECT_TRUE(w->Kv514Boards[0].DectCtrlType.empty());
         EXPECT_TRUE(w->Kv514Boards[0].DectCtrlId.empty());
         EXPECT_TRUE(w->Kv514Boards[0].DectCtrlState.empty());
         // An unknown type name does not end the list as a non-object does: the board stays, with
         // type None.
         EXPECT_EQ(w->Kv514Boards[1].BoardType, VastrelCommon::Kv514BoardType::None);
       }},
      {"EmuConfig reads DistortRtpCfg and GPI",
       [] {
         auto v = Read<EmuConfig>(
             R"({"GPI":18446744073709551615,"DistortRtpCfg":{"On":true,"Period":100,"Drop":2,"Delay":40}})");
         ASSERT_TRUE(v);
         // The braces list On, Period, Drop and Delay in that order, so 2 is the drop and 40 the
         // delay.
         EXPECT_EQ(v->DistortRtpCfg, (Network::DistortRtpCfg{true, 100, 2, 40}));
         // The largest 64-bit value has more significant bits than a double can hold, so this
         // fails if the number passes through floating point on its way in.
         EXPECT_EQ(v->GPI, UINT64_MAX);
       }},
      {"EmuNetConfig: UdpPort 15356, RtpPort 0, RtpProtocolVersion always 5, LoginTimeoutMs 10000",
       [] {
         auto v = Read<EmuNetConfig>(R"({"RtpProtocolVersion":7,"Protocol":"RtpOverTcp","ServerAPort":-1})");
         ASSERT_TRUE(v);
         EXPECT_EQ(v->UdpPort, 15356u);
         EXPECT_EQ(v->RtpPort, 0u);
         // The file says 7 and the field still gets 5: the version in a file has no influence.
         EXPECT_EQ(v->RtpProtocolVersion, 5);
         EXPECT_EQ(v->Protocol, Vastrel::Core::StreamingProtocol::RtpOverTcp);
         EXPECT_EQ(v->ServerAPort, 0u) << "a negative port is mistyped";
         auto w = Read<EmuNetConfig>(R"({"Protocol":"Carrier pigeon"})");
         ASSERT_TRUE(w);
         // A protocol name outside the table does not make the record unreadable; it falls back to
         // UDP.
         EXPECT_EQ(w->Protocol, Vastrel::Core::StreamingProtocol::RtpOverUdp);
         EXPECT_FALSE(w->UseTls) << "plain TCP unless asked";
         EXPECT_EQ(w->TlsCaFile, L"");
         EXPECT_EQ(w->LoginTimeoutMs, 10000u) << "a record of an older build waits 10 s for the login's answer";
         auto x = Read<EmuNetConfig>(R"({"LoginTimeoutMs":0})");
         ASSERT_TRUE(x);
         // Zero is a value of its own and is kept apart from a missing member, which reads as
         // 10000 above.
         EXPECT_EQ(x->LoginTimeoutMs, 0u) << "no limit";
       }},
      {"EmuWorkState: NominalLevel 12, RtpAudioDataLengthMs 2, RtpStreamState true, format from Channels",
       [] {
         auto v = Read<EmuWorkState>(R"({"Channels":2,"RedundancyRole":"B"})");
         ASSERT_TRUE(v);
         // A missing level reads as the 12 of a constructed EmuWorkState, not as the 0 that
         // MakeDefaultEmuWorkState sets.
         EXPECT_EQ(v->NominalLevel, 12.0f);
         EXPECT_EQ(v->RtpAudioDataLengthMs, 2u);
         EXPECT_TRUE(v->RtpStreamState);
         // The file has no RtpAudioFormat, so the format is built from Channels: 2 gives two
         // channels at 16000. The second record below has no Channels either and gets one channel.
         EXPECT_EQ(v->RtpAudioFormat, media::AudioFormat(media::AudioCodecType::PCM16Fixed, 16000, 2));
         // The file's `B` is the text the writer gives role 1, yet the field stays 0, so a role
         // does not survive a restart through the file.
         EXPECT_EQ(v->RedundancyRole, 0) << "the role is never read";
         EXPECT_EQ(v->RtpIoSyncParams, Vastrel::Core::GetDefaultRtpIoSyncParams(DeviceType::KV522));
         EXPECT_EQ(v->SamplingRate, 16000u);
         auto w = Read<EmuWorkState>(R"({"led":[{"color":5},{"colour":1},{"color":7}],"RtpSyncProtocolVer":1})");
         ASSERT_TRUE(w);
         // The second lamp lacks a `color` member, so reading stops there: 5 is kept, and the
         // valid 7 behind it is dropped.
         EXPECT_EQ(w->led, std::vector<uint32_t>{5}) << "a lamp that cannot be read ends the list";
         EXPECT_EQ(w->RtpAudioFormat.GetNumChans(), 1u);
         EXPECT_EQ(w->RtpSyncProtocolVer, 1);
       }},
      {"EmuButtonPressAlgorithm: no list or a non-array list gives no steps",
       [] {
         auto v = Read<EmuButtonPressAlgorithm>(R"({})");
         ASSERT_TRUE(v);
         EXPECT_TRUE(v->EmuButtonPressSteps.empty());
         auto w = Read<EmuButtonPressAlgorithm>(R"({"EmuButtonPressSteps":{"JoystickId":1}})");
         ASSERT_TRUE(w);
         EXPECT_TRUE(w->EmuButtonPressSteps.empty());
       }},
      {"EmuButtonPressAlgorithm: missing texts read pressed and down, unknown texts clicked and up",
       [] {
         auto v = Read<EmuButtonPressAlgorithm>(
             R"({"EmuButtonPressSteps":[{"JoystickId":3,"TimeOut":500},)"
             R"({"BtnAction":"poked","BtnDirection":"sideways"},"x",{}]})");
         ASSERT_TRUE(v);
         // The steps are two objects, a text and an empty object. The text stops the reading, so
         // the empty object does not become a third step.
         ASSERT_EQ(v->EmuButtonPressSteps.size(), 2u) << "a step that is no object ends the list";
         EXPECT_EQ(v->EmuButtonPressSteps[0],
                   (EmuButtonPressStep{3, BtnDirection::down, BtnAction::pressed, 500}));
         // Here both texts are present but unknown, which gives other values than the missing ones
         // of the step before: clicked and up instead of pressed and down. The missing numbers
         // read as 0.
         EXPECT_EQ(v->EmuButtonPressSteps[1], (EmuButtonPressStep{0, BtnDirection::up, BtnAction::clicked, 0}));
       }},
      {"EmuUserConfig: an unknown language reads as English and is written as en",
       [] {
         auto v = Read<EmuUserConfig>(R"({"Language":"de","ColorScheme":2})");
         ASSERT_TRUE(v);
         EXPECT_EQ(v->Language, 0);
         EXPECT_EQ(v->ColorScheme, 2u);
         // The record keeps the language as a number, 0 for `en` and 1 for `ru`. The text `de` is
         // therefore not preserved, and the next write replaces it with `en`.
         EXPECT_EQ(EmuTest::WrittenValue(*v).At(L"Language").AsWString(), L"en");
         auto w = Read<EmuUserConfig>(R"({"Language":"ru"})");
         ASSERT_TRUE(w);
         EXPECT_EQ(w->Language, 1);
       }},
      {"EmuAudioConfig: queue sizes 0, engine WebRTC3, mode Sync, queue as constructed",
       [] {
         auto v = Read<EmuAudioConfig>(R"({"AudioProcEngine":"Turbo","AudioProcessorInfo":{"EchoDetector":{"Enabled":false}}})");
         ASSERT_TRUE(v);
         // Missing queue sizes read as 0, while MakeDefaultEmuAudioConfig gives the playback queue
         // 100 ms. The receive delays below likewise read as the constructed 30 and 15, not the
         // created 60 and 30.
         EXPECT_EQ(v->PlaybackQueueSizeMs, 0u);
         EXPECT_EQ(v->RecordQueueSizeMs, 0u);
         EXPECT_EQ(v->AudioProcEngine, Media::AudioProcessing::EngineType::WebRTC3);
         EXPECT_EQ(v->AudioProcMode, Media::AudioProcessing::ProcessorMode::Sync);
         EXPECT_EQ(v->RtpQueueParams.recvDelayMax, 30u);
         EXPECT_EQ(v->RtpQueueParams.recvDelay, 15u);
         EXPECT_FALSE(v->AudioProcessorInfo.echoDetector);
         // The file names only EchoDetector inside AudioProcessorInfo. A partial object changes
         // what it names and leaves the rest as constructed.
         EXPECT_TRUE(v->AudioProcessorInfo.echoCanceller) << "absent members keep their value";
       }},
  };
  for (const ReadRow& row : rows) {
    SCOPED_TRACE(row.name);
    row.check();
  }
}

// The written members of each record, and nothing else.
TEST(EmuRecords, WritersWriteEveryKeyOfTheirRecord) {
  struct Row {
    std::shared_ptr<Storage::ValueBase> value;
    std::set<std::wstring> keys;
  };
  auto config = std::make_shared<EmuConfigValue>(MakeDefaultEmuConfig());
  // Set to something other than its default, so that its absence from the expected keys shows the
  // writer leaves the member out whatever it holds.
  config->DistortRtpCfg = Network::DistortRtpCfg{true, 1, 2, 3};
  const Row rows[] = {
      {config, {L"DeviceInfo", L"DeviceType", L"Kv514Boards", L"GPI", L"DeviceClass"}},
      {std::make_shared<EmuNetConfigValue>(MakeDefaultEmuNetConfig()),
       {L"IpAddrMain", L"IpAddrReserve", L"ServerAIpAddrMain", L"ServerAIpAddrReserve", L"ServerBIpAddrMain",
        L"ServerBIpAddrReserve", L"RtpPort", L"ServerAPort", L"ServerBPort", L"DeviceFPIpAddr", L"DeviceFPPort",
        L"Protocol", L"RtpProtocolVersion", L"UdpPort", L"AutoSelfIpEnabled", L"UseTls", L"TlsCaFile",
        L"LoginTimeoutMs"}},
      {std::make_shared<EmuAudioConfigValue>(),
       {L"InputMuted", L"OutputMuted", L"PlaybackFiles", L"PlaybackQueueSizeMs", L"RecordQueueSizeMs",
        L"OutputAudioDevice", L"InputAudioDevice", L"AudioProcessorInfo", L"AudioProcEngine", L"AudioProcMode",
        L"RtpQueueParams", L"UseOwnRtpQueueParams", L"DisableAutoGainControl"}},
      {std::make_shared<EmuUserConfigValue>(), {L"Language", L"ColorScheme", L"AbonentLogin", L"ShowGpio"}},
      {std::make_shared<EmuWorkStateValue>(MakeDefaultEmuWorkState()),
       {L"Started", L"ConnectedToServer", L"AbonentId", L"OutputGain", L"InputGain", L"DeviceMode", L"InputSelect",
        L"NominalLevel", L"OverflowLevel", L"SilenceAudioThreshold", L"SilenceCountThreshold", L"RedundancyRole",
        L"ActiveServerIpAddr1", L"ActiveServerIpAddr2", L"ActiveServerRtpPort", L"ClientIpAddr1", L"ClientIpAddr2",
        L"ClientRtpPort", L"SamplingRate", L"ControlPort", L"led", L"GPO", L"TappedChannel", L"RtpAudioDataLengthMs",
        L"RtpIoSyncParams", L"RtpSyncProtocolVer", L"RtpStreamState", L"RtpAudioFormat", L"Enabled",
        L"AbonentEnabled"}},
      {std::make_shared<EmuButtonPressAlgorithmValue>(), {L"EmuButtonPressSteps"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(cmn::WideToUtf8(row.value->GetTypeId()));
    const std::vector<std::wstring> names = EmuTest::MemberNames(EmuTest::WrittenValue(*row.value));
    // Comparing sets makes a missing key and an additional key fail alike, while the order of the
    // members in the text does not matter.
    EXPECT_EQ(std::set<std::wstring>(names.begin(), names.end()), row.keys);
  }

  const JSON::Value written = EmuTest::WrittenValue(*config);
  EXPECT_EQ(written.At(L"DeviceClass").AsWString(), L"Emulator");
  EXPECT_EQ(written.At(L"DeviceType").AsWString(), L"KV522");
  EXPECT_EQ(written.At(L"Kv514Boards").Size(), 4u);
  // The message set's names of the DECT controller types.
  EXPECT_EQ(written.At(L"Kv514Boards").At(0).At(L"DectCtrlType").At(0).AsWString(), L"KV516");

  EmuWorkState state = MakeDefaultEmuWorkState();
  state.RedundancyRole = 1;
  const JSON::Value stateJson = EmuTest::WrittenValue(EmuWorkStateValue(state));
  // Roles are numbers in memory and letters in the file: 1 is written as `B`.
  EXPECT_EQ(stateJson.At(L"RedundancyRole").AsWString(), L"B");
  EXPECT_EQ(stateJson.At(L"led").Size(), 3u);
  EXPECT_EQ(stateJson.At(L"led").At(0).At(L"color").AsUInt32(), 0u);

  EmuButtonPressAlgorithm script;
  // 9 lies outside both name tables. The writer gives an empty text for such a value and still
  // writes the member, so the step keeps its full set of keys.
  script.EmuButtonPressSteps.push_back({1, static_cast<BtnDirection>(9), static_cast<BtnAction>(9), 5});
  const JSON::Value scriptJson = EmuTest::WrittenValue(EmuButtonPressAlgorithmValue(script));
  EXPECT_EQ(scriptJson.At(L"EmuButtonPressSteps").At(0).At(L"BtnDirection").AsWString(), L"");
  EXPECT_EQ(scriptJson.At(L"EmuButtonPressSteps").At(0).At(L"BtnAction").AsWString(), L"");
}

// A record written and read back is equal to itself, except for what is
// written only (DeviceClass, RtpProtocolVersion, RedundancyRole) or read only
// (DistortRtpCfg).
TEST(EmuRecords, WrittenRecordsReadBackEqual) {
  // Goes through the text form, so number formatting and character encoding are tested along with
  // the members. The result has the base type, and a failed cast or read shows as null at the
  // ASSERT after each call.
  auto roundTrip = [](const Storage::ValueBase& value) {
    return Storage::ReadValueFromText(Storage::WriteValueToText(value));
  };
  EmuConfig config = MakeDefaultEmuConfig();
  config.DistortRtpCfg = Network::DistortRtpCfg{true, 100, 2, 40};
  // Sets the highest and the lowest bit. A signed conversion would trip over the first, and a
  // double would round the second away.
  config.GPI = 0x8000000000000001ull;
  config.Kv514Boards[1].DectCtrlState[2] = true;
  config.Kv514Boards[1].DectCtrlType[3] = VastrelCommon::DectCtrlType::KV516N2;
  auto configBack = Storage::CastValue<EmuConfig>(roundTrip(EmuConfigValue(config)));
  ASSERT_TRUE(configBack);
  EmuConfig expected = config;
  // The writer leaves this member out, so the reader can only give a default. The expectation is
  // reset to match; comparing with `config` itself would fail.
  expected.DistortRtpCfg = Network::DistortRtpCfg();
  EXPECT_TRUE(configBack->Record() == expected);

  EmuNetConfig net = MakeDefaultEmuNetConfig();
  // The fields changed here move away from their created values, since a field that is not written
  // but happens to read back as its default would otherwise go unnoticed.
  net.AutoSelfIpEnabled = true;
  net.UseTls = true;
  net.TlsCaFile = L"/etc/emu/ca.pem";
  net.LoginTimeoutMs = 2500;
  auto netBack = Storage::CastValue<EmuNetConfig>(roundTrip(EmuNetConfigValue(net)));
  ASSERT_TRUE(netBack);
  // Equality also depends on the created RtpProtocolVersion being 5, because the reader puts 5
  // there regardless of the text.
  EXPECT_TRUE(netBack->Record() == net);

  EmuAudioConfig audio = MakeDefaultEmuAudioConfig();
  // The second name holds a character outside ASCII, so the conversion to text and back is covered
  // as well.
  audio.PlaybackFiles = {L"/a.wav", L"b \u00e9.wav"};
  audio.AudioProcMode = Media::AudioProcessing::ProcessorMode::Async;
  auto audioBack = Storage::CastValue<EmuAudioConfig>(roundTrip(EmuAudioConfigValue(audio)));
  ASSERT_TRUE(audioBack);
  // The processor's stream formats are not part of its JSON form.
  EmuAudioConfig audioExpected = audio;
  // These three read back as default formats, whereas the created config has at least a
  // one-channel capture format. Without the resets the comparison would fail on them.
  audioExpected.AudioProcessorInfo.captureFormat = media::AudioFormat();
  audioExpected.AudioProcessorInfo.renderFormat = media::AudioFormat();
  audioExpected.AudioProcessorInfo.outputFormat = media::AudioFormat();
  EXPECT_TRUE(audioBack->Record() == audioExpected);

  // RedundancyRole is left as created. A role of 1 would be written as `B`, read back as 0 and
  // break the equality below.
  EmuWorkState state = MakeDefaultEmuWorkState();
  state.NominalLevel = 4.5f;
  state.GPO = UINT64_MAX;
  state.RtpSyncProtocolVer = 1;
  auto stateBack = Storage::CastValue<EmuWorkState>(roundTrip(EmuWorkStateValue(state)));
  ASSERT_TRUE(stateBack);
  EXPECT_TRUE(stateBack->Record() == state);

  EmuButtonPressAlgorithm script;
  // The time-out of -1 has to survive too, so the field is read as a signed number.
  script.EmuButtonPressSteps = {{1, BtnDirection::left, BtnAction::released, 100},
                                {2, BtnDirection::center, BtnAction::clicked, -1}};
  auto scriptBack = Storage::CastValue<EmuButtonPressAlgorithm>(roundTrip(EmuButtonPressAlgorithmValue(script)));
  ASSERT_TRUE(scriptBack);
  EXPECT_TRUE(scriptBack->Record() == script);
}

// An edit of a stored record: taken whole as the program wrote it; refused,
// naming the field and the value, where a field cannot hold what it is
// given (a number out of its range, a name outside its table, a list with
// an element it does not hold), which its reader would turn into the
// field's default.
TEST(EmuRecords, AnEditOfWhatAFieldCannotHoldIsRefused) {
  EmuConfig config = MakeDefaultEmuConfig();
  config.Kv514Boards[1].DectCtrlType[3] = VastrelCommon::DectCtrlType::KV516N2;
  config.Kv514Boards[2].DectCtrlId = {L"a", L"b"};
  EmuAudioConfig audio = MakeDefaultEmuAudioConfig();
  audio.PlaybackFiles = {L"/a.wav", L"b.wav"};
  EmuWorkState state = MakeDefaultEmuWorkState();
  // Neither 4.3 nor 0.1 has an exact binary form. The written decimal must still lead back to the
  // same float, or the check would refuse a record the program wrote itself.
  state.NominalLevel = 4.3f;
  state.OutputGain = 0.1f;
  EmuButtonPressAlgorithm script;
  script.EmuButtonPressSteps = {{1, BtnDirection::left, BtnAction::released, 100}};
  // The rows below pick a record by its position here: 0 config, 1 net, 2 audio, 3 user, 4 work
  // state, 5 button script. Inserting a record in the middle shifts them.
  const std::vector<std::shared_ptr<Storage::ValueBase>> stored = {
      std::make_shared<EmuConfigValue>(config),
      std::make_shared<EmuNetConfigValue>(MakeDefaultEmuNetConfig()),
      std::make_shared<EmuAudioConfigValue>(audio),
      std::make_shared<EmuUserConfigValue>(),
      std::make_shared<EmuWorkStateValue>(state),
      std::make_shared<EmuButtonPressAlgorithmValue>(script),
  };
  auto recordOf = [](const Storage::ValueBase& value) {
    JSON::Value record;
    Storage::WriteValueToJson(value, record);
    return record;
  };
  // Reads the edited record and compares it with what the reader made of it; an empty text means
  // the edit is taken. An unreadable record gives `no value`, which matches neither the empty text
  // nor a message that starts with `field`, so both kinds of row fail on it.
  auto refusal = [](const JSON::Value& record) {
    const std::shared_ptr<Storage::ValueBase> read = Storage::ReadValueFromJson(record);
    return read ? Storage::FindRefusedFieldOfRecord(record, *read) : std::wstring(L"no value");
  };
  // The unedited records come first: if one of them were refused, a refusal in the rows below
  // would prove nothing about the edit.
  for (const auto& value : stored) {
    SCOPED_TRACE(cmn::WideToUtf8(value->GetTypeId()));
    EXPECT_EQ(refusal(recordOf(*value)), L"");
  }

  auto json = [](const char* text) {
    JSON::Value parsed;
    EXPECT_TRUE(JSON::ParseUtf8(text, parsed)) << text;
    return parsed;
  };
  struct Row {
    size_t record;  // in `stored`
    // Returns a reference into the record, so that assigning to it edits the record in place. The
    // lambdas below spell out `JSON::Value&` for this reason; without it they would return a copy.
    std::function<JSON::Value&(JSON::Value& value)> member;
    const char* given;
    const wchar_t* refusal;  // null: taken
  };
  // Three kinds of refusal occur. A list can stop early: with 5 as the first of 4 boards, 0 are
  // read. A number can be out of range: 4294967296 is one more than 32 bits hold and reads as 0. A
  // name can be missing from its table. Rows with a null refusal make sure that ordinary edits
  // still pass.
  const Row rows[] = {
      {0, [](JSON::Value& v) -> JSON::Value& { return v.Item(L"Kv514Boards").Element(0); }, "5",
       L"field \"Kv514Boards\" has 4 elements, of which it reads 0: [5,{"},
      {0, [](JSON::Value& v) -> JSON::Value& { return v.Item(L"Kv514Boards").Element(0).Item(L"DectCtrlType").Element(0); },
       "\"KV999\"", L"field \"Kv514Boards[0].DectCtrlType[0]\" is \"KV999\", not one of its names (it reads as \"KV516\")"},
      {0, [](JSON::Value& v) -> JSON::Value& { return v.Item(L"DeviceType"); }, "\"KV999\"",
       L"field \"DeviceType\" is \"KV999\", not one of its names"},
      {1, [](JSON::Value& v) -> JSON::Value& { return v.Item(L"ServerAPort"); }, "-5",
       L"field \"ServerAPort\" is -5, which it cannot hold (it reads as 0)"},
      {1, [](JSON::Value& v) -> JSON::Value& { return v.Item(L"RtpPort"); }, "4294967296",
       L"field \"RtpPort\" is 4294967296, which it cannot hold (it reads as 0)"},
      {1, [](JSON::Value& v) -> JSON::Value& { return v.Item(L"Protocol"); }, "\"RtpOverFoo\"",
       L"field \"Protocol\" is \"RtpOverFoo\", not one of its names (it reads as \"RtpOverUdp\")"},
      {1, [](JSON::Value& v) -> JSON::Value& { return v.Item(L"ServerAPort"); }, "15000", nullptr},
      {2, [](JSON::Value& v) -> JSON::Value& { return v.Item(L"PlaybackFiles"); }, "[1,2]",
       L"field \"PlaybackFiles\" has 2 elements, of which it reads 0: [1,2]"},
      {2, [](JSON::Value& v) -> JSON::Value& { return v.Item(L"RtpQueueParams").Item(L"RecvDelay"); }, "-30",
       L"field \"RtpQueueParams.RecvDelay\" is -30, which it cannot hold"},
      {2, [](JSON::Value& v) -> JSON::Value& { return v.Item(L"PlaybackFiles"); }, "[\"/c.wav\"]", nullptr},
      {3, [](JSON::Value& v) -> JSON::Value& { return v.Item(L"Language"); }, "\"de\"",
       L"field \"Language\" is \"de\", not one of its names (it reads as \"en\")"},
      {3, [](JSON::Value& v) -> JSON::Value& { return v.Item(L"ColorScheme"); }, "-1",
       L"field \"ColorScheme\" is -1, which it cannot hold (it reads as 0)"},
      {3, [](JSON::Value& v) -> JSON::Value& { return v.Item(L"ColorScheme"); }, "4294967296",
       L"field \"ColorScheme\" is 4294967296, which it cannot hold (it reads as 0)"},
      {4, [](JSON::Value& v) -> JSON::Value& { return v.Item(L"InputGain"); }, "0.3", nullptr},
      {5, [](JSON::Value& v) -> JSON::Value& { return v.Item(L"EmuButtonPressSteps").Element(0).Item(L"BtnAction"); },
       "\"tapped\"", L"field \"EmuButtonPressSteps[0].BtnAction\" is \"tapped\", not one of its names"},
  };
  for (const Row& row : rows) {
    // Built anew for each row, so an edit does not carry over into the next one.
    JSON::Value record = recordOf(*stored[row.record]);
    // The fields sit under `value` in the record, beside the type id, so the rows' paths start
    // from there.
    JSON::Value& member = row.member(record.Item(L"value"));
    member = json(row.given);
    SCOPED_TRACE(cmn::WideToUtf8(record.ToText()));
    const std::wstring found = refusal(record);
    if (row.refusal) {
      // Position 0 means the message begins with the expected text. Rows may therefore stop early,
      // as the first one does in the middle of the quoted list.
      EXPECT_EQ(found.find(row.refusal), 0u) << cmn::WideToUtf8(found);
    } else {
      EXPECT_EQ(found, L"");
    }
  }
}

// The other records the emulator's storage may hold: an edit of one as
// written is taken.
TEST(EmuRecords, AnEditOfAnyStoredRecordAsWrittenIsTaken) {
  for (const wchar_t* typeId :
       {L"BaseBrainConfig", L"NetworkState", L"ClientRtpParams", L"VtlConnectionInfo", L"DeviceVersion",
        L"ServerRedundancyConfig", L"ServerOperationState", L"AudioDevice", L"ClientRedundancyState"}) {
    SCOPED_TRACE(cmn::WideToUtf8(typeId));
    const std::shared_ptr<Storage::ValueBase> value = Storage::CreateValue(typeId);
    // Creation goes by type name, so this also requires that the type is known to the storage in
    // this program. The ASSERT ends the whole test, and the types after the failing one are not
    // tried.
    ASSERT_NE(value, nullptr);
    JSON::Value record;
    Storage::WriteValueToJson(*value, record);
    const std::shared_ptr<Storage::ValueBase> read = Storage::ReadValueFromJson(record);
    ASSERT_NE(read, nullptr);
    // The created values must pass their own reader's limits; a default outside them would make an
    // untouched record impossible to save from an editor.
    EXPECT_EQ(Storage::FindRefusedFieldOfRecord(record, *read), L"");
  }
}

TEST(EmuRecords, EveryFieldTakesPartInEquality) {
  const EmuConfig config = MakeDefaultEmuConfig();
  // Each entry makes one small change, some of them deep inside nested records and lists, so a
  // comparison that skips a level is caught. A new field of the record needs an entry here.
  const std::function<void(EmuConfig&)> configChanges[] = {
      [](EmuConfig& c) { c.DeviceInfo.begin()->second.AbonentName = L"x"; },
      [](EmuConfig& c) { c.DeviceType = DeviceType::KV514; },
      [](EmuConfig& c) { c.Kv514Boards[0].DectCtrlState[0] = true; },
      [](EmuConfig& c) { c.Kv514Boards.pop_back(); },
      [](EmuConfig& c) { c.GPI = 1; },
      [](EmuConfig& c) { c.DistortRtpCfg.Delay = 1; },
      [](EmuConfig& c) { c.DeviceClass = VastrelCommon::Ui::Kv5xxDeviceClass::Hardware; },
  };
  for (size_t i = 0; i < std::size(configChanges); ++i) {
    // Starts from a fresh copy, so the inequality rests on this one change and not on those before
    // it.
    EmuConfig changed = config;
    configChanges[i](changed);
    EXPECT_TRUE(changed != config) << "EmuConfig change " << i;
  }

  const EmuNetConfig net = MakeDefaultEmuNetConfig();
  EmuNetConfig netChanged = net;
  netChanged.RtpProtocolVersion = 4;
  EXPECT_TRUE(netChanged != net);

  const EmuWorkState state = MakeDefaultEmuWorkState();
  const std::function<void(EmuWorkState&)> stateChanges[] = {
      [](EmuWorkState& s) { s.RedundancyRole = 1; },
      [](EmuWorkState& s) { s.led[2] = 1; },
      [](EmuWorkState& s) { s.RtpAudioFormat.SetNumChans(2); },
      [](EmuWorkState& s) { s.RtpIoSyncParams.resamplerType = Network::ResamplerType::Soxr; },
      [](EmuWorkState& s) { s.InputGain = -0.5f; },
  };
  for (size_t i = 0; i < std::size(stateChanges); ++i) {
    EmuWorkState changed = state;
    stateChanges[i](changed);
    EXPECT_TRUE(changed != state) << "EmuWorkState change " << i;
  }
  EmuWorkState withNan = state;
  withNan.OutputGain = std::nanf("");
  // Follows from the float rule that NaN equals nothing, itself included. Code that compares two
  // states to detect a change would find one every time while a gain is NaN.
  EXPECT_FALSE(withNan == withNan) << "NaN values are unequal";

  EmuAudioConfig audio;
  EmuAudioConfig audioChanged = audio;
  audioChanged.InputAudioDevice.name = L"hw:1";
  EXPECT_TRUE(audioChanged != audio);
  // Undoes the device name first; otherwise the next check would pass because of it, even if
  // noiseSuppression were left out of the comparison.
  audioChanged = audio;
  audioChanged.AudioProcessorInfo.noiseSuppression = true;
  EXPECT_TRUE(audioChanged != audio);

  EmuUserConfig user;
  EmuUserConfig userChanged = user;
  userChanged.AbonentLogin = L"op";
  EXPECT_TRUE(userChanged != user);
}

// Keeps the MakeDefault values apart from those of a plain constructor. The readers fall back on
// constructor values in several places, so moving a value from one to the other changes what old
// files read as.
TEST(EmuRecords, CreatedValues) {
  const EmuConfig config = MakeDefaultEmuConfig();
  ExpectFreshDefaultInfo(config);
  EXPECT_EQ(config.DeviceType, DeviceType::KV522);
  EXPECT_EQ(config.Kv514Boards.size(), 4u);
  EXPECT_EQ(config.DeviceClass, VastrelCommon::Ui::Kv5xxDeviceClass::Emulator);

  const EmuAudioConfig audio = MakeDefaultEmuAudioConfig();
  EXPECT_EQ(audio.AudioProcEngine, Media::AudioProcessing::EngineType::WebRTC3);
  EXPECT_EQ(audio.AudioProcMode, Media::AudioProcessing::ProcessorMode::Sync);
  EXPECT_EQ(audio.AudioProcessorInfo.captureFormat.GetNumChans(), 1u);
  EXPECT_TRUE(audio.AudioProcessorInfo.echoCanceller);
  EXPECT_FALSE(audio.AudioProcessorInfo.echoDetector);
  EXPECT_TRUE(audio.AudioProcessorInfo.silenceDetector);
  // Twice the constructed values: a record read without queue parameters gets 30 and 15, a created
  // one gets 60 and 30.
  EXPECT_EQ(audio.RtpQueueParams.recvDelayMax, 60u);
  EXPECT_EQ(audio.RtpQueueParams.recvDelay, 30u);
  EXPECT_EQ(audio.PlaybackQueueSizeMs, 100u);

  const EmuWorkState state = MakeDefaultEmuWorkState();
  EXPECT_EQ(state.NominalLevel, 0.0f);
  EXPECT_EQ(state.led, std::vector<uint32_t>(3, 0));
  EXPECT_EQ(state.ActiveServerIpAddr1, L"127.0.0.1");
  EXPECT_EQ(state.ActiveServerRtpPort, 15351u);
  EXPECT_EQ(state.ClientRtpPort, 13699u);
  EXPECT_EQ(state.RtpIoSyncParams, (Network::RtpIoSyncParams{Network::SyncScheme::NoSync, Network::ResamplerType::None}));
  EXPECT_EQ(state.RtpSyncProtocolVer, 1);
  EXPECT_EQ(state.RtpAudioDataLengthMs, 10u);
  // The constructed state resamples with Bez6 and has level 12, while the created one checked
  // above has no resampler and level 0.
  EXPECT_EQ(EmuWorkState().RtpIoSyncParams.resamplerType, Network::ResamplerType::Bez6);
  EXPECT_EQ(EmuWorkState().NominalLevel, 12.0f);

  const EmuNetConfig net = MakeDefaultEmuNetConfig();
  EXPECT_EQ(net.ServerBIpAddrMain, L"127.0.0.2");
  EXPECT_EQ(net.DeviceFPPort, 9070u);
  // The constructor leaves the address empty; the loopback addresses come from
  // MakeDefaultEmuNetConfig alone.
  EXPECT_EQ(EmuNetConfig().IpAddrMain, L"");
}

// ValidateRtpParams returns a bit mask of what it found, 0 for nothing, and repairs the queue
// parameters in place. The cases therefore check both the mask and the record afterwards.
TEST(EmuRecords, ValidateRtpParams) {
  constexpr uint32_t kDesktop = 3;  // packets of 10 to 20 ms, queue up to 9999 ms
  EmuAudioConfig valid;
  valid.RtpQueueParams.recvDelayMax = 60;
  valid.RtpQueueParams.recvDelay = 30;
  const EmuAudioConfig before = valid;
  EXPECT_EQ(valid.ValidateRtpParams(kDesktop, 10), 0u);
  // With a 10 ms packet, a delay of 30 and a maximum of 60, nothing is wrong, and the call must
  // not touch the record.
  EXPECT_TRUE(valid == before);

  EmuAudioConfig shortDelay = before;
  // A 5 ms delay cannot hold one 10 ms packet.
  shortDelay.RtpQueueParams.recvDelay = 5;
  shortDelay.RtpQueueParams.stretchBufferParams.args = L"keep";
  EXPECT_EQ(shortDelay.ValidateRtpParams(kDesktop, 10), uint32_t(VastrelCommon::RtpParamsValidation::RecvDelayLessThanPacket));
  EXPECT_TRUE(shortDelay.UseOwnRtpQueueParams);
  // The repair does not merely raise 5 to the packet's 10: it puts in 50 with a maximum of 100 and
  // sets UseOwnRtpQueueParams. The stretch buffer's arguments stay as they were.
  EXPECT_EQ(shortDelay.RtpQueueParams.recvDelay, 50u);
  EXPECT_EQ(shortDelay.RtpQueueParams.recvDelayMax, 100u);
  EXPECT_EQ(shortDelay.RtpQueueParams.stretchBufferParams.args, L"keep");

  // A packet below the minimum is clamped before the queue is checked
  // against it.
  EmuAudioConfig shortPacket = before;
  // 8 ms would be enough for the 5 ms packet as given, but that packet is raised to the minimum of
  // 10 first, and 8 is below 10. Both bits are therefore set; checking in the other order would
  // report only the packet.
  shortPacket.RtpQueueParams.recvDelay = 8;
  EXPECT_EQ(shortPacket.ValidateRtpParams(kDesktop, 5),
            uint32_t(VastrelCommon::RtpParamsValidation::PacketLessThanMinimal |
                     VastrelCommon::RtpParamsValidation::RecvDelayLessThanPacket));
  EXPECT_EQ(shortPacket.RtpQueueParams.recvDelay, 50u);

  EmuAudioConfig lengthOnly = before;
  // 25 ms exceeds the maximum of 20, but the delay of 30 is still no shorter than the packet, so
  // only the packet's bit is set and no repair of the queue follows.
  EXPECT_EQ(lengthOnly.ValidateRtpParams(kDesktop, 25), uint32_t(VastrelCommon::RtpParamsValidation::PacketMoreThanMaximal));
  EXPECT_FALSE(lengthOnly.UseOwnRtpQueueParams) << "a queue that fits is left alone";
}

}  // namespace
