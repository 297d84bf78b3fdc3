// Feeds arbitrary files to the MPEG audio stream parser. The first byte
// picks the open mode (0 to 2) and where the seeks go; the rest is the file.
// After the open, frames are read, the parser seeks to the middle, the end
// and past it, and reads again.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "MemoryReader.h"
#include "media/files/Mpeg1AudioStreamParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t control = data[0];
  fuzz::MemoryReader reader(data + 1, size - 1);
  auto parser = media::Mpeg1AudioStreamParser::Create(&reader, 0, size - 1);
  if (!parser->Open(control % 3)) return 0;
  for (int i = 0; i < 8 && parser->ReadFrame(); ++i) {
  }
  const uint64_t total = parser->GetTotalSamples();
  const uint64_t targets[] = {total / 2, total / (1 + (control >> 2)), total, total + 1152 * 3, 0};
  for (uint64_t target : targets) {
    parser->Seek(target);
    for (int i = 0; i < 3 && parser->ReadFrame(); ++i) {
    }
  }
  (void)parser->GetPrerollSamples();
  return 0;
}
