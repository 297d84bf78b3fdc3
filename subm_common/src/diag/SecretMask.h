#pragma once
// Masking of secrets in text that is about to be logged whole: the values
// of JSON members and of key=value parameters whose key names a password,
// pass phrase or key become "***". Used wherever a whole message, request
// or connection string goes to the debug log.
//
// Thread affinity: none; no state.

#include <string>
#include <string_view>

namespace JSON {
class Value;
}

namespace cmn {

// The text that replaces a secret value.
inline constexpr const wchar_t* kMaskedSecret = L"***";

// True when a member or parameter of this name carries a secret: its name,
// with ASCII case folded and '_', '-' and '.' left out, contains one of
// password, passwd, passphrase, pwd, secret, privatekey, apikey,
// accesstoken, authtoken, refreshtoken or credential.
bool IsSecretKeyName(std::wstring_view key);
bool IsSecretKeyName(std::string_view key);

// Masks, in JSON text, the string, number and literal values of members
// whose key names a secret ("password":"x" -> "password":"***"), and in
// other text the values of key=value parameters (password=x;... ->
// password=***;...). Everything else is kept byte for byte.
std::wstring MaskSecrets(std::wstring_view text);
std::string MaskSecrets(std::string_view utf8);

// The same on a JSON tree, in place: every member whose key names a secret
// and whose value is not an object or array gets the string "***".
void MaskSecrets(JSON::Value& value);

}  // namespace cmn
