// Media metadata: tags by name, the user attributes made from text, the
// JSON form both ways (one value as an object, several as an array, owner
// types, extra tags, refused documents), the record form both ways, clones
// sharing their attributes.

#include <gtest/gtest.h>

#include "json/JsonParser.h"
#include "media/metadata/MediaMetadata.h"

namespace {

using media::MediaMetadata;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a failed
// parse the test goes on with whatever value is left. The text is narrowed character by character
// for the message, which is enough for ASCII documents.
JSON::Value Parse(const std::wstring& text) {
  JSON::Value value;
  EXPECT_TRUE(JSON::Parse(text, value)) << std::string(text.begin(), text.end());
  return value;
}

// Gives an empty list both for a missing attribute and for one without values. Tests that must
// tell the two apart also check the attribute map.
std::vector<std::wstring> Names(const MediaMetadata& m, int32_t kind) {
  std::vector<std::wstring> names;
  const auto it = m.GetUserAttributes().find(kind);
  if (it == m.GetUserAttributes().end()) return names;
  for (const auto& v : it->second->GetValues()) names.push_back(v->GetName());
  return names;
}

TEST(MediaMetadata, TagsByName) {
  auto m = MediaMetadata::Create();
  const std::wstring* names = m->GetTagNames();
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names[0], L"Album");
  EXPECT_EQ(names[9], L"Genre");
  // The last entry of the table is an empty name and is included in the count, so a loop over the
  // names can stop at it.
  EXPECT_EQ(names[media::kMetadataTagNameCount - 1], L"");

  m->SetTag(L"Album", L"A");
  m->SetTag(L"Title", L"T");
  m->SetTag(L"Genre", L"G");
  m->SetTag(L"AlbumArtist", L"AA");
  m->SetTag(L"Comment", L"C");
  m->SetTag(L"Name", L"N");
  m->SetTag(L"DbName", L"D");
  // This must not touch the Album set above: names are compared exactly, and an unknown one is
  // kept as an extra tag of its own.
  m->SetTag(L"album", L"lower");
  EXPECT_EQ(m->GetAlbum(), L"A");
  EXPECT_EQ(m->GetTag(L"Album"), L"A");
  EXPECT_EQ(m->GetTag(L"album"), L"lower") << "case matters: an extra tag";
  EXPECT_EQ(m->GetTag(L"ALBUM"), L"");
  for (const auto& [name, value] : std::vector<std::pair<std::wstring, std::wstring>>{
           {L"Title", L"T"}, {L"Genre", L"G"}, {L"AlbumArtist", L"AA"}, {L"Comment", L"C"}, {L"Name", L"N"},
           {L"DbName", L"D"}})
    EXPECT_EQ(m->GetTag(name), value) << std::string(name.begin(), name.end());

  // Artist appends; two names then a third.
  m->SetTag(L"Artist", L"Ann;Bob");
  // Of all the tags set so far, only Artist makes a user attribute; the others are plain texts or
  // extra tags.
  ASSERT_EQ(m->GetUserAttributes().size(), 1u);
  const auto& artists = m->GetUserAttributes().at(media::kUserAttributeArtists);
  EXPECT_EQ(artists->GetName(), L"Artists");
  EXPECT_EQ(artists->GetValueCount(), 2u);
  // A value made from text has no identifier, so its ID is 0.
  EXPECT_EQ(artists->GetValues()[1]->GetID(), 0);
  m->SetTag(L"Artist", L"Cy");
  EXPECT_EQ(m->GetArtist(), L"Ann;Bob;Cy");
  EXPECT_EQ(m->GetTag(L"Artist"), L"Ann;Bob;Cy");
  EXPECT_EQ(m->GetAuthor(), L"");
}

// A separator ends a value, and a trailing one opens no further value: "a;" gives one value, ";"
// one empty value and "a;;b" three with an empty one in the middle. Empty text does not even
// create the attribute.
TEST(MediaMetadata, ValuesFromTextSplitAsLines) {
  const struct Row {
    std::wstring text;
    std::vector<std::wstring> values;
    bool attribute;
  } rows[] = {
      {L"", {}, false},
      {L";", {L""}, true},
      {L"a", {L"a"}, true},
      {L"a;", {L"a"}, true},
      {L"a;;b", {L"a", L"", L"b"}, true},
      {L";a", {L"", L"a"}, true},
  };
  for (const Row& r : rows) {
    auto m = MediaMetadata::Create();
    m->AddCategory(r.text);
    // Counts the attribute itself, because the list of names would be empty for a missing
    // attribute too.
    EXPECT_EQ(m->GetUserAttributes().count(media::kUserAttributeCategories), r.attribute ? 1u : 0u);
    EXPECT_EQ(Names(*m, media::kUserAttributeCategories), r.values) << std::string(r.text.begin(), r.text.end());
  }
  // 3 is the last known kind; a number beyond it gives an empty name instead of failing.
  EXPECT_EQ(media::GetUserAttributeName(3), L"Authors");
  EXPECT_EQ(media::GetUserAttributeName(4), L"");
}

