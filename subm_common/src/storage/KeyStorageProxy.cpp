/*
 * Forwards storage operations to a wrapped storage by packing each one into a small lambda and
 * passing it through the single template Call, which hands it to the runner and returns its
 * result. The context operations are the exception: they are answered here and never reach the
 * wrapped storage. The runner and the storage are set at construction and not reassigned in this
 * code.
 */
#include "storage/KeyStorageProxy.h"

namespace Storage {

std::shared_ptr<KeyStorageProxy> KeyStorageProxy::Create(std::shared_ptr<IKeyStorage> storage,
                                                         CallRunner runner) {
  return std::make_shared<KeyStorageProxy>(std::move(storage), std::move(runner));
}

KeyStorageProxy::KeyStorageProxy(std::shared_ptr<IKeyStorage> storage, CallRunner runner)
    : _runner(std::move(runner)), _storage(std::move(storage)) {}

// The return type follows the lambda, so one template serves both void and value-returning
// operations. Its body stands here and not in the header, so only the methods below can use it.
template <class F>
auto KeyStorageProxy::Call(F f) -> decltype(f(std::declval<IKeyStorage&>())) {
  // The storage lives until the call ends, even if the proxy's owner lets go.
  std::shared_ptr<IKeyStorage> storage = _storage;
  return detail::RunStorageCall(_runner, *storage, f);
}

// The false marks the scope as not owning a context, in step with SetContext below, which refuses
// every info.
ContextScope KeyStorageProxy::MakeContextScope(std::shared_ptr<OperationInfo> /*info*/) {
  return ContextScope(this, false);
}

bool KeyStorageProxy::SetContext(std::shared_ptr<OperationInfo> /*info*/) { return false; }

// Capturing by reference holds only because the caller waits for the call; a lambda run after this
// method returned would use a dead key.
std::shared_ptr<ValueBase> KeyStorageProxy::GetValue(const std::wstring& key) {
  return Call([&key](IKeyStorage& s) { return s.GetValue(key); });
}

bool KeyStorageProxy::GetValuesByType(std::vector<std::shared_ptr<ValueBase>>& out, const std::wstring& typeId) {
  return Call([&out, &typeId](IKeyStorage& s) { return s.GetValuesByType(out, typeId); });
}

bool KeyStorageProxy::GetKeyValuesByType(KeyValuePairs& out, const std::wstring& typeId) {
  return Call([&out, &typeId](IKeyStorage& s) { return s.GetKeyValuesByType(out, typeId); });
}

void KeyStorageProxy::SetValue(const std::wstring& key, std::shared_ptr<ValueBase> value,
                               std::shared_ptr<OperationInfo> info) {
  // The moves happen when the lambda runs, not when it is built, so it may run only once: a second
  // run would pass on empty pointers.
  Call([&](IKeyStorage& s) { s.SetValue(key, std::move(value), std::move(info)); });
}

void KeyStorageProxy::SetValues(KeyValuePairs values, std::shared_ptr<OperationInfo> info) {
  Call([&](IKeyStorage& s) { s.SetValues(std::move(values), std::move(info)); });
}

void KeyStorageProxy::LoadValue(const std::wstring& key, std::shared_ptr<ValueBase> value) {
  Call([&](IKeyStorage& s) { s.LoadValue(key, std::move(value)); });
}

NotifyHandle KeyStorageProxy::SubscribeKey(const std::wstring& key, NotifyCallback callback) {
  return Call([&](IKeyStorage& s) { return s.SubscribeKey(key, std::move(callback)); });
}

NotifyHandle KeyStorageProxy::SubscribeType(const std::wstring& typeId, NotifyCallback callback) {
  return Call([&](IKeyStorage& s) { return s.SubscribeType(typeId, std::move(callback)); });
}

NotifyHandle KeyStorageProxy::SubscribeAll(NotifyCallback callback) {
  return Call([&](IKeyStorage& s) { return s.SubscribeAll(std::move(callback)); });
}

// Handles pass through unchanged in both directions, so the wrapped storage alone decides whether
// one is known.
bool KeyStorageProxy::Unsubscribe(NotifyHandle handle) {
  return Call([handle](IKeyStorage& s) { return s.Unsubscribe(handle); });
}

// Each query is a runner call of its own, so other storage work may come between this one and the
// caller's next step.
size_t KeyStorageProxy::GetCount() {
  return Call([](IKeyStorage& s) { return s.GetCount(); });
}

bool KeyStorageProxy::IsEmpty() {
  return Call([](IKeyStorage& s) { return s.IsEmpty(); });
}

void KeyStorageProxy::Clear() {
  Call([](IKeyStorage& s) { s.Clear(); });
}

void KeyStorageProxy::DeleteAllValues() {
  Call([](IKeyStorage& s) { s.DeleteAllValues(); });
}

void KeyStorageProxy::ForEachValue(ForEachCallback callback) {
  Call([&callback](IKeyStorage& s) { s.ForEachValue(std::move(callback)); });
}

void KeyStorageProxy::ForEachValueOfType(const std::wstring& typeId, ForEachCallback callback) {
  Call([&](IKeyStorage& s) { s.ForEachValueOfType(typeId, std::move(callback)); });
}

}  // namespace Storage
