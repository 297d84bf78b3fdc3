#pragma once
// The ids of the event log service's controllers in its brain's controller
// map. The REST controller is the only one.

#include <cstdint>

namespace DbService {

enum class ControllerId : int32_t {
  None = 0,
  Rest = 1,
};

}  // namespace DbService
