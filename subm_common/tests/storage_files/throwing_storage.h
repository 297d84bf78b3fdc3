#pragma once
// A key storage that forwards to another one and can be told to fail its
// SetValue calls the way the brain's proxy does when the brain thread does
// not answer in time. Its SetValue and GetValue hold one lock, so that a
// test reads through it what the writer thread sets through it.

#include <atomic>
#include <mutex>

#include "storage/IKeyStorage.h"
#include "storage/StorageThreadCall.h"

namespace FilerTest {

class ThrowingStorage final : public Storage::IKeyStorage {
 public:
  explicit ThrowingStorage(std::shared_ptr<Storage::IKeyStorage> inner) : inner_(std::move(inner)) {}

  std::atomic<bool> failSetValue{false};
  // Throws something that is not a std::exception (as a careless subscriber
  // might).
  std::atomic<bool> throwForeign{false};
  std::atomic<int> setValueCalls{0};

  Storage::ContextScope MakeContextScope(std::shared_ptr<Storage::OperationInfo> info) override {
    return inner_->MakeContextScope(std::move(info));
  }
  std::shared_ptr<Storage::OperationInfo> GetContext() override { return inner_->GetContext(); }
  bool SetContext(std::shared_ptr<Storage::OperationInfo> info) override { return inner_->SetContext(std::move(info)); }
  void ResetContext() override { inner_->ResetContext(); }
  std::shared_ptr<Storage::ValueBase> GetValue(const std::wstring& key) override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return inner_->GetValue(key);
  }
  bool GetValuesByType(std::vector<std::shared_ptr<Storage::ValueBase>>& out, const std::wstring& typeId) override {
    return inner_->GetValuesByType(out, typeId);
  }
  void SetValue(const std::wstring& key, std::shared_ptr<Storage::ValueBase> value,
                std::shared_ptr<Storage::OperationInfo> info) override {
    ++setValueCalls;
    if (failSetValue) throw Storage::ReplyTimeoutError();
    if (throwForeign) throw 42;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    inner_->SetValue(key, std::move(value), std::move(info));
  }
  void SetValues(Storage::KeyValuePairs values, std::shared_ptr<Storage::OperationInfo> info) override {
    inner_->SetValues(std::move(values), std::move(info));
  }
  void LoadValue(const std::wstring& key, std::shared_ptr<Storage::ValueBase> value) override {
    inner_->LoadValue(key, std::move(value));
  }
  Storage::NotifyHandle SubscribeKey(const std::wstring& key, Storage::NotifyCallback callback) override {
    return inner_->SubscribeKey(key, std::move(callback));
  }
  Storage::NotifyHandle SubscribeType(const std::wstring& typeId, Storage::NotifyCallback callback) override {
    return inner_->SubscribeType(typeId, std::move(callback));
  }
  Storage::NotifyHandle SubscribeAll(Storage::NotifyCallback callback) override {
    return inner_->SubscribeAll(std::move(callback));
  }
  bool Unsubscribe(Storage::NotifyHandle handle) override { return inner_->Unsubscribe(handle); }
  size_t GetCount() override { return inner_->GetCount(); }
  bool IsEmpty() override { return inner_->IsEmpty(); }
  void Clear() override { inner_->Clear(); }
  void DeleteAllValues() override { inner_->DeleteAllValues(); }
  void ForEachValue(Storage::ForEachCallback callback) override { inner_->ForEachValue(std::move(callback)); }
  void ForEachValueOfType(const std::wstring& typeId, Storage::ForEachCallback callback) override {
    inner_->ForEachValueOfType(typeId, std::move(callback));
  }

 private:
  std::shared_ptr<Storage::IKeyStorage> inner_;
  std::recursive_mutex mutex_;
};

}  // namespace FilerTest
