#pragma once
// The read-modify-write of one stored emulator record, the one way the
// emulator's components change a record: the value under the key is read,
// a copy is changed, and the copy is stored as a new value with a system
// operation description (a stored value is never changed in place, since
// other threads may hold it). A missing record, or a value of another type
// under the key, changes nothing.
//
// Thread affinity: the thread the storage belongs to (the brain thread);
// the storage announces the change to its subscribers inside the store.

#include <memory>
#include <string>

#include "storage/TypedValue.h"

namespace Kv5xx {

// Reads the record T under `key`, lets `change` (bool(T&)) change a copy and
// stores the copy when `change` returns true; a null `operation` stores with
// an empty operation description. False when there is no such record.
template <class T, class Change>
bool UpdateRecord(Storage::IKeyStorage& storage, const std::wstring& key, Change change,
                  const wchar_t* operation) {
  auto copy = Storage::CloneValue<T>(Storage::GetValue<T>(storage, key));
  if (!copy) return false;
  if (change(copy->Record())) {
    Storage::StoreValue(storage, key, copy,
                        operation ? Storage::MakeSystemOperationInfo(operation)
                                  : std::make_shared<Storage::OperationInfo>());
  }
  return true;
}

// When a changed copy is stored.
enum class StoreWhen {
  Changed,  // only when the copy differs from the stored record
  Always,   // whatever `change` did
};

// UpdateRecord for a `change` (void(T&)) that reports nothing: the copy is
// compared with the stored record when `when` asks for it.
template <class T, class Change>
bool ModifyRecord(Storage::IKeyStorage& storage, const std::wstring& key, StoreWhen when, Change change,
                  const wchar_t* operation) {
  return UpdateRecord<T>(
      storage, key,
      [&](T& record) {
        if (when == StoreWhen::Always) {
          change(record);
          return true;
        }
        const T before = record;
        change(record);
        return !(record == before);
      },
      operation);
}

}  // namespace Kv5xx
