#pragma once
// The user attributes of a media item's metadata: categories, artists and
// authors, each a list of identified values (an archive's ID and a name).
// Values read from a JSON document carry the ID found there and the
// document's owner "Type"; values made from text have ID 0.
//
//   auto artists = std::make_shared<media::UserAttribute>(media::kUserAttributeArtists);
//   artists->AddValue(std::make_shared<media::UserAttributeValue>(0, L"Ann"));
//
// Attributes and values are shared objects: copies of a metadata object
// share them, so a value added through one copy shows in every copy.
//
// Thread affinity: none; one thread uses them at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "json/JsonValue.h"

namespace media {

// Attribute kinds and their (plural) names.
inline constexpr int32_t kUserAttributeCategories = 1;  // "Categories"
inline constexpr int32_t kUserAttributeArtists = 2;     // "Artists"
inline constexpr int32_t kUserAttributeAuthors = 3;     // "Authors"

// The plural name of a kind; empty for any other kind.
const std::wstring& GetUserAttributeName(int32_t kind);

class UserAttributeValue {
 public:
  UserAttributeValue() = default;
  UserAttributeValue(int32_t id, std::wstring name, int32_t ownerType = 0)
      : id_(id), name_(std::move(name)), ownerType_(ownerType) {}

  int32_t GetID() const { return id_; }
  const std::wstring& GetName() const { return name_; }
  int32_t GetOwnerType() const { return ownerType_; }
  void SetOwnerType(int32_t ownerType) { ownerType_ = ownerType; }

  // Sets "ID" (unsigned 32-bit) and "Name" of an object value.
  void ToJson(JSON::Value& object) const;
  // "ID" (default 0) and "Name" (default empty); anything unreadable reads
  // as its default. Always true.
  bool FromJson(const JSON::Value& value);
  // A new value read from `value`; null when reading fails.
  static std::shared_ptr<UserAttributeValue> CreateFromJson(const JSON::Value& value);

 private:
  int32_t id_ = 0;
  std::wstring name_;
  int32_t ownerType_ = 0;
};

class UserAttribute {
 public:
  // The name is the kind's plural name.
  explicit UserAttribute(int32_t kind) : kind_(kind), name_(GetUserAttributeName(kind)) {}

  int32_t GetKind() const { return kind_; }
  const std::wstring& GetName() const { return name_; }
  void AddValue(std::shared_ptr<UserAttributeValue> value) { values_.push_back(std::move(value)); }
  // A copy of the list; the values stay shared.
  std::vector<std::shared_ptr<UserAttributeValue>> GetValues() const { return values_; }
  size_t GetValueCount() const { return values_.size(); }

 private:
  int32_t kind_;
  std::wstring name_;
  std::vector<std::shared_ptr<UserAttributeValue>> values_;
};

}  // namespace media
