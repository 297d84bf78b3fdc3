#pragma once
// One emulator record written as the key storage's own file of a storage
// folder ("<type>-<key>.json"), by the program's record types, for a program
// or test brain that has not started yet: it reads the file as its own at
// start.

#include <memory>
#include <string>

#include "core/ErrInfo.h"
#include "fs/FileHelpers.h"
#include "storage/TypedValue.h"

namespace EmuGuiTest {

template <class T>
ErrInfo StoreRecordFile(const std::wstring& folder, const std::wstring& key, const T& record) {
  ERRINFO(ei);
  std::shared_ptr<Storage::TypedValue<T>> value = Storage::CreateValue<T>();
  if (!value) {
    ei.SetAppError(L"record type not registered: " + key);
    return ei;
  }
  value->Record() = record;
  const std::wstring path = folder + L"/" + Storage::TypedValue<T>::TypeIdText() + L"-" + key + L".json";
  return fs::WriteTextFile(path, Storage::WriteValueToText(*value, &key));
}

}  // namespace EmuGuiTest
