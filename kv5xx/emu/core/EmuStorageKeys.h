#pragma once
// The storage keys of the emulator's records: the type id followed by the
// instance number 0 ("EmuConfig0", ...). The button-press script lives
// under its type id alone ("EmuButtonPressAlgorithm").
//
// Thread affinity: none; the texts are built on first use and never change.

#include <string>

namespace Kv5xx {

const std::wstring& EmuConfigKey();
const std::wstring& EmuNetConfigKey();
const std::wstring& EmuAudioConfigKey();
const std::wstring& EmuUserConfigKey();
const std::wstring& EmuWorkStateKey();
const std::wstring& EmuButtonPressAlgorithmKey();

}  // namespace Kv5xx
