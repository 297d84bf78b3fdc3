/*
 * Gives a test its own folder on disk and helpers to fill and inspect it with std::filesystem and
 * streams. The constructor can fail without throwing, so tests check ok() before using any path.
 */
#pragma once
// A fresh folder for one test, removed with everything in it afterwards.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/TextConv.h"

namespace fs_test {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = testing::TempDir();
    if (pattern.empty() || pattern.back() != '/') pattern += '/';
    // mkdtemp replaces the six X characters in place, so it needs the string's writable buffer.
    pattern += "fs_test_XXXXXX";
    char* made = ::mkdtemp(pattern.data());
    // On failure path_ stays empty, which both ok() and the destructor test for.
    if (made) path_ = made;
  }
  ~TempFolder() {
    if (path_.empty()) return;
    // Errors go into ec because an exception leaving a destructor would end the program.
    std::error_code ec;
    // Read-only entries are made writable so that they can go.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would remove the folder while the other object still used it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  std::wstring wpath() const { return cmn::Utf8ToWide(path_); }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  std::wstring WPath(const std::string& name) const { return cmn::Utf8ToWide(Path(name)); }

  void WriteFile(const std::string& name, const std::string& content) const {
    // The stream closes on return, so the content can be read by the next call.
    std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
    out << content;
  }
  std::string ReadFile(const std::string& name) const {
    // A missing file reads as an empty string; use Exists() to tell them apart.
    std::ifstream in(Path(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }
  void MakeFolder(const std::string& name) const { std::filesystem::create_directories(Path(name)); }

 private:
  std::string path_;
};

}  // namespace fs_test
