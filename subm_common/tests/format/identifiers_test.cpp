/*
 * Checks GUID creation, parsing and text output, plus the integer-to-text helpers. The GUID tests
 * convert 16 stored bytes to text and back, and rely on the text using a different byte order from
 * storage. Failed parses are checked as closely as good ones, since they report where they stopped
 * and may have filled part of the output.
 */
#include "core/Identifiers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each byte equals its index, so the text shows directly which byte went where.
const uint8_t kCounting[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// The first three groups are printed with their bytes reversed (03020100, 0504, 0706) and the last
// eight bytes in order. There is no hyphen inside those eight, so the length is 32 digits plus 3
// hyphens, 35, and a buffer needs 36 with the terminator.
const wchar_t kCountingText[] = L"03020100-0504-0706-08090A0B0C0D0E0F";

TEST(Guid, ToStringAndBack) {
  wchar_t text[36];
  EXPECT_EQ(cmn::GuidToString(kCounting, text), text);
  EXPECT_STREQ(text, kCountingText);
  EXPECT_EQ(cmn::GuidTextLength(), 35u);
  EXPECT_EQ(cmn::GuidToWString(kCounting), kCountingText);

  for (std::wstring input : {std::wstring(kCountingText), std::wstring(L"03020100-0504-0706-08090a0b0c0d0e0f")}) {
    uint8_t bytes[16] = {};
    size_t stop = 0;
    EXPECT_TRUE(cmn::ParseGuid(bytes, input, &stop)) << input;
    EXPECT_EQ(std::memcmp(bytes, kCounting, 16), 0) << input;
    EXPECT_EQ(stop, 35u);
  }
}

struct ParseRow {
  const wchar_t* text;
  bool ok;
  size_t stop;
  std::vector<uint8_t> bytes;  // empty: not checked
};

TEST(Guid, ParseTable) {
  // stop counts the characters accepted in whole pairs of digits. In "03020100-05G4" that is 8
  // digits, a hyphen and "05", so 11; the single trailing 4 of "03020100-054" isn't counted
  // either. One hyphen after a pair is accepted, a leading or second one is not.
  const ParseRow rows[] = {
      // 8-4-4-4-12: the last group of 6 bytes is stored reversed.
      {L"00112233-4455-6677-8899-AABBCCDDEEFF", true, 36,
       {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA}},
      {L"0011", false, 4, {0x11, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {L"03020100-05G4", false, 11, {}},
      {L"03020100-054", false, 11, {}},
      {L"-0011", false, 0, {}},
      {L"0011--22", false, 5, {}},
      {L"0011-", false, 5, {}},
      {L"", false, 0, {}},
      {L"0102 ", false, 4, {}},
      // Text after the 16th byte is not read.
      {L"03020100-0504-0706-08090A0B0C0D0E0F-trailing", true, 35, {}},
      {L"000102030405060708090A0B0C0D0E0F", true, 32,
       {0x0F, 0x0E, 0x0D, 0x0C, 0x0B, 0x0A, 0x09, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x00}},
  };
  for (const ParseRow& row : rows) {
    uint8_t bytes[16];
    // The 0xAB fill makes the "0011" row meaningful: its 14 expected zeros must have been written
    // by ParseGuid.
    std::memset(bytes, 0xAB, sizeof(bytes));
    // No row expects 999, so a stop that was never written shows up.
    size_t stop = 999;
    EXPECT_EQ(cmn::ParseGuid(bytes, row.text, &stop), row.ok) << row.text;
    EXPECT_EQ(stop, row.stop) << row.text;
    if (!row.bytes.empty()) {
      EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 16), row.bytes) << row.text;
    }
  }
}

TEST(Guid, CreateGuid) {
  uint8_t a[16], b[16];
  cmn::CreateGuid(a);
  cmn::CreateGuid(b);
  EXPECT_TRUE(a[8] != b[8] || a[9] != b[9]);
  for (const uint8_t* g : {a, b}) {
    // Version 4 sits in the high half of byte 6. As text swaps bytes 6 and 7, it appears as the
    // third digit of the third group.
    EXPECT_EQ(g[6] >> 4, 4);
    // The top two bits of byte 8 must be binary 10, the standard GUID variant.
    EXPECT_EQ(g[8] >> 6, 2);
  }
  uint8_t stored[16] = {};
  const std::wstring text = cmn::CreateGuidString(stored);
  ASSERT_EQ(text.size(), 35u);
  uint8_t parsed[16];
  EXPECT_TRUE(cmn::ParseGuid(parsed, text));
  EXPECT_EQ(std::memcmp(parsed, stored, 16), 0);
  EXPECT_EQ(cmn::CreateGuidString().size(), 35u);
}

TEST(Guid, UniqueAcrossThreads) {
  constexpr int kThreads = 4;
  constexpr int kEach = 2000;
  // Sized before the threads start, so each thread appends only to its own inner vector and no
  // lock is needed.
  std::vector<std::vector<std::wstring>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&made, t] {
      for (int i = 0; i < kEach; ++i) made[t].push_back(cmn::CreateGuidString());
    });
  for (auto& th : threads) th.join();
  std::set<std::wstring> all;
  for (const auto& list : made) all.insert(list.begin(), list.end());
  // The set drops duplicates, so it reaches 4 * 2000 = 8000 only if no text was repeated.
  EXPECT_EQ(all.size(), size_t{kThreads * kEach});
}

