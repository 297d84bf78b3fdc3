#pragma once
// Values of the key storage: a record type wrapped in Storage::Value and known
// by its type id text, the process-wide registry that makes a new value from a
// type id, the record JSON {"type", "key", "value"} (the one form in which a
// value leaves memory), and the OperationInfo that travels with every change.
//
// Values are shared and never changed in place once stored: a change makes a
// new value with a copy of the record (see storage/TypedValue.h).
//
// Thread affinity: the registry is written while the program initialises and
// exits (static initialisers) and read from any thread afterwards; values and
// the record JSON functions may be used on any thread.

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

namespace JSON {
class Value;
}

namespace Storage {

class ValueBase {
 public:
  explicit ValueBase(const wchar_t* typeId) : _typeId(typeId ? typeId : L"") {}
  ValueBase(const ValueBase&) = default;
  ValueBase& operator=(const ValueBase&) = delete;
  virtual ~ValueBase() = default;

  virtual const std::wstring& GetTypeId() const { return _typeId; }
  // A value answering false is kept in memory but not written to the storage
  // files.
  virtual bool IsValid() const = 0;
  // Writes the record's fields into `json`.
  virtual void ToJson(JSON::Value& json) const = 0;
  // Reads the record's fields; false when `json` is no valid record. May
  // throw; the record readers below count a throw as false.
  virtual bool FromJson(const JSON::Value& json) = 0;

  // Fills this value from a record JSON whose "type" is this value's type id.
  // Never throws.
  bool LoadFromRecordJson(const JSON::Value& record);

 private:
  const std::wstring _typeId;
};

// How a record type T is written to and read from JSON. By default a record
// supplies either members `void ToJson(JSON::Value&) const` and
// `bool FromJson(const JSON::Value&)`, or free functions found by argument-
// dependent lookup `void ToJson(const T&, JSON::Value&)` and
// `bool FromJson(T&, const JSON::Value&)`. An owner may also specialise this.
template <class T>
struct RecordJson {
  static void Write(const T& record, JSON::Value& json) {
    if constexpr (requires { record.ToJson(json); }) {
      record.ToJson(json);
    } else {
      ToJson(record, json);
    }
  }
  static bool Read(T& record, const JSON::Value& json) {
    if constexpr (requires { record.FromJson(json); }) {
      return record.FromJson(json);
    } else {
      return FromJson(record, json);
    }
  }
};

namespace detail {
// The type id argument of Value may be the text itself (an array or pointer)
// or the address of it (&TextArray, or &PointerConstant).
template <auto TypeId>
const wchar_t* TypeIdText() {
  if constexpr (std::is_convertible_v<decltype(TypeId), const wchar_t*>) {
    return TypeId;
  } else {
    return *TypeId;
  }
}
}  // namespace detail

// The stored value of record type T. TypeId names the type id text, e.g.
//   inline constexpr wchar_t EmuConfigTypeId[] = L"EmuConfig";
//   using EmuConfigValue = Storage::Value<EmuConfig, &EmuConfigTypeId, 1>;
// Version is 1 for every record type and is written nowhere.
template <class T, auto TypeId, int Version = 1>
class Value : public ValueBase, public T {
 public:
  using RecordType = T;
  static constexpr int kVersion = Version;

  static const wchar_t* TypeIdText() { return detail::TypeIdText<TypeId>(); }

  Value() : ValueBase(TypeIdText()), T() {}
  explicit Value(const T& record) : ValueBase(TypeIdText()), T(record) {}

  bool IsValid() const override { return true; }
  void ToJson(JSON::Value& json) const override { RecordJson<T>::Write(Record(), json); }
  bool FromJson(const JSON::Value& json) override { return RecordJson<T>::Read(Record(), json); }

  T& Record() { return *this; }
  const T& Record() const { return *this; }
};

// Makes a new default value, owned by the caller.
using ValueFactory = std::function<ValueBase*()>;

// Enters `factory` under `typeId`, replacing one registered before. Record
// owners call it from static initialisers (see ValueTypeRegistration).
void RegisterValueType(const wchar_t* typeId, ValueFactory factory);
void UnregisterValueType(const wchar_t* typeId);
// A new default value of the type, or null when the type id is not
// registered (or no type is registered at all) or its factory is empty.
std::unique_ptr<ValueBase> CreateValue(const wchar_t* typeId);

// Registers value class V for the life of the program: made as a static
// object, its destructor at exit removes the registration again.
template <class V>
class ValueTypeRegistration {
 public:
  ValueTypeRegistration() {
    RegisterValueType(V::TypeIdText(), [] { return static_cast<ValueBase*>(new V()); });
  }
  ~ValueTypeRegistration() { UnregisterValueType(V::TypeIdText()); }
  ValueTypeRegistration(const ValueTypeRegistration&) = delete;
  ValueTypeRegistration& operator=(const ValueTypeRegistration&) = delete;
};

// Who made a change and why; shared, never changed once handed to a storage.
struct OperationInfo {
  OperationInfo();  // gives Id a new unique identifier text (35 characters)

  std::wstring Id;
  std::wstring Initiator;  // "System" for system operations
  std::wstring Operation;  // the storing function, e.g. "KeyStorage::DeleteAllValues"
  std::wstring Details;
};

// A fresh Id and the other fields empty.
std::shared_ptr<OperationInfo> MakeOperationInfo();
// Initiator "System", Operation = `operation`, Details empty.
std::shared_ptr<OperationInfo> MakeSystemOperationInfo(const std::wstring& operation);

// Record JSON. `key` may be null; then no "key" member is written.
void WriteValueToJson(const ValueBase& value, JSON::Value& json, const std::wstring* key = nullptr);
// The record JSON as compact UTF-8 text; empty when the record cannot be
// written (for instance when its writer left "value" undefined).
std::string WriteValueToText(const ValueBase& value, const std::wstring* key = nullptr);
// A new value of the record's registered type, or null when the record is
// not readable. `key` (may be null) receives the "key" member on success.
std::shared_ptr<ValueBase> ReadValueFromJson(const JSON::Value& record, std::wstring* key = nullptr);
// `why` (may be null) receives, when no value is read, what the text lacks:
// the parser's error ("integer digits overflow"), or that the record's type
// is missing, unknown or does not read its value.
std::shared_ptr<ValueBase> ReadValueFromText(const std::string& utf8, std::wstring* key = nullptr,
                                             std::wstring* why = nullptr);

}  // namespace Storage
