#pragma once
// Unique identifiers, their text form, short unique tags, and decimal and
// hexadecimal text of integers into caller buffers.
//
// An identifier is 16 bytes. Its text is 35 upper-case hexadecimal digits in
// groups of 8, 4, 4 and 16: bytes 3, 2, 1, 0 - 5, 4 - 7, 6 - 8 to 15.
//
// All functions may be called from any thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace cmn {

constexpr size_t kGuidSize = 16;
constexpr size_t kGuidTextLength = 35;

// A new identifier: random bytes from the system's random source, byte 6 with
// 4 as its high digit, and bytes 8 and 9 holding 10 as their two high bits
// and a process-wide counter below them, so that two identifiers made one
// after the other differ at least in bytes 8 and 9.
void CreateGuid(uint8_t guid[kGuidSize]);

// Writes the 35 characters and a terminating zero into `out` (room for 36);
// returns `out`.
wchar_t* GuidToString(const uint8_t guid[kGuidSize], wchar_t* out);
inline size_t GuidTextLength() { return kGuidTextLength; }
std::wstring GuidToWString(const uint8_t guid[kGuidSize]);

// Makes a new identifier, stores it into `guid` when not null, and returns
// its text.
std::wstring CreateGuidString(uint8_t* guid = nullptr);

// Reads groups of hexadecimal digit pairs separated by dashes; the fourth
// group is stored in text order, every other group reversed, which undoes
// GuidToString. True when 16 bytes were filled; `stop` then receives the
// position after the last digit read. On failure `stop` is the failing
// character; when the text ends early the remaining bytes are set to 0.
// `guid` may be partly written either way.
bool ParseGuid(uint8_t guid[kGuidSize], std::wstring_view text, size_t* stop = nullptr);

// v = b0+b4+b8+b12; v = v*256 + b1+b5+b9+b13; v = v*256 + b2+b6+b10+b14;
// v = v*256 + b3+b7+b11+b15 (32-bit arithmetic).
uint32_t FoldGuid32(const uint8_t guid[kGuidSize]);

// "#" and the 8 upper-case hexadecimal digits of FoldGuid32 of a new
// identifier.
void MakeUniqueTag(std::wstring& tag);

// 8 upper-case hexadecimal digits with leading zeros and a terminating zero
// (room for 9); returns `out`.
wchar_t* UInt32ToHex8(uint32_t value, wchar_t* out);
// Decimal digits, "-" first for negative values, and a terminating zero
// (room for 21); returns `out`.
wchar_t* Int64ToText(int64_t value, wchar_t* out);
// Decimal digits and a terminating zero (room for 11 and 21); return `out`.
wchar_t* UInt32ToText(uint32_t value, wchar_t* out);
wchar_t* UInt64ToText(uint64_t value, wchar_t* out);

}  // namespace cmn
