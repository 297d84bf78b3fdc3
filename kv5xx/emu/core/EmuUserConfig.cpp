/*
 * Converts the window's settings to and from JSON, with the language stored as text and held as a
 * number.
 */
#include "kv5xx/emu/core/EmuUserConfig.h"

#include "json/JsonValue.h"
#include "vastrel_common/json/EnumNames.h"

namespace Kv5xx {

void EmuUserConfig::ToJson(JSON::Value& json) const {
  json.Item(L"Language").SetString(VastrelCommon::UiLanguageToStr(static_cast<VastrelCommon::Ui::UiLanguage>(Language)));
  json.Item(L"ColorScheme").SetUInt32(ColorScheme);
  json.Item(L"AbonentLogin").SetString(AbonentLogin);
  json.Item(L"ShowGpio").SetBool(ShowGpio);
}

bool EmuUserConfig::FromJson(const JSON::Value& json) {
  const std::optional<VastrelCommon::Ui::UiLanguage> language =
      VastrelCommon::StrToUiLanguage(json.GetOptional<std::wstring>(L"Language"));
  Language = language ? static_cast<int32_t>(*language) : 0;
  // The fallback is the member's current value, so reading into a record already in use keeps its
  // old scheme, and likewise its login, while Language and ShowGpio are reset.
  ColorScheme = json.Get<uint32_t>(L"ColorScheme", ColorScheme);
  ShowGpio = json.Get<bool>(L"ShowGpio", false);
  AbonentLogin = json.Get<std::wstring>(L"AbonentLogin", AbonentLogin);
  return true;
}

STORAGE_REGISTER_VALUE_TYPE(EmuUserConfig);

}  // namespace Kv5xx
