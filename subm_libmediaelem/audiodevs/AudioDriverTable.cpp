#include "audiodevs/AudioDriverTable.h"

#include <array>
#include <mutex>

#include "audiodevs/IAudioDevice.h"

namespace media {

namespace {

constexpr size_t kDriverCount = size_t(AudioDriverType::Internet) + 1;

// Made on first use, so registrations from static initialisers of any
// translation unit find it; never destroyed, so hooks may be read during
// static destruction.
struct Table {
  std::mutex mutex;
  std::array<AudioDriverHooks, kDriverCount> drivers;
  AmbrelinkHooks ambrelink;
};

Table& GetTable() {
  static Table* const table = new Table();
  return *table;
}

}  // namespace

AudioDriverHooks AudioDriverTable::Get(AudioDriverType driver) {
  if (size_t(driver) >= kDriverCount) return {};
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  return table.drivers[size_t(driver)];
}

AudioDriverHooks AudioDriverTable::Set(AudioDriverType driver, AudioDriverHooks hooks) {
  if (size_t(driver) >= kDriverCount) return {};
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  std::swap(table.drivers[size_t(driver)], hooks);
  return hooks;
}

AmbrelinkHooks AudioDriverTable::GetAmbrelink() {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  return table.ambrelink;
}

AmbrelinkHooks AudioDriverTable::SetAmbrelink(AmbrelinkHooks hooks) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  std::swap(table.ambrelink, hooks);
  return hooks;
}

}  // namespace media
