#pragma once
// The JSON text writer: compact text (no blanks), members in key order,
// integers as plain decimals, doubles as their shortest digits (Grisu2) in a
// fixed layout. JSON::Value::ToText / AppendText are defined with it.
//
// Thread affinity: none; the functions keep no state.

#include <cstddef>
#include <string>
#include <string_view>

#include "json/JsonValue.h"

namespace JSON {

// Buffer sizes the number formatters need.
inline constexpr size_t kFormatDoubleAsciiBufferSize = 256;
inline constexpr size_t kFormatDoubleBufferSize = 128;

// Appends `text` as a quoted JSON string. Only '"', '\', '/' and the control
// characters are escaped; everything else, non-ASCII included, is kept as is.
std::wstring& AppendQuotedString(std::wstring& out, std::wstring_view text);

// The bytes of `text` as a quoted JSON string in UTF-8, escaped as
// AppendQuotedString escapes it (a surrogate pair joined into one code
// point, a value beyond Unicode written as U+FFFD)...
size_t QuotedUtf8Size(std::wstring_view text);
// ... and that text, written at `out`, which has room for exactly that.
void WriteQuotedUtf8(char* out, std::wstring_view text);

// Writes the text of `value` into `buffer` (at least 256 bytes), NUL-ended,
// and returns the buffer. A NaN or an infinity is written as null.
char* FormatDoubleAscii(double value, char* buffer);
// The same into a wide buffer of at least 128 characters.
wchar_t* FormatDouble(double value, wchar_t* buffer);

}  // namespace JSON
