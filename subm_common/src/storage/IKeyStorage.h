#pragma once
// The interface of the key storage: values under text keys, read and changed
// singly or together, walked in storage order, and announced to subscribers
// by key, by type id and for every change. Three classes implement it: the
// store itself (KeyStorage), the thread-checking wrapper the brain thread uses
// (KeyStorageSelfCheck) and the proxy that other threads use
// (KeyStorageProxy).
//
// Thread affinity: a store has no lock and lives on one thread, the brain's
// storage queue thread; every notification runs synchronously on it, inside
// the storing call.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "storage/StorageValue.h"

namespace Storage {

class IKeyStorageContext;

// One change of one key.
struct NotifyStruct {
  std::wstring TypeId;  // of the new value, or of the old one when the key was removed
  std::wstring Key;
  std::shared_ptr<ValueBase> OldValue;  // empty when the key was new
  std::shared_ptr<ValueBase> NewValue;  // empty when the key was removed
  std::shared_ptr<Storage::OperationInfo> OperationInfo;  // may be empty
};

using NotifyCallback = std::function<void(const std::vector<NotifyStruct>&)>;
// Returns false to stop the walk.
using ForEachCallback = std::function<bool(const std::wstring& key, std::shared_ptr<const ValueBase> value)>;
using KeyValuePairs = std::vector<std::pair<std::wstring, std::shared_ptr<ValueBase>>>;

// Subscription handle: slot position * 4 + kind (0 all changes, 1 type id,
// 3 key). Callers keep it as a plain number.
using NotifyHandle = uint64_t;

// Ends the operation context set by MakeContextScope when it owns it.
class ContextScope {
 public:
  ContextScope(IKeyStorageContext* storage, bool owns) : _storage(storage), _owns(owns) {}
  ContextScope(ContextScope&& other) noexcept : _storage(other._storage), _owns(other._owns) {
    other._owns = false;
  }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;
  ContextScope& operator=(ContextScope&&) = delete;
  ~ContextScope();

  bool Owns() const { return _owns; }

 private:
  IKeyStorageContext* _storage;
  bool _owns;
};

// The current operation context: the OperationInfo that changes made while it
// is in force carry, whatever info their own call gives.
class IKeyStorageContext {
 public:
  virtual ~IKeyStorageContext() = default;

  // Sets the context when none is in force; the scope owns it then.
  virtual ContextScope MakeContextScope(std::shared_ptr<OperationInfo> info) = 0;
  virtual std::shared_ptr<OperationInfo> GetContext() = 0;
  // False (and nothing changes) when a context is in force or `info` is empty.
  virtual bool SetContext(std::shared_ptr<OperationInfo> info) = 0;
  virtual void ResetContext() = 0;

 protected:
  friend class ContextScope;
  // How an owning scope ends the context; a wrapper may route it.
  virtual void ResetContextFromScope() { ResetContext(); }
};

inline ContextScope::~ContextScope() {
  if (_owns && _storage) _storage->ResetContextFromScope();
}

class IKeyStorage : public IKeyStorageContext {
 public:
  // The value stored under the key, or empty.
  virtual std::shared_ptr<ValueBase> GetValue(const std::wstring& key) = 0;
  // Appends the values of the type id in storage-position order. False when
  // the type id has no values; else true when `out` is not empty.
  virtual bool GetValuesByType(std::vector<std::shared_ptr<ValueBase>>& out, const std::wstring& typeId) = 0;
  // Appends (key, value) of the type id; true when `out` is not empty after.
  virtual bool GetKeyValuesByType(KeyValuePairs& out, const std::wstring& typeId);
  // Stores the value (an empty value removes the key) and announces the
  // change before returning. A context in force wins over `info`.
  virtual void SetValue(const std::wstring& key, std::shared_ptr<ValueBase> value,
                        std::shared_ptr<OperationInfo> info) = 0;
  // Stores every pair in order, then announces all changes in one delivery.
  virtual void SetValues(KeyValuePairs values, std::shared_ptr<OperationInfo> info) = 0;
  // Stores a non-empty value without announcing it (loading at start).
  virtual void LoadValue(const std::wstring& key, std::shared_ptr<ValueBase> value) = 0;

  // Callbacks must not be empty.
  virtual NotifyHandle SubscribeKey(const std::wstring& key, NotifyCallback callback) = 0;
  virtual NotifyHandle SubscribeType(const std::wstring& typeId, NotifyCallback callback) = 0;
  virtual NotifyHandle SubscribeAll(NotifyCallback callback) = 0;
  virtual bool Unsubscribe(NotifyHandle handle) = 0;

  virtual size_t GetCount() = 0;
  virtual bool IsEmpty() = 0;
  // Drops every value and subscription without any announcement.
  virtual void Clear() = 0;
  // Announces the removal of every value (as a system operation), then
  // removes them all. Subscriptions and context stay.
  virtual void DeleteAllValues() = 0;
  virtual void ForEachValue(ForEachCallback callback) = 0;
  virtual void ForEachValueOfType(const std::wstring& typeId, ForEachCallback callback) = 0;
};

inline bool IKeyStorage::GetKeyValuesByType(KeyValuePairs& out, const std::wstring& typeId) {
  ForEachValueOfType(typeId, [&out](const std::wstring& key, std::shared_ptr<const ValueBase> value) {
    if (value) out.emplace_back(key, std::const_pointer_cast<ValueBase>(value));
    return true;
  });
  return !out.empty();
}

}  // namespace Storage
