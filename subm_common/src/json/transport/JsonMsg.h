#pragma once
// Network::JsonMsg: every message of the JSON protocols (TCP and UDP). The
// base carries the envelope ("msg", "msg_id", "req", "ack_msg_id", "att"),
// writes and reads it, packs a message into the byte form the transports
// send (UTF-8 JSON text, one zero byte, the attachment) and builds a message
// from a received JSON value. The common messages every transport knows are
// here too; the owner's own set comes through Network::IJsonMsgFactory.
//
// Message ids come from one process-wide counter; no message has id 0.
// Failures are ErrInfo values, never exceptions.
//
// Thread affinity: a message is filled by one thread; once handed to a
// transport it is only read.

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/ErrInfo.h"
#include "json/JsonValue.h"
#include "metrics/MetricFamily.h"
#include "sockets/Packet.h"
#include "sockets/SockAddr.h"

namespace Network {

class IJsonMsgFactory;

// Runs `step`, turning a JSON access error (any std::exception) into a
// failure of `ei` with the error's text. Message readers and writers run
// their key accesses through it, so bad input fails only that message.
template <typename F>
ErrInfo& GuardJsonAccess(ErrInfo& ei, F&& step) {
  try {
    step();
  } catch (const std::exception& e) {
    ei.SetAppErrorUtf8(e.what());
  }
  return ei;
}

// The common shape of a derived message's Serialize and Deserialize: the
// base's result `base` is returned unchanged when it failed; otherwise
// `step` runs as GuardJsonAccess does and `ei` (made by the caller, so that
// it names the caller) is returned.
//   ERRINFO(ei);
//   return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] { ... });
template <typename F>
ErrInfo GuardAfterBase(ErrInfo&& base, ErrInfo& ei, F&& step) {
  if (!base.IsOk()) return std::move(base);
  return GuardJsonAccess(ei, std::forward<F>(step));
}

class JsonMsg {
 public:
  explicit JsonMsg(const wchar_t* type);
  virtual ~JsonMsg() = default;

  // Writes the envelope into `target` (made an object). Derived classes call
  // the base first and return its failure unchanged.
  virtual ErrInfo Serialize(JSON::Value& target) const;
  // Reads the envelope ("msg_id" required); derived classes read the base
  // first.
  virtual ErrInfo Deserialize(const JSON::Value& source);

  // The bytes a transport sends: text, 0, attachment. `maxSize` 0 = no limit.
  ErrInfo ToPacket(Packet& packet, bool asRequest, size_t maxSize) const;
  // Compact JSON text for log lines, or "ERROR:" and the failure.
  std::wstring ToString() const;
  // The same with the values of password members masked.
  std::wstring ToLogString() const;

  // A new message of the class the value's "msg" names, or null. The caller
  // owns the result. `whyNot` (may be null) gets the reason a message of a
  // known name did not read.
  static JsonMsg* CreateFromJson(const JSON::Value& value, IJsonMsgFactory* factory, const SockAddr* peer,
                                 std::wstring* whyNot = nullptr);
  // One datagram to a message, or null. The attachment holds at most the
  // bytes that actually follow the text (attSize counts them); attDeclared
  // keeps the size "att" announced, so that a receiver can tell a leader
  // whose attachment follows in segments. Nothing is allocated for bytes
  // that did not come.
  static JsonMsg* FromPacket(const Packet& packet, IJsonMsgFactory* factory, const SockAddr* peer);

  // The next id of the process-wide counter (never 0).
  static uint32_t NextMsgId();
  // For tests: where the counter continues.
  static void SetNextMsgIdForTesting(uint32_t next);

  std::wstring type;
  uint32_t msgId;
  SockAddr peerAddr;
  bool isRequest = false;
  uint32_t ackMsgId = 0;
  uint64_t attSize = 0;
  std::vector<uint8_t> attachment;
  // The "att" of a message read by FromPacket; 0 otherwise.
  uint64_t attDeclared = 0;
};

class IJsonMsgFactory {
 public:
  virtual ~IJsonMsgFactory() = default;
  // A new message for `type` with its defaults, or null for an unknown name.
  virtual JsonMsg* Create(const std::wstring& type) = 0;
};

class JsonMsgIdle : public JsonMsg {
 public:
  JsonMsgIdle() : JsonMsg(L"idle") {}
};

class JsonMsgPing : public JsonMsg {
 public:
  JsonMsgPing() : JsonMsg(L"ping") {}
};

class JsonMsgAck : public JsonMsg {
 public:
  explicit JsonMsgAck(uint32_t acknowledged = 0) : JsonMsg(L"ack") { ackMsgId = acknowledged; }
};

class JsonMsgAtt : public JsonMsg {
 public:
  JsonMsgAtt() : JsonMsg(L"attach") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  uint32_t leaderId = 0;
  uint32_t segCount = 0;
  uint32_t segNumber = 0;
};

class JsonMsgError : public JsonMsg {
 public:
  JsonMsgError() : JsonMsg(L"error") {}
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  uint32_t code = 0;
  std::wstring text;

 protected:
  // For errors of a kind of their own that carry "code" and "txt" as well.
  explicit JsonMsgError(const wchar_t* type) : JsonMsg(type) {}
};

class JsonMsgOk : public JsonMsg {
 public:
  explicit JsonMsgOk(uint32_t acknowledged = 0) : JsonMsg(L"ok") { ackMsgId = acknowledged; }
};

class JsonMsgMetrics : public JsonMsg {
 public:
  JsonMsgMetrics();
  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

  int64_t clientTime;
  std::vector<metrics::MetricFamily> families;
};

class JsonMsgGetMetrics : public JsonMsg {
 public:
  JsonMsgGetMetrics() : JsonMsg(L"get_metrics") {}
};

}  // namespace Network
