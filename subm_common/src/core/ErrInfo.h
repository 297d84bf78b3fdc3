#pragma once
// The result of every fallible operation: the function, file and line that
// made it and, on failure, a shared error record. A failure destroyed without
// having been checked or handed on is written to the process debug log.

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

struct ErrData {
  uint32_t code = 0;
  uint32_t type = 0;  // 1 = system error with a code, 3 = application error
  std::wstring text;
};

class ErrInfo {
 public:
  static constexpr uint32_t kTypeSystem = 1;
  static constexpr uint32_t kTypeApp = 3;

  ErrInfo(const char* method, const char* file, int line) : method_(method), file_(file), line_(line) {}
  ErrInfo(const ErrInfo& other);
  ErrInfo& operator=(const ErrInfo& other);
  ErrInfo(ErrInfo&& other) noexcept;
  ErrInfo& operator=(ErrInfo&& other) noexcept;
  virtual ~ErrInfo();

  ErrInfo& SetSysError(int code, const std::wstring& text);
  ErrInfo& SetSysError(int code, const wchar_t* text);
  ErrInfo& SetAppError(const std::wstring& text);
  ErrInfo& SetAppError(const wchar_t* text);
  ErrInfo& SetAppError(std::wstring_view text);
  ErrInfo& SetAppErrorUtf8(std::string_view utf8);
  ErrInfo& AppendError(const std::wstring& text);
  ErrInfo& AppendError(const wchar_t* text);

  bool IsOk() const { return !data_; }
  uint32_t GetCode() const { return data_ ? data_->code : 0; }
  uint32_t GetType() const { return data_ ? data_->type : 0; }
  const std::wstring& GetText() const;
  std::wstring ToString() const;
  std::wstring ToShortString() const;

  bool IsChecked() const { return checked_; }
  void SetChecked() { checked_ = true; }

  const char* GetMethod() const { return method_; }
  const char* GetFile() const { return file_; }
  int GetLine() const { return line_; }

 private:
  ErrData& Data();
  std::wstring Format(bool withLocation) const;

  std::shared_ptr<ErrData> data_;
  const char* method_;
  const char* file_;
  int line_;
  bool checked_ = false;
};

// The one exception class of the common frame.
class ErrException : public std::exception {
 public:
  explicit ErrException(const std::string& message) : message_(message) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

namespace cmn::detail {
// Turns __PRETTY_FUNCTION__ into the qualified function name
// ("Sync::EventQueue::Start") and keeps it for the life of the process.
const char* InternQualifiedName(const char* prettyFunction);
}  // namespace cmn::detail

// The qualified name of the enclosing function, computed once per function
// (a statement expression keeps the static inside the caller).
#define ERRINFO_FUNCTION_NAME                                                                  \
  __extension__({                                                                              \
    static const char* const vt_errinfo_fn_ = ::cmn::detail::InternQualifiedName(__PRETTY_FUNCTION__); \
    vt_errinfo_fn_;                                                                            \
  })

// Declares a success result `var` located at this function and line:
//   ERRINFO(ei);
//   if (failed) return ei.SetAppError(L"...");
#define ERRINFO(var) ErrInfo var(ERRINFO_FUNCTION_NAME, __FILE__, __LINE__)
// A result value located here, for `return ERRINFO_HERE().SetAppError(...)`.
#define ERRINFO_HERE() ErrInfo(ERRINFO_FUNCTION_NAME, __FILE__, __LINE__)
