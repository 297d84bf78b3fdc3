#pragma once
// Network::Vastrel::EasySerializableMsgBase: the base of messages whose
// content is a handful of plain members, each bound to a JSON key when the
// message is constructed, so that the message needs no Serialize or
// Deserialize of its own.
//
// Field kinds and how they travel:
//   0 std::wstring   JSON string; a missing or non-string value reads empty
//   1 uint8_t        JSON integer; read as unsigned 32-bit (default 0), low 8 bits kept
//   2 uint16_t       JSON integer; read as unsigned 32-bit (default 0), low 16 bits kept
//   3 uint32_t       JSON integer; read as unsigned 32-bit, default 0
//   4 IntOrFloat     an integer alternative as a JSON integer, a float one as a
//                    JSON double, none writes nothing; reading a JSON integer
//                    that fits 32 signed bits takes the integer, a JSON double
//                    the float, anything else leaves the member unchanged
// A message read from JSON never keeps a constructed value in a member of
// kinds 0 to 3. Only the envelope can fail.
//
// The field table points into the message itself, so a message of this
// base is never copied.
//
// Thread affinity: none; one thread uses a message at a time.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <variant>

#include "json/transport/JsonMsg.h"

namespace Network::Vastrel {

// The member type of field kind 4: an integer, a float, or neither.
using IntOrFloat = std::variant<std::monostate, int32_t, float>;

class EasySerializableMsgBase : public JsonMsg {
 public:
  enum class FieldKind : uint8_t { Text = 0, UInt8 = 1, UInt16 = 2, UInt32 = 3, IntOrFloat = 4 };

  // One entry of the field table: a key and a member of the derived message;
  // the member's type gives the kind.
  struct Field {
    Field(const wchar_t* key, std::wstring& member) : key(key), member(&member), kind(FieldKind::Text) {}
    Field(const wchar_t* key, uint8_t& member) : key(key), member(&member), kind(FieldKind::UInt8) {}
    Field(const wchar_t* key, uint16_t& member) : key(key), member(&member), kind(FieldKind::UInt16) {}
    Field(const wchar_t* key, uint32_t& member) : key(key), member(&member), kind(FieldKind::UInt32) {}
    Field(const wchar_t* key, Vastrel::IntOrFloat& member) : key(key), member(&member), kind(FieldKind::IntOrFloat) {}

    const wchar_t* key;
    void* member;
    FieldKind kind;
  };

  // A key given twice keeps its first entry.
  EasySerializableMsgBase(const wchar_t* type, std::initializer_list<Field> fields);
  EasySerializableMsgBase(const EasySerializableMsgBase&) = delete;
  EasySerializableMsgBase& operator=(const EasySerializableMsgBase&) = delete;

  ErrInfo Serialize(JSON::Value& target) const override;
  ErrInfo Deserialize(const JSON::Value& source) override;

 private:
  struct Binding {
    void* member;
    FieldKind kind;
  };
  std::unordered_map<std::wstring, Binding> fields_;
};

}  // namespace Network::Vastrel
