#pragma once
// UTF-8 <-> wide text conversion. Wide text holds whole code points
// (wchar_t is 32-bit here), so characters above U+FFFF survive round trips.

#include <string>
#include <string_view>

namespace cmn {

// Decodes UTF-8. Each byte of an invalid sequence becomes '?', and decoding
// goes on with the next byte. Over-long forms are accepted; an encoded
// surrogate pair is joined into one code point.
std::wstring Utf8ToWide(const char* utf8, size_t length);
inline std::wstring Utf8ToWide(std::string_view utf8) { return Utf8ToWide(utf8.data(), utf8.size()); }

// Encodes wide text as UTF-8. A surrogate pair is joined into one code point;
// a lone surrogate is encoded on its own. A value above U+10FFFF makes the
// conversion fail, which gives the empty text.
std::string WideToUtf8(const wchar_t* wide, size_t length);
inline std::string WideToUtf8(std::wstring_view wide) { return WideToUtf8(wide.data(), wide.size()); }

// True when `utf8` is well-formed UTF-8 in the strict sense of RFC 3629:
// every sequence in its shortest form, no encoded surrogate, nothing above
// U+10FFFF. Text from outside that must not be altered by the lenient
// decoding above (an over-long NUL, say) is checked with it first.
bool IsWellFormedUtf8(std::string_view utf8);

// Reports whether a UTF-8 locale could be made; the report text is copied
// into `report` when it is not null. The check runs once per process.
bool GetUtf8LocaleStatus(std::string* report);

// Case-insensitive comparison that folds ASCII letters only, independent of
// the locale.
wchar_t AsciiToLower(wchar_t c);
bool EqualsNoCaseAscii(std::wstring_view a, std::wstring_view b);
int CompareNoCaseAscii(std::wstring_view a, std::wstring_view b);

}  // namespace cmn
