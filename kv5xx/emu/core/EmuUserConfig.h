#pragma once
// Kv5xx::EmuUserConfig: the emulator window's own settings: interface
// language, colour scheme, whether the general-purpose lines are shown and
// the login last used at the server. Stored under "EmuUserConfig0"
// (Kv5xx::EmuUserConfigKey); the brain creates it with constructor values.
//
// JSON: {"Language": "en" | "ru", "ColorScheme", "AbonentLogin",
// "ShowGpio"}. Reading never fails: a language text outside the table reads
// as English (0), a language value outside it is written as the empty text;
// a missing "ColorScheme" or "AbonentLogin" keeps the constructor value.
//
// Thread affinity: none; a plain value. A stored value is never changed.

#include <cstdint>
#include <string>

#include "storage/TypedValue.h"

namespace JSON {
class Value;
}

namespace Kv5xx {

inline constexpr wchar_t EmuUserConfigTypeId[] = L"EmuUserConfig";

struct EmuUserConfig {
  int32_t Language = 0;  // VastrelCommon::Ui::UiLanguage: 0 English, 1 Russian
  uint32_t ColorScheme = 0;
  bool ShowGpio = false;
  std::wstring AbonentLogin;

  bool operator==(const EmuUserConfig&) const = default;

  void ToJson(JSON::Value& json) const;
  bool FromJson(const JSON::Value& json);
};

STORAGE_VALUE_TYPE(EmuUserConfig, &EmuUserConfigTypeId);
using EmuUserConfigValue = Storage::TypedValue<EmuUserConfig>;

}  // namespace Kv5xx
