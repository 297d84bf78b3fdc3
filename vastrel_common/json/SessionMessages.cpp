/*
 * Turns the small session messages into JSON and back. Each Serialize or Deserialize first runs
 * the JsonMsg base on the same JSON value, then hands that result, an ErrInfo and a lambda for the
 * message's own keys to GuardAfterBase, whose result it returns. Plain members are written through
 * target.Item, optional ones through WriteOptional. Readers overwrite the members from the source,
 * and the fallback for a missing key differs from member to member, which matters when one message
 * object is read into twice.
 */
#include "vastrel_common/json/SessionMessages.h"

#include "json/JsonValue.h"
#include "vastrel_core/json/CoreJson.h"

namespace Network::Vastrel {
namespace {

using ::Vastrel::Core::ReadText;
using ::Vastrel::Core::WriteOptional;

}  // namespace

ErrInfo JsonMsgBootloader::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  // The base call is an argument, so it has finished before GuardAfterBase can run the lambda. Its
  // qualified name picks the base version; a plain Serialize(target) would dispatch back to this
  // override and recurse. The other methods here follow the same pattern.
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    // An empty optional leaves its key out, so the reader can tell "not stated" from false or 0.
    WriteOptional(target, L"DeviceReady", deviceReady);
    WriteOptional(target, L"FlashAddr", flashAddr);
    WriteOptional(target, L"FlashPort", flashPort);
  });
}

ErrInfo JsonMsgBootloader::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    // The three members are assigned below only under a condition. Without these resets, a message
    // object read a second time would keep, say, the flashPort of the first source when the second
    // has none.
    deviceReady.reset();
    flashAddr.reset();
    flashPort.reset();
    // Unlike the two keys below, this one has no kind check: a present value goes straight to
    // AsBool, so a wrong kind makes the reading fail instead of counting as absent.
    if (const JSON::Value* ready = source.FindItem(L"DeviceReady")) deviceReady = ready->AsBool();
    // A FlashAddr that is not a string is skipped and leaves the member absent, without an error.
    if (const JSON::Value* addr = source.FindItem(L"FlashAddr"); addr != nullptr && addr->IsString()) {
      flashAddr = addr->AsWString();
    }
    // The kind check and the conversion are separate steps: a text such as "5000" fails IsInteger
    // and leaves flashPort absent, while an integer that does not fit 32 unsigned bits gets as far
    // as AsUInt32 and fails there.
    if (const JSON::Value* port = source.FindItem(L"FlashPort"); port != nullptr && port->IsInteger()) {
      flashPort = port->AsUInt32();
    }
  });
}

ErrInfo JsonMsgUserAuthorization::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    WriteOptional(target, L"Login", login);
    WriteOptional(target, L"Password", password);
    WriteOptional(target, L"NewPassword", newPassword);
    WriteOptional(target, L"NeedAuthorize", needAuthorize);
    WriteOptional(target, L"NeedChangePassword", needChangePassword);
    WriteOptional(target, L"AuthorizationalResult", authorizationalResult);
    WriteOptional(target, L"Error", error);
    WriteOptional(target, L"ShowLastLiteral", showLastLiteral);
    WriteOptional(target, L"HideLiterals", hideLiterals);
  });
}

ErrInfo JsonMsgUserAuthorization::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    // GetOptional yields an empty optional for a missing or unreadable key, and each member is
    // assigned unconditionally, so no reset is needed first. A "NeedAuthorize" of the wrong kind
    // therefore looks the same as one that was not sent.
    login = source.GetOptional<std::wstring>(L"Login");
    password = source.GetOptional<std::wstring>(L"Password");
    newPassword = source.GetOptional<std::wstring>(L"NewPassword");
    needAuthorize = source.GetOptional<bool>(L"NeedAuthorize");
    needChangePassword = source.GetOptional<bool>(L"NeedChangePassword");
    authorizationalResult = source.GetOptional<bool>(L"AuthorizationalResult");
    error = source.GetOptional<std::wstring>(L"Error");
    showLastLiteral = source.GetOptional<bool>(L"ShowLastLiteral");
    hideLiterals = source.GetOptional<bool>(L"HideLiterals");
  });
}

ErrInfo JsonMsgStatistics::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    WriteOptional(target, L"MinRtpBufferFullness", minRtpBufferFullness);
    WriteOptional(target, L"AvgRtpBufferFullness", avgRtpBufferFullness);
    WriteOptional(target, L"MaxRtpBufferFullness", maxRtpBufferFullness);
  });
}

ErrInfo JsonMsgStatistics::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    // The minimum and maximum are whole numbers, but the average is read as float because it can
    // fall between them: 2 and 5 average to 3.5.
    minRtpBufferFullness = source.GetOptional<uint64_t>(L"MinRtpBufferFullness");
    avgRtpBufferFullness = source.GetOptional<float>(L"AvgRtpBufferFullness");
    maxRtpBufferFullness = source.GetOptional<uint64_t>(L"MaxRtpBufferFullness");
  });
}

ErrInfo JsonMsgVuLogin::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  // The key is written even when streamId is empty, in contrast to the optional members of the
  // messages above.
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] { target.Item(L"StreamId").SetString(streamId); });
}

