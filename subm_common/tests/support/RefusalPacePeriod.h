#pragma once
// The pace of repeated failure lines shortened for one scope: the minute
// comes back at the scope's end, also when an assertion leaves it early,
// so that no later test of the process runs at the short pace.

#include <cstdint>

#include "diag/RefusalPace.h"

namespace TestSupport {

class RefusalPacePeriod {
 public:
  explicit RefusalPacePeriod(int64_t periodMs) { diag::SetRefusalPacePeriodMs(periodMs); }
  ~RefusalPacePeriod() { diag::SetRefusalPacePeriodMs(0); }
  RefusalPacePeriod(const RefusalPacePeriod&) = delete;
  RefusalPacePeriod& operator=(const RefusalPacePeriod&) = delete;
};

}  // namespace TestSupport
