/*
 * Offers an open file to probe functions in list order and stops at the first one that fills the
 * shared result. InitMediaFileFactory completes the list before it stores the pointer that
 * GetMediaFileFactory hands out. TermMediaFileFactory deletes the object, so a pointer obtained
 * earlier must not be used after it.
 */
#include "media/files/MediaFileFactory.h"

#include <cwchar>

#include "media/files/MpegV1AudioFile.h"
#include "media/files/RiffWaveAudioFile.h"

namespace media {

namespace {

// Set and cleared by the library's serialised start and stop steps.
MediaFileFactory* g_factory = nullptr;

}  // namespace

MediaFileFactory::~MediaFileFactory() = default;

std::shared_ptr<IMediaFile> MediaFileFactory::OpenMediaFile(std::unique_ptr<fs::IFile>& file,
                                                            const std::wstring& path, uint64_t size) const {
  std::shared_ptr<IMediaFile> result;
  for (MediaFileProbe probe : ProbeList) {
    probe(result, file, path, size, MediaFileProbeCallback());
    if (result) break;
  }
  return result;
}

MediaFileFactory* GetMediaFileFactory() { return g_factory; }

bool HasFileExtension(const wchar_t* extension, const std::wstring& path) {
  if (extension == nullptr) return false;
  const size_t n = std::wcslen(extension);
  // At least one character must stand before the extension, so `from - 1` stays in range: "a.mp3"
  // with "MP3" gives n 3, from 2, and path[1] is the dot.
  if (n == 0 || n >= path.size()) return false;
  const size_t from = path.size() - n;
  if (path[from - 1] != L'.') return false;
  for (size_t i = 0; i < n; ++i) {
    wchar_t c = path[from + i];
    if (c >= L'a' && c <= L'z') c = wchar_t(c ^ 0x20);
    if (c != extension[i]) return false;
  }
  return true;
}

namespace impl {

void InitMediaFileFactory() {
  auto* factory = new MediaFileFactory();
  factory->ProbeList.push_back(&RiffWaveAudioFile::Probe);
  factory->ProbeList.push_back(&MpegV1AudioFile::Probe);
  g_factory = factory;
}

void TermMediaFileFactory() {
  delete g_factory;
  g_factory = nullptr;
}

}  // namespace impl

}  // namespace media
