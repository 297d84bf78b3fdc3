/*
 * Turns the messages of the audio units' control protocol into JSON values and back, and makes a
 * default message for a type name. A body reader or writer runs the base's envelope step first and
 * touches its own keys only when that succeeded. For a received message, AsioDriverJsonMsgFactory
 * looks the name up in one fixed table and makes the object whose Deserialize then takes the body.
 * The helpers at the top hold the rules that several bodies share for lists, codes and addresses.
 * MakeAsioDriverConnectInfo passes the shared factory to a connection together with the protocol's
 * settings.
 */
#include "json/transport/JsonMsgAsioDriver.h"

#include <arpa/inet.h>

#include <functional>
#include <limits>
#include <memory>
#include <utility>

#include "core/TextConv.h"

namespace Network {

namespace {

// A signed 32-bit number, or nothing for any other value.
bool ReadInt32(const JSON::Value& value, int32_t& out) {
  if (!value.IsInteger() || value.IsUnsignedInteger()) return false;
  const int64_t number = value.AsInt64();
  // The range is tested on the 64-bit number, before the cast: -2147483649 is refused here, where
  // narrowing it first would give 2147483647.
  if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max()) return false;
  out = int32_t(number);
  return true;
}

// The numbers of an optional array, up to the first element that is not a
// signed 32-bit number.
std::vector<int32_t> ReadInt32List(const JSON::Value& source, const wchar_t* key) {
  std::vector<int32_t> list;
  const JSON::Value* array = source.FindItem(key);
  if (array == nullptr || !array->IsArray()) return list;
  for (const JSON::Value& element : array->GetElements()) {
    // Left without a value on purpose: ReadInt32 writes it only when it returns true, and the loop
    // ends otherwise.
    int32_t number;
    // Stops instead of skipping, so that an index in the list is still the index in the array.
    // [-60, "x", -70] gives one number, -60; skipping would move -70 to index 1.
    if (!ReadInt32(element, number)) break;
    list.push_back(number);
  }
  return list;
}

// The texts of an optional array, up to the first element that is not a
// string.
std::vector<std::wstring> ReadTextList(const JSON::Value& source, const wchar_t* key) {
  std::vector<std::wstring> list;
  const JSON::Value* array = source.FindItem(key);
  if (array == nullptr || !array->IsArray()) return list;
  for (const JSON::Value& element : array->GetElements()) {
    // Ends the list for the same reason as in ReadInt32List: texts after a bad element would
    // otherwise move to a lower index.
    if (!element.IsString()) break;
    list.push_back(element.AsWString());
  }
  return list;
}

// Writes the key even for an empty list, as an empty array. The state and input messages differ:
// they leave their "inputs" key out when there is nothing to list.
void WriteInt32List(JSON::Value& target, const wchar_t* key, const std::vector<int32_t>& list) {
  JSON::Value& array = target.Item(key);
  array.MakeArray();
  // SetInt32 hands back the temporary it was called on, which lives until the end of the full
  // expression, so Append can still move from it.
  for (int32_t number : list) array.Append(std::move(JSON::Value().SetInt32(number)));
}

void WriteTextList(JSON::Value& target, const wchar_t* key, const std::vector<std::wstring>& list) {
  JSON::Value& array = target.Item(key);
  array.MakeArray();
  for (const std::wstring& text : list) array.Append(std::move(JSON::Value().SetString(text)));
}

// An optional unsigned 32-bit number: taken when the value is an integer,
// and then it must fit (throws otherwise, failing the read).
void ReadOptionalUInt32(const JSON::Value& object, const wchar_t* key, uint32_t& out) {
  const JSON::Value* value = object.FindItem(key);
  if (value != nullptr && value->IsInteger()) out = value->AsUInt32();
}

// The wire text of a select code, or null for kSelectNone and unknown codes; the writer then
// leaves the key out. The texts must stay equal to those JsonMsgStateBase::Deserialize passes to
// TextCode.
const wchar_t* SelectText(uint32_t select) {
  switch (select) {
    case DeviceInputState::kSelectDigital:
      return L"aes";
    case DeviceInputState::kSelectAnalog:
      return L"analog";
    default:
      return nullptr;
  }
}

// Works as SelectText does: null means the "gain" key is not written.
const wchar_t* GainText(uint32_t gain) {
  switch (gain) {
    case DeviceInputState::kGainMinus10dBu:
      return L"-10dBu";
    case DeviceInputState::kGainPlus4dBu:
      return L"+4dBu";
    default:
      return nullptr;
  }
}

// The reverse of SelectText and GainText. It returns the position of the matching text, so callers
// must pass the texts in the order of the constants: "aes" is 1 (kSelectDigital) and "analog" is 2
// (kSelectAnalog). A missing key, another kind or an unknown text gives 0, the "none" code, and
// does not fail the message.
uint32_t TextCode(const JSON::Value* value, const wchar_t* first, const wchar_t* second) {
  if (value == nullptr || !value->IsString()) return 0;
  if (value->AsWString() == first) return 1;
  if (value->AsWString() == second) return 2;
  return 0;
}

// "a.b.c.d:port" into `address`. Only a dotted IPv4 address is taken: a
// host name from a unit is not looked up (that would block the receiving
// thread on a lookup the unit chose).
bool ReadAddress(const std::wstring& text, SockAddr& address) {
  // Cleared first, so that every refusal below leaves a cleared address and a caller may ignore
  // the result.
  address.Clear();
  const size_t colon = text.find(L':');
  if (colon == std::wstring::npos) return false;
  const std::string host = cmn::WideToUtf8(text.substr(0, colon));
  in_addr numeric{};
  // Serves as a check only; `numeric` is not used further. It has to come before SetFromString,
  // which gets the whole text including the port.
  if (inet_pton(AF_INET, host.c_str(), &numeric) != 1) return false;
  if (!address.SetFromString(text)) {
    address.Clear();
    return false;
  }
  return true;
}

// Gives the form "YYYY/MM/DD hh:mm:ss.mmm": 10 characters, a space and 12 more, 23 in all.
// JsonMsgCurTime::Deserialize accepts only that length and parses with the same separators, so a
// change here needs one there.
std::wstring TimeText(const UnpackedValue& time) {
  wchar_t buffer[UnpackedValue::kTextBufferSize];
  time.FormatDateTime(buffer, L'/', L':', L' ');
  return buffer;
}

// One row of the factory table. `name` is not copied, so it must point to text that outlives the
// table, as a string literal does; `make` returns a new object the caller owns.
struct FactoryEntry {
  const wchar_t* name;
  std::function<JsonMsg*()> make;
};

template <class Message>
FactoryEntry Entry(const wchar_t* name) {
  return FactoryEntry{name, [] { return new Message(); }};
}

// The single list behind both Create and GetTypeNames, built on the first call. A new message type
// needs a row here or it cannot be made on receipt. The name must equal the one the class's
// constructor passes to JsonMsg, and the row order is the order GetTypeNames reports.
const std::vector<FactoryEntry>& FactoryTable() {
  static const std::vector<FactoryEntry> table = {
      Entry<JsonMsgDevFind>(L"dev_find"),
      Entry<JsonMsgGetDevInfo>(L"get_dev_info"),
      Entry<JsonMsgDevInfo>(L"dev_info"),
      Entry<JsonMsgGetState>(L"get_state"),
      Entry<JsonMsgSetState>(L"set_state"),
      Entry<JsonMsgState>(L"state"),
      Entry<JsonMsgGetInputs>(L"get_inputs"),
      Entry<JsonMsgSetInputs>(L"set_inputs"),
      Entry<JsonMsgInputs>(L"inputs"),
      Entry<JsonMsgGetFmFreq>(L"get_fm_freq"),
      Entry<JsonMsgSetFmFreq>(L"set_fm_freq"),
      Entry<JsonMsgFmFreq>(L"fm_freq"),
      Entry<JsonMsgGetFmQuality>(L"get_fm_quality"),
      Entry<JsonMsgFmQuality>(L"fm_quality"),
      Entry<JsonMsgGetRdsData>(L"get_rds_data"),
      Entry<JsonMsgRdsData>(L"rds_data"),
      Entry<JsonMsgGetTime>(L"get_time"),
      Entry<JsonMsgCurTime>(L"cur_time"),
      Entry<JsonMsgBypass>(L"bypass"),
      Entry<JsonMsgGetBypass>(L"get_bypass"),
      Entry<JsonMsgSetBypass>(L"set_bypass"),
  };
  return table;
}

}  // namespace

