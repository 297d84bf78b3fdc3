#pragma once
// The shape of a media-file probe: a function that looks at a path and an
// open file object and, when the file is of its kind and opens, answers it
// as a media file. The media-file factory (MediaFileFactory.h) keeps the
// probes in the order a file is offered to them.
//
// Ownership: the caller owns the file object it hands a probe unless a
// media file is returned; then the media file owns it (and `file` is
// empty). After an empty result the caller still holds its file object,
// whatever the probe did with it; its position may have moved.
//
// The callback is reserved: probes accept it and destroy it without calling
// it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "fs/IFS.h"

namespace media {

class IMediaFile;

using MediaFileProbeCallback = std::function<void()>;
using MediaFileProbe = void (*)(std::shared_ptr<IMediaFile>& result, std::unique_ptr<fs::IFile>& file,
                                const std::wstring& path, uint64_t size, MediaFileProbeCallback callback);

}  // namespace media
