/*
 * Implements the JSON value tree: building, copying, reading and freeing it. The type tag decides
 * which payload counts, and a setter that changes the kind clears the old payload first. Item,
 * Element and Append turn an undefined value into a container, while At, FindItem and the typed
 * reads throw on a value of the wrong kind. Copying and the freeing of deep trees run on work
 * lists, so depth does not use up the call stack.
 */
#include "json/JsonValue.h"

#include <cstring>
#include <limits>
#include <utility>

namespace JSON {

namespace {

// Weight of a code point in UTF-16 code unit order: U+E000..U+FFFF sort after
// every character above U+FFFF (whose first unit is a surrogate D800..DBFF).
inline uint32_t Utf16Weight(wchar_t c) noexcept {
  uint32_t u = static_cast<uint32_t>(c);
  // The shift lifts these above the last code point, 0x10FFFF: U+FF01 weighs 0x11FF01 and so sorts
  // after U+1F600.
  return (u >= 0xE000 && u <= 0xFFFF) ? u + 0x110000 : u;
}

// Being noreturn lets functions such as AsDouble end in a Throw without a return statement.
[[noreturn]] void Throw(const char* text) { throw Exception(text); }

// Capacity to reserve so that arrays grow in steps of 16 elements.
inline size_t GrowthTarget(size_t n) noexcept { return (n + 16) / 16 * 16; }

}  // namespace

Exception::Exception(const char* text) noexcept {
  size_t n = text ? std::strlen(text) : 0;
  // Longer text is cut to 255 characters to leave room for the NUL; null gives an empty text. The
  // fixed buffer means that no allocation can fail while an error is being reported.
  if (n > sizeof(text_) - 1) n = sizeof(text_) - 1;
  if (n) std::memcpy(text_, text, n);
  text_[n] = '\0';
}

bool KeyLess::operator()(std::wstring_view a, std::wstring_view b) const noexcept {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // Weights matter only at the first difference; equal characters need no mapping.
    if (a[i] != b[i]) return Utf16Weight(a[i]) < Utf16Weight(b[i]);
  }
  return a.size() < b.size();
}

// ---------------------------------------------------------------------------
// Construction, copy and destruction

Value::Value(const Value& other) { CopyFrom(other); }

Value::Value(Value&& other) noexcept
    : type_(other.type_),
      literal_(other.literal_),
      text_(std::move(other.text_)),
      members_(std::move(other.members_)),
      elements_(std::move(other.elements_)),
      real_(other.real_),
      integer_(other.integer_),
      unsigned_(other.unsigned_) {
  // A moved-from standard container may hold anything, so each is emptied explicitly. The source
  // then has no children, which DestroyChildren relies on, but it keeps its type tag: a moved-from
  // object is an empty object, not an undefined value.
  other.text_.clear();
  other.members_.clear();
  other.elements_.clear();
}

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    // If the copy throws, *this is still unchanged. After the swap the old tree is freed with
    // `copy`.
    Value copy(other);  // other may live inside *this
    Swap(copy);
  }
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    // For v = std::move(v.Item(L"a")), the subtree is lifted out first; the old tree, with the
    // emptied `other` in it, dies only when `taken` leaves scope.
    Value taken(std::move(other));  // other may live inside *this
    Swap(taken);
  }
  return *this;
}

namespace {
// Nesting of destructors on this thread. Shallow trees are freed by plain
// recursion; below kMaxDestroyRecursion the work list takes over.
thread_local int t_destroyDepth = 0;
constexpr int kMaxDestroyRecursion = 64;
}  // namespace

// Clearing the containers runs the children's destructors, which come back here one level deeper.
// Leaves return at once and are not counted. With 64 levels already active, DestroyChildren
// flattens what lies below.
Value::~Value() {
  if (!HasChildren()) return;
  if (t_destroyDepth < kMaxDestroyRecursion) {
    ++t_destroyDepth;
    members_.clear();
    elements_.clear();
    --t_destroyDepth;
  } else {
    DestroyChildren();
  }
}

// Exchanges every field. A new field must also be added to the move constructor, CopyFrom and
// Clear.
void Value::Swap(Value& other) noexcept {
  std::swap(type_, other.type_);
  std::swap(literal_, other.literal_);
  text_.swap(other.text_);
  members_.swap(other.members_);
  elements_.swap(other.elements_);
  std::swap(real_, other.real_);
  std::swap(integer_, other.integer_);
  std::swap(unsigned_, other.unsigned_);
}