ErrInfo JsonMsgDevInfo::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    target.Item(L"unit_id").SetString(unitId);
    target.Item(L"unit_type").SetString(unitType);
    target.Item(L"hardware").SetUInt32(hardware);
    target.Item(L"firmware").SetUInt32(firmware);
    target.Item(L"software").SetUInt32(software);
    target.Item(L"audio_protocol").SetUInt32(audioProtocol);
    target.Item(L"control_protocol").SetUInt32(controlProtocol);
    target.Item(L"rtp_port").SetUInt32(rtpPort);
    target.Item(L"inputs").SetUInt32(inputs);
    target.Item(L"outputs").SetUInt32(outputs);
  });
}

// Values go straight into the members, so a failure part way, say at "rtp_port", leaves the
// earlier ones already changed. A message that failed to read must not be used.
ErrInfo JsonMsgDevInfo::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  // Every key is required; At and the typed reads throw on a missing key, a
  // wrong kind or a number outside 0..4294967295.
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    unitId = source.At(L"unit_id").AsWString();
    unitType = source.At(L"unit_type").AsWString();
    hardware = source.At(L"hardware").AsUInt32();
    firmware = source.At(L"firmware").AsUInt32();
    software = source.At(L"software").AsUInt32();
    audioProtocol = source.At(L"audio_protocol").AsUInt32();
    controlProtocol = source.At(L"control_protocol").AsUInt32();
    rtpPort = source.At(L"rtp_port").AsUInt32();
    inputs = source.At(L"inputs").AsUInt32();
    outputs = source.At(L"outputs").AsUInt32();
  });
}

