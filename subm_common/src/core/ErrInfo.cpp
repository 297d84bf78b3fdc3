/*
 * Carries the outcome of an operation and makes sure an unhandled failure reaches the process log.
 * Success has no record; the first setter creates one, and copies share it. Each object has its
 * own checked flag, and handing a result on marks the source as checked, so the duty to report
 * moves to the receiver. The destructor writes what is left unchecked. A second part shortens
 * compiler function signatures to qualified names and stores them for the process lifetime.
 */
#include "core/ErrInfo.h"

#include <mutex>
#include <sstream>
#include <unordered_set>

#include "core/ProcessLogHooks.h"
#include "core/SystemError.h"
#include "core/TextConv.h"

namespace {

// GetText returns a reference, so a success result needs a string that outlives the call.
const std::wstring& EmptyText() {
  static const std::wstring empty;
  return empty;
}

const char* FileNamePart(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

// Reads the forms of both g++ and clang, and gives the same name for both:
// clang writes "(anonymous namespace)" where g++ writes "{anonymous}", puts
// "*" and "&" of the return type before the name, and lists template
// arguments as " [T = int]" where g++ writes " [with T = int]".
std::string QualifiedName(std::string_view pretty) {
  std::string_view s = pretty;
  // g++ form: everything from the template argument list on is cut.
  if (auto with = s.find(" [with "); with != std::string_view::npos) {
    s = s.substr(0, with);
  } else if (!s.empty() && s.back() == ']') {
    // clang form: walks back to the '[' matching the final ']', so nested brackets as in " [T =
    // int[3]]" go as a whole.
    int depth = 0;
    for (size_t i = s.size(); i-- > 0;) {
      if (s[i] == ']') ++depth;
      if (s[i] == '[' && --depth == 0) {
        if (i > 0 && s[i - 1] == ' ') s = s.substr(0, i - 1);
        break;
      }
    }
  }
  // Cut the parameter list: the '(' that matches the last ')'.
  if (auto close = s.rfind(')'); close != std::string_view::npos) {
    // Counting backwards takes nested parentheses along: "void f(void (*)(int))" becomes "void f".
    // Qualifiers after the list, such as const, go with it.
    int depth = 0;
    for (size_t i = close + 1; i-- > 0;) {
      if (s[i] == ')') ++depth;
      if (s[i] == '(' && --depth == 0) {
        s = s.substr(0, i);
        break;
      }
    }
  }
  // Drop the return type: the text up to the last blank outside <...> and (...).
  int angle = 0;
  // The depths hide blanks inside a type: in "std::map<int, int> ns::f" only the blank before ns
  // counts.
  int paren = 0;
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '<') ++angle;
    else if (s[i] == '>') --angle;
    else if (s[i] == '(') ++paren;
    else if (s[i] == ')') --paren;
    else if (s[i] == ' ' && angle == 0 && paren == 0 && s.substr(i + 1, 8) != "operator") start = i + 1;
  }
  // For "int *ns::f" this leaves "*ns::f", and the loop below removes the star.
  s = s.substr(start);
  while (!s.empty() && (s.front() == '*' || s.front() == '&')) s.remove_prefix(1);
  std::string name(s);
  constexpr std::string_view kClangAnonymous = "(anonymous namespace)";
  // Ends because the replacement does not contain the searched text.
  for (size_t at; (at = name.find(kClangAnonymous)) != std::string::npos;) {
    name.replace(at, kClangAnonymous.size(), "{anonymous}");
  }
  return name;
}

}  // namespace

namespace cmn::detail {

const char* InternQualifiedName(const char* prettyFunction) {
  static std::mutex mutex;
  static auto* names = new std::unordered_set<std::string>();  // never freed: pointers outlive statics
  std::lock_guard<std::mutex> lock(mutex);
  // Set elements keep their address when the table grows and none is erased, so the pointer stays
  // valid. Equal names share one pointer.
  return names->insert(QualifiedName(prettyFunction)).first->c_str();
}

}  // namespace cmn::detail

// Takes the source's flag before the body marks the source as checked. The record is shared, not
// cloned, so a later setter on one copy shows in the other.
ErrInfo::ErrInfo(const ErrInfo& other)
    : data_(other.data_), method_(other.method_), file_(other.file_), line_(other.line_), checked_(other.checked_) {
  const_cast<ErrInfo&>(other).checked_ = true;
}

ErrInfo& ErrInfo::operator=(const ErrInfo& other) {
  if (this != &other) {
    data_ = other.data_;
    method_ = other.method_;
    file_ = other.file_;
    line_ = other.line_;
    checked_ = other.checked_;
  }
  // Must follow the copying of the flag; the other way round the receiver would look checked and
  // its failure would never be logged.
  const_cast<ErrInfo&>(other).checked_ = true;
  return *this;
}