// Children that have children of their own are moved to a work list before
// the containers are freed, so no destructor ever recurses more than one
// level, however deep the tree.
void Value::DestroyChildren() noexcept {
  std::vector<Value> pending;
  auto detach = [&pending](Value& v) {
    for (auto& member : v.members_) {
      if (member.second.HasChildren()) pending.push_back(std::move(member.second));
    }
    for (Value& element : v.elements_) {
      if (element.HasChildren()) pending.push_back(std::move(element));
    }
  };
  detach(*this);
  while (!pending.empty()) {
    Value v(std::move(pending.back()));
    pending.pop_back();
    // Now v holds only childless values. Its destructor may enter DestroyChildren again, but that
    // call finds nothing to move and the leaves are freed directly.
    detach(v);
  }
}

// Copies without recursion: a work list of (source, target) pairs.
void Value::CopyFrom(const Value& src) {
  // The targets start with empty containers, as both the new value and the children made below are
  // default-constructed.
  std::vector<std::pair<const Value*, Value*>> work;
  work.emplace_back(&src, this);
  while (!work.empty()) {
    auto [s, d] = work.back();
    work.pop_back();
    d->type_ = s->type_;
    d->literal_ = s->literal_;
    d->text_ = s->text_;
    d->real_ = s->real_;
    d->integer_ = s->integer_;
    d->unsigned_ = s->unsigned_;
    for (const auto& member : s->members_) {
      // The source is walked in key order, so each member belongs at the end and the hint spares a
      // search. Map nodes do not move, so the pointer queued next stays valid.
      auto it = d->members_.emplace_hint(d->members_.end(), member.first, Value());
      work.emplace_back(&member.second, &it->second);
    }
    if (!s->elements_.empty()) {
      // The array gets its full size before addresses are taken; growing it later could move the
      // elements and leave queued pointers dangling.
      d->elements_.resize(s->elements_.size());
      for (size_t i = 0; i < s->elements_.size(); ++i) work.emplace_back(&s->elements_[i], &d->elements_[i]);
    }
  }
}

// ---------------------------------------------------------------------------
// Kind

void Value::SetType(int32_t type) {
  if (type_ == kTypeUndefined) {
    Clear();
    type_ = type;
  } else if (type_ != type) {
    Throw("invalid set type attempt; object already has another type");
  }
}

void Value::Clear() noexcept {
  type_ = kTypeUndefined;
  literal_ = kLiteralNone;
  text_.clear();
  members_.clear();
  elements_.clear();
  real_ = 0.0;
  integer_ = 0;
  unsigned_ = false;
}

// An undefined value or one of the same kind is not cleared, so the setter must overwrite every
// payload field of that kind itself.
void Value::PrepareFor(int32_t type) noexcept {
  if (type_ != type && type_ != kTypeUndefined) Clear();
  type_ = type;
}

// ---------------------------------------------------------------------------
// Setters

Value& Value::SetString(const std::wstring& text) {
  if (type_ == kTypeString) {
    // A string value has no members for the text to live in, and std::wstring copes with being
    // assigned to itself.
    text_ = text;
  } else {
    std::wstring copy(text);  // text may live inside a member about to be cleared
    PrepareFor(kTypeString);
    text_ = std::move(copy);
  }
  return *this;
}

Value& Value::SetString(std::wstring&& text) {
  // Taken out before PrepareFor, which may destroy the member that `text` belongs to.
  std::wstring taken(std::move(text));
  PrepareFor(kTypeString);
  text_ = std::move(taken);
  return *this;
}

Value& Value::SetCString(const wchar_t* text) {
  // Null becomes the empty string. Copying first also covers a pointer into this value's own text.
  std::wstring copy(text ? text : L"");
  return SetString(std::move(copy));
}

Value& Value::SetIntegerBits(int64_t bits) {
  PrepareFor(kTypeInteger);
  integer_ = bits;
  // Resets the flag that an earlier SetUInt64 may have left, as PrepareFor keeps it for an
  // integer.
  unsigned_ = false;
  return *this;
}

Value& Value::SetUInt64(uint64_t v) {
  SetIntegerBits(static_cast<int64_t>(v));
  // Must follow SetIntegerBits, which clears the flag. For example 2^63 is stored with the bits of
  // INT64_MIN, and only the flag makes AsDouble and the text show it as positive.
  unsigned_ = v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  return *this;
}

