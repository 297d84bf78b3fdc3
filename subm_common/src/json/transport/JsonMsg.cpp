/*
 * Converts messages to JSON and to packets, and back. A packet holds the JSON text in UTF-8, one
 * zero byte, then the raw attachment. ToPacket builds it from Serialize; FromPacket splits it at
 * the first zero, parses the text and lets CreateFromJson pick the class by the "msg" member, with
 * the caller's factory asked for names not built in. The derived classes shown here run the base
 * Serialize or Deserialize first and add their own members only if that succeeded. Message ids
 * come from one counter shared by the process.
 */
#include "json/transport/JsonMsg.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>

#include "core/TextConv.h"
#include "diag/SecretMask.h"
#include "json/JsonParser.h"

namespace Network {
namespace {

// Relaxed order is enough for this counter, as only the uniqueness of the numbers matters and no
// other data is published through it.
std::atomic<uint32_t> s_nextMsgId{1};

// An optional unsigned 32-bit member: missing, not an integer or out of
// 0..4294967295 gives 0.
uint32_t OptionalUInt32(const JSON::Value& source, const wchar_t* key) {
  const JSON::Value* item = source.FindItem(key);
  if (item == nullptr || !item->IsInteger()) return 0;
  if (item->IsUnsignedInteger()) {
    const uint64_t v = item->AsUInt64();
    // A value that is too large becomes 0 instead of being cut to 32 bits: 5000000000 gives 0, not
    // 705032704.
    return v <= 0xFFFFFFFFull ? static_cast<uint32_t>(v) : 0;
  }
  const int64_t v = item->AsInt64();
  return (v >= 0 && v <= 0xFFFFFFFFll) ? static_cast<uint32_t>(v) : 0;
}

}  // namespace

uint32_t JsonMsg::NextMsgId() {
  uint32_t id = s_nextMsgId.fetch_add(1, std::memory_order_relaxed);
  // Id 0 is skipped, since Serialize takes an ackMsgId of 0 to mean that nothing is acknowledged.
  // After 4294967295 the counter wraps to 0 and the second fetch gives 1.
  if (id == 0) id = s_nextMsgId.fetch_add(1, std::memory_order_relaxed);
  return id;
}

void JsonMsg::SetNextMsgIdForTesting(uint32_t next) { s_nextMsgId.store(next); }

// Each new message takes an id, even one about to be read from JSON, where the base Deserialize
// replaces it with the sender's.
JsonMsg::JsonMsg(const wchar_t* typeName) : type(typeName), msgId(NextMsgId()) {}

ErrInfo JsonMsg::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardJsonAccess(ei, [&] {
    // A value that is already an object is kept, so members placed in it earlier survive.
    if (!target.IsObject()) target.MakeObject();
    target.Item(L"msg").SetString(type);
    target.Item(L"msg_id").SetUInt32(msgId);
    // This member and the two below are written only when set; on reading, a missing ack_msg_id or
    // att gives 0 again.
    if (isRequest) target.Item(L"req").SetInt32(1);
    if (ackMsgId != 0) target.Item(L"ack_msg_id").SetUInt32(ackMsgId);
    if (attSize != 0) target.Item(L"att").SetUInt64(attSize);
  });
}

ErrInfo JsonMsg::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardJsonAccess(ei, [&] {
    // Read directly and not through OptionalUInt32, so no default of 0 is put in for msg_id.
    msgId = source.At(L"msg_id").AsUInt32();
    ackMsgId = OptionalUInt32(source, L"ack_msg_id");
    attSize = OptionalUInt32(source, L"att");
  });
}

ErrInfo JsonMsg::ToPacket(Packet& packet, bool asRequest, size_t maxSize) const {
  ERRINFO(ei);
  try {
    JSON::Value object;
    object.MakeObject();
    ErrInfo written = Serialize(object);
    if (!written.IsOk()) return written;
    // Marks only this packet as a request; isRequest in the message stays as it is. With asRequest
    // false, a message whose isRequest is set still carries the member.
    if (asRequest) object.Item(L"req").SetInt32(1);
    const std::string text = cmn::WideToUtf8(object.ToText());
    if (text.empty()) return ei.SetAppError(L"Can not deserialize msg");
    // Text, zero byte and attachment: 40 bytes of text with 100 attached need 141. A maxSize of 0
    // means no limit. The "att" member comes from attSize and the bytes from attachment, and the
    // two are not compared here, so the caller has to keep them equal.
    const size_t need = text.size() + 1 + attachment.size();
    if (maxSize != 0 && need > maxSize) return ei.SetAppError(L"Can not deserialize msg. Packet too small");
    if (packet.Capacity() < need) packet.Reserve(need);
    packet.Resize(need);
    std::memcpy(packet.Data(), text.data(), text.size());
    // The reader ends the text at the first zero byte. The JSON writer escapes control characters,
    // so the text holds none of its own.
    packet.Data()[text.size()] = 0;
    if (!attachment.empty()) std::memcpy(packet.Data() + text.size() + 1, attachment.data(), attachment.size());
  } catch (const std::exception& e) {
    ei.SetAppErrorUtf8(e.what());
  }
  return ei;
}

