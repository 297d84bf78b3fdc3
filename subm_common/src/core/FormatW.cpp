#include "core/FormatW.h"

#include <cerrno>
#include <clocale>
#include <cwchar>
#include <vector>

#include <locale.h>

namespace cmn::detail {

namespace {

// glibc's vswprintf returns -1 both for a format error and for output that
// does not fit, and it cannot measure with a null buffer. So the output is
// tried in a buffer that grows; errno tells a real format error apart. The
// ceiling keeps a format that never fits from taking all memory.
constexpr size_t kFirstSize = 256;
constexpr size_t kMaxSize = size_t{16} * 1024 * 1024;  // wide characters

bool IsFormatErrno(int err) { return err == EILSEQ || err == EINVAL || err == EOVERFLOW; }

// Narrow arguments (%s, %hs) are UTF-8 throughout the programs, but glibc
// decodes them with the calling thread's LC_CTYPE, which is "C" unless the
// process changed it, and then fails on every non-ASCII byte. Formatting
// therefore runs under a UTF-8 character type for the duration of the call;
// the other categories stay "C", so numbers never depend on the user's locale.
class ScopedUtf8CType {
 public:
  ScopedUtf8CType() {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8 != static_cast<locale_t>(0)) previous_ = uselocale(utf8);
  }
  ~ScopedUtf8CType() {
    if (previous_ != static_cast<locale_t>(0)) uselocale(previous_);
  }
  ScopedUtf8CType(const ScopedUtf8CType&) = delete;
  ScopedUtf8CType& operator=(const ScopedUtf8CType&) = delete;

 private:
  locale_t previous_ = static_cast<locale_t>(0);
};

}  // namespace

std::wstring FormatWV(const wchar_t* format, va_list args) {
  if (format == nullptr || *format == L'\0') return {};
  const ScopedUtf8CType utf8CType;

  wchar_t stackBuffer[kFirstSize];
  {
    va_list copy;
    va_copy(copy, args);
    errno = 0;
    const int n = vswprintf(stackBuffer, kFirstSize, format, copy);
    const int err = errno;
    va_end(copy);
    if (n >= 0) return std::wstring(stackBuffer, static_cast<size_t>(n));
    if (IsFormatErrno(err)) return {};
  }

  std::vector<wchar_t> buffer;
  for (size_t size = kFirstSize * 4; size <= kMaxSize; size *= 4) {
    buffer.resize(size);
    va_list copy;
    va_copy(copy, args);
    errno = 0;
    const int n = vswprintf(buffer.data(), size, format, copy);
    const int err = errno;
    va_end(copy);
    if (n >= 0) return std::wstring(buffer.data(), static_cast<size_t>(n));
    if (IsFormatErrno(err)) return {};
  }
  return {};
}

std::wstring FormatWRaw(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring result = FormatWV(format, args);
  va_end(args);
  return result;
}

}  // namespace cmn::detail
