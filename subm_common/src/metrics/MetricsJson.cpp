// The JSON form of collected metric families and of the statistics
// snapshots. Readers are forgiving about optional members (wrong kinds and
// out-of-range numbers read as defaults) and strict about the structure
// (labels, arrays and object-valued parts must be there).

#include <climits>

#include "core/TextConv.h"
#include "json/JsonValue.h"
#include "metrics/ClientMetric.h"
#include "metrics/MetricFamily.h"
#include "metrics/StatData.h"

namespace metrics {
namespace {

// --- readers of optional members (never throw for a missing member) --------

const JSON::Value* Member(const JSON::Value& source, const wchar_t* key) { return source.FindItem(key); }

// A missing member and one that is not a string both read as empty text, so callers cannot tell
// them apart from a stored empty string.
std::string ReadText(const JSON::Value& source, const wchar_t* key) {
  const JSON::Value* v = Member(source, key);
  if (v == nullptr || !v->IsString()) return std::string();
  return cmn::WideToUtf8(v->AsWStringView());
}

int64_t ReadInt64(const JSON::Value& source, const wchar_t* key, int64_t defaultValue) {
  const JSON::Value* v = Member(source, key);
  if (v == nullptr || !v->IsInteger()) return defaultValue;
  return v->AsInt64();
}

// Counts are unsigned 64-bit and read back as written; a negative number is
// out of range and reads as the default.
uint64_t ReadCount(const JSON::Value& source, const wchar_t* key) {
  const JSON::Value* v = Member(source, key);
  if (v == nullptr || !v->IsInteger()) return 0;
  // The unsigned test comes first, so AsInt64 is asked only of values not marked unsigned, and
  // large counts pass through.
  if (!v->IsUnsignedInteger() && v->AsInt64() < 0) return 0;
  return v->AsUInt64();
}

int32_t ReadInt32(const JSON::Value& source, const wchar_t* key, int32_t defaultValue) {
  const JSON::Value* v = Member(source, key);
  if (v == nullptr || !v->IsInteger() || v->IsUnsignedInteger()) return defaultValue;
  const int64_t n = v->AsInt64();
  // Checked before the cast, so 2147483648 reads as the default instead of wrapping to a negative
  // number.
  if (n < INT32_MIN || n > INT32_MAX) return defaultValue;
  return static_cast<int32_t>(n);
}

double ReadDouble(const JSON::Value& source, const wchar_t* key) {
  const JSON::Value* v = Member(source, key);
  // Integers are accepted too: a member written as 3 reads as 3.0.
  if (v == nullptr || !(v->IsInteger() || v->IsDouble())) return 0.0;
  return v->AsDouble();
}

// --- writers ------------------------------------------------------------------

void SetText(JSON::Value& target, const wchar_t* key, const std::string& utf8) {
  // Names and texts are UTF-8 in memory and wide in the JSON tree; ReadText converts back.
  target.Item(key).SetString(cmn::Utf8ToWide(utf8));
}

// A member made an empty object or array, whatever it held before.
JSON::Value& FreshMember(JSON::Value& target, const wchar_t* key, int32_t type) {
  JSON::Value& member = target.Item(key);
  // Emptied first, so that a reused target keeps no members of an earlier value.
  member.Clear();
  member.SetType(type);
  return member;
}

// An empty vector still writes an empty array. The readers depend on that, since they refuse a
// metric without "Labels" or a summary without "Quantiles".
template <typename T>
void WriteArray(JSON::Value& target, const wchar_t* key, const std::vector<T>& items) {
  JSON::Value& array = FreshMember(target, key, JSON::kTypeArray);
  array.ResizeArray(items.size(), JSON::kTypeUndefined);
  for (size_t i = 0; i < items.size(); ++i) items[i].Serialize(array.Element(i));
}

// Reads every element of `array` into a fresh T; stops with false at the
// first one that fails. A non-array gives false.
template <typename T>
bool ReadArray(const JSON::Value& array, std::vector<T>& items) {
  // Cleared before the kind check, so old items are gone even when the result is false. After a
  // failed element, that element stays last in the vector.
  items.clear();
  if (!array.IsArray()) return false;
  for (const JSON::Value& element : array.GetElements()) {
    items.emplace_back();
    if (!items.back().Deserialize(element)) return false;
  }
  return true;
}

// A member that must be present: JSON::Value::At throws when it is missing.
const JSON::Value& Required(const JSON::Value& source, const wchar_t* key) { return source.At(key); }

// The type name is for readers of the JSON; ClientMetric::Deserialize chooses the part by the
// number in "VarType" and does not look at this text.
void SetPart(JSON::Value& target, const wchar_t* typeName) { target.Item(L"Type").SetCString(typeName); }

}  // namespace

// --- statistics snapshots ----------------------------------------------------

void DurationStatData<long long>::Serialize(JSON::Value& target) const {
  target.Item(L"Steps").SetUInt64(steps);
  target.Item(L"Min").SetInt64(min);
  target.Item(L"Max").SetInt64(max);
  target.Item(L"Avg").SetInt64(avg);
  target.Item(L"Ratio").SetDouble(ratio);
  // Ticks of 100 ns are written as microseconds, which drops the last digit: 1234567 is written as
  // 123456 and reads back as 1234560.
  target.Item(L"MaxTimePoint").SetInt64(maxTime / 10);
}

// Cannot fail by its result: absent or mistyped members become 0, so an empty object reads as a
// statistic without steps.
bool DurationStatData<long long>::Deserialize(const JSON::Value& source) {
  steps = ReadCount(source, L"Steps");
  min = ReadInt64(source, L"Min", 0);
  max = ReadInt64(source, L"Max", 0);
  avg = ReadInt64(source, L"Avg", 0);
  ratio = ReadDouble(source, L"Ratio");
  // Turns microseconds back into the 100 ns ticks that maxTime holds in memory.
  maxTime = ReadInt64(source, L"MaxTimePoint", 0) * 10;
  return true;
}

void ValueStatData<double>::Serialize(JSON::Value& target) const {
  target.Item(L"Steps").SetUInt64(steps);
  target.Item(L"Min").SetDouble(min);
  target.Item(L"Max").SetDouble(max);
  target.Item(L"Avg").SetDouble(avg);
  target.Item(L"MaxTimePoint").SetInt64(maxTime / 10);
}

bool ValueStatData<double>::Deserialize(const JSON::Value& source) {
  steps = ReadCount(source, L"Steps");
  min = ReadDouble(source, L"Min");
  max = ReadDouble(source, L"Max");
  avg = ReadDouble(source, L"Avg");
  maxTime = ReadInt64(source, L"MaxTimePoint", 0) * 10;
  // The precision is not part of the JSON, so it is set here rather than left from earlier use of
  // the object.
  precision = 0;
  return true;
}

// --- labels, buckets, quantiles ----------------------------------------------

void client_parts::Label::Serialize(JSON::Value& target) const {
  SetText(target, L"Name", name);
  SetText(target, L"Value", value);
}

bool client_parts::Label::Deserialize(const JSON::Value& source) {
  name = ReadText(source, L"Name");
  value = ReadText(source, L"Value");
  // A label without a name is the one label error. Through ReadArray it fails the whole metric,
  // and with it the family; an empty value is accepted.
  return !name.empty();
}

void client_parts::Bucket::Serialize(JSON::Value& target) const {
  target.Item(L"CumulativeCount").SetUInt64(cumulativeCount);
  target.Item(L"UpperBound").SetDouble(upperBound);
}

// A bucket is accepted whatever it lacks, with 0 for the missing numbers. The order of bounds and
// the growth of counts are not checked.
bool client_parts::Bucket::Deserialize(const JSON::Value& source) {
  cumulativeCount = ReadCount(source, L"CumulativeCount");
  upperBound = ReadDouble(source, L"UpperBound");
  return true;
}

void client_parts::Quantile::Serialize(JSON::Value& target) const {
  target.Item(L"Q").SetDouble(quantile);
  target.Item(L"V").SetDouble(value);
}

bool client_parts::Quantile::Deserialize(const JSON::Value& source) {
  quantile = ReadDouble(source, L"Q");
  value = ReadDouble(source, L"V");
  return true;
}

// --- value parts: each writes "Type" and "Value" into the metric object ------

void client_parts::Counter::Serialize(JSON::Value& target) const {
  SetPart(target, L"Counter");
  // Written as an integer, not a double, so counters above 2^53 keep every digit.
  target.Item(L"Value").SetInt64(value);
}

// A missing or non-integer value reads as 0 and still counts as success.
bool client_parts::Counter::Deserialize(const JSON::Value& source) {
  value = ReadInt64(source, L"Value", 0);
  return true;
}

void client_parts::Gauge::Serialize(JSON::Value& target) const {
  SetPart(target, L"Gauge");
  target.Item(L"Value").SetDouble(value);
}

bool client_parts::Gauge::Deserialize(const JSON::Value& source) {
  value = ReadDouble(source, L"Value");
  return true;
}

void client_parts::Untyped::Serialize(JSON::Value& target) const {
  SetPart(target, L"Untyped");
  target.Item(L"Value").SetDouble(value);
}

bool client_parts::Untyped::Deserialize(const JSON::Value& source) {
  value = ReadDouble(source, L"Value");
  return true;
}

void client_parts::Info::Serialize(JSON::Value& target) const {
  SetPart(target, L"Info");
  SetText(target, L"Value", value);
}

bool client_parts::Info::Deserialize(const JSON::Value& source) {
  value = ReadText(source, L"Value");
  return true;
}

void client_parts::Summary::Serialize(JSON::Value& target) const {
  SetPart(target, L"Summary");
  JSON::Value& v = FreshMember(target, L"Value", JSON::kTypeObject);
  v.Item(L"Period").SetUInt64(period);
  v.Item(L"Count").SetUInt64(count);
  v.Item(L"Sum").SetDouble(sum);
  v.Item(L"Avg").SetDouble(avg);
  v.Item(L"Max").SetDouble(max);
  v.Item(L"Min").SetDouble(min);
  WriteArray(v, L"Quantiles", quantiles);
}

bool client_parts::Summary::Deserialize(const JSON::Value& source) {
  // Throws when "Value" is missing, before the old contents are reset below.
  const JSON::Value& v = Required(source, L"Value");
  *this = Summary{};  // period, avg, max and min are not read
  count = ReadCount(v, L"Count");
  sum = ReadDouble(v, L"Sum");
  const JSON::Value* q = Member(v, L"Quantiles");
  // The quantile array must be present but may be empty.
  return q != nullptr && ReadArray(*q, quantiles);
}

void client_parts::Histogram::Serialize(JSON::Value& target) const {
  SetPart(target, L"Histogram");
  JSON::Value& v = FreshMember(target, L"Value", JSON::kTypeObject);
  v.Item(L"Count").SetUInt64(count);
  v.Item(L"Sum").SetDouble(sum);
  WriteArray(v, L"Buckets", buckets);
}

bool client_parts::Histogram::Deserialize(const JSON::Value& source) {
  const JSON::Value& v = Required(source, L"Value");
  count = ReadCount(v, L"Count");
  sum = ReadDouble(v, L"Sum");
  const JSON::Value* b = Member(v, L"Buckets");
  // Without "Buckets" the old buckets stay while count and sum are already replaced. ReadPart
  // hides this by reading into a fresh part and dropping it on failure.
  return b != nullptr && ReadArray(*b, buckets);
}

void client_parts::DurationStat::Serialize(JSON::Value& target) const {
  SetPart(target, L"DurationStat");
  // The base is named explicitly to write the plain fields; an unqualified call would find this
  // same method and recurse without end.
  DurationStatData<long long>::Serialize(FreshMember(target, L"Value", JSON::kTypeObject));
}

bool client_parts::DurationStat::Deserialize(const JSON::Value& source) {
  // The outer object carries "Type" and "Value", and the base reads only the inner one. A missing
  // "Value" throws instead of giving zeros.
  return DurationStatData<long long>::Deserialize(Required(source, L"Value"));
}

void client_parts::ValueStat::Serialize(JSON::Value& target) const {
  SetPart(target, L"ValueStat");
  ValueStatData<double>::Serialize(FreshMember(target, L"Value", JSON::kTypeObject));
}

bool client_parts::ValueStat::Deserialize(const JSON::Value& source) {
  // The base reader accepts absent fields, so the presence of "Value" is the only demand made
  // here.
  return ValueStatData<double>::Deserialize(Required(source, L"Value"));
}

// --- metric -------------------------------------------------------------------

void ClientMetric::Serialize(JSON::Value& target) const {
  // The variant's index doubles as the MetricKind number on which Deserialize switches, so the
  // order of the alternatives must match the enum. A gauge writes 1.
  target.Item(L"VarType").SetInt32(ValueIndex());
  target.Item(L"Timestamp").SetInt64(timestamp);
  WriteArray(target, L"Labels", labels);
  // The active part writes its "Type" and "Value" straight into the metric's own object, beside
  // the labels and timestamp.
  std::visit([&target](const auto& part) { part.Serialize(target); }, value);
}

namespace {

// Reads the part of alternative P from the metric object and stores it in
// `value` only when the read succeeded.
template <typename P>
bool ReadPart(const JSON::Value& source, ClientMetric::Part& value) {
  // Reading into a local part leaves the old value untouched when the read fails or throws.
  P part;
  if (!part.Deserialize(source)) return false;
  value = std::move(part);
  return true;
}

}  // namespace

bool ClientMetric::Deserialize(const JSON::Value& source) {
  // Labels are required: a missing member throws, while a malformed one returns false. On a later
  // failure the new labels and timestamp stay, but the value is still the old one.
  if (!ReadArray(Required(source, L"Labels"), labels)) return false;
  timestamp = ReadInt64(source, L"Timestamp", 0);
  // A missing or unusable "VarType" becomes -1, which matches no case and fails like an unknown
  // number such as 8.
  switch (ReadInt32(source, L"VarType", -1)) {
    case static_cast<int32_t>(MetricKind::Counter): return ReadPart<Counter>(source, value);
    case static_cast<int32_t>(MetricKind::Gauge): return ReadPart<Gauge>(source, value);
    case static_cast<int32_t>(MetricKind::Summary): return ReadPart<Summary>(source, value);
    case static_cast<int32_t>(MetricKind::DurationStat): return ReadPart<DurationStat>(source, value);
    case static_cast<int32_t>(MetricKind::ValueStat): return ReadPart<ValueStat>(source, value);
    case static_cast<int32_t>(MetricKind::Histogram): return ReadPart<Histogram>(source, value);
    case static_cast<int32_t>(MetricKind::Info): return ReadPart<Info>(source, value);
    case static_cast<int32_t>(MetricKind::Untyped): return ReadPart<Untyped>(source, value);
    default: return false;
  }
}

// --- family -------------------------------------------------------------------

void MetricFamily::Serialize(JSON::Value& target) const {
  SetText(target, L"Name", name);
  SetText(target, L"Help", help);
  // The family's kind goes out as its number, so a kind outside the enum's list survives writing
  // and reading.
  target.Item(L"Type").SetInt32(static_cast<int32_t>(kind));
  WriteArray(target, L"Metrics", metrics);
}

bool MetricFamily::Deserialize(const JSON::Value& source) {
  name = ReadText(source, L"Name");
  help = ReadText(source, L"Help");
  const int32_t type = ReadInt32(source, L"Type", -1);
  // -1 marks an absent or unusable type, so a stored -1 is refused as well. Name and help are
  // already replaced at this point, but the metrics and their index are untouched.
  if (type == -1) return false;
  kind = static_cast<MetricKind>(type);
  // Stands outside the try block: a missing "Metrics" throws to the caller before the metrics
  // change, so the index still fits them.
  const JSON::Value& array = Required(source, L"Metrics");
  bool ok = false;
  // A metric may throw on a missing member after ReadArray has already replaced the vector.
  // Catching it here lets the rebuild below run in that case too.
  try {
    ok = ReadArray(array, metrics);
  } catch (const JSON::Exception&) {
    ok = false;
  }
  // Needed on failure as well: the old index would map hashes to positions in a vector that no
  // longer exists in that form.
  RebuildIndex();
  return ok;
}

bool MetricFamiliesFromJson(const JSON::Value& array, std::vector<MetricFamily>& families) {
  families.clear();
  // Turns the exceptions that MetricFamily::Deserialize lets through, such as for a missing
  // "Metrics", into a plain false.
  try {
    if (!array.IsArray()) return false;
    for (const JSON::Value& element : array.GetElements()) {
      families.emplace_back();
      // Families before the failing one are complete and indexed; those after it are not read.
      if (!families.back().Deserialize(element)) return false;
    }
    return true;
  } catch (const JSON::Exception&) {
    return false;
  }
}

}  // namespace metrics
