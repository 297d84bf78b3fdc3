#pragma once
// The product's name as the code outside the views uses it: untranslated,
// an 8-bit text. The emulator's entry point builds its application name
// from it.
//
// Thread affinity: none; built on the first call (thread-safe) and never
// changed.

#include <string>

namespace VastrelCommon {

// "Vastrel".
const std::string& ProductName();

}  // namespace VastrelCommon
