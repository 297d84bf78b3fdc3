// The Ambrelink control protocol: the factory's names, every message type
// read from JSON and written again, the readers' edge cases, and the device
// description built from a "dev_info".

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audiodevs/AmbrelinkDeviceInfo.h"
#include "json/JsonParser.h"
#include "json/transport/JsonMsgAsioDriver.h"

namespace {

using Network::AsioDriverJsonMsgFactory;
using Network::JsonMsg;

// A parse failure is only an EXPECT, so the value is returned all the same and the failure message
// carries the offending text.
JSON::Value ParseText(const std::wstring& text) {
  JSON::Value value;
  EXPECT_TRUE(JSON::Parse(text, value)) << text;
  return value;
}

// The message the connection would make of the text, or null when it drops
// it.
std::unique_ptr<JsonMsg> Read(const std::wstring& text) {
  // CreateFromJson hands back a raw pointer that the caller owns. The unique_ptr takes it at once,
  // so a dropped message simply shows up as an empty pointer.
  return std::unique_ptr<JsonMsg>(
      JsonMsg::CreateFromJson(ParseText(text), &AsioDriverJsonMsgFactory::GetInstance(), nullptr));
}

// Callers compare this text character by character. The body keys come out in alphabetical order
// whatever order they arrived in, so expected texts have to be written sorted too.
std::wstring Write(const JsonMsg& message) {
  JSON::Value out;
  const ErrInfo written = message.Serialize(out);
  EXPECT_TRUE(written.IsOk()) << written.ToString();
  return out.ToText();
}

// Gives null both for an empty message and for one of another type, so one ASSERT_TRUE covers
// both. The result is borrowed from the unique_ptr, which must stay alive while it is used.
template <class Message>
Message* As(const std::unique_ptr<JsonMsg>& message) {
  return dynamic_cast<Message*>(message.get());
}

TEST(AmbrelinkProtocol, TheFactoryMakesExactlyTheTwentyOneTypes) {
  // The vectors are compared whole, so the order of the names counts as well as the names. A new
  // message type has to be added here at the same position as in the factory.
  const std::vector<std::wstring> expected = {
      L"dev_find",    L"get_dev_info", L"dev_info",       L"get_state",  L"set_state",    L"state",
      L"get_inputs",  L"set_inputs",   L"inputs",         L"get_fm_freq", L"set_fm_freq", L"fm_freq",
      L"get_fm_quality", L"fm_quality", L"get_rds_data",  L"rds_data",   L"get_time",     L"cur_time",
      L"bypass",      L"get_bypass",   L"set_bypass"};
  EXPECT_EQ(AsioDriverJsonMsgFactory::GetTypeNames(), expected);
  for (const std::wstring& name : expected) {
    std::unique_ptr<JsonMsg> message(AsioDriverJsonMsgFactory::GetInstance().Create(name));
    ASSERT_TRUE(message) << name;
    EXPECT_EQ(message->type, name);
    // Zero is never the id of a freshly created message.
    EXPECT_NE(message->msgId, 0u);
  }
  // Names match exactly: another case, a trailing blank or an empty name gives null. "ack" and
  // "ping" are not made by this factory either.
  for (const wchar_t* other : {L"Dev_find", L"DEV_FIND", L"dev_find ", L"", L"ack", L"ping"})
    EXPECT_EQ(AsioDriverJsonMsgFactory::GetInstance().Create(other), nullptr) << other;
}

// Each row: what arrives, and what the message writes after reading it
// (empty: the message is dropped).
TEST(AmbrelinkProtocol, EveryTypeReadsAndWritesItsBody) {
  // Wrong input is treated in three ways. A value of the wrong kind is left out: "device_freq":"x"
  // vanishes, and so does the select "AES". A number outside its range drops the message:
  // 4294967296 is one more than 32 unsigned bits hold. The lists of plain numbers or texts end at
  // the first bad entry, so [100500,"x",98000] keeps only 100500 and the snr list [3,2147483648]
  // keeps only 3. Lists of inputs keep their length instead, since the position names the input: a
  // bad entry becomes {} or "".
  const struct {
    // The text as it arrives, with keys in no particular order.
    const wchar_t* in;
    // The exact text expected from Write, with missing lists written as [] where the type always
    // writes them, as "pilot" in "fm_quality".
    const wchar_t* out;
  } rows[] = {
      {LR"({"msg":"dev_find","msg_id":1})", LR"({"msg":"dev_find","msg_id":1})"},
      {LR"({"msg":"get_dev_info","msg_id":2})", LR"({"msg":"get_dev_info","msg_id":2})"},
      {LR"({"msg":"dev_info","msg_id":3,"unit_id":"KV-7","unit_type":"KV260","hardware":2,"firmware":3,"software":4,)"
       LR"("audio_protocol":5,"control_protocol":6,"rtp_port":70000,"inputs":2,"outputs":1})",
       LR"({"audio_protocol":5,"control_protocol":6,"firmware":3,"hardware":2,"inputs":2,"msg":"dev_info",)"
       LR"("msg_id":3,"outputs":1,"rtp_port":70000,"software":4,"unit_id":"KV-7","unit_type":"KV260"})"},
      {LR"({"msg":"get_state","msg_id":4})", LR"({"msg":"get_state","msg_id":4})"},
      {LR"({"msg":"set_state","msg_id":5,"device_freq":48000,"inputs":[{"select":"aes","gain":"+4dBu","freq":44100},)"
       LR"({"select":"AES","gain":"-10dBu"},7,{}]})",
       LR"({"device_freq":48000,"inputs":[{"freq":44100,"gain":"+4dBu","select":"aes"},{"gain":"-10dBu"},{},{}],)"
       LR"("msg":"set_state","msg_id":5})"},
      {LR"({"msg":"state","msg_id":6,"inputs":[{"select":"analog"}],"device_freq":"x"})",
       LR"({"inputs":[{"select":"analog"}],"msg":"state","msg_id":6})"},
      {LR"({"msg":"state","msg_id":7,"device_freq":4294967296})", L""},
      {LR"({"msg":"state","msg_id":7,"inputs":[{"freq":-1}]})", L""},
      {LR"({"msg":"get_inputs","msg_id":8})", LR"({"msg":"get_inputs","msg_id":8})"},
      {LR"({"msg":"set_inputs","msg_id":9,"inputs":["","off","10.0.0.5:30002",4]})",
       LR"({"inputs":["","off","10.0.0.5:30002",""],"msg":"set_inputs","msg_id":9})"},
      {LR"({"msg":"inputs","msg_id":10,"inputs":["10.0.0.6:30004","nonsense",null,"name.invalid:5",""]})",
       LR"({"inputs":["10.0.0.6:30004","","","",""],"msg":"inputs","msg_id":10})"},
      {LR"({"msg":"get_fm_freq","msg_id":11})", LR"({"msg":"get_fm_freq","msg_id":11})"},
      {LR"({"msg":"set_fm_freq","msg_id":12,"freq":[100500,"x",98000]})",
       LR"({"freq":[100500],"msg":"set_fm_freq","msg_id":12})"},
      {LR"({"msg":"fm_freq","msg_id":13})", LR"({"freq":[],"msg":"fm_freq","msg_id":13})"},
      {LR"({"msg":"get_fm_quality","msg_id":14})", LR"({"msg":"get_fm_quality","msg_id":14})"},
      {LR"({"msg":"fm_quality","msg_id":15,"rssi":[1,-2],"snr":[3,2147483648],"multipath":[5],"valid":[1,0]})",
       LR"({"msg":"fm_quality","msg_id":15,"multipath":[5],"pilot":[],"rssi":[1,-2],"snr":[3],"valid":[1,0]})"},
      {LR"({"msg":"get_rds_data","msg_id":16})", LR"({"msg":"get_rds_data","msg_id":16})"},
      {LR"({"msg":"rds_data","msg_id":17,"psrv":["RADIO 1",2,"x"],"text":["Now: news"]})",
       LR"({"msg":"rds_data","msg_id":17,"psrv":["RADIO 1"],"text":["Now: news"],"time":[]})"},
      {LR"({"msg":"get_time","msg_id":18})", LR"({"msg":"get_time","msg_id":18})"},
      {LR"({"msg":"cur_time","msg_id":19,"td":"2026/12/16 13:45:07.089","utc":"2026/12/16 12:45:07.089"})",
       // The JSON writer escapes the slashes.
       LR"({"msg":"cur_time","msg_id":19,"td":"2026\/12\/16 13:45:07.089","utc":"2026\/12\/16 12:45:07.089"})"},
      {LR"({"msg":"cur_time","msg_id":19,"td":"2026/12/16 13:45:07","utc":"2026/12/16 12:45:07.089"})", L""},
      {LR"({"msg":"bypass","msg_id":20,"bypass":"on"})", LR"({"bypass":"on","msg":"bypass","msg_id":20})"},
      {LR"({"msg":"bypass","msg_id":20,"bypass":"ON"})", LR"({"bypass":"off","msg":"bypass","msg_id":20})"},
      {LR"({"msg":"get_bypass","msg_id":21})", LR"({"msg":"get_bypass","msg_id":21})"},
      {LR"({"msg":"set_bypass","msg_id":22})", LR"({"bypass":"off","msg":"set_bypass","msg_id":22})"},
  };
  for (const auto& row : rows) {
    // Adds the row's input to each failure message below, as the rows have no names.
    SCOPED_TRACE(row.in);
    const std::unique_ptr<JsonMsg> message = Read(row.in);
    // A dropped message leaves nothing to write, so the row ends here.
    if (*row.out == L'\0') {
      EXPECT_FALSE(message);
      continue;
    }
    // Ends the whole test on failure, not just the row, because the next line dereferences the
    // message.
    ASSERT_TRUE(message);
    EXPECT_EQ(Write(*message), row.out);
  }
}

// Covers the three states of a destination: untouched is written as "", set without an address as
// "off", and set with an address as "address:port". Reading has to bring back the same three
// states.
TEST(AmbrelinkProtocol, InputDestinationsRoundTrip) {
  Network::JsonMsgSetInputs message;
  message.inputs.resize(3);
  message.inputs[1].isSet = true;
  message.inputs[2].isSet = true;
  ASSERT_TRUE(message.inputs[2].address.Set(L"10.0.0.5", 30002));
  // The text is kept in a variable because it is both searched and read back.
  const std::wstring text = Write(message);
  EXPECT_NE(text.find(LR"("inputs":["","off","10.0.0.5:30002"])"), std::wstring::npos) << text;
  const std::unique_ptr<JsonMsg> back = Read(text);
  ASSERT_TRUE(As<Network::JsonMsgSetInputs>(back));
  EXPECT_EQ(As<Network::JsonMsgSetInputs>(back)->inputs, message.inputs);
  // The reader takes over the id from the text instead of keeping one of its own.
  EXPECT_EQ(back->msgId, message.msgId);
}

TEST(AmbrelinkProtocol, NewMessagesAndTheirDefaults) {
  Network::JsonMsgSetState state;
  // Fields that were never set are not written at all. The id differs from message to message, so
  // the expected text is built from the object's own.
  EXPECT_EQ(Write(state), L"{\"msg\":\"set_state\",\"msg_id\":" + std::to_wstring(state.msgId) + L"}");
  state.inputs.resize(1);
  // An input without any field set still takes its place in the list, as an empty object.
  EXPECT_NE(Write(state).find(L"\"inputs\":[{}]"), std::wstring::npos);

  Network::JsonMsgDevInfo info;
  // The version fields start at 1, whereas the port starts at 0 until someone fills it in.
  EXPECT_EQ(info.hardware, 1u);
  EXPECT_EQ(info.controlProtocol, 1u);
  EXPECT_EQ(info.rtpPort, 0u);
  Network::JsonMsgSetBypass bypass;
  bypass.bypass = true;
  EXPECT_NE(Write(bypass).find(L"\"bypass\":\"on\""), std::wstring::npos);

  // A new "cur_time" carries the current times in the 23-character form.
  Network::JsonMsgCurTime now;
  // Parsing the text again undoes the writer's escaped slashes. Counted in the raw text, each "\/"
  // would add a character and the length would not be 23.
  const JSON::Value written = ParseText(Write(now));
  const std::wstring td = written.At(L"td").AsWString();
  // Must be an ASSERT, because the checks below index up to position 19.
  ASSERT_EQ(td.size(), 23u) << td;
  EXPECT_EQ(td[4], L'/');
  EXPECT_EQ(td[10], L' ');
  EXPECT_EQ(td[19], L'.');
  EXPECT_GE(now.utcTime.year, 2024);
}

// The length is checked before the content. A text of 19 or 24 characters, a missing one or a
// number fails the whole message, while 23 characters in an unknown form pass and are ignored.
TEST(AmbrelinkProtocol, CurTimeNeedsBothTimesAsWholeTexts) {
  const wchar_t* kText = L"Both time string parameters are mandatory for 'cur_time' message";
  const struct {
    const wchar_t* body;
    bool ok;
  } rows[] = {
      {LR"("td":"2026/12/16 13:45:07","utc":"2026/12/16 12:45:07.089")", false},
      {LR"("utc":"2026/12/16 12:45:07.089")", false},
      {LR"("td":5,"utc":"2026/12/16 12:45:07.089")", false},
      {LR"("td":"2026/12/16 13:45:07.089","utc":"2026/12/16 12:45:07.0890")", false},
      // The right length in another form keeps the time the message had.
      {LR"("td":"2026-12-16 13:45:07.089","utc":"2026/12/16 12:45:07.089")", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.body);
    Network::JsonMsgCurTime message;
    // A new message holds the current time, so the value to compare with has to be taken before
    // reading.
    const UnpackedValue before = message.localTime;
    // Calls Deserialize directly, because Read would turn the error into a null pointer and lose
    // its text.
    const ErrInfo result = message.Deserialize(ParseText(std::wstring(LR"({"msg":"cur_time","msg_id":1,)") + row.body + L"}"));
    if (!row.ok) {
      EXPECT_EQ(result.GetText(), kText);
      continue;
    }
    EXPECT_TRUE(result.IsOk());
    // The local time has dashes instead of slashes, so it is left alone, while the valid UTC time
    // beside it is still taken over.
    EXPECT_EQ(message.localTime, before);
    EXPECT_EQ(message.utcTime.hour, 12);
    EXPECT_EQ(message.utcTime.milliseconds, 89);
  }
}

TEST(AmbrelinkProtocol, DevInfoIsReadWholeOrDropped) {
  const std::wstring whole =
      LR"({"msg":"dev_info","msg_id":3,"unit_id":"U1","unit_type":"KV2","hardware":2,"firmware":3,"software":4,)"
      LR"("audio_protocol":5,"control_protocol":6,"rtp_port":70000,"inputs":2,"outputs":1})";
  // Kept in a named variable, since the pointers from As are only valid as long as it lives.
  const std::unique_ptr<JsonMsg> message = Read(whole);
  ASSERT_TRUE(As<Network::JsonMsgDevInfo>(message));
  Ambrelink::DeviceInfo info;
  Ambrelink::MakeDeviceInfo(info, *As<Network::JsonMsgDevInfo>(message));
  EXPECT_EQ(info.unitType, 2);
  EXPECT_EQ(info.unitId, L"U1");
  // The port is cut to 16 bits: 70000 - 65536 = 4464.
  EXPECT_EQ(info.rtpPort, 4464);
  EXPECT_EQ(info.hardware, 2);
  EXPECT_EQ(info.controlProtocol, 6);
  EXPECT_EQ(info.inputs, 2);
  EXPECT_EQ(info.outputs, 1);
  EXPECT_EQ(info.sampleRate, 48000);

  // Each row spoils one field of the whole text: one missing, one too large, one negative, and
  // three of the wrong JSON type. Any one of them is enough to drop the message.
  const struct {
    const wchar_t* from;
    const wchar_t* to;
  } broken[] = {
      {LR"(,"outputs":1)", L""},
      {L"70000", L"4294967296"},
      {L"70000", L"-1"},
      {L"70000", L"\"70000\""},
      {LR"("U1")", L"7"},
      {L"\"KV2\"", L"null"},
  };
  for (const auto& row : broken) {
    // Starts from a fresh copy, so that each text has exactly one fault.
    std::wstring text = whole;
    // The text to replace must occur in the whole message: otherwise find gives npos and replace
    // throws std::out_of_range.
    text.replace(text.find(row.from), std::wcslen(row.from), row.to);
    EXPECT_FALSE(Read(text)) << text;
  }

  // An unknown (or differently spelt) model is the KV140, without a fixed
  // rate.
  std::wstring lower = whole;
  lower.replace(lower.find(L"KV2"), 3, L"kv140");
  const std::unique_ptr<JsonMsg> kv140 = Read(lower);
  ASSERT_TRUE(kv140);
  // The structure still holds the KV2 values from above, so the zeros below also show that type
  // and rate are overwritten, not left over.
  Ambrelink::MakeDeviceInfo(info, *As<Network::JsonMsgDevInfo>(kv140));
  EXPECT_EQ(info.unitType, 0);
  EXPECT_EQ(info.sampleRate, 0);
}

TEST(AmbrelinkProtocol, ConnectionSettings) {
  const Network::JsonUdpConnectInfo control = Network::MakeAsioDriverConnectInfo(false);
  EXPECT_EQ(control.MaxDatagram, 1472u);
  EXPECT_EQ(control.AckTimeoutMs, 300u);
  EXPECT_EQ(control.Retries, 3u);
  EXPECT_EQ(control.SegmentSize, 1300u);
  EXPECT_FALSE(control.PingEnabled);
  EXPECT_EQ(control.PingPeriodMs, 1000u);
  EXPECT_FALSE(control.Broadcast);
  // Compares addresses: the settings must point at the one shared factory, not at a copy.
  EXPECT_EQ(control.Factory, &AsioDriverJsonMsgFactory::GetInstance());
  // The argument sets only the broadcast flag as far as this test looks; the other values are
  // checked for false alone.
  EXPECT_TRUE(Network::MakeAsioDriverConnectInfo(true).Broadcast);
}

}  // namespace
