/*
 * Builds the text of a failed check and hands it to the process debug log at level 0. Without a
 * log the entry is dropped before any text is formatted.
 */
#include "diag/SoftAssert.h"

#include "diag/Environment.h"
#include "core/TextConv.h"
#include "core/IDebugLog.h"

namespace cmn {

std::wstring FormatSoftAssert(const char* expression, const char* method, const char* file, int line) {
  std::wstring text = L"ASSERT(";
  // A null argument is written as empty text.
  text += Utf8ToWide(expression ? expression : "");
  text += L") Method=";
  text += Utf8ToWide(method ? method : "");
  text += L" File='";
  text += Utf8ToWide(file ? file : "");
  text += L"' Line=";
  text += std::to_wstring(line);
  return text;
}

void WriteSoftAssert(const char* expression, const char* method, const char* file, int line) {
  SharedInstance<EnvironmentCommon> environment;
  std::shared_ptr<IDebugLog> log = environment.Get()->GetDebugLog();
  if (log) log->WriteLevel(FormatSoftAssert(expression, method, file, line), 0);
}

}  // namespace cmn