ErrInfo JsonMsgStateBase::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    if (deviceFreq != 0) target.Item(L"device_freq").SetUInt32(deviceFreq);
    // Leaves only the lambda, not the method: a "device_freq" written above stays and `ei` is
    // returned as a success.
    if (inputs.empty()) return;
    JSON::Value& array = target.Item(L"inputs");
    array.MakeArray();
    for (const DeviceInputState& input : inputs) {
      // Each input gets an object, even an empty one, because its place in the array says which
      // input it is. Select 1, gain 0 and freq 48000 give {"select":"aes","freq":48000}.
      JSON::Value object;
      object.MakeObject();
      if (const wchar_t* select = SelectText(input.select)) object.Item(L"select").SetCString(select);
      if (const wchar_t* gain = GainText(input.gain)) object.Item(L"gain").SetCString(gain);
      if (input.freq != 0) object.Item(L"freq").SetUInt32(input.freq);
      array.Append(std::move(object));
    }
  });
}

ErrInfo JsonMsgStateBase::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    ReadOptionalUInt32(source, L"device_freq", deviceFreq);
    const JSON::Value* array = source.FindItem(L"inputs");
    // Without an array `inputs` stays as it was, which for a newly made message is empty.
    if (array == nullptr || !array->IsArray()) return;
    inputs.assign(array->Size(), DeviceInputState());
    size_t index = 0;
    for (const JSON::Value& element : array->GetElements()) {
      // The index advances before the kind is checked, so an element that is no object keeps its
      // defaults and the ones after it keep their places: [5, {"select":"aes"}] gives a default
      // input 0 and select 1 for input 1.
      DeviceInputState& input = inputs[index++];
      if (!element.IsObject()) continue;
      input.select = TextCode(element.FindItem(L"select"), L"aes", L"analog");
      input.gain = TextCode(element.FindItem(L"gain"), L"-10dBu", L"+4dBu");
      // Unlike the two texts above, an integer that does not fit 32 bits throws here and fails the
      // whole message.
      ReadOptionalUInt32(element, L"freq", input.freq);
    }
  });
}

