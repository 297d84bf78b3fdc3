#pragma once
// printf-style formatting of wide text.
//
// Formats follow the C library's swprintf rules: "%ls" for a wide string,
// "%s"/"%hs" for a narrow one, "%d" for int, "%lld"/"%llu" for 64-bit values
// (cast them to the type the format names). For convenience a std::wstring or
// std::string value is passed as its c_str(), and an enumeration as its
// underlying integer, so `FormatW(L"%ls", name)` works with a std::wstring.
// A format that cannot be formatted, or that gives no characters, gives the
// empty text; FormatW never fails loudly.

#include <cstdarg>
#include <string>
#include <string_view>
#include <type_traits>

namespace cmn {

namespace detail {

// The C-variadic core; the arguments must already be of the types the format
// names.
std::wstring FormatWRaw(const wchar_t* format, ...);
std::wstring FormatWV(const wchar_t* format, va_list args);

template <typename T>
inline decltype(auto) FormatArg(const T& value) {
  if constexpr (std::is_same_v<T, std::wstring> || std::is_same_v<T, std::string>) {
    return value.c_str();
  } else if constexpr (std::is_array_v<T>) {
    return static_cast<const std::remove_extent_t<T>*>(value);
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<std::underlying_type_t<T>>(value);
  } else {
    static_assert(std::is_arithmetic_v<T> || std::is_pointer_v<T> || std::is_null_pointer_v<T>,
                  "FormatW takes numbers, pointers, texts, enumerations, std::string and std::wstring");
    return value;
  }
}

}  // namespace detail

template <typename... Args>
std::wstring FormatW(const wchar_t* format, const Args&... args) {
  if (format == nullptr) return {};
  return detail::FormatWRaw(format, detail::FormatArg(args)...);
}

template <typename... Args>
std::wstring FormatW(const std::wstring& format, const Args&... args) {
  return detail::FormatWRaw(format.c_str(), detail::FormatArg(args)...);
}

// Appends formatted text to `out`; returns `out`.
template <typename... Args>
std::wstring& AppendFormatW(std::wstring& out, const wchar_t* format, const Args&... args) {
  out += FormatW(format, args...);
  return out;
}

}  // namespace cmn
