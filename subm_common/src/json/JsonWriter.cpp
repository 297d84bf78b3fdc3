#include "json/JsonWriter.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace JSON {

namespace {

// ---------------------------------------------------------------------------
// Shortest digits of a double (Grisu2 on 64-bit integers).

struct DiyFp {
  uint64_t f;
  int e;
};

constexpr uint64_t kHiddenBit = uint64_t{1} << 52;
constexpr uint64_t kSignificandMask = kHiddenBit - 1;

DiyFp Multiply(DiyFp a, DiyFp b) {
  const unsigned __int128 p = static_cast<unsigned __int128>(a.f) * b.f;
  uint64_t hi = static_cast<uint64_t>(p >> 64);
  const uint64_t lo = static_cast<uint64_t>(p);
  hi += lo >> 63;  // round to nearest
  return {hi, a.e + b.e + 64};
}

DiyFp Normalize(DiyFp v) {
  while (!(v.f & (uint64_t{1} << 63))) {
    v.f <<= 1;
    --v.e;
  }
  return v;
}

// F * 2^E = 10^(-348 + 8i), F rounded to nearest with bit 63 set.
constexpr DiyFp kCachedPowers[87] = {
#include "json/JsonCachedPowers.inc"
};

constexpr uint32_t kPow10[] = {1u, 10u, 100u, 1000u, 10000u, 100000u, 1000000u, 10000000u, 100000000u, 1000000000u};

int CountDecimalDigits(uint32_t n) {
  int digits = 1;
  while (digits < 10 && n >= kPow10[digits]) ++digits;
  return digits;
}

void Weed(char* digits, int length, uint64_t delta, uint64_t rest, uint64_t step, uint64_t wpW) {
  while (rest < wpW && delta - rest >= step && (rest + step < wpW || wpW - rest > rest + step - wpW)) {
    --digits[length - 1];
    rest += step;
  }
}

// Fills `digits` (up to 17) and returns their count; *K receives the decimal
// exponent: value = digits * 10^K. `value` is finite and positive.
int Grisu2(double value, char* digits, int* K) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t stored = bits & kSignificandMask;
  DiyFp v = biased ? DiyFp{stored + kHiddenBit, biased - 1075} : DiyFp{stored, -1074};

  // Boundaries half way to the neighbouring doubles.
  DiyFp upper{(v.f << 1) + 1, v.e - 1};
  while (!(upper.f & (kHiddenBit << 1))) {
    upper.f <<= 1;
    --upper.e;
  }
  upper.f <<= 10;
  upper.e -= 10;
  DiyFp lower = (v.f == kHiddenBit) ? DiyFp{(v.f << 2) - 1, v.e - 2} : DiyFp{(v.f << 1) - 1, v.e - 1};
  lower.f <<= lower.e - upper.e;
  lower.e = upper.e;

  // Cached power bringing the exponent into range.
  const double dk = (-61 - upper.e) * 0.30102999566398114 + 347;
  int k = static_cast<int>(dk);
  if (dk - k > 0.0) ++k;
  const unsigned index = static_cast<unsigned>((k >> 3) + 1);
  *K = 348 - static_cast<int>(index << 3);
  const DiyFp cached = kCachedPowers[index];

  const DiyFp w = Multiply(Normalize(v), cached);
  DiyFp wp = Multiply(upper, cached);
  DiyFp wm = Multiply(lower, cached);
  wm.f++;
  wp.f--;
  uint64_t delta = wp.f - wm.f;

  // Digit generation.
  const int shift = -wp.e;
  const uint64_t one = uint64_t{1} << shift;
  const uint64_t wpW = wp.f - w.f;
  uint32_t p1 = static_cast<uint32_t>(wp.f >> shift);
  uint64_t p2 = wp.f & (one - 1);
  int kappa = CountDecimalDigits(p1);
  int length = 0;
  while (kappa > 0) {
    const uint32_t divisor = kPow10[kappa - 1];
    const uint32_t d = p1 / divisor;
    p1 %= divisor;
    if (d || length) digits[length++] = static_cast<char>('0' + d);
    --kappa;
    const uint64_t rest = (static_cast<uint64_t>(p1) << shift) + p2;
    if (rest <= delta) {
      *K += kappa;
      Weed(digits, length, delta, rest, static_cast<uint64_t>(kPow10[kappa]) << shift, wpW);
      return length;
    }
  }
  for (;;) {
    p2 *= 10;
    delta *= 10;
    const char d = static_cast<char>(p2 >> shift);
    if (d || length) digits[length++] = static_cast<char>('0' + d);
    p2 &= one - 1;
    --kappa;
    if (p2 < delta) {
      *K += kappa;
      const int negKappa = -kappa;
      Weed(digits, length, delta, p2, one, negKappa < 9 ? wpW * kPow10[negKappa] : 0);
      return length;
    }
  }
}

// Longest integer part written without exponent, and most zeros after the point.
constexpr int kMaxPlainIntegerPlaces = 16;
constexpr int kMaxLeadingFractionZeros = 5;

