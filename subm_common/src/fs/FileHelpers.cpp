/*
 * Reads and writes whole files, turning a failed step into an ErrInfo with a system error number,
 * the step and the path. The read variants end in the size-limited ReadWholeFile and the write
 * variants in WriteToFile. Error numbers come from the file-system object when Open fails and from
 * the open file for the calls after it. The unique_ptr closes the file on each way out.
 */
#include "fs/FileHelpers.h"

#include <cstring>
#include <limits>
#include <memory>

#include "core/SystemError.h"
#include "core/TextConv.h"
#include "fs/IFS.h"

namespace fs {

namespace {

cmn::SharedInstance<implFS> g_fsHolder;

std::wstring StepText(const wchar_t* step, const std::wstring& path) {
  std::wstring text = step;
  text += L" error: file \"";
  text += path;
  text += L'"';
  return text;
}

}  // namespace

ErrInfo ReadWholeFile(const std::wstring& path, std::string& bytes) {
  return ReadWholeFile(path, bytes, std::numeric_limits<uint64_t>::max());
}

ErrInfo ReadWholeFile(const std::wstring& path, std::string& bytes, uint64_t maxBytes) {
  ERRINFO(ei);
  bytes.clear();
  IFS* fsys = g_fsHolder.Get();
  std::unique_ptr<IFile> file(fsys->Open(path, kOpenRead, 0));
  if (!file) return ei.SetSysError(static_cast<int>(fsys->GetLastError()), StepText(L"open", path));
  uint64_t size = 0;
  if (!file->GetSize(&size)) return ei.SetSysError(static_cast<int>(file->GetLastError()), StepText(L"getsize", path));
  // The limit is inclusive and is checked before the buffer grows: with maxBytes 10, a file of 10
  // bytes is read and one of 11 is refused.
  if (size > maxBytes) {
    return ei.SetSysError(os::kErrFileTooLarge,
                          StepText(L"read", path) + L" is larger than " + std::to_wstring(maxBytes) + L" bytes");
  }
  // One read call takes at most 4 GiB - 1; a larger file is not a whole-file
  // read and would not fit the count.
  if (size > std::numeric_limits<uint32_t>::max() || size > bytes.max_size())
    return ei.SetSysError(os::kErrNotEnoughMemory, StepText(L"read", path));
  try {
    bytes.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return ei.SetSysError(os::kErrNotEnoughMemory, StepText(L"read", path));
  }
  // An empty file succeeds without a Read call. Otherwise a short read counts as a failure,
  // although bytes has already been grown to the full size.
  if (size != 0) {
    uint32_t read = 0;
    if (!file->Read(bytes.data(), static_cast<uint32_t>(size), &read) || read != size)
      return ei.SetSysError(static_cast<int>(file->GetLastError()), StepText(L"read", path));
  }
  return ei;
}

ErrInfo ReadTextFile(const std::wstring& path, std::string& bytes) { return ReadWholeFile(path, bytes); }

ErrInfo ReadTextFileW(const std::wstring& path, std::wstring& text) {
  std::string bytes;
  ErrInfo ei = ReadWholeFile(path, bytes);
  // Runs after a failure too, so text does not keep its earlier content; after a failed open it is
  // converted from an empty string.
  text = cmn::Utf8ToWide(bytes);
  return ei;
}

ErrInfo WriteToFile(const std::wstring& path, const void* data, size_t size, bool truncate, bool flush) {
  ERRINFO(ei);
  // One write call takes at most 4 GiB - 1 bytes. More is refused before the
  // file is touched instead of writing a cut part of it.
  if (size > std::numeric_limits<uint32_t>::max())
    return ei.SetSysError(os::kErrInvalidParameter, StepText(L"write", path));
  IFS* fsys = g_fsHolder.Get();
  std::unique_ptr<IFile> file(fsys->Open(path, kOpenWrite | (truncate ? kOpenCreateAlways : 0), 0));
  if (!file) return ei.SetSysError(static_cast<int>(fsys->GetLastError()), StepText(L"open", path));
  // Without create-always the old content stays, so the position has to be moved to the end before
  // Write for the data to be appended.
  if (!truncate && !file->Seek(0, kSeekEnd))
    return ei.SetSysError(static_cast<int>(file->GetLastError()), StepText(L"SetPointer", path));
  const uint32_t count = static_cast<uint32_t>(size);
  uint32_t written = 0;
  if (!file->Write(data, count, &written) || written != size)
    return ei.SetSysError(static_cast<int>(file->GetLastError()), StepText(L"write", path));
  if (flush && !file->Flush())
    return ei.SetSysError(static_cast<int>(file->GetLastError()), StepText(L"flush", path));
  return ei;
}

ErrInfo WriteTextFile(const std::wstring& path, const std::string& bytes) {
  return WriteToFile(path, bytes.data(), bytes.size(), true, true);
}

ErrInfo WriteTextFileSz(const std::wstring& path, const char* text) {
  // strlen must not get a null pointer; null is written as an empty text, which leaves an empty
  // file.
  const char* safe = text ? text : "";
  return WriteToFile(path, safe, std::strlen(safe), true, true);
}

ErrInfo WriteTextFileW(const std::wstring& path, const wchar_t* text) {
  // A wstring_view must not be built from a null pointer, so null takes the empty view instead.
  const std::string utf8 = cmn::WideToUtf8(text ? std::wstring_view(text) : std::wstring_view());
  return WriteToFile(path, utf8.c_str(), std::strlen(utf8.c_str()), true, true);
}

}  // namespace fs
