#pragma once
// Kv5xx::Kv514MessageController connects the emulated panel to its
// front-panel board (a real KV514 board or the front-panel peer) over the
// reconnecting front-panel TCP client, and sits between three parties:
// - the board: every data frame it sends is acknowledged (0x55, command)
//   and then handled: screen regions (0x01) and DECT lamp data (0x13) go to
//   the window as events 30 and 28, the inputs (0x20), outputs (0x21) and
//   tapped channel (0x30) are stored in EmuConfig and EmuWorkState, an
//   identity query (0x0E, selector 0) is answered with "0v2021em";
// - the window and the button-press emulator: joystick actions (event 22)
//   and DECT control actions (event 27) go to the board as 0x02 and 0x12;
// - the key storage: switching the panel on (Started) starts the link
//   toward DeviceFPIpAddr:DeviceFPPort of EmuNetConfig and switching it off
//   stops it; stored changes of GPI, the boards and the tapped channel go
//   to the board as 0x20, 0x40 and 0x30; ConnectedToServer follows the link.
// The link runs only for the models the server link does not serve (the
// brain's IsKv5xxDevice is false: KV514, KV516, KV516N, KV516N2, KV517 and
// the types outside the panel range).
//
// Failures are logged and the link goes on: a frame that outgrows the
// parser's buffer ("Buffer too small."), a frame longer than the largest
// screen region (1031 bytes) and a data command nobody handles are logged
// at level 0 (the last as "Unknown message from front panel"), each kind
// paced as a repeated failure (the first, then once a minute with the
// count between, DevAvivov::PacedLine), so a board that sends garbage
// cannot fill the debug log; a missing record makes its handler do
// nothing. Every connection starts with an empty parser.
//
// What the board sends waits for the brain thread in the client's bounded
// backlog; when it is full the client stops reading, and the board waits.
// The brain's Stop first holds the reading (OnBrainStopRequested), so the
// brain thread's last drain ends whatever the board still sends.
//
// Life cycle: made by Kv5xx::Brain::Init (subscriptions taken in the
// constructor), idle until the panel is switched on, stopped when it is
// switched off or the brain stops (the storage subscriptions end there
// too), destroyed by the brain's Deinit (the client's destructor stops it).
//
// Thread affinity: every handler runs on the brain thread, except
// OnBrainStopping, which runs on the thread that stops the brain once its
// queue no longer runs. The client's callbacks run on its network thread
// and only post events 31, 32 and 33. The parser is used on the brain
// thread only. No member is locked.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "brain/Controller.h"
#include "kv5xx/emu/core/Brain.h"
#include "kv5xx/emu/core/BrainTypes.h"
#include "kv5xx/emu/core/ServerLinkEvents.h"
#include "sockets/Packet.h"
#include "storage/IKeyStorage.h"
#include "subm_devavivov/FrontPanelMessages.h"
#include "subm_devavivov/FrontPanelProtoParser.h"
#include "subm_devavivov/PacedLine.h"

class IDebugLog;

namespace DevAvivov {
class FrontPanelTCPClient;
}

namespace Kv5xx {

struct Kv514Board;

class Kv514MessageController : public Core::Controller<Brain, ControllerId> {
 public:
  // The longest frame handled: a screen region of 128 x 64 pixels.
  static constexpr uint64_t kMaxFrameLength = 7 + DevAvivov::FrontPanelMsgScreen::kMaxPixelBytes;
  // The identity answered to a 0x0E query with selector 0.
  static constexpr char kIdentity[] = "0v2021em";

  explicit Kv514MessageController(Brain& brain);
  ~Kv514MessageController() override;

  void OnBrainStarted() override;
  void OnBrainStopping() override;
  // Called by the brain's Stop before its queue stops (any thread): the
  // link reads nothing more until it is started again.
  void OnBrainStopRequested();

  // Event 33: cuts the bytes into frames, acknowledges and handles each
  // data frame. Partial frames wait for the next packet.
  void OnFrontPanelPacket(const std::shared_ptr<Network::Packet>& packet);
  // One data frame from the parser (start byte first), after its
  // acknowledgement: handled by its command. A frame shorter than its
  // command needs, or longer than kMaxFrameLength, is logged and dropped.
  void HandleFrame(const uint8_t* frame, uint64_t length);
  void OnScreenJoystickAction(const ScreenJoystickActionData& action);
  void OnDectCtrlAction(const DevAvivov::Message::Dect516NClientData& data);
  void OnWorkStateChanged(const std::vector<Storage::NotifyStruct>& notifications);
  void OnEmuConfigChanged(const std::vector<Storage::NotifyStruct>& notifications);

  // Sends the bytes as one packet (dropped by the client when the link is
  // down); while a received packet is handled, the bytes join its answers,
  // which leave together when it is done.
  void SendToFrontPanel(const uint8_t* data, size_t length);
  // 0xAA 0x40 and the board types of boards 1 to 4 (None, 0, for a board
  // the list does not hold); nothing for an empty list.
  void SendBoardTypes(const std::vector<Kv514Board>& boards);
  // The handlers of received frames; `frame` points to the start byte and
  // holds the command's whole body.
  void HandleScreen(const uint8_t* frame, uint64_t length);
  void HandleDectServerData(const uint8_t* frame);
  void HandleGPI(const uint8_t* frame);
  void HandleGPO(const uint8_t* frame);
  void HandleTappedChannel(const uint8_t* frame);
  // Stores ConnectedToServer of EmuWorkState when it differs.
  void SetConnectedToServer(bool connected);
  // Stops a running link; for the models it serves also clears
  // ConnectedToServer.
  void StopFrontPanel();

  // For tests.
  const std::shared_ptr<DevAvivov::FrontPanelTCPClient>& GetClient() const { return client_; }
  const DevAvivov::FrontPanelProtoParser& GetParser() const { return parser_; }

 private:
  void Log(int level, const std::wstring& text) const;
  // Lines written only while the log id is enabled.
  void Trace(int level, const std::wstring& text) const;
  bool LinkServed() const;
  void LogPaced(DevAvivov::PacedLine& line, const std::wstring& text);
  // Ends the collection of a packet's answers and sends them.
  void SendAnswers();

  std::shared_ptr<IDebugLog> debugLog_;
  bool logEnabled_ = false;
  std::wstring logPrefix_ = L"Kv514MessageController: ";
  std::shared_ptr<DevAvivov::FrontPanelTCPClient> client_;
  DevAvivov::FrontPanelProtoParser parser_;
  std::array<uint8_t, DevAvivov::FrontPanelProtoParser::kBufferSize> frame_{};
  // The answers to the packet being handled (brain thread only).
  bool collectingAnswers_ = false;
  std::vector<uint8_t> answers_;
  // The repeated failure lines of the board's bytes, one pace per kind.
  DevAvivov::PacedLine unknownLine_{L"Front panel: unknown message"};
  DevAvivov::PacedLine dataDroppedLine_{L"Front panel: data dropped"};
  DevAvivov::PacedLine longFrameLine_{L"Front panel: frame too long"};
  DevAvivov::PacedLine shortFrameLine_{L"Front panel: frame too short"};
  DevAvivov::PacedLine screenDroppedLine_{L"Front panel: screen region dropped"};
};

}  // namespace Kv5xx
