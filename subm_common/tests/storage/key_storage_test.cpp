/*
 * Pins down how the key/value store behaves when it is used directly on one thread: storing,
 * replacing, removing, enumerating, and announcing changes to subscribers. A change is delivered
 * inside the call that makes it, so a test subscribes callbacks, changes the store and reads the
 * call log straight afterwards. Much of the checking concerns order: which subscribers are called
 * first, what a nested change does, and how removals reorder items. The other shared state is the
 * operation context, which replaces the operation info given with a single call while it is in
 * force.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/KeyStorage.h"
#include "test_records.h"

namespace {

using namespace TestRecords;
using Storage::NotifyStruct;

// Records every call of the callbacks made with Track, in call order.
struct CallLog {
  struct Call {
    std::wstring who;
    // A copy of the announced list, so it can still be examined after the delivery has ended.
    std::vector<NotifyStruct> list;
  };
  std::vector<Call> calls;

  // The callback keeps a plain pointer to this log and its own copy of the name. The log must
  // therefore stay in place for as long as the callback can be called.
  Storage::NotifyCallback Track(const std::wstring& who) {
    return [this, who](const std::vector<NotifyStruct>& list) { calls.push_back({who, list}); };
  }
  std::vector<std::wstring> Order() const {
    std::vector<std::wstring> order;
    for (const Call& call : calls) order.push_back(call.who);
    return order;
  }
};

// Gives the keys in the store's own enumeration order, which the removal test relies on. Returning
// true asks for the next item.
std::vector<std::wstring> Keys(Storage::IKeyStorage& store) {
  std::vector<std::wstring> keys;
  store.ForEachValue([&](const std::wstring& key, std::shared_ptr<const Storage::ValueBase>) {
    keys.push_back(key);
    return true;
  });
  return keys;
}

// Every test starts with a new store and an empty log; the handle numbers expected below start
// from 0 for that reason.
class KeyStorageTest : public ::testing::Test {
 protected:
  std::shared_ptr<Storage::KeyStorage> store_ = Storage::KeyStorage::Create();
  CallLog log_;
};

TEST_F(KeyStorageTest, SetGetDeleteAndCount) {
  EXPECT_TRUE(store_->IsEmpty());
  auto a = MakePoint(1, 1);
  store_->SetValue(L"a", a, nullptr);
  store_->SetValue(L"b", MakeLabel(L"b"), nullptr);
  EXPECT_EQ(store_->GetCount(), 2u);
  // The store gives back the very object that was put in, and the next line shows that keys are
  // case-sensitive.
  EXPECT_EQ(store_->GetValue(L"a"), a);
  EXPECT_EQ(store_->GetValue(L"A"), nullptr);
  // A null value is the way to remove a key.
  store_->SetValue(L"a", nullptr, nullptr);
  EXPECT_EQ(store_->GetValue(L"a"), nullptr);
  EXPECT_EQ(store_->GetCount(), 1u);
  EXPECT_FALSE(store_->IsEmpty());
}

TEST_F(KeyStorageTest, EmptyValueForMissingKeyAnnouncesNothing) {
  store_->SubscribeAll(log_.Track(L"all"));
  store_->SubscribeKey(L"x", log_.Track(L"key"));
  store_->SetValue(L"x", nullptr, nullptr);
  EXPECT_TRUE(log_.calls.empty());
  // The list form follows the same rule: when nothing really changes, subscribers are not called,
  // not even with an empty list.
  store_->SetValues({{L"x", nullptr}, {L"y", nullptr}}, nullptr);
  store_->SetValues({}, nullptr);
  EXPECT_TRUE(log_.calls.empty());
}

TEST_F(KeyStorageTest, RemovalAnnouncesOldType) {
  auto old = MakeLabel(L"old");
  store_->SetValue(L"k", old, nullptr);
  store_->SubscribeKey(L"k", log_.Track(L"key"));
  // A removal has no new value to take a type from, so the change carries the type id of the old
  // one.
  store_->SetValue(L"k", nullptr, nullptr);
  ASSERT_EQ(log_.calls.size(), 1u);
  ASSERT_EQ(log_.calls[0].list.size(), 1u);
  const NotifyStruct& change = log_.calls[0].list[0];
  EXPECT_EQ(change.TypeId, L"TestLabel");
  EXPECT_EQ(change.Key, L"k");
  EXPECT_EQ(change.OldValue, old);
  EXPECT_EQ(change.NewValue, nullptr);
}

TEST_F(KeyStorageTest, SameObjectAgainIsAnnounced) {
  auto value = MakePoint(1, 2);
  store_->SetValue(L"k", value, nullptr);
  store_->SubscribeAll(log_.Track(L"all"));
  // The store does not compare old and new: storing the same pointer again is a full change with
  // equal OldValue and NewValue. A subscriber that cares has to compare them itself.
  store_->SetValue(L"k", value, nullptr);
  ASSERT_EQ(log_.calls.size(), 1u);
  EXPECT_EQ(log_.calls[0].list[0].OldValue, value);
  EXPECT_EQ(log_.calls[0].list[0].NewValue, value);
}

TEST_F(KeyStorageTest, ReplacingByAnotherTypeMovesTypeIndex) {
  store_->SetValue(L"k", MakePoint(1, 1), nullptr);
  store_->SubscribeType(L"TestPoint", log_.Track(L"point"));
  store_->SubscribeType(L"TestLabel", log_.Track(L"label"));
  // Only subscribers of the new type hear of the replacement. Someone watching TestPoint is not
  // told that its value is gone, although the type index has already dropped it.
  store_->SetValue(L"k", MakeLabel(L"now a label"), nullptr);
  EXPECT_EQ(log_.Order(), (std::vector<std::wstring>{L"label"}));
  std::vector<std::shared_ptr<Storage::ValueBase>> values;
  EXPECT_FALSE(store_->GetValuesByType(values, L"TestPoint"));
  EXPECT_TRUE(store_->GetValuesByType(values, L"TestLabel"));
  EXPECT_EQ(values.size(), 1u);
}

TEST_F(KeyStorageTest, RemovingFromTheMiddleMovesTheLastItem) {
  for (const wchar_t* key : {L"a", L"b", L"c", L"d"}) store_->SetValue(key, MakePoint(0, 0), nullptr);
  // The last item, d, fills the gap left by b, so a, b, c, d becomes a, d, c. Enumeration
  // therefore follows insertion order only until something is removed.
  store_->SetValue(L"b", nullptr, nullptr);
  EXPECT_EQ(Keys(*store_), (std::vector<std::wstring>{L"a", L"d", L"c"}));
  // The indexes follow the move.
  EXPECT_NE(store_->GetValue(L"d"), nullptr);
  // Removing d from its new place leaves a, c; an index still pointing to its former place at the
  // end would hit the wrong item.
  store_->SetValue(L"d", nullptr, nullptr);
  EXPECT_EQ(Keys(*store_), (std::vector<std::wstring>{L"a", L"c"}));
  std::vector<std::shared_ptr<Storage::ValueBase>> values;
  EXPECT_TRUE(store_->GetValuesByType(values, L"TestPoint"));
  EXPECT_EQ(values.size(), 2u);
}

TEST_F(KeyStorageTest, EnumerationStopsWhenAsked) {
  for (const wchar_t* key : {L"a", L"b", L"c"}) store_->SetValue(key, MakePoint(0, 0), nullptr);
  store_->SetValue(L"l", MakeLabel(L"l"), nullptr);
  int visited = 0;
  // The visitor returns true for the first item and false for the second, which ends the walk
  // after two of the four values.
  store_->ForEachValue([&](const std::wstring&, std::shared_ptr<const Storage::ValueBase>) { return ++visited < 2; });
  EXPECT_EQ(visited, 2);

  std::vector<std::wstring> points;
  store_->ForEachValueOfType(L"TestPoint", [&](const std::wstring& key, std::shared_ptr<const Storage::ValueBase>) {
    points.push_back(key);
    return true;
  });
  EXPECT_EQ(points, (std::vector<std::wstring>{L"a", L"b", L"c"}));

  // Results are appended to what the caller passes in: the entry already there stays at index 0
  // and the label is found at index 1.
  Storage::KeyValuePairs pairs{{L"pre", nullptr}};
  EXPECT_TRUE(store_->GetKeyValuesByType(pairs, L"TestLabel"));
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[1].first, L"l");
  Storage::KeyValuePairs none;
  EXPECT_FALSE(store_->GetKeyValuesByType(none, L"NoType"));

  // The return value tells whether this type was found, not whether the vector holds anything; it
  // is false here with one element already inside.
  std::vector<std::shared_ptr<Storage::ValueBase>> values{MakePoint(9, 9)};
  EXPECT_FALSE(store_->GetValuesByType(values, L"NoType"));
}

TEST_F(KeyStorageTest, ContextInForceWinsAndStays) {
  auto context = Storage::MakeSystemOperationInfo(L"Context");
  auto given = Storage::MakeSystemOperationInfo(L"Given");
  store_->SubscribeAll(log_.Track(L"all"));
  {
    // The scope puts the context in force and owns it, so leaving the block takes it away again.
    Storage::ContextScope scope = store_->MakeContextScope(context);
    EXPECT_TRUE(scope.Owns());
    // A context in force is not replaced; the second one is refused.
    EXPECT_FALSE(store_->SetContext(given));
    store_->SetValue(L"k", MakePoint(1, 1), given);
    EXPECT_EQ(store_->GetContext(), context);
  }
  EXPECT_EQ(store_->GetContext(), nullptr);
  // Info given with a single call counts for that call alone: the store with null that follows is
  // announced without any info.
  store_->SetValue(L"k", MakePoint(2, 2), given);
  store_->SetValue(L"k", MakePoint(3, 3), nullptr);
  ASSERT_EQ(log_.calls.size(), 3u);
  EXPECT_EQ(log_.calls[0].list[0].OperationInfo, context);
  EXPECT_EQ(log_.calls[1].list[0].OperationInfo, given);
  EXPECT_EQ(log_.calls[2].list[0].OperationInfo, nullptr);
  EXPECT_EQ(store_->GetContext(), nullptr);
  EXPECT_FALSE(store_->SetContext(nullptr));
}

TEST_F(KeyStorageTest, DeliveryOrderKeyThenTypeThenAll) {
  store_->SubscribeAll(log_.Track(L"all1"));
  store_->SubscribeType(L"TestPoint", log_.Track(L"typePoint"));
  store_->SubscribeKey(L"p1", log_.Track(L"key_p1_first"));
  store_->SubscribeKey(L"p1", log_.Track(L"key_p1_second"));
  store_->SubscribeAll(log_.Track(L"all2"));
  // Subscribers of the key come first, then those of the type, then those of all changes, and
  // within each group the order of subscribing counts. Thus all1 was subscribed first but is
  // called fourth.
  store_->SetValue(L"p1", MakePoint(1, 1), nullptr);
  EXPECT_EQ(log_.Order(),
            (std::vector<std::wstring>{L"key_p1_first", L"key_p1_second", L"typePoint", L"all1", L"all2"}));
}

TEST_F(KeyStorageTest, SetValuesOfTwoTypes) {
  store_->SubscribeKey(L"p1", log_.Track(L"key_p1"));
  store_->SubscribeKey(L"p2", log_.Track(L"key_p2"));
  store_->SubscribeKey(L"l1", log_.Track(L"key_l1"));
  store_->SubscribeType(L"TestPoint", log_.Track(L"typePoint"));
  store_->SubscribeType(L"TestLabel", log_.Track(L"typeLabel"));
  store_->SubscribeAll(log_.Track(L"all"));
  auto info = Storage::MakeOperationInfo();
  store_->SetValues({{L"p1", MakePoint(1, 1)}, {L"l1", MakeLabel(L"l")}, {L"p2", MakePoint(2, 2)}}, info);

  // Key subscribers in list order; type ids in ascending order ("TestLabel"
  // before "TestPoint"); then all changes.
  EXPECT_EQ(log_.Order(),
            (std::vector<std::wstring>{L"key_p1", L"key_l1", L"key_p2", L"typeLabel", L"typePoint", L"all"}));
  // Each key subscriber gets just its own change. A type subscriber gets the changes of its type
  // in one call, in list order, and the subscriber to all gets the three together.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(log_.calls[i].list.size(), 1u);
  EXPECT_EQ(log_.calls[3].list.size(), 1u);
  ASSERT_EQ(log_.calls[4].list.size(), 2u);
  EXPECT_EQ(log_.calls[4].list[0].Key, L"p1");
  EXPECT_EQ(log_.calls[4].list[1].Key, L"p2");
  ASSERT_EQ(log_.calls[5].list.size(), 3u);
  for (const NotifyStruct& change : log_.calls[5].list) EXPECT_EQ(change.OperationInfo, info);
  // All puts happened before the first notification.
  EXPECT_EQ(store_->GetCount(), 3u);
}

TEST_F(KeyStorageTest, KeyTwiceInOneSetValues) {
  store_->SubscribeKey(L"k", log_.Track(L"key"));
  store_->SubscribeType(L"TestPoint", log_.Track(L"type"));
  auto first = MakePoint(1, 1);
  auto second = MakePoint(2, 2);
  // The two entries are not merged. They make two changes in a row, and the second one has the
  // first value as its OldValue.
  store_->SetValues({{L"k", first}, {L"k", second}}, nullptr);
  EXPECT_EQ(log_.Order(), (std::vector<std::wstring>{L"key", L"key", L"type"}));
  ASSERT_EQ(log_.calls[2].list.size(), 2u);  // one type id: the whole list
  EXPECT_EQ(log_.calls[2].list[1].OldValue, first);
  EXPECT_EQ(log_.calls[2].list[1].NewValue, second);
}

TEST_F(KeyStorageTest, StoreMadeInsideNotificationIsDeliveredFirst) {
  store_->SubscribeKey(L"a", [this](const std::vector<NotifyStruct>&) {
    log_.calls.push_back({L"key_a", {}});
    // The nested store is applied and announced completely before this call returns. The
    // subscriber to all therefore hears of b before a, although a was changed first.
    store_->SetValue(L"b", MakeLabel(L"from a"), nullptr);
    log_.calls.push_back({L"key_a_end", {}});
  });
  store_->SubscribeKey(L"b", log_.Track(L"key_b"));
  store_->SubscribeAll([this](const std::vector<NotifyStruct>& list) {
    log_.calls.push_back({L"all_" + list[0].Key, list});
    // The store already holds the value that is being announced.
    EXPECT_NE(store_->GetValue(list[0].Key), nullptr);
  });
  store_->SetValue(L"a", MakePoint(1, 1), nullptr);
  EXPECT_EQ(log_.Order(), (std::vector<std::wstring>{L"key_a", L"key_b", L"all_b", L"key_a_end", L"all_a"}));
}

TEST_F(KeyStorageTest, SubscriptionChangesDuringDelivery) {
  Storage::NotifyHandle second = 0;
  // The handle is captured by reference because it is not known yet; it is filled in below, before
  // the first change can call this.
  store_->SubscribeKey(L"k", [&](const std::vector<NotifyStruct>&) {
    log_.calls.push_back({L"first", {}});
    EXPECT_TRUE(store_->Unsubscribe(second));       // removed before its turn: not called
    store_->SubscribeKey(L"k", log_.Track(L"late"));  // first called at the next change
  });
  second = store_->SubscribeKey(L"k", log_.Track(L"second"));
  store_->SetValue(L"k", MakePoint(1, 1), nullptr);
  EXPECT_EQ(log_.Order(), (std::vector<std::wstring>{L"first"}));
}

TEST_F(KeyStorageTest, UnsubscribeItselfDuringDelivery) {
  Storage::NotifyHandle self = 0;
  int calls = 0;
  self = store_->SubscribeAll([&](const std::vector<NotifyStruct>&) {
    ++calls;
    EXPECT_TRUE(store_->Unsubscribe(self));
  });
  // Stands behind the subscriber that removes itself and must not be skipped by that removal: it
  // is called for both changes, the other one once.
  store_->SubscribeAll(log_.Track(L"after"));
  store_->SetValue(L"k", MakePoint(1, 1), nullptr);
  store_->SetValue(L"k", MakePoint(2, 2), nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(log_.calls.size(), 2u);
}

TEST_F(KeyStorageTest, HandleNumbers) {
  // The expected handles follow 4 * slot + kind, with kind 0 for all, 1 for a type and 3 for a
  // key, and each kind counts its own slots. The second key subscription is thus 4 * 1 + 3 = 7 and
  // the second one for all is 4 * 1 + 0 = 4.
  EXPECT_EQ(store_->SubscribeAll(log_.Track(L"a")), 0u);
  EXPECT_EQ(store_->SubscribeType(L"T", log_.Track(L"t")), 1u);
  const Storage::NotifyHandle key = store_->SubscribeKey(L"k", log_.Track(L"k"));
  EXPECT_EQ(key, 3u);
  EXPECT_EQ(store_->SubscribeKey(L"k2", log_.Track(L"k2")), 7u);
  EXPECT_EQ(store_->SubscribeAll(log_.Track(L"a2")), 4u);
  EXPECT_TRUE(store_->Unsubscribe(key));
  EXPECT_FALSE(store_->Unsubscribe(key));
  // The number just given back now belongs to another subscription, so a handle must not be used
  // again once it has been unsubscribed.
  EXPECT_EQ(store_->SubscribeKey(L"other", log_.Track(L"k3")), 3u);  // slot reused
  // Slot 100 was not handed out for any of the three kinds; such handles are refused with false.
  EXPECT_FALSE(store_->Unsubscribe(4 * 100 + 3));
  EXPECT_FALSE(store_->Unsubscribe(4 * 100 + 1));
  EXPECT_FALSE(store_->Unsubscribe(4 * 100));
  EXPECT_EQ(store_->SubscribeAll(Storage::NotifyCallback()), Storage::KeyStorage::kInvalidHandle);
  EXPECT_FALSE(store_->Unsubscribe(Storage::KeyStorage::kInvalidHandle));
}

TEST_F(KeyStorageTest, UnsubscribeReordersRemainingKeySubscribers) {
  const auto first = store_->SubscribeKey(L"k", log_.Track(L"1"));
  store_->SubscribeKey(L"k", log_.Track(L"2"));
  store_->SubscribeKey(L"k", log_.Track(L"3"));
  // The last subscriber moves into the freed place, turning 1, 2, 3 into 3, 2. The order of
  // subscribing is not kept once one of a key's subscribers has left.
  EXPECT_TRUE(store_->Unsubscribe(first));
  store_->SetValue(L"k", MakePoint(1, 1), nullptr);
  EXPECT_EQ(log_.Order(), (std::vector<std::wstring>{L"3", L"2"}));
}

TEST_F(KeyStorageTest, DeleteAllValues) {
  store_->SubscribeAll(log_.Track(L"empty"));
  store_->DeleteAllValues();
  EXPECT_TRUE(log_.calls.empty());

  for (const wchar_t* key : {L"a", L"b", L"c"}) store_->SetValue(key, MakePoint(0, 0), nullptr);
  log_.calls.clear();
  size_t countInside = 0;
  // The count is read during the delivery and is still 3: here the removal is announced before the
  // values go, whereas SetValue applies its change first.
  store_->SubscribeAll([&](const std::vector<NotifyStruct>&) { countInside = store_->GetCount(); });
  store_->DeleteAllValues();
  EXPECT_EQ(countInside, 3u);
  EXPECT_EQ(store_->GetCount(), 0u);
  // Three removals arrive as one call with three changes, and these share a single operation info
  // made by the store itself.
  ASSERT_EQ(log_.calls.size(), 1u);
  const auto& list = log_.calls[0].list;
  ASSERT_EQ(list.size(), 3u);
  for (const NotifyStruct& change : list) {
    ASSERT_NE(change.OperationInfo, nullptr);
    EXPECT_EQ(change.OperationInfo, list[0].OperationInfo);
    EXPECT_EQ(change.OperationInfo->Operation, L"KeyStorage::DeleteAllValues");
    EXPECT_EQ(change.OperationInfo->Initiator, L"System");
    EXPECT_EQ(change.NewValue, nullptr);
  }
  // Subscriptions stay.
  store_->SetValue(L"a", MakePoint(0, 0), nullptr);
  EXPECT_EQ(log_.calls.size(), 2u);
}

TEST_F(KeyStorageTest, LoadValueIsSilent) {
  store_->SubscribeAll(log_.Track(L"all"));
  auto loaded = MakePoint(5, 5);
  // Puts a value in without telling subscribers. Null leaves the key alone here, whereas SetValue
  // would remove it; the later SetValue reports the loaded object as the old value.
  store_->LoadValue(L"k", loaded);
  store_->LoadValue(L"k", nullptr);  // ignored
  EXPECT_TRUE(log_.calls.empty());
  EXPECT_EQ(store_->GetValue(L"k"), loaded);
  store_->SetValue(L"k", MakePoint(6, 6), nullptr);
  ASSERT_EQ(log_.calls.size(), 1u);
  EXPECT_EQ(log_.calls[0].list[0].OldValue, loaded);
}

TEST_F(KeyStorageTest, ClearDropsSubscriptions) {
  store_->SubscribeAll(log_.Track(L"all"));
  store_->SubscribeKey(L"k", log_.Track(L"key"));
  store_->SetValue(L"k", MakePoint(1, 1), nullptr);
  log_.calls.clear();
  // Unlike DeleteAllValues, this drops the subscriptions together with the values and announces
  // nothing.
  store_->Clear();
  EXPECT_TRUE(store_->IsEmpty());
  store_->SetValue(L"k", MakePoint(1, 1), nullptr);
  EXPECT_TRUE(log_.calls.empty());
}

TEST_F(KeyStorageTest, ExceptionFromCallbackLeavesChangeAndResetsContext) {
  store_->SubscribeKey(L"k", [](const std::vector<NotifyStruct>&) { throw std::runtime_error("subscriber"); });
  store_->SubscribeAll(log_.Track(L"all"));
  // The exception passes through SetValue to the caller after the change was applied. The value
  // stays, the remaining subscribers are not called, and no context is left behind that would
  // colour later changes.
  EXPECT_THROW(store_->SetValue(L"k", MakePoint(1, 1), Storage::MakeOperationInfo()), std::runtime_error);
  EXPECT_NE(store_->GetValue(L"k"), nullptr);
  EXPECT_EQ(store_->GetContext(), nullptr);
  EXPECT_TRUE(log_.calls.empty());
}

}  // namespace
