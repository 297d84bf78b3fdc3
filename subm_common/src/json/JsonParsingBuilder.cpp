// JSON::ParsingBuilder: the parser callback that builds a JSON::Value tree,
// and the Parse and ParseUtf8 helpers that use it.

#include <string>

#include "core/TextConv.h"
#include "json/JsonParser.h"

namespace JSON {

namespace {
[[noreturn]] void Throw(const char* text) { throw Exception(text); }

inline bool IsHighSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Appends one code point. Wide text holds whole code points, so an escaped
// surrogate pair (\uD83D\uDE00) is joined into the one character it spells.
void AppendCodePoint(std::wstring& text, uint32_t c) {
  if (c > 0x10FFFF) Throw("illegal UTF-32 character");
  if (IsLowSurrogate(c) && !text.empty() && IsHighSurrogate(static_cast<uint32_t>(text.back()))) {
    const uint32_t high = static_cast<uint32_t>(text.back());
    text.back() = static_cast<wchar_t>(0x10000 + ((high - 0xD800) << 10) + (c - 0xDC00));
    return;
  }
  text.push_back(static_cast<wchar_t>(c));
}
}  // namespace

ParsingBuilder::ParsingBuilder(Value* target) : target_(target), current_(target) {
  if (target_) target_->Clear();
}

void ParsingBuilder::Reset() {
  values_ = 1;
  key_.clear();
  if (!stack_.empty()) {
    current_ = stack_.front();
    stack_.clear();
  }
  if (current_) current_->Clear();
  dropped_.clear();
}

void ParsingBuilder::OnError(int32_t code) { Throw(ParserErrorText(code)); }

void ParsingBuilder::CountValue() {
  if (maxValues_ != 0 && values_ >= maxValues_) Throw("too many values");
  ++values_;
}

Value& ParsingBuilder::Undefined() {
  if (current_ == nullptr || current_->type_ != kTypeUndefined) Throw("value already assigned");
  return *current_;
}

void ParsingBuilder::OnObjectBegin() {
  Value& v = Undefined();
  v.type_ = kTypeObject;
  stack_.push_back(&v);
  current_ = nullptr;  // until the member's key is known
}

void ParsingBuilder::OnObjectNextMember() {
  if (stack_.empty()) Throw("stack must not be empty within object");
  if (stack_.back()->type_ != kTypeObject) Throw("internal error");
  current_ = nullptr;
}

void ParsingBuilder::OnKeyChar(uint32_t c) { AppendCodePoint(key_, c); }

void ParsingBuilder::OnKeyEnd() {
  if (stack_.empty()) Throw("stack must not be empty within object");
  Value* object = stack_.back();
  if (object->type_ != kTypeObject) Throw("internal error");
  // Text written by this system has its keys in order, so the end is the
  // usual place of a new member and the hint saves the search.
  CountValue();
  const size_t before = object->members_.size();
  auto it = object->members_.try_emplace(object->members_.end(), std::move(key_));
  key_.clear();
  if (object->members_.size() != before) {
    current_ = &it->second;
  } else {
    // A repeated key: the first member stays, the later value is dropped.
    current_ = &dropped_.emplace_back();
  }
}

void ParsingBuilder::OnStringBegin() {
  Value& v = Undefined();
  v.type_ = kTypeString;
}

void ParsingBuilder::OnStringChar(uint32_t c) {
  if (current_ == nullptr) Throw("internal error");
  AppendCodePoint(current_->text_, c);
}

void ParsingBuilder::OnStringChars(const wchar_t* chars, size_t count) {
  if (current_ == nullptr) Throw("internal error");
  current_->text_.append(chars, count);
}

void ParsingBuilder::OnLiteral(int32_t code) { Undefined().SetLiteral(code); }
void ParsingBuilder::OnInteger(int64_t value) { Undefined().SetInt64(value); }
void ParsingBuilder::OnUnsignedInteger(uint64_t value) { Undefined().SetUInt64(value); }
void ParsingBuilder::OnDouble(double value) { Undefined().SetDouble(value); }

void ParsingBuilder::OnArrayBegin() {
  Value& v = Undefined();
  CountValue();
  v.type_ = kTypeArray;
  v.elements_.emplace_back();
  stack_.push_back(&v);
  current_ = &v.elements_.back();
}

void ParsingBuilder::OnArrayNextElement() {
  if (stack_.empty()) Throw("stack must not be empty within array");
  Value* array = stack_.back();
  if (array->type_ != kTypeArray) Throw("internal error");
  CountValue();
  current_ = &array->elements_.emplace_back();
}

void ParsingBuilder::OnContainerEnd() {
  if (stack_.empty()) Throw("stack exhausted");
  const bool placeholderLeft = current_ == nullptr || current_->type_ == kTypeUndefined;
  Value* container = stack_.back();
  stack_.pop_back();
  current_ = container;
  if (!placeholderLeft) return;
  // '[]' and '{}': drop the placeholder that no value filled.
  if (container->type_ == kTypeArray && container->elements_.size() == 1) {
    container->elements_.clear();
  } else if (container->type_ == kTypeObject && container->members_.size() == 1 &&
             container->members_.begin()->second.type_ == kTypeUndefined) {
    container->members_.clear();
  }
}

// ---------------------------------------------------------------------------
// Free functions

bool Parse(const std::wstring& text, Value& target, std::string* error) {
  target.Clear();
  ParsingBuilder builder(&target);
  Parser parser(&builder);
  const bool parsed = parser.ParseText(text, true);
  if (!parsed && error) *error = parser.GetError() != kErrNone ? ParserErrorText(parser.GetError()) : "not valid JSON";
  return parsed;
}

bool Parse(const std::wstring& text, Value& target) { return Parse(text, target, nullptr); }

bool ParseUtf8(const std::string& text, Value& target, std::string* error) {
  return Parse(cmn::Utf8ToWide(text), target, error);
}

bool ParseUtf8(const std::string& text, Value& target) { return ParseUtf8(text, target, nullptr); }

}  // namespace JSON
