/*
 * Translates between front-panel frames and the emulator's events and records. Received bytes
 * arrive as posted events, pass one by one through the parser, and each complete data frame is
 * acknowledged and dispatched by its command. Handlers that store a record do not answer the board
 * themselves: the storage notifies this controller's own subscriptions, and those compare old with
 * new and send the frame. Since the notification comes inside the store, such frames still join
 * the batch of the packet being handled. The link itself follows the Started field of the work
 * state.
 */
#include "kv5xx/emu/core/Kv514MessageController.h"

#include <cstring>

#include "core/FormatW.h"
#include "core/IDebugLog.h"
#include "diag/Environment.h"
#include "kv5xx/emu/core/EmuConfig.h"
#include "kv5xx/emu/core/EmuNetConfig.h"
#include "kv5xx/emu/core/EmuStorageKeys.h"
#include "kv5xx/emu/core/EmuWorkState.h"
#include "kv5xx/emu/core/FrontPanelEvents.h"
#include "kv5xx/emu/core/RecordUpdate.h"
#include "storage/TypedValue.h"
#include "subm_devavivov/FrontPanelTCPClient.h"

namespace Kv5xx {

namespace {

using namespace DevAvivov;

// Four one-byte states, bit n from body byte n.
uint64_t FourStates(const uint8_t* frame) {
  // Body bytes 1, 0, 1, 1 give 1 + 4 + 8 = 13. OnEmuConfigChanged splits the same bits back into
  // bytes.
  return uint64_t(frame[2]) | uint64_t(frame[3]) << 1 | uint64_t(frame[4]) << 2 | uint64_t(frame[5]) << 3;
}

// The whole length of a received data frame of `command` as the KV514
// tables size it; 0 for a command without a fixed length.
uint64_t FixedFrameLength(uint8_t command) {
  // The lengths include the start byte and the command, so four state bytes make 6 and an
  // eight-byte channel makes 10. Screen frames vary with their region and get their minimum in
  // HandleFrame.
  switch (command) {
    case kCmdIdentity:
      return 3;
    case kCmdDectServer:
    case kCmdGpi:
    case kCmdGpo:
      return 6;
    case kCmdTappedChannel:
      return 10;
    default:
      return 0;
  }
}

}  // namespace

Kv514MessageController::Kv514MessageController(Brain& brain)
    : Controller(brain, ControllerId::Kv514MessageController) {
  cmn::SharedInstance<EnvironmentCommon> environment;
  debugLog_ = environment.Get()->GetDebugLog();
  // Asked once, here: Trace goes by this answer for the controller's whole life.
  logEnabled_ = debugLog_ && debugLog_->IsLogEnabled(L"Kv514MessageController");

  // The callbacks run on the client's network thread: they only post.
  FrontPanelTCPClientCallbacks callbacks;
  // The three callbacks capture the brain and not the controller, which keeps the network thread
  // away from members that have no lock.
  callbacks.onConnect = [&brain](const Network::TcpSockInfo& info) {
    brain.PostEvent(std::make_shared<FrontPanelConnectedEvent>(info));
  };
  callbacks.onReceive = [&brain](const std::shared_ptr<Network::Packet>& packet) {
    brain.PostEvent(std::make_shared<FrontPanelReceivedEvent>(packet));
  };
  callbacks.onError = [&brain](const std::wstring& text) {
    brain.PostEvent(std::make_shared<FrontPanelErrorEvent>(text));
  };
  client_ = std::make_shared<FrontPanelTCPClient>(callbacks);
  // The tables are filled once, while Reset runs at every connect and error, so the parser has to
  // keep them across a Reset.
  FillKv514Tables(parser_);

  // Every connection starts with an empty parser: what a connection left
  // half-received (a board reset in the middle of a frame) must not eat
  // the first bytes of the next one. Events 31 to 33 come from one network
  // thread in order, so the bytes of the old connection are all handled
  // before its end (32) and the new connection's start (31).
  brain.Subscribe(kEventFrontPanelConnected, [this](const Sync::Event&) {
    parser_.Reset();
    SetConnectedToServer(true);
  });
  brain.Subscribe(kEventFrontPanelError, [this](const Sync::Event&) {
    parser_.Reset();
    SetConnectedToServer(false);
  });
  brain.Subscribe(kEventFrontPanelReceived, [this](const Sync::Event& event) {
    // An event posted under this id with another type is ignored.
    if (auto* e = dynamic_cast<const FrontPanelReceivedEvent*>(&event)) OnFrontPanelPacket(e->data);
  });
  brain.Subscribe(kEventScreenJoystickAction, [this](const Sync::Event& event) {
    if (auto* e = dynamic_cast<const ScreenJoystickActionEvent*>(&event)) OnScreenJoystickAction(e->data);
  });
  brain.Subscribe(kEventDectCtrlAction, [this](const Sync::Event& event) {
    if (auto* e = dynamic_cast<const DectCtrlActionEvent*>(&event)) OnDectCtrlAction(e->data);
  });
  const std::shared_ptr<Storage::IKeyStorage>& storage = brain.GetStorage();
  if (storage) {
    AddStorageSubscription(storage->SubscribeKey(
        EmuWorkStateKey(), [this](const std::vector<Storage::NotifyStruct>& n) { OnWorkStateChanged(n); }));
    AddStorageSubscription(storage->SubscribeKey(
        EmuConfigKey(), [this](const std::vector<Storage::NotifyStruct>& n) { OnEmuConfigChanged(n); }));
  }
  Trace(1, L"Created");
}

Kv514MessageController::~Kv514MessageController() {
  Trace(1, L"Destroyed");
  client_.reset();
}

void Kv514MessageController::Log(int level, const std::wstring& text) const { WriteLog(debugLog_, level, text); }

void Kv514MessageController::Trace(int level, const std::wstring& text) const {
  if (logEnabled_) Log(level, logPrefix_ + text);
}

bool Kv514MessageController::LinkServed() const { return !GetBrain().IsKv5xxDevice(); }

void Kv514MessageController::LogPaced(PacedLine& line, const std::wstring& text) {
  std::wstring written;
  // Take decides whether this occurrence is written and fills in the text. The line goes through
  // Log and not Trace, so it appears even when the log id is disabled.
  if (line.Take(text, written)) Log(0, written);
}

void Kv514MessageController::OnBrainStarted() { Trace(1, L"Initialized"); }

void Kv514MessageController::OnBrainStopRequested() {
  if (client_) client_->HoldReceiving();
}

void Kv514MessageController::OnBrainStopping() {
  // The subscriptions are still active here, so clearing ConnectedToServer comes back to
  // OnWorkStateChanged. A board types frame sent from there meets a stopped link and is dropped.
  StopFrontPanel();
  Trace(1, L"Deinitialized");
  CancelStorageSubscriptions();
}

void Kv514MessageController::StopFrontPanel() {
  // A link started for a KV514 stops also when the model changed since.
  if (client_) client_->Stop();
  // When OnWorkStateChanged calls this for a panel switched off, the store notifies it again from
  // inside. That inner call sees Started false on both sides and returns without sending, so the
  // nesting ends there.
  if (LinkServed()) SetConnectedToServer(false);
}

void Kv514MessageController::SendToFrontPanel(const uint8_t* data, size_t length) {
  // While a received packet is handled, its answers go out together.
  if (collectingAnswers_) {
    // The bytes are copied, since callers pass arrays from their own stack.
    answers_.insert(answers_.end(), data, data + length);
    return;
  }
  auto packet = std::make_shared<Network::Packet>(length);
  packet->Append(data, length);
  if (client_) client_->Send(std::move(packet));
}

void Kv514MessageController::SendAnswers() {
  // Must be cleared before the send: with the flag still set, SendToFrontPanel would append
  // answers_ to itself and nothing would leave.
  collectingAnswers_ = false;
  if (answers_.empty()) return;
  SendToFrontPanel(answers_.data(), answers_.size());
  answers_.clear();
}

void Kv514MessageController::SendBoardTypes(const std::vector<Kv514Board>& boards) {
  if (boards.empty()) return;
  uint8_t frame[6] = {kFrameData, kCmdBoardTypes, 0, 0, 0, 0};
  // Two boards of types 3 and 5 give the body 3, 5, 0, 0; a fifth board is not sent.
  for (size_t i = 0; i < 4 && i < boards.size(); ++i) frame[2 + i] = static_cast<uint8_t>(boards[i].BoardType);
  SendToFrontPanel(frame, sizeof(frame));
}

void Kv514MessageController::OnFrontPanelPacket(const std::shared_ptr<Network::Packet>& packet) {
  if (!packet) return;
  const uint8_t* bytes = packet->Data();
  const size_t size = packet->Size();
  // Every frame the packet causes, acknowledgements, answers and the
  // frames of the records it changes, leaves in one packet, in the order
  // made: one send for a packet of many small frames, not one for each.
  collectingAnswers_ = true;
  // A destructor does this so that the collection ends on every way out, an exception included. A
  // flag left set would hold back all later frames, joystick actions among them.
  struct SendAtEnd {
    Kv514MessageController& controller;
    ~SendAtEnd() { controller.SendAnswers(); }
  } sendAtEnd{*this};
  for (size_t i = 0; i < size; ++i) {
    uint64_t length = 0;
    ErrInfo failure("Kv5xx::Kv514MessageController::OnFrontPanelPacket", __FILE__, __LINE__);
    // True once a whole frame lies in frame_, with its size in length. A packet may complete
    // several frames or none, and a frame begun in one packet is finished by a later one.
    const bool ready = parser_.Parse(bytes[i], frame_.data(), &length, &failure);
    if (!failure.IsOk()) {
      // The parser dropped the frame and waits for the next start byte.
      failure.SetChecked();
      // The parser's words without its source location.
      LogPaced(dataDroppedLine_, logPrefix_ + L"Front panel data dropped: " + failure.ToShortString());
      // Goes on with the next byte, so good frames after a damaged one in the same packet are
      // still handled.
      continue;
    }
    // Other frame kinds get no reply. Acknowledging an acknowledgement could keep both sides
    // answering each other.
    if (!ready || frame_[0] != kFrameData) continue;
    // The acknowledgement is queued before the frame is handled, so it precedes any answer in the
    // batch. Frames that HandleFrame then drops have been acknowledged too.
    const uint8_t ack[2] = {kFrameAck, frame_[1]};
    SendToFrontPanel(ack, sizeof(ack));
    HandleFrame(frame_.data(), length);
  }
}

void Kv514MessageController::HandleFrame(const uint8_t* frame, uint64_t length) {
  // The command is read from byte 1, so two bytes are the least that can be looked at.
  if (length < 2) return;
  const uint8_t command = frame[1];
  if (length > kMaxFrameLength) {
    LogPaced(longFrameLine_,
             logPrefix_ + cmn::FormatW(L"Front panel frame 0x%02X of %llu bytes dropped: longer than %llu bytes",
                                       unsigned(command), static_cast<unsigned long long>(length),
                                       static_cast<unsigned long long>(kMaxFrameLength)));
    return;
  }
  // This check lets the handlers index their bodies without tests of their own. For a screen, 7
  // covers the bytes up to the height in byte 6; HandleScreen checks the pixels once it knows the
  // region. An unknown command needs 0 bytes here and falls through to the default case, which
  // logs it.
  const uint64_t needed = command == kCmdScreen ? 7 : FixedFrameLength(command);
  if (length < needed) {
    LogPaced(shortFrameLine_,
             logPrefix_ + cmn::FormatW(L"Front panel frame 0x%02X of %llu bytes dropped: shorter than %llu bytes",
                                       unsigned(command), static_cast<unsigned long long>(length),
                                       static_cast<unsigned long long>(needed)));
    return;
  }
  switch (command) {
    case kCmdScreen:
      HandleScreen(frame, length);
      break;
    case kCmdIdentity:
      // A query with another selector gets the acknowledgement and no answer.
      if (frame[2] == 0) {
        uint8_t identity[11] = {kFrameData, kCmdIdentity, 0x00};
        // Three leading bytes and eight characters fill the 11; the string's terminating zero is
        // not sent.
        std::memcpy(identity + 3, kIdentity, 8);
        SendToFrontPanel(identity, sizeof(identity));
      }
      break;
    case kCmdDectServer:
      HandleDectServerData(frame);
      break;
    case kCmdGpi:
      HandleGPI(frame);
      break;
    case kCmdGpo:
      HandleGPO(frame);
      break;
    case kCmdTappedChannel:
      HandleTappedChannel(frame);
      break;
    default:
      LogPaced(unknownLine_, L"Unknown message from front panel");
      break;
  }
}

void Kv514MessageController::HandleScreen(const uint8_t* frame, uint64_t length) {
  auto screen = std::make_shared<FrontPanelMsgScreen>();
  screen->screen = 0;
  screen->x = frame[3];
  screen->y = frame[4];
  screen->width = frame[5];
  screen->height = frame[6];
  const uint64_t pixels = screen->PixelBytes();
  // The first test protects the destination array, the second the bytes actually received. A
  // region of 1024 pixel bytes needs a frame of at least 1031, and one byte less drops it.
  if (pixels > FrontPanelMsgScreen::kMaxPixelBytes || 7 + pixels > length) {
    LogPaced(screenDroppedLine_,
             logPrefix_ + cmn::FormatW(L"Front panel screen region %u x %u dropped: %llu pixel bytes",
                                       unsigned(screen->width), unsigned(screen->height),
                                       static_cast<unsigned long long>(pixels)));
    return;
  }
  std::memcpy(screen->pixels, frame + 7, pixels);
  GetBrain().PostEvent(std::make_shared<FrontPanelScreenEvent>(std::shared_ptr<FrontPanelMsg>(std::move(screen))));
}

void Kv514MessageController::HandleDectServerData(const uint8_t* frame) {
  Message::Dect516NServerData data;
  // The event needs its own copy: frame points into frame_, which the next frame of the packet
  // overwrites, while the event waits in the queue.
  std::memcpy(data.bytes, frame + 2, sizeof(data.bytes));
  GetBrain().PostEvent(std::make_shared<DectServerDataEvent>(data));
}

void Kv514MessageController::HandleGPI(const uint8_t* frame) {
  const uint64_t gpi = FourStates(frame);
  Trace(2, cmn::FormatW(L"GPI from front panel: %llu", static_cast<unsigned long long>(gpi)));
  // Stored even when equal. OnEmuConfigChanged does the comparing, so a repeated value sends
  // nothing, while a new one goes back to the board in a GPI frame behind the acknowledgement.
  ModifyRecord<EmuConfig>(
      *GetBrain().GetStorage(), EmuConfigKey(), StoreWhen::Always, [gpi](EmuConfig& config) { config.GPI = gpi; },
      L"Kv514MessageController::HandleGPI::updateWorkStateValue");
}

void Kv514MessageController::HandleGPO(const uint8_t* frame) {
  const uint64_t gpo = FourStates(frame);
  Trace(2, cmn::FormatW(L"GPO from front panel: %llu", static_cast<unsigned long long>(gpo)));
  // Unlike GPI, a new GPO is not returned to the board, as OnWorkStateChanged sends no frame for
  // it.
  ModifyRecord<EmuWorkState>(
      *GetBrain().GetStorage(), EmuWorkStateKey(), StoreWhen::Always, [gpo](EmuWorkState& state) { state.GPO = gpo; },
      L"Kv514MessageController::HandleGPO::updateWorkStateValue");
}

void Kv514MessageController::HandleTappedChannel(const uint8_t* frame) {
  uint64_t tapped = 0;
  // The lowest byte comes first, so the loop starts at byte 9 and ends at byte 2. A body of 1, 2
  // and six zeros gives 2 * 256 + 1 = 513.
  for (int i = 7; i >= 0; --i) tapped = tapped << 8 | frame[2 + i];
  Trace(2, cmn::FormatW(L"TappedChannel from front panel: %llu", static_cast<unsigned long long>(tapped)));
  ModifyRecord<EmuWorkState>(
      *GetBrain().GetStorage(), EmuWorkStateKey(), StoreWhen::Always,
      [tapped](EmuWorkState& state) { state.TappedChannel = tapped; },
      L"Kv514MessageController::HandleTappedChannel::updateWorkStateValue");
}

void Kv514MessageController::SetConnectedToServer(bool connected) {
  const std::shared_ptr<Storage::IKeyStorage>& storage = GetBrain().GetStorage();
  if (!storage) return;
  UpdateRecord<EmuWorkState>(
      *storage, EmuWorkStateKey(),
      [&](EmuWorkState& state) {
        // Returning false skips the store, so repeated errors on a link already marked as down
        // notify nobody.
        if (state.ConnectedToServer == connected) return false;
        state.ConnectedToServer = connected;
        Trace(2, connected ? L"Connected to front panel" : L"Not connected to front panel");
        return true;
      },
      L"Kv514MessageController::SetConnectedToServer::updateWorkStateValue");
}

void Kv514MessageController::OnScreenJoystickAction(const ScreenJoystickActionData& action) {
  Trace(5, cmn::FormatW(L"Pressed joystick, ScreenId = %d, JoystickId = %d, Direction = %d, Action = %d",
                        action.ScreenId, action.JoystickId, action.Direction, action.Action));
  // ScreenId is only traced; the frame carries the other three values, each cut to its low byte.
  const uint8_t frame[5] = {kFrameData, kCmdJoystick, static_cast<uint8_t>(action.JoystickId),
                            static_cast<uint8_t>(action.Direction), static_cast<uint8_t>(action.Action)};
  SendToFrontPanel(frame, sizeof(frame));
}

void Kv514MessageController::OnDectCtrlAction(const Message::Dect516NClientData& data) {
  Trace(5, cmn::FormatW(L"Dect Ctrl Action, byte_id = %d, handset = %d", int(data.bytes[0]), int(data.bytes[1])));
  uint8_t frame[11] = {kFrameData, kCmdDectClient};
  std::memcpy(frame + 2, data.bytes, sizeof(data.bytes));
  SendToFrontPanel(frame, sizeof(frame));
}

void Kv514MessageController::OnWorkStateChanged(const std::vector<Storage::NotifyStruct>& notifications) {
  if (notifications.empty()) return;
  const auto newState = Storage::CastValue<EmuWorkState>(notifications.front().NewValue);
  const auto oldState = Storage::CastValue<EmuWorkState>(notifications.front().OldValue);
  // Both sides must be an EmuWorkState, as every decision below compares the two.
  if (!newState || !oldState) return;
  const EmuWorkState& before = oldState->Record();
  const EmuWorkState& after = newState->Record();
  // Cuts off stores that changed nothing, which the handlers using StoreWhen::Always can produce.
  if (before == after) return;
  Brain& brain = GetBrain();
  // Switching on or off is handled alone: the return below skips the frames for other fields
  // changed in the same store.
  if (before.Started != after.Started) {
    if (!after.Started) {
      StopFrontPanel();
    } else if (LinkServed()) {
      const auto net = Storage::GetValue<EmuNetConfig>(brain.GetStorage(), EmuNetConfigKey());
      // Without a stored network record there is no address, and the link stays idle.
      if (net) client_->Start(net->DeviceFPIpAddr, net->DeviceFPPort);
    }
    return;
  }
  // While the panel is off, field changes are stored but not sent.
  if (!after.Started) return;
  if (before.TappedChannel != after.TappedChannel) {
    uint8_t frame[10] = {kFrameData, kCmdTappedChannel};
    // Lowest byte first, the order HandleTappedChannel reads: 513 leaves as 1, 2 and six zeros.
    for (int i = 0; i < 8; ++i) frame[2 + i] = static_cast<uint8_t>(after.TappedChannel >> (8 * i));
    SendToFrontPanel(frame, sizeof(frame));
  } else if (before.ConnectedToServer != after.ConnectedToServer) {
    const auto config = Storage::GetValue<EmuConfig>(brain.GetStorage(), EmuConfigKey());
    // This is how a newly connected board learns its types. The change to disconnected takes the
    // same path, but the client drops the frame.
    if (config) SendBoardTypes(config->Kv514Boards);
  }
}

void Kv514MessageController::OnEmuConfigChanged(const std::vector<Storage::NotifyStruct>& notifications) {
  if (notifications.empty()) return;
  const auto newConfig = Storage::CastValue<EmuConfig>(notifications.front().NewValue);
  const auto oldConfig = Storage::CastValue<EmuConfig>(notifications.front().OldValue);
  // The model is tested at each change, so records edited for a model without this link send
  // nothing.
  if (!newConfig || !oldConfig || !LinkServed()) return;
  const EmuConfig& before = oldConfig->Record();
  const EmuConfig& after = newConfig->Record();
  if (before.GPI != after.GPI) {
    // Bits 0 to 3 go out as one byte each, so 13 becomes 1, 0, 1, 1. A change in a higher bit also
    // sends the frame, with the same four bytes.
    const uint8_t frame[6] = {kFrameData, kCmdGpi, uint8_t(after.GPI & 1), uint8_t(after.GPI >> 1 & 1),
                              uint8_t(after.GPI >> 2 & 1), uint8_t(after.GPI >> 3 & 1)};
    SendToFrontPanel(frame, sizeof(frame));
  }
  // The boards compare field by field, in order.
  if (before.Kv514Boards != after.Kv514Boards) SendBoardTypes(after.Kv514Boards);
}

}  // namespace Kv5xx