TEST(MediaMetadata, JsonWriting) {
  auto m = MediaMetadata::Create();
  m->AddAuthor(L"Ann");
  m->AddArtist(L"Bob;Cy");
  m->SetAlbum(L"Al");
  m->SetYear(1999);
  // This value does not fit in 32 bits, so it shows that the times are written at full width.
  m->SetModifyDT(133000000000000000ull);
  m->SetTag(L"Mood", L"calm");

  JSON::Value bare = Parse(L"{\"Other\":1}");
  m->ToJson(bare);
  EXPECT_EQ(bare.ToText(), L"{\"Other\":1}") << "no KELD_INFO: nothing written";

  JSON::Value doc = Parse(L"{\"KELD_INFO\":{\"KELD_STRING_INFO\":{\"Stale\":1}},\"ValStorage\":{\"MediaMetadata\":{\"Kept\":\"k\"}}}");
  m->ToJson(doc);
  const JSON::Value& s = doc.At(L"KELD_INFO").At(L"KELD_STRING_INFO");
  EXPECT_EQ(s.FindItem(L"Stale"), nullptr) << "emptied first";
  EXPECT_EQ(s.At(L"Authors").ToText(), L"{\"ID\":0,\"Name\":\"Ann\"}");
  EXPECT_EQ(s.At(L"Artists").ToText(), L"[{\"ID\":0,\"Name\":\"Bob\"},{\"ID\":0,\"Name\":\"Cy\"}]");
  EXPECT_EQ(s.FindItem(L"Categories"), nullptr);
  EXPECT_EQ(s.At(L"Album").AsWString(), L"Al");
  EXPECT_EQ(s.At(L"Year").AsUInt32(), 1999u);
  EXPECT_EQ(s.At(L"ModifyDT").AsUInt64(), 133000000000000000ull);
  // Numbers are written even when they are 0, while an empty text such as Headline is left out.
  EXPECT_EQ(s.At(L"Archive").AsUInt32(), 0u);
  EXPECT_EQ(s.At(L"NextPlayTime").AsUInt64(), 0u);
  EXPECT_EQ(s.FindItem(L"Headline"), nullptr);
  // Unlike KELD_STRING_INFO, this object is not emptied: the extra tag is added beside the entry
  // that was already there.
  EXPECT_EQ(doc.At(L"ValStorage").At(L"MediaMetadata").ToText(), L"{\"Kept\":\"k\",\"Mood\":\"calm\"}");

  // Attributes without values write nothing; odd places for the extra tags
  // are left alone.
  auto empty = MediaMetadata::Create();
  empty->AddUserAttributeValue(media::kUserAttributeArtists, std::make_shared<media::UserAttributeValue>(7, L"X"));
  empty->ClearUserAttributes();
  empty->SetTag(L"Mood", L"x");
  // MediaMetadata is a number here and not an object, so there is no place for the extra tag and
  // the 5 has to remain.
  JSON::Value odd = Parse(L"{\"KELD_INFO\":{},\"ValStorage\":{\"MediaMetadata\":5}}");
  empty->ToJson(odd);
  EXPECT_EQ(odd.At(L"KELD_INFO").At(L"KELD_STRING_INFO").FindItem(L"Artists"), nullptr);
  EXPECT_EQ(odd.At(L"ValStorage").At(L"MediaMetadata").ToText(), L"5");
}

