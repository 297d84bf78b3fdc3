#pragma once
// Storage::KeyStorageSelfCheck owns the brain's key storage and checks before
// each operation that it runs on the storage queue thread (the brain thread).
// A call from another thread is reported in the debug log (one soft-assertion
// line, level 0) and, when a call runner is set, carried out on the storage
// queue thread while the caller waits, so it never runs beside the brain
// thread's own calls; without a runner it runs on the calling thread.
//
// Thread affinity: meant for code on the storage queue thread. The thread id
// is written by the queue's thread-start handler and by the brain's stop step,
// and read atomically by every caller.

#include <atomic>
#include <cstdint>

#include "storage/KeyStorage.h"
#include "storage/StorageThreadCall.h"

namespace Storage {

class KeyStorageSelfCheck final : public IKeyStorage {
 public:
  // A new self-checking store around a new empty KeyStorage; thread id 0.
  static std::shared_ptr<KeyStorageSelfCheck> Create();

  explicit KeyStorageSelfCheck(std::shared_ptr<KeyStorage> storage) : _storage(std::move(storage)) {}

  // 0 = not set: every thread passes.
  void SetStorageQueueThreadId(uint32_t threadId) { _storageQueueThreadId.store(threadId); }
  uint32_t GetStorageQueueThreadId() const { return _storageQueueThreadId.load(); }
  // How a wrong-thread call reaches the storage queue thread; set before the
  // queue thread starts.
  void SetCallRunner(CallRunner runner) { _runner = std::move(runner); }
  // True on the storage queue thread (or while none is set); otherwise
  // writes the report and returns false.
  bool SelfCheck();

  ContextScope MakeContextScope(std::shared_ptr<OperationInfo> info) override;
  std::shared_ptr<OperationInfo> GetContext() override;
  bool SetContext(std::shared_ptr<OperationInfo> info) override;
  void ResetContext() override;

  std::shared_ptr<ValueBase> GetValue(const std::wstring& key) override;
  bool GetValuesByType(std::vector<std::shared_ptr<ValueBase>>& out, const std::wstring& typeId) override;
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

 protected:
  // The end of an owning scope resets the inner store's context without a
  // report, on the storage queue thread when the scope ends elsewhere.
  void ResetContextFromScope() override;

 private:
  // f(store) here when the check passes (or no runner is set), else on the
  // storage queue thread.
  template <class F>
  auto Call(F f) -> decltype(f(std::declval<KeyStorage&>()));
  bool OnStorageThread() const;

  std::shared_ptr<KeyStorage> _storage;
  std::atomic<uint32_t> _storageQueueThreadId{0};
  CallRunner _runner;
};

}  // namespace Storage
