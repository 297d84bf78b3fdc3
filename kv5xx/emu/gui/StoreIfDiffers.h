#pragma once
// The change rule of the properties that the QML views see: a setter stores
// and announces a value only when it differs from the stored one. Qt's lists
// compare element by element (nested lists in depth), so a list read by a
// view and written back unchanged is no change.
//
// Thread affinity: none.

namespace Kv5xx {

// Stores `value` into `member` when they differ; true when it stored.
template <class T>
bool StoreIfDiffers(T& member, const T& value) {
  if (member == value) return false;
  member = value;
  return true;
}

}  // namespace Kv5xx
