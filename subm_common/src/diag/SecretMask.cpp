/*
 * Replaces secret values in narrow or wide text and in JSON trees, all judged by the same name
 * test. The text masker is one left-to-right pass without a parser: it copies what it meets, and
 * when a quoted key or a bare parameter name turns out to be secret, it writes the mask and jumps
 * past the value. The tree version walks the nodes and overwrites members in place.
 */
#include "diag/SecretMask.h"

#include <array>
#include <vector>

#include "json/JsonValue.h"

namespace cmn {

namespace {

// Names are folded before the search, so a word here must be lower case without '_', '-' or '.',
// or it could not match.
constexpr std::array<std::string_view, 11> kSecretWords = {
    "password", "passwd", "passphrase", "pwd", "secret", "privatekey",
    "apikey", "accesstoken", "authtoken", "refreshtoken", "credential"};

// The word may stand anywhere in the folded name: "Db.Access-Token" becomes "dbaccesstoken" and
// matches "accesstoken".
template <typename Ch>
bool IsSecretName(std::basic_string_view<Ch> key) {
  std::string folded;
  folded.reserve(key.size());
  for (Ch c : key) {
    if (c == '_' || c == '-' || c == '.') continue;
    if (c >= 'A' && c <= 'Z') c = static_cast<Ch>(c - 'A' + 'a');
    // Characters outside ASCII become '?', which occurs in none of the words, so they cannot
    // complete a match.
    folded += (c > 0 && c < 128) ? static_cast<char>(c) : '?';
  }
  for (std::string_view word : kSecretWords)
    if (folded.find(word) != std::string::npos) return true;
  return false;
}

template <typename Ch>
bool IsSpace(Ch c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

template <typename Ch>
bool IsNameChar(Ch c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

// Index just past the closing quote of the JSON string starting at `open`
// (the quote itself); text.size() when it is not closed.
template <typename Ch>
size_t SkipQuoted(std::basic_string_view<Ch> text, size_t open) {
  size_t i = open + 1;
  while (i < text.size()) {
    if (text[i] == '\\') {
      // An escaped quote does not end the string. A backslash as the last character moves i past
      // the end, and text.size() is returned.
      i += 2;
      continue;
    }
    if (text[i] == '"') return i + 1;
    ++i;
  }
  return text.size();
}

template <typename Ch>
void AppendMask(std::basic_string<Ch>& out) {
  for (const wchar_t* p = kMaskedSecret; *p; ++p) out += static_cast<Ch>(*p);
}

// `i` is the first character not yet handled; each branch appends the text or its mask and then
// moves `i` forward, so nothing is copied twice.
template <typename Ch>
std::basic_string<Ch> Mask(std::basic_string_view<Ch> text) {
  std::basic_string<Ch> out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const Ch c = text[i];
    if (c == '"') {
      // A JSON string; a member key when a ':' follows.
      const size_t end = SkipQuoted(text, i);
      out.append(text.substr(i, end - i));
      // Strips both quotes: for "pwd" at index 0, end is 5 and the length 3. The test keeps a lone
      // quote at the end of the text from underflowing the length.
      const std::basic_string_view<Ch> key = text.substr(i + 1, end > i + 1 ? end - i - 2 : 0);
      i = end;
      size_t k = i;
      while (k < text.size() && IsSpace(text[k])) ++k;
      if (k >= text.size() || text[k] != ':' || !IsSecretName(key)) continue;
      size_t v = k + 1;
      while (v < text.size() && IsSpace(text[v])) ++v;
      // Copies the colon and the blanks around it, so the spacing survives.
      out.append(text.substr(i, v - i));
      i = v;
      if (v >= text.size()) break;
      if (text[v] == '"') {
        out += static_cast<Ch>('"');
        AppendMask(out);
        out += static_cast<Ch>('"');
        i = SkipQuoted(text, v);
      } else if (text[v] != '{' && text[v] != '[') {
        size_t e = v;
        while (e < text.size() && text[e] != ',' && text[e] != '}' && text[e] != ']' && !IsSpace(text[e])) ++e;
        // A number or literal is replaced by a quoted mask, so the JSON stays well formed:
        // {"pwd":12} becomes {"pwd":"***"}.
        out += static_cast<Ch>('"');
        AppendMask(out);
        out += static_cast<Ch>('"');
        i = e;
      }
      continue;
    }
    if (IsNameChar(c) && (i == 0 || !IsNameChar(text[i - 1]))) {
      // A word; a parameter name when '=' follows (not "==").
      size_t e = i;
      while (e < text.size() && IsNameChar(text[e])) ++e;
      size_t k = e;
      while (k < text.size() && text[k] == ' ') ++k;
      out.append(text.substr(i, e - i));
      const bool assignment = k < text.size() && text[k] == '=' && (k + 1 >= text.size() || text[k + 1] != '=');
      if (!assignment || !IsSecretName(text.substr(i, e - i))) {
        // Only the word has been copied; the blanks and any '=' after it are left to the next
        // rounds.
        i = e;
        continue;
      }
      size_t v = k + 1;
      while (v < text.size() && text[v] == ' ') ++v;
      out.append(text.substr(e, v - e));
      if (v < text.size() && (text[v] == '\'' || text[v] == '"')) {
        const Ch quote = text[v];
        size_t close = v + 1;
        while (close < text.size() && text[close] != quote) ++close;
        out += quote;
        AppendMask(out);
        // Without a closing quote the value runs to the end of the text, and no quote is invented.
        if (close < text.size()) out += quote;
        i = close < text.size() ? close + 1 : close;
      } else {
        size_t end = v;
        while (end < text.size() && !IsSpace(text[end]) && text[end] != ';' && text[end] != '&' &&
               text[end] != ',' && text[end] != ')')
          ++end;
        // An empty value gets the mask too: "pwd=;" becomes "pwd=***;".
        AppendMask(out);
        i = end;
      }
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace

bool IsSecretKeyName(std::wstring_view key) { return IsSecretName(key); }
bool IsSecretKeyName(std::string_view key) { return IsSecretName(key); }

std::wstring MaskSecrets(std::wstring_view text) { return Mask(text); }
std::string MaskSecrets(std::string_view utf8) { return Mask(utf8); }

void MaskSecrets(JSON::Value& value) {
  // An explicit stack: messages may nest deeper than the call stack allows.
  std::vector<JSON::Value*> pending{&value};
  while (!pending.empty()) {
    JSON::Value* v = pending.back();
    pending.pop_back();
    if (v->IsObject()) {
      // The names are copied first, so no iteration over the members is under way while they are
      // changed.
      std::vector<std::wstring> keys;
      for (const auto& [key, member] : v->GetMembers()) keys.push_back(key);
      for (const std::wstring& key : keys) {
        JSON::Value* member = v->FindItem(key);
        if (!member) continue;
        // Containers are descended into even under a secret name; their members are then judged by
        // their own names.
        if (member->IsObject() || member->IsArray())
          pending.push_back(member);
        else if (IsSecretName(std::wstring_view(key)) && !member->IsUndefined())
          member->SetString(std::wstring(kMaskedSecret));
      }
    } else if (v->IsArray()) {
      // Plain elements are pushed as well, but have no name to judge and are dropped when popped.
      for (size_t i = 0; i < v->Size(); ++i) pending.push_back(&v->Element(i));
    }
  }
}

}  // namespace cmn
