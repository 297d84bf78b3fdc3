// Storage files: one crash-safe batch of one record (marker on, main file,
// marker off, copy; each a new file flushed and renamed, folders flushed)
// against a bare write and flush of the same bytes, and the load of a folder
// of 1000 records.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "core/TextConv.h"
#include "fs/FileHelpers.h"
#include "fs/Paths.h"
#include "json/JsonValue.h"
#include "storage/KeyStorage.h"
#include "storage/KeyStorageFiler.h"
#include "storage/TypedValue.h"

namespace BenchFiles {
struct Config {
  int64_t n = 0;
  std::wstring name = L"A configuration record of typical size";
  void ToJson(JSON::Value& json) const {
    json.Item(L"n").SetInt64(n);
    json.Item(L"name").SetString(name);
  }
  bool FromJson(const JSON::Value& json) {
    n = json.GetInt64Or(L"n", 0);
    name = json.Get<std::wstring>(L"name", std::wstring());
    return true;
  }
};
inline constexpr wchar_t ConfigTypeId[] = L"BenchConfig";
STORAGE_VALUE_TYPE(Config, &ConfigTypeId);
}  // namespace BenchFiles

STORAGE_REGISTER_VALUE_TYPE(BenchFiles::Config);

namespace Storage {
// Reaches the filer's batch writer and folder loader without its thread.
struct KeyStorageFilerTestAccess {
  static void WriteBatch(KeyStorageFiler& filer, const std::wstring& folder, const std::vector<std::wstring>& keys,
                         int64_t n) {
    KeyStorageFiler::WriteQueue batch;
    auto shared = std::make_shared<const std::wstring>(folder);
    for (const std::wstring& key : keys) {
      auto value = std::make_shared<TypedValue<BenchFiles::Config>>();
      value->n = n;
      batch[KeyStorageFiler::WriteQueueKey{shared, L"BenchConfig", key}] = value;
    }
    filer._WriteQueue(batch);
  }
  static bool Load(KeyStorageFiler& filer, const std::wstring& folder, const std::shared_ptr<IKeyStorage>& storage) {
    return filer._LoadFolder(folder, storage);
  }
};
}  // namespace Storage

namespace {

using Access = Storage::KeyStorageFilerTestAccess;

std::wstring MakeFolder() {
  char pattern[] = "/tmp/bench_storage_files_XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return std::wstring();
  std::wstring folder = cmn::Utf8ToWide(std::string(pattern));
  ::mkdir((std::string(pattern) + "/copy").c_str(), 0755);
  return fs::WithTrailingSeparator(std::move(folder));
}

void RemoveFolder(const std::wstring& folder) {
  const std::string command = "rm -rf '" + cmn::WideToUtf8(folder) + "'";
  if (std::system(command.c_str()) != 0) return;
}

// One record changed, written as one batch.
void BM_BatchOfOneRecord(benchmark::State& state) {
  const std::wstring folder = MakeFolder();
  Storage::KeyStorageFiler filer;
  const std::vector<std::wstring> keys = {L"EmuConfig0"};
  int64_t n = 0;
  for (auto _ : state) Access::WriteBatch(filer, folder, keys, ++n);
  RemoveFolder(folder);
}
BENCHMARK(BM_BatchOfOneRecord)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same record text written in place and flushed, without any safety.
void BM_BareWriteAndFlush(benchmark::State& state) {
  const std::wstring folder = MakeFolder();
  const std::wstring path = folder + L"bare.json";
  BenchFiles::Config record;
  Storage::TypedValue<BenchFiles::Config> value(record);
  const std::wstring key = L"EmuConfig0";
  const std::string text = Storage::WriteValueToText(value, &key);
  for (auto _ : state) {
    ErrInfo result = fs::WriteToFile(path, text.data(), text.size(), true, true);
    result.SetChecked();
  }
  RemoveFolder(folder);
}
BENCHMARK(BM_BareWriteAndFlush)->Unit(benchmark::kMillisecond)->UseRealTime();

// Loading a folder of 1000 records into an empty storage.
void BM_Load1000Records(benchmark::State& state) {
  const std::wstring folder = MakeFolder();
  Storage::KeyStorageFiler filer;
  std::vector<std::wstring> keys;
  for (int i = 0; i < 1000; ++i) keys.push_back(L"EmuConfig" + std::to_wstring(i));
  Access::WriteBatch(filer, folder, keys, 1);
  for (auto _ : state) {
    auto storage = Storage::KeyStorage::Create();
    if (!Access::Load(filer, folder, storage) || storage->GetCount() != 1000) state.SkipWithError("load failed");
  }
  RemoveFolder(folder);
}
BENCHMARK(BM_Load1000Records)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