Value& Value::SetDouble(double v) {
  PrepareFor(kTypeDouble);
  real_ = v;
  return *this;
}

Value& Value::SetLiteral(int32_t code) {
  PrepareFor(kTypeLiteral);
  // The code is not checked here; the text writer throws for one that is not null, false or true.
  literal_ = code;
  return *this;
}

// ---------------------------------------------------------------------------
// Object access

void Value::CheckObjectForItem() const {
  if (type_ != kTypeObject) Throw("access object{} item for non-object object");
}

Value& Value::Item(std::wstring_view key) {
  if (type_ == kTypeUndefined) {
    Clear();
    type_ = kTypeObject;
  } else {
    CheckObjectForItem();
  }
  // One search serves both outcomes: it finds the member, or the place to insert it. The returned
  // reference stays valid while other members are added, because map nodes do not move.
  auto it = members_.lower_bound(key);
  if (it != members_.end() && it->first == key) return it->second;
  return members_.emplace_hint(it, std::wstring(key), Value())->second;
}

Value& Value::Item(const wchar_t* key) { return Item(std::wstring_view(key ? key : L"")); }

Value& Value::Item(std::wstring&& key) {
  if (type_ == kTypeUndefined) {
    Clear();
    type_ = kTypeObject;
  } else {
    CheckObjectForItem();
  }
  auto it = members_.lower_bound(std::wstring_view(key));
  if (it != members_.end() && it->first == key) return it->second;
  // The key is moved only on insertion; when the member exists, the caller's string is left as it
  // was.
  return members_.emplace_hint(it, std::move(key), Value())->second;
}

// Walks down one Item call per piece: L"a.b" with '.' makes or finds object a, then returns its
// member b. An empty piece names the member with the empty key. If a step meets a value that is
// not an object, it throws, and levels created before it remain.
Value& Value::ItemByPath(std::wstring_view path, wchar_t separator) {
  Value* current = this;
  for (;;) {
    size_t pos = path.find(separator);
    if (pos == std::wstring_view::npos) return current->Item(path);
    current = &current->Item(path.substr(0, pos));
    path.remove_prefix(pos + 1);
  }
}

const Value& Value::At(const wchar_t* key) const {
  CheckObjectForItem();
  if (members_.empty()) Throw("access item in empty object{}");
  auto it = members_.find(std::wstring_view(key ? key : L""));
  if (it == members_.end()) Throw("key not found in object{} for item access");
  return it->second;
}

// Null means only that the key is missing; a value that is not an object throws.
const Value* Value::FindItem(std::wstring_view key) const {
  CheckObjectForItem();
  if (members_.empty()) return nullptr;
  auto it = members_.find(key);
  return it == members_.end() ? nullptr : &it->second;
}

Value* Value::FindItem(std::wstring_view key) {
  return const_cast<Value*>(static_cast<const Value*>(this)->FindItem(key));
}

size_t Value::ItemCount() const {
  if (type_ != kTypeObject) Throw("access object{} item count for non-object object");
  return members_.size();
}

void Value::ForEachItem(const std::function<void(const std::wstring&, const Value&)>& fn) const {
  if (type_ != kTypeObject) Throw("enumerate object{} items for non-object object");
  // `fn` must not remove members of this object, since the loop still holds its place in the map.
  for (const auto& member : members_) fn(member.first, member.second);
}

// ---------------------------------------------------------------------------
// Array access

Value& Value::ElementAt(size_t index) {
  if (type_ == kTypeUndefined) {
    Clear();
    type_ = kTypeArray;
  } else if (type_ != kTypeArray) {
    Throw("access array[] element for non-array object");
  }
  if (index >= elements_.size()) {
    // The target is always above the index: 15 gives 16 and 16 gives 32. Reserving may move the
    // elements, so references returned earlier can become invalid.
    const size_t target = GrowthTarget(index);
    if (elements_.capacity() < target) elements_.reserve(target);
    // Skipped positions are filled with undefined values: Element(5) on an empty array makes six
    // elements. ToText throws while any of them stays undefined.
    elements_.resize(index + 1);
  }
  return elements_[index];
}

