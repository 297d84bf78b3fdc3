#include "diag/LogToConsoleSniffer.h"

#include <cstdio>

#include "core/TextConv.h"

void LogToConsoleSniffer::OnLine(const std::wstring& line) {
  std::string utf8 = cmn::WideToUtf8(line);
  if (lineEnd_ == LineEnd::kOwnEndOfLine) {
    // CR LF, inside a multi-line entry too, becomes the console's LF.
    size_t kept = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
      if (!(utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')) utf8[kept++] = utf8[i];
    }
    utf8.resize(kept);
    if (!utf8.empty() && utf8.back() == '\n') utf8.pop_back();
  }
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}
