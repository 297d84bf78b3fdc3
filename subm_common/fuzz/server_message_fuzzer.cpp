// Arbitrary bytes as frames a server sends to the emulated panel: cut by
// the transport's message stream parser (text, zero byte, "att" attachment),
// built by the message set's factory from their type name, and handed to
// the server link controller of a running emulator brain on its own thread,
// as the server client does. The brain is made once and switched on with no
// server addresses, so its client connects nowhere.
// Whatever a message stores must leave the records readable.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/TextConv.h"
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

class TestBrain {
 public:
  TestBrain() {
    std::string folder = (std::filesystem::temp_directory_path() / "server_message_fuzzer.XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    brain_ = std::make_unique<Kv5xx::Brain>(Kv5xx::BrainMode::Console, cmn::Utf8ToWide(folder));
    if (!brain_->Init().IsOk()) std::abort();
    auto net = Storage::CloneValue<Kv5xx::EmuNetConfig>(
        Storage::GetValue<Kv5xx::EmuNetConfig>(brain_->GetStorage(), Kv5xx::EmuNetConfigKey()));
    if (!net) std::abort();
    net->Record().ServerAIpAddrMain.clear();
    net->Record().ServerBIpAddrMain.clear();
    net->Record().ServerAIpAddrReserve.clear();
    net->Record().ServerBIpAddrReserve.clear();
    Storage::StoreValue(brain_->GetStorage(), Kv5xx::EmuNetConfigKey(), net,
                        Storage::MakeSystemOperationInfo(L"server_message_fuzzer"));
    if (!brain_->Start().IsOk()) std::abort();
    const bool switchedOn = brain_->DoVoidFuncSync([&] {
      auto state = Storage::CloneValue<Kv5xx::EmuWorkState>(
          Storage::GetValue<Kv5xx::EmuWorkState>(brain_->GetStorage(), Kv5xx::EmuWorkStateKey()));
      if (!state) std::abort();
      state->Record().Started = true;
      Storage::StoreValue(brain_->GetStorage(), Kv5xx::EmuWorkStateKey(), state,
                          Storage::MakeSystemOperationInfo(L"server_message_fuzzer"));
    });
    if (!switchedOn) std::abort();
  }

  // The message handled on the brain thread, as event 2 would be.
  void Deliver(const std::shared_ptr<Network::JsonMsg>& message) {
    const bool ran = brain_->DoVoidFuncSync([&] {
      auto* controller = brain_->GetController<Kv5xx::ServerMessageController>(
          static_cast<int32_t>(Kv5xx::ControllerId::ServerMessageController));
      if (controller == nullptr) std::abort();
      VtlClient::ServerTcpMessageEvent event;
      event.message = message;
      controller->OnServerMessage(event);
      if (controller->IsHandlingServerMessage()) std::abort();
      if (!Storage::GetValue<Kv5xx::EmuWorkState>(brain_->GetStorage(), Kv5xx::EmuWorkStateKey())) std::abort();
    });
    if (!ran) std::abort();
  }

 private:
  std::unique_ptr<Kv5xx::Brain> brain_;
};

TestBrain& Brain() {
  // Never destroyed: libFuzzer leaves through exit, while the brain's
  // threads may still run.
  static TestBrain* brain = new TestBrain();
  return *brain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TestBrain& brain = Brain();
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
    brain.Deliver(message);
  }
  return 0;
}
