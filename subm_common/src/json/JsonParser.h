#pragma once
// JSON text to JSON::Value. Two layers: JSON::Parser, a state machine fed one
// character at a time that knows only the grammar and reports events to a
// JSON::IParserCallback; and JSON::ParsingBuilder, the callback that builds
// the tree straight into a target value and throws JSON::Exception when the
// text is wrong. JSON::Parse / ParseUtf8 / ParseFile put the two together.
//
// Thread affinity: a parser and its builder belong to one thread during a
// parse. The character-class table is a shared constant.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "json/JsonValue.h"

namespace Parse {

// A parser fed one character at a time.
class IGenericCharParser {
 public:
  virtual ~IGenericCharParser() = default;
  virtual void Reset() = 0;
  // Returns false once the parse has failed.
  virtual bool ProcessChar(uint32_t c) = 0;
  // Feeds the end of the text (the character 0).
  virtual bool ProcessEnd() = 0;
  virtual bool IsFailed() const = 0;
  virtual bool IsFinished() const = 0;

  // Feeds `text` in order and stops after a refused character, after the
  // character that finishes the document, before a NUL or at the end.
  // Returns the number of characters consumed. Parsers override it with a
  // faster loop; the result is that of calling ProcessChar one by one.
  virtual size_t ProcessChars(const wchar_t* text, size_t length);

  // Feeds the text up to its first NUL. True as soon as the document is
  // finished (the rest is not read); false at the first refused character.
  // At the end of the text, with `final`, feeds the end and reports whether
  // it was accepted and finished the document; without `final`, true.
  // Any std::exception that escapes gives false.
  bool ParseText(const std::wstring& text, bool final);
};

}  // namespace Parse

namespace JSON {

// Error codes of JSON::Parser (0 is never raised).
enum ParserError : int32_t {
  kErrNone = 0,
  kErrValueExpected = 1,
  kErrInvalidEndChars = 2,
  kErrSquareBracketMismatch = 3,
  kErrCommaOrSquareBracketExpected = 4,
  kErrCurlyBraceMismatch = 5,
  kErrKeyExpected = 6,
  kErrColonExpected = 7,
  kErrCommaOrCurlyBraceExpected = 8,
  kErrInvalidStringChar = 9,
  kErrInvalidEscape = 10,
  kErrDigitExpected = 11,
  kErrIntegerOverflow = 12,
  kErrFractionOverflow = 13,
  kErrExponentOverflow = 14,
  kErrNumberSyntax = 15,
  kErrInvalidComma = 16,
  kErrLiteralChar = 17,
  kErrExtraBrace = 18,
  kErrUnclosedString = 19,
  kErrUnclosedContainer = 20,
  // Input from outside is bounded: more open containers than kMaxDepth.
  kErrTooDeep = 21,
};

// Deepest nesting of objects and arrays the parser accepts.
inline constexpr size_t kMaxDepth = 512;

// The text of a parser error code ("unidentified parser error" when unknown).
const char* ParserErrorText(int32_t code) noexcept;

// Events of the parser. Characters are whole code points.
class IParserCallback {
 public:
  virtual ~IParserCallback() = default;
  virtual void Reset() = 0;
  virtual void OnError(int32_t code) = 0;
  virtual void OnObjectBegin() = 0;
  virtual void OnObjectNextMember() = 0;
  virtual void OnObjectEnd() = 0;
  virtual void OnArrayBegin() = 0;
  virtual void OnArrayNextElement() = 0;
  virtual void OnArrayEnd() = 0;
  virtual void OnKeyBegin() = 0;
  virtual void OnKeyChar(uint32_t c) = 0;
  virtual void OnKeyEnd() = 0;
  virtual void OnStringBegin() = 0;
  virtual void OnStringChar(uint32_t c) = 0;
  virtual void OnStringEnd() = 0;
  virtual void OnLiteral(int32_t code) = 0;
  virtual void OnInteger(int64_t value) = 0;
  virtual void OnDouble(double value) = 0;

  // A positive integer above INT64_MAX (up to UINT64_MAX). By default it is
  // reported as OnInteger with the same 64 bits.
  virtual void OnUnsignedInteger(uint64_t value) { OnInteger(static_cast<int64_t>(value)); }
  // A run of ordinary characters of a key or string (no escapes, no control
  // characters). By default reported character by character.
  virtual void OnKeyChars(const wchar_t* chars, size_t count);
  virtual void OnStringChars(const wchar_t* chars, size_t count);
};

class ParsingBuilder;

class IParser : public Parse::IGenericCharParser {
 public:
  virtual void SetCallback(IParserCallback* callback) = 0;
  virtual IParserCallback* GetCallback() const = 0;
  // The error code of the failure; 0 while none.
  virtual int32_t GetError() const = 0;
};

class Parser final : public IParser {
 public:
  explicit Parser(IParserCallback* callback);
  ~Parser() override = default;
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  void Reset() override;
  bool ProcessChar(uint32_t c) override;
  bool ProcessEnd() override { return ProcessChar(0); }
  bool IsFailed() const override { return failed_; }
  bool IsFinished() const override { return state_ == State::kFinished; }
  size_t ProcessChars(const wchar_t* text, size_t length) override;

