#pragma once
// JSON::Utf8Writer: JSON text written as UTF-8 straight from the caller's
// values, for a large document that should not first become a JSON::Value
// tree and a wide text. The text is the one JSON::Value::ToText gives for the
// same members converted to UTF-8: compact, strings escaped as
// AppendQuotedString escapes them, integers as plain decimals, provided the
// caller writes each object's members in ascending key order (the order the
// value model keeps its members in).
//
// The text collects in chunks of about kChunkSize bytes that are handed over
// whole (TakeChunks), so growing it never copies what was written; a string
// longer than a chunk gets a chunk of its own size.
//
//   JSON::Utf8Writer writer;
//   writer.BeginObject();
//   writer.Key("Logs");
//   writer.BeginArray();
//   ...
//   writer.EndArray();
//   writer.EndObject();
//   std::vector<std::string> text = writer.TakeChunks();
//
// Thread affinity: none; one writer belongs to one thread at a time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace JSON {

class Utf8Writer {
 public:
  static constexpr size_t kChunkSize = 256 * 1024;

  Utf8Writer() = default;
  Utf8Writer(const Utf8Writer&) = delete;
  Utf8Writer& operator=(const Utf8Writer&) = delete;

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The name of the next member of the open object (ASCII, not escaped).
  void Key(std::string_view name);

  void String(std::wstring_view text);
  void Int(int64_t value);
  void UInt(uint64_t value);
  void Bool(bool value);

  // A member and its value.
  void Member(std::string_view name, std::wstring_view text) {
    Key(name);
    String(text);
  }

  // The bytes written so far.
  size_t Size() const { return size_; }
  // The text written, chunk by chunk; the writer is empty afterwards.
  std::vector<std::string> TakeChunks();
  // The text in one piece (for small documents and tests).
  std::string TakeText();

 private:
  // `bytes` more at the end of the current chunk, or of a new one when it
  // has not the room; returns where to write them.
  char* Extend(size_t bytes);
  void Append(std::string_view text);
  // The separator before a value or a key: a comma after a sibling.
  void BeforeValue();

  std::vector<std::string> chunks_;
  // Per open container: whether something was written in it yet.
  std::vector<bool> open_;
  bool afterKey_ = false;
  size_t size_ = 0;
};

}  // namespace JSON
