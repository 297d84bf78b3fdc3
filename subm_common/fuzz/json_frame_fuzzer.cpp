// Feeds arbitrary bytes to the JSON frame reader of the TCP transport, in
// deliveries whose sizes come from the input, with text and attachment
// limits chosen by the input too. Text frames go through the message stream
// parser as on a connection; every parsed value must write without failing
// and every binary payload must have the length its header gave.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "json/transport/JsonMsgStreamParser.h"

namespace {

class Sink : public Network::IJsonFrameSink {
 public:
  Sink(size_t maxText, size_t maxAtt) : parser_(nullptr, maxText, maxAtt) {}
  TextResult OnMsgPartReceived(const uint8_t* data, size_t count) override {
    TextResult r;
    ERRINFO(err);
    JSON::Value* value = nullptr;
    std::vector<uint8_t> attachment;
    r.consumed = parser_.ConsumeUtf8Stream(data, count, err, value, attachment);
    err.SetChecked();
    if (r.consumed == 0 || r.consumed > count) __builtin_trap();
    if (parser_.HasFatalError()) {
      r.stop = true;
      return r;
    }
    if (value != nullptr) {
      r.completed = true;
      (void)value->ToText();
    }
    return r;
  }
  void OnBinaryPayload(std::unique_ptr<Network::Packet> payload) override {
    if (!payload || payload->Size() == 0 || payload->Size() > 65535) __builtin_trap();
  }

 private:
  Network::JsonMsgStreamParser parser_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t maxText = data[0] == 0 ? Network::kDefaultMaxJsonFrameText : size_t{data[0]} * 4;
  const size_t maxAtt = data[1] == 0 ? Network::kDefaultMaxJsonAttachment : size_t{data[1]} * 4;
  const unsigned chunkSeed = data[2];
  data += 3;
  size -= 3;
  Sink sink(maxText, maxAtt);
  Network::JsonFrameReader reader;
  size_t pos = 0;
  unsigned round = 0;
  while (pos < size) {
    size_t chunk = 1 + ((chunkSeed * 31 + round * 17) % 29);
    ++round;
    if (chunk > size - pos) chunk = size - pos;
    // Each delivery in its own buffer, so that holding on to consumed bytes
    // shows up under AddressSanitizer.
    std::unique_ptr<uint8_t[]> delivery(new uint8_t[chunk]);
    std::memcpy(delivery.get(), data + pos, chunk);
    pos += chunk;
    if (!reader.Feed(delivery.get(), chunk, sink)) break;
  }
  return 0;
}
