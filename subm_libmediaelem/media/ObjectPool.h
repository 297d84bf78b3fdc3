#pragma once
// The maker of pooled media objects. It keeps no store of free objects: every
// Acquire makes a new object and Release deletes it, so a pooled object costs
// one allocation and its lifetime is its handle's. The pools exist while the
// media library is started (see LibraryInitTerm.h).
//
// Thread affinity: any thread; the pool has no state of its own.

#include <cstddef>

namespace media {

template <class T>
class ObjectPool {
 public:
  ObjectPool() = default;
  virtual ~ObjectPool() = default;
  ObjectPool(const ObjectPool&) = delete;
  ObjectPool& operator=(const ObjectPool&) = delete;

  // A new object; the size hint is not used.
  T* Acquire(size_t sizeHint = 0) {
    (void)sizeHint;
    return new T();
  }
  void Release(T* object) { delete object; }
};

}  // namespace media
