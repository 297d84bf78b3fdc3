// The files of one storage folder: crash-safe batch writes, the load with
// repair and quarantine, and the file names of values.
//
// A batch is safe because the marker in the copy folder says which set of
// files is whole: while it says true the copies hold the state before the
// batch, once it says false the main files hold the state after it. Every
// file is replaced atomically (new file, flushed, renamed into place) and the
// folder is flushed after each step, so no step can leave a torn file or
// reach the disk before the step ahead of it.

#include <set>

#include "core/HighResClock.h"
#include "core/SystemError.h"
#include "core/TextConv.h"
#include "core/IDebugLog.h"
#include "fs/DirList.h"
#include "fs/FileHelpers.h"
#include "fs/IFS.h"
#include "fs/Paths.h"
#include "json/JsonParser.h"
#include "json/JsonValue.h"
#include "storage/FilerFileSystem.h"
#include "storage/KeyStorageFiler.h"

namespace Storage {

namespace {

constexpr char kTransactionOn[] = "{ \"transaction\": true }";
constexpr char kTransactionOff[] = "{ \"transaction\": false }";
constexpr wchar_t kTempSuffix[] = L".tmp";

// Characters that cannot or should not appear in a file name, and the letter
// that follows the full stop in their escaped form.
wchar_t EscapeLetter(wchar_t c) {
  switch (c) {
    case L'"': return L'q';
    case L'%': return L'P';
    case L'\'': return L'a';
    case L'*': return L'A';
    case L',': return L'c';
    case L'/': return L'S';
    case L':': return L'C';
    case L';': return L's';
    case L'?': return L'Q';
    case L'\\': return L'B';
    case L'^': return L'u';
    case L'`': return L'b';
    case L'~': return L'T';
    default: return 0;
  }
}

// A full stop is written as ".d" only where it would otherwise read as the
// start of an escape (before an escape letter or before "d"), and a hyphen
// in a type id as ".h"; so names of ordinary keys stay as they are while no
// two (type id, key) pairs share a name.
bool IsEscapeLetter(wchar_t c) {
  switch (c) {
    case L'q': case L'P': case L'a': case L'A': case L'c': case L'S': case L'C':
    case L's': case L'Q': case L'B': case L'u': case L'b': case L'T': case L'd': case L'h':
      return true;
    default:
      return false;
  }
}

void AppendEscaped(std::wstring& out, const std::wstring& text, bool escapeHyphen) {
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (const wchar_t letter = EscapeLetter(c)) {
      out += L'.';
      out += letter;
    } else if (c == L'-' && escapeHyphen) {
      out += L".h";
    } else if (c == L'.' && i + 1 < text.size() && IsEscapeLetter(text[i + 1])) {
      out += L".d";
    } else {
      out += c;
    }
  }
}

std::wstring JoinFolder(const std::wstring& folder, const std::wstring& name) {
  return fs::CombinePath(folder, name.c_str());
}

}  // namespace

std::wstring KeyStorageFiler::_MakeFileName(const std::wstring& typeId, const std::wstring& key) {
  std::wstring name;
  name.reserve(typeId.size() + key.size() + 8);
  AppendEscaped(name, typeId, true);
  name += L'-';
  AppendEscaped(name, key, false);
  name += L".json";
  return name;
}

std::wstring KeyStorageFiler::_TransactionFile(const std::wstring& folder) {
  return JoinFolder(JoinFolder(folder, L"copy"), L"_transaction.state");
}

