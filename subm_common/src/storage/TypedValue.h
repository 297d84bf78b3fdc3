#pragma once
// Typed access to stored values. A record owner names the value class of its
// record once, in the record's namespace:
//
//   inline constexpr wchar_t EmuConfigTypeId[] = L"EmuConfig";
//   STORAGE_VALUE_TYPE(EmuConfig, &EmuConfigTypeId);
//
// and registers it in one source file (kept by linking the library whole):
//
//   STORAGE_REGISTER_VALUE_TYPE(Kv5xx::EmuConfig);
//
// Then Storage::GetValue<EmuConfig>(storage, key), CreateValue<EmuConfig>(),
// CloneValue<EmuConfig>(value), CastValue<EmuConfig>(value) and StoreValue
// work with shared pointers to TypedValue<EmuConfig>. A value is accepted as
// T's only when its type id equals T's type id text exactly.

#include "storage/IKeyStorage.h"
#include "storage/StorageValue.h"

// Declares (never defines) the function that maps a record type to its value
// class; found by argument-dependent lookup from the record's namespace.
#define STORAGE_VALUE_TYPE(Record, TypeIdArg) \
  ::Storage::Value<Record, TypeIdArg, 1>* StorageValueTypeOf(Record*)

#define STORAGE_DETAIL_CONCAT2(a, b) a##b
#define STORAGE_DETAIL_CONCAT(a, b) STORAGE_DETAIL_CONCAT2(a, b)
// Registers the record's value class from a static initialiser; the
// registration is removed again at exit.
#define STORAGE_REGISTER_VALUE_TYPE(Record)                                                   \
  static const ::Storage::ValueTypeRegistration<::Storage::TypedValue<Record>> STORAGE_DETAIL_CONCAT( \
      storage_value_registration_, __COUNTER__)

namespace Storage {

template <class T>
using TypedValue = std::remove_pointer_t<decltype(StorageValueTypeOf(static_cast<T*>(nullptr)))>;

template <class T>
bool IsValueOf(const ValueBase& value) {
  return value.GetTypeId() == TypedValue<T>::TypeIdText();
}

// The value as T's value class, or empty when it is empty or of another type.
template <class T>
std::shared_ptr<TypedValue<T>> CastValue(const std::shared_ptr<ValueBase>& value) {
  if (!value || !IsValueOf<T>(*value)) return nullptr;
  return std::static_pointer_cast<TypedValue<T>>(value);
}

template <class T>
std::shared_ptr<const TypedValue<T>> CastValue(const std::shared_ptr<const ValueBase>& value) {
  if (!value || !IsValueOf<T>(*value)) return nullptr;
  return std::static_pointer_cast<const TypedValue<T>>(value);
}

template <class T>
std::shared_ptr<TypedValue<T>> GetValue(IKeyStorage& storage, const std::wstring& key) {
  return CastValue<T>(storage.GetValue(key));
}

template <class T>
std::shared_ptr<TypedValue<T>> GetValue(const std::shared_ptr<IKeyStorage>& storage, const std::wstring& key) {
  return storage ? GetValue<T>(*storage, key) : nullptr;
}

// A new default value made by the registered factory of T's type id; empty
// when the type is not registered. The factory must make T's value class.
template <class T>
std::shared_ptr<TypedValue<T>> CreateValue() {
  std::unique_ptr<ValueBase> value = CreateValue(TypedValue<T>::TypeIdText());
  if (!value || !IsValueOf<T>(*value)) return nullptr;
  return std::shared_ptr<TypedValue<T>>(static_cast<TypedValue<T>*>(value.release()));
}

// A new value (CreateValue<T>) holding a copy of the record; empty when the
// source is empty or the type is not registered.
template <class T>
std::shared_ptr<TypedValue<T>> CloneValue(const TypedValue<T>* source) {
  if (!source) return nullptr;
  auto clone = CreateValue<T>();
  if (clone) clone->Record() = source->Record();
  return clone;
}

template <class T>
std::shared_ptr<TypedValue<T>> CloneValue(const std::shared_ptr<TypedValue<T>>& source) {
  return CloneValue<T>(static_cast<const TypedValue<T>*>(source.get()));
}

template <class T>
std::shared_ptr<TypedValue<T>> CloneValue(const std::shared_ptr<const TypedValue<T>>& source) {
  return CloneValue<T>(source.get());
}

inline void StoreValue(IKeyStorage& storage, const std::wstring& key, std::shared_ptr<ValueBase> value,
                       std::shared_ptr<OperationInfo> info) {
  storage.SetValue(key, std::move(value), std::move(info));
}

inline void StoreValue(const std::shared_ptr<IKeyStorage>& storage, const std::wstring& key,
                       std::shared_ptr<ValueBase> value, std::shared_ptr<OperationInfo> info) {
  if (storage) storage->SetValue(key, std::move(value), std::move(info));
}

}  // namespace Storage
