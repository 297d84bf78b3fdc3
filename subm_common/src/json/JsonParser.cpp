/*
 * Turns JSON text, which may arrive in pieces, into a stream of callback events. ClassOf sorts
 * each character into a class, and Step combines it with state_ to move on, open or close a Frame
 * on stack_, or report an event through Emit; ProcessChars takes runs of string characters and
 * digits in bulk. A number has no closing mark, so its parts are gathered in members and
 * EmitNumber reports it when the next character or the end arrives. After Fail the parser takes no
 * more input until Reset.
 */
#include "json/JsonParser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>


namespace Parse {

// Returns how many characters were taken, counting the one that was refused or that finished the
// text. A zero character ends the run uncounted.
size_t IGenericCharParser::ProcessChars(const wchar_t* text, size_t length) {
  size_t i = 0;
  while (i < length && text[i] != 0) {
    const bool accepted = ProcessChar(static_cast<uint32_t>(text[i]));
    ++i;
    if (!accepted || IsFinished()) break;
  }
  return i;
}

bool IGenericCharParser::ParseText(const std::wstring& text, bool final) {
  try {
    const size_t consumed = ProcessChars(text.data(), text.size());
    if (IsFailed()) return false;
    // The text was completed, so success is reported without a look at what follows the value in
    // this piece.
    if (consumed > 0 && IsFinished()) return true;
    // More text may follow, so an unfinished document is no error yet; only the final piece has to
    // complete it.
    if (!final) return true;
    return ProcessEnd() && IsFinished();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace Parse

namespace JSON {

namespace {

// Character classes of the grammar.
enum CharClass : uint8_t {
  kClsEnd = 0,
  kClsControl = 1,
  // IsWs tests the range from tab to space, so these four classes must keep adjacent values with
  // no other class between them.
  kClsTab = 2,
  kClsLineFeed = 3,
  kClsReturn = 4,
  kClsSpace = 5,
  kClsQuote = 6,
  kClsColon = 7,
  kClsSlash = 8,
  kClsBackslash = 9,
  kClsComma = 10,
  kClsPoint = 11,
  kClsPlus = 12,
  kClsMinus = 13,
  kClsLBracket = 14,
  kClsRBracket = 15,
  kClsLBrace = 16,
  kClsRBrace = 17,
  kClsZero = 18,
  kClsDigit = 19,
  kClsHexUpper = 20,
  kClsHexLower = 21,
  kClsLetter = 22,
  kClsOther = 23,
  kClsNonAscii = 24,
};

struct ClassTable {
  uint8_t cls[128];
  constexpr ClassTable() : cls() {
    for (int c = 0; c < 128; ++c) {
      uint8_t k = kClsOther;
      // The order of the tests matters: tab, line feed and return have to be caught before the
      // test for c < 0x20, which would make them plain control characters that no state accepts as
      // white space.
      if (c == 0) k = kClsEnd;
      else if (c == '\t') k = kClsTab;
      else if (c == '\n') k = kClsLineFeed;
      else if (c == '\r') k = kClsReturn;
      else if (c < 0x20) k = kClsControl;
      else if (c == ' ') k = kClsSpace;
      else if (c == '"') k = kClsQuote;
      else if (c == ':') k = kClsColon;
      else if (c == '/') k = kClsSlash;
      else if (c == '\\') k = kClsBackslash;
      else if (c == ',') k = kClsComma;
      else if (c == '.') k = kClsPoint;
      else if (c == '+') k = kClsPlus;
      else if (c == '-') k = kClsMinus;
      else if (c == '[') k = kClsLBracket;
      else if (c == ']') k = kClsRBracket;
      else if (c == '{') k = kClsLBrace;
      else if (c == '}') k = kClsRBrace;
      else if (c == '0') k = kClsZero;
      else if (c >= '1' && c <= '9') k = kClsDigit;
      else if (c >= 'A' && c <= 'F') k = kClsHexUpper;
      else if (c >= 'a' && c <= 'f') k = kClsHexLower;
      else if ((c >= 'G' && c <= 'Z') || (c >= 'g' && c <= 'z')) k = kClsLetter;
      cls[c] = k;
    }
  }
};
constexpr ClassTable kClasses;

// Characters from 128 up share one class, so the table is never indexed beyond its end.
inline int ClassOf(uint32_t c) { return c < 128 ? kClasses.cls[c] : static_cast<int>(kClsNonAscii); }
inline bool IsWs(int cls) { return cls >= kClsTab && cls <= kClsSpace; }
inline bool IsDigitClass(int cls) { return cls == kClsZero || cls == kClsDigit; }

// Characters that a string takes as they are: everything from U+0020 up to
// U+10FFFF except the quotation mark and the backslash.
inline bool IsPlainStringChar(wchar_t c) {
  const uint32_t u = static_cast<uint32_t>(c);
  return u >= 0x20 && u <= 0x10FFFF && u != '"' && u != '\\';
}

constexpr uint64_t kInt64Max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
constexpr uint64_t kUInt64Max = std::numeric_limits<uint64_t>::max();

// Indexed by error code, so the order must follow the kErr constants: a new code needs its text at
// the same position.
const char* const kErrorTexts[] = {
    "no error",
    "value expected",
    "invalid end stream chars",
    "mismatch or unclosed square brackets",
    "comma or right square bracket expected",
    "mismatch or unclosed curly braces",
    "key string expected",
    "colon separator expected",
    "comma or right curly brace expected",
    "invalid character in string",
    "invalid escape sequence in string",
    "number digit expected",
    "integer digits overflow",
    "fractional digits overflow",
    "exponent digits overflow",
    "wrong number syntax",
    "invalid comma character",
    "wrong literal character",
    "misplaced extra brace or bracket",
    "unclosed string",
    "unclosed/missing brace or bracket",
    "nesting too deep",
};

// Zero counts as one digit, which matches how std::to_chars writes it.
int DecimalDigits(uint64_t v) {
  int n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

}  // namespace

const char* ParserErrorText(int32_t code) noexcept {
  if (code < 0 || code >= static_cast<int32_t>(sizeof(kErrorTexts) / sizeof(kErrorTexts[0]))) {
    return "unidentified parser error";
  }
  return kErrorTexts[code];
}

// Splits the run into single characters, so a callback that overrides only OnKeyChar still
// receives whole keys.
void IParserCallback::OnKeyChars(const wchar_t* chars, size_t count) {
  for (size_t i = 0; i < count; ++i) OnKeyChar(static_cast<uint32_t>(chars[i]));
}

void IParserCallback::OnStringChars(const wchar_t* chars, size_t count) {
  for (size_t i = 0; i < count; ++i) OnStringChar(static_cast<uint32_t>(chars[i]));
}

// ---------------------------------------------------------------------------
// Parser

Parser::Parser(IParserCallback* callback) { SetCallback(callback); stack_.reserve(32); }

// The builder is by far the most common callback; calls to it are direct
// (and inlined here) instead of going through the interface.
void Parser::SetCallback(IParserCallback* callback) {
  // Both pointers must change together, as Emit prefers builder_. The cast yields null for a null
  // callback or one of another type, and events then take the interface or are dropped.
  callback_ = callback;
  builder_ = dynamic_cast<ParsingBuilder*>(callback);
}

// fn is a generic lambda, compiled once for the builder and once for the interface. With no
// callback set, parsing goes on as a pure syntax check.
template <typename Fn>
inline void Parser::Emit(Fn&& fn) {
  if (builder_) {
    fn(*builder_);
  } else if (callback_) {
    fn(*callback_);
  }
}

// The callback is reset along with the parser, so a half-built result does not run into the next
// document.
void Parser::Reset() {
  state_ = State::kStart;
  literalPos_ = 0;
  stack_.clear();
  ClearNumber();
  escapeValue_ = 0;
  inKey_ = false;
  failed_ = false;
  error_ = kErrNone;
  Emit([&](auto& cb) { cb.Reset(); });
}

// A zero character counts as the end of the input here, unlike in ProcessChars, which stops in
// front of it.
bool Parser::ProcessChar(uint32_t c) {
  if (failed_) return false;
  Step(ClassOf(c), c);
  return !failed_;
}

size_t Parser::ProcessChars(const wchar_t* text, size_t length) {
  size_t i = 0;
  while (i < length && !failed_) {
    if (state_ == State::kInString) {
      // A run of plain characters goes to the callback in one call.
      size_t j = i;
      while (j < length && IsPlainStringChar(text[j])) ++j;
      // An empty run means a quote, a backslash or a control character is next; it falls through
      // to Step below.
      if (j != i) {
        Emit([&](auto& cb) {
          if (inKey_) {
            cb.OnKeyChars(text + i, j - i);
          } else {
            cb.OnStringChars(text + i, j - i);
          }
        });
        i = j;
        continue;
      }
    }
    if (state_ == State::kIntegerDigits || state_ == State::kFractionDigits) {
      // A run of digits accumulates here; the character after it goes to Step.
      const bool fraction = state_ == State::kFractionDigits;
      uint64_t& acc = fraction ? fraction_ : integer_;
      // These limits must equal the ones in Step, which handles the same digits when they come
      // singly through ProcessChar. Otherwise the accepted range would depend on how the text is
      // fed in.
      const uint64_t limit = fraction ? kInt64Max : (negative_ ? kInt64Max + 1 : kUInt64Max);
      size_t j = i;
      while (j < length) {
        // Characters below '0' wrap to huge values in the unsigned subtraction, so the one
        // comparison excludes both sides of the digit range.
        const uint32_t digit = static_cast<uint32_t>(text[j]) - '0';
        if (digit > 9) break;
        ++j;
        if (!AddDigit(acc, digit, limit)) {
          Fail(fraction ? kErrFractionOverflow : kErrIntegerOverflow);
          return j;
        }
        if (fraction) {
          // Leading zeros keep fraction_ at 0 and never reach its limit, so the digit counter
          // needs a guard of its own.
          if (fractionDigits_ == std::numeric_limits<int32_t>::max()) {
            Fail(kErrFractionOverflow);
            return j;
          }
          ++fractionDigits_;
        }
      }
      i = j;
      // The piece ended inside a number. State and digits stay in the members, so "12" followed by
      // "34" is read as 1234.
      if (i == length) break;
    }
    const uint32_t c = static_cast<uint32_t>(text[i]);
    if (c == 0) break;
    ++i;
    Step(ClassOf(c), c);
    // Leaves the rest of the text alone and returns where the value ended: "{} x" gives 2.
    if (state_ == State::kFinished) break;
  }
  return i;
}

void Parser::Fail(int32_t code) {
  failed_ = true;
  error_ = code;
  Emit([&](auto& cb) { cb.OnError(code); });
}

// Clears the sign as well, so a minus has to be recorded after this call.
void Parser::ClearNumber() {
  integer_ = 0;
  fraction_ = 0;
  exponent_ = 0;
  fractionDigits_ = 0;
  exponentDigits_ = 0;
  negative_ = false;
  exponentNegative_ = false;
}

// Appends a decimal digit unless the result would pass limit. For a negative integer the limit is
// 9223372036854775808: from 922337203685477580 the digit 8 is accepted and 9 is refused. The
// 128-bit product is needed because ten times acc may not fit in 64 bits.
bool Parser::AddDigit(uint64_t& acc, uint32_t digit, uint64_t limit) {
  // 10 * acc + digit > limit, computed exactly.
  const unsigned __int128 next = static_cast<unsigned __int128>(acc) * 10 + digit;
  if (next > limit) {
    acc *= 10;
    return false;
  }
  acc = static_cast<uint64_t>(next);
  return true;
}

// Closes one value: the document is finished if no container is open; otherwise the value counts
// as an item of the innermost one, whose kind decides what may follow.
void Parser::Completed() {
  if (stack_.empty()) {
    state_ = State::kFinished;
    return;
  }
  Frame& top = stack_.back();
  ++top.count;
  state_ = top.kind == kFrameObject ? State::kAfterMember : State::kAfterElement;
}

// A comma inside an open container of `kind`: the next member or element.
void Parser::NextItem(int32_t kind) {
  if (kind == kFrameObject) {
    state_ = State::kKeyExpected;
    Emit([](auto& cb) { cb.OnObjectNextMember(); });
  } else {
    // The state for a fresh array serves here too. The item count is no longer 0 by now, so Step
    // does not take a closing bracket in this place and "[1,]" fails.
    state_ = State::kArrayFirst;
    Emit([](auto& cb) { cb.OnArrayNextElement(); });
  }
}

// Opens a container with no items yet. On false the error is already reported and the caller must
// return without changing the state.
bool Parser::PushFrame(int32_t kind) {
  if (stack_.size() >= kMaxDepth) {
    Fail(kErrTooDeep);
    return false;
  }
  stack_.push_back({kind, 0});
  return true;
}

void Parser::PopAs(int32_t kind) {
  if (stack_.empty()) return Fail(kErrExtraBrace);
  const int32_t topKind = stack_.back().kind;
  // The code names the container that is open, not the character that came: "[1}" gives the square
  // bracket error.
  if (topKind != kind) return Fail(topKind == kFrameObject ? kErrCurlyBraceMismatch : kErrSquareBracketMismatch);
  // The frame has to go before Completed runs, so that the closed container is counted as an item
  // of its parent.
  stack_.pop_back();
  Completed();
  Emit([kind](auto& cb) {
    if (kind == kFrameObject) {
      cb.OnObjectEnd();
    } else {
      cb.OnArrayEnd();
    }
  });
}

void Parser::EmitChar(uint32_t c) {
  Emit([this, c](auto& cb) {
    if (inKey_) {
      cb.OnKeyChar(c);
    } else {
      cb.OnStringChar(c);
    }
  });
}

// Numbers are read correctly rounded: the digits gathered are handed to
// std::from_chars, never scaled by powers of ten.
void Parser::EmitNumber() {
  if (!callback_) return;
  // Only numbers written without a fraction and an exponent stay integers; 1.0 and 1e0 are
  // reported as doubles.
  if (fractionDigits_ == 0 && exponentDigits_ == 0) {
    Emit([this](auto& cb) {
      if (negative_) {
        // The unsigned subtraction also covers a magnitude of 2^63, which becomes INT64_MIN;
        // negating it as a signed number would overflow.
        cb.OnInteger(static_cast<int64_t>(0 - integer_));
      } else if (integer_ > kInt64Max) {
        cb.OnUnsignedInteger(integer_);
      } else {
        cb.OnInteger(static_cast<int64_t>(integer_));
      }
    });
    return;
  }
  // The integer, the point, the fraction's value and the exponent take at
  // most 72 characters; the fraction's leading zeros are as many as the input
  // holds, so a long run of them is written into a buffer of its own.
  const size_t leadingZeros =
      fractionDigits_ > 0 ? static_cast<size_t>(std::max(0, fractionDigits_ - DecimalDigits(fraction_))) : 0;
  char stackText[128];
  std::string heapText;
  char* text = stackText;
  // Up to 48 leading zeros fit into the stack buffer; from 49 on the text goes to the heap.
  if (leadingZeros + 80 > sizeof(stackText)) {
    heapText.resize(leadingZeros + 80);
    text = heapText.data();
  }
  // A 64-bit value has at most 20 digits, so 24 characters suffice and the error code needs no
  // check.
  char* p = std::to_chars(text, text + 24, integer_).ptr;
  if (fractionDigits_ > 0) {
    *p++ = '.';
    // fraction_ lost its leading zeros while it was gathered: 0.0025 leaves 25 with
    // fractionDigits_ 4, so two zeros go in front. Without them the text would read 0.25.
    p = std::fill_n(p, leadingZeros, '0');
    p = std::to_chars(p, p + 24, fraction_).ptr;
  }
  if (exponentDigits_ > 0) {
    *p++ = 'e';
    if (exponentNegative_) *p++ = '-';
    p = std::to_chars(p, p + 24, exponent_).ptr;
  }
  double value = 0.0;
  const auto result = std::from_chars(text, p, value, std::chars_format::general);
  // from_chars leaves value unchanged when the result is out of range, so it is set here: 1e999
  // becomes infinity and 1e-999 becomes 0.
  if (result.ec == std::errc::result_out_of_range) {
    value = exponentNegative_ ? 0.0 : std::numeric_limits<double>::infinity();
  }
  // The text holds the magnitude alone; applying the sign last keeps -0.0 negative.
  if (negative_) value = -value;
  Emit([value](auto& cb) { cb.OnDouble(value); });
}

void Parser::StepValueExpected(int cls, uint32_t c) {
  // Set first, so that after white space a value is still due; the other accepted characters
  // replace it.
  state_ = State::kValueExpected;
  switch (cls) {
    case kClsTab:
    case kClsLineFeed:
    case kClsReturn:
    case kClsSpace:
      return;
    case kClsQuote:
      inKey_ = false;
      state_ = State::kInString;
      Emit([&](auto& cb) { cb.OnStringBegin(); });
      return;
    case kClsMinus:
      ClearNumber();
      negative_ = true;
      state_ = State::kAfterMinus;
      return;
    case kClsLBracket:
      if (!PushFrame(kFrameArray)) return;
      state_ = State::kArrayFirst;
      Emit([&](auto& cb) { cb.OnArrayBegin(); });
      return;
    case kClsLBrace:
      if (!PushFrame(kFrameObject)) return;
      state_ = State::kKeyExpected;
      Emit([&](auto& cb) { cb.OnObjectBegin(); });
      return;
    case kClsZero:
      ClearNumber();
      state_ = State::kAfterZero;
      return;
    case kClsDigit:
      ClearNumber();
      integer_ = c - '0';
      state_ = State::kIntegerDigits;
      return;
    default:
      break;
  }
  // The first letter is matched by the tests below, so Step compares from the second one on.
  literalPos_ = 1;
  if (c == 'f') {
    state_ = State::kLiteralFalse;
  } else if (c == 'n') {
    state_ = State::kLiteralNull;
  } else if (c == 't') {
    state_ = State::kLiteralTrue;
  } else {
    literalPos_ = 0;
    Fail(kErrValueExpected);
  }
}

// The character after a number both ends it and has a meaning of its own: white space just
// completes the number, while a comma or a closing bracket also acts on the open container.
void Parser::StepNumberEnd(int cls) {
  switch (cls) {
    case kClsEnd:
      Completed();
      EmitNumber();
      // The number itself is complete and has been reported, but the input ended with a container
      // still open.
      if (!stack_.empty()) Fail(kErrUnclosedContainer);
      return;
    case kClsTab:
    case kClsLineFeed:
    case kClsReturn:
    case kClsSpace:
      Completed();
      EmitNumber();
      return;
    case kClsComma:
      // Counts the item directly and not through Completed, because NextItem sets the state
      // itself.
      if (!stack_.empty()) ++stack_.back().count;
      EmitNumber();
      if (stack_.empty()) return Fail(kErrInvalidComma);
      return NextItem(stack_.back().kind);
    case kClsRBracket:
    case kClsRBrace:
      if (!stack_.empty()) ++stack_.back().count;
      EmitNumber();
      PopAs(cls == kClsRBracket ? kFrameArray : kFrameObject);
      return;
    default:
      Fail(kErrNumberSyntax);
      return;
  }
}

void Parser::Step(int cls, uint32_t c) {
  switch (state_) {
    case State::kStart:
      state_ = State::kValueExpected;
      // One byte order mark is accepted as the very first character. The state has already moved
      // on, so a second one fails as a missing value.
      if (c == 0xFEFF) return;
      return StepValueExpected(cls, c);

    case State::kValueExpected:
      return StepValueExpected(cls, c);

    case State::kArrayFirst:
      if (IsWs(cls)) return;
      if (cls == kClsRBracket && !stack_.empty() && stack_.back().count == 0) return PopAs(kFrameArray);
      return StepValueExpected(cls, c);

    case State::kAfterElement:
      if (IsWs(cls)) return;
      if (cls == kClsComma) return NextItem(kFrameArray);
      if (cls == kClsRBracket) return PopAs(kFrameArray);
      return Fail(kErrCommaOrSquareBracketExpected);

    case State::kKeyExpected:
      if (IsWs(cls)) return;
      if (cls == kClsQuote) {
        inKey_ = true;
        state_ = State::kInString;
        Emit([&](auto& cb) { cb.OnKeyBegin(); });
        return;
      }
      // An empty object may close at once, but after a comma the count is above 0, so {"a":1,}
      // fails with a missing key.
      if (cls == kClsRBrace && !stack_.empty() && stack_.back().count == 0) return PopAs(kFrameObject);
      return Fail(kErrKeyExpected);

    case State::kColonExpected:
      if (IsWs(cls)) return;
      if (cls == kClsColon) {
        state_ = State::kValueExpected;
        return;
      }
      return Fail(kErrColonExpected);

    case State::kAfterMember:
      if (IsWs(cls)) return;
      if (cls == kClsComma) return NextItem(kFrameObject);
      if (cls == kClsRBrace) return PopAs(kFrameObject);
      return Fail(kErrCommaOrCurlyBraceExpected);

    case State::kInString:
      switch (cls) {
        case kClsEnd:
          return Fail(kErrUnclosedString);
        // Raw control characters, tabs and line breaks included, are refused inside strings; they
        // have to be written as escapes.
        case kClsControl:
        case kClsTab:
        case kClsLineFeed:
        case kClsReturn:
          return Fail(kErrInvalidStringChar);
        case kClsQuote:
          if (inKey_) {
            inKey_ = false;
            state_ = State::kColonExpected;
            Emit([&](auto& cb) { cb.OnKeyEnd(); });
          } else {
            Completed();
            Emit([&](auto& cb) { cb.OnStringEnd(); });
          }
          return;
        case kClsBackslash:
          escapeValue_ = 0;
          state_ = State::kEscape;
          return;
        default:
          return EmitChar(c);
      }

    case State::kEscape: {
      uint32_t out;
      switch (c) {
        case '"':
        case '/':
        case '\\':
          out = c;
          break;
        case 'b':
          out = 0x08;
          break;
        case 'f':
          out = 0x0C;
          break;
        case 'n':
          out = 0x0A;
          break;
        case 'r':
          out = 0x0D;
          break;
        case 't':
          out = 0x09;
          break;
        case 'u':
          escapeValue_ = 0;
          // The literal position doubles as the count of hex digits read.
          literalPos_ = 0;
          state_ = State::kUnicodeEscape;
          return;
        default:
          return Fail(kErrInvalidEscape);
      }
      state_ = State::kInString;
      return EmitChar(out);
    }

    case State::kUnicodeEscape: {
      uint32_t digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else {
        return Fail(kErrInvalidEscape);
      }
      escapeValue_ = escapeValue_ * 16 + digit;
      if (++literalPos_ == 4) {
        state_ = State::kInString;
        // The four digits give one value: 00e9 builds up as 0, 0, 14, 233. Surrogates are passed
        // on like any other value, so an escaped pair reaches the callback as two characters.
        EmitChar(escapeValue_);
      }
      return;
    }

    case State::kLiteralFalse:
    case State::kLiteralNull:
    case State::kLiteralTrue: {
      const char* word = state_ == State::kLiteralFalse ? "false" : state_ == State::kLiteralNull ? "null" : "true";
      const int32_t code =
          state_ == State::kLiteralFalse ? kLiteralFalse : state_ == State::kLiteralNull ? kLiteralNull : kLiteralTrue;
      if (c != static_cast<unsigned char>(word[literalPos_])) return Fail(kErrLiteralChar);
      // A literal is complete with its last letter and needs no following character, unlike a
      // number.
      if (word[++literalPos_] == '\0') {
        Completed();
        Emit([&](auto& cb) { cb.OnLiteral(code); });
      }
      return;
    }

    case State::kAfterMinus:
      if (cls == kClsZero) {
        state_ = State::kAfterZero;
      } else if (cls == kClsDigit) {
        integer_ = c - '0';
        state_ = State::kIntegerDigits;
      } else {
        Fail(kErrDigitExpected);
      }
      return;

    case State::kAfterZero:
      // No digit may follow a leading zero: "01" reaches StepNumberEnd with a digit and fails as
      // wrong number syntax.
      if (cls == kClsPoint) {
        state_ = State::kFractionDigits;
      } else if (c == 'e' || c == 'E') {
        state_ = State::kExponentDigits;
      } else {
        StepNumberEnd(cls);
      }
      return;

    case State::kIntegerDigits:
      if (IsDigitClass(cls)) {
        // A positive integer may use the whole unsigned range; a negative
        // one goes down to INT64_MIN.
        if (!AddDigit(integer_, c - '0', negative_ ? kInt64Max + 1 : kUInt64Max)) Fail(kErrIntegerOverflow);
      } else if (cls == kClsPoint) {
        state_ = State::kFractionDigits;
      } else if (c == 'e' || c == 'E') {
        state_ = State::kExponentDigits;
      } else {
        StepNumberEnd(cls);
      }
      return;

    case State::kFractionDigits:
      if (IsDigitClass(cls)) {
        if (!AddDigit(fraction_, c - '0', kInt64Max)) return Fail(kErrFractionOverflow);
        if (fractionDigits_ == std::numeric_limits<int32_t>::max()) return Fail(kErrFractionOverflow);
        ++fractionDigits_;
      } else if (fractionDigits_ == 0) {
        Fail(kErrDigitExpected);
      } else if (c == 'e' || c == 'E') {
        state_ = State::kExponentDigits;
      } else {
        StepNumberEnd(cls);
      }
      return;

    case State::kExponentDigits:
      if (cls == kClsPlus) return;
      if (cls == kClsMinus) {
        exponentNegative_ = true;
        return;
      }
      if (IsDigitClass(cls)) {
        if (!AddDigit(exponent_, c - '0', kInt64Max)) return Fail(kErrExponentOverflow);
        // The counter is only ever compared with zero, so it may stop at its maximum without an
        // error.
        if (exponentDigits_ < std::numeric_limits<int32_t>::max()) ++exponentDigits_;
      } else if (exponentDigits_ == 0) {
        Fail(kErrDigitExpected);
      } else {
        StepNumberEnd(cls);
      }
      return;

    case State::kFinished:
      // White space and the end character may follow the finished document; anything else is an
      // error.
      if (cls == kClsEnd || IsWs(cls)) return;
      return Fail(kErrInvalidEndChars);
  }
}

}  // namespace JSON
