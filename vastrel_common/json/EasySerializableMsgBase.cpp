/*
 * Moves the bound members of a message to and from JSON by walking a table of key, address and
 * kind. The constructor fills the table, and Serialize and Deserialize handle the envelope through
 * JsonMsg and then pass each entry to WriteField or ReadField. The kind is the sole record of the
 * member's real type, so it must match the address it is stored with.
 */
#include "vastrel_common/json/EasySerializableMsgBase.h"

#include <limits>

namespace Network::Vastrel {
namespace {

using FieldKind = EasySerializableMsgBase::FieldKind;

void WriteField(JSON::Value& target, const std::wstring& key, const void* member, FieldKind kind) {
  switch (kind) {
    case FieldKind::Text:
      target.Item(std::wstring_view(key)).SetString(*static_cast<const std::wstring*>(member));
      break;
    case FieldKind::UInt8:
      target.Item(std::wstring_view(key)).SetUInt32(*static_cast<const uint8_t*>(member));
      break;
    case FieldKind::UInt16:
      target.Item(std::wstring_view(key)).SetUInt32(*static_cast<const uint16_t*>(member));
      break;
    case FieldKind::UInt32:
      target.Item(std::wstring_view(key)).SetUInt32(*static_cast<const uint32_t*>(member));
      break;
    case FieldKind::IntOrFloat: {
      // A number holding neither alternative writes no key.
      const auto& number = *static_cast<const IntOrFloat*>(member);
      // At most one of the two lookups succeeds, because a variant holds a single alternative.
      if (const int32_t* i = std::get_if<int32_t>(&number)) target.Item(std::wstring_view(key)).SetInt32(*i);
      if (const float* f = std::get_if<float>(&number)) target.Item(std::wstring_view(key)).SetDouble(*f);
      break;
    }
  }
}

void ReadField(const JSON::Value& source, const std::wstring& key, void* member, FieldKind kind) {
  switch (kind) {
    case FieldKind::Text:
      *static_cast<std::wstring*>(member) = source.Get<std::wstring>(key, std::wstring());
      break;
    // Masking drops the high bits instead of rejecting the number: 300 is stored as 44.
    case FieldKind::UInt8:
      *static_cast<uint8_t*>(member) = static_cast<uint8_t>(source.Get<uint32_t>(key, 0) & 0xFFu);
      break;
    case FieldKind::UInt16:
      *static_cast<uint16_t*>(member) = static_cast<uint16_t>(source.Get<uint32_t>(key, 0) & 0xFFFFu);
      break;
    case FieldKind::UInt32:
      *static_cast<uint32_t*>(member) = source.Get<uint32_t>(key, 0);
      break;
    case FieldKind::IntOrFloat: {
      const JSON::Value* item = source.FindItem(key);
      if (item == nullptr) break;
      auto& number = *static_cast<IntOrFloat*>(member);
      if (item->IsDouble()) {
        number = item->AsFloat();
      } else if (item->IsInteger() && !item->IsUnsignedInteger()) {
        // Taken as 64 bits so that the range can be checked before narrowing; 3000000000 is seen
        // as too large instead of wrapping.
        const int64_t v = item->AsInt64();
        // An integer beyond 32 signed bits leaves the member as it was.
        if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
          number = static_cast<int32_t>(v);
        }
      }
      break;
    }
  }
}

}  // namespace

EasySerializableMsgBase::EasySerializableMsgBase(const wchar_t* type, std::initializer_list<Field> fields)
    : JsonMsg(type) {
  // This runs before the members of the derived message are constructed, so it may only store
  // their addresses, not read them. The key text is copied into the map.
  for (const Field& field : fields) fields_.emplace(field.key, Binding{field.member, field.kind});
}

ErrInfo EasySerializableMsgBase::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    // The map is unordered, so no field may depend on another being handled before it.
    for (const auto& [key, binding] : fields_) WriteField(target, key, binding.member, binding.kind);
  });
}

ErrInfo EasySerializableMsgBase::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    for (const auto& [key, binding] : fields_) ReadField(source, key, binding.member, binding.kind);
  });
}

}  // namespace Network::Vastrel
