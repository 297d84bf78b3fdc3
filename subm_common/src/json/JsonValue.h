#pragma once
// The in-memory JSON document: a tree of JSON::Value. Every value carries all
// payload fields whatever its kind; only the field of its kind is meaningful.
// Members of an object are kept in key order (see KeyLess), which is also the
// order of enumeration and of the written text.
//
// Thread affinity: none. A value tree has no lock; one thread uses it at a time.
//
// Failed accesses throw JSON::Exception. The forgiving readers that never throw
// (Get, GetOptional, ReadArray, ...) are declared here and defined in
// json/JsonFields.h / JsonFields.cpp. The text form is produced by ToText /
// AppendText (JsonWriter.cpp); text is read by json/JsonParser.h.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/JsonBlockCache.h"

namespace JSON {

// Thrown by every failed access. Holds at most 255 characters of its text.
class Exception : public std::exception {
 public:
  explicit Exception(const char* text) noexcept;
  Exception(const Exception& other) noexcept = default;
  Exception& operator=(const Exception& other) noexcept = default;
  ~Exception() override = default;
  const char* what() const noexcept override { return text_; }

 private:
  char text_[256];
};

// Type tags of a value.
enum ValueType : int32_t {
  kTypeUndefined = 0,
  kTypeLiteral = 1,
  kTypeObject = 2,
  kTypeArray = 3,
  kTypeInteger = 4,
  kTypeDouble = 5,
  kTypeString = 6,
};

// Literal codes of a value of type kTypeLiteral.
enum LiteralCode : int32_t {
  kLiteralNone = 0,
  kLiteralNull = 1,
  kLiteralFalse = 2,
  kLiteralTrue = 3,
};

// Key order of object members: keys compare as sequences of UTF-16 code units
// (a character above U+FFFF sorts as its surrogate pair would), the first
// differing unit decides and a prefix comes first. Transparent, so lookups
// take a std::wstring_view without building a key.
struct KeyLess {
  using is_transparent = void;
  bool operator()(std::wstring_view a, std::wstring_view b) const noexcept;
};

class Value;
using Members = std::map<std::wstring, Value, KeyLess, detail::CachingAllocator<std::pair<const std::wstring, Value>>>;
using Elements = std::vector<Value, detail::CachingAllocator<Value>>;

class Value {
 public:
  Value() noexcept = default;
  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  // Destroys arbitrarily deep trees without recursion.
  virtual ~Value();

  // Kind.
  int32_t GetType() const noexcept { return type_; }
  int32_t GetLiteral() const noexcept { return literal_; }
  bool IsUndefined() const noexcept { return type_ == kTypeUndefined; }
  bool IsNull() const noexcept { return type_ == kTypeLiteral && literal_ == kLiteralNull; }
  bool IsObject() const noexcept { return type_ == kTypeObject; }
  bool IsArray() const noexcept { return type_ == kTypeArray; }
  bool IsString() const noexcept { return type_ == kTypeString; }
  bool IsInteger() const noexcept { return type_ == kTypeInteger; }
  bool IsDouble() const noexcept { return type_ == kTypeDouble; }
  // True for an integer stored with SetUInt64 above INT64_MAX.
  bool IsUnsignedInteger() const noexcept { return type_ == kTypeInteger && unsigned_; }
  // An undefined value is cleared and given the tag; a value of the same tag
  // is left alone; any other kind throws and stays unchanged.
  void SetType(int32_t type);
  void MakeArray() { SetType(kTypeArray); }
  void MakeObject() { SetType(kTypeObject); }
  void Clear() noexcept;

  // Setters. Each replaces the kind (clearing other payloads) and returns *this.
  Value& SetString(const std::wstring& text);
  Value& SetString(std::wstring&& text);
  Value& SetCString(const wchar_t* text);
  Value& SetUInt16(uint16_t v) { return SetIntegerBits(static_cast<int64_t>(v)); }
  Value& SetInt32(int32_t v) { return SetIntegerBits(static_cast<int64_t>(v)); }
  Value& SetUInt32(uint32_t v) { return SetIntegerBits(static_cast<int64_t>(v)); }
  Value& SetInt64(int64_t v) { return SetIntegerBits(v); }
  Value& SetUInt64(uint64_t v);
  Value& SetDouble(double v);
  Value& SetBool(bool v) { return SetLiteral(v ? kLiteralTrue : kLiteralFalse); }
  Value& SetNull() { return SetLiteral(kLiteralNull); }
  Value& SetLiteral(int32_t code);

