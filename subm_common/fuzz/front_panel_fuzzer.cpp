// Arbitrary bytes as a KV514 front-panel board sends them: cut into frames
// by the front-panel frame parser with the KV514 tables (every frame within
// the parser's buffer, a data frame as long as its command says, an
// acknowledgement two bytes), and handed as received packets to the
// front-panel controller of a running emulator brain on its own thread, as
// the link's receive event does. The brain plays a KV514 switched on toward
// a port where nobody listens, so the controller's answers are dropped.
// The first byte of the input cuts it into packets of 1 to 256 bytes; 2049
// zero bytes after each input end whatever frame it left open, so that
// every input starts with the parser waiting for a start byte.
// Whatever a frame stores must leave the records readable.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FuzzEmuBrain.h"
#include "kv5xx/emu/core/Brain.h"
#include "kv5xx/emu/core/BrainTypes.h"
#include "kv5xx/emu/core/EmuConfig.h"
#include "kv5xx/emu/core/EmuNetConfig.h"
#include "kv5xx/emu/core/EmuStorageKeys.h"
#include "kv5xx/emu/core/EmuWorkState.h"
#include "kv5xx/emu/core/Kv514MessageController.h"
#include "sockets/Packet.h"
#include "storage/TypedValue.h"
#include "subm_devavivov/FrontPanelMessages.h"
#include "subm_devavivov/FrontPanelProtoParser.h"

namespace {

fuzz::FuzzEmuBrain& Brain() {
  // The button-press emulator of console mode switches the panel on.
  static fuzz::FuzzEmuBrain* brain = new fuzz::FuzzEmuBrain("front_panel_fuzzer", [](fuzz::FuzzEmuBrain& made) {
    made.Change<Kv5xx::EmuNetConfig>(Kv5xx::EmuNetConfigKey(), [](Kv5xx::EmuNetConfig& net) {
      net.DeviceFPIpAddr = L"127.0.0.1";
      net.DeviceFPPort = 1;  // nobody listens there
    });
    made.Change<Kv5xx::EmuConfig>(Kv5xx::EmuConfigKey(), [](Kv5xx::EmuConfig& config) {
      config.DeviceType = Vastrel::Core::DeviceType::KV514;
    });
  });
  return *brain;
}

// The packet handled on the brain thread, as event 33 would be.
void Deliver(fuzz::FuzzEmuBrain& brain, const uint8_t* data, size_t size) {
  auto packet = std::make_shared<Network::Packet>(size);
  packet->Append(data, size);
  brain.Run([&] {
    brain.Controller<Kv5xx::Kv514MessageController>(Kv5xx::ControllerId::Kv514MessageController)
        .OnFrontPanelPacket(packet);
    Storage::IKeyStorage& storage = *brain.Get().GetStorage();
    if (!Storage::GetValue<Kv5xx::EmuWorkState>(storage, Kv5xx::EmuWorkStateKey())) std::abort();
    if (!Storage::GetValue<Kv5xx::EmuConfig>(storage, Kv5xx::EmuConfigKey())) std::abort();
  });
}

// The parser alone: every frame it gives keeps the frame rules.
void CheckFrames(const uint8_t* data, size_t size) {
  DevAvivov::FrontPanelProtoParser parser;
  DevAvivov::FillKv514Tables(parser);
  uint8_t frame[DevAvivov::FrontPanelProtoParser::kBufferSize];
  for (size_t i = 0; i < size; ++i) {
    uint64_t length = 0;
    ErrInfo failure("front_panel_fuzzer", __FILE__, __LINE__);
    const bool ready = parser.Parse(data[i], frame, &length, &failure);
    if (!failure.IsOk()) {
      failure.SetChecked();
      if (ready || parser.GetState() != DevAvivov::FrontPanelProtoParser::WaitStart) std::abort();
      continue;
    }
    if (parser.GetLength() > DevAvivov::FrontPanelProtoParser::kBufferSize) std::abort();
    if (!ready) continue;
    if (length < 2 || length > DevAvivov::FrontPanelProtoParser::kBufferSize) std::abort();
    if (frame[0] == DevAvivov::kFrameAck) {
      if (length != 2 || parser.ackCommands.count(frame[1]) == 0) std::abort();
    } else {
      if (frame[0] != DevAvivov::kFrameData || parser.dataCommands.count(frame[1]) == 0) std::abort();
      const uint64_t body = length - 2;
      if (frame[1] == DevAvivov::kCmdScreen) {
        if (body != 5 + uint64_t(frame[5]) * (frame[6] / 8)) std::abort();
      } else if (body != parser.dataCommands.at(frame[1])) {
        std::abort();
      }
    }
    if (parser.GetState() != DevAvivov::FrontPanelProtoParser::WaitStart) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = size_t(data[0]) + 1;
  ++data;
  --size;
  CheckFrames(data, size);
  fuzz::FuzzEmuBrain& brain = Brain();
  for (size_t offset = 0; offset < size; offset += piece) {
    Deliver(brain, data + offset, std::min(piece, size - offset));
  }
  static const std::vector<uint8_t> flush(DevAvivov::FrontPanelProtoParser::kBufferSize + 1, 0);
  Deliver(brain, flush.data(), flush.size());
  return 0;
}
