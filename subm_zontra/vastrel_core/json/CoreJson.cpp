/*
 * Builds the numbered per-channel keys and bounds the peer's channel count before lists are sized
 * from it.
 */
#include "vastrel_core/json/CoreJson.h"

#include "core/FormatW.h"

namespace Vastrel::Core {

std::wstring MakeIndexedKey(std::wstring_view prefix, uint32_t index) {
  std::wstring key(prefix);
  key += std::to_wstring(index);
  return key;
}

uint32_t ReadMaxChans(const JSON::Value& source, ErrInfo& ei) {
  const int32_t count = source.Get<int32_t>(L"max-chans", 0);
  if (count <= 0) return 0;
  // Exactly 256 passes; 257 fails the message and gives no channels.
  if (count > kMaxChans) {
    ei.SetAppError(cmn::FormatW(L"'max-chans' %d is above the limit of %d channels", count, kMaxChans));
    return 0;
  }
  return static_cast<uint32_t>(count);
}

}  // namespace Vastrel::Core
