/*
 * Builds directory listings: one pass over a folder puts the entries chosen by flags and by a name
 * test, as full paths, into a list, a set or a map with descriptions. The listing constructors
 * differ only in container and name test; RunScan wraps both in a Sink, and detail::Scan, which
 * knows neither, drives the search. The work is done when a constructor returns, leaving the
 * result, the normalised folder and the error code in the object.
 */
#include "fs/DirList.h"

#include <cstring>

#include "core/SystemError.h"
#include "core/TextConv.h"
#include "fs/Paths.h"

namespace Dir {

namespace {

cmn::SharedInstance<fs::implFS> g_fsHolder;

constexpr std::regex_constants::syntax_option_type kRegexOptions =
    std::regex_constants::ECMAScript | std::regex_constants::icase;

bool IsDotEntry(const wchar_t* name) { return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0; }

// The dot entries are tested first because they are folders too: with kFolders alone, "." must not
// come through. Flags 0x3 give files and folders without the dot entries, and 0 selects nothing.
bool Selected(const fs::FindDataW& data, int flags) {
  if (IsDotEntry(data.name)) return (flags & kDotEntries) != 0;
  if (data.IsDirectory()) return (flags & kFolders) != 0;
  return (flags & kFiles) != 0;
}

// Feeds a map, a set or a list.
template <class Result, class Match>
class Sink : public detail::ScanSink {
 public:
  Sink(Result& result, Match match) : result_(result), match_(std::move(match)) {}
  bool Accepts(const std::wstring& name) override { return match_(name); }
  void Take(std::wstring&& fullPath, const fs::FileDescription& description) override {
    // The description is copied here, because the scan reuses one data object for the next entry.
    // Keys ignore ASCII case, so of "A.txt" and "a.txt" in one folder a map or set holds just the
    // first met.
    if constexpr (std::is_same_v<Result, FileMap>)
      result_.emplace(std::move(fullPath), description);  // an existing key keeps its first value
    else if constexpr (std::is_same_v<Result, FileSet>)
      result_.insert(std::move(fullPath));
    else
      result_.push_back(std::move(fullPath));
  }

 private:
  Result& result_;
  Match match_;
};

template <class Result, class Match>
int RunScan(std::wstring& folder, int flags, Result& result, Match match) {
  Sink<Result, Match> sink(result, std::move(match));
  return detail::Scan(folder, flags, sink);
}

// The callable holds a reference, so the expression must outlive it; the callers pass their regex_
// member and finish the scan inside the constructor.
auto RegexMatcher(const std::wregex& regex) {
  return [&regex](const std::wstring& name) { return std::regex_match(name, regex); };
}

}  // namespace

bool wstring_lessy::operator()(const std::wstring& a, const std::wstring& b) const {
  return cmn::CompareNoCaseAscii(a, b) < 0;
}

bool MatchesWildcard(std::wstring_view name, std::wstring_view mask) {
  if (mask == L"*" || mask == L"*.*") return true;
  // Greedy match with one back-track point: the last "*" seen.
  size_t n = 0, m = 0;
  size_t starMask = std::wstring_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == L'*') {
      starMask = m++;
      starName = n;
    } else if (m < mask.size() && (mask[m] == L'?' || cmn::AsciiToLower(mask[m]) == cmn::AsciiToLower(name[n]))) {
      ++m;
      ++n;
    } else if (starMask != std::wstring_view::npos) {
      // With mask "*ab" and name "aab" the star first takes nothing, "a" matches and "b" fails on
      // the second "a"; the star then takes one character and "ab" matches from index 1.
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == L'*') ++m;
  // Mask text left over means the name was too short: "ab" against "abc" stops with m = 2 of 3.
  return m == mask.size();
}

namespace detail {

int Scan(std::wstring& folder, int flags, ScanSink& sink) {
  // Taken before the folder is changed, since stripping turns "/" into an empty text as well; that
  // one must stay empty so that paths come out as "/name".
  const bool relative = folder.empty() || (folder[0] != L'/' && folder[0] != L'\\');
  fs::NormalizePath(folder);
  fs::RemoveTrailingSeparator(folder);
  // A relative folder that normalises to nothing ("", ".", "a/..") is the
  // current folder; left empty it would name the root.
  if (relative && folder.empty()) folder = L".";
  fs::IFS* fsys = g_fsHolder.Get();
  fs::FindDataW data;
  // FindFirst already fills data with the first entry, so the loop handles data before it calls
  // FindNext.
  std::unique_ptr<fs::IFileFinder> finder(fsys->FindFirst(folder, &data));
  if (!finder) return static_cast<int>(fsys->GetLastError());
  int error = 0;
  for (;;) {
    if (Selected(data, flags)) {
      std::wstring name = data.name;
      if (sink.Accepts(name)) {
        std::wstring fullPath = folder;
        fullPath += fs::kPathSeparator;
        fullPath += name;
        sink.Take(std::move(fullPath), data);
      }
    }
    if (finder->FindNext(&data)) continue;
    error = static_cast<int>(finder->GetLastError());
    // An entry whose name could not be translated is taken again as read,
    // and the search goes on.
    if (error != os::kErrNoUnicodeTranslation) break;
  }
  return error;
}

}  // namespace detail

ListFiles::ListFiles(std::wstring folder, int flags) : ListingBase(std::move(folder), flags) {
  error_ = RunScan(folder_, flags_, *result_, [](const std::wstring&) { return true; });
}

ListFileNames::ListFileNames(std::wstring folder, std::wstring mask, int flags)
    : ListingBase(std::move(folder), flags), mask_(std::move(mask)) {
  error_ = RunScan(folder_, flags_, *result_, [this](const std::wstring& name) { return MatchesWildcard(name, mask_); });
}

ListFilesByRegex::ListFilesByRegex(std::wstring folder, const std::wstring& mask, int flags)
    : ListingBase(std::move(folder), flags), regex_(mask, kRegexOptions) {
  error_ = RunScan(folder_, flags_, *result_, RegexMatcher(regex_));
}

ListFileSetByRegex::ListFileSetByRegex(std::wstring folder, const std::wstring& mask, int flags)
    : ListingBase(std::move(folder), flags), regex_(mask, kRegexOptions) {
  error_ = RunScan(folder_, flags_, *result_, RegexMatcher(regex_));
}

ListFileNamesByRegex::ListFileNamesByRegex(std::wstring folder, const std::wstring& mask, int flags)
    : ListingBase(std::move(folder), flags), regex_(mask, kRegexOptions) {
  error_ = RunScan(folder_, flags_, *result_, RegexMatcher(regex_));
}

}  // namespace Dir
