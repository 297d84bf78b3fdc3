// Feeds arbitrary files to the measuring of the tags around MPEG audio
// frames (ID3v2 at the start; APE, Lyrics3 and ID3v1 at the end). Whatever
// the tags declare, the audio region found must lie inside the file and the
// sizes must add up to it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "MemoryReader.h"
#include "media/files/MpegV1AudioFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::MemoryReader reader(data, size);
  media::MpegAudioRegion region;
  if (!media::MpegV1AudioFile::FindAudioData(reader, size, region)) return 0;
  const bool inside = region.audioLength != 0 && region.audioOffset == region.id3v2Size &&
                      region.audioOffset + region.audioLength <= size &&
                      region.audioOffset + region.audioLength + region.apeSize + region.lyrics3Size +
                              region.id3v1Size ==
                          size;
  if (!inside) std::abort();
  return 0;
}
