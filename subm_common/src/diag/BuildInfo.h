#pragma once
// Build-time values printed in the opening banners of every log file.

#include <string>

namespace diag {

// "<program> v<version> <build date> <build time> Linux-g++ <compiler version>"
std::wstring BuildString();
// The source revision the program was built from (40 hexadecimal digits).
std::wstring CommitHash();

}  // namespace diag
