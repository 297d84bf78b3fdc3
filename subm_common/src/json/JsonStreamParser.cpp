/*
 * Splits a byte stream into NUL-terminated UTF-8 frames and turns each into a JSON tree. A caller
 * hands over a buffer with SetUtf8Stream, then calls GetNextValue until it returns null. An
 * unfinished frame and the skipping state carry over to the next buffer. The returned tree is the
 * parser's own document, which the next parsed frame overwrites.
 */
#include "json/JsonStreamParser.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <exception>
#include <new>

#include "core/TextConv.h"

namespace JSON {

IStreamParser* IStreamParser::Create(IFrameFilter* filter, size_t maxFrameSize) {
  try {
    return new StreamParser(filter, maxFrameSize);
  } catch (...) {
    return nullptr;
  }
}

// A 1 MiB frame limit allows 32768 values; limits below 32 KiB get the floor of 1024.
size_t MaxValuesPerFrame(size_t maxFrameSize) { return std::max<size_t>(maxFrameSize / 32, 1024); }

StreamParser::StreamParser(IFrameFilter* filter, size_t maxFrameSize)
    : filter_(filter), builder_(&document_), parser_(new Parser(&builder_)) {
  SetMaxFrameSize(maxFrameSize);
}

void StreamParser::SetMaxFrameSize(size_t bytes) {
  maxFrameSize_ = bytes;
  builder_.SetMaxValues(MaxValuesPerFrame(bytes));
}

StreamParser::~StreamParser() {
  document_.Clear();
  if (parser_) parser_->Reset();
  parser_.reset();
}

// The bytes are not copied, so the buffer must stay valid until it is drained; whatever was unread
// in the previous one is forgotten.
ErrInfo StreamParser::SetUtf8Stream(const char* bytes, size_t count) {
  ERRINFO(ei);
  input_ = bytes;
  unread_ = bytes ? count : 0;
  return ei;
}

// `err` keeps the first failure; a later one is dropped unhandled, so its
// destruction writes it to the debug log.
void StreamParser::TakeFirstFailure(ErrInfo& err, ErrInfo& failure) {
  if (err.IsOk()) err = failure;
}

Value* StreamParser::GetNextValue(ErrInfo& err) {
  while (unread_ > 0) {
    const char* nul = static_cast<const char*>(std::memchr(input_, 0, unread_));
    const size_t take = nul ? static_cast<size_t>(nul - input_) : unread_;

    if (skipping_) {
      // Resynchronise after an oversized frame: drop up to the next NUL.
      if (!nul) {
        Consume(take);
        break;
      }
      Consume(take + 1);
      skipping_ = false;
      continue;
    }

    // Testing take first keeps the unsigned subtraction from wrapping. With a limit of 100 and
    // take 60, 41 pending bytes are too many and 40 still fit.
    if (take > maxFrameSize_ || pending_.size() > maxFrameSize_ - take) {
      ERRINFO(tooLong);
      tooLong.SetAppError(L"JSON frame longer than " + std::to_wstring(maxFrameSize_) + L" bytes dropped");
      TakeFirstFailure(err, tooLong);
      pending_.clear();
      pending_.shrink_to_fit();
      if (nul) {
        Consume(take + 1);
      } else {
        Consume(take);
        skipping_ = true;
      }
      continue;
    }

    pending_.append(input_, take);
    Consume(take);
    if (!nul) break;  // the frame goes on in the next delivery

    if (filter_) {
      ERRINFO(filtered);
      // The filter reads from a copy because its output goes into pending_.
      const std::string frame(pending_);
      pending_.clear();
      filter_->FilterIncoming(filtered, frame, pending_);
      if (!filtered.IsOk()) {
        TakeFirstFailure(err, filtered);
        pending_.clear();
        Consume(1);
        continue;
      }
    }

    const std::wstring text = cmn::Utf8ToWide(pending_);
    pending_.clear();
    ErrInfo result(ERRINFO_HERE());
    Value* value = ProcessText(result, text.c_str());
    Consume(1);
    if (value) return value;
    TakeFirstFailure(err, result);
  }
  return nullptr;
}

Value* StreamParser::ProcessText(ErrInfo& result, const wchar_t* text) {
  ERRINFO(ei);
  parser_->Reset();
  document_.Clear();
  bool ok = false;
  try {
    const size_t length = std::wcslen(text);
    parser_->ProcessChars(text, length);
    // A top-level number has no closing character, so only the end of the text can finish it.
    if (!parser_->IsFailed()) ok = parser_->IsFinished() || (parser_->ProcessEnd() && parser_->IsFinished());
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) ei.SetAppError(L"Parse error");
  result = ei;
  return ok ? &document_ : nullptr;
}

}  // namespace JSON