ErrInfo::ErrInfo(ErrInfo&& other) noexcept
    : data_(std::move(other.data_)),
      method_(other.method_),
      file_(other.file_),
      line_(other.line_),
      checked_(other.checked_) {
  // The source ends as a checked success, so its destructor writes nothing.
  other.data_.reset();
  other.checked_ = true;
}

ErrInfo& ErrInfo::operator=(ErrInfo&& other) noexcept {
  if (this != &other) {
    data_ = std::move(other.data_);
    other.data_.reset();
    method_ = other.method_;
    file_ = other.file_;
    line_ = other.line_;
    checked_ = other.checked_;
  }
  other.checked_ = true;
  return *this;
}

ErrInfo::~ErrInfo() {
  if (data_ && !checked_) cmn::detail::WriteToProcessLog(ToString());
}

ErrData& ErrInfo::Data() {
  // The existence of the record is what makes a failure: even an empty text or code 0 makes IsOk
  // false.
  if (!data_) data_ = std::make_shared<ErrData>();
  return *data_;
}

ErrInfo& ErrInfo::SetSysError(int code, const std::wstring& text) {
  ErrData& d = Data();
  d.type = kTypeSystem;
  // A negative code wraps, -1 becoming 4294967295; Format casts it back to int for the system
  // text.
  d.code = static_cast<uint32_t>(code);
  d.text = text;
  return *this;
}

ErrInfo& ErrInfo::SetSysError(int code, const wchar_t* text) { return SetSysError(code, std::wstring(text ? text : L"")); }

ErrInfo& ErrInfo::SetAppError(std::wstring_view text) {
  ErrData& d = Data();
  d.type = kTypeApp;
  // The code is left alone, so one set earlier by SetSysError remains in GetCode; Format prints
  // codes for system errors only.
  d.text.assign(text);
  return *this;
}

ErrInfo& ErrInfo::SetAppError(const std::wstring& text) { return SetAppError(std::wstring_view(text)); }
ErrInfo& ErrInfo::SetAppError(const wchar_t* text) { return SetAppError(std::wstring_view(text ? text : L"")); }
ErrInfo& ErrInfo::SetAppErrorUtf8(std::string_view utf8) { return SetAppError(cmn::Utf8ToWide(utf8)); }

ErrInfo& ErrInfo::AppendError(const std::wstring& text) {
  // Must be read before Data(), which creates the record. An existing error keeps its type and
  // code and only gains a line.
  const bool fresh = !data_;
  ErrData& d = Data();
  if (fresh) d.type = kTypeApp;
  if (d.text.empty()) {
    d.text = text;
  } else {
    d.text += cmn::detail::ProcessLogLineBreak();
    d.text += text;
  }
  return *this;
}

ErrInfo& ErrInfo::AppendError(const wchar_t* text) { return AppendError(std::wstring(text ? text : L"")); }

const std::wstring& ErrInfo::GetText() const { return data_ ? data_->text : EmptyText(); }

std::wstring ErrInfo::Format(bool withLocation) const {
  std::wostringstream out;
  bool first = true;
  // Puts a blank before each item except the first.
  auto item = [&](const std::wstring& text) {
    if (!first) out << L' ';
    out << text;
    first = false;
  };
  auto location = [&]() {
    std::wstring loc;
    if (method_) loc += L"Method=" + cmn::Utf8ToWide(method_);
    if (file_) {
      loc += L" File=" + cmn::Utf8ToWide(FileNamePart(file_)) + L":" + std::to_wstring(line_) + L" ";
    }
    return loc;
  };
  if (!data_) {
    item(L"Ok:");
    if (withLocation) item(location());
    return out.str();
  }
  if (data_->type == kTypeSystem) {
    wchar_t hex[16];
    // Code 110 prints as "110/6Eh"; eight hex digits at most fit the buffer easily.
    swprintf(hex, 16, L"%X", data_->code);
    item(L"ErrType: " + std::to_wstring(data_->type) + L" ErrCode: " + std::to_wstring(data_->code) + L"/" + hex +
         L"h (" + os::GetSystemErrorText(static_cast<int>(data_->code)) + L")");
  }
  const std::wstring& text = data_->text;
  // A text that already begins with "Error" gets no second prefix; the comparison is
  // case-sensitive.
  if (!(text.size() >= 5 && text.compare(0, 5, L"Error") == 0)) item(L"Error:");
  if (!text.empty()) item(text);
  if (withLocation) item(location());
  return out.str();
}

std::wstring ErrInfo::ToString() const { return Format(true); }
std::wstring ErrInfo::ToShortString() const { return Format(false); }
