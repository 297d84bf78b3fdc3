/*
 * Builds each key once, in a function-local static, and hands out a reference that stays valid
 * until static destruction at program end. The language makes the first call thread-safe, and a
 * key can be requested during another file's static initialisation without depending on the order
 * of the files.
 */
#include "kv5xx/emu/core/EmuStorageKeys.h"

#include "kv5xx/emu/core/EmuAudioConfig.h"
#include "kv5xx/emu/core/EmuButtonPressAlgorithm.h"
#include "kv5xx/emu/core/EmuConfig.h"
#include "kv5xx/emu/core/EmuNetConfig.h"
#include "kv5xx/emu/core/EmuUserConfig.h"
#include "kv5xx/emu/core/EmuWorkState.h"

namespace Kv5xx {

const std::wstring& EmuConfigKey() {
  static const std::wstring key = std::wstring(EmuConfigTypeId) + L"0";
  return key;
}

const std::wstring& EmuNetConfigKey() {
  // The std::wstring is needed because two wide character arrays cannot be joined with +; the
  // result is "EmuNetConfig0".
  static const std::wstring key = std::wstring(EmuNetConfigTypeId) + L"0";
  return key;
}

const std::wstring& EmuAudioConfigKey() {
  static const std::wstring key = std::wstring(EmuAudioConfigTypeId) + L"0";
  return key;
}

const std::wstring& EmuUserConfigKey() {
  static const std::wstring key = std::wstring(EmuUserConfigTypeId) + L"0";
  return key;
}

const std::wstring& EmuWorkStateKey() {
  static const std::wstring key = std::wstring(EmuWorkStateTypeId) + L"0";
  return key;
}

const std::wstring& EmuButtonPressAlgorithmKey() {
  static const std::wstring key = EmuButtonPressAlgorithmId;
  return key;
}

}  // namespace Kv5xx
