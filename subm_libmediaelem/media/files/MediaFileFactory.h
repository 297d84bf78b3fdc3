#pragma once
// The process-wide list of media-file probes: the WAVE probe first
// (extension "WAV"), the MPEG audio probe second ("MP3", "MP2"). A file is
// offered to the probes in list order and the first media file returned
// decides; the extensions are disjoint, so at most one probe gets past its
// extension test.
//
//   std::unique_ptr<fs::IFile> file(fsys->Open(path, fs::kOpenRead, 0));
//   std::shared_ptr<media::IMediaFile> media =
//       media::GetMediaFileFactory()->OpenMediaFile(file, path, 0);
//   // empty result: `file` is still ours (see MediaFileProbe.h)
//
// Probes write no log line; a media file they construct logs its own life.
//
// Life cycle: made by the last start step of the media library and deleted
// by its first stop step (LibraryInitTerm.h); GetMediaFileFactory answers
// null outside that time.
//
// Thread affinity: written only by the library's start and stop steps,
// which run serialised; read from any thread while the library is up.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/files/MediaFileProbe.h"

namespace media {

class MediaFileFactory {
 public:
  virtual ~MediaFileFactory();

  // Offers the file to each probe in order and answers the first media file
  // returned; empty when none takes it (the caller keeps `file` then).
  std::shared_ptr<IMediaFile> OpenMediaFile(std::unique_ptr<fs::IFile>& file, const std::wstring& path,
                                            uint64_t size) const;

  std::vector<MediaFileProbe> ProbeList;
};

// The factory while the media library is up; null otherwise.
MediaFileFactory* GetMediaFileFactory();

// Whether `path` ends in "." and `extension` (given in upper case); letters
// a to z of the path compare as their upper case, every other character as
// it is. A null or empty extension, or one not shorter than the path, fails.
bool HasFileExtension(const wchar_t* extension, const std::wstring& path);

namespace impl {
// Library steps: create the factory with its two probes; delete it.
void InitMediaFileFactory();
void TermMediaFileFactory();
}  // namespace impl

}  // namespace media