ErrInfo JsonMsgSetInputs::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    if (inputs.empty()) return;
    JSON::Value& array = target.Item(L"inputs");
    array.MakeArray();
    for (const DeviceInputDestination& input : inputs) {
      std::wstring text;
      // Three cases share one text: not set stays "", set without a valid address becomes "off",
      // and a valid address is written out. The reader below tells them apart by the same texts.
      if (input.isSet) text = input.address.IsValid() ? input.address.ToString() : L"off";
      array.Append(std::move(JSON::Value().SetString(std::move(text))));
    }
  });
}

ErrInfo JsonMsgSetInputs::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    inputs.clear();
    const JSON::Value* array = source.FindItem(L"inputs");
    if (array == nullptr || !array->IsArray()) return;
    for (const JSON::Value& element : array->GetElements()) {
      DeviceInputDestination input;
      // An element that is no string, or an empty one, leaves isSet false but still takes its
      // place in the list.
      if (element.IsString() && !element.AsWString().empty()) {
        input.isSet = true;
        // A text ReadAddress refuses leaves the address cleared while isSet stays true.
        if (element.AsWString() != L"off") ReadAddress(element.AsWString(), input.address);
      }
      inputs.push_back(input);
    }
  });
}

ErrInfo JsonMsgInputs::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    if (inputs.empty()) return;
    JSON::Value& array = target.Item(L"inputs");
    array.MakeArray();
    // An address that is not set is written as an empty text, not left out, so that later inputs
    // keep their index.
    for (const SockAddr& address : inputs)
      array.Append(std::move(JSON::Value().SetString(address.IsValid() ? address.ToString() : std::wstring())));
  });
}

ErrInfo JsonMsgInputs::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    inputs.clear();
    const JSON::Value* array = source.FindItem(L"inputs");
    if (array == nullptr || !array->IsArray()) return;
    for (const JSON::Value& element : array->GetElements()) {
      SockAddr address;
      // An empty text has no colon, so ReadAddress refuses it and the cleared address is added as
      // the entry for that input.
      if (element.IsString()) ReadAddress(element.AsWString(), address);
      inputs.push_back(address);
    }
  });
}

ErrInfo JsonMsgFmFreqBase::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] { WriteInt32List(target, L"freq", freq); });
}

ErrInfo JsonMsgFmFreqBase::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  // The list is replaced, not extended; a missing key or a value that is no array leaves it empty
  // and is no failure.
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] { freq = ReadInt32List(source, L"freq"); });
}

ErrInfo JsonMsgFmQuality::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    WriteInt32List(target, L"rssi", rssi);
    WriteInt32List(target, L"snr", snr);
    WriteInt32List(target, L"multipath", multipath);
    WriteInt32List(target, L"pilot", pilot);
    WriteInt32List(target, L"valid", valid);
  });
}

ErrInfo JsonMsgFmQuality::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  // The five lists are read independently and may differ in length when one stops early at a bad
  // element, so check each list's own size before indexing by tuner.
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    rssi = ReadInt32List(source, L"rssi");
    snr = ReadInt32List(source, L"snr");
    multipath = ReadInt32List(source, L"multipath");
    pilot = ReadInt32List(source, L"pilot");
    valid = ReadInt32List(source, L"valid");
  });
}

