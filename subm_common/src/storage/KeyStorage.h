#pragma once
// The in-memory key storage: values under text keys in one dense vector, an
// index by key and one by type id, subscriptions by key, by type id and for
// every change, and the current operation context.
//
// Thread affinity: no lock; all calls, and the notifications they run, happen
// on one thread (the brain's storage queue thread). Other threads go through
// KeyStorageProxy.
//
// Subscriptions may be added and removed from inside a notification: a
// delivery calls the subscribers that were subscribed when it reached their
// group (key, type id, all changes) and that are still subscribed when their
// turn comes; a subscription made during a delivery is first called at the
// next change.

#include <map>
#include <set>

#include "storage/IKeyStorage.h"

namespace Storage {

class KeyStorage final : public IKeyStorage {
 public:
  static std::shared_ptr<KeyStorage> Create();

  KeyStorage() = default;
  KeyStorage(const KeyStorage&) = delete;
  KeyStorage& operator=(const KeyStorage&) = delete;

  ContextScope MakeContextScope(std::shared_ptr<OperationInfo> info) override;
  std::shared_ptr<OperationInfo> GetContext() override { return _context; }
  bool SetContext(std::shared_ptr<OperationInfo> info) override;
  void ResetContext() override { _context.reset(); }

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

  size_t GetCount() override { return _items.size(); }
  bool IsEmpty() override { return _items.empty(); }
  void Clear() override;
  void DeleteAllValues() override;
  void ForEachValue(ForEachCallback callback) override;
  void ForEachValueOfType(const std::wstring& typeId, ForEachCallback callback) override;

  // Handle given out for an empty callback; names no subscription.
  static constexpr NotifyHandle kInvalidHandle = ~NotifyHandle{0};

 private:
  using CallbackPtr = std::shared_ptr<const NotifyCallback>;
  struct Item {
    std::wstring key;
    std::shared_ptr<ValueBase> value;
  };
  struct NamedSlot {
    CallbackPtr callback;  // empty: the slot is free
    std::wstring name;     // key or type id
  };
  using SubscriberMap = std::map<std::wstring, std::vector<size_t>, std::less<>>;
  // Callbacks of one group (slot position and callback), taken before any of
  // them runs; the usual one or two need no allocation.
  class Snapshot {
   public:
    void Add(size_t position, const CallbackPtr& callback) {
      if (count_ < kInline) {
        inline_[count_++] = {position, callback};
      } else {
        more_.emplace_back(position, callback);
      }
    }
    template <class Fn>
    void ForEach(Fn&& fn) const {
      for (size_t i = 0; i < count_; ++i) fn(inline_[i].first, inline_[i].second);
      for (const auto& [position, callback] : more_) fn(position, callback);
    }

   private:
    static constexpr size_t kInline = 4;
    std::pair<size_t, CallbackPtr> inline_[kInline];
    size_t count_ = 0;
    std::vector<std::pair<size_t, CallbackPtr>> more_;
  };

  // Puts one value (empty removes the key); returns the old value.
  std::shared_ptr<ValueBase> Put(const std::wstring& key, const std::shared_ptr<ValueBase>& value);
  void Append(const std::wstring& key, const std::shared_ptr<ValueBase>& value);
  void RemoveAt(size_t position);
  void RebuildIndexes();

  void Deliver(const std::vector<NotifyStruct>& changes);
  void CallNamed(const std::vector<NamedSlot>& slots, const SubscriberMap& subscribers, const std::wstring& name,
                 const std::vector<NotifyStruct>& list);

  static NotifyHandle SubscribeNamed(std::vector<NamedSlot>& slots, SubscriberMap& subscribers,
                                     const std::wstring& name, NotifyCallback callback, NotifyHandle kind);
  static bool UnsubscribeNamed(std::vector<NamedSlot>& slots, SubscriberMap& subscribers, size_t position);

  std::vector<Item> _items;
  std::map<std::wstring, size_t, std::less<>> _keyIndex;
  std::map<std::wstring, std::set<size_t>, std::less<>> _typeIndex;
  std::vector<NamedSlot> _keySubscriptions;
  SubscriberMap _keySubscribers;
  std::vector<NamedSlot> _typeSubscriptions;
  SubscriberMap _typeSubscribers;
  std::vector<CallbackPtr> _allSubscriptions;
  std::shared_ptr<OperationInfo> _context;
};

}  // namespace Storage
