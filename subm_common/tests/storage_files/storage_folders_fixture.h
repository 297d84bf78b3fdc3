#pragma once
// The folders a storage takes (its own, its backups and its edit folder)
// under a new temporary folder, made before each test.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "filer_test_support.h"

namespace FilerTest {

class StorageFoldersTest : public testing::Test {
 protected:
  // `editName` is the edit folder's name under the temporary folder.
  explicit StorageFoldersTest(std::wstring editName = L"edit") : editName_(std::move(editName)) {}

  void SetUp() override {
    root_ = MakeTempFolder(testing::TempDir());
    ASSERT_FALSE(root_.empty());
    folder_ = root_ + L"/store";
    backup_ = root_ + L"/backup";
    edit_ = root_ + L"/" + editName_;
    ASSERT_TRUE(MakeFolder(folder_));
    ASSERT_TRUE(MakeFolder(backup_));
    ASSERT_TRUE(MakeFolder(edit_));
  }

  std::wstring root_, folder_, backup_, edit_;

 private:
  std::wstring editName_;
};

}  // namespace FilerTest
