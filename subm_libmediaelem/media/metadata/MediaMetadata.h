#pragma once
// The metadata of a stored audio item (a song or programme item of an
// archive): descriptive tags (album, title, genre ...), archive and broadcast
// fields (end code, first and last report line, headline, next play time,
// archive flag), three user attributes (categories, artists, authors, each a
// list of identified values) and extra tags under free names. It converts
// itself to and from a JSON document (under "KELD_INFO" / "KELD_STRING_INFO",
// extra tags under "ValStorage" / "MediaMetadata") and a database-style
// record addressed by column names.
//
//   auto metadata = media::MediaMetadata::Create();
//   metadata->SetTag(L"Artist", L"Ann;Bob");      // two artist values
//   metadata->ToJson(document);                    // needs "KELD_INFO" there
//
// The three time numbers are kept as given, never interpreted. Clear (and so
// FromJson and FromRecord) empties every field and the attributes but keeps
// the extra tags. Copies share the user attributes.
//
// Failures: FromJson answers false when "KELD_INFO" or "KELD_STRING_INFO" is
// there but no object, when the document is no object, or when the extra
// tags under "ValStorage" / "MediaMetadata" are not an object of strings
// (what was read before stays). ToJson writes nothing without a "KELD_INFO"
// object, and leaves out extra tags it has no object to write into. Nothing
// throws.
//
// Life cycle: each object holds a use of the media library; the tag-name list
// it hands out lives from the library's start to its stop.
//
// Thread affinity: none; one thread uses an object at a time.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "json/JsonValue.h"
#include "media/LibraryInitTerm.h"
#include "media/metadata/UserAttribute.h"

namespace media {

// Where FromRecord reads the record's columns (an archive's database row).
// Text comes as UTF-8.
class IMetadataRecordReader {
 public:
  virtual ~IMetadataRecordReader() = default;
  virtual int32_t GetInt(const char* column, const int32_t& defaultValue) = 0;
  virtual int64_t GetInt64(const char* column, const int64_t& defaultValue) = 0;
  virtual double GetDouble(const char* column, const double& defaultValue) = 0;
  virtual bool IsNull(const char* column) = 0;
  // Fills `out` and answers it.
  virtual std::string& GetText(std::string& out, const char* column, const std::string& defaultValue) = 0;
};

using UserAttributeMap = std::map<int32_t, std::shared_ptr<UserAttribute>>;
using MetadataRecord = std::map<std::string, std::wstring>;

// The number of entries of the tag-name list; the last is the empty text.
inline constexpr size_t kMetadataTagNameCount = 11;

class IMediaMetadata {
 public:
  virtual ~IMediaMetadata() = default;

  // A new copy; the user attributes are shared with this object.
  virtual std::unique_ptr<IMediaMetadata> Clone() const = 0;
  virtual std::wstring GetTag(const wchar_t* name) const = 0;
  // A fixed tag by its name, else the extra tag; empty when missing.
  virtual std::wstring GetTag(const std::wstring& name) const = 0;
  // The values' names of a kind joined by ";".
  virtual std::wstring GetArtist() const = 0;
  virtual std::wstring GetAuthor() const = 0;
  virtual std::wstring GetCategory() const = 0;
  virtual const std::wstring& GetAlbum() const = 0;
  virtual const std::wstring& GetAlbumArtist() const = 0;
  virtual const std::wstring& GetTitle() const = 0;
  virtual const std::wstring& GetComment() const = 0;
  virtual const std::wstring& GetDbName() const = 0;
  virtual const std::wstring& GetName() const = 0;
  virtual const std::wstring& GetGenre() const = 0;
  virtual uint64_t GetModifyDT() const = 0;
  virtual uint64_t GetCreateDT() const = 0;
  virtual int32_t GetYear() const = 0;
  virtual void ToJson(JSON::Value& document) const = 0;
  virtual bool FromJson(const JSON::Value& document) = 0;
  virtual void FromRecord(std::shared_ptr<IMetadataRecordReader> reader) = 0;
  virtual void Clear() = 0;
  // kMetadataTagNameCount texts.
  virtual const std::wstring* GetTagNames() const = 0;
  virtual void ClearUserAttributes() = 0;
  virtual void AddUserAttributeValue(int32_t kind, std::shared_ptr<UserAttributeValue> value) = 0;
  virtual const UserAttributeMap& GetUserAttributes() const = 0;
  virtual MetadataRecord ToRecord() const = 0;
  virtual void SetTag(const wchar_t* name, const std::wstring& value) = 0;
  // Fixed tags are replaced (Artist, Author and Category append values),
  // other names set an extra tag.
  virtual void SetTag(const std::wstring& name, const std::wstring& value) = 0;
  virtual void SetAlbum(const std::wstring& value) = 0;
  // Append the ";"-separated names of `text` as values with ID 0.
  virtual void AddArtist(const std::wstring& text) = 0;
  virtual void AddAuthor(const std::wstring& text) = 0;
  virtual void AddCategory(const std::wstring& text) = 0;
  virtual void SetAlbumArtist(const std::wstring& value) = 0;
  virtual void SetTitle(const std::wstring& value) = 0;
  virtual void SetComment(const std::wstring& value) = 0;
  virtual void SetDbName(const std::wstring& value) = 0;
  virtual void SetName(const std::wstring& value) = 0;
  virtual void SetGenre(const std::wstring& value) = 0;
  virtual void SetModifyDT(uint64_t value) = 0;
  virtual void SetCreateDT(uint64_t value) = 0;
  virtual void SetYear(int32_t value) = 0;
};

class MediaMetadata : public impl::LibraryInitTerm, public IMediaMetadata {
 public:
  static std::shared_ptr<MediaMetadata> Create();

