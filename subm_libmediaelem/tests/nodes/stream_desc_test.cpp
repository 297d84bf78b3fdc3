// Stream descriptions: names, the FNV-1a hash over UTF-16 units, equality by
// hash and the pointer operations.

#include <gtest/gtest.h>

#include <string>

#include "core/Identifiers.h"
#include "media/MediaStreamDesc.h"

namespace {

using media::MediaStreamDesc;
using media::MediaStreamDescPtr;

constexpr uint64_t kOffsetBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kPrime = 0x100000001b3ull;

// Computes the expected hash byte by byte: XOR first, then multiply, with the product wrapping
// modulo 2^64. Taking bytes instead of text makes each test spell out the byte order it expects.
uint64_t Fnv(std::initializer_list<uint8_t> bytes) {
  uint64_t h = kOffsetBasis;
  for (uint8_t b : bytes) h = (h ^ b) * kPrime;
  return h;
}

TEST(StreamDesc, HashRunsOverLittleEndianUtf16Units) {
  // With no bytes the loop never runs, so the start value itself is the hash of the empty name.
  EXPECT_EQ(MediaStreamDesc::HashOf(L""), kOffsetBasis);
  EXPECT_EQ(MediaStreamDesc::HashOf(L"a"), Fnv({0x61, 0x00}));
  // U+4E2D goes in as 2D 4E, low byte first; the high byte counts even when it is zero, as in E9
  // 00.
  EXPECT_EQ(MediaStreamDesc::HashOf(L"\u00e9\u4e2d"), Fnv({0xe9, 0x00, 0x2d, 0x4e}));
  // U+1F600 as the pair D83D DE00.
  EXPECT_EQ(MediaStreamDesc::HashOf(L"\U0001F600"), Fnv({0x3d, 0xd8, 0x00, 0xde}));
}

TEST(StreamDesc, NamesAndEquality) {
  MediaStreamDescPtr a = std::make_shared<MediaStreamDesc>(L"A");
  MediaStreamDescPtr b = std::make_shared<MediaStreamDesc>(L"A");
  MediaStreamDescPtr c = std::make_shared<MediaStreamDesc>(L"B");
  MediaStreamDescPtr none;
  // Two separate objects with the same name are equal: the hash decides, not the address.
  EXPECT_TRUE(media::StreamDescEquals(a, b));
  EXPECT_FALSE(media::StreamDescDiffers(a, b));
  EXPECT_FALSE(media::StreamDescEquals(a, c));
  EXPECT_TRUE(media::StreamDescEquals(none, nullptr));
  EXPECT_FALSE(media::StreamDescEquals(a, none));
  EXPECT_FALSE(media::StreamDescEquals(none, a));
  EXPECT_TRUE(media::StreamDescEquals(a, a));

  // Without a name: a GUID text, hashed.
  MediaStreamDesc unnamed{std::wstring_view()};
  EXPECT_EQ(unnamed.GetName().size(), cmn::GuidTextLength());
  // The start value would mean that the empty name was hashed and the GUID filled in afterwards.
  EXPECT_NE(unnamed.GetHash(), kOffsetBasis);
  EXPECT_NE(MediaStreamDesc().GetName(), MediaStreamDesc().GetName());

  // Renaming must recompute the hash as well, or c would still compare as "B" below.
  EXPECT_EQ(c->SetName(L"A"), L"A");
  EXPECT_TRUE(media::StreamDescEquals(a, c));
}

TEST(StreamDesc, PointerOperations) {
  MediaStreamDescPtr p;
  EXPECT_TRUE(media::IsStreamDescEmpty(p));
  EXPECT_EQ(media::GetStreamDescName(p), L"");
  // Both calls return a reference to one and the same empty string, not to a temporary.
  EXPECT_EQ(&media::GetStreamDescName(p), &media::GetStreamDescName(nullptr));
  EXPECT_EQ(media::CloneStreamDesc(p), nullptr);

  // Creates the description through the null pointer. Unlike the constructor given an empty name,
  // it keeps the name empty and makes no GUID.
  EXPECT_EQ(media::MakeNamedStreamDesc(p, L""), L"");
  ASSERT_TRUE(p);
  EXPECT_TRUE(media::IsStreamDescEmpty(p));
  EXPECT_EQ(p->GetHash(), kOffsetBasis);

  EXPECT_EQ(media::MakeNamedStreamDesc(p, L"audio 1"), L"audio 1");
  EXPECT_FALSE(media::IsStreamDescEmpty(p));
  const MediaStreamDescPtr clone = media::CloneStreamDesc(p);
  EXPECT_NE(clone, p);
  EXPECT_EQ(clone->GetName(), L"audio 1");
  EXPECT_EQ(clone->GetHash(), p->GetHash());

  // The shared pointer takes over the raw object. The clone is a separate object, so it keeps its
  // old name.
  media::ResetStreamDesc(p, new MediaStreamDesc(L"other"));
  EXPECT_EQ(media::GetStreamDescName(p), L"other");
  EXPECT_EQ(clone->GetName(), L"audio 1");
}

TEST(StreamDesc, ServedStreamAdoptsTheFirstAndThenMatches) {
  media::ServedStream served;
  MediaStreamDescPtr empty;
  media::MakeNamedStreamDesc(empty, L"");
  // Null and empty descriptions are turned away without being adopted, so the first named stream
  // can still take the place.
  EXPECT_FALSE(served.Accept(nullptr));
  EXPECT_FALSE(served.Accept(empty));
  EXPECT_FALSE(served.IsSet());
  const auto first = std::make_shared<MediaStreamDesc>(L"one");
  EXPECT_TRUE(served.Accept(first));
  EXPECT_NE(served.Get(), first) << "a copy is kept";
  EXPECT_TRUE(served.Accept(std::make_shared<MediaStreamDesc>(L"one")));
  EXPECT_FALSE(served.Accept(std::make_shared<MediaStreamDesc>(L"two")));
  EXPECT_FALSE(served.Accept(empty));
  served.Clear();
  // After Clear the stream refused above is adopted as a new first one.
  EXPECT_TRUE(served.Accept(std::make_shared<MediaStreamDesc>(L"two")));
}

}  // namespace
