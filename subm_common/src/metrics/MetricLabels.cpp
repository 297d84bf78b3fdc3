/*
 * Checks names byte by byte and hashes label sets by folding the FNV-1a hashes of names and values
 * into one running number.
 */
#include "metrics/MetricLabels.h"

namespace metrics {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool AllBytesIn(std::string_view name, bool allowColon) {
  for (char c : name) {
    if (IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_') continue;
    if (allowColon && c == ':') continue;
    return false;
  }
  return true;
}

}  // namespace

bool HasValidNameStart(std::string_view name) {
  // A non-ASCII first byte passes here and is refused later by AllBytesIn. "_a" passes, "__a"
  // fails.
  if (name.empty() || IsAsciiDigit(name[0])) return false;
  return !(name.size() >= 2 && name[0] == '_' && name[1] == '_');
}

bool IsValidMetricName(std::string_view name) { return HasValidNameStart(name) && AllBytesIn(name, true); }

bool IsValidLabelName(std::string_view name) { return HasValidNameStart(name) && AllBytesIn(name, false); }

uint64_t Fnv1a64(std::string_view bytes) {
  uint64_t h = 14695981039346656037ull;
  // Bytes are taken as unsigned: a sign-extended 0xE9 would also flip the upper bits of h.
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

uint64_t LabelSetHash(const LabelSet& labels) {
  uint64_t h = 0;
  for (const auto& [name, value] : labels) h = LabelHashCombine(h, name, value);
  return h;
}

}  // namespace metrics
