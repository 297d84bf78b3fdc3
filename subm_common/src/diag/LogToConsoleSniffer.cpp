#include "diag/LogToConsoleSniffer.h"

#include <cstdio>

#include "core/TextConv.h"

void LogToConsoleSniffer::OnLine(const std::wstring& line) {
  const std::string utf8 = cmn::WideToUtf8(line);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}
