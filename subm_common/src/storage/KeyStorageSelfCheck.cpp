/*
 * Wraps a storage so that its operations first compare the calling thread's id with the expected
 * one. Nearly all methods go through the template Call, which runs the lambda directly when the
 * check passes or no runner is set, and otherwise hands it to the runner. ResetContextFromScope
 * takes its own path, because it runs at the end of a scope. The thread id is atomic, while the
 * runner is a plain member and must be in place before calls from several threads begin.
 */
#include "storage/KeyStorageSelfCheck.h"

#include "core/MyThread.h"
#include "diag/SoftAssert.h"

namespace Storage {

std::shared_ptr<KeyStorageSelfCheck> KeyStorageSelfCheck::Create() {
  return std::make_shared<KeyStorageSelfCheck>(KeyStorage::Create());
}

// The silent form of the check. The id is loaded once, so the test for 0 and the comparison see
// the same value.
bool KeyStorageSelfCheck::OnStorageThread() const {
  const uint32_t expected = _storageQueueThreadId.load();
  return expected == 0 || expected == os::GetCurrentThreadId();
}

bool KeyStorageSelfCheck::SelfCheck() {
  if (_storageQueueThreadId.load() == 0) return true;
  const uint32_t cur_thread_id = os::GetCurrentThreadId();
  // The soft assertion yields the result of the comparison, so a mismatch is reported and returned
  // as false in one step.
  return SOFT_ASSERT(_storageQueueThreadId == cur_thread_id);
}

template <class F>
auto KeyStorageSelfCheck::Call(F f) -> decltype(f(std::declval<KeyStorage&>())) {
  // SelfCheck stands first so that a mismatch is reported even without a runner. With id 12 set
  // and a caller on thread 34, the report is written, then the call goes to the runner, or runs on
  // thread 34 if there is none.
  if (SelfCheck() || !_runner) return f(*_storage);
  // Reported; now run beside nothing: on the storage queue thread.
  std::shared_ptr<KeyStorage> storage = _storage;
  return detail::RunStorageCall(_runner, *storage, f);
}

// ---- context ----

ContextScope KeyStorageSelfCheck::MakeContextScope(std::shared_ptr<OperationInfo> info) {
  // The scope owns the context only if the inner store accepted it; after a refusal, its end must
  // not reset a context that someone else set.
  const bool owns = Call([&info](KeyStorage& s) { return s.SetContext(std::move(info)); });
  // The scope is given this wrapper and not the inner store, so its end comes back through
  // ResetContextFromScope.
  return ContextScope(this, owns);
}

std::shared_ptr<OperationInfo> KeyStorageSelfCheck::GetContext() {
  return Call([](KeyStorage& s) { return s.GetContext(); });
}

bool KeyStorageSelfCheck::SetContext(std::shared_ptr<OperationInfo> info) {
  return Call([&info](KeyStorage& s) { return s.SetContext(std::move(info)); });
}

void KeyStorageSelfCheck::ResetContext() {
  Call([](KeyStorage& s) { s.ResetContext(); });
}

void KeyStorageSelfCheck::ResetContextFromScope() {
  // Uses OnStorageThread instead of Call, which would report a mismatch and could throw when the
  // runner's call times out.
  if (OnStorageThread() || !_runner) {
    _storage->ResetContext();
    return;
  }
  // This extra owner keeps the inner store alive during the runner's call; the lambda holds it by
  // reference, so it must not run after the runner returns.
  std::shared_ptr<KeyStorage> storage = _storage;
  // A destructor must not throw: a scope whose reset did not get through
  // leaves the context to the next SetContext's refusal, as a lost reply would.
  _runner([&storage] { storage->ResetContext(); });
}

// ---- values ----

std::shared_ptr<ValueBase> KeyStorageSelfCheck::GetValue(const std::wstring& key) {
  return Call([&key](KeyStorage& s) { return s.GetValue(key); });
}

bool KeyStorageSelfCheck::GetValuesByType(std::vector<std::shared_ptr<ValueBase>>& out,
                                          const std::wstring& typeId) {
  return Call([&out, &typeId](KeyStorage& s) { return s.GetValuesByType(out, typeId); });
}

void KeyStorageSelfCheck::SetValue(const std::wstring& key, std::shared_ptr<ValueBase> value,
                                   std::shared_ptr<OperationInfo> info) {
  // Value and info are moved out inside the lambda, so it must run at most once.
  Call([&](KeyStorage& s) { s.SetValue(key, std::move(value), std::move(info)); });
}

void KeyStorageSelfCheck::SetValues(KeyValuePairs values, std::shared_ptr<OperationInfo> info) {
  Call([&](KeyStorage& s) { s.SetValues(std::move(values), std::move(info)); });
}

void KeyStorageSelfCheck::LoadValue(const std::wstring& key, std::shared_ptr<ValueBase> value) {
  Call([&](KeyStorage& s) { s.LoadValue(key, std::move(value)); });
}

// ---- subscriptions ----

NotifyHandle KeyStorageSelfCheck::SubscribeKey(const std::wstring& key, NotifyCallback callback) {
  return Call([&](KeyStorage& s) { return s.SubscribeKey(key, std::move(callback)); });
}

NotifyHandle KeyStorageSelfCheck::SubscribeType(const std::wstring& typeId, NotifyCallback callback) {
  return Call([&](KeyStorage& s) { return s.SubscribeType(typeId, std::move(callback)); });
}

NotifyHandle KeyStorageSelfCheck::SubscribeAll(NotifyCallback callback) {
  return Call([&](KeyStorage& s) { return s.SubscribeAll(std::move(callback)); });
}

// Handles are those of the inner store, passed back to it as they were given out.
bool KeyStorageSelfCheck::Unsubscribe(NotifyHandle handle) {
  return Call([handle](KeyStorage& s) { return s.Unsubscribe(handle); });
}

// ---- the whole store ----

size_t KeyStorageSelfCheck::GetCount() {
  return Call([](KeyStorage& s) { return s.GetCount(); });
}

bool KeyStorageSelfCheck::IsEmpty() {
  return Call([](KeyStorage& s) { return s.IsEmpty(); });
}

void KeyStorageSelfCheck::Clear() {
  Call([](KeyStorage& s) { s.Clear(); });
}

void KeyStorageSelfCheck::DeleteAllValues() {
  Call([](KeyStorage& s) { s.DeleteAllValues(); });
}

void KeyStorageSelfCheck::ForEachValue(ForEachCallback callback) {
  Call([&callback](KeyStorage& s) { s.ForEachValue(std::move(callback)); });
}

void KeyStorageSelfCheck::ForEachValueOfType(const std::wstring& typeId, ForEachCallback callback) {
  Call([&](KeyStorage& s) { s.ForEachValueOfType(typeId, std::move(callback)); });
}

}  // namespace Storage