ErrInfo KeyStorageFiler::_ReplaceFile(const std::wstring& path, const std::string& bytes, bool syncFolder) {
  const std::wstring temp = path + kTempSuffix;
  ErrInfo result = _fileOps->WriteNewFile(temp, bytes, true);
  if (!result.IsOk()) {
    _fileOps->Delete(temp, nullptr);
    return result;
  }
  result.SetChecked();
  uint32_t code = 0;
  if (!_fileOps->Rename(temp, path, &code)) {
    _fileOps->Delete(temp, nullptr);
    ERRINFO(ei);
    return ei.SetSysError(static_cast<int>(code), L"rename error: file \"" + path + L"\"");
  }
  if (syncFolder) {
    if (const int err = _fileOps->SyncFolderOf(path)) {
      ERRINFO(ei);
      return ei.SetSysError(os::WinErrorFromErrno(err), L"folder flush error: file \"" + path + L"\"");
    }
  }
  return ERRINFO_HERE();
}

bool KeyStorageFiler::_SyncFolder(const std::wstring& path, const wchar_t* step, bool quiet) {
  const int err = _fileOps->SyncFolderOf(path);
  if (err == 0) return true;
  ErrInfo failed("Storage::KeyStorageFiler::_SyncFolder", __FILE__, __LINE__);
  failed.SetSysError(os::WinErrorFromErrno(err), std::wstring(step) + L": folder flush error: file \"" + path + L"\"");
  if (quiet) failed.SetChecked();
  return false;
}

void KeyStorageFiler::_DeleteMatching(const std::wstring& folder, const wchar_t* regex) {
  Dir::ListFileNamesByRegex list(folder, regex, Dir::kFiles);
  for (const std::wstring& path : *list.GetResult()) _fileOps->Delete(path, nullptr);
}

bool KeyStorageFiler::_WriteValue(const std::wstring& path, const std::string& text) {
  const bool timed = _statisticsOn;
  if (!text.empty()) {
    if (timed) _statWriteFile.SetTimePoint(static_cast<int64_t>(os::GetPerfCounter()));
    ErrInfo result = _ReplaceFile(path, text, false);
    if (timed) _statWriteFile.AddTimePoint(static_cast<int64_t>(os::GetPerfCounter()));
    if (!result.IsOk()) {
      result.AppendError(L"Error writing Storage item");
      _Quiet(result);
      return false;
    }
    return true;
  }
  if (timed) _statDelFile.SetTimePoint(static_cast<int64_t>(os::GetPerfCounter()));
  uint32_t code = 0;
  const bool deleted = _fileOps->Delete(path, &code);
  if (timed) _statDelFile.AddTimePoint(static_cast<int64_t>(os::GetPerfCounter()));
  if (!deleted) {
    ErrInfo result("Storage::KeyStorageFiler::_WriteValue", __FILE__, __LINE__);
    result.SetSysError(static_cast<int>(code), L"Error deleting Storage item: " + path);
    _Quiet(result);
    // A file that is not there is as good as deleted.
    return code == os::kErrFileNotFound || code == os::kErrPathNotFound;
  }
  return true;
}

bool KeyStorageFiler::_WriteTransaction(const std::wstring& folder, const std::vector<BatchEntry>& entries,
                                        std::vector<size_t>* failedEntries) {
  if (failedEntries) failedEntries->clear();
  if (entries.empty()) return true;
  const std::wstring marker = _TransactionFile(folder);

  ErrInfo on = _ReplaceFile(marker, kTransactionOn, true);
  if (!on.IsOk()) {
    // Without the marker a crash during the main files could not be undone:
    // nothing is written, the caller queues the batch again.
    on.AppendError(L"Error writing transaction state file (on)");
    _Quiet(on);
    return false;
  }
  // A main file that could not be written is unchanged (it is replaced by
  // a rename, or not at all): with its copy left alone too, that value
  // keeps its state before the batch, and the others go on.
  std::vector<bool> written(entries.size(), true);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!_WriteValue(entries[i].MainPath, entries[i].Text)) written[i] = false;
  }
  // The marker may say false only once the main files are on the disk: as a
  // failed marker write, the batch is left unfinished and written again.
  if (!_SyncFolder(entries.front().MainPath, L"Storage batch, main files", _quietWriteFailures)) return false;

  ErrInfo off = _ReplaceFile(marker, kTransactionOff, true);
  if (!off.IsOk()) {
    // The marker still says true, so the copies stand for the state before
    // the batch; they are left as they are and the batch is written again.
    off.AppendError(L"Error writing transaction state file (off)");
    _Quiet(off);
    return false;
  }
  // A copy that is not written would stand for the state before the next
  // batch, should that one be cut off: its value is to be written again.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (written[i] && !_WriteValue(entries[i].CopyPath, entries[i].Text)) written[i] = false;
  }
  // Copies that may not be on the disk are written again with the batch.
  if (!_SyncFolder(entries.front().CopyPath, L"Storage batch, copy files", _quietWriteFailures)) return false;
  if (failedEntries) {
    for (size_t i = 0; i < entries.size(); ++i) {
      if (!written[i]) failedEntries->push_back(i);
    }
  }
  return true;
}

