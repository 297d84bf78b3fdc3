#pragma once
// A stored emulator record read on the brain thread, for tests that look at
// a running brain from another thread.

#include <string>

#include "kv5xx/emu/core/Brain.h"
#include "storage/TypedValue.h"

namespace EmuTest {

// Sets `result` to the record T under `key` (left as it is when there is
// none); false when the brain thread did not run the read.
template <class T>
bool ReadInBrain(Kv5xx::Brain& brain, const std::wstring& key, T& result) {
  return brain.DoVoidFuncSync([&] {
    if (auto value = Storage::GetValue<T>(brain.GetStorage(), key)) result = value->Record();
  });
}

}  // namespace EmuTest
