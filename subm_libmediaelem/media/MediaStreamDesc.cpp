/*
 * Gives each media stream a name and a hash of it, and decides by the hash whether two
 * descriptions mean the same stream. SetName is the one place that writes the name, so name and
 * hash stay in step. ServedStream builds on the helpers: it clones the first named stream it sees
 * and compares later ones with that clone.
 */
#include "media/MediaStreamDesc.h"

#include "core/Identifiers.h"
#include "metrics/MetricLabels.h"

namespace media {

MediaStreamDesc::MediaStreamDesc() : MediaStreamDesc(std::wstring_view()) {}

MediaStreamDesc::MediaStreamDesc(std::wstring_view name) {
  if (name.empty()) {
    SetName(cmn::CreateGuidString());
  } else {
    SetName(name);
  }
}

const std::wstring& MediaStreamDesc::SetName(std::wstring_view name) {
  name_.assign(name);
  hash_ = HashOf(name_);
  return name_;
}

uint64_t MediaStreamDesc::HashOf(std::wstring_view name) {
  std::string bytes;
  bytes.reserve(name.size() * 2);
  auto put = [&bytes](uint32_t unit) {
    bytes.push_back(char(unit & 0xFF));
    bytes.push_back(char((unit >> 8) & 0xFF));
  };
  for (const wchar_t c : name) {
    const uint32_t point = uint32_t(c);
    // Splits a character above U+FFFF into a surrogate pair: U+1F600 gives 0xD83D and 0xDE00,
    // hashed as the bytes 3D D8 00 DE. Where wchar_t has 16 bits the pair is already in the text
    // and passes through the other branch.
    if (point > 0xFFFF && point <= 0x10FFFF) {
      put(0xD800 + ((point - 0x10000) >> 10));
      put(0xDC00 + ((point - 0x10000) & 0x3FF));
    } else {
      put(point);
    }
  }
  return metrics::Fnv1a64(bytes);
}

void ResetStreamDesc(MediaStreamDescPtr& pointer, MediaStreamDesc* description) { pointer.reset(description); }

const std::wstring& MakeNamedStreamDesc(MediaStreamDescPtr& pointer, std::wstring_view name) {
  // The GUID name made here is replaced at once; only SetName lets an empty name stand.
  pointer = std::make_shared<MediaStreamDesc>();
  return pointer->SetName(name);
}

MediaStreamDescPtr CloneStreamDesc(const MediaStreamDescPtr& pointer) {
  if (!pointer) return nullptr;
  auto copy = std::make_shared<MediaStreamDesc>(*pointer);
  return copy;
}

bool StreamDescEquals(const MediaStreamDescPtr& a, const MediaStreamDescPtr& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->GetHash() == b->GetHash();
}

bool IsStreamDescEmpty(const MediaStreamDescPtr& pointer) { return !pointer || pointer->GetName().empty(); }

const std::wstring& GetStreamDescName(const MediaStreamDescPtr& pointer) {
  // Never destroyed, so the reference stays valid even during static destruction.
  static const std::wstring* const empty = new std::wstring();
  return pointer ? pointer->GetName() : *empty;
}

bool ServedStream::Accept(const MediaStreamDescPtr& stream) {
  if (IsStreamDescEmpty(stream)) return false;
  if (!served_) {
    // A copy, so renaming the caller's description later does not change which stream is served.
    served_ = CloneStreamDesc(stream);
    return true;
  }
  return StreamDescEquals(served_, stream);
}

}  // namespace media