TEST(Guid, FoldAndTag) {
  // Every fourth byte is added up: 0+4+8+12 = 24 becomes the top position, then 28, 32 and 36.
  EXPECT_EQ(cmn::FoldGuid32(kCounting), (24u << 24) + (28u << 16) + (32u << 8) + 36u);
  uint8_t full[16];
  // Four bytes of 0xFF sum to 0x3FC, more than a byte holds; with the carries, cut to 32 bits, the
  // result is 0xFFFFFFFC.
  std::memset(full, 0xFF, sizeof(full));
  // Byte sums carry into the next position.
  EXPECT_EQ(cmn::FoldGuid32(full), uint32_t(((0x3FCu * 256 + 0x3FC) * 256 + 0x3FC) * 256 + 0x3FC));
  for (int i = 0; i < 20; ++i) {
    std::wstring tag;
    cmn::MakeUniqueTag(tag);
    // The length is '#' plus eight digits, so small values must keep their leading zeros.
    ASSERT_EQ(tag.size(), 9u);
    EXPECT_EQ(tag[0], L'#');
    EXPECT_EQ(tag.find_first_not_of(L"0123456789ABCDEF", 1), std::wstring::npos) << tag;
  }
}

TEST(IntegerText, Table) {
  // All calls share this buffer, so each must terminate its text: "0" follows "FFFFFFFF".
  wchar_t buf[32];
  EXPECT_STREQ(cmn::UInt32ToHex8(0, buf), L"00000000");
  EXPECT_STREQ(cmn::UInt32ToHex8(0xBEEF, buf), L"0000BEEF");
  EXPECT_STREQ(cmn::UInt32ToHex8(0xFFFFFFFF, buf), L"FFFFFFFF");
  EXPECT_STREQ(cmn::Int64ToText(0, buf), L"0");
  EXPECT_STREQ(cmn::Int64ToText(-1, buf), L"-1");
  // INT64_MIN has no positive counterpart in 64 bits, so simply negating it would overflow.
  EXPECT_STREQ(cmn::Int64ToText(INT64_MIN, buf), L"-9223372036854775808");
  EXPECT_STREQ(cmn::Int64ToText(INT64_MAX, buf), L"9223372036854775807");
  EXPECT_STREQ(cmn::UInt32ToText(4294967295u, buf), L"4294967295");
  EXPECT_STREQ(cmn::UInt64ToText(UINT64_MAX, buf), L"18446744073709551615");
  EXPECT_STREQ(cmn::UInt64ToText(10, buf), L"10");
}

}  // namespace
