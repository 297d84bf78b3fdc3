/*
 * Keeps a process-wide list of named driver factories and at most one current driver, to which the
 * ASIO functions forward their calls. A factory is registered under a name, loadDriver makes a
 * driver from it and puts it in the current slot, ASIOInit prepares that driver, and
 * removeCurrentDriver destroys it. Without a current driver each ASIO function answers
 * kAsioNotPresent. The factory list has its own mutex; the current driver has none and relies on
 * being used from one controlling thread.
 */
#include "audiodevs/asio/AsioHost.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "core/EnumNameTable.h"

namespace media {

namespace {

// Names are unique because Register replaces an existing entry, and the vector keeps the order of
// first registration, which is also the order of the listed names.
struct Registry {
  std::mutex mutex;
  std::vector<std::pair<std::wstring, AsioDriverRegistry::Factory>> drivers;
};

// Made on first use and never freed, so drivers can register or unregister during static
// construction and destruction, whatever the order of the source files.
Registry& GetRegistry() {
  static Registry* const registry = new Registry();
  return *registry;
}

// The current driver: set and read on the host's controlling thread. Never
// destroyed itself, so a host that unloads during static destruction finds it.
std::unique_ptr<IAsioDriver>& Current() {
  static auto* const current = new std::unique_ptr<IAsioDriver>();
  return *current;
}

const cmn::EnumNameTable<int32_t>& SampleTypeNames() {
  static const cmn::EnumNameTable<int32_t> names({
      {kAsioInt16Msb, L"ASIOSTInt16MSB"},     {kAsioInt24Msb, L"ASIOSTInt24MSB"},
      {kAsioInt32Msb, L"ASIOSTInt32MSB"},     {kAsioFloat32Msb, L"ASIOSTFloat32MSB"},
      {kAsioFloat64Msb, L"ASIOSTFloat64MSB"}, {kAsioInt32Msb16, L"ASIOSTInt32MSB16"},
      {kAsioInt32Msb18, L"ASIOSTInt32MSB18"}, {kAsioInt32Msb20, L"ASIOSTInt32MSB20"},
      {kAsioInt32Msb24, L"ASIOSTInt32MSB24"}, {kAsioInt16Lsb, L"ASIOSTInt16LSB"},
      {kAsioInt24Lsb, L"ASIOSTInt24LSB"},     {kAsioInt32Lsb, L"ASIOSTInt32LSB"},
      {kAsioFloat32Lsb, L"ASIOSTFloat32LSB"}, {kAsioFloat64Lsb, L"ASIOSTFloat64LSB"},
      {kAsioInt32Lsb16, L"ASIOSTInt32LSB16"}, {kAsioInt32Lsb18, L"ASIOSTInt32LSB18"},
      {kAsioInt32Lsb20, L"ASIOSTInt32LSB20"}, {kAsioInt32Lsb24, L"ASIOSTInt32LSB24"},
      {kAsioDsdInt8Lsb1, L"ASIOSTDSDInt8LSB1"}, {kAsioDsdInt8Msb1, L"ASIOSTDSDInt8MSB1"},
      {kAsioDsdInt8Ner8, L"ASIOSTDSDInt8NER8"},
  });
  return names;
}

}  // namespace

std::wstring AsioSampleTypeName(int32_t type) { return SampleTypeNames().GetName(type); }

// Gives the storage size of one sample, not its significant bits: the 32-bit types with 16, 18, 20
// or 24 valid bits still take 4 bytes. A block of 64 samples of kAsioInt24Lsb is thus 64 x 3 = 192
// bytes. DSD and unknown types give 0, so check the result before dividing by it.
uint32_t AsioSampleBytes(int32_t type) {
  switch (type) {
    case kAsioInt16Msb:
    case kAsioInt16Lsb:
      return 2;
    case kAsioInt24Msb:
    case kAsioInt24Lsb:
      return 3;
    case kAsioInt32Msb:
    case kAsioFloat32Msb:
    case kAsioInt32Msb16:
    case kAsioInt32Msb18:
    case kAsioInt32Msb20:
    case kAsioInt32Msb24:
    case kAsioInt32Lsb:
    case kAsioFloat32Lsb:
    case kAsioInt32Lsb16:
    case kAsioInt32Lsb18:
    case kAsioInt32Lsb20:
    case kAsioInt32Lsb24:
      return 4;
    case kAsioFloat64Msb:
    case kAsioFloat64Lsb:
      return 8;
    default:
      return 0;
  }
}

void AsioDriverRegistry::Register(const std::wstring& name, Factory factory) {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  for (auto& entry : registry.drivers) {
    if (entry.first == name) {
      // Replaced in place, so the name keeps its position in the list.
      entry.second = std::move(factory);
      return;
    }
  }
  registry.drivers.emplace_back(name, std::move(factory));
}

// An unknown name changes nothing, and a driver already made by the factory stays current.
void AsioDriverRegistry::Unregister(const std::wstring& name) {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto& drivers = registry.drivers;
  drivers.erase(std::remove_if(drivers.begin(), drivers.end(), [&](const auto& entry) { return entry.first == name; }),
                drivers.end());
}

std::vector<std::wstring> AsioDriverRegistry::Names() {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  std::vector<std::wstring> names;
  for (const auto& entry : registry.drivers) names.push_back(entry.first);
  return names;
}

std::unique_ptr<IAsioDriver> AsioDriverRegistry::Create(const std::wstring& name) {
  Factory factory;
  {
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (const auto& entry : registry.drivers)
      if (entry.first == name) factory = entry.second;
  }
  // Called on a copy after the lock is released, because the mutex is not recursive and a factory
  // that used the registry would otherwise deadlock. An unknown name leaves the copy empty and
  // gives null.
  return factory ? factory() : nullptr;
}

// The names are a snapshot: drivers registered or removed later do not show in this list.
AsioDriverList::AsioDriverList() : names_(AsioDriverRegistry::Names()) {}

void AsioDriverList::GetDriverNames(std::vector<AudioDeviceRef>& list, AudioDeviceType direction) const {
  for (const std::wstring& name : names_) {
    std::wstring listed = name;
    // Leaves room for a terminator: if the limit were 32, a name of 40 characters would become 28
    // plus three dots, 31 in all.
    if (listed.size() >= kNameBufferChars) listed = listed.substr(0, kNameBufferChars - 4) + L"...";
    list.push_back(AudioDeviceRef{listed, direction, AudioDriverType::ASIO});
  }
}

bool AsioDrivers::loadDriver(const std::wstring& name) {
  std::unique_ptr<IAsioDriver> driver = AsioDriverRegistry::Create(name);
  // A failed load leaves the previous driver current; a successful one destroys it in the
  // assignment below, after the new one has been made.
  if (!driver) return false;
  Current() = std::move(driver);
  return true;
}

void AsioDrivers::removeCurrentDriver() { Current().reset(); }

// Accepts a null info, in which case the driver gets a null system reference and the caller learns
// only the result code. A driver that fails to initialise stays current.
AsioError ASIOInit(AsioDriverInfo* info) {
  if (!Current()) return kAsioNotPresent;
  if (!Current()->Init(info ? info->sysRef : nullptr)) {
    if (info) Current()->GetErrorMessage(info->errorMessage);
    return kAsioNotPresent;
  }
  if (info) {
    info->driverVersion = Current()->GetDriverVersion();
    Current()->GetDriverName(info->name);
    // Ends the name even if the driver filled the whole buffer.
    info->name[sizeof(info->name) - 1] = 0;
    std::strcpy(info->errorMessage, "No ASIO Driver Error");
  }
  return kAsioOk;
}

// Does not destroy the driver; that is left to removeCurrentDriver or the next successful
// loadDriver.
AsioError ASIOExit() { return Current() ? kAsioOk : kAsioNotPresent; }
AsioError ASIOStart() { return Current() ? Current()->Start() : kAsioNotPresent; }
AsioError ASIOStop() { return Current() ? Current()->Stop() : kAsioNotPresent; }

AsioError ASIOGetChannels(int32_t* inputs, int32_t* outputs) {
  if (!Current()) {
    // Zeroed so that a caller that ignores the result sees no channels.
    if (inputs) *inputs = 0;
    if (outputs) *outputs = 0;
    return kAsioNotPresent;
  }
  return Current()->GetChannels(inputs, outputs);
}

// Unlike ASIOGetChannels, this leaves the outputs unwritten when there is no driver, as do the
// buffer size, sample rate and channel info queries, so read them only after checking the result.
AsioError ASIOGetLatencies(int32_t* input, int32_t* output) {
  return Current() ? Current()->GetLatencies(input, output) : kAsioNotPresent;
}

AsioError ASIOGetBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred, int32_t* granularity) {
  return Current() ? Current()->GetBufferSize(minimum, maximum, preferred, granularity) : kAsioNotPresent;
}

AsioError ASIOGetSampleRate(double* rate) { return Current() ? Current()->GetSampleRate(rate) : kAsioNotPresent; }
AsioError ASIOSetSampleRate(double rate) { return Current() ? Current()->SetSampleRate(rate) : kAsioNotPresent; }

AsioError ASIOGetChannelInfo(AsioChannelInfo* info) {
  return Current() ? Current()->GetChannelInfo(info) : kAsioNotPresent;
}

AsioError ASIOCreateBuffers(AsioBufferInfo* infos, int32_t count, int32_t bufferSize, const AsioCallbacks* callbacks) {
  return Current() ? Current()->CreateBuffers(infos, count, bufferSize, callbacks) : kAsioNotPresent;
}

AsioError ASIODisposeBuffers() { return Current() ? Current()->DisposeBuffers() : kAsioNotPresent; }
// In ASIO a driver also answers kAsioNotPresent when it does not support this call, so the code
// alone does not tell whether a driver is loaded.
AsioError ASIOOutputReady() { return Current() ? Current()->OutputReady() : kAsioNotPresent; }

}  // namespace media
