#include "core/IDebugLog.h"

#include <cstring>

#include "core/TextConv.h"

// The alternative write family hands every form on to the wide text with
// length, which does nothing in this system.
void IDebugLog::WriteAlt(const std::string& text, int arg) {
  const std::wstring wide = cmn::Utf8ToWide(text);
  WriteAlt(wide, arg);
}

void IDebugLog::WriteAlt(const char* text, int arg) {
  const std::wstring wide = cmn::Utf8ToWide(text ? std::string_view(text) : std::string_view());
  WriteAlt(wide, arg);
}

void IDebugLog::WriteAlt(const char* text, size_t length, int arg) {
  const std::wstring wide = cmn::Utf8ToWide(text ? std::string_view(text, length) : std::string_view());
  WriteAlt(wide, arg);
}

void IDebugLog::WriteAlt(const std::wstring& text, int arg) { WriteAlt(text.data(), text.size(), arg); }

void IDebugLog::WriteAlt(const wchar_t* text, int arg) {
  WriteAlt(text ? text : L"", text ? std::wcslen(text) : 0, arg);
}
