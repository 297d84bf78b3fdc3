#pragma once
// The brain events around the KV514 front-panel link: the DECT control's
// action for the board (27, posted by the window), the board's DECT lamp
// data (28) and screen regions (30) for the window, and the link's own
// reports (31 connected, 32 failed or closed, 33 bytes received), which the
// front-panel client's callbacks post from its network thread. The ids are
// those of the brain's event bus.
//
// Thread affinity: plain values; posted from any thread, handled on the
// brain thread.

#include <cstdint>
#include <memory>
#include <string>

#include "core/Event.h"
#include "sockets/ITcpSock.h"
#include "sockets/Packet.h"
#include "subm_devavivov/FrontPanelMessages.h"

namespace Kv5xx {

enum FrontPanelEventId : int32_t {
  kEventDectCtrlAction = 27,
  kEventDectServerData = 28,
  kEventFrontPanelScreen = 30,
  kEventFrontPanelConnected = 31,
  kEventFrontPanelError = 32,
  kEventFrontPanelReceived = 33,
};

using DectCtrlActionEvent = Sync::EventData<kEventDectCtrlAction, DevAvivov::Message::Dect516NClientData>;
using DectServerDataEvent = Sync::EventData<kEventDectServerData, DevAvivov::Message::Dect516NServerData>;
// A DevAvivov::FrontPanelMsgScreen (DevAvivov::AsScreen finds it).
using FrontPanelScreenEvent = Sync::EventData<kEventFrontPanelScreen, std::shared_ptr<DevAvivov::FrontPanelMsg>>;
using FrontPanelConnectedEvent = Sync::EventData<kEventFrontPanelConnected, Network::TcpSockInfo>;
// The error text.
using FrontPanelErrorEvent = Sync::EventData<kEventFrontPanelError, std::wstring>;
using FrontPanelReceivedEvent = Sync::EventData<kEventFrontPanelReceived, std::shared_ptr<Network::Packet>>;

}  // namespace Kv5xx
