#pragma once
// Watches successive media buffers for presentation times that do not
// increase. The owner hands it each pair; when the second is not later than
// the first (audio after audio, video after video), or not at least as late
// (audio and video mixed), it writes one line to the debug log:
//
//   PTS checker: MediaFile: Non-monotonic successive PTS detected:
//   audio.PTS1=2.000000, audio.PTS2=1.980000; <stream name>
//
// and answers false. A time that is not a number always fails; a pair whose
// first buffer carries neither audio nor video passes unchecked. The buffers
// are not changed.
//
// Thread affinity: used by its owner's thread only.

#include <string>
#include <string_view>

#include "media/MediaBuffer.h"

namespace media {

class BufferPtsChecker {
 public:
  BufferPtsChecker(std::wstring_view ownerName, std::wstring_view streamName);
  virtual ~BufferPtsChecker() = default;

  // True when the pair is in order or cannot be compared.
  bool Check(const MediaBuffer& previous, const MediaBuffer& current) const;

 private:
  bool Compare(double t1, double t2, const char* name1, const char* name2, bool strict, bool sameBuffer) const;

  std::string ownerName_;
  std::string streamName_;
};

}  // namespace media