Value& Value::Element(int index) {
  // Checked before the cast, which would turn -1 into the largest size_t.
  if (index < 0) Throw("access array[] element with negative index");
  return ElementAt(static_cast<size_t>(index));
}
Value& Value::Element(unsigned index) { return ElementAt(index); }
Value& Value::Element(size_t index) { return ElementAt(index); }

const Value& Value::ConstElementAt(size_t index) const {
  if (type_ != kTypeArray) Throw("access array[] element for non-array object");
  if (index >= elements_.size()) Throw("index out of array bounds in array[] element access");
  return elements_[index];
}

const Value& Value::At(int index) const {
  if (index < 0) Throw("access array[] element with negative index");
  return ConstElementAt(static_cast<size_t>(index));
}
const Value& Value::At(unsigned index) const { return ConstElementAt(index); }
const Value& Value::At(size_t index) const { return ConstElementAt(index); }

size_t Value::Size() const {
  if (type_ != kTypeArray) Throw("access array[] size for non-array object");
  return elements_.size();
}

void Value::ResizeArray(size_t count, int32_t elementType) {
  SetType(kTypeArray);
  const size_t old = elements_.size();
  if (count > old) {
    const size_t target = GrowthTarget(count);
    if (elements_.capacity() < target) elements_.reserve(target);
    elements_.resize(count);
    if (elementType != kTypeUndefined) {
      // Only the new elements get the tag; existing ones keep their kind and content.
      for (size_t i = old; i < count; ++i) elements_[i].SetType(elementType);
    }
  } else if (count < old) {
    elements_.resize(count);
  }
}

Value& Value::Append(Value&& element) {
  if (type_ == kTypeUndefined) {
    Clear();
    type_ = kTypeArray;
  } else if (type_ != kTypeArray) {
    Throw("access array[] element for non-array object");
  }
  elements_.push_back(std::move(element));
  // Valid until the array next grows beyond its capacity.
  return elements_.back();
}

// ---------------------------------------------------------------------------
// Typed reads

const std::wstring& Value::AsWString() const {
  if (type_ != kTypeString) Throw("access 'wstring' value for non-string object");
  return text_;
}

uint16_t Value::AsUInt16() const {
  if (type_ != kTypeInteger) Throw("access 'unsigned int' value for object with another type");
  // The cast turns negative numbers into huge ones, so one comparison refuses both ends: -1
  // becomes 2^64-1.
  if (static_cast<uint64_t>(integer_) > 0xFFFFu) Throw("overflow 'uint16_t' value");
  return static_cast<uint16_t>(integer_);
}

int32_t Value::AsInt32() const {
  if (type_ != kTypeInteger) Throw("access 'int' value for object with another type");
  if (integer_ < std::numeric_limits<int32_t>::min() || integer_ > std::numeric_limits<int32_t>::max()) {
    Throw("overflow 'int32_t' value");
  }
  return static_cast<int32_t>(integer_);
}

uint32_t Value::AsUInt32() const {
  if (type_ != kTypeInteger) Throw("access 'unsigned int' value for object with another type");
  if (static_cast<uint64_t>(integer_) > 0xFFFFFFFFu) Throw("overflow 'uint32_t' value");
  return static_cast<uint32_t>(integer_);
}

int64_t Value::AsInt64() const {
  if (type_ != kTypeInteger) Throw("access 'int64_t' value for object with another type");
  return integer_;
}

uint64_t Value::AsUInt64() const {
  if (type_ != kTypeInteger) Throw("access 'uint64_t' value for object with another type");
  // Undoes the cast in SetUInt64, so 2^63 is read back as 2^63.
  return static_cast<uint64_t>(integer_);
}

double Value::AsDouble() const {
  if (type_ == kTypeDouble) return real_;
  if (type_ == kTypeInteger) {
    // Integers beyond 2^53 may be rounded, as a double has 53 significant bits.
    return unsigned_ ? static_cast<double>(static_cast<uint64_t>(integer_)) : static_cast<double>(integer_);
  }
  Throw("access 'double' value for object with another type");
}

float Value::AsFloat() const { return static_cast<float>(AsDouble()); }

bool Value::AsBool() const {
  switch (type_) {
    case kTypeInteger:
      return integer_ != 0;
    case kTypeDouble:
      return real_ != 0.0;
    case kTypeLiteral:
      // Null reads as false here rather than throwing, while strings, containers and undefined
      // values throw.
      return literal_ == kLiteralTrue;
    default:
      Throw("access numeric value for object with another type");
  }
}

}  // namespace JSON