// Lays the digits out; returns the end of the text.
char* LayOut(char* out, const char* digits, int n, int K) {
  const int kk = n + K;
  if (kk == 0) {
    *out++ = '0';
    *out++ = '.';
    std::memcpy(out, digits, n);
    return out + n;
  }
  if (kk < 0 && kk >= -kMaxLeadingFractionZeros) {
    *out++ = '0';
    *out++ = '.';
    std::memset(out, '0', -kk);
    out += -kk;
    std::memcpy(out, digits, n);
    return out + n;
  }
  if (kk > 0 && K < 0) {
    std::memcpy(out, digits, kk);
    out += kk;
    *out++ = '.';
    std::memcpy(out, digits + kk, n - kk);
    return out + (n - kk);
  }
  if (K == 0) {
    std::memcpy(out, digits, n);
    out += n;
    *out++ = '.';
    *out++ = '0';
    return out;
  }
  if (K > 0 && kk <= kMaxPlainIntegerPlaces) {
    std::memcpy(out, digits, n);
    out += n;
    std::memset(out, '0', K);
    out += K;
    *out++ = '.';
    *out++ = '0';
    return out;
  }
  *out++ = digits[0];
  if (n > 1) {
    *out++ = '.';
    std::memcpy(out, digits + 1, n - 1);
    out += n - 1;
  }
  *out++ = 'e';
  int exponent = kk - 1;
  if (exponent < 0) {
    *out++ = '-';
    exponent = -exponent;
  }
  return std::to_chars(out, out + 4, exponent).ptr;
}

// Writes the double's text; returns the end. The buffer holds at least 32 bytes.
char* WriteDouble(double value, char* out) {
  if (!std::isfinite(value)) {
    std::memcpy(out, "null", 4);
    return out + 4;
  }
  if (std::signbit(value)) {
    *out++ = '-';
    value = -value;
  }
  if (value == 0.0) {
    std::memcpy(out, "0.0", 3);
    return out + 3;
  }
  char digits[24];
  int K = 0;
  const int n = Grisu2(value, digits, &K);
  return LayOut(out, digits, n, K);
}

inline void AppendNarrow(std::wstring& out, const char* begin, const char* end) {
  const size_t old = out.size();
  out.resize(old + static_cast<size_t>(end - begin));
  wchar_t* dst = out.data() + old;
  while (begin != end) *dst++ = static_cast<unsigned char>(*begin++);
}

inline bool NeedsEscape(wchar_t c) { return c < 0x20 || c == L'"' || c == L'\\' || c == L'/'; }

// The escape of a character that NeedsEscape: two characters, or six for a
// control character without a short form. Returns the length.
size_t Escape(wchar_t c, char (&out)[6]) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out[0] = '\\';
  switch (c) {
    case L'"': out[1] = '"'; return 2;
    case L'\\': out[1] = '\\'; return 2;
    case L'/': out[1] = '/'; return 2;
    case L'\b': out[1] = 'b'; return 2;
    case L'\t': out[1] = 't'; return 2;
    case L'\n': out[1] = 'n'; return 2;
    case L'\f': out[1] = 'f'; return 2;
    case L'\r': out[1] = 'r'; return 2;
    default:
      out[1] = 'u';
      out[2] = '0';
      out[3] = '0';
      out[4] = kHex[(c >> 4) & 0xF];
      out[5] = kHex[c & 0xF];
      return 6;
  }
}

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void AppendScalar(std::wstring& out, const Value& v) {
  char buffer[40];
  switch (v.GetType()) {
    case kTypeLiteral:
      switch (v.GetLiteral()) {
        case kLiteralNull:
          out.append(L"null", 4);
          return;
        case kLiteralFalse:
          out.append(L"false", 5);
          return;
        case kLiteralTrue:
          out.append(L"true", 4);
          return;
        default:
          break;
      }
      break;
    case kTypeInteger: {
      const auto result = v.IsUnsignedInteger() ? std::to_chars(buffer, buffer + sizeof buffer, v.AsUInt64())
                                                : std::to_chars(buffer, buffer + sizeof buffer, v.AsInt64());
      AppendNarrow(out, buffer, result.ptr);
      return;
    }
    case kTypeDouble:
      AppendNarrow(out, buffer, WriteDouble(v.AsDouble(), buffer));
      return;
    case kTypeString:
      AppendQuotedString(out, v.AsWStringView());
      return;
    default:
      break;
  }
  throw Exception("JSON value undefined: cannot generate text representation");
}

}  // namespace

std::wstring& AppendQuotedString(std::wstring& out, std::wstring_view text) {
  out.push_back(L'"');
  const wchar_t* p = text.data();
  const wchar_t* const end = p + text.size();
  while (p != end) {
    const wchar_t* run = p;
    while (p != end && !NeedsEscape(*p)) ++p;
    if (p != run) out.append(run, static_cast<size_t>(p - run));
    if (p == end) break;
    char escape[6];
    const size_t length = Escape(*p++, escape);
    for (size_t i = 0; i < length; ++i) out.push_back(static_cast<unsigned char>(escape[i]));
  }
  out.push_back(L'"');
  return out;
}

