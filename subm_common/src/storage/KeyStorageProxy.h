#pragma once
// Storage::KeyStorageProxy lets code on any thread use the brain's key
// storage: each value, subscription and whole-store operation runs on the
// brain thread while the caller waits: the brain hands the proxy its
// DoVoidFuncSync as the call runner, which runs a call at once on the brain
// thread itself and while that thread does not run.
//
// No operation context can be set through the proxy: each SetValue and
// SetValues carries its own operation info.
//
// Failures: a call that did not get onto the brain thread within the brain's
// reply time-out throws Storage::ReplyTimeoutError (the call was not carried
// out); an exception thrown by the storage, for instance by a subscriber,
// reaches the caller as well.
//
// Thread affinity: any thread. A subscriber callback runs on the brain
// thread; it must not wait for a thread that is blocked in a proxy call.

#include "storage/IKeyStorage.h"
#include "storage/StorageThreadCall.h"

namespace Storage {

class KeyStorageProxy final : public IKeyStorage {
 public:
  static std::shared_ptr<KeyStorageProxy> Create(std::shared_ptr<IKeyStorage> storage, CallRunner runner);

  KeyStorageProxy(std::shared_ptr<IKeyStorage> storage, CallRunner runner);

  // The context is not forwarded: the scope owns nothing, GetContext is
  // empty, SetContext refuses, ResetContext does nothing.
  ContextScope MakeContextScope(std::shared_ptr<OperationInfo> info) override;
  std::shared_ptr<OperationInfo> GetContext() override { return nullptr; }
  bool SetContext(std::shared_ptr<OperationInfo> info) override;
  void ResetContext() override {}

  std::shared_ptr<ValueBase> GetValue(const std::wstring& key) override;
  bool GetValuesByType(std::vector<std::shared_ptr<ValueBase>>& out, const std::wstring& typeId) override;
  bool GetKeyValuesByType(KeyValuePairs& out, const std::wstring& typeId) override;
  void SetValue(const std::wstring& key, std::shared_ptr<ValueBase> value,
                std::shared_ptr<OperationInfo> info) override;
  void SetValues(KeyValuePairs values, std::shared_ptr<OperationInfo> info) override;
  void LoadValue(const std::wstring& key, std::shared_ptr<ValueBase> value) override;

  NotifyHandle SubscribeKey(const std::wstring& key, NotifyCallback callback) override;
  NotifyHandle SubscribeType(const std::wstring& typeId, NotifyCallback callback) override;
  NotifyHandle SubscribeAll(NotifyCallback callback) override;
  bool Unsubscribe(NotifyHandle handle) override;

  size_t GetCount() override;
  bool IsEmpty() override;
  void Clear() override;
  void DeleteAllValues() override;
  void ForEachValue(ForEachCallback callback) override;
  void ForEachValueOfType(const std::wstring& typeId, ForEachCallback callback) override;

 private:
  template <class F>
  auto Call(F f) -> decltype(f(std::declval<IKeyStorage&>()));

  CallRunner _runner;
  std::shared_ptr<IKeyStorage> _storage;
};

}  // namespace Storage