  void SetCallback(IParserCallback* callback) override;
  IParserCallback* GetCallback() const override { return callback_; }
  int32_t GetError() const override { return error_; }

 private:
  enum class State : uint8_t {
    kStart,
    kValueExpected,
    kArrayFirst,
    kAfterElement,
    kKeyExpected,
    kColonExpected,
    kAfterMember,
    kInString,
    kEscape,
    kUnicodeEscape,
    kLiteralFalse,
    kLiteralNull,
    kLiteralTrue,
    kAfterMinus,
    kAfterZero,
    kIntegerDigits,
    kFractionDigits,
    kExponentDigits,
    kFinished,
  };
  enum FrameKind : int32_t { kFrameObject = 1, kFrameArray = 2 };
  struct Frame {
    int32_t kind;
    int32_t count;
  };

  void Step(int cls, uint32_t c);
  void StepValueExpected(int cls, uint32_t c);
  void StepNumberEnd(int cls);
  void Fail(int32_t code);
  void Completed();
  void PopAs(int32_t kind);
  void NextItem(int32_t kind);
  bool PushFrame(int32_t kind);
  void ClearNumber();
  void EmitNumber();
  void EmitChar(uint32_t c);
  bool AddDigit(uint64_t& acc, uint32_t digit, uint64_t limit);
  // Raises an event on the callback; `fn` takes the callback by reference.
  template <typename Fn>
  void Emit(Fn&& fn);

  IParserCallback* callback_ = nullptr;
  ParsingBuilder* builder_ = nullptr;  // the callback when it is the builder
  State state_ = State::kStart;
  int32_t literalPos_ = 0;
  std::vector<Frame> stack_;
  uint64_t integer_ = 0;
  uint64_t fraction_ = 0;
  uint64_t exponent_ = 0;
  int32_t fractionDigits_ = 0;
  int32_t exponentDigits_ = 0;
  bool negative_ = false;
  bool exponentNegative_ = false;
  uint32_t escapeValue_ = 0;
  bool inKey_ = false;
  bool failed_ = false;
  int32_t error_ = kErrNone;
};

// Builds a JSON::Value from parser events. Throws JSON::Exception at an
// error event or at events in an order it cannot follow.
class ParsingBuilder final : public IParserCallback {
 public:
  explicit ParsingBuilder(Value* target);
  ~ParsingBuilder() override = default;
  ParsingBuilder(const ParsingBuilder&) = delete;
  ParsingBuilder& operator=(const ParsingBuilder&) = delete;

  void Reset() override;
  // Most values one document may make, the root included (0: no limit). A
  // document that needs more fails with "too many values", so that text
  // from outside cannot make the tree take more memory than its owner
  // allows: a value costs over a hundred bytes in memory, but can be written
  // in two bytes of text.
  void SetMaxValues(size_t maxValues) { maxValues_ = maxValues; }
  void OnError(int32_t code) override;
  void OnObjectBegin() override;
  void OnObjectNextMember() override;
  void OnObjectEnd() override { OnContainerEnd(); }
  void OnArrayBegin() override;
  void OnArrayNextElement() override;
  void OnArrayEnd() override { OnContainerEnd(); }
  void OnKeyBegin() override { key_.clear(); }
  void OnKeyChar(uint32_t c) override;
  void OnKeyEnd() override;
  void OnStringBegin() override;
  void OnStringChar(uint32_t c) override;
  void OnStringEnd() override {}
  void OnLiteral(int32_t code) override;
  void OnInteger(int64_t value) override;
  void OnDouble(double value) override;
  void OnUnsignedInteger(uint64_t value) override;
  void OnKeyChars(const wchar_t* chars, size_t count) override { key_.append(chars, count); }
  void OnStringChars(const wchar_t* chars, size_t count) override;

 private:
  Value& Undefined();
  void OnContainerEnd();
  // Counts a value about to be made; throws past the limit.
  void CountValue();

  Value* target_;
  // The value the next scalar or container event fills; null in an object
  // until the member's key is known.
  Value* current_;
  std::vector<Value*> stack_;
  std::wstring key_;
  // Values of repeated keys: parsed and dropped (the first member is kept).
  std::deque<Value> dropped_;
  size_t maxValues_ = 0;
  size_t values_ = 1;  // the root
};

// Parses `text` into `target` (cleared first). On false the target holds a
// partial tree that callers do not use.
bool Parse(const std::wstring& text, Value& target);
bool ParseUtf8(const std::string& text, Value& target);
// The same; on false `error` (may be null) receives what the parser found
// ("integer digits overflow").
bool Parse(const std::wstring& text, Value& target, std::string* error);
bool ParseUtf8(const std::string& text, Value& target, std::string* error);
// Reads a UTF-8 file whole and parses it; false when the file cannot be read,
// is empty or does not parse. A leading U+FEFF is dropped.
bool ParseFile(const std::wstring& path, Value& target);

}  // namespace JSON
