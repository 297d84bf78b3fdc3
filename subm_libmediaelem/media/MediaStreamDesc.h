#pragma once
// The identity of one media stream: a name (any text; a new GUID text when
// none is given) and the 64-bit FNV-1a hash of it. Media buffers carry a
// MediaStreamDescPtr, and processors, media files and file channels take one
// with every request about a single stream. Two descriptions stand for the
// same stream when their hashes are equal; a null pointer names no stream.
//
// The hash runs over the name's UTF-16 code units as little-endian bytes,
// two a unit, no terminator (characters above U+FFFF as surrogate pairs), so
// it is the same whatever the width of wchar_t.
//
// Thread affinity: a description is not changed after it is shared; the
// pointer counts are atomic.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace media {

class MediaStreamDesc {
 public:
  // A new GUID text is the name.
  MediaStreamDesc();
  // A non-empty view is the name; an empty one gives a new GUID text.
  explicit MediaStreamDesc(std::wstring_view name);
  virtual ~MediaStreamDesc() = default;

  // Replaces the name and its hash; answers the name.
  const std::wstring& SetName(std::wstring_view name);
  const std::wstring& GetName() const { return name_; }
  uint64_t GetHash() const { return hash_; }

  // The hash of a name as above; an empty name gives the offset basis.
  static uint64_t HashOf(std::wstring_view name);

 private:
  std::wstring name_;
  uint64_t hash_ = 0;
};

using MediaStreamDescPtr = std::shared_ptr<MediaStreamDesc>;

// `pointer` owns `description` (a new one) from now on.
void ResetStreamDesc(MediaStreamDescPtr& pointer, MediaStreamDesc* description);
// `pointer` owns a new description named exactly `name`, even an empty one;
// answers the name.
const std::wstring& MakeNamedStreamDesc(MediaStreamDescPtr& pointer, std::wstring_view name);
// A new description with the same name and hash; null for null.
MediaStreamDescPtr CloneStreamDesc(const MediaStreamDescPtr& pointer);
// The same pointer, both null, or both set with equal hashes.
bool StreamDescEquals(const MediaStreamDescPtr& a, const MediaStreamDescPtr& b);
inline bool StreamDescDiffers(const MediaStreamDescPtr& a, const MediaStreamDescPtr& b) {
  return !StreamDescEquals(a, b);
}
// Null, or an empty name.
bool IsStreamDescEmpty(const MediaStreamDescPtr& pointer);
// The name; one process-wide empty text for null.
const std::wstring& GetStreamDescName(const MediaStreamDescPtr& pointer);

// The stream a processor serves: it adopts (a copy of) the first non-empty
// stream it is handed and then accepts only streams equal to it. An empty
// stream is never accepted.
class ServedStream {
 public:
  bool Accept(const MediaStreamDescPtr& stream);
  // Serves a copy of `stream` from now on (none for null).
  void Set(const MediaStreamDescPtr& stream) { served_ = CloneStreamDesc(stream); }
  // Whether `stream` is the one served (false while none is).
  bool Is(const MediaStreamDescPtr& stream) const { return served_ && StreamDescEquals(served_, stream); }
  const MediaStreamDescPtr& Get() const { return served_; }
  bool IsSet() const { return served_ != nullptr; }
  void Clear() { served_.reset(); }

 private:
  MediaStreamDescPtr served_;
};

}  // namespace media
