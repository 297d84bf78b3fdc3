/*
 * Maps the three attribute kinds to their plural names and moves an attribute value between its
 * object and JSON, leaving out its owner type.
 */
#include "media/metadata/UserAttribute.h"

#include "core/EnumNameTable.h"

namespace media {

namespace {

// Made by the static initialisation of the first caller, kept to the exit.
const cmn::EnumNameTable<int32_t>& KindNames() {
  static const cmn::EnumNameTable<int32_t> table({{kUserAttributeCategories, L"Categories"},
                                                  {kUserAttributeArtists, L"Artists"},
                                                  {kUserAttributeAuthors, L"Authors"}});
  return table;
}

// Builds the table during this unit's start-up, even if nobody asks for a name.
[[maybe_unused]] const auto& g_kindNamesAtStart = KindNames();

}  // namespace

const std::wstring& GetUserAttributeName(int32_t kind) { return KindNames().GetName(kind); }

void UserAttributeValue::ToJson(JSON::Value& object) const {
  object.Item(L"ID").SetUInt32(uint32_t(id_));
  object.Item(L"Name").SetString(name_);
}

bool UserAttributeValue::FromJson(const JSON::Value& value) {
  // The cast undoes the one in ToJson: ID -1 is written as 4294967295 and reads back as -1.
  id_ = int32_t(value.Get<uint32_t>(L"ID", 0));
  name_ = value.Get<std::wstring>(L"Name", std::wstring());
  return true;
}

std::shared_ptr<UserAttributeValue> UserAttributeValue::CreateFromJson(const JSON::Value& value) {
  auto made = std::make_shared<UserAttributeValue>();
  if (!made->FromJson(value)) return nullptr;
  return made;
}

}  // namespace media