std::wstring JsonMsg::ToString() const {
  ERRINFO(ei);
  try {
    JSON::Value object;
    object.MakeObject();
    ErrInfo written = Serialize(object);
    if (!written.IsOk()) {
      // The error is handed on inside the returned text, which then begins with "ERROR:" in place
      // of JSON.
      written.SetChecked();
      return L"ERROR:" + written.ToString();
    }
    return object.ToText();
  } catch (const std::exception& e) {
    ei.SetAppErrorUtf8(e.what());
    ei.SetChecked();
    return L"ERROR:" + ei.ToString();
  }
}

// ToString gives the member values as they are; this form passes them through MaskSecrets first
// and is the one meant for logs.
std::wstring JsonMsg::ToLogString() const { return cmn::MaskSecrets(ToString()); }

// The caller owns the returned message. whyNot is filled only when the message's reader fails; a
// missing or unknown type returns null and leaves it untouched.
JsonMsg* JsonMsg::CreateFromJson(const JSON::Value& value, IJsonMsgFactory* factory, const SockAddr* peer,
                                 std::wstring* whyNot) {
  if (!value.IsObject()) return nullptr;
  const JSON::Value* typeItem = value.FindItem(L"msg");
  if (typeItem == nullptr || !typeItem->IsString() || typeItem->AsWString().empty()) return nullptr;
  const std::wstring& name = typeItem->AsWString();
  std::unique_ptr<JsonMsg> msg;
  if (name == L"idle") {
    msg = std::make_unique<JsonMsgIdle>();
  } else if (name == L"ping") {
    msg = std::make_unique<JsonMsgPing>();
  } else if (name == L"ack") {
    msg = std::make_unique<JsonMsgAck>(0);
  } else if (name == L"attach") {
    msg = std::make_unique<JsonMsgAtt>();
  } else if (name == L"error") {
    msg = std::make_unique<JsonMsgError>();
  } else if (name == L"ok") {
    msg = std::make_unique<JsonMsgOk>(0);
  } else if (name == L"metrics") {
    msg = std::make_unique<JsonMsgMetrics>();
  } else if (name == L"get_metrics") {
    msg = std::make_unique<JsonMsgGetMetrics>();
  } else if (factory != nullptr) {
    // Asked last, so a factory cannot replace a built-in type such as "ping". It may return null
    // for a name it does not know.
    msg.reset(factory->Create(name));
  }
  if (!msg) return nullptr;
  // A message's own reader may let a JSON access error out; it fails only
  // this message.
  ERRINFO(read);
  try {
    read = msg->Deserialize(value);
  } catch (const std::exception& e) {
    read.SetAppErrorUtf8(e.what());
  }
  if (!read.IsOk()) {
    read.SetChecked();
    if (whyNot != nullptr) *whyNot = L"\"" + name + L"\": " + read.GetText();
    return nullptr;
  }
  if (peer != nullptr) msg->peerAddr = *peer;
  return msg.release();
}