bool KeyStorageFiler::_LoadFolder(const std::wstring& folder, const std::shared_ptr<IKeyStorage>& storage) {
  std::wstring primary = folder;
  std::wstring secondary = JoinFolder(folder, L"copy");
  fs::AddTrailingSeparator(secondary);

  // New files of writes that never reached their rename.
  _DeleteMatching(primary, L".*\\.tmp$");
  _DeleteMatching(secondary, L".*\\.tmp$");

  const std::wstring marker = _TransactionFile(folder);
  JSON::Value state;
  const bool readable = JSON::ParseFile(marker, state) && state.IsObject();
  // After an interrupted batch the marker is reset only once the main files
  // are repaired from the copies and on disk: a crash during the repair
  // must find the marker still set, or it would take a half-repaired set of
  // main files for the whole one.
  const bool restoring = readable && state.Get<bool>(L"transaction", false);
  if (restoring) {
    std::swap(primary, secondary);
  } else if (!readable) {
    ErrInfo reset = _ReplaceFile(marker, kTransactionOff, true);
    if (!reset.IsOk()) reset.AppendError(L"Error restoring transaction state file (off)");
    _DeleteMatching(secondary, L".*\\.json.copy$");
  }

  // Names are compared exactly: file names are case-sensitive here, and two
  // keys that differ in case have two files.
  auto listNames = [](const std::wstring& dir) {
    std::set<std::wstring> names;
    Dir::ListFileNamesByRegex list(dir, L".*\\.json$", Dir::kFiles);
    for (const std::wstring& path : *list.GetResult()) names.insert(fs::GetFileNamePart(path));
    return names;
  };
  const std::set<std::wstring> primaryNames = listNames(primary);
  const std::set<std::wstring> secondaryNames = listNames(secondary);

  bool result = true;
  for (const std::wstring& name : primaryNames) {
    if (!_ReadFilePair(JoinFolder(primary, name), JoinFolder(secondary, name), storage)) result = false;
  }
  for (const std::wstring& name : secondaryNames) {
    if (primaryNames.count(name) == 0) _fileOps->Delete(JoinFolder(secondary, name), nullptr);
  }
  const bool primarySynced = _SyncFolder(JoinFolder(primary, L"x"), L"Storage load");
  const bool secondarySynced = _SyncFolder(JoinFolder(secondary, L"x"), L"Storage load");
  // A repair that may not be on the disk keeps the marker set, so that the
  // next load repairs again.
  if (restoring && primarySynced && secondarySynced) {
    ErrInfo reset = _ReplaceFile(marker, kTransactionOff, true);
    if (!reset.IsOk()) reset.AppendError(L"Error restoring transaction state file (off)");
  }
  return result;
}

