#pragma once
// Soft assertions: a failed check writes one level-0 entry to the process
// debug log and the program goes on. The entry reads
//   ASSERT(<expression>) Method=<qualified function> File='<file>' Line=<n>

#include "core/ErrInfo.h"

namespace cmn {

// The text of a soft-assertion entry.
std::wstring FormatSoftAssert(const char* expression, const char* method, const char* file, int line);
// Writes it to the process environment's debug log, when there is one.
void WriteSoftAssert(const char* expression, const char* method, const char* file, int line);

}  // namespace cmn

// Writes the entry when `condition` is false; evaluates to the condition.
#define SOFT_ASSERT(condition)                                                              \
  ((condition) ? true                                                                       \
               : (::cmn::WriteSoftAssert(#condition, ERRINFO_FUNCTION_NAME, __FILE__, __LINE__), false))