ErrInfo JsonMsgRdsData::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    WriteTextList(target, L"psrv", psrv);
    WriteTextList(target, L"text", text);
    WriteTextList(target, L"time", time);
  });
}

ErrInfo JsonMsgRdsData::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    psrv = ReadTextList(source, L"psrv");
    text = ReadTextList(source, L"text");
    time = ReadTextList(source, L"time");
  });
}

// The clock is read twice, so the two times can lie a moment apart.
JsonMsgCurTime::JsonMsgCurTime() : JsonMsg(L"cur_time") {
  localTime.SetLocalNow();
  utcTime.SetUtcNow();
}

ErrInfo JsonMsgCurTime::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    target.Item(L"td").SetString(TimeText(localTime));
    target.Item(L"utc").SetString(TimeText(utcTime));
  });
}

ErrInfo JsonMsgCurTime::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  // Done without GuardAfterBase because nothing below relies on a throw: presence and kind are
  // checked before a text is taken.
  ErrInfo base = JsonMsg::Deserialize(source);
  if (!base.IsOk()) return base;
  const JSON::Value* local = source.FindItem(L"td");
  const JSON::Value* utc = source.FindItem(L"utc");
  auto usable = [](const JSON::Value* value) {
    // The order matters: the pointer is tested before it is used, and the kind before AsWString.
    return value != nullptr && value->IsString() && value->AsWString().size() == kTimeTextLength;
  };
  // Both texts are checked before either is parsed, so a message refused here still holds the
  // times its constructor set.
  if (!usable(local) || !usable(utc))
    return ei.SetAppError(L"Both time string parameters are mandatory for 'cur_time' message");
  // A text of the right length in another form leaves its time as it was.
  localTime.ParseDateTime(local->AsWString().c_str(), L'/', L':');
  utcTime.ParseDateTime(utc->AsWString().c_str(), L'/', L':');
  return ei;
}

ErrInfo JsonMsgBypassBase::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei,
                        [&] { target.Item(L"bypass").SetCString(bypass ? L"on" : L"off"); });
}

ErrInfo JsonMsgBypassBase::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    const JSON::Value* value = source.FindItem(L"bypass");
    // Only the exact text "on" switches it on; a missing key, another kind or "ON" reads as off
    // without failing.
    bypass = value != nullptr && value->IsString() && value->AsWString() == L"on";
  });
}

// Compares the names one after another, case included. The caller owns the object returned.
JsonMsg* AsioDriverJsonMsgFactory::Create(const std::wstring& type) {
  for (const FactoryEntry& entry : FactoryTable())
    if (type == entry.name) return entry.make();
  return nullptr;
}

// The object lives until the program ends, so the plain pointer put into each JsonUdpConnectInfo
// stays valid as long as a connection runs.
AsioDriverJsonMsgFactory& AsioDriverJsonMsgFactory::GetInstance() {
  static AsioDriverJsonMsgFactory instance;
  return instance;
}

const std::vector<std::wstring>& AsioDriverJsonMsgFactory::GetTypeNames() {
  // Copied from the table once, on the first call; later calls return the same list.
  static const std::vector<std::wstring> names = [] {
    std::vector<std::wstring> list;
    for (const FactoryEntry& entry : FactoryTable()) list.emplace_back(entry.name);
    return list;
  }();
  return names;
}

JsonUdpConnectInfo MakeAsioDriverConnectInfo(bool broadcast) {
  JsonUdpConnectInfo info;
  info.MaxDatagram = 1472;
  info.AckTimeoutMs = 300;
  info.Retries = 3;
  // Must stay below MaxDatagram by at least the JSON text and its zero byte, which share the
  // datagram with the segment: 1472 - 1300 leaves 172 bytes for them.
  info.SegmentSize = 1300;
  info.PingEnabled = false;
  info.PingPeriodMs = 1000;
  info.Broadcast = broadcast;
  info.Factory = &AsioDriverJsonMsgFactory::GetInstance();
  return info;
}

}  // namespace Network
