// JSON files: kept apart from the parser so that code parsing only text
// (the fuzzing build among it) does not pull in the file-system layer.

#include "fs/FileHelpers.h"
#include "json/JsonParser.h"

namespace JSON {

bool ParseFile(const std::wstring& path, Value& target) {
  std::wstring text;
  // A failed read is not passed on: the result dies unchecked, which writes
  // its reason to the debug log.
  if (!fs::ReadTextFileW(path, text).IsOk()) return false;
  if (text.empty()) return false;
  if (text[0] == L'\xFEFF') text.erase(0, 1);
  return Parse(text, target);
}

}  // namespace JSON
