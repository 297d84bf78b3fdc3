// Masking of secrets in text that is logged whole.

#include <gtest/gtest.h>

#include "diag/SecretMask.h"
#include "json/JsonParser.h"
#include "json/JsonValue.h"

namespace {

// Widens char by char without decoding, which is right for ASCII only; the rows below keep to
// that.
std::wstring cmn_test_wide(const char* ascii) { return std::wstring(ascii, ascii + std::char_traits<char>::length(ascii)); }

TEST(SecretMask, KeyNames) {
  for (const char* name : {"password", "Password", "db_password", "PassPhrase", "pass_phrase", "pwd", "clientSecret",
                           "private-key", "ApiKey", "access_token", "credentials"})
    EXPECT_TRUE(cmn::IsSecretKeyName(std::string_view(name))) << name;
  // Containing a telling word is not enough: "token_count" and "passage" stay readable although
  // "access_token" and "PassPhrase" count as secret.
  for (const char* name : {"key", "type", "value", "user", "passage", "token_count", "host"})
    EXPECT_FALSE(cmn::IsSecretKeyName(std::string_view(name))) << name;
}

TEST(SecretMask, MasksValuesInText) {
  struct Row {
    const char* in;
    const char* out;
  };
  // The bare number 12345 gains quotes when masked, an escaped quote does not end a value, and an
  // unquoted value stops at the semicolon. A doubled equals sign is no assignment, and an
  // unterminated string is masked to its end and closed.
  const Row rows[] = {
      {R"({"user":"bob","password":"hunter2"})", R"({"user":"bob","password":"***"})"},
      {R"({"Password" : "a\"b" , "x":1})", R"({"Password" : "***" , "x":1})"},
      {R"({"pin":1,"pwd":12345,"next":true})", R"({"pin":1,"pwd":"***","next":true})"},
      {R"({"auth":{"secret":"s","id":"i"}})", R"({"auth":{"secret":"***","id":"i"}})"},
      {R"({"passwords":["a","b"]})", R"({"passwords":["a","b"]})"},  // arrays are left alone
      {"host=db user=app password=top;port=5432", "host=db user=app password=***;port=5432"},
      {"login: pass_phrase = 'two words' ok", "login: pass_phrase = '***' ok"},
      {"a==b password==c", "a==b password==c"},
      {R"({"key":"password","value":"v"})", R"({"key":"password","value":"v"})"},
      {"no secrets here", "no secrets here"},
      {R"({"password":"unterminated)", R"({"password":"***")"},
      {"", ""},
  };
  for (const Row& row : rows) {
    // Each row runs through both the narrow and the wide overload, which must agree.
    EXPECT_EQ(cmn::MaskSecrets(std::string_view(row.in)), row.out) << row.in;
    EXPECT_EQ(cmn::MaskSecrets(std::wstring_view(cmn_test_wide(row.in))), cmn_test_wide(row.out)) << row.in;
  }
}

TEST(SecretMask, MasksATree) {
  JSON::Value root;
  ASSERT_TRUE(JSON::ParseUtf8(R"({"a":{"Password":"p","n":[{"api_key":7},{"x":"y"}]},"pwd":null,"keep":"k"})", root));
  cmn::MaskSecrets(root);
  // In a tree the number 7 and the null are replaced by the mask string too, at any depth and
  // inside arrays. The text lists "keep" before "pwd", unlike the input.
  EXPECT_EQ(root.ToText(), LR"({"a":{"Password":"***","n":[{"api_key":"***"},{"x":"y"}]},"keep":"k","pwd":"***"})");
}

}  // namespace
