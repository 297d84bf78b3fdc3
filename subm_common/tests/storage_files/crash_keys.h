#pragma once
// The keys the crash test writes.

#include <string>
#include <vector>

namespace FilerTest {

inline const std::vector<std::wstring>& CrashKeys() {
  static const std::vector<std::wstring> keys = [] {
    std::vector<std::wstring> list;
    for (int i = 0; i < 4; ++i) list.push_back(L"key" + std::to_wstring(i));
    list.push_back(L"odd/name:1");
    list.push_back(L"odd.Sname");
    return list;
  }();
  return keys;
}

// Present in even rounds, removed in odd ones.
inline constexpr wchar_t kToggleKey[] = L"toggle";

}  // namespace FilerTest
