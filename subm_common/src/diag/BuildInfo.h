#pragma once
// Build-time values printed in the opening banners of every log file.

#include <string>

namespace diag {

// "<program> v<version> <build date> <build time> Linux-g++ <compiler version>"
std::wstring BuildString();
// "v<version>".
std::wstring VersionText();
// " <build date> <build time>", the date as the compiler writes it
// ("Dec  2 2025"), after one blank.
std::wstring BuildDateText();
// The target platform and toolchain: "Linux-g++ <compiler version>".
std::wstring ToolchainTag();
// The source revision the program was built from (40 hexadecimal digits).
std::wstring CommitHash();

}  // namespace diag
