/*
 * Converts each log line to UTF-8 and offers it to standard output, carrying an unsent tail and a
 * count of dropped lines between calls. OnLine settles the tail first, then the count, then the
 * new line.
 */
#include "diag/LogToConsoleSniffer.h"

#include "core/FormatW.h"
#include "core/TextConv.h"

std::string LogToConsoleSniffer::ConsoleText(const std::wstring& line) const {
  std::string utf8 = cmn::WideToUtf8(line);
  if (lineEnd_ == LineEnd::kOwnEndOfLine) {
    // CR LF, inside a multi-line entry too, becomes the console's LF.
    size_t kept = 0;
    // Compacts in place: "a\r\nb" becomes "a\nb", while a lone CR stays.
    for (size_t i = 0; i < utf8.size(); ++i) {
      if (!(utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')) utf8[kept++] = utf8[i];
    }
    utf8.resize(kept);
    if (!utf8.empty() && utf8.back() == '\n') utf8.pop_back();
  }
  utf8 += '\n';
  return utf8;
}

size_t LogToConsoleSniffer::Send(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const size_t n = console_.WriteSome(bytes.data() + sent, bytes.size() - sent);
    if (n == 0) break;
    sent += n;
  }
  return sent;
}

bool LogToConsoleSniffer::Offer(const std::string& bytes) {
  const size_t sent = Send(bytes);
  if (sent == 0) return false;
  // Overwrites rest_, so it must be empty on entry.
  rest_.assign(bytes, sent, std::string::npos);
  return true;
}

bool LogToConsoleSniffer::FinishLine() {
  if (!rest_.empty()) rest_.erase(0, Send(rest_));
  return rest_.empty();
}

void LogToConsoleSniffer::OnLine(const std::wstring& line) {
  if (!FinishLine()) {
    ++missed_;
    return;
  }
  if (missed_ != 0) {
    const std::wstring note = cmn::FormatW(L"Debug log: %llu lines not shown (the console did not take them)\r\n",
                                           static_cast<unsigned long long>(missed_));
    if (!Offer(ConsoleText(note))) {
      ++missed_;
      return;
    }
    missed_ = 0;
    // The note went out only in part; offering this line now would overwrite its tail, so it
    // starts the new count at 1.
    if (!rest_.empty()) {
      ++missed_;
      return;
    }
  }
  if (!Offer(ConsoleText(line))) ++missed_;
}
