// The writer of the crash test: loads the storage folder given as its
// argument, says "ready" on its standard output, and then writes one round
// of records after the other until it is killed. Every round sets all keys to
// the round's number in one change, and adds or removes the toggle key.

#include <unistd.h>

#include <string>

#include "crash_keys.h"
#include "filer_test_support.h"
#include "storage/KeyStorage.h"
#include "storage/KeyStorageFiler.h"

STORAGE_REGISTER_VALUE_TYPE(FilerTest::Num);

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::wstring folder = cmn::Utf8ToWide(std::string(argv[1]));
  const std::wstring other = folder + L"/none";
  auto storage = Storage::KeyStorage::Create();
  Storage::KeyStorageFiler filer;
  const int64_t index = filer.AddStorage(storage, folder.c_str(), other.c_str(), other.c_str(), storage);
  if (index < 0) return 3;
  if (!filer.LoadStorage(index)) return 4;

  int64_t round = 0;
  if (auto first = Storage::GetValue<FilerTest::Num>(*storage, FilerTest::CrashKeys().front())) round = first->round;
  if (::write(1, "ready\n", 6) != 6) return 5;

  for (;;) {
    ++round;
    Storage::KeyValuePairs values;
    for (const std::wstring& key : FilerTest::CrashKeys()) {
      // Sizes change from round to round, so a torn file could not pass
      // for a whole one.
      values.emplace_back(key, FilerTest::MakeNum(round, key, std::wstring(static_cast<size_t>(round % 37) * 11 + 1, L'r')));
    }
    values.emplace_back(FilerTest::kToggleKey,
                        round % 2 == 0 ? FilerTest::MakeNum(round, FilerTest::kToggleKey) : nullptr);
    storage->SetValues(std::move(values), nullptr);
    filer.WaitForWrites();
  }
}