JsonMsg* JsonMsg::FromPacket(const Packet& packet, IJsonMsgFactory* factory, const SockAddr* peer) {
  // The shortest packet that can pass has one byte of text and the zero.
  if (packet.Size() < 2) return nullptr;
  const uint8_t* bytes = packet.Data();
  const void* zero = std::memchr(bytes, 0, packet.Size());
  if (zero == nullptr || zero == bytes) return nullptr;
  const size_t textLength = static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes);
  std::wstring text = cmn::Utf8ToWide(reinterpret_cast<const char*>(bytes), textLength);
  if (text.empty()) return nullptr;
  std::wstring escaped;
  escaped.reserve(text.size());
  // JSON allows no bare line breaks inside strings, so CR and LF become their escapes before
  // parsing. This happens between members too, so it relies on compact text such as ToPacket
  // writes.
  for (wchar_t c : text) {
    if (c == L'\r') {
      escaped += L"\\r";
    } else if (c == L'\n') {
      escaped += L"\\n";
    } else {
      escaped += c;
    }
  }
  JSON::Value value;
  if (!JSON::Parse(escaped, value)) return nullptr;
  std::unique_ptr<JsonMsg> msg(CreateFromJson(value, factory, peer));
  if (!msg) return nullptr;
  // Keeps the size the sender stated, because attSize is cut below to what arrived: with 1000
  // declared and 600 bytes present, attDeclared is 1000 and attSize 600.
  msg->attDeclared = msg->attSize;
  if (msg->attSize != 0) {
    // The attachment is never larger than what the datagram carries.
    const size_t present = packet.Size() - textLength - 1;
    const size_t copied = static_cast<size_t>(std::min<uint64_t>(msg->attSize, present));
    msg->attachment.assign(bytes + textLength + 1, bytes + textLength + 1 + copied);
    msg->attSize = copied;
  }
  return msg.release();
}

ErrInfo JsonMsgAtt::Serialize(JSON::Value& target) const {
  ErrInfo ei = JsonMsg::Serialize(target);
  if (!ei.IsOk()) return ei;
  return GuardJsonAccess(ei, [&] {
    target.Item(L"leader_id").SetUInt32(leaderId);
    target.Item(L"seg_count").SetUInt32(segCount);
    target.Item(L"seg_number").SetUInt32(segNumber);
  });
}

ErrInfo JsonMsgAtt::Deserialize(const JSON::Value& source) {
  ErrInfo ei = JsonMsg::Deserialize(source);
  if (!ei.IsOk()) return ei;
  return GuardJsonAccess(ei, [&] {
    leaderId = source.At(L"leader_id").AsUInt32();
    segCount = source.At(L"seg_count").AsUInt32();
    segNumber = source.At(L"seg_number").AsUInt32();
  });
}

ErrInfo JsonMsgError::Serialize(JSON::Value& target) const {
  ErrInfo ei = JsonMsg::Serialize(target);
  if (!ei.IsOk()) return ei;
  return GuardJsonAccess(ei, [&] {
    target.Item(L"code").SetUInt32(code);
    target.Item(L"txt").SetString(text);
  });
}

ErrInfo JsonMsgError::Deserialize(const JSON::Value& source) {
  ErrInfo ei = JsonMsg::Deserialize(source);
  if (!ei.IsOk()) return ei;
  return GuardJsonAccess(ei, [&] {
    code = source.At(L"code").AsUInt32();
    text = source.At(L"txt").AsWString();
  });
}

// Stamps the message with the system clock in microseconds at construction. Deserialize replaces
// the stamp, with 0 if the member is missing.
JsonMsgMetrics::JsonMsgMetrics()
    : JsonMsg(L"metrics"),
      clientTime(std::chrono::duration_cast<std::chrono::microseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count()) {}

ErrInfo JsonMsgMetrics::Serialize(JSON::Value& target) const {
  ErrInfo ei = JsonMsg::Serialize(target);
  if (!ei.IsOk()) return ei;
  return GuardJsonAccess(ei, [&] {
    target.Item(L"ClientTime").SetInt64(clientTime);
    JSON::Value& array = target.Item(L"Metrics");
    // The array is written even when there are no families, because Deserialize reads "Metrics"
    // without a default.
    array.MakeArray();
    for (const metrics::MetricFamily& family : families) {
      JSON::Value element;
      family.Serialize(element);
      array.Append(std::move(element));
    }
  });
}

ErrInfo JsonMsgMetrics::Deserialize(const JSON::Value& source) {
  ErrInfo ei = JsonMsg::Deserialize(source);
  if (!ei.IsOk()) return ei;
  return GuardJsonAccess(ei, [&] {
    clientTime = source.GetInt64Or(L"ClientTime", 0);
    // Emptied first, so that no families from an earlier read remain.
    families.clear();
    if (!metrics::MetricFamiliesFromJson(source.At(L"Metrics"), families)) {
      // The lambda returns nothing; it reports the failure through ei, which it captures by
      // reference.
      ei.SetAppError(L"JsonMsgMetrics::Deserialize - can't deserialize metrics");
    }
  });
}

}  // namespace Network
