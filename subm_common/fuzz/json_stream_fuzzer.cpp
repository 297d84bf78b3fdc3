// Feeds arbitrary bytes to the JSON stream parser in deliveries whose sizes
// come from the input, with a small frame limit chosen by the input too.
// Every document returned must write without failing.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "json/JsonStreamParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t maxFrame = data[0] == 0 ? JSON::kDefaultMaxFrameSize : data[0];
  const unsigned chunkSeed = data[1];
  data += 2;
  size -= 2;

  std::unique_ptr<JSON::IStreamParser> parser(JSON::IStreamParser::Create(nullptr, maxFrame));
  if (!parser) return 0;
  size_t pos = 0;
  unsigned round = 0;
  while (pos < size) {
    size_t chunk = 1 + ((chunkSeed * 31 + round * 17) % 23);
    ++round;
    if (chunk > size - pos) chunk = size - pos;
    // Each delivery in its own buffer, freed after use, so that a parser
    // holding on to consumed bytes shows up under AddressSanitizer.
    std::unique_ptr<char[]> delivery(new char[chunk]);
    std::memcpy(delivery.get(), data + pos, chunk);
    pos += chunk;
    parser->SetUtf8Stream(delivery.get(), chunk);
    for (;;) {
      ERRINFO(err);
      JSON::Value* value = parser->GetNextValue(err);
      err.SetChecked();
      if (!value) break;
      (void)value->ToText();
    }
  }
  return 0;
}
