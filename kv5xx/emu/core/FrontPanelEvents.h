#pragma once
// The brain events around the KV514 front-panel link: the DECT control's
// action for the board (27, posted by the window) and the board's DECT
// lamp data (28) for the window. The ids are those of the brain's event
// bus.
//
// Thread affinity: plain values; posted from any thread, handled on the
// brain thread.

#include <cstdint>

#include "core/Event.h"
#include "subm_devavivov/FrontPanelMessages.h"

namespace Kv5xx {

enum FrontPanelEventId : int32_t {
  kEventDectCtrlAction = 27,
  kEventDectServerData = 28,
};

using DectCtrlActionEvent = Sync::EventData<kEventDectCtrlAction, DevAvivov::Message::Dect516NClientData>;
using DectServerDataEvent = Sync::EventData<kEventDectServerData, DevAvivov::Message::Dect516NServerData>;

}  // namespace Kv5xx