TEST(MediaMetadata, JsonReading) {
  auto m = MediaMetadata::Create();
  m->SetTag(L"Earlier", L"e");
  // Where both forms are present the plural key wins, even as an empty array, so the text of
  // Artist is ignored. Category is used because the document has no Categories. The top-level
  // Type, 5, becomes the owner type of each value.
  ASSERT_TRUE(m->FromJson(Parse(
      L"{\"Type\":5,\"KELD_INFO\":{\"KELD_STRING_INFO\":{"
      L"\"Artists\":[],\"Artist\":\"ignored\","
      L"\"Authors\":[{\"ID\":12,\"Name\":\"Ann\"},\"not an object\"],"
      L"\"Category\":\"News;Sport\","
      L"\"Album\":\"Al\",\"Year\":2001,\"Archive\":3,\"EndCode\":\"E\",\"NextPlayTime\":42,"
      L"\"CreateDT\":\"not a number\"}},"
      L"\"ValStorage\":{\"MediaMetadata\":{\"Mood\":\"calm\"}}}")));
  ASSERT_EQ(m->GetUserAttributes().count(media::kUserAttributeArtists), 1u) << "made by the empty array";
  EXPECT_EQ(m->GetUserAttributes().at(media::kUserAttributeArtists)->GetValueCount(), 0u);
  const auto authors = m->GetUserAttributes().at(media::kUserAttributeAuthors)->GetValues();
  // An array element that is no object still counts as a value, with ID 0 and an empty name.
  ASSERT_EQ(authors.size(), 2u);
  EXPECT_EQ(authors[0]->GetID(), 12);
  EXPECT_EQ(authors[0]->GetOwnerType(), 5);
  EXPECT_EQ(authors[1]->GetID(), 0);
  EXPECT_EQ(authors[1]->GetName(), L"");
  const auto categories = m->GetUserAttributes().at(media::kUserAttributeCategories)->GetValues();
  ASSERT_EQ(categories.size(), 2u);
  EXPECT_EQ(categories[1]->GetName(), L"Sport");
  EXPECT_EQ(categories[1]->GetOwnerType(), 5);
  EXPECT_EQ(m->GetAlbum(), L"Al");
  EXPECT_EQ(m->GetYear(), 2001);
  // The stored 3 is read as a flag: anything but 0 means true.
  EXPECT_TRUE(m->GetArchive());
  EXPECT_EQ(m->GetEndCode(), L"E");
  EXPECT_EQ(m->GetNextPlayTime(), 42u);
  EXPECT_EQ(m->GetCreateDT(), 0u) << "unreadable: the default";
  EXPECT_EQ(m->GetTag(L"Mood"), L"calm");
  EXPECT_EQ(m->GetTag(L"Earlier"), L"e") << "extra tags survive";

  // One object instead of an array gives one value.
  ASSERT_TRUE(m->FromJson(Parse(L"{\"KELD_INFO\":{\"KELD_STRING_INFO\":{\"Categories\":{\"ID\":3,\"Name\":\"C\"}}}}")));
  EXPECT_EQ(m->GetCategory(), L"C");
  EXPECT_EQ(m->GetAlbum(), L"") << "cleared first";

  // Missing objects: true and empty; objects of the wrong kind: false.
  EXPECT_TRUE(m->FromJson(Parse(L"{}")));
  EXPECT_TRUE(m->GetUserAttributes().empty());
  // Reading clears the fixed fields and the attributes but leaves the extra tags, so Mood from the
  // first document is still there after several reads.
  EXPECT_EQ(m->GetTag(L"Mood"), L"calm");
  EXPECT_TRUE(m->FromJson(Parse(L"{\"KELD_INFO\":{}}")));
  EXPECT_FALSE(m->FromJson(Parse(L"{\"KELD_INFO\":[]}")));
  EXPECT_FALSE(m->FromJson(Parse(L"{\"KELD_INFO\":{\"KELD_STRING_INFO\":1}}")));
  EXPECT_FALSE(m->FromJson(Parse(L"[1]")));
  EXPECT_FALSE(m->FromJson(Parse(L"{\"KELD_INFO\":{\"KELD_STRING_INFO\":{\"Album\":\"x\"}},\"ValStorage\":7}")));
  EXPECT_EQ(m->GetAlbum(), L"x") << "what was read before stays";
  // The tags are read one after the other: A is taken before the number in B makes the call fail.
  // A false result therefore does not mean that the object is unchanged.
  EXPECT_FALSE(m->FromJson(Parse(
      L"{\"KELD_INFO\":{\"KELD_STRING_INFO\":{}},\"ValStorage\":{\"MediaMetadata\":{\"A\":\"a\",\"B\":2}}}")));
  EXPECT_EQ(m->GetTag(L"A"), L"a");
}

TEST(MediaMetadata, JsonRoundTrip) {
  auto m = MediaMetadata::Create();
  ASSERT_TRUE(m->FromJson(Parse(
      L"{\"KELD_INFO\":{\"KELD_STRING_INFO\":{\"Artists\":[{\"ID\":1,\"Name\":\"A\"},{\"ID\":2,\"Name\":\"B\"}],"
      L"\"Title\":\"T\",\"Archive\":1,\"FirstReportLine\":\"F\",\"LastReportLine\":\"L\",\"ModifyDT\":9}}}")));
  JSON::Value doc = Parse(L"{\"KELD_INFO\":{}}");
  m->ToJson(doc);
  auto back = MediaMetadata::Create();
  ASSERT_TRUE(back->FromJson(doc));
  JSON::Value again = Parse(L"{\"KELD_INFO\":{}}");
  back->ToJson(again);
  // Compares the two written documents and not the text read at first, since writing adds fields
  // the input lacks, such as numbers that are 0.
  EXPECT_EQ(again.ToText(), doc.ToText());
  EXPECT_EQ(back->GetArtist(), L"A;B");
  // The joined artist text shows only the names; the ID has to be checked by itself to see that it
  // made the way back.
  EXPECT_EQ(back->GetUserAttributes().at(media::kUserAttributeArtists)->GetValues()[1]->GetID(), 2);
}

