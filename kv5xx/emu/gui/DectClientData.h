#pragma once
// The DECT control data the window sends to the KV514 front panel for an
// action on a KV516N DECT control (brain event 27): the action's parameter,
// the control's address on its board and the control's DECT id.
//
// Thread affinity: none.

#include <QString>
#include <cstdint>
#include <optional>

#include "subm_devavivov/FrontPanelMessages.h"

namespace Kv5xx {

// A DECT id text as the 40-bit number the front panel takes: the empty text
// is 0, a longer number keeps its low 40 bits; nothing for a text that is
// not an unsigned hexadecimal number (digits 0-9, a-f, A-F only).
std::optional<uint64_t> ParseDectId(const QString& id);

// The nine bytes: the low byte of `paramId`, `board` in the high and
// `controller` + 1 in the low four bits of the address byte, the five bytes
// of `dectId` (most significant first), the low byte of `userValue`, 0.
DevAvivov::Message::Dect516NClientData MakeDectClientData(int paramId, int board, int controller, int userValue,
                                                          uint64_t dectId);

}  // namespace Kv5xx
