#pragma once
// Directory listings. Constructing a listing scans the folder; take its
// result and, when wanted, its error code, then drop it:
//
//   Dir::ListFileNames list(folder, L"*.json", Dir::kFiles);
//   for (const std::wstring& path : *list.GetResult()) ...
//
// Results hold full paths: the folder as normalised, "/", the entry name.
// The error code is 18 (no more files) after a complete scan, the
// file-system error (2 or 3) for a missing folder, whose result is empty.
//
// Thread affinity: a listing is used by the thread that made it.

#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fs/IFS.h"

namespace Dir {

// Orders wide texts without regard to ASCII letter case, so two names that
// differ only in case are one key.
struct wstring_lessy {
  bool operator()(const std::wstring& a, const std::wstring& b) const;
};

// Selection flags.
constexpr int kFiles = 0x1;        // entries that are not folders
constexpr int kFolders = 0x2;      // folders other than "." and ".."
constexpr int kDotEntries = 0x4;   // "." and ".."

using FileMap = std::map<std::wstring, fs::FileDescription, wstring_lessy>;
using FileSet = std::set<std::wstring, wstring_lessy>;
using FileList = std::vector<std::wstring>;

// The error code before a scan.
constexpr int kNotScanned = static_cast<int>(0x80000000u);

// True when `name` matches the file-system wildcard `mask`: "*" any run of
// characters, "?" one character, others themselves without regard to ASCII
// case. "*" and "*.*" match every name, names without a dot included.
bool MatchesWildcard(std::wstring_view name, std::wstring_view mask);

namespace detail {
// Receives the entries of the scan shared by all listings.
class ScanSink {
 public:
  virtual ~ScanSink() = default;
  virtual bool Accepts(const std::wstring& name) = 0;
  virtual void Take(std::wstring&& fullPath, const fs::FileDescription& description) = 0;
};
// Normalises `folder` in place, hands every selected entry that the sink
// accepts to it, and returns the error code.
int Scan(std::wstring& folder, int flags, ScanSink& sink);
}  // namespace detail

template <class Result>
class ListingBase {
 public:
  const std::shared_ptr<Result>& GetResult() const { return result_; }
  int GetError() const { return error_; }
  const std::wstring& GetFolder() const { return folder_; }

 protected:
  ListingBase(std::wstring folder, int flags)
      : result_(std::make_shared<Result>()), folder_(std::move(folder)), flags_(flags) {}

  std::shared_ptr<Result> result_;
  std::wstring separator_ = L"/";
  std::wstring folder_;
  int flags_;
  int error_ = kNotScanned;
};

// Full path -> description of every selected entry.
class ListFiles : public ListingBase<FileMap> {
 public:
  ListFiles(std::wstring folder, int flags);
};

// Full paths of the selected entries matching a wildcard mask, in the order
// the system gives them.
class ListFileNames : public ListingBase<FileList> {
 public:
  ListFileNames(std::wstring folder, std::wstring mask, int flags);

 private:
  std::wstring mask_;
};

// The regular-expression listings take an entry when its name (not the full
// path) matches the ECMAScript expression as a whole, without regard to case.
// An invalid expression throws std::regex_error before any scan.
class ListFilesByRegex : public ListingBase<FileMap> {
 public:
  ListFilesByRegex(std::wstring folder, const std::wstring& mask, int flags);

 private:
  std::wregex regex_;
};

class ListFileSetByRegex : public ListingBase<FileSet> {
 public:
  ListFileSetByRegex(std::wstring folder, const std::wstring& mask, int flags);

 private:
  std::wregex regex_;
};

class ListFileNamesByRegex : public ListingBase<FileList> {
 public:
  ListFileNamesByRegex(std::wstring folder, const std::wstring& mask, int flags);

 private:
  std::wregex regex_;
};

}  // namespace Dir
