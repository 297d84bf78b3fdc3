// Key storage and brain event bus: the cost of a store that one subscriber
// hears (against an insert into a plain map), and of an event's round trip
// through the brain thread.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "brain/BaseBrain.h"
#include "json/JsonValue.h"
#include "storage/KeyStorage.h"
#include "storage/TypedValue.h"

namespace BenchRecords {
struct Counter {
  int64_t n = 0;
  void ToJson(JSON::Value& json) const { json.Item(L"n").SetInt64(n); }
  bool FromJson(const JSON::Value& json) {
    n = json.GetInt64Or(L"n", 0);
    return true;
  }
};
inline constexpr wchar_t CounterTypeId[] = L"BenchCounter";
STORAGE_VALUE_TYPE(Counter, &CounterTypeId);
}  // namespace BenchRecords

namespace {

using CounterValue = Storage::TypedValue<BenchRecords::Counter>;

std::vector<std::wstring> MakeKeys(size_t count) {
  std::vector<std::wstring> keys;
  for (size_t i = 0; i < count; ++i) keys.push_back(L"EmuConfig" + std::to_wstring(i));
  return keys;
}

// SetValue replacing the value of one of 64 keys, with one subscriber of the
// given kind (0 key, 1 type, 2 all changes).
void BM_StoreWithOneSubscriber(benchmark::State& state) {
  auto store = Storage::KeyStorage::Create();
  const auto keys = MakeKeys(64);
  for (const auto& key : keys) store->SetValue(key, std::make_shared<CounterValue>(), nullptr);
  int64_t heard = 0;
  auto callback = [&heard](const std::vector<Storage::NotifyStruct>& list) { heard += static_cast<int64_t>(list.size()); };
  switch (state.range(0)) {
    case 0:
      for (const auto& key : keys) store->SubscribeKey(key, callback);
      break;
    case 1:
      store->SubscribeType(L"BenchCounter", callback);
      break;
    default:
      store->SubscribeAll(callback);
      break;
  }
  auto value = std::make_shared<CounterValue>();
  auto info = Storage::MakeSystemOperationInfo(L"Bench::Store");
  size_t i = 0;
  for (auto _ : state) {
    store->SetValue(keys[i++ & 63], value, info);
  }
  benchmark::DoNotOptimize(heard);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(0) == 0 ? "key subscriber" : state.range(0) == 1 ? "type subscriber" : "all subscriber");
}
BENCHMARK(BM_StoreWithOneSubscriber)->Arg(0)->Arg(1)->Arg(2);

// The same replacement in a plain ordered map of shared values.
void BM_PlainMapInsert(benchmark::State& state) {
  std::map<std::wstring, std::shared_ptr<Storage::ValueBase>> map;
  const auto keys = MakeKeys(64);
  for (const auto& key : keys) map[key] = std::make_shared<CounterValue>();
  std::shared_ptr<Storage::ValueBase> value = std::make_shared<CounterValue>();
  size_t i = 0;
  for (auto _ : state) {
    map.insert_or_assign(keys[i++ & 63], value);
  }
  benchmark::DoNotOptimize(map);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainMapInsert);

class BenchBrain : public Core::BaseBrain {
 public:
  BenchBrain() : BaseBrain(Params()) {}

 private:
  static Core::BaseBrainParams Params() {
    Core::BaseBrainParams params;
    params.NoTickEvents = true;
    return params;
  }
};

// An event sent from this thread: delivered to its handler on the brain
// thread, and back.
void BM_BrainEventRoundTrip(benchmark::State& state) {
  BenchBrain brain;
  if (!brain.Init().IsOk()) {
    state.SkipWithError("Init failed");
    return;
  }
  int64_t handled = 0;
  brain.Subscribe(32, [&handled](const Sync::Event&) { ++handled; });
  brain.Start();
  auto event = std::make_shared<Sync::Event>(32);
  for (auto _ : state) {
    brain.SendEvent(event);
  }
  brain.Stop();
  brain.Deinit();
  benchmark::DoNotOptimize(handled);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BrainEventRoundTrip)->UseRealTime();

// A store through the proxy from this thread (a brain-thread round trip).
void BM_ProxyStoreRoundTrip(benchmark::State& state) {
  BenchBrain brain;
  if (!brain.Init().IsOk()) {
    state.SkipWithError("Init failed");
    return;
  }
  brain.Start();
  auto proxy = brain.GetStorageProxy();
  auto value = std::make_shared<CounterValue>();
  for (auto _ : state) {
    proxy->SetValue(L"EmuConfig0", value, nullptr);
  }
  brain.Stop();
  brain.Deinit();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProxyStoreRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
