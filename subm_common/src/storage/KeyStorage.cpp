/*
 * Keeps the values in one dense vector and two indexes, by key and by type id, that hold positions
 * into it. SetValue, SetValues and LoadValue all store through Put, which keeps the vector and
 * both indexes in step. The first two turn what Put returns into change records and hand them to
 * Deliver, which calls key subscribers, then type subscribers, then those of every change, before
 * the storing call returns. Subscriptions sit in slot vectors whose positions make up the handles,
 * so an occupied slot never moves.
 */
#include "storage/KeyStorage.h"

#include <algorithm>

namespace Storage {
namespace {

// The kind fills the low two bits of a handle: a key subscription in slot 5 gets 5 * 4 + 3 = 23,
// and Unsubscribe gets back 23 >> 2 = 5 and 23 & 3 = 3.
constexpr NotifyHandle kKindAll = 0;
constexpr NotifyHandle kKindType = 1;
constexpr NotifyHandle kKindKey = 3;

// The result is a reference, so the empty case needs a static string that outlives the call.
const std::wstring& TypeOf(const std::shared_ptr<ValueBase>& value) {
  static const std::wstring kNone;
  return value ? value->GetTypeId() : kNone;
}

}  // namespace

std::shared_ptr<KeyStorage> KeyStorage::Create() { return std::make_shared<KeyStorage>(); }

// ---- context ----

ContextScope KeyStorage::MakeContextScope(std::shared_ptr<OperationInfo> info) {
  // A nested scope gets false here and owns nothing, so its end leaves the outer context in force.
  const bool owns = KeyStorage::SetContext(std::move(info));
  return ContextScope(this, owns);
}

bool KeyStorage::SetContext(std::shared_ptr<OperationInfo> info) {
  if (_context || !info) return false;
  _context = std::move(info);
  return true;
}

// ---- reading ----

std::shared_ptr<ValueBase> KeyStorage::GetValue(const std::wstring& key) {
  auto it = _keyIndex.find(key);
  // An index entry that is out of step with the vector reads as no value, never as the value of
  // another key.
  if (it == _keyIndex.end() || it->second >= _items.size()) return nullptr;
  const Item& item = _items[it->second];
  return item.key == key ? item.value : nullptr;
}

bool KeyStorage::GetValuesByType(std::vector<std::shared_ptr<ValueBase>>& out, const std::wstring& typeId) {
  auto it = _typeIndex.find(typeId);
  // Put may leave an emptied set behind, so a type id that is found can still have no values.
  if (it == _typeIndex.end() || it->second.empty()) return false;
  for (size_t position : it->second) {
    if (position < _items.size()) out.push_back(_items[position].value);
  }
  return !out.empty();
}

void KeyStorage::ForEachValue(ForEachCallback callback) {
  if (!callback) return;
  // By index, with copies: the callback may change the store.
  for (size_t i = 0; i < _items.size(); ++i) {
    // The size is read again on each round, so items that the callback appends are visited too.
    const std::wstring key = _items[i].key;
    std::shared_ptr<const ValueBase> value = _items[i].value;
    if (!callback(key, std::move(value))) return;
  }
}

void KeyStorage::ForEachValueOfType(const std::wstring& typeId, ForEachCallback callback) {
  if (!callback) return;
  auto it = _typeIndex.find(typeId);
  if (it == _typeIndex.end()) return;
  // The positions are copied because a callback that stores or removes values may change this set
  // or erase it, which would break a walk over the set itself.
  const std::vector<size_t> positions(it->second.begin(), it->second.end());
  for (size_t position : positions) {
    // Since the copy was made, the position may have vanished or may hold a value of another type.
    if (position >= _items.size() || TypeOf(_items[position].value) != typeId) continue;
    const std::wstring key = _items[position].key;
    std::shared_ptr<const ValueBase> value = _items[position].value;
    if (!callback(key, std::move(value))) return;
  }
}

// ---- changing ----

void KeyStorage::Append(const std::wstring& key, const std::shared_ptr<ValueBase>& value) {
  // The value must not be empty, since its type id is read below; Put checks that. The position is
  // taken before the push, so it is that of the new item.
  const size_t position = _items.size();
  _items.push_back(Item{key, value});
  _keyIndex[key] = position;
  _typeIndex[value->GetTypeId()].insert(position);
}

// Announces nothing itself. An empty result for an empty value means that nothing changed, and
// SetValue and SetValues rely on that to stay silent.
std::shared_ptr<ValueBase> KeyStorage::Put(const std::wstring& key, const std::shared_ptr<ValueBase>& value) {
  auto it = _keyIndex.find(key);
  if (it != _keyIndex.end() && it->second >= _items.size()) {
    // A stale index entry: drop it and treat the key as new.
    _keyIndex.erase(it);
    it = _keyIndex.end();
  } else if (it != _keyIndex.end() && _items[it->second].key != key) {
    // The vector is the authority: when the index leads to an item with another key, both indexes
    // are built anew from it. The old iterator is invalid after that, hence the second lookup.
    RebuildIndexes();
    it = _keyIndex.find(key);
  }
  if (it == _keyIndex.end()) {
    if (value) Append(key, value);
    return nullptr;
  }

  const size_t position = it->second;
  std::shared_ptr<ValueBase> old = _items[position].value;
  if (!value) {
    RemoveAt(position);
    return old;
  }
  // A replaced value keeps its position, so the key index needs no change, and the type index
  // needs one only when the type id differs.
  const std::wstring& oldType = TypeOf(old);
  if (value->GetTypeId() != oldType) {
    auto typeIt = _typeIndex.find(oldType);
    // An emptied set may stay; it counts as no values of that type.
    if (typeIt != _typeIndex.end()) typeIt->second.erase(position);
    _typeIndex[value->GetTypeId()].insert(position);
  }
  _items[position].value = value;
  return old;
}

// The position must be that of an existing item. With items A, B, C, D, removing position 1 moves
// D there: the key index then gives 1 for D, and 3 becomes 1 in the set of D's type.
void KeyStorage::RemoveAt(size_t position) {
  const size_t last = _items.size() - 1;
  // The index entries go first, because the move below overwrites the key and the value they are
  // looked up by.
  _keyIndex.erase(_items[position].key);
  auto typeIt = _typeIndex.find(TypeOf(_items[position].value));
  if (typeIt != _typeIndex.end()) {
    typeIt->second.erase(position);
    if (typeIt->second.empty()) _typeIndex.erase(typeIt);
  }
  if (position < last) {
    // The last item takes the removed one's place: no gap, no shifting.
    _items[position] = std::move(_items[last]);
    _keyIndex[_items[position].key] = position;
    // When both items share a type, their set still held the last position above, so it was not
    // erased as empty.
    auto& moved = _typeIndex[TypeOf(_items[position].value)];
    moved.erase(last);
    moved.insert(position);
  }
  _items.pop_back();
}

void KeyStorage::RebuildIndexes() {
  _keyIndex.clear();
  _typeIndex.clear();
  for (size_t i = 0; i < _items.size(); ++i) {
    _keyIndex.emplace(_items[i].key, i);  // the first occurrence wins
    _typeIndex[TypeOf(_items[i].value)].insert(i);
  }
}

void KeyStorage::SetValue(const std::wstring& key, std::shared_ptr<ValueBase> value,
                          std::shared_ptr<OperationInfo> info) {
  // The value is stored before anyone is told, so a subscriber that reads the key gets the new
  // value.
  std::shared_ptr<ValueBase> old = Put(key, value);
  if (!value && !old) return;

  std::vector<NotifyStruct> changes(1);
  NotifyStruct& change = changes.front();
  // One of the two is not empty here, because the return above covers the case where both are.
  change.TypeId = value ? value->GetTypeId() : old->GetTypeId();
  change.Key = key;
  change.OldValue = std::move(old);
  change.NewValue = std::move(value);

  // A context already in force wins over the given info.
  ContextScope scope = KeyStorage::MakeContextScope(std::move(info));
  // The scope lasts until Deliver has returned, so changes that subscribers make from their
  // callbacks carry this same info.
  change.OperationInfo = _context;
  Deliver(changes);
}

void KeyStorage::SetValues(KeyValuePairs values, std::shared_ptr<OperationInfo> info) {
  // The scope opens before the loop because each record copies the context.
  ContextScope scope = KeyStorage::MakeContextScope(std::move(info));
  std::vector<NotifyStruct> changes;
  for (auto& [key, value] : values) {
    // A key given twice yields two records: for k=A, then k=B, the second has A as its old value.
    // Subscribers are told after the loop, when the store already holds B.
    std::shared_ptr<ValueBase> old = Put(key, value);
    if (!value && !old) continue;
    NotifyStruct change;
    change.TypeId = value ? value->GetTypeId() : old->GetTypeId();
    change.Key = key;
    change.OldValue = std::move(old);
    change.NewValue = value;
    change.OperationInfo = _context;
    changes.push_back(std::move(change));
  }
  if (!changes.empty()) Deliver(changes);
}

void KeyStorage::LoadValue(const std::wstring& key, std::shared_ptr<ValueBase> value) {
  // Loading never removes a key.
  if (!value) return;
  Put(key, value);
}

void KeyStorage::DeleteAllValues() {
  if (_items.empty()) return;
  // The info goes straight into the records, so a context in force does not replace it.
  auto info = MakeSystemOperationInfo(L"KeyStorage::DeleteAllValues");
  std::vector<NotifyStruct> changes;
  changes.reserve(_items.size());
  // The records form a list of their own, because callbacks may change the items during the
  // delivery.
  for (const Item& item : _items) {
    NotifyStruct change;
    change.TypeId = TypeOf(item.value);
    change.Key = item.key;
    change.OldValue = item.value;
    change.OperationInfo = info;
    changes.push_back(std::move(change));
  }
  // Subscribers still find the values while they are told of the removal.
  Deliver(changes);
  _items.clear();
  _keyIndex.clear();
  _typeIndex.clear();
}

void KeyStorage::Clear() {
  // The context is not touched: a scope that is still open ends it as usual.
  _items.clear();
  _keyIndex.clear();
  _typeIndex.clear();
  _keySubscriptions.clear();
  _keySubscribers.clear();
  _typeSubscriptions.clear();
  _typeSubscribers.clear();
  _allSubscriptions.clear();
}

// ---- notification ----

void KeyStorage::CallNamed(const std::vector<NamedSlot>& slots, const SubscriberMap& subscribers,
                           const std::wstring& name, const std::vector<NotifyStruct>& list) {
  auto it = subscribers.find(name);
  if (it == subscribers.end()) return;
  // The snapshot shares ownership of the callbacks, so one that unsubscribes itself is not
  // destroyed while it runs, and changes to the subscriber lists do not disturb the loop.
  Snapshot callbacks;
  for (size_t position : it->second) {
    if (position < slots.size() && slots[position].callback) callbacks.Add(position, slots[position].callback);
  }
  // The pointers are compared, not just tested, because a freed slot may already hold a new
  // subscriber, which must wait for the next change.
  callbacks.ForEach([&](size_t position, const CallbackPtr& callback) {
    // Skips a subscriber removed by an earlier callback of this delivery.
    if (position < slots.size() && slots[position].callback == callback) (*callback)(list);
  });
}

// For changes a and c of type T and b of type U, the key subscribers get lists of one, those of T
// get a and c, those of U get b, and the rest get all three. An exception from a callback ends the
// delivery and leaves through the storing call, with the values already stored.
void KeyStorage::Deliver(const std::vector<NotifyStruct>& changes) {
  // 1. Key subscribers, one entry at a time.
  if (changes.size() == 1) {
    CallNamed(_keySubscriptions, _keySubscribers, changes.front().Key, changes);
  } else if (!_keySubscribers.empty()) {
    for (const NotifyStruct& change : changes) {
      if (_keySubscribers.find(change.Key) == _keySubscribers.end()) continue;
      const std::vector<NotifyStruct> single{change};
      CallNamed(_keySubscriptions, _keySubscribers, change.Key, single);
    }
  }

  // 2. Type subscribers: each type id once, in ascending order.
  if (changes.size() == 1) {
    CallNamed(_typeSubscriptions, _typeSubscribers, changes.front().TypeId, changes);
  } else if (!_typeSubscribers.empty()) {
    std::vector<std::wstring> typeIds;
    for (const NotifyStruct& change : changes) typeIds.push_back(change.TypeId);
    std::sort(typeIds.begin(), typeIds.end());
    typeIds.erase(std::unique(typeIds.begin(), typeIds.end()), typeIds.end());
    for (const std::wstring& typeId : typeIds) {
      if (_typeSubscribers.find(typeId) == _typeSubscribers.end()) continue;
      // With a single type id the whole list belongs to it, so no filtered copy is needed.
      if (typeIds.size() == 1) {
        CallNamed(_typeSubscriptions, _typeSubscribers, typeId, changes);
        continue;
      }
      std::vector<NotifyStruct> ofType;
      for (const NotifyStruct& change : changes) {
        if (change.TypeId == typeId) ofType.push_back(change);
      }
      CallNamed(_typeSubscriptions, _typeSubscribers, typeId, ofType);
    }
  }

  // 3. Subscribers of every change, in slot order, with the whole list.
  if (_allSubscriptions.empty()) return;
  Snapshot callbacks;
  for (size_t i = 0; i < _allSubscriptions.size(); ++i) {
    if (_allSubscriptions[i]) callbacks.Add(i, _allSubscriptions[i]);
  }
  callbacks.ForEach([&](size_t position, const CallbackPtr& callback) {
    if (position < _allSubscriptions.size() && _allSubscriptions[position] == callback) (*callback)(changes);
  });
}

// ---- subscriptions ----

NotifyHandle KeyStorage::SubscribeNamed(std::vector<NamedSlot>& slots, SubscriberMap& subscribers,
                                        const std::wstring& name, NotifyCallback callback, NotifyHandle kind) {
  // The lowest free slot is taken, and the vector grows only when there is none: with slot 1 of
  // three free, a type subscription gets the handle 1 * 4 + 1 = 5.
  if (!callback) return kInvalidHandle;
  size_t position = 0;
  while (position < slots.size() && slots[position].callback) ++position;
  if (position == slots.size()) slots.emplace_back();
  slots[position].callback = std::make_shared<const NotifyCallback>(std::move(callback));
  slots[position].name = name;
  // Subscribers of one name are called in the order of this list, not in slot order.
  subscribers[name].push_back(position);
  return static_cast<NotifyHandle>(position) * 4 + kind;
}

NotifyHandle KeyStorage::SubscribeKey(const std::wstring& key, NotifyCallback callback) {
  return SubscribeNamed(_keySubscriptions, _keySubscribers, key, std::move(callback), kKindKey);
}

NotifyHandle KeyStorage::SubscribeType(const std::wstring& typeId, NotifyCallback callback) {
  return SubscribeNamed(_typeSubscriptions, _typeSubscribers, typeId, std::move(callback), kKindType);
}

NotifyHandle KeyStorage::SubscribeAll(NotifyCallback callback) {
  if (!callback) return kInvalidHandle;
  size_t position = 0;
  while (position < _allSubscriptions.size() && _allSubscriptions[position]) ++position;
  if (position == _allSubscriptions.size()) _allSubscriptions.emplace_back();
  _allSubscriptions[position] = std::make_shared<const NotifyCallback>(std::move(callback));
  return static_cast<NotifyHandle>(position) * 4 + kKindAll;
}

// The slot is freed but not erased, since erasing would shift later slots and break their handles.
// A freed slot can be given out again under the same number, so a handle is spent once this
// succeeds.
bool KeyStorage::UnsubscribeNamed(std::vector<NamedSlot>& slots, SubscriberMap& subscribers, size_t position) {
  if (position >= slots.size() || !slots[position].callback) return false;
  slots[position].callback.reset();
  const std::wstring name = std::move(slots[position].name);
  slots[position].name.clear();
  auto it = subscribers.find(name);
  if (it == subscribers.end()) return false;
  std::vector<size_t>& positions = it->second;
  auto found = std::find(positions.begin(), positions.end(), position);
  if (found == positions.end()) return false;
  // No name stays in the map without subscribers, so Deliver can skip a change by a lookup of its
  // name alone.
  if (positions.size() == 1) {
    subscribers.erase(it);
  } else {
    // The last subscriber takes the removed one's place.
    *found = positions.back();
    positions.pop_back();
  }
  return true;
}

bool KeyStorage::Unsubscribe(NotifyHandle handle) {
  if (handle == kInvalidHandle) return false;
  const size_t position = static_cast<size_t>(handle >> 2);
  switch (handle & 3) {
    case kKindAll:
      if (position >= _allSubscriptions.size() || !_allSubscriptions[position]) return false;
      // Only free slots at the end are dropped; one in the middle stays, so that the later handles
      // keep their positions.
      _allSubscriptions[position].reset();
      while (!_allSubscriptions.empty() && !_allSubscriptions.back()) _allSubscriptions.pop_back();
      return true;
    case kKindType:
      return UnsubscribeNamed(_typeSubscriptions, _typeSubscribers, position);
    default:  // kinds 2 and 3: key
      return UnsubscribeNamed(_keySubscriptions, _keySubscribers, position);
  }
}

}  // namespace Storage