namespace {

// Calls `ascii(c)` for each character below U+0080 and `other(code point)`
// for the rest, a surrogate pair joined into one code point and a value
// beyond Unicode given as U+FFFD, as cmn::WideToUtf8 reads wide text.
template <class Ascii, class Other>
void ForEachCodePoint(std::wstring_view text, Ascii&& ascii, Other&& other) {
  const wchar_t* p = text.data();
  const wchar_t* const end = p + text.size();
  while (p != end) {
    char32_t c = static_cast<char32_t>(*p++);
    if (c < 0x80) {
      ascii(static_cast<wchar_t>(c));
      continue;
    }
    if (IsHighSurrogate(c) && p != end && IsLowSurrogate(static_cast<char32_t>(*p))) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(*p++) - 0xDC00);
    }
    other(c > 0x10FFFF ? char32_t{0xFFFD} : c);
  }
}

size_t Utf8Length(char32_t c) { return c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

}  // namespace

size_t QuotedUtf8Size(std::wstring_view text) {
  size_t size = 2;
  ForEachCodePoint(
      text,
      [&size](wchar_t c) {
        if (!NeedsEscape(c)) {
          ++size;
        } else {
          char escape[6];
          size += Escape(c, escape);
        }
      },
      [&size](char32_t c) { size += Utf8Length(c); });
  return size;
}

void WriteQuotedUtf8(char* out, std::wstring_view text) {
  *out++ = '"';
  ForEachCodePoint(
      text,
      [&out](wchar_t c) {
        if (!NeedsEscape(c)) {
          *out++ = static_cast<char>(c);
          return;
        }
        char escape[6];
        const size_t length = Escape(c, escape);
        std::memcpy(out, escape, length);
        out += length;
      },
      [&out](char32_t c) {
        const size_t length = Utf8Length(c);
        static constexpr unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
        for (size_t i = length - 1; i > 0; --i) {
          out[i] = static_cast<char>(0x80 | (c & 0x3F));
          c >>= 6;
        }
        out[0] = static_cast<char>(kLead[length] | c);
        out += length;
      });
  *out = '"';
}

char* FormatDoubleAscii(double value, char* buffer) {
  *WriteDouble(value, buffer) = '\0';
  return buffer;
}

wchar_t* FormatDouble(double value, wchar_t* buffer) {
  char narrow[kFormatDoubleAsciiBufferSize];
  FormatDoubleAscii(value, narrow);
  size_t i = 0;
  for (; narrow[i]; ++i) buffer[i] = static_cast<unsigned char>(narrow[i]);
  buffer[i] = L'\0';
  return buffer;
}

// The text is built in a per-thread buffer that keeps its capacity, then
// copied once at its final size: growing a fresh string by doubling costs a
// reallocation and a copy per step, and large steps go to and from the system.
std::wstring Value::ToText() const {
  constexpr size_t kKeptScratchChars = size_t{64} << 10;
  thread_local std::wstring scratch;
  scratch.clear();
  struct Trim {
    ~Trim() {
      if (scratch.capacity() > kKeptScratchChars) std::wstring().swap(scratch);
    }
  } trim;
  AppendText(scratch);
  return std::wstring(scratch);
}

// Written without recursion: a stack of the open containers and the position
// reached in each, so a deep tree cannot overflow the call stack.
std::wstring& Value::AppendText(std::wstring& out) const {
  struct Frame {
    const Value* container;
    Members::const_iterator member;
    size_t element;
  };
  std::vector<Frame> stack;
  const Value* current = this;
  for (;;) {
    // Open `current`: a container with content pushes a frame and descends.
    if (current->type_ == kTypeObject && !current->members_.empty()) {
      out.push_back(L'{');
      auto it = current->members_.begin();
      AppendQuotedString(out, it->first);
      out.push_back(L':');
      stack.push_back({current, it, 0});
      current = &it->second;
      continue;
    }
    if (current->type_ == kTypeArray && !current->elements_.empty()) {
      out.push_back(L'[');
      stack.push_back({current, {}, 0});
      current = &current->elements_[0];
      continue;
    }
    if (current->type_ == kTypeObject) {
      out.append(L"{}", 2);
    } else if (current->type_ == kTypeArray) {
      out.append(L"[]", 2);
    } else {
      AppendScalar(out, *current);
    }
    // Close finished containers and move to the next sibling.
    current = nullptr;
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.container->type_ == kTypeObject) {
        if (++frame.member != frame.container->members_.end()) {
          out.push_back(L',');
          AppendQuotedString(out, frame.member->first);
          out.push_back(L':');
          current = &frame.member->second;
          break;
        }
        out.push_back(L'}');
      } else {
        if (++frame.element < frame.container->elements_.size()) {
          out.push_back(L',');
          current = &frame.container->elements_[frame.element];
          break;
        }
        out.push_back(L']');
      }
      stack.pop_back();
    }
    if (current == nullptr) return out;
  }
}

}  // namespace JSON
