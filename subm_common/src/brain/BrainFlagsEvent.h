#pragma once
// Event 110012: two flags that the base brain copies into itself when the
// event reaches it. Nothing in the frame posts it or reads the copies; a
// derived brain may use them.

#include "core/Event.h"

namespace Sync {

inline constexpr int32_t kEventBrainFlags = 110012;

class BrainFlagsEvent : public Event {
 public:
  static constexpr int32_t kId = kEventBrainFlags;
  BrainFlagsEvent(bool firstFlag, bool secondFlag) : Event(kId), flag1(firstFlag), flag2(secondFlag) {}

  bool flag1;
  bool flag2;
};

}  // namespace Sync
