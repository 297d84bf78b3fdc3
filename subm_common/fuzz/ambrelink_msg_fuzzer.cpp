// Runs arbitrary JSON through every message type of the Ambrelink control
// protocol: the input is parsed as JSON text; the value goes through the
// factory's Create and Deserialize of each type (its own "msg" ignored), and
// through CreateFromJson as the connection does. A message that reads well
// must write again, and what it writes must read back.
#include <cstdint>
#include <memory>
#include <string>

#include "core/TextConv.h"
#include "json/JsonParser.h"
#include "json/transport/JsonMsgAsioDriver.h"

namespace {

void Exercise(Network::JsonMsg& message) {
  JSON::Value written;
  ErrInfo out = message.Serialize(written);
  if (!out.IsOk()) __builtin_trap();
  std::unique_ptr<Network::JsonMsg> again(Network::AsioDriverJsonMsgFactory::GetInstance().Create(message.type));
  if (!again) __builtin_trap();
  ErrInfo back = again->Deserialize(written);
  if (!back.IsOk()) __builtin_trap();
  (void)written.ToText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  JSON::Value value;
  if (!JSON::ParseUtf8(std::string(reinterpret_cast<const char*>(data), size), value)) return 0;
  Network::AsioDriverJsonMsgFactory& factory = Network::AsioDriverJsonMsgFactory::GetInstance();
  for (const std::wstring& name : Network::AsioDriverJsonMsgFactory::GetTypeNames()) {
    std::unique_ptr<Network::JsonMsg> message(factory.Create(name));
    if (!message) __builtin_trap();
    ERRINFO(read);
    try {
      read = message->Deserialize(value);
    } catch (...) {
      __builtin_trap();  // readers report failures, they never throw
    }
    if (read.IsOk()) Exercise(*message);
    read.SetChecked();
  }
  // The transport's own types ("ping", "ack", ...) come first; only the
  // protocol's are checked further.
  std::unique_ptr<Network::JsonMsg> received(Network::JsonMsg::CreateFromJson(value, &factory, nullptr));
  if (received && std::unique_ptr<Network::JsonMsg>(factory.Create(received->type))) Exercise(*received);
  return 0;
}