// Stands in for a database row: a column in the maps gives its value, any other the caller's
// default. It also notes the text and integer columns in the order they are asked for. GetDouble
// and IsNull are not noted.
struct TableReader : media::IMetadataRecordReader {
  int32_t GetInt(const char* column, const int32_t& d) override {
    asked.push_back(column);
    // Asks with count first, because indexing a missing column would add it to the map with 0 and
    // hide the default.
    return ints.count(column) ? int32_t(ints[column]) : d;
  }
  int64_t GetInt64(const char* column, const int64_t& d) override {
    asked.push_back(column);
    return ints.count(column) ? ints[column] : d;
  }
  double GetDouble(const char*, const double& d) override { return d; }
  bool IsNull(const char*) override { return false; }
  std::string& GetText(std::string& out, const char* column, const std::string& d) override {
    asked.push_back(column);
    out = texts.count(column) ? texts[column] : d;
    return out;
  }
  std::map<std::string, int64_t> ints;
  std::map<std::string, std::string> texts;
  std::vector<std::string> asked;
};

TEST(MediaMetadata, RecordForm) {
  auto m = MediaMetadata::Create();
  m->SetGenre(L"Jazz");
  m->SetTitle(L"T");
  // A play time that was not set is written as the text NULL and not as 0, while Archive, also not
  // set, is written as 0.
  EXPECT_EQ(m->ToRecord().at("NextPlayTime"), L"NULL");
  EXPECT_EQ(m->ToRecord().at("Archive"), L"0");

  auto reader = std::make_shared<TableReader>();
  // The two bytes C3 A4 are the UTF-8 form of U+00E4, so the name shows that column texts are
  // decoded and not widened byte by byte.
  reader->texts = {{"Name", "N\xc3\xa4me"}, {"Album", "Al"}, {"Headline", "H"}, {"EndCode", "E"}};
  reader->ints = {{"ModifyDT", 77}, {"Archive", 2}, {"SongYear", 1987}, {"NextPlayTime", 123}};
  m->FromRecord(reader);
  EXPECT_EQ(m->GetName(), L"N\u00e4me");
  EXPECT_EQ(m->GetGenre(), L"") << "not read back";
  EXPECT_EQ(m->GetHeadline(), L"H");
  // Fixes both the columns and their order. Genre, AlbumArtist and Title are not asked for, so the
  // Jazz and T set above are lost by reading a record.
  EXPECT_EQ(reader->asked, (std::vector<std::string>{"Name", "Album", "Comment", "ModifyDT", "Archive", "SongYear",
                                                     "EndCode", "FirstReportLine", "LastReportLine", "Headline",
                                                     "NextPlayTime"}));
  const media::MetadataRecord record = m->ToRecord();
  const media::MetadataRecord expected = {
      {"Name", L"N\u00e4me"}, {"Genre", L""}, {"AlbumArtist", L""}, {"Title", L""}, {"Album", L"Al"},
      {"Comment", L""}, {"ModifyDT", L"77"}, {"Archive", L"1"}, {"SongYear", L"1987"}, {"EndCode", L"E"},
      {"FirstReportLine", L""}, {"LastReportLine", L""}, {"Headline", L"H"}, {"NextPlayTime", L"123"}};
  // Writing gives 14 columns although only 11 are read. The Archive value 2 comes back as 1,
  // because it is held as a flag.
  EXPECT_EQ(record, expected);
}

TEST(MediaMetadata, ClonesShareTheirAttributes) {
  auto m = MediaMetadata::Create();
  m->AddArtist(L"Ann");
  m->SetTag(L"Mood", L"calm");
  std::unique_ptr<media::IMediaMetadata> clone = m->Clone();
  // The artist attribute already exists in both objects and is the same one, so a value added
  // through the clone also shows in the source. The album set below is a field of the clone alone.
  clone->AddArtist(L"Bob");
  EXPECT_EQ(m->GetArtist(), L"Ann;Bob");
  EXPECT_EQ(clone->GetTag(L"Mood"), L"calm");
  clone->SetAlbum(L"own");
  EXPECT_EQ(m->GetAlbum(), L"");
  m->Clear();
  EXPECT_EQ(m->GetTag(L"Mood"), L"calm") << "Clear keeps extra tags";
  // Clear makes the source let go of its attributes without emptying them; otherwise the clone
  // would lose its artists here.
  EXPECT_EQ(clone->GetArtist(), L"Ann;Bob");
}

}  // namespace
