// The emulator's six stored records read from arbitrary JSON, as an edited
// storage file reaches them: the first byte picks the record type, the rest
// is the record's "value". A value that reads is written again, and what is
// written must read again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/TextConv.h"
#include "storage/StorageValue.h"

namespace {

const char* const kTypes[] = {"EmuConfig",      "EmuNetConfig", "EmuAudioConfig",
                              "EmuUserConfig",  "EmuWorkState", "EmuButtonPressAlgorithm"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const char* type = kTypes[data[0] % (sizeof(kTypes) / sizeof(kTypes[0]))];
  const std::string text = std::string("{\"type\":\"") + type + "\",\"key\":\"k\",\"value\":" +
                           std::string(reinterpret_cast<const char*>(data + 1), size - 1) + "}";
  std::shared_ptr<Storage::ValueBase> value = Storage::ReadValueFromText(text);
  if (!value) return 0;
  if (value->GetTypeId() != cmn::Utf8ToWide(type)) std::abort();
  const std::string written = Storage::WriteValueToText(*value);
  if (!written.empty() && !Storage::ReadValueFromText(written)) std::abort();
  return 0;
}
