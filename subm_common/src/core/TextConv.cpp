/*
 * Converts between UTF-8 and wide text, checks UTF-8 strictly, probes for a UTF-8 locale and
 * compares text without regard to ASCII case. The lenient Utf8ToWide and the strict
 * IsWellFormedUtf8 share DecodeOne, which lets over-long forms and encoded surrogates pass; the
 * strict check adds its own tests on the length and value it returns. The conversions do their own
 * bit work and do not consult the locale, so the outcome of the probe has no effect on them. The
 * probe's result is the one piece of shared state, built on first use and only read afterwards.
 */
#include "core/TextConv.h"

#include <clocale>
#include <locale>

namespace cmn {
namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }
bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Decodes one sequence at `p`. Returns its length, or 0 when it is invalid.
size_t DecodeOne(const unsigned char* p, size_t left, char32_t& out) {
  const unsigned char lead = p[0];
  size_t len;
  char32_t cp;
  if (lead < 0x80) {
    out = lead;
    return 1;
  } else if (lead < 0xC0) {
    // A continuation byte cannot start a sequence.
    return 0;
  } else if (lead < 0xE0) {
    len = 2;
    cp = lead & 0x1F;
  } else if (lead < 0xF0) {
    len = 3;
    cp = lead & 0x0F;
  } else if (lead < 0xF8) {
    len = 4;
    cp = lead & 0x07;
  } else if (lead < 0xFC) {
    len = 5;
    cp = lead & 0x03;
  } else {
    len = 6;
    cp = lead & 0x01;
  }
  // Must come before the loop, which reads len - 1 bytes beyond the lead.
  if (len > left) return 0;
  for (size_t i = 1; i < len; ++i) {
    if (!IsContinuation(p[i])) return 0;
    // Each continuation byte adds six bits: E2 82 AC starts with 0x2, grows to 0x82 and ends as
    // 0x20AC.
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (cp > kMaxCodePoint) return 0;
  out = cp;
  return len;
}

// Writes the shortest form. The caller must keep cp at or below 0x10FFFF; a surrogate is not
// refused and takes three bytes.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Keeps the first of the named locales that the system can make, and notes the missing ones in the
// report. std::locale throws for an unknown name, so each try has its own catch.
struct Utf8Locale {
  bool ok = false;
  std::locale locale;
  std::string report;

  Utf8Locale() {
    std::string notFound;
    for (const char* name : {".utf8", "en_US.utf8", "ru_RU.utf8"}) {
      try {
        locale = std::locale(name);
        ok = true;
        break;
      } catch (const std::exception&) {
        notFound += std::string(" '") + name + "' locale not found.";
      }
    }
    if (!ok) {
      // With a null name setlocale only reports the current locale and changes nothing.
      const char* current = std::setlocale(LC_ALL, nullptr);
      try {
        locale = std::locale(current ? current : "C");
      } catch (const std::exception&) {
        locale = std::locale::classic();
      }
      report = "Init UTF-8 locale FAIL :" + notFound + " Select current locale.";
    } else {
      report = "Init UTF-8 locale OK :" + notFound;
    }
    report += " Selected Locale: " + locale.name();
  }

  static const Utf8Locale& Instance() {
    // The language runs this initialisation once, even when several threads arrive together.
    static const Utf8Locale instance;
    return instance;
  }
};

}  // namespace

std::wstring Utf8ToWide(const char* utf8, size_t length) {
  std::wstring out;
  if (!utf8 || length == 0) return out;
  // Enough for the whole result, as no input byte yields more than one character.
  out.reserve(length);
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  size_t i = 0;
  // ASCII runs are by far the most common input: copy them without decoding.
  while (i < length) {
    if (p[i] < 0x80) {
      out.push_back(static_cast<wchar_t>(p[i]));
      ++i;
      continue;
    }
    char32_t cp = 0;
    const size_t len = DecodeOne(p + i, length - i, cp);
    if (len == 0) {
      out.push_back(L'?');
      ++i;
      continue;
    }
    i += len;
    // ED A0 BD ED B8 80 decodes to D83D and DE00, which join as 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600. Without a low surrogate behind it the high one is kept as it is, and the next round
    // decodes what follows.
    if (IsHighSurrogate(cp) && i < length) {
      char32_t low = 0;
      const size_t lowLen = DecodeOne(p + i, length - i, low);
      if (lowLen != 0 && IsLowSurrogate(low)) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        i += lowLen;
      }
    }
    out.push_back(static_cast<wchar_t>(cp));
  }
  return out;
}

std::string WideToUtf8(const wchar_t* wide, size_t length) {
  std::string out;
  if (!wide || length == 0) return out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    char32_t cp = static_cast<char32_t>(wide[i]);
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    // The cast to an unsigned type sends negative wchar_t values here too. Whatever was encoded so
    // far is discarded.
    if (cp > kMaxCodePoint) return std::string();
    if (IsHighSurrogate(cp) && i + 1 < length && IsLowSurrogate(static_cast<char32_t>(wide[i + 1]))) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(wide[i + 1]) - 0xDC00);
      ++i;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

bool IsWellFormedUtf8(std::string_view utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t length = utf8.size();
  size_t i = 0;
  while (i < length) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    char32_t cp = 0;
    const size_t len = DecodeOne(p + i, length - i, cp);
    // The shortest form of each length: anything below its floor is
    // over-long; lengths above 4 never are well-formed.
    static constexpr char32_t kFloor[] = {0, 0, 0x80, 0x800, 0x10000};
    // DecodeOne turns C0 80 into 0, which is below the floor of 0x80 for two bytes and so fails
    // here. The length tests must stay in front, since they keep the index inside kFloor; a length
    // of 0 is a failed decode.
    if (len < 2 || len > 4 || cp < kFloor[len] || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

bool GetUtf8LocaleStatus(std::string* report) {
  const Utf8Locale& loc = Utf8Locale::Instance();
  if (report) *report = loc.report;
  return loc.ok;
}

wchar_t AsciiToLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// Orders by folded character value; when one text is the beginning of the other, the shorter comes
// first, so "ab" against "ABC" gives -1.
int CompareNoCaseAscii(std::wstring_view a, std::wstring_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const wchar_t ca = AsciiToLower(a[i]);
    const wchar_t cb = AsciiToLower(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCaseAscii(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() && CompareNoCaseAscii(a, b) == 0;
}

}  // namespace cmn
