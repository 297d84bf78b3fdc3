/*
 * Checks the error result type: how its text forms are built, how system and application errors
 * combine in one result, and how the checked mark passes on with copying and assignment. A result
 * that ends a test with an error in it has been marked checked by then, either directly or by
 * being copied from. A copy and its source keep separate checked marks although both point to one
 * record.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/ErrInfo.h"
#include "core/ProcessLogHooks.h"
#include "core/SystemError.h"

namespace {

// ERRINFO records the function it stands in, so this helper's own name and namespace are what
// QualifiedMethodNameAndFileName reads back.
ErrInfo MakeAppError(const wchar_t* text) {
  ERRINFO(ei);
  return ei.SetAppError(text);
}

TEST(ErrInfo, FreshResultIsOk) {
  ERRINFO(ei);
  EXPECT_TRUE(ei.IsOk());
  EXPECT_EQ(ei.GetCode(), 0u);
  EXPECT_TRUE(ei.GetText().empty());
  EXPECT_EQ(ei.ToShortString(), L"Ok:");
  EXPECT_FALSE(ei.IsChecked());
}

TEST(ErrInfo, QualifiedMethodNameAndFileName) {
  ErrInfo ei = MakeAppError(L"boom");
  ei.SetChecked();
  EXPECT_STREQ(ei.GetMethod(), "{anonymous}::MakeAppError");
  const std::wstring s = ei.ToString();
  // Compared only up to the colon after the file name, so edits that move ERRINFO don't break the
  // test. rfind from position 0 can match only at the start.
  EXPECT_EQ(s.rfind(L"Error: boom Method={anonymous}::MakeAppError File=err_info_test.cpp:", 0), 0u) << s;
  EXPECT_EQ(s.back(), L' ');
}

// The names read the same whichever compiler wrote __PRETTY_FUNCTION__.
TEST(ErrInfo, QualifiedNameOfEitherCompilersForm) {
  using cmn::detail::InternQualifiedName;
  EXPECT_STREQ(InternQualifiedName("ErrInfo {anonymous}::MakeAppError(const wchar_t*)"), "{anonymous}::MakeAppError");
  EXPECT_STREQ(InternQualifiedName("ErrInfo (anonymous namespace)::MakeAppError(const wchar_t *)"),
               "{anonymous}::MakeAppError");
  EXPECT_STREQ(InternQualifiedName("JSON::Result* JSON::StreamParser::ProcessText(const char*, size_t)"),
               "JSON::StreamParser::ProcessText");
  EXPECT_STREQ(InternQualifiedName("JSON::Result *JSON::StreamParser::ProcessText(const char *, size_t)"),
               "JSON::StreamParser::ProcessText");
  EXPECT_STREQ(InternQualifiedName("const std::wstring &Media::Named::Name() const"), "Media::Named::Name");
  EXPECT_STREQ(InternQualifiedName("void Run(F) [with F = {anonymous}::Go()::<lambda()>]"), "Run");
  EXPECT_STREQ(InternQualifiedName("void Run(F) [F = (lambda at x.cpp:3:4)]"), "Run");
  // Blanks and brackets inside template arguments belong to the name, so the cut can't simply be
  // made at the first parenthesis or the last blank.
  EXPECT_STREQ(InternQualifiedName("int (anonymous namespace)::Box<int [2]>::Get() [T = int [2]]"),
               "{anonymous}::Box<int [2]>::Get");
}

TEST(ErrInfo, FileNamePartOfEitherSeparator) {
  ErrInfo a("M", "C:\\src\\dir\\x.cpp", 7);
  ErrInfo b("M", "/src/dir/x.cpp", 7);
  EXPECT_EQ(a.ToString(), L"Ok: Method=M File=x.cpp:7 ");
  EXPECT_EQ(a.ToString(), b.ToString());
}

TEST(ErrInfo, SystemErrorItem) {
  ErrInfo ei("F", nullptr, 0);
  ei.SetSysError(10054, L"recv failed");
  ei.SetChecked();
  const std::wstring s = ei.ToShortString();
  // The code appears in decimal and in hexadecimal (10054 is 2746h). The system's own text after
  // the parenthesis depends on the platform and isn't compared.
  EXPECT_EQ(s.rfind(L"ErrType: 1 ErrCode: 10054/2746h (", 0), 0u) << s;
  EXPECT_NE(s.find(L") Error: recv failed"), std::wstring::npos) << s;
}

TEST(ErrInfo, ErrorLabelRule) {
  // The label is added unless the text already begins with "Error" in exactly that case. An empty
  // text gives the bare label without a blank after it.
  struct Case {
    const wchar_t* text;
    const wchar_t* shortForm;
  } cases[] = {
      {L"Error reading", L"Error reading"},
      {L"Error", L"Error"},
      {L"Err", L"Error: Err"},
      {L"error reading", L"Error: error reading"},
      {L"", L"Error:"},
  };
  for (const auto& c : cases) {
    ErrInfo ei("F", nullptr, 0);
    ei.SetAppError(c.text);
    ei.SetChecked();
    EXPECT_EQ(ei.ToShortString(), c.shortForm) << c.text;
  }
}

TEST(ErrInfo, AppendJoinsWithLineBreakAndKeepsType) {
  ErrInfo a("F", nullptr, 0);
  a.AppendError(L"one").AppendError(L"two");
  EXPECT_EQ(a.GetType(), ErrInfo::kTypeApp);
  EXPECT_EQ(a.GetText(), L"one" + cmn::detail::ProcessLogLineBreak() + L"two");
  a.SetChecked();

  ErrInfo b("F", nullptr, 0);
  // Appending adds text only: type and code stay those of the system error, whereas SetAppError
  // changes the type.
  b.SetSysError(5, L"denied").AppendError(L"more");
  EXPECT_EQ(b.GetType(), ErrInfo::kTypeSystem);
  EXPECT_EQ(b.GetCode(), 5u);
  b.SetChecked();
}

TEST(ErrInfo, AppErrorAfterSysErrorKeepsCode) {
  ErrInfo ei("F", nullptr, 0);
  ei.SetSysError(5, L"x").SetAppError(L"y");
  EXPECT_EQ(ei.GetType(), ErrInfo::kTypeApp);
  EXPECT_EQ(ei.GetCode(), 5u);
  // The code 5 can still be read with GetCode, but the short form leaves it out once the type is
  // application.
  EXPECT_EQ(ei.ToShortString(), L"Error: y");
  ei.SetChecked();
}

TEST(ErrInfo, CopySharesRecordAndMarksSourceChecked) {
  ErrInfo src("F", nullptr, 0);
  src.SetAppError(L"a");
  ErrInfo copy(src);
  EXPECT_TRUE(src.IsChecked());
  EXPECT_FALSE(copy.IsChecked());
  copy.SetAppError(L"b");
  EXPECT_EQ(src.GetText(), L"b");  // the record is shared
  copy.SetChecked();

  ErrInfo moved(std::move(copy));
  // A move empties its source, so only `moved` still needs marking.
  EXPECT_TRUE(copy.IsOk());
  EXPECT_FALSE(moved.IsOk());
  moved.SetChecked();
}

TEST(ErrInfo, AssignSuccessOverFailureDropsIt) {
  ErrInfo failure("F", nullptr, 0);
  failure.SetAppError(L"lost");
  ErrInfo ok("G", nullptr, 0);
  failure = ok;
  EXPECT_TRUE(failure.IsOk());
  EXPECT_TRUE(ok.IsChecked());
}

TEST(ErrException, CarriesMessage) {
  try {
    throw ErrException("Protocol error. No ack received");
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Protocol error. No ack received");
  }
}

}  // namespace
