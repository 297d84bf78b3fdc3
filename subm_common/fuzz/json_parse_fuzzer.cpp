// Feeds arbitrary bytes to the JSON parser, as UTF-8 and as wide characters.
// A parsed document must write without failing, and its text must parse
// again into a document that writes the same text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "json/JsonParser.h"
#include "json/JsonValue.h"

namespace {

void CheckRoundTrip(const JSON::Value& value) {
  const std::wstring first = value.ToText();  // throws (and so aborts) on an undefined value
  JSON::Value again;
  if (!JSON::Parse(first, again)) std::abort();
  if (again.ToText() != first) std::abort();
  JSON::Value copy(value);
  if (copy.ToText() != first) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  JSON::Value value;
  if (JSON::ParseUtf8(std::string(reinterpret_cast<const char*>(data), size), value)) CheckRoundTrip(value);

  // Whole code points, including ones no decoder would produce.
  std::wstring wide(size / sizeof(wchar_t), L'\0');
  if (!wide.empty()) std::memcpy(wide.data(), data, wide.size() * sizeof(wchar_t));
  if (JSON::Parse(wide, value)) CheckRoundTrip(value);
  return 0;
}