bool KeyStorageFiler::_ReadFilePair(const std::wstring& primaryPath, const std::wstring& secondaryPath,
                                    const std::shared_ptr<IKeyStorage>& storage) {
  const std::wstring name = fs::GetFileNamePart(primaryPath);
  // The failures of one twin say nothing of the load when the other loads.
  const size_t failuresBefore = _loadFailures.size();
  std::string primaryText;
  std::string secondaryText;
  const bool primaryRead = _ReadTextFromFromFile(primaryPath, primaryText);
  const bool secondaryRead = _ReadTextFromFromFile(secondaryPath, secondaryText);
  if (!primaryRead) primaryText.clear();
  if (!secondaryRead) secondaryText.clear();
  const bool equal = primaryText == secondaryText;

  if (primaryRead && _ReadKeyValueFromStringToStorage(primaryPath, primaryText, storage)) {
    _loadFailures.resize(failuresBefore);
    if (!equal) {
      ErrInfo repair = _ReplaceFile(secondaryPath, primaryText, false);
      repair.SetChecked();
      if (!repair.IsOk()) {
        _Write(L"Error restoring Storage file copy. file:" + name + L" err:" + repair.ToShortString());
      }
    }
    return true;
  }
  if (secondaryRead && _ReadKeyValueFromStringToStorage(secondaryPath, secondaryText, storage)) {
    _loadFailures.resize(failuresBefore);
    if (!equal) {
      ErrInfo repair = _ReplaceFile(primaryPath, secondaryText, false);
      repair.SetChecked();
      if (!repair.IsOk()) {
        _Write(L"Error restoring Storage file from copy. file:" + name + L" err:" + repair.ToShortString());
      }
    }
    return true;
  }
  _Write(L"Error reading Storage file and file copy. file:" + name);
  return false;
}

bool KeyStorageFiler::_ReadTextFromFromFile(const std::wstring& path, std::string& text) {
  ErrInfo result("Storage::KeyStorageFiler::_ReadTextFromFromFile", __FILE__, __LINE__);
  result = fs::ReadWholeFile(path, text);
  if (!result.IsOk()) {
    _loadFailures.push_back(result.ToShortString());
    text.clear();
    return false;
  }
  if (text.empty()) {
    const std::wstring errorPath = _MakeErrorFileName(path);
    ErrInfo quarantine = _ReplaceFile(errorPath, std::string(), false);
    quarantine.SetChecked();
    if (quarantine.IsOk()) {
      _fileOps->Delete(path, nullptr);
    } else {
      _Write(L"Error writing empty storage error file. file:" + fs::GetFileNamePart(errorPath) + L" err:" +
             quarantine.ToShortString());
    }
    result.SetAppError(L"Cannot parse JSON file '" + path + L"' because its empty, removing it'");
    _loadFailures.push_back(result.ToShortString());
    return false;
  }
  result.SetChecked();
  return true;
}

bool KeyStorageFiler::_ReadKeyValueFromStringToStorage(const std::wstring& path, const std::string& text,
                                                       const std::shared_ptr<IKeyStorage>& storage) {
  std::wstring key;
  std::wstring why;
  std::shared_ptr<ValueBase> value = ReadValueFromText(text, &key, &why);
  if (value && storage) {
    storage->LoadValue(key, std::move(value));
    return true;
  }
  ErrInfo result("Storage::KeyStorageFiler::_ReadKeyValueFromStringToStorage", __FILE__, __LINE__);
  result.SetAppError(L"Cannot parse JSON file '" + path + L"' because it contains syntax errors'");
  // The log line keeps its words; whoever is told why a start failed also
  // learns what the parser or the record found.
  _loadFailures.push_back(result.ToShortString() + (why.empty() ? std::wstring() : L" (" + why + L")"));
  const std::wstring errorPath = _MakeErrorFileName(path);
  ErrInfo quarantine = _ReplaceFile(errorPath, text, false);
  quarantine.SetChecked();
  if (!quarantine.IsOk()) {
    _Write(L"Error writing Storage error file. file:" + fs::GetFileNamePart(errorPath) + L" err:" +
           quarantine.ToShortString());
  }
  return false;
}

void KeyStorageFiler::_Write(const std::wstring& text) {
  if (_log) _log->Write(std::wstring_view(text));
}

}  // namespace Storage
