#pragma once
// The names of the stretch-buffer kinds for log lines and statistics: the
// kinds 1 to 3 are those of the receive settings (soxr, bypass, per
// channel); 0 is the historic "DD".
//
// Thread affinity: none; the table is built by static initialisation and
// only read.

#include <cstdint>
#include <map>
#include <string>

namespace Media {

extern const std::map<uint32_t, std::wstring> StretchBufferTypeNames;

// The name of the kind, or an empty text for a kind outside the table.
const std::wstring& GetStretchBufferTypeName(uint32_t kind);

}  // namespace Media