  // Object access. Item creates what is missing (an undefined value becomes
  // an object); At and FindItem never create.
  Value& Item(const wchar_t* key);
  Value& Item(std::wstring_view key);
  Value& Item(std::wstring&& key);
  Value& ItemByPath(std::wstring_view path, wchar_t separator);
  const Value& At(const wchar_t* key) const;
  const Value* FindItem(std::wstring_view key) const;
  Value* FindItem(std::wstring_view key);
  size_t ItemCount() const;
  void ForEachItem(const std::function<void(const std::wstring&, const Value&)>& fn) const;
  // Read-only views of the payload containers (empty unless of that kind).
  const Members& GetMembers() const noexcept { return members_; }
  const Elements& GetElements() const noexcept { return elements_; }

  // Array access. Element creates what is missing (an undefined value becomes
  // an array); At never creates.
  Value& Element(int index);
  Value& Element(unsigned index);
  Value& Element(size_t index);
  const Value& At(int index) const;
  const Value& At(unsigned index) const;
  const Value& At(size_t index) const;
  size_t Size() const;
  void ResizeArray(size_t count, int32_t elementType);
  // Appends an element (the value becomes an array when undefined).
  Value& Append(Value&& element);

  // Typed reads; each throws JSON::Exception when the kind or range does not fit.
  const std::wstring& AsWString() const;
  std::wstring_view AsWStringView() const { return AsWString(); }
  std::wstring ToWString() const { return AsWString(); }
  uint16_t AsUInt16() const;
  int32_t AsInt32() const;
  uint32_t AsUInt32() const;
  int64_t AsInt64() const;
  uint64_t AsUInt64() const;
  double AsDouble() const;
  float AsFloat() const;
  bool AsBool() const;

  // Text form (compact, members in key order). Throw JSON::Exception for an
  // undefined value anywhere in the tree; AppendText keeps what it appended.
  std::wstring ToText() const;
  std::wstring& AppendText(std::wstring& out) const;

  // Forgiving readers (never throw): a missing key, a value that is not an
  // object, or a read that throws give the default / empty optional / false.
  // Instances: int32_t, uint32_t, float, std::wstring, Value, uint64_t, bool,
  // uint16_t.
  template <typename T>
  T Get(std::wstring_view key, const T& defaultValue) const;
  double GetDoubleOr(std::wstring_view key, double defaultValue) const;
  int64_t GetInt64Or(std::wstring_view key, int64_t defaultValue) const;
  // Instances: std::wstring, uint32_t, float, bool, int32_t,
  // uint64_t.
  template <typename T>
  std::optional<T> GetOptional(std::wstring_view key) const;
  // Instances: uint32_t, float, std::wstring, uint64_t, bool.
  template <typename T>
  std::optional<T> GetOptionalOr(std::wstring_view key, const std::optional<T>& defaultValue) const;

  // Arrays into vectors (json/JsonFields.h holds the template bodies).
  template <typename T>
  bool ReadArray(std::vector<T>& out, const std::function<T(const Value&)>& reader) const;
  template <typename T>
  bool GetArray(std::wstring_view key, std::vector<T>& out, const std::function<T(const Value&)>& reader) const;
  bool ReadWStringArray(std::vector<std::wstring>& out) const;
  bool GetWStringArray(std::wstring_view key, std::vector<std::wstring>& out) const;
  bool ReadBoolArray(std::vector<bool>& out) const;
  bool GetBoolArray(std::wstring_view key, std::vector<bool>& out) const;
  bool ReadUInt16Array(std::vector<uint16_t>& out) const;
  bool GetInt16ArrayOr(std::wstring_view key, std::vector<uint16_t>& out) const;

  // Vectors into arrays. These let every exception through.
  template <typename T>
  bool SetArray(const std::wstring& key, const std::vector<T>& in,
                const std::function<void(Value&, const T&)>& writer);
  template <typename T>
  bool AssignArray(const std::vector<T>& in, const std::function<void(Value&, const T&)>& writer);

 private:
  // The builder fills members and text in place while parsing.
  friend class ParsingBuilder;

  Value& SetIntegerBits(int64_t bits);
  // Clears the value when it holds a kind other than `type`, then sets the tag.
  void PrepareFor(int32_t type) noexcept;
  Value& ElementAt(size_t index);
  const Value& ConstElementAt(size_t index) const;
  void CheckObjectForItem() const;
  void DestroyChildren() noexcept;
  void CopyFrom(const Value& other);
  void Swap(Value& other) noexcept;
  bool HasChildren() const noexcept { return !members_.empty() || !elements_.empty(); }

  int32_t type_ = kTypeUndefined;
  int32_t literal_ = kLiteralNone;
  std::wstring text_;
  Members members_;
  Elements elements_;
  double real_ = 0.0;
  int64_t integer_ = 0;
  // Set when the integer was stored as an unsigned 64-bit number above
  // INT64_MAX, so that the text and AsDouble keep it unsigned.
  bool unsigned_ = false;
};

// An empty object, ready as a value (for example the default of Get<Value>).
class Object : public Value {
 public:
  Object() { MakeObject(); }
};

}  // namespace JSON

#include "json/JsonFields.h"