  std::unique_ptr<IMediaMetadata> Clone() const override;
  std::wstring GetTag(const wchar_t* name) const override;
  std::wstring GetTag(const std::wstring& name) const override;
  std::wstring GetArtist() const override { return JoinValues(kUserAttributeArtists); }
  std::wstring GetAuthor() const override { return JoinValues(kUserAttributeAuthors); }
  std::wstring GetCategory() const override { return JoinValues(kUserAttributeCategories); }
  const std::wstring& GetAlbum() const override { return album_; }
  const std::wstring& GetAlbumArtist() const override { return albumArtist_; }
  const std::wstring& GetTitle() const override { return title_; }
  const std::wstring& GetComment() const override { return comment_; }
  const std::wstring& GetDbName() const override { return dbName_; }
  const std::wstring& GetName() const override { return name_; }
  const std::wstring& GetGenre() const override { return genre_; }
  uint64_t GetModifyDT() const override { return modifyDT_; }
  uint64_t GetCreateDT() const override { return createDT_; }
  int32_t GetYear() const override { return year_; }
  void ToJson(JSON::Value& document) const override;
  bool FromJson(const JSON::Value& document) override;
  void FromRecord(std::shared_ptr<IMetadataRecordReader> reader) override;
  void Clear() override;
  const std::wstring* GetTagNames() const override;
  void ClearUserAttributes() override { attributes_.clear(); }
  void AddUserAttributeValue(int32_t kind, std::shared_ptr<UserAttributeValue> value) override;
  const UserAttributeMap& GetUserAttributes() const override { return attributes_; }
  MetadataRecord ToRecord() const override;
  void SetTag(const wchar_t* name, const std::wstring& value) override;
  void SetTag(const std::wstring& name, const std::wstring& value) override;
  void SetAlbum(const std::wstring& value) override { album_ = value; }
  void AddArtist(const std::wstring& text) override { AddValuesFromText(kUserAttributeArtists, 0, text); }
  void AddAuthor(const std::wstring& text) override { AddValuesFromText(kUserAttributeAuthors, 0, text); }
  void AddCategory(const std::wstring& text) override { AddValuesFromText(kUserAttributeCategories, 0, text); }
  void SetAlbumArtist(const std::wstring& value) override { albumArtist_ = value; }
  void SetTitle(const std::wstring& value) override { title_ = value; }
  void SetComment(const std::wstring& value) override { comment_ = value; }
  void SetDbName(const std::wstring& value) override { dbName_ = value; }
  void SetName(const std::wstring& value) override { name_ = value; }
  void SetGenre(const std::wstring& value) override { genre_ = value; }
  void SetModifyDT(uint64_t value) override { modifyDT_ = value; }
  void SetCreateDT(uint64_t value) override { createDT_ = value; }
  void SetYear(int32_t value) override { year_ = value; }

  // The archive and broadcast fields, which only the outside forms carry.
  bool GetArchive() const { return archive_; }
  const std::wstring& GetEndCode() const { return endCode_; }
  const std::wstring& GetFirstReportLine() const { return firstReportLine_; }
  const std::wstring& GetLastReportLine() const { return lastReportLine_; }
  const std::wstring& GetHeadline() const { return headline_; }
  uint64_t GetNextPlayTime() const { return nextPlayTime_; }
  const std::map<std::wstring, std::wstring>& GetExtraTags() const { return extraTags_; }

 private:
  // The attribute of a kind, made (with the kind's name) when missing.
  UserAttribute& AttributeOf(int32_t kind);
  void AddValuesFromText(int32_t kind, int32_t ownerType, const std::wstring& text);
  std::wstring JoinValues(int32_t kind) const;

  std::wstring album_;
  std::wstring albumArtist_;
  std::wstring title_;
  std::wstring comment_;
  std::wstring dbName_;
  std::wstring name_;
  std::wstring genre_;
  uint64_t modifyDT_ = 0;
  uint64_t createDT_ = 0;
  int32_t year_ = 0;
  bool archive_ = false;
  std::wstring endCode_;
  std::wstring firstReportLine_;
  std::wstring lastReportLine_;
  std::wstring headline_;
  uint64_t nextPlayTime_ = 0;
  UserAttributeMap attributes_;
  std::map<std::wstring, std::wstring> extraTags_;
};

namespace impl {
// Start and stop steps of the library (see LibraryInitTerm.h).
void InitMetadataTagNames();
void TermMetadataTagNames();
}  // namespace impl

}  // namespace media
