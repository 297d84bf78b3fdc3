// Arbitrary bytes as frames a server sends to the emulated panel: cut by
// the transport's message stream parser (text, zero byte, "att" attachment),
// built by the message set's factory from their type name, and handed to
// the server link controller of a running emulator brain on its own thread,
// as the server client does. The brain is made once and switched on with no
// server addresses, so its client connects nowhere.
// Whatever a message stores must leave the records readable.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FuzzEmuBrain.h"
#include "json/transport/JsonMsg.h"
#include "json/transport/JsonMsgStreamParser.h"
#include "kv5xx/emu/core/Brain.h"
#include "kv5xx/emu/core/BrainTypes.h"
#include "kv5xx/emu/core/EmuNetConfig.h"
#include "kv5xx/emu/core/EmuStorageKeys.h"
#include "kv5xx/emu/core/EmuWorkState.h"
#include "kv5xx/emu/core/ServerMessageController.h"
#include "sockets/SockAddr.h"
#include "storage/TypedValue.h"
#include "vastrel_common/json/JsonMsgFactory.h"

namespace {

// Frames of one input; larger texts and attachments are the transport's
// limits' business, which its own fuzzer covers.
constexpr size_t kMaxText = 64 * 1024;
constexpr size_t kMaxAttachment = 128 * 1024;

fuzz::FuzzEmuBrain& Brain() {
  static fuzz::FuzzEmuBrain* brain = [] {
    auto* made = new fuzz::FuzzEmuBrain("server_message_fuzzer", nullptr);
    made->Run([made] {
      made->Change<Kv5xx::EmuWorkState>(Kv5xx::EmuWorkStateKey(), [](Kv5xx::EmuWorkState& state) { state.Started = true; });
    });
    return made;
  }();
  return *brain;
}

// The message handled on the brain thread, as event 2 would be.
void Deliver(fuzz::FuzzEmuBrain& brain, const std::shared_ptr<Network::JsonMsg>& message) {
  brain.Run([&] {
    auto& controller =
        brain.Controller<Kv5xx::ServerMessageController>(Kv5xx::ControllerId::ServerMessageController);
    VtlClient::ServerTcpMessageEvent event;
    event.message = message;
    controller.OnServerMessage(event);
    if (controller.IsHandlingServerMessage()) std::abort();
    if (!Storage::GetValue<Kv5xx::EmuWorkState>(brain.Get().GetStorage(), Kv5xx::EmuWorkStateKey())) std::abort();
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzEmuBrain& brain = Brain();
  Network::JsonMsgStreamParser parser(nullptr, kMaxText, kMaxAttachment);
  Network::SockAddr peer;
  peer.SetFromString(L"127.0.0.1:15351");
  size_t offset = 0;
  while (offset < size && !parser.HasFatalError()) {
    ERRINFO(err);
    JSON::Value* value = nullptr;
    std::vector<uint8_t> attachment;
    const size_t consumed = parser.ConsumeUtf8Stream(data + offset, size - offset, err, value, attachment);
    err.SetChecked();
    if (consumed == 0) break;
    offset += consumed;
    if (value == nullptr) continue;
    std::shared_ptr<Network::JsonMsg> message(
        Network::JsonMsg::CreateFromJson(*value, &Network::Vastrel::JsonMsgFactory::Instance(), &peer));
    if (!message) continue;
    if (!attachment.empty()) message->attachment = std::move(attachment);
    Deliver(brain, message);
  }
  return 0;
}