ErrInfo JsonMsgVuLogin::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] { streamId = ReadText(source, L"StreamId"); });
}

ErrInfo JsonMsgAudioLogin::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    target.Item(L"StreamId").SetString(streamId);
    target.Item(L"Channels").SetUInt32(channels);
    // The cast keeps the 32 bits: 20 stays 20, while -1 would appear in the JSON as 4294967295.
    target.Item(L"OverriddenRecvDelay").SetUInt32(static_cast<uint32_t>(overriddenRecvDelay));
    target.Item(L"OverriddenRecvDelayMax").SetUInt32(static_cast<uint32_t>(overriddenRecvDelayMax));
  });
}

ErrInfo JsonMsgAudioLogin::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    streamId = ReadText(source, L"StreamId");
    // The current member is the fallback, so a missing key changes nothing: a new message stays at
    // 1 channel, and one that already read 2 stays at 2. The two delays below fall back to 0
    // instead, whatever they held before.
    channels = source.Get<uint32_t>(L"Channels", channels);
    overriddenRecvDelay = source.Get<int32_t>(L"OverriddenRecvDelay", 0);
    overriddenRecvDelayMax = source.Get<int32_t>(L"OverriddenRecvDelayMax", 0);
  });
}

ErrInfo JsonMsgAudioConnect::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    // The signed members go out as unsigned numbers with the same 32 bits, so non-negative values
    // appear unchanged. The keys are written whatever the values are, zeros included.
    target.Item(L"RecvDelayMax").SetUInt32(static_cast<uint32_t>(recvDelayMax));
    target.Item(L"RecvDelay").SetUInt32(static_cast<uint32_t>(recvDelay));
    target.Item(L"SamplingRate").SetUInt32(static_cast<uint32_t>(samplingRate));
    target.Item(L"Channels").SetUInt32(channels);
    target.Item(L"RtpAudioPacketLengthMs").SetUInt32(static_cast<uint32_t>(rtpAudioPacketLengthMs));
    ::Vastrel::Core::SerializeStretchBufferParams(stretchBufParams, target.Item(L"StretchBufParams"));
  });
}

ErrInfo JsonMsgAudioConnect::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    recvDelayMax = source.Get<int32_t>(L"RecvDelayMax", 0);
    recvDelay = source.Get<int32_t>(L"RecvDelay", 0);
    samplingRate = source.Get<int32_t>(L"SamplingRate", 0);
    // As in the audio login, a missing key keeps the member, but a new message of this type starts
    // at 0 channels, not 1.
    channels = source.Get<uint32_t>(L"Channels", channels);
    // The fallback of 10 repeats the member's initializer in the header; change both together, or
    // a new message and one read without this key will differ.
    rtpAudioPacketLengthMs = source.Get<int32_t>(L"RtpAudioPacketLengthMs", 10);
    // Starting from default parameters keeps values of an earlier reading from surviving when the
    // source has no "StretchBufParams". The nested reader then fills this fresh object.
    stretchBufParams = StretchBufferParams();
    if (const JSON::Value* params = source.FindItem(L"StretchBufParams")) {
      ::Vastrel::Core::DeserializeStretchBufferParams(stretchBufParams, *params);
    }
  });
}

ErrInfo JsonMsgSetRtpEndpoint::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    target.Item(L"rtp-addr0").SetString(rtpAddr0);
    target.Item(L"rtp-addr1").SetString(rtpAddr1);
    target.Item(L"rtp-port").SetUInt32(static_cast<uint32_t>(rtpPort));
    // This is the one key here that can be left out; both addresses and the port are written even
    // when empty or 0.
    WriteOptional(target, L"sampling-rate", samplingRate);
  });
}

ErrInfo JsonMsgSetRtpEndpoint::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    rtpAddr0 = ReadText(source, L"rtp-addr0");
    rtpAddr1 = ReadText(source, L"rtp-addr1");
    rtpPort = source.Get<int32_t>(L"rtp-port", 0);
    // The assignment below runs only for an integer, so the old rate has to be cleared first. A
    // rate sent as text, such as "48000", thus reads as absent.
    samplingRate.reset();
    if (const JSON::Value* rate = source.FindItem(L"sampling-rate"); rate != nullptr && rate->IsInteger()) {
      samplingRate = rate->AsUInt32();
    }
  });
}

ErrInfo JsonMsgSendDTMF::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    // The reference is nested as a value of its own under "VtlAbonent", and the reader must use
    // the same key.
    VastrelCommon::ToJson(vtlAbonent, target.Item(L"VtlAbonent"));
    target.Item(L"DTMF").SetString(dtmf);
  });
}

ErrInfo JsonMsgSendDTMF::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    // A missing "VtlAbonent" leaves vtlAbonent as it was, whereas dtmf is assigned on every
    // reading that reaches the next line.
    VastrelCommon::ReadAbonentRef(source, L"VtlAbonent", vtlAbonent);
    dtmf = ReadText(source, L"DTMF");
  });
}

}  // namespace Network::Vastrel
