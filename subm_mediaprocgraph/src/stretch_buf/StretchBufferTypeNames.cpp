/*
 * Looks up the display name of a stretch-buffer kind in a constant table.
 */
#include "stretch_buf/StretchBufferTypeNames.h"

#include "rtp/MediaGraphLabels.h"

namespace Media {

const std::map<uint32_t, std::wstring> StretchBufferTypeNames = {
    {0, L"DD"},
    {1, L"Soxr"},
    {2, L"Bypass"},
    {3, L"Channels"},
};

const std::wstring& GetStretchBufferTypeName(uint32_t kind) {
  // Static, so the reference returned for an unknown kind outlives the call.
  static const std::wstring kNone;
  const auto it = StretchBufferTypeNames.find(kind);
  return it == StretchBufferTypeNames.end() ? kNone : it->second;
}

}  // namespace Media
