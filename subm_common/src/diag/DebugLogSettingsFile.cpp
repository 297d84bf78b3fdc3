// CDebugLog: the settings file "<name>.log_settings.json" in the app folder.

#include <memory>

#include "diag/DebugLog.h"
#include "diag/DebugLogPaths.h"
#include "core/TextConv.h"
#include "fs/IFS.h"
#include "json/JsonParser.h"
#include "json/JsonValue.h"

namespace {

constexpr const wchar_t* kDefaultStreamName = L"TestLogStreamId";

// The whole file as bytes; empty when it cannot be opened or read whole.
bool ReadWholeFile(fs::IFS* fsys, const std::wstring& path, std::string* bytes) {
  std::unique_ptr<fs::IFile> file(fsys->Open(path, fs::kOpenRead | fs::kOpenExisting, 0));
  if (!file) return false;
  uint64_t size = 0;
  if (file->GetSize(&size) && size > 0 && size <= 0xFFFFFFFFull) {
    bytes->resize(static_cast<size_t>(size));
    uint32_t read = 0;
    if (!file->Read(bytes->data(), static_cast<uint32_t>(size), &read) || read != size) bytes->clear();
  }
  file->Close();
  return true;
}

// An unsigned 64-bit key: a negative number, one past the range or one of
// another type is the default (the typed getter would take -1 for the
// largest value, which switches the bound off).
uint64_t ReadSize(const JSON::Value& root, std::wstring_view key, uint64_t defaultValue) {
  const JSON::Value* value = root.IsObject() ? root.FindItem(key) : nullptr;
  if (!value || !value->IsInteger()) return defaultValue;
  if (!value->IsUnsignedInteger() && value->AsInt64() < 0) return defaultValue;
  return value->AsUInt64();
}

}  // namespace

void CDebugLog::ReadSettingsFile() {
  if (settings_.DebugLogName.empty()) settings_.DebugLogName = diag::ProgramFileName();
  const std::wstring path = diag::NormalizeSlashes(GetSettingsFilePath());

  cmn::SharedInstance<fs::implFS> fsHolder;
  fs::IFS* fsys = fsHolder.Get();
  std::string bytes;
  if (!ReadWholeFile(fsys, path, &bytes)) {
    WriteDefaultSettingsFile(path);
    if (!ReadWholeFile(fsys, path, &bytes)) bytes.clear();
  }

  // A file that gives nothing (empty, as a crash or a full disk can leave
  // it, unreadable, or not there and not writable) is read like a broken
  // one: every key takes its default, so the files go to the default folder,
  // where the cleanup finds them, rather than to the current folder.
  JSON::Value root;
  bool parsed = false;
  try {
    parsed = !bytes.empty() && JSON::ParseUtf8(bytes, root);
  } catch (const std::exception&) {
    parsed = false;
  }
  if (!parsed) root = JSON::Value();  // every key takes its default

  const std::wstring base = root.Get<std::wstring>(L"LogFolderPath", diag::TempFolder());
  logFolder_ = base;
  if (!logFolder_.empty() && logFolder_.back() != L'/' && logFolder_.back() != L'\\') logFolder_ += L'/';
  logFolder_ += settings_.DebugLogName + L".logs";
  ResolveLogFolder();
  MakeLogFolder();
  remakeFolder_ = true;

  const DebugLogSettings defaults;
  settings_.LogSegmentSize = ReadSize(root, L"LogSegmentSize", defaults.LogSegmentSize);
  settings_.TotalBytesLimit = ReadSize(root, L"TotalBytesLimit", defaults.TotalBytesLimit);
  settings_.MaxDaysKeepAlive = root.Get<uint32_t>(L"MaxDaysKeepAlive", defaults.MaxDaysKeepAlive);
  settings_.LoggingLevel = root.Get<int32_t>(L"LoggingLevel", defaults.LoggingLevel);
  settings_.TimeLogging = root.Get<bool>(L"TimeLogging", defaults.TimeLogging);
  settings_.ThreadIdLogging = root.Get<bool>(L"ThreadIdLogging", defaults.ThreadIdLogging);
  settings_.UseFilesFilter = root.Get<bool>(L"UseFilesFilter", defaults.UseFilesFilter);
  settings_.EntriesPerMinute = root.Get<uint32_t>(L"EntriesPerMinute", defaults.EntriesPerMinute);
  settings_.WriteToDisk = root.Get<bool>(L"WriteToDisk", defaults.WriteToDisk);
  settings_.StackDumpInDebug = root.Get<bool>(L"StackDumpInDebug", defaults.StackDumpInDebug);

  const JSON::Value* states = root.IsObject() ? root.FindItem(L"LogStates") : nullptr;
  if (!states || !states->IsArray()) return;
  std::lock_guard<std::mutex> lock(streamMutex_);
  for (const JSON::Value& element : states->GetElements()) {
    IDebugLog::LogStatesData data{kDefaultStreamName, false};
    if (element.IsObject() && element.ItemCount() == 1) {
      const auto& [name, value] = *element.GetMembers().begin();
      data.name = name;
      data.state = false;
      if (value.GetType() == JSON::kTypeLiteral || value.IsInteger()) {
        try {
          data.state = value.AsBool();
        } catch (const std::exception&) {
          data.state = false;
        }
      }
    }
    if (!data.name.empty()) streams_[data.name] = data.state;
  }
}

void CDebugLog::WriteDefaultSettingsFile(const std::wstring& path) {
  const DebugLogSettings defaults;
  JSON::Value root;
  root.MakeObject();
  root.Item(L"LogFolderPath").SetString(diag::TempFolder());
  root.Item(L"LogSegmentSize").SetUInt64(defaults.LogSegmentSize);
  root.Item(L"TotalBytesLimit").SetUInt64(defaults.TotalBytesLimit);
  root.Item(L"MaxDaysKeepAlive").SetUInt32(defaults.MaxDaysKeepAlive);
  root.Item(L"LoggingLevel").SetInt32(defaults.LoggingLevel);
  root.Item(L"TimeLogging").SetBool(defaults.TimeLogging);
  root.Item(L"ThreadIdLogging").SetBool(defaults.ThreadIdLogging);
  root.Item(L"UseFilesFilter").SetBool(defaults.UseFilesFilter);
  root.Item(L"EntriesPerMinute").SetUInt32(defaults.EntriesPerMinute);
  root.Item(L"WriteToDisk").SetBool(defaults.WriteToDisk);
  JSON::Value& states = root.Item(L"LogStates");
  states.MakeArray();
  {
    std::lock_guard<std::mutex> lock(streamMutex_);
    if (streams_.empty()) {
      JSON::Value element;
      element.Item(kDefaultStreamName).SetBool(false);
      states.Append(std::move(element));
    }
    for (const auto& [name, on] : streams_) {
      JSON::Value element;
      element.Item(std::wstring_view(name)).SetBool(on);
      states.Append(std::move(element));
    }
  }
  std::string bytes;
  try {
    bytes = cmn::WideToUtf8(root.ToText());
  } catch (const std::exception&) {
    return;
  }

  cmn::SharedInstance<fs::implFS> fsHolder;
  std::unique_ptr<fs::IFile> file(
      fsHolder.Get()->Open(path, fs::kOpenWrite | fs::kOpenCreateAlways, 0));
  if (!file) return;  // silent: the defaults stay
  uint32_t written = 0;
  file->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &written);
  file->Flush();
  file->Close();
}
