/*
 * Builds JSON text as UTF-8 bytes in a list of chunks. A value or key first lets BeforeValue
 * settle the comma, then claims its exact byte count from Extend and fills it in. Calls must nest
 * properly, since open_ and afterKey_ only record the state and nothing checks the order.
 */
#include "json/JsonUtf8Writer.h"

#include <charconv>
#include <cstring>

#include "json/JsonWriter.h"

namespace JSON {

char* Utf8Writer::Extend(size_t bytes) {
  if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < bytes) {
    std::string chunk;
    chunk.reserve(bytes > kChunkSize ? bytes : kChunkSize);
    chunks_.push_back(std::move(chunk));
  }
  std::string& chunk = chunks_.back();
  const size_t used = chunk.size();
  // Within the reserved capacity: no reallocation.
  chunk.resize(used + bytes);
  size_ += bytes;
  return chunk.data() + used;
}

void Utf8Writer::Append(std::string_view text) { std::memcpy(Extend(text.size()), text.data(), text.size()); }

void Utf8Writer::BeforeValue() {
  // Key already wrote the member's comma, so in {"a":1,"b":2} the one comma comes from the Key
  // call for b.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!open_.empty()) {
    if (open_.back()) Append(",");
    open_.back() = true;
  }
}

void Utf8Writer::BeginObject() {
  BeforeValue();
  Append("{");
  open_.push_back(false);
}

void Utf8Writer::EndObject() {
  // The parent's flag was set when this container began, so the next sibling gets its comma.
  open_.pop_back();
  Append("}");
}

void Utf8Writer::BeginArray() {
  BeforeValue();
  Append("[");
  open_.push_back(false);
}

void Utf8Writer::EndArray() {
  open_.pop_back();
  Append("]");
}

void Utf8Writer::Key(std::string_view name) {
  BeforeValue();
  // The 3 extra bytes are two quotes and the colon.
  char* at = Extend(name.size() + 3);
  *at++ = '"';
  std::memcpy(at, name.data(), name.size());
  at += name.size();
  *at++ = '"';
  *at = ':';
  afterKey_ = true;
}

void Utf8Writer::String(std::wstring_view text) {
  BeforeValue();
  // The measured size must equal what is written, so both functions must treat each character
  // alike.
  WriteQuotedUtf8(Extend(QuotedUtf8Size(text)), text);
}

namespace {

template <class Number>
std::string_view Decimal(Number value, char (&digits)[24]) {
  // The longest 64-bit decimals take 20 characters, so to_chars cannot run out of room.
  return std::string_view(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits));
}

}  // namespace

void Utf8Writer::Int(int64_t value) {
  BeforeValue();
  char digits[24];
  Append(Decimal(value, digits));
}

void Utf8Writer::UInt(uint64_t value) {
  BeforeValue();
  char digits[24];
  Append(Decimal(value, digits));
}

void Utf8Writer::Bool(bool value) {
  BeforeValue();
  Append(value ? std::string_view("true") : std::string_view("false"));
}

std::vector<std::string> Utf8Writer::TakeChunks() {
  std::vector<std::string> chunks = std::move(chunks_);
  chunks_.clear();
  open_.clear();
  afterKey_ = false;
  size_ = 0;
  return chunks;
}

std::string Utf8Writer::TakeText() {
  std::string text;
  // Must precede TakeChunks, which zeroes size_.
  text.reserve(size_);
  for (const std::string& chunk : TakeChunks()) text += chunk;
  return text;
}

}  // namespace JSON
