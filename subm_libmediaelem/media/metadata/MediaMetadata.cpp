/*
 * Holds the descriptive data of a media item and carries it between named tags, a JSON document
 * and a flat record of columns. Artists, authors and categories are lists of values, stored by
 * kind in attributes_ and created through AttributeOf on first use; the other known tags are plain
 * members, and unknown names go to extraTags_. ToJson fills sections of a document that must
 * already exist, and FromJson reads the same layout plus an older-style text form of the lists.
 * The tag name table is shared by all objects and exists only between InitMetadataTagNames and
 * TermMetadataTagNames.
 */
#include "media/metadata/MediaMetadata.h"

#include "core/TextConv.h"

namespace media {

namespace {

// Built by the library's start, freed by its stop.
std::wstring* g_tagNames = nullptr;

// FromJson indexes this with the attribute kind, so the order must follow the kind values.
const wchar_t* const kSingularNames[] = {nullptr, L"Category", L"Artist", L"Author"};

// The order in which JSON carries the attributes.
const int32_t kJsonKinds[] = {kUserAttributeArtists, kUserAttributeAuthors, kUserAttributeCategories};

// Whether a member may be written as an object: it is one, or it is new.
bool CanHoldMembers(const JSON::Value& value) {
  return value.IsObject() || value.GetType() == JSON::kTypeUndefined;
}

}  // namespace

namespace impl {

// Frees an earlier table first, so a repeated call does not leak. Pointers from GetTagNames do not
// survive it.
void InitMetadataTagNames() {
  TermMetadataTagNames();
  // The last name is empty. kMetadataTagNameCount must cover all the names given here.
  g_tagNames = new std::wstring[kMetadataTagNameCount]{L"Album", L"Artist", L"Author", L"Category",
                                                       L"Comment", L"DbName", L"Name", L"AlbumArtist",
                                                       L"Title", L"Genre", L""};
}

void TermMetadataTagNames() {
  delete[] g_tagNames;
  // Resetting the pointer makes a second call harmless and lets GetTagNames return null after the
  // stop.
  g_tagNames = nullptr;
}

}  // namespace impl

std::shared_ptr<MediaMetadata> MediaMetadata::Create() { return std::make_shared<MediaMetadata>(); }

std::unique_ptr<IMediaMetadata> MediaMetadata::Clone() const { return std::make_unique<MediaMetadata>(*this); }

// Null before the table is built and after it is freed; the caller does not own it.
const std::wstring* MediaMetadata::GetTagNames() const { return g_tagNames; }

std::wstring MediaMetadata::GetTag(const wchar_t* name) const {
  // A null name is treated as an empty one, which is then looked up among the extra tags.
  return GetTag(std::wstring(name != nullptr ? name : L""));
}

// A name that matches no known tag is searched in the extra tags; a missing one gives an empty
// string, the same as a tag stored empty. The comparison is case-sensitive.
std::wstring MediaMetadata::GetTag(const std::wstring& name) const {
  if (name == L"Album") return album_;
  if (name == L"Artist") return GetArtist();
  if (name == L"Author") return GetAuthor();
  if (name == L"Category") return GetCategory();
  if (name == L"Comment") return comment_;
  if (name == L"Name") return name_;
  if (name == L"DbName") return dbName_;
  if (name == L"AlbumArtist") return albumArtist_;
  if (name == L"Title") return title_;
  if (name == L"Genre") return genre_;
  const auto it = extraTags_.find(name);
  return it != extraTags_.end() ? it->second : std::wstring();
}

void MediaMetadata::SetTag(const wchar_t* name, const std::wstring& value) {
  SetTag(std::wstring(name != nullptr ? name : L""), value);
}

// Artist, Author and Category go through the Add methods, while the other tags overwrite what was
// there. A name not listed here becomes an extra tag.
void MediaMetadata::SetTag(const std::wstring& name, const std::wstring& value) {
  if (name == L"Album") album_ = value;
  else if (name == L"Artist") AddArtist(value);
  else if (name == L"Author") AddAuthor(value);
  else if (name == L"Category") AddCategory(value);
  else if (name == L"Comment") comment_ = value;
  else if (name == L"Name") name_ = value;
  else if (name == L"DbName") dbName_ = value;
  else if (name == L"AlbumArtist") albumArtist_ = value;
  else if (name == L"Title") title_ = value;
  else if (name == L"Genre") genre_ = value;
  else extraTags_[name] = value;
}

void MediaMetadata::Clear() {
  album_.clear();
  albumArtist_.clear();
  title_.clear();
  comment_.clear();
  dbName_.clear();
  name_.clear();
  genre_.clear();
  modifyDT_ = 0;
  createDT_ = 0;
  year_ = 0;
  archive_ = false;
  endCode_.clear();
  firstReportLine_.clear();
  lastReportLine_.clear();
  headline_.clear();
  nextPlayTime_ = 0;
  attributes_.clear();
}

UserAttribute& MediaMetadata::AttributeOf(int32_t kind) {
  // The map inserts a null pointer for a new kind, which the next line replaces. The map holds the
  // attribute, so the returned reference does not depend on a local.
  std::shared_ptr<UserAttribute>& attribute = attributes_[kind];
  if (!attribute) attribute = std::make_shared<UserAttribute>(kind);
  return *attribute;
}

void MediaMetadata::AddUserAttributeValue(int32_t kind, std::shared_ptr<UserAttributeValue> value) {
  AttributeOf(kind).AddValue(std::move(value));
}

void MediaMetadata::AddValuesFromText(int32_t kind, int32_t ownerType, const std::wstring& text) {
  // Leaves before AttributeOf, so empty text does not create an attribute.
  if (text.empty()) return;
  UserAttribute& attribute = AttributeOf(kind);
  // As a line reader splits at a delimiter: every piece before a separator,
  // and the rest after the last one when it is not empty.
  size_t from = 0;
  for (;;) {
    // "A;;B;" gives the three values "A", "" and "B": the empty piece between separators is kept,
    // the one after the last separator is not.
    const size_t separator = text.find(L';', from);
    if (separator == std::wstring::npos) break;
    attribute.AddValue(std::make_shared<UserAttributeValue>(0, text.substr(from, separator - from), ownerType));
    from = separator + 1;
  }
  if (from < text.size()) attribute.AddValue(std::make_shared<UserAttributeValue>(0, text.substr(from), ownerType));
}

std::wstring MediaMetadata::JoinValues(int32_t kind) const {
  const auto it = attributes_.find(kind);
  if (it == attributes_.end()) return std::wstring();
  std::wstring joined;
  // A flag is used instead of testing the text for emptiness, so an empty first value still gets
  // its separator: "" and "B" join to ";B".
  bool first = true;
  for (const auto& value : it->second->GetValues()) {
    if (!first) joined += L';';
    first = false;
    joined += value->GetName();
  }
  return joined;
}

// Writes into a document that must already be an object with a KELD_INFO object; otherwise it
// returns and changes nothing.
void MediaMetadata::ToJson(JSON::Value& document) const {
  if (!document.IsObject()) return;
  JSON::Value* info = document.FindItem(L"KELD_INFO");
  if (info == nullptr || !info->IsObject()) return;
  JSON::Value& strings = info->Item(L"KELD_STRING_INFO");
  // The old section is discarded first, so members from an earlier write do not linger beside the
  // new ones.
  strings = JSON::Value();
  strings.MakeObject();
  for (const int32_t kind : kJsonKinds) {
    const auto it = attributes_.find(kind);
    // A kind without values is left out instead of being written as an empty array.
    if (it == attributes_.end() || it->second->GetValueCount() == 0) continue;
    const auto values = it->second->GetValues();
    JSON::Value& member = strings.Item(GetUserAttributeName(kind));
    // One value is written as the object itself and several as an array; FromJson accepts both
    // shapes.
    if (values.size() == 1) {
      values.front()->ToJson(member);
    } else {
      member.MakeArray();
      for (size_t i = 0; i < values.size(); ++i) values[i]->ToJson(member.Element(i));
    }
  }
  strings.Item(L"Album").SetString(album_);
  strings.Item(L"Comment").SetString(comment_);
  strings.Item(L"DbName").SetString(dbName_);
  strings.Item(L"Name").SetString(name_);
  strings.Item(L"Genre").SetString(genre_);
  strings.Item(L"AlbumArtist").SetString(albumArtist_);
  strings.Item(L"Title").SetString(title_);
  strings.Item(L"CreateDT").SetUInt64(createDT_);
  strings.Item(L"ModifyDT").SetUInt64(modifyDT_);
  // A negative year is stored as its unsigned pattern, -1 as 4294967295, and the cast in FromJson
  // turns it back.
  strings.Item(L"Year").SetUInt32(uint32_t(year_));
  strings.Item(L"EndCode").SetString(endCode_);
  strings.Item(L"Archive").SetUInt32(archive_ ? 1 : 0);
  strings.Item(L"FirstReportLine").SetString(firstReportLine_);
  strings.Item(L"LastReportLine").SetString(lastReportLine_);
  strings.Item(L"NextPlayTime").SetUInt64(nextPlayTime_);

  // Extra tags have their own section and are written only if the document already has ValStorage
  // as an object; the main section is complete by then.
  JSON::Value* storage = document.FindItem(L"ValStorage");
  if (storage == nullptr || !storage->IsObject()) return;
  JSON::Value* existing = storage->FindItem(L"MediaMetadata");
  // Checked before Item is called, so a member that holds something other than an object is left
  // untouched.
  if (existing != nullptr && !CanHoldMembers(*existing)) return;
  JSON::Value& tags = storage->Item(L"MediaMetadata");
  // Only names in extraTags_ are set here; other tags already in that member stay.
  for (const auto& [name, value] : extraTags_) tags.Item(name).SetString(value);
}

// A missing section is normal and gives true, leaving its values at their defaults; a section of
// the wrong type gives false. Values read before a failure stay in the object, so a caller should
// not take false to mean nothing was loaded.
bool MediaMetadata::FromJson(const JSON::Value& document) {
  Clear();
  if (!document.IsObject()) return false;
  const JSON::Value* info = document.FindItem(L"KELD_INFO");
  if (info == nullptr) return true;
  if (!info->IsObject()) return false;
  const JSON::Value* strings = info->FindItem(L"KELD_STRING_INFO");
  if (strings == nullptr) return true;
  if (!strings->IsObject()) return false;
  // The type of the whole document becomes the owner type of each attribute value read below.
  const int32_t ownerType = document.Get<int32_t>(L"Type", 0);

  for (const int32_t kind : kJsonKinds) {
    const JSON::Value* member = strings->FindItem(GetUserAttributeName(kind));
    if (member == nullptr) {
      // Without the list member, the singular name is read as one text with semicolons between the
      // values; if that is absent too, the kind stays empty.
      AddValuesFromText(kind, ownerType, strings->Get<std::wstring>(kSingularNames[kind], std::wstring()));
      continue;
    }
    UserAttribute& attribute = AttributeOf(kind);
    auto add = [&](const JSON::Value& element) {
      std::shared_ptr<UserAttributeValue> value = UserAttributeValue::CreateFromJson(element);
      // An element that gives no value is skipped and does not make the read fail.
      if (!value) return;
      value->SetOwnerType(ownerType);
      attribute.AddValue(std::move(value));
    };
    if (member->IsArray()) {
      for (size_t i = 0; i < member->Size(); ++i) add(member->At(i));
    } else {
      add(*member);
    }
  }

  const std::wstring none;
  album_ = strings->Get<std::wstring>(L"Album", none);
  comment_ = strings->Get<std::wstring>(L"Comment", none);
  dbName_ = strings->Get<std::wstring>(L"DbName", none);
  name_ = strings->Get<std::wstring>(L"Name", none);
  albumArtist_ = strings->Get<std::wstring>(L"AlbumArtist", none);
  title_ = strings->Get<std::wstring>(L"Title", none);
  genre_ = strings->Get<std::wstring>(L"Genre", none);
  createDT_ = strings->Get<uint64_t>(L"CreateDT", 0);
  modifyDT_ = strings->Get<uint64_t>(L"ModifyDT", 0);
  year_ = int32_t(strings->Get<uint32_t>(L"Year", 0));
  archive_ = strings->Get<uint32_t>(L"Archive", 0) != 0;
  endCode_ = strings->Get<std::wstring>(L"EndCode", none);
  firstReportLine_ = strings->Get<std::wstring>(L"FirstReportLine", none);
  lastReportLine_ = strings->Get<std::wstring>(L"LastReportLine", none);
  nextPlayTime_ = strings->Get<uint64_t>(L"NextPlayTime", 0);

  const JSON::Value* storage = document.FindItem(L"ValStorage");
  if (storage == nullptr) return true;
  if (!storage->IsObject()) return false;
  const JSON::Value* tags = storage->FindItem(L"MediaMetadata");
  if (tags == nullptr) return true;
  if (!tags->IsObject()) return false;
  // The callback cannot stop the iteration, so this flag makes it ignore everything after the
  // first value that is not text. Tags taken before that one are kept.
  bool allText = true;
  tags->ForEachItem([&](const std::wstring& name, const JSON::Value& value) {
    if (!allText) return;
    if (!value.IsString()) {
      allText = false;
      return;
    }
    extraTags_[name] = value.AsWString();
  });
  return allText;
}

// The object is cleared even when the reader is null.
void MediaMetadata::FromRecord(std::shared_ptr<IMetadataRecordReader> reader) {
  Clear();
  if (!reader) return;
  const std::string none;
  // One buffer serves all the text reads, so each result is converted to a wide string before the
  // next column is read.
  std::string text;
  auto readText = [&](const char* column) { return cmn::Utf8ToWide(reader->GetText(text, column, none)); };
  const int32_t noInt = 0;
  const int64_t noInt64 = 0;
  name_ = readText("Name");
  album_ = readText("Album");
  comment_ = readText("Comment");
  modifyDT_ = uint64_t(reader->GetInt64("ModifyDT", noInt64));
  archive_ = reader->GetInt("Archive", noInt) != 0;
  year_ = reader->GetInt("SongYear", noInt);
  endCode_ = readText("EndCode");
  firstReportLine_ = readText("FirstReportLine");
  lastReportLine_ = readText("LastReportLine");
  headline_ = readText("Headline");
  nextPlayTime_ = uint64_t(reader->GetInt64("NextPlayTime", noInt64));
}

// Every column becomes text, numbers and the archive flag included.
MetadataRecord MediaMetadata::ToRecord() const {
  MetadataRecord record;
  record["Name"] = name_;
  record["Genre"] = genre_;
  record["AlbumArtist"] = albumArtist_;
  record["Title"] = title_;
  record["Album"] = album_;
  record["Comment"] = comment_;
  record["ModifyDT"] = std::to_wstring(modifyDT_);
  record["Archive"] = archive_ ? L"1" : L"0";
  record["SongYear"] = std::to_wstring(uint32_t(year_));
  record["EndCode"] = endCode_;
  record["FirstReportLine"] = firstReportLine_;
  record["LastReportLine"] = lastReportLine_;
  record["Headline"] = headline_;
  // A time of 0 is written as the word NULL, so the record distinguishes no play time from a
  // number.
  record["NextPlayTime"] = nextPlayTime_ == 0 ? std::wstring(L"NULL") : std::to_wstring(nextPlayTime_);
  return record;
}

}  // namespace media
