/*
 * Hands out one static string, so the returned reference stays valid until exit.
 */
#include "vastrel_common/json/ProductName.h"

namespace VastrelCommon {

const std::string& ProductName() {
  static const std::string name = "Vastrel";
  return name;
}

}  // namespace VastrelCommon
